// The DOM utilities object: stateless services over the documents of a browser view.
#pragma once

#include "Dom/TLDom.h"
#include "Platform/Com/AtlCom.h"

// Offers services that run visitors over a view's frames: ResolveFrameTargets and Stretch each
// create a visitor and pass it to WalkFrameTree, which can also be called with a visitor from
// outside.
class TDomUtils : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<TDomUtils, &CLSID_TDomUtils>,
                  public IDomUtils {
 public:
  DECLARE_REGISTRY(TDomUtils, "Tomelo.DomUtils.1", "Tomelo.DomUtils", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TDomUtils)
    COM_INTERFACE_ENTRY(IDomUtils)
  END_COM_MAP()

  STDMETHOD(ResolveFrameTargets)(IWebBrowserTreeRoot* node, BSTR currentUrl, BSTR linkUrl, BSTR target,
                                 BSTR* navigateUrl) override;
  STDMETHOD(WalkFrameTree)(IWebBrowserTreeRoot* node, IDomElementVisitor* visitor, VARIANT param) override;
  // document has to answer for IHTMLDocument2, or the call ends in E_INVALIDARG.
  STDMETHOD(SaveAsHtml)(IUnknown* document, BSTR path, IDomFrameVisitor* visitor, VARIANT param) override;
  STDMETHOD(Stretch)(IWebBrowserTreeRoot* node, long width, IDomContinueCallback* callback) override;
};
