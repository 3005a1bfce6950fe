// The network initialisation: handler and filter lists read from the registry, forwarding class objects
// registered with the session, and the lookup of a scheme's handler.
#include "Net/Protocol/TNetworkInit.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Win32/SystemHandlers.h"

namespace {

// Connects URL schemes and MIME types with the COM classes the registry lists for them. Init reads
// both lists and registers a forwarding class object with the URL session for each usable entry;
// Uninit revokes them. The shared Lists object keeps the CLSID texts for lookups and the factories
// for revoking, under one lock. GetSchemeHandlerClsid asks that list first, then a built-in table,
// then HKEY_CLASSES_ROOT, and CreateSchemeHandler creates the class it finds.
constexpr DWORD kCreateContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
inline constexpr CLSID kGopherProtocol = tomelo::win32::guidFromText("{79EAC9E4-BAF9-11CE-8C82-00AA004BA90B}");

// The lists live with the library; they change only inside Init and Uninit.
struct Lists {
  std::mutex lock;
  std::map<std::string, std::string> handlers;  // scheme -> CLSID text
  std::map<std::string, std::string> filters;   // MIME type -> CLSID text
  // Factories registered with the session, without a reference of their own: the session keeps them alive
  // until they are revoked, and revoking empties these maps.
  std::map<std::string, IClassFactory*> nameSpaces;
  std::map<std::string, IClassFactory*> mimeFilters;
};

Lists& lists() {
  // Allocated once and never deleted, so the lock and the maps remain usable while other static
  // objects are being destroyed.
  static Lists* l = new Lists;
  return *l;
}

bool clsidOf(const std::string& text, CLSID* clsid) {
  std::u16string wide = tomelo::com::toUtf16(text);
  return SUCCEEDED(CLSIDFromString(wide.c_str(), clsid));
}

// Creates the class it holds on every request; the handlers are never aggregated.
class TForwardingClassFactory : public IClassFactory {
 public:
  explicit TForwardingClassFactory(const CLSID& clsid) : m_clsid(clsid) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IUnknown* object = nullptr;
    // The object is first created as an IInternetProtocol, so a class without that interface fails
    // here whatever riid asks for.
    HRESULT hr = CoCreateInstance(m_clsid, nullptr, kCreateContext, IID_IInternetProtocol, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    hr = object->QueryInterface(riid, ppv);
    // Drops the reference from the creation. The caller's own reference from QueryInterface
    // remains; if that call failed, this lets the object go.
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      _Module.Lock();
    else
      _Module.Unlock();
    return S_OK;
  }

 private:
  // Private, so that the factory can only be destroyed through Release and not by a caller's
  // delete or on the stack.
  virtual ~TForwardingClassFactory() = default;
  // Starts at 1 for the creator's reference, which registerAll gives up after the registration.
  std::atomic<ULONG> m_refs{1};
  CLSID m_clsid;
};

// Reads the string values of an HKLM key: name -> data, the unnamed default skipped, names filtered.
void loadList(LPCSTR key, bool typesOnly, std::map<std::string, std::string>& out) {
  TRegKey reg;
  // A key that is missing or cannot be opened leaves the list as it was; the caller is not told.
  if (reg.Open(HKEY_LOCAL_MACHINE, key, KEY_READ) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    CString name, data;
    LONG st = reg.EnumValue(index, name, data);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st != ERROR_SUCCESS || name.IsEmpty()) continue;
    // A MIME type needs a slash: "text/html" is kept, "html" is skipped.
    if (typesOnly && name.Find('/') < 0) continue;
    out[static_cast<LPCSTR>(name)] = static_cast<LPCSTR>(data);
  }
}

using RegisterCall = HRESULT (*)(IInternetSession*, IClassFactory*, const CLSID&, const std::u16string&);

void registerAll(IInternetSession* session, const std::map<std::string, std::string>& listed,
                 std::map<std::string, IClassFactory*>& registered, RegisterCall call) {
  for (const auto& [key, text] : listed) {
    CLSID clsid;
    if (!clsidOf(text, &clsid)) continue;
    auto* factory = new TForwardingClassFactory(clsid);
    if (SUCCEEDED(call(session, factory, clsid, tomelo::com::toUtf16(key)))) registered[key] = factory;
    // After a successful call the session's reference keeps the factory alive and the map holds a
    // bare pointer. After a failed call this is the last reference and the factory deletes itself.
    factory->Release();
  }
}

HRESULT registerNameSpace(IInternetSession* s, IClassFactory* f, const CLSID& clsid, const std::u16string& scheme) {
  const LPCWSTR patterns[] = {u"*"};
  return s->RegisterNameSpace(f, clsid, scheme.c_str(), 1, patterns, 0);
}

HRESULT registerMimeFilter(IInternetSession* s, IClassFactory* f, const CLSID& clsid, const std::u16string& type) {
  return s->RegisterMimeFilter(f, clsid, type.c_str());
}

