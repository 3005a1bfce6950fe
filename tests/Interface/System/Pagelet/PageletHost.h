// A small container for pagelet tests: a host window whose control sites answer IPageletSink and record every call, and a pagelet hosted in it by class.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/Utils/TOleControlSite.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxCtl.h"

namespace tomelo::test {

// The host's control site: the pagelet's reports land in `calls`, one line each ("Status hello",
// "ReportProgress 3 10", "ReportResult 0", "CreateLoadTab", "SetDestroyCallback", "Context").
class RecordingPageletSite : public TOleControlSite {
  DECLARE_INTERFACE_MAP()
 public:
  explicit RecordingPageletSite(COleControlContainer* container) : TOleControlSite(container) {}
  ~RecordingPageletSite() override {
    if (m_pLoadControl) m_pLoadControl->Release();
  }

  class XPageletSink : public IPageletSink {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override { return site()->QueryInterface(iid, ppv); }
    STDMETHOD_(ULONG, AddRef)() override { return site()->AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return site()->Release(); }
    STDMETHOD(get_Context)(IDispatch** context) override {
      site()->calls.push_back("Context");
      if (context) *context = nullptr;
      return E_NOTIMPL;
    }
    STDMETHOD(put_Status)(BSTR status) override {
      site()->calls.push_back("Status " + tomelo::com::toUtf8(std::u16string_view(status, SysStringLen(status))));
      return S_OK;
    }
    STDMETHOD(CreateLoadTab)(IUnknown* loadControl) override {
      site()->calls.push_back("CreateLoadTab");
      if (loadControl) loadControl->AddRef();
      if (site()->m_pLoadControl) site()->m_pLoadControl->Release();
      site()->m_pLoadControl = loadControl;
      return S_OK;
    }
    STDMETHOD(ReportProgress)(LONG size, LONG total) override {
      site()->calls.push_back("ReportProgress " + std::to_string(size) + " " + std::to_string(total));
      return S_OK;
    }
    STDMETHOD(ReportResult)(HRESULT result) override {
      site()->calls.push_back("ReportResult " + std::to_string(result));
      return S_OK;
    }
    STDMETHOD(SetDestroyCallback)(IPageletDestroyCallback*) override {
      site()->calls.push_back("SetDestroyCallback");
      return S_OK;
    }

   private:
    RecordingPageletSite* site() {
      return reinterpret_cast<RecordingPageletSite*>(reinterpret_cast<char*>(this) -
                                                     tomelo::mfc::memberOffset(&RecordingPageletSite::m_xPageletSink));
    }
  } m_xPageletSink;

  std::vector<std::string> calls;
  IUnknown* m_pLoadControl = nullptr;  // what CreateLoadTab handed over, counted
};

inline const AFX_INTERFACEMAP* RecordingPageletSite::GetInterfaceMap() const { return GetThisInterfaceMap(); }
inline const AFX_INTERFACEMAP* RecordingPageletSite::GetThisInterfaceMap() {
  static const AFX_INTERFACEMAP_ENTRY entries[] = {
      {&IID_IPageletSink, tomelo::mfc::memberOffset(&RecordingPageletSite::m_xPageletSink)}, {nullptr, 0}};
  static const AFX_INTERFACEMAP map = {&TOleControlSite::GetThisInterfaceMap, &entries[0]};
  return &map;
}

// Every control made in the host gets a recording site.
class RecordingOccManager : public COccManager {
 public:
  COleControlSite* CreateSite(COleControlContainer* container) override { return new RecordingPageletSite(container); }
};

// A top-level window that hosts pagelets as the container view would: made by class, given the recording
// site, activated in place. The pagelet object to hand out is given to host(); the class is registered
// for the process only while it is made. The fixture that uses it calls CoInitialize.
class PageletHost : public CWnd {
 public:
  PageletHost() {
    previous_ = AfxGetModuleState()->m_pOccManager;
    AfxEnableControlContainer(&manager_);
    CreateEx(0, AfxRegisterWndClass(0), "pagelet host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr);
  }
  ~PageletHost() override {
    if (m_hWnd) DestroyWindow();
    AfxGetModuleState()->m_pOccManager = previous_;
  }

  // Hosts the pagelet (whose creator's reference the host takes over) at rect; its site, or null.
  RecordingPageletSite* host(COleControl* pagelet, const CRect& rect, UINT id = 100) {
    static const CLSID kHostedClass = {0x5E1A6B20, 0x7C3D, 0x4F1E, {0x9A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};
    next_ = pagelet;
    static tomelo::com::BuiltinClassFactory factory([](REFIID riid, void** ppv) -> HRESULT {
      COleControl* made = std::exchange(next_, nullptr);
      if (!made) return E_UNEXPECTED;
      const HRESULT hr = HRESULT(made->ExternalQueryInterface(&riid, ppv));
      made->ExternalRelease();
      return hr;
    });
    DWORD cookie = 0;
    CoRegisterClassObject(kHostedClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    auto wrapper = std::make_unique<CWnd>();
    const BOOL made = wrapper->CreateControl(kHostedClass, "", WS_CHILD | WS_VISIBLE, rect, this, id);
    CoRevokeClassObject(cookie);
    if (!made || !m_pCtrlCont || m_pCtrlCont->m_sites.empty()) return nullptr;
    wrappers_.push_back(std::move(wrapper));
    return static_cast<RecordingPageletSite*>(m_pCtrlCont->m_sites.back());
  }

 private:
  static inline COleControl* next_ = nullptr;
  RecordingOccManager manager_;
  COccManager* previous_ = nullptr;
  std::vector<std::unique_ptr<CWnd>> wrappers_;
};

}  // namespace tomelo::test
