// The session: per-process registration of namespace handlers and MIME filters, and the system handlers.
#include "Platform/Net/Session.h"

#include <mutex>
#include <set>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Net/Binding.h"
#include "Platform/Net/FileProtocol.h"
#include "Platform/Net/ResProtocol.h"
#include "Platform/Net/HttpProtocol.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/SystemHandlers.h"

namespace tomelo::net {

namespace {

// Keeps the process's tables of namespace handlers and MIME filters, and creates the system
// handlers that the registry names. Registrations made through the session object go into two
// lists under one lock, with keys lowered on the way in and on lookup, and the newest match wins.
// A change to a scheme's handlers also refreshes the protocol information used by the URL helpers.
// The built-in handlers are registered as COM classes once, either at load or by the first caller
// that needs them.
char16_t lowerChar(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string lowered(const std::u16string& s) {
  std::u16string out(s);
  for (auto& c : out) c = lowerChar(c);
  return out;
}

// The type without parameters and surrounding blanks, in lower case.
std::u16string bareType(const std::u16string& type) {
  // Without a semicolon find returns npos and substr keeps the whole text. " Text/HTML ;
  // charset=x" becomes "text/html"; a blank type becomes empty, which add refuses as a key.
  std::u16string t = type.substr(0, type.find(u';'));
  size_t b = t.find_first_not_of(u" \t");
  size_t e = t.find_last_not_of(u" \t");
  return b == std::u16string::npos ? std::u16string() : lowered(t.substr(b, e - b + 1));
}

struct Registration {
  IClassFactory* factory;
  CLSID clsid;
  std::u16string key;  // scheme or type, lowered
};

// The one lock guards both lists. It isn't recursive, so code that holds it must not call add,
// remove or the lookup functions.
struct Registrations {
  std::mutex lock;
  std::vector<Registration> nameSpaces;  // newest last
  std::vector<Registration> filters;
};

Registrations& registrations() {
  static Registrations* r = new Registrations;  // used until the process ends
  return *r;
}

// The list holds its own reference to the factory until remove takes the entry out. Duplicates are
// kept: a factory added twice for a key must be removed twice.
HRESULT add(std::vector<Registration>& list, IClassFactory* factory, REFCLSID clsid, const std::u16string& key) {
  if (!factory || key.empty()) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(registrations().lock);
  factory->AddRef();
  list.push_back({factory, clsid, key});
  return S_OK;
}

HRESULT remove(std::vector<Registration>& list, IClassFactory* factory, const std::u16string& key) {
  IClassFactory* released = nullptr;
  {
    std::lock_guard<std::mutex> g(registrations().lock);
    // Walks from the newest entry back, so of several equal registrations the latest goes first.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (it->factory == factory && it->key == key) {
        released = it->factory;
        // A reverse iterator's base lies one element past what it refers to, hence the step. In a
        // list of three, the newest entry has base 3, and next(it).base() gives index 2, the entry
        // to erase.
        list.erase(std::next(it).base());
        break;
      }
  }
  if (!released) return E_INVALIDARG;
  // Released after the lock is dropped, since a last Release may run the factory's own code, which
  // could call back into the registrations.
  released->Release();
  return S_OK;
}

// The URL helpers ask the newest namespace handler of a scheme about its URLs: its class object when that
// answers IInternetProtocolInfo, else an object of its own made once at registration.
void refreshProtocolInfo(const std::u16string& scheme) {
  // Takes the registrations lock itself, so this runs only after add or remove has let go of it.
  // The list comes newest first, which makes entry 0 the handler to ask.
  std::vector<IClassFactory*> factories = NameSpaceFactories(scheme);
  IInternetProtocolInfo* info = nullptr;
  if (!factories.empty() &&
      FAILED(factories[0]->QueryInterface(IID_IInternetProtocolInfo, reinterpret_cast<void**>(&info))))
    factories[0]->CreateInstance(nullptr, IID_IInternetProtocolInfo, reinterpret_cast<void**>(&info));
  for (IClassFactory* f : factories) f->Release();
  static std::mutex lock;
  static std::set<std::u16string>* ours = new std::set<std::u16string>;  // schemes whose information we set
  std::lock_guard<std::mutex> g(lock);
  // Information is withdrawn only for schemes recorded in the set, so an entry that something else
  // registered for a scheme isn't removed when that scheme has no information here.
  if (info) {
    RegisterProtocolInfo(scheme.c_str(), info);
    info->Release();
    ours->insert(scheme);
  } else if (ours->erase(scheme)) {
    UnregisterProtocolInfo(scheme.c_str());
  }
}

class Session : public NetObject<IInternetSession> {
 public:
  STDMETHODIMP RegisterNameSpace(IClassFactory* factory, REFCLSID clsid, LPCWSTR scheme, ULONG, const LPCWSTR*,
                                 DWORD) override {
    if (!scheme) return E_INVALIDARG;
    HRESULT hr = add(registrations().nameSpaces, factory, clsid, lowered(scheme));
    // After a removal the same refresh moves the scheme to the next newest handler, or withdraws
    // its information if none is left to give any.
    if (SUCCEEDED(hr)) refreshProtocolInfo(lowered(scheme));
    return hr;
  }
  STDMETHODIMP UnregisterNameSpace(IClassFactory* factory, LPCWSTR scheme) override {
    if (!scheme) return E_INVALIDARG;
    HRESULT hr = remove(registrations().nameSpaces, factory, lowered(scheme));
    if (SUCCEEDED(hr)) refreshProtocolInfo(lowered(scheme));
    return hr;
  }
  STDMETHODIMP RegisterMimeFilter(IClassFactory* factory, REFCLSID clsid, LPCWSTR type) override {
    if (!type) return E_INVALIDARG;
    return add(registrations().filters, factory, clsid, bareType(type));
  }
  STDMETHODIMP UnregisterMimeFilter(IClassFactory* factory, LPCWSTR type) override {
    if (!type) return E_INVALIDARG;
    return remove(registrations().filters, factory, bareType(type));
  }
  STDMETHODIMP CreateBinding(IUnknown*, LPCWSTR url, IUnknown* outer, IUnknown** unknown,
                             IInternetProtocol** protocol, DWORD) override {
    if (!protocol) return E_POINTER;
    *protocol = nullptr;
    if (unknown) *unknown = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!url) return E_INVALIDARG;
    *protocol = NewBinding();
    if (unknown) (*protocol)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown));
    return S_OK;
  }
  STDMETHODIMP SetSessionOption(DWORD, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetSessionOption(DWORD, LPVOID, DWORD*, DWORD) override { return E_NOTIMPL; }
};

