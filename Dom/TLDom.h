// The classes and interfaces of the page DOM library TLDom.
#pragma once

#include "Platform/Com/ComApi.h"
#include "Platform/Com/EnumUnknown.h"
#include "Platform/Com/Storage.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Com/Variant.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Html/WebBrowser.h"

TOMELO_GUID(CLSID_TWebBrowserTreeRoot, "3EEB0011-D0C1-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_TDomUtils, "3EEB0011-D0C0-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_THighlighterManager, "3EEB0011-D0C2-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_TStickerManager, "3EEB0011-D0C3-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_TDomStickerCallback, "367C9110-A686-11D3-9E11-00105ADB9C00");
TOMELO_GUID(LIBID_AnnotationLib, "EED40320-A685-11D3-9E11-00105ADB9C00");

// Custom interfaces, used in-process only.
TOMELO_INTERFACE_IID(IWebBrowserTreeRoot, "3EEB0011-D001-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IDomElementVisitor, "3EEB0011-D002-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IDomFrameVisitor, "3EEB0011-D003-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IDomContinueCallback, "3EEB0011-D004-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IDomUtils, "3EEB0011-D005-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IAnnotationManager, "3EEB0011-D006-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IHighlighterManager, "3EEB0011-D007-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IStickerManager, "3EEB0011-D008-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IAnnotationProperties, "3EEB0011-D009-11D1-82FD-0060979B3BF2");
TOMELO_INTERFACE_IID(IDomStickerCallback, "FB7E9700-A685-11D3-9E11-00105ADB9C00");

struct IAnnotationManager;

// The property bag of one highlight or sticker. Names are compared exactly.
struct IAnnotationProperties : IUnknown {
  // The IID of the manager interface that handles this kind of annotation.
  STDMETHOD(GetManagerId)(GUID* id) PURE;
  // S_FALSE, value untouched, for a name the object does not hold.
  STDMETHOD(GetString)(BSTR name, BSTR* value) PURE;
  STDMETHOD(SetString)(BSTR name, BSTR value) PURE;
  STDMETHOD(GetLong)(BSTR name, long* value) PURE;
  STDMETHOD(SetLong)(BSTR name, long value) PURE;
  // The user closed the annotation in the page.
  STDMETHOD(Remove)() PURE;
};

// One node of the tree of a browser view's documents: the top document or a frame's.
struct IWebBrowserTreeRoot : IUnknown {
  // S_OK registered, S_FALSE the browser is already this node's, E_FAIL it cannot be placed.
  STDMETHOD(DocumentComplete)(IDispatch* browser, BSTR url) PURE;
  STDMETHOD(GetFrameCount)(long* count) PURE;
  STDMETHOD(GetFrame)(long index, IWebBrowserTreeRoot** frame) PURE;
  STDMETHOD(AddObject)(IUnknown* object) PURE;
  STDMETHOD(GetObjectCount)(long* count) PURE;
  STDMETHOD(GetObject)(long index, IUnknown** object) PURE;
  // Empties the node; its objects and managers stay.
  STDMETHOD(Reset)() PURE;
  // Navigates the document to its own address again and lets go of the managers.
  STDMETHOD(Reload)() PURE;
  STDMETHOD(FindByBrowser)(IDispatch* browser, IWebBrowserTreeRoot** node) PURE;
  STDMETHOD(FindByUrl)(BSTR url, IWebBrowserTreeRoot** node) PURE;
  // point: client coordinates of this node's browser window in, of the found frame's window out.
  STDMETHOD(HitTest)(POINT* point, IWebBrowserTreeRoot** node) PURE;
  STDMETHOD(FindSelection)(IWebBrowserTreeRoot** node) PURE;
  STDMETHOD(FindByFrameName)(BSTR name, IWebBrowserTreeRoot** node) PURE;
  STDMETHOD(GetBrowser)(IWebBrowser2** browser) PURE;
  STDMETHOD(GetDocument)(IHTMLDocument2** document) PURE;
  STDMETHOD(GetWindow)(IHTMLWindow2** window) PURE;
  STDMETHOD(GetUrl)(BSTR* url) PURE;
  STDMETHOD(IsEmpty)(BOOL* empty) PURE;
  STDMETHOD(HasNoFrames)(BOOL* none) PURE;
  // The node's manager of an annotation type, made by the ProgID "Tomelo.Manager.<type>" on first use.
  STDMETHOD(CreateManagerForType)(BSTR type, IAnnotationManager** manager) PURE;
  STDMETHOD(SetAnnotationsVisible)(BOOL visible) PURE;
};

