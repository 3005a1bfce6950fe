// The classes and interfaces of the page DOM library TLDom.
#pragma once

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Storage.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Com/Variant.h"
#include "Platform/Html/MsHtml.h"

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
