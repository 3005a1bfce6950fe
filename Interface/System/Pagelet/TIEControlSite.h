// TIEControlSite: the browser control's site in a pagelet (host information, key policy, window.external, URL translation, the security manager and proxy services, the way back to the pagelet), and the container manager that gives it.
#pragma once
#include <unordered_map>

#include "Interface/System/Pagelet/IPageletHostSite.h"
#include "Interface/Utils/TOleControlSite.h"
#include "Platform/Com/DispatchEx.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Net/SecurityManager.h"

// Gives the first control of a browser window's container (the WebBrowser control of a web-browser pagelet)
// the library's browser site; every other control gets the class library's.
class TPageletOccManager : public COccManager {
 public:
  COleControlContainer* CreateContainer(CWnd* wnd) override;
  COleControlSite* CreateSite(COleControlContainer* container) override;

 private:
  std::unordered_map<COleControlContainer*, CWnd*> m_containers;
};

class TIEControlSite : public TOleControlSite {
  DECLARE_INTERFACE_MAP()
 public:
  explicit TIEControlSite(COleControlContainer* container);
  ~TIEControlSite() override;

  // Given by the web-browser pagelet: itself, and the URL of each page the browser moves to.
  virtual void SetPagelet(IUnknown* pagelet);
  virtual void GetPagelet(IUnknown** pagelet);
  virtual void SetPageUrl(LPCWSTR url);

  // The pagelet control that hosts the browser: the grandparent of the control's window, or null.
  CWnd* findPagelet();

  class XDocHostUIHandler : public IDocHostUIHandler {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(ShowContextMenu)(DWORD id, POINT* point, IUnknown* commandTarget, IDispatch* object) override;
    STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* info) override;
    STDMETHOD(ShowUI)(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target, IOleInPlaceFrame* frame,
                      IOleInPlaceUIWindow* doc) override;
    STDMETHOD(HideUI)() override;
    STDMETHOD(UpdateUI)() override;
    STDMETHOD(EnableModeless)(BOOL enable) override;
    STDMETHOD(OnDocWindowActivate)(BOOL activate) override;
    STDMETHOD(OnFrameWindowActivate)(BOOL activate) override;
    STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
    STDMETHOD(TranslateAccelerator)(MSG* msg, const GUID* group, DWORD id) override;
    STDMETHOD(GetOptionKeyPath)(LPOLESTR* key, DWORD reserved) override;
    STDMETHOD(GetDropTarget)(IDropTarget* target, IDropTarget** replacement) override;
    STDMETHOD(GetExternal)(IDispatch** external) override;
    STDMETHOD(TranslateUrl)(DWORD translate, LPWSTR url, LPWSTR* out) override;
    STDMETHOD(FilterDataObject)(IDataObject* data, IDataObject** replacement) override;
  } m_xDocHostUIHandler;

  class XDocHostShowUI : public IDocHostShowUI {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(ShowMessage)(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT*) override { return E_NOTIMPL; }
    STDMETHOD(ShowHelp)(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override { return E_NOTIMPL; }
  } m_xDocHostShowUI;

  class XServiceProvider : public IServiceProvider {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(QueryService)(REFGUID service, REFIID riid, void** ppv) override;
  } m_xServiceProvider;

  // Judges every URL by its plain form through the system's manager (INET_E_DEFAULT_ACTION without one).
  class TPageletSecurityManager : public IInternetSecurityManager {
   public:
    TPageletSecurityManager();
    ~TPageletSecurityManager();
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(SetSecuritySite)(IInternetSecurityMgrSite*) override { return INET_E_DEFAULT_ACTION; }
    STDMETHOD(GetSecuritySite)(IInternetSecurityMgrSite** site) override;
    STDMETHOD(MapUrlToZone)(LPCWSTR url, DWORD* zone, DWORD flags) override;
    STDMETHOD(GetSecurityId)(LPCWSTR url, BYTE* id, DWORD* size, DWORD_PTR reserved) override;
    STDMETHOD(ProcessUrlAction)(LPCWSTR url, DWORD action, BYTE* policy, DWORD policySize, BYTE* context,
                                DWORD contextSize, DWORD flags, DWORD reserved) override;
    STDMETHOD(QueryCustomPolicy)(LPCWSTR url, REFGUID key, BYTE** policy, DWORD* policySize, BYTE* context,
                                 DWORD contextSize, DWORD reserved) override;
    STDMETHOD(SetZoneMapping)(DWORD, LPCWSTR, DWORD) override { return INET_E_DEFAULT_ACTION; }
    STDMETHOD(GetZoneMappings)(DWORD, IEnumString** patterns, DWORD) override;
    IInternetSecurityManager* m_pSystem = nullptr;  // counted; null when the system's could not be made
  } m_xSecurityManager;

  class XPageletHostSite : public IPageletHostSite {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(SetPagelet)(IUnknown*) override { return E_NOTIMPL; }
    STDMETHOD(get_Pagelet)(IUnknown** pagelet) override;
  } m_xPageletHostSite;

 protected:
  BSTR m_pageUrl = nullptr;
  IUnknown* m_pPagelet = nullptr;  // counted
};
