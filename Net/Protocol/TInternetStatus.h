// The connection status of the process: one object shared by every caller, the product token, the online switch.
#pragma once
#include "Net/Protocol/NetLib.h"
#include "Platform/Com/AtlCom.h"

class TInternetStatus : public CComObjectRoot, public CComCoClass<TInternetStatus, &CLSID_TInternetStatus>,
                        public IInternetStatus {
 public:
  DECLARE_REGISTRY(TInternetStatus, "Tomelo.Internet.Status.1", "Tomelo.Internet.Status", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TInternetStatus)
    COM_INTERFACE_ENTRY(IInternetStatus)
  END_COM_MAP()

  STDMETHOD(get_ProductToken)(BSTR* token) override;
  STDMETHOD(put_ProductToken)(BSTR token) override;
  STDMETHOD(IsConfigured)(LONG* configured) override;
  STDMETHOD(IsConnected)(LONG* connected) override;
  STDMETHOD(Dial)() override;
  STDMETHOD(RunConnectionWizard)() override;
  STDMETHOD(SetOnline)(LONG online, LONG* connected) override;
  STDMETHOD(IsOnline)(LONG* online, LONG* counter) override;

  // The class object that hands every caller the same instance (made on the first request, forgotten when its
  // last reference goes).
  static IClassFactory* ClassFactory();
  // The instance with a reference for the caller, made when there is none; null when it cannot be made.
  static IInternetStatus* Instance();

  void FinalRelease();

 private:
  std::mutex m_lock;  // guards the token; callers are the user-interface thread and the protocols' workers
  std::u16string m_token;
  std::atomic<LONG> m_counter{0};
};

// Whether the user has set the system to work offline.
bool IsOfflineByUser();
