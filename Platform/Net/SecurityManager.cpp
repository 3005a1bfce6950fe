// The system security manager: zones by scheme, security ids "scheme://host:port", every action allowed, no custom policies.
#include "Platform/Net/SecurityManager.h"

#include <cstring>
#include <string>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/WinInet.h"

namespace tomelo::net {
namespace {

// Answers questions about a URL's zone and security id from the URL text alone, and allows each
// action it is asked about. Both answers start from the same split into scheme, host and port: the
// zone uses the scheme only, the id joins all three. The manager keeps no state but its reference
// count, so calls don't depend on one another. A static object registers its class factory with
// COM when the program's statics are set up, and callers then reach it by class identifier.
struct Parts {
  std::string scheme, host;
  int port = 0;
};

// The scheme (lower case), host and port of a URL; the scheme alone for URLs without an authority.
Parts partsOf(const std::u16string& url) {
  const std::string text = com::toUtf8(url);
  Parts parts;
  const size_t colon = text.find(':');
  // Without a colon all parts stay empty, which GetSecurityId refuses and ZoneOfUrl places in the
  // Internet zone.
  if (colon == std::string::npos) return parts;
  for (char c : text.substr(0, colon)) parts.scheme += char(std::tolower(static_cast<unsigned char>(c)));
  char host[1024] = "";
  URL_COMPONENTSA cracked{};
  cracked.dwStructSize = sizeof cracked;
  cracked.lpszHostName = host;
  cracked.dwHostNameLength = sizeof host;
  // A URL that can't be cracked keeps its scheme, with an empty host and port 0.
  if (InternetCrackUrlA(text.c_str(), 0, 0, &cracked)) {
    parts.host = host;
    parts.port = cracked.nPort;
  }
  return parts;
}

class SystemSecurityManager final : public IInternetSecurityManager {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The output is already null here, so a refused interface never leaves the caller with a stale
    // pointer.
    if (riid != IID_IUnknown && riid != IID_IInternetSecurityManager) return E_NOINTERFACE;
    *ppv = static_cast<IInternetSecurityManager*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP SetSecuritySite(IInternetSecurityMgrSite*) override { return S_OK; }
  STDMETHODIMP GetSecuritySite(IInternetSecurityMgrSite** site) override {
    if (site) *site = nullptr;
    return S_OK;
  }
  STDMETHODIMP MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD) override {
    if (!url || !zone) return E_INVALIDARG;
    *zone = ZoneOfUrl(url);
    return S_OK;
  }
  STDMETHODIMP GetSecurityId(LPCWSTR url, BYTE* id, DWORD* size, DWORD_PTR) override {
    if (!url || !id || !size) return E_INVALIDARG;
    const Parts parts = partsOf(url);
    if (parts.scheme.empty()) return E_INVALIDARG;
    const std::string text = parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port);
    // The id is written without a terminating zero, so room for exactly its length is enough. For
    // a 17-byte id and room for 16, the size becomes 17 and the buffer is left untouched.
    if (*size < text.size()) {
      *size = DWORD(text.size());
      return E_NOT_SUFFICIENT_BUFFER;
    }
    std::memcpy(id, text.data(), text.size());
    *size = DWORD(text.size());
    return S_OK;
  }
  STDMETHODIMP ProcessUrlAction(LPCWSTR url, DWORD, BYTE* policy, DWORD policySize, BYTE*, DWORD, DWORD,
                                DWORD) override {
    if (!url) return E_INVALIDARG;
    // The policy is written only when a whole DWORD fits, and by memcpy because a BYTE pointer
    // promises no alignment.
    if (policy && policySize >= sizeof(DWORD)) {
      const DWORD allow = URLPOLICY_ALLOW;
      std::memcpy(policy, &allow, sizeof allow);
    }
    return S_OK;
  }
  STDMETHODIMP QueryCustomPolicy(LPCWSTR, REFGUID, BYTE** policy, DWORD* policySize, BYTE*, DWORD, DWORD) override {
    if (policy) *policy = nullptr;
    if (policySize) *policySize = 0;
    return INET_E_DEFAULT_ACTION;
  }
  STDMETHODIMP SetZoneMapping(DWORD, LPCWSTR, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetZoneMappings(DWORD, IEnumString** patterns, DWORD) override {
    if (patterns) *patterns = nullptr;
    return E_NOTIMPL;
  }

 private:
  ULONG refs_ = 1;
};

HRESULT createManager(REFIID riid, void** ppv) {
  auto* manager = new SystemSecurityManager;
  // The object starts with one reference and a successful query adds the caller's. Release then
  // drops the first, leaving the caller as sole owner, or deletes the object if the interface was
  // refused.
  const HRESULT hr = manager->QueryInterface(riid, ppv);
  manager->Release();
  return hr;
}

// The class is the process's from the start, as the system's is.
const struct Registration {
  Registration() {
    // Static, so the factory outlives this constructor and stays valid for as long as COM may hand
    // it out.
    static com::BuiltinClassFactory theClass(&createManager);
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_InternetSecurityManager, &theClass, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  }
} registration;

}  // namespace

DWORD ZoneOfUrl(const std::u16string& url) {
  const std::string scheme = partsOf(url).scheme;
  return scheme == "file" || scheme == "res" ? URLZONE_LOCAL_MACHINE : URLZONE_INTERNET;
}

}  // namespace tomelo::net
