// The COM objects that stand for a live document: document, window, elements, styles, sheets, collections,
// text ranges and the selection; and the host a window asks for what lies outside the document.
//
// One document object exists per document and one element object per node (asked again, the same object
// comes back, so identity comparisons hold). Objects keep their document alive.
#pragma once

#include <memory>
#include <string>

#include "Platform/Html/MsHtml.h"

namespace tomelo::html {

class Document;
class Node;
struct EventInit;

// What a window cannot answer itself: navigation, scripts, its frames and parent, the host's objects.
// Set by the browser object that shows the document; without one, navigation and scripts fail with E_FAIL,
// the window has no frames and is its own parent and top.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // location.href, location.assign/replace, window.navigate; url as given (relative to the document).
  virtual HRESULT navigate(BSTR url, bool replace) = 0;
  virtual HRESULT reload(bool force) = 0;
  virtual HRESULT execScript(BSTR code, BSTR language, VARIANT* result) = 0;
  // Counted objects or null.
  virtual IDispatch* external() = 0;
  virtual IDispatch* event() = 0;
  virtual IHTMLWindow2* parentWindow() = 0;
  virtual IHTMLWindow2* topWindow() = 0;
  virtual long frameCount() = 0;
  virtual IHTMLWindow2* frame(long index) = 0;
  // An event of the page (from the view: clicks, keys, focus, drags) for its scripts; false when a handler
  // cancelled its default action. Without scripts nothing cancels.
  virtual bool fireEvent(IHTMLElement*, const EventInit&) { return true; }
  // window.open: url (relative to the document; empty: a blank page) into the frame or window called name,
  // else into a new window the browser's host may give; that window (counted), or null when none opened.
  virtual IHTMLWindow2* openWindow(BSTR url, BSTR name, BSTR features) { return nullptr; }
  // The document's commands (IOleCommandTarget without a group) are the browser's: the OLECMDF flags of
  // one, and running it as ExecWB does.
  virtual DWORD commandStatus(DWORD command) { return 0; }
  virtual HRESULT execCommand(DWORD command, DWORD option, VARIANT* in, VARIANT* out) { return OLECMDERR_E_NOTSUPPORTED; }
  // window.alert: the text shown to the user as the browser shows page messages; nothing by default.
  virtual void alertBox(BSTR text) {}
};

// What an object made around a document adds to it: interfaces the document's QueryInterface answers after its
// own, sharing the document's count. The document object owns it.
class DocumentExtension {
 public:
  virtual ~DocumentExtension() = default;
  // The interface, not counted (the document adds the reference), or null.
  virtual void query(REFIID riid, void** ppv) = 0;
};
void setDocumentExtension(IHTMLDocument2* document, std::unique_ptr<DocumentExtension> extension);
// The tree the document object stands for from now on (a document that loaded itself from a file).
void replaceDocumentTree(IHTMLDocument2* document, Document& tree);

// The document object of a tree (created on first use), counted.
HRESULT getDocumentObject(Document& document, IHTMLDocument2** out);
// The element object of an element or comment, counted; E_INVALIDARG for text and the document node.
HRESULT getElementObject(Node& node, IHTMLElement** out);
// Drops what the element objects of a document left on their nodes (values given to elements no one holds
// now). Those values may hold objects of the same document, which would then keep it alive: whoever lets go
// of a document calls this (the browser when a page goes, page scripts when they close).
void forgetObjectState(Document& document);
// The tree behind any object of this component (document, window, element, range), or null.
Document* documentOf(IUnknown* object);
// The node behind an element object, or null.
Node* nodeOf(IUnknown* object);

// The window's name, its host, and the ready state its document reports ("loading" … "complete").
void setWindowHost(IHTMLDocument2* document, WindowHost* host);
// The host of a document's window, or null.
WindowHost* windowHostOf(IHTMLDocument2* document);
// An event of the view (a click, a key, the mouse, focus, a drag) for the scripts of the page that shows
// document, at target (null: the window); false when a handler cancelled the default action.
bool firePageEvent(Document& document, Node* target, const EventInit& event);
void setWindowName(IHTMLDocument2* document, const std::u16string& name);
void setReadyState(IHTMLDocument2* document, const char* state);

}  // namespace tomelo::html
