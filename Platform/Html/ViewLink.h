// What the view and the headless document tell each other: the view reads the tree of Dom.h, follows its
// changes as a DomObserver, and answers geometry through a LayoutProvider set on the document's window.
//
// The view (Platform/Html/View) works from the tree itself: Document::documentElement() downwards, tag names
// upper case, attributes as written, STYLE elements' text kept equal to their sheets (createStyleSheet and
// addRule rewrite it), comments and the content between the NOSCRIPT marks not shown. outerHtml(*document)
// (Markup.h) gives the same tree as one HTML text for a view that prefers to parse. Every change reaches
// DomObserver::domChanged with the node whose subtree changed; Document::version() tells whether anything
// changed since the last layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::html {

class Document;
class Element;

struct LayoutBox {
  int32_t left = 0;  // border box in document coordinates (pixels, zoom applied)
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  // The nearest positioned ancestor, TD, TH or TABLE, else BODY; null for BODY and the root.
  Element* offsetParent = nullptr;
  int32_t offsetLeft = 0;  // border edge from the offset parent's padding edge
  int32_t offsetTop = 0;
  int32_t clientWidth = 0;  // padding box (0 for inline elements)
  int32_t clientHeight = 0;
  int32_t scrollWidth = 0;  // content extent, at least the client size
  int32_t scrollHeight = 0;
};

// Answered by the view after layout; without one the document answers zeros (headless).
class LayoutProvider {
 public:
  virtual ~LayoutProvider() = default;
  // The element's box; false when it has none (not rendered).
  virtual bool boxOf(const Element& element, LayoutBox& box) = 0;
  // The deepest element under a point of the client area, or null.
  virtual Element* elementFromPoint(int32_t x, int32_t y) = 0;
  // Size of the whole laid-out document and of the client area.
  virtual void documentSize(int32_t& width, int32_t& height) = 0;
  virtual void clientSize(int32_t& width, int32_t& height) = 0;
  // Scroll position of the document; setting it is clamped by the view.
  virtual void scrollPosition(int32_t& x, int32_t& y) = 0;
  virtual void scrollTo(int32_t x, int32_t y) = 0;
  // Prints the page as shown; prompt: the user first chooses where it goes. S_OK when printed,
  // OLECMDERR_E_CANCELED when the user declined; E_NOTIMPL where the view cannot print.
  virtual HRESULT print(bool prompt) { return E_NOTIMPL; }
  // Document::selection changed: the view shows the new one.
  virtual void selectionChanged() {}
  // The browser's text size (its zoom command: 0 smallest … 2 medium … 4 largest).
  virtual void setZoom(int level) {}
  // A script gave an element the focus (focus()) or took it away (blur()); the element hears of it from
  // the script, the view moves its typing focus.
  virtual void focusChanged(Element& element, bool focused) {}
};

// Set by the view for the document it shows (null when it stops showing it).
void setLayoutProvider(Document& document, LayoutProvider* provider);
LayoutProvider* layoutProvider(const Document& document);

// Sets Document::selection (positions in the body's text stream) and tells the view.
void setDocumentSelection(Document& document, bool active, size_t start, size_t end);

}  // namespace tomelo::html