// What every annotation manager answers (the ProgID "Tomelo.Manager.<type>" creates one).
struct IAnnotationManager : IUnknown {
  STDMETHOD(HideAll)() PURE;
  STDMETHOD(ShowAll)() PURE;
  // Over the manager's list itself, not a copy.
  STDMETHOD(EnumAnnotations)(IEnumUnknown** annotations) PURE;
  STDMETHOD(UpdateAnnotationList)(IUnknown* removed, IAnnotationProperties* added) PURE;
  STDMETHOD(SetTreeRoot)(IWebBrowserTreeRoot* node) PURE;
};

// Highlights of a page: its first five methods are the manager's.
struct IHighlighterManager : IAnnotationManager {
  STDMETHOD(RestoreHighlight)(IAnnotationProperties* highlight, BOOL visible) PURE;
  STDMETHOD(HighlightSelection)(IAnnotationProperties* highlight, IWebBrowserTreeRoot** node, BOOL visible) PURE;
  STDMETHOD(UnhighlightSelection)(IWebBrowserTreeRoot** node) PURE;
};

// Stickers of a page: its first five methods are the manager's.
struct IStickerManager : IAnnotationManager {
  STDMETHOD(CreateSticker)(IAnnotationProperties* sticker, BOOL visible) PURE;
  // "x" and "y" are a point in the view rather than in the document.
  STDMETHOD(CreateStickerAtPoint)(IAnnotationProperties* sticker, BOOL visible) PURE;
  STDMETHOD(Reserved)(long value) PURE;
};

// What a sticker's page script reports to, reached by name through the type information.
struct IDomStickerCallback : IDispatch {
  STDMETHOD(SetId)(long id) PURE;
  STDMETHOD(get_text)(BSTR* value) PURE;
  STDMETHOD(put_text)(BSTR value) PURE;
  STDMETHOD(put_width)(long value) PURE;
  STDMETHOD(get_width)(long* value) PURE;
  STDMETHOD(put_height)(long value) PURE;
  STDMETHOD(get_height)(long* value) PURE;
  STDMETHOD(put_x)(long value) PURE;
  STDMETHOD(get_x)(long* value) PURE;
  STDMETHOD(put_y)(long value) PURE;
  STDMETHOD(get_y)(long* value) PURE;
  STDMETHOD(remove)() PURE;
};

// A walk's visitor over the documents and frames of a tree.
struct IDomElementVisitor : IUnknown {
  // A document without frames; its result is the result of that leaf's walk.
  STDMETHOD(VisitDocument)(IHTMLDocument2* document, VARIANT param) PURE;
  // phase 1 before and 2 after the walk of the frame's node; the result is ignored.
  STDMETHOD(VisitFrame)(IHTMLWindow2* frame, long phase, VARIANT param) PURE;
  // phase 1 before the frames of a document with frames and 2 after them; the result is ignored.
  STDMETHOD(VisitFrameset)(IHTMLDocument2* document, long phase, VARIANT param) PURE;
};

// Asked before each element a stretch scales; FALSE in *goOn stops the walk.
struct IDomContinueCallback : IUnknown {
  STDMETHOD(ShouldContinue)(IUnknown* element, BOOL* goOn) PURE;
};

// The caller's hooks into a save as HTML. param is the save's VARIANT, passed on as it came.
struct IDomFrameVisitor : IUnknown {
  // Four calls per HEAD written: phase 0 before its start tag, 1 after it, 2 after its children, 3 after its
  // end tag. What the visitor writes to out lands in the file there; out lives only during the call. The
  // result is ignored.
  STDMETHOD(WriteHeadPart)(IHTMLElement* head, long phase, ISequentialStream* out, VARIANT param) PURE;
  // The src written for a rebuilt FRAME or IFRAME: *src when the answer is S_OK (null: an empty value), the
  // frame's own src otherwise. The serializer frees what is left in *src.
  STDMETHOD(GetFrameSrc)(IHTMLElement* frame, BSTR* src, VARIANT param) PURE;
};

// The stateless DOM services over a frame tree.
struct IDomUtils : IUnknown {
  STDMETHOD(ResolveFrameTargets)(IWebBrowserTreeRoot* node, BSTR currentUrl, BSTR linkUrl, BSTR target,
                                 BSTR* navigateUrl) PURE;
  STDMETHOD(WalkFrameTree)(IWebBrowserTreeRoot* node, IDomElementVisitor* visitor, VARIANT param) PURE;
  // Writes the live document as an HTML file at path: S_OK when written and kept; otherwise the file is
  // removed, S_FALSE (nothing to write, or the file could not be written) or the walk's error.
  // E_INVALIDARG, and no file, for an object that is no HTML document.
  STDMETHOD(SaveAsHtml)(IUnknown* document, BSTR path, IDomFrameVisitor* visitor, VARIANT param) PURE;
  STDMETHOD(Stretch)(IWebBrowserTreeRoot* node, long width, IDomContinueCallback* callback) PURE;
};