void registerNameSpaces() {
  CoInitialize(nullptr);  // balanced by revokeNameSpaces
  IInternetSession* session = nullptr;
  // COM stays initialised even on this return, because Init still counts as done and the later
  // Uninit calls CoUninitialize. The initialisation belongs to the thread, so both calls must come
  // from the same one.
  if (FAILED(CoInternetGetSession(0, &session, 0))) return;
  Lists& l = lists();
  std::map<std::string, std::string> handlers, filters;
  loadList(TOMELO_NETLIB_HANDLER_KEY, false, handlers);
  loadList(TOMELO_NETLIB_FILTER_KEY, true, filters);
  std::map<std::string, IClassFactory*> nameSpaces, mimeFilters;
  {
    std::lock_guard<std::mutex> g(l.lock);
    // The texts are published before the registration, so a scheme lookup made while the session
    // is registering already finds them.
    l.handlers = handlers;
    l.filters = filters;
  }
  // The session may ask a new handler's class object for its URL information at once: no list lock is held.
  registerAll(session, handlers, nameSpaces, &registerNameSpace);
  registerAll(session, filters, mimeFilters, &registerMimeFilter);
  {
    std::lock_guard<std::mutex> g(l.lock);
    l.nameSpaces = nameSpaces;
    l.mimeFilters = mimeFilters;
  }
  session->Release();
}

void revokeNameSpaces() {
  Lists& l = lists();
  std::map<std::string, IClassFactory*> nameSpaces, mimeFilters;
  {
    std::lock_guard<std::mutex> g(l.lock);
    // Swapping empties the shared maps under the lock, and the session calls below run without it.
    // The texts in handlers and filters stay, so GetSchemeHandlerClsid still answers from them
    // after Uninit.
    nameSpaces.swap(l.nameSpaces);
    mimeFilters.swap(l.mimeFilters);
  }
  IInternetSession* session = nullptr;
  // The bare factory pointers are still valid here because the session holds its references until
  // each entry is unregistered.
  if (SUCCEEDED(CoInternetGetSession(0, &session, 0))) {
    for (const auto& [scheme, factory] : nameSpaces)
      session->UnregisterNameSpace(factory, tomelo::com::toUtf16(scheme).c_str());
    for (const auto& [type, factory] : mimeFilters)
      session->UnregisterMimeFilter(factory, tomelo::com::toUtf16(type).c_str());
    session->Release();
  }
  CoUninitialize();
}

}  // namespace

STDMETHODIMP TNetworkInit::Init() {
  // m_count works as a switch between 0 and 1, not as a nesting count: a second Init returns
  // S_FALSE, and a single Uninit undoes the first.
  if (m_count != 0) return S_FALSE;
  m_count = 1;
  registerNameSpaces();
  return S_OK;
}

STDMETHODIMP TNetworkInit::Uninit() {
  if (m_count != 1) return S_FALSE;
  revokeNameSpaces();
  m_count = 0;
  return S_OK;
}

HRESULT GetSchemeHandlerClsid(LPCSTR scheme, CLSID* clsid) {
  if (!scheme || !clsid) return E_POINTER;
  {
    Lists& l = lists();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.handlers.find(scheme);
    // A listed scheme wins over the built-in one, but an entry whose text gives no CLSID falls
    // through to the next sources. Both this lookup and the strcmp below are case-sensitive, so
    // "HTTP" does not match "http".
    if (it != l.handlers.end() && clsidOf(it->second, clsid)) return S_OK;
  }
  struct Builtin {
    const char* scheme;
    const CLSID* clsid;
  };
  static const Builtin builtins[] = {{"http", &CLSID_HttpProtocol},
                                     {"ftp", &CLSID_FtpProtocol},
                                     {"gopher", &kGopherProtocol},
                                     {"https", &CLSID_HttpSProtocol},
                                     {"file", &CLSID_FileProtocol}};
  for (const Builtin& b : builtins)
    if (std::strcmp(scheme, b.scheme) == 0) {
      *clsid = *b.clsid;
      return S_OK;
    }
  TRegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, (CString("PROTOCOLS\\Handler\\") + scheme), KEY_READ) != ERROR_SUCCESS)
    return CLASS_E_CLASSNOTAVAILABLE;
  char text[129] = {};
  // Offering 128 of the 129 zeroed bytes leaves the last one untouched, so the text is terminated
  // even when the value fills the buffer.
  DWORD size = 128;
  if (key.QueryValue(text, "CLSID", &size) != ERROR_SUCCESS) return CLASS_E_CLASSNOTAVAILABLE;
  return clsidOf(text, clsid) ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CreateSchemeHandler(LPCSTR scheme, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An empty scheme is refused before the lookup, which would otherwise open the
  // "PROTOCOLS\Handler\" key itself.
  if (!scheme || !*scheme) return INET_E_UNKNOWN_PROTOCOL;
  CLSID clsid;
  HRESULT hr = GetSchemeHandlerClsid(scheme, &clsid);
  if (FAILED(hr)) return hr;
  // The class is created directly, without the session or its forwarding factories, so this also
  // works for schemes that were never registered there.
  return CoCreateInstance(clsid, nullptr, kCreateContext, riid, ppv);
}
