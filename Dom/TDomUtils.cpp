// The DOM utilities: the walk over a frame tree, frame targets of stored framesets, stretching, saving as HTML.
#include "Dom/TDomUtils.h"

#include "Dom/DomHelpers.h"
#include "Dom/TDomHtmlWriter.h"
#include "Dom/TFrameTargetVisitor.h"
#include "Dom/TStretchVisitor.h"
#include "Os/Utils/TPelinorUrl.h"

namespace {

// Walks the frames of a browser view with a visitor and builds two services on that walk.
// WalkFrameTree recurses depth first and brackets framesets and frames with a phase 1 and a phase
// 2 call. ResolveFrameTargets and Stretch set up a visitor of their own, start the walk and take
// the outcome from the visitor or from the walk's status. SaveAsHtml does not walk; it hands its
// one document to SaveDocument.
bool textIs(BSTR text, std::u16string_view value) {
  return std::u16string_view(text ? text : u"") == value;
}

}  // namespace

// A document without frames gives the visitor's own answer, a frameset that of the last frame
// walked. S_FALSE lets the loop go on, a failure ends it, and the closing frameset call is made
// either way.
STDMETHODIMP TDomUtils::WalkFrameTree(IWebBrowserTreeRoot* node, IDomElementVisitor* visitor, VARIANT param) {
  if (!node || !visitor) return E_INVALIDARG;
  CComPtr<IHTMLDocument2> document;
  if (FAILED(node->GetDocument(&document)) || !document) return E_INVALIDARG;
  long count = 0;
  if (FAILED(node->GetFrameCount(&count))) return E_FAIL;
  if (count == 0) return visitor->VisitDocument(document, param);
  visitor->VisitFrameset(document, 1, param);
  HRESULT last = S_OK;
  for (long index = 0; index < count && SUCCEEDED(last); ++index) {
    CComPtr<IWebBrowserTreeRoot> frame;
    CComPtr<IHTMLWindow2> window;
    // A frame that cannot be reached is passed over and leaves last as it was.
    if (FAILED(node->GetFrame(index, &frame)) || !frame || FAILED(frame->GetWindow(&window)) || !window) continue;
    visitor->VisitFrame(window, 1, param);
    last = WalkFrameTree(frame, visitor, param);
    visitor->VisitFrame(window, 2, param);
  }
  // Inner framesets close before outer ones; TFrameTargetVisitor relies on this to have met its
  // target by then.
  visitor->VisitFrameset(document, 2, param);
  return last;
}

// S_OK means a frameset was stored and navigateUrl is its new address; S_FALSE means navigateUrl
// is the link's own address. The caller frees the string.
STDMETHODIMP TDomUtils::ResolveFrameTargets(IWebBrowserTreeRoot* node, BSTR currentUrl, BSTR linkUrl, BSTR target,
                                            BSTR* navigateUrl) {
  if (!navigateUrl || !node) return E_INVALIDARG;
  *navigateUrl = nullptr;
  CComPtr<IWebBrowser2> browser;
  if (FAILED(node->GetBrowser(&browser)) || !browser) return E_INVALIDARG;
  if (textIs(target, u"_blank") || textIs(target, u"_top")) {
    *navigateUrl = SysAllocString(linkUrl);
    return S_FALSE;
  }

  TUrl current(static_cast<LPCWSTR>(currentUrl ? currentUrl : u""));
  TUrl link(static_cast<LPCWSTR>(linkUrl ? linkUrl : u""));
  CString frameset = CString(static_cast<LPCWSTR>(currentUrl ? currentUrl : u""));
  CString frameAddress = CString(static_cast<LPCWSTR>(linkUrl ? linkUrl : u""));
  LONG newId = 0;
  // The link takes the same new id as the current page. Without extended info on the current
  // address the id stays 0 and both strings stay as given.
  if (auto* info = dynamic_cast<TPelinorUrlInfo*>(current.getExtendedInfo())) {
    info->newId();
    newId = info->getId();
    if (auto* linkInfo = dynamic_cast<TPelinorUrlInfo*>(link.getExtendedInfo())) linkInfo->setId(newId);
    frameset = current.extendedUrlString();
    frameAddress = link.extendedUrlString();
  }

  CComObject<TFrameTargetVisitor>* visitor = nullptr;
  HRESULT hr = CComObject<TFrameTargetVisitor>::CreateInstance(&visitor);
  if (FAILED(hr)) return hr;
  // CreateInstance returns an object without references; this one keeps it alive through the walk.
  CComPtr<IDomElementVisitor> keep(visitor);
  if (textIs(target, u"_self") || textIs(target, u"_parent")) {
    CComPtr<IHTMLDocument2> document;
    node->GetDocument(&document);
    if (document && textIs(target, u"_parent")) {
      CComPtr<IHTMLWindow2> window, parent;
      CComPtr<IHTMLDocument2> parentDocument;
      if (SUCCEEDED(document->get_parentWindow(&window)) && window && SUCCEEDED(window->get_parent(&parent)) &&
          parent && SUCCEEDED(parent->get_document(&parentDocument)) && parentDocument)
        document = parentDocument;
    }
    CString address;
    // With an empty address and no name the visitor stores nothing, and the link's address is
    // returned.
    if (!document || FAILED(DocumentBaseUrl(document, address))) address.Empty();
    visitor->Setup(nullptr, frameAddress, newId, address);
  } else {
    visitor->Setup(target, frameAddress, newId, CString());
  }
  WalkFrameTree(node, visitor, tldom::emptyVariant());

  if (visitor->Stored()) {
    *navigateUrl = frameset.AllocSysString();
    return S_OK;
  }
  *navigateUrl = frameAddress.AllocSysString();
  return S_FALSE;
}

STDMETHODIMP TDomUtils::Stretch(IWebBrowserTreeRoot* node, long width, IDomContinueCallback* callback) {
  CComPtr<IHTMLDocument2> document;
  if (!node || FAILED(node->GetDocument(&document)) || !document) return E_INVALIDARG;
  const float factor = ComputeStretchFactor(document, width);
  // Only a factor below 1 starts the walk; at 1.0 or above the page is left as it is.
  if (factor >= 1.0f) return S_OK;
  CComObject<TStretchVisitor>* visitor = nullptr;
  HRESULT hr = CComObject<TStretchVisitor>::CreateInstance(&visitor);
  if (FAILED(hr)) return hr;
  CComPtr<IDomElementVisitor> keep(visitor);
  visitor->SetCallback(callback);
  VARIANT param;
  VariantInit(&param);
  param.vt = VT_R4;
  param.fltVal = factor;
  return WalkFrameTree(node, visitor, param);
}

STDMETHODIMP TDomUtils::SaveAsHtml(IUnknown* document, BSTR path, IDomFrameVisitor* visitor, VARIANT param) {
  CComQIPtr<IHTMLDocument2> html(document);
  if (!html) return E_INVALIDARG;
  return SaveDocument(html, path, visitor, param);
}