// A new system handler asked for riid.
template <IInternetProtocol* (*make)()>
HRESULT newHandler(REFIID riid, void** ppv) {
  IInternetProtocol* p = make();
  HRESULT hr = p->QueryInterface(riid, ppv);
  p->Release();
  return hr;
}

// Runs during static initialization; the once-flag in RegisterSystemHandlers makes later calls do
// nothing.
struct SystemHandlersAtLoad {
  SystemHandlersAtLoad() { RegisterSystemHandlers(); }
} systemHandlersAtLoad;

}  // namespace

std::u16string SchemeOfUrl(const std::u16string& url) {
  size_t colon = url.find(u':');
  if (colon == std::u16string::npos || colon < 2) return {};
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(url[0])) return {};
  for (size_t i = 1; i < colon; ++i) {
    char16_t c = url[i];
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return {};
  }
  return url.substr(0, colon);
}

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) { return lowered(a) == lowered(b); }

std::vector<IClassFactory*> NameSpaceFactories(const std::u16string& scheme) {
  std::u16string key = lowered(scheme);
  std::vector<IClassFactory*> out;
  Registrations& r = registrations();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.nameSpaces.rbegin(); it != r.nameSpaces.rend(); ++it)
    if (it->key == key) {
      // The reference is taken under the lock, so an unregistration on another thread can't free
      // the factory before the caller has it. The caller must release each entry.
      it->factory->AddRef();
      out.push_back(it->factory);
    }
  return out;
}

IClassFactory* MimeFilterFactory(const std::u16string& mimeType) {
  // Uses the same reduction as registration, so "Text/HTML; charset=utf-8" finds a filter
  // registered for "text/html".
  std::u16string key = bareType(mimeType);
  Registrations& r = registrations();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.filters.rbegin(); it != r.filters.rend(); ++it)
    if (it->key == key) {
      it->factory->AddRef();
      return it->factory;
    }
  return nullptr;
}

HRESULT CreateSystemHandler(const std::u16string& scheme, IInternetProtocol** protocol) {
  *protocol = nullptr;
  if (scheme.empty()) return INET_E_UNKNOWN_PROTOCOL;
  std::string key = "PROTOCOLS\\Handler\\" + com::toUtf8(scheme);
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return CLASS_E_CLASSNOTAVAILABLE;
  char text[128] = {};
  // Offering one byte less than the zeroed buffer holds keeps a final zero even if the stored
  // string lacks one. A longer value makes the query fail, and the scheme then counts as having no
  // handler.
  DWORD type = 0, size = sizeof(text) - 1;
  LSTATUS st = RegQueryValueEx(h, "CLSID", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
  // Closed before the result is checked, so the failure path doesn't leak the key.
  RegCloseKey(h);
  if (st != ERROR_SUCCESS || type != REG_SZ) return CLASS_E_CLASSNOTAVAILABLE;
  CLSID clsid;
  std::u16string wide = com::toUtf16(text);
  if (FAILED(CLSIDFromString(wide.c_str(), &clsid))) return CLASS_E_CLASSNOTAVAILABLE;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetProtocol,
                          reinterpret_cast<void**>(protocol));
}

void RegisterSystemHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, because COM keeps using the factories after this call returns. One HTTP factory
    // serves the http, https and ftp classes.
    static com::BuiltinClassFactory http(&newHandler<&NewHttpProtocol>), file(&newHandler<&NewFileProtocol>),
        res(&newHandler<&NewResProtocol>);
    DWORD cookie;
    CoRegisterClassObject(CLSID_HttpProtocol, &http, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_HttpSProtocol, &http, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_FtpProtocol, &http, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_FileProtocol, &file, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_ResProtocol, &res, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
}

}  // namespace tomelo::net

STDAPI CoInternetGetSession(DWORD sessionMode, IInternetSession** session, DWORD reserved) {
  if (!session) return E_INVALIDARG;
  *session = nullptr;
  if (sessionMode || reserved) return E_INVALIDARG;
  // Registration must not depend on the order of static initialization: a call that comes before
  // this file's load-time object exists still finds the handlers registered.
  tomelo::net::RegisterSystemHandlers();
  static tomelo::net::Session* theSession = new tomelo::net::Session;  // one per process, never released
  theSession->AddRef();
  *session = theSession;
  return S_OK;
}
