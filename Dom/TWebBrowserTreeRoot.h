// The frame tree of a browser view: one node per document (the top one and each frame's) with its managers.
#pragma once

#include <map>
#include <vector>

#include "Dom/TLDom.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCom.h"

class TWebBrowserTreeRoot : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<TWebBrowserTreeRoot, &CLSID_TWebBrowserTreeRoot>,
                            public IWebBrowserTreeRoot {
 public:
  DECLARE_REGISTRY(TWebBrowserTreeRoot, "Tomelo.WebBrowserTreeRoot.1", "Tomelo.WebBrowserTreeRoot", 0,
                   THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TWebBrowserTreeRoot)
    COM_INTERFACE_ENTRY(IWebBrowserTreeRoot)
  END_COM_MAP()

  ~TWebBrowserTreeRoot();

  STDMETHOD(DocumentComplete)(IDispatch* browser, BSTR url) override;
  STDMETHOD(GetFrameCount)(long* count) override;
  STDMETHOD(GetFrame)(long index, IWebBrowserTreeRoot** frame) override;
  STDMETHOD(AddObject)(IUnknown* object) override;
  STDMETHOD(GetObjectCount)(long* count) override;
  STDMETHOD(GetObject)(long index, IUnknown** object) override;
  STDMETHOD(Reset)() override;
  STDMETHOD(Reload)() override;
  STDMETHOD(FindByBrowser)(IDispatch* browser, IWebBrowserTreeRoot** node) override;
  STDMETHOD(FindByUrl)(BSTR url, IWebBrowserTreeRoot** node) override;
  STDMETHOD(HitTest)(POINT* point, IWebBrowserTreeRoot** node) override;
  STDMETHOD(FindSelection)(IWebBrowserTreeRoot** node) override;
  STDMETHOD(FindByFrameName)(BSTR name, IWebBrowserTreeRoot** node) override;
  STDMETHOD(GetBrowser)(IWebBrowser2** browser) override;
  STDMETHOD(GetDocument)(IHTMLDocument2** document) override;
  STDMETHOD(GetWindow)(IHTMLWindow2** window) override;
  STDMETHOD(GetUrl)(BSTR* url) override;
  STDMETHOD(IsEmpty)(BOOL* empty) override;
  STDMETHOD(HasNoFrames)(BOOL* none) override;
  STDMETHOD(CreateManagerForType)(BSTR type, IAnnotationManager** manager) override;
  STDMETHOD(SetAnnotationsVisible)(BOOL visible) override;

  // The manager of a ProgID, asked for IAnnotationManager.
  static HRESULT CreateManager(LPCWSTR progId, IUnknown* outer, DWORD context, IAnnotationManager** manager);

 private:
  struct TypeOrder {
    bool operator()(const CComBSTR& a, const CComBSTR& b) const;
  };
  using Managers = std::map<CComBSTR, CComPtr<IAnnotationManager>, TypeOrder>;

  HRESULT EnsureDocument();
  // The frames asked in order: the first answer that is no failure; the last failure; E_FAIL without frames.
  template <class Ask>
  HRESULT AskFrames(IWebBrowserTreeRoot** node, Ask ask);
  // Lets go of the managers, unbinding each from this node first.
  void DropManagers();

  CComPtr<IWebBrowser2> m_browser;
  CComPtr<IHTMLDocument2> m_document;
  CComPtr<IHTMLWindow2> m_window;
  CComBSTR m_url;
  std::vector<CComPtr<IWebBrowserTreeRoot>> m_frames;
  std::vector<CComPtr<IUnknown>> m_objects;
  Managers m_managers;
};
