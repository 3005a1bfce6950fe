// The connection status: the single instance, the user's offline mode and the connected state of the machine.
#include "Net/Protocol/TInternetStatus.h"

#include <cstring>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/Variant.h"
#include "Platform/Net/WinInet.h"

namespace {

TOMELO_GUID(CLSID_TScriptContext, "C61A8CB0-7777-11D1-8303-0060979B3BF2");
constexpr DISPID kOnlineProperty = 0x3c;

std::mutex& instanceLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
CComObject<TInternetStatus>* theInstance = nullptr;

bool connectedNow() { return InternetGetConnectedState(nullptr, 0) != FALSE; }

void setConnectedState(bool offline) {
  INTERNET_CONNECTED_INFO info{offline ? DWORD(INTERNET_STATE_DISCONNECTED_BY_USER) : DWORD(INTERNET_STATE_CONNECTED),
                               offline ? DWORD(ISO_FORCE_DISCONNECTED) : 0u};
  InternetSetOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, sizeof info);
}

// Tells the application context of the new state; without a script library nothing is told.
void tellScriptContext(bool online) {
  IDispatch* context = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TScriptContext, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&context))))
    return;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = online ? VARIANT_TRUE : VARIANT_FALSE;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  context->Invoke(kOnlineProperty, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  context->Release();
}

// Every caller gets the one status object; a lock on the class object locks the server.
HRESULT newStatusReference(REFIID riid, void** ppv) {
  IInternetStatus* status = TInternetStatus::Instance();
  if (!status) return E_OUTOFMEMORY;
  HRESULT hr = status->QueryInterface(riid, ppv);
  status->Release();
  return hr;
}

class StatusFactory : public tomelo::com::BuiltinClassFactory {
 public:
  StatusFactory() : BuiltinClassFactory(&newStatusReference) {}
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      _Module.Lock();
    else
      _Module.Unlock();
    return S_OK;
  }
};

}  // namespace

bool IsOfflineByUser() {
  INTERNET_CONNECTED_INFO info{};
  DWORD size = sizeof info;
  return InternetQueryOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, &size) &&
         (info.dwConnectedState & INTERNET_STATE_DISCONNECTED_BY_USER);
}

IClassFactory* TInternetStatus::ClassFactory() {
  static StatusFactory factory;
  return &factory;
}

IInternetStatus* TInternetStatus::Instance() {
  std::lock_guard<std::mutex> g(instanceLock());
  if (theInstance) {
    // A last Release may be under way on another thread: take a reference only from a live count.
    LONG refs = theInstance->m_dwRef.load();
    while (refs > 0 && !theInstance->m_dwRef.compare_exchange_weak(refs, refs + 1)) {
    }
    if (refs > 0) return theInstance;
  }
  CComObject<TInternetStatus>* made = nullptr;
  if (FAILED(CComObject<TInternetStatus>::CreateInstance(&made))) return nullptr;
  made->AddRef();
  theInstance = made;
  return made;
}

void TInternetStatus::FinalRelease() {
  std::lock_guard<std::mutex> g(instanceLock());
  if (theInstance == this) theInstance = nullptr;
}

STDMETHODIMP TInternetStatus::get_ProductToken(BSTR* token) {
  if (!token) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(m_lock);
  *token = SysAllocStringLen(m_token.data(), UINT(m_token.size()));
  return *token ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TInternetStatus::put_ProductToken(BSTR token) {
  std::lock_guard<std::mutex> g(m_lock);
  m_token = token ? std::u16string(token, SysStringLen(token)) : std::u16string();
  return S_OK;
}

// There is no connection wizard nor dial-up service to set up: the machine counts as set up.
STDMETHODIMP TInternetStatus::IsConfigured(LONG* configured) {
  if (!configured) return E_INVALIDARG;
  *configured = 1;
  return S_OK;
}

STDMETHODIMP TInternetStatus::IsConnected(LONG* connected) {
  if (!connected) return E_INVALIDARG;
  *connected = connectedNow() ? 1 : 0;
  return S_OK;
}

// Nothing is dialled here: a machine that is not connected has no modem connection to start.
STDMETHODIMP TInternetStatus::Dial() {
  if (IsOfflineByUser()) return E_FAIL;
  return S_OK;
}

STDMETHODIMP TInternetStatus::RunConnectionWizard() { return E_FAIL; }

STDMETHODIMP TInternetStatus::SetOnline(LONG online, LONG* connected) {
  if ((online != 0) == IsOfflineByUser()) {
    setConnectedState(online == 0);
    tellScriptContext(online != 0);
  }
  m_counter = 0;
  if (connected) *connected = connectedNow() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP TInternetStatus::IsOnline(LONG* online, LONG* counter) {
  if (!online) return E_INVALIDARG;
  *online = IsOfflineByUser() ? 0 : 1;
  if (counter) *counter = ++m_counter;
  return S_OK;
}
