// The DOM utilities: saving a document as HTML; the frame-tree services come with the frame tree.
#include "Dom/TDomUtils.h"

#include "Dom/TDomHtmlWriter.h"

// The frame walk, frame targets and stretching need the frame tree, which this module does not hold yet;
// they answer E_NOTIMPL, as declared members that do nothing do.
STDMETHODIMP TDomUtils::ResolveFrameTargets(IWebBrowserTreeRoot*, BSTR, BSTR, BSTR, BSTR* navigateUrl) {
  if (navigateUrl) *navigateUrl = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TDomUtils::WalkFrameTree(IWebBrowserTreeRoot*, IDomElementVisitor*, VARIANT) { return E_NOTIMPL; }

STDMETHODIMP TDomUtils::Stretch(IWebBrowserTreeRoot*, long, IDomContinueCallback*) { return E_NOTIMPL; }

STDMETHODIMP TDomUtils::SaveAsHtml(IUnknown* document, BSTR path, IDomFrameVisitor* visitor, VARIANT param) {
  CComQIPtr<IHTMLDocument2> html(document);
  if (!html) return E_INVALIDARG;
  return SaveDocument(html, path, visitor, param);
}
