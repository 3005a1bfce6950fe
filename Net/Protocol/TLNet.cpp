// The network library module: its six classes, its entry points and the registry script of the handler list.
#include "Net/Protocol/NetPages.h"
#include "Net/Protocol/TAboutProtocol.h"
#include "Net/Protocol/TInternalProtocol.h"
#include "Net/Protocol/TInternetStatus.h"
#include "Net/Protocol/TNetworkInit.h"
#include "Net/Protocol/TPelinorProtocol.h"
#include "Net/Protocol/TProxyProtocol.h"
#include "Platform/Com/AtlRegistrar.h"
#include "Platform/Com/Guid.h"

// Holds the module object and class table of the network library, with the entry points through
// which COM creates, registers and unloads its classes. A static object puts the table into
// _Module when the library is initialised and takes it down at the end. Registration joins the
// classes' own entries with a resource script whose placeholders applyScript fills in.
CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TPelinorProtocol, TPelinorProtocol)
  OBJECT_ENTRY(CLSID_TProxyProtocol, TProxyProtocol)
  OBJECT_ENTRY(CLSID_TAboutProtocol, TAboutProtocol)
  OBJECT_ENTRY(CLSID_TInternalProtocol, TInternalProtocol)
  OBJECT_ENTRY(CLSID_TNetworkInit, TNetworkInit)
  OBJECT_ENTRY(CLSID_TInternetStatus, TInternetStatus)
END_OBJECT_MAP()

struct ModuleLife {
  // moduleLife is defined after _Module in the same file, so it is constructed later and destroyed
  // earlier; _Module is therefore alive for both Init and Term.
  ModuleLife() { _Module.Init(ObjectMap, nullptr); }
  ~ModuleLife() { _Module.Term(); }
} moduleLife;

HRESULT applyScript(bool doRegister) {
  CRegObject registrar;
  // The replacements must be in place before the script runs, for removal as well as for
  // registration, since both read the same resource.
  registrar.AddReplacement("COMPANY", "Tomelo");
  registrar.AddReplacement("NETWORK_PROTOCOL", "pelinor");
  registrar.AddReplacement("CLSID_Protocol", tomelo::com::guidToString(CLSID_TPelinorProtocol));
  registrar.AddReplacement("CLSID_About", tomelo::com::guidToString(CLSID_TAboutProtocol));
  registrar.AddReplacement("CLSID_HttpProxy", tomelo::com::guidToString(CLSID_TProxyProtocol));
  registrar.AddReplacement("CLSID_Internal", tomelo::com::guidToString(CLSID_TInternalProtocol));
  HINSTANCE module = _Module.GetModuleInstance();
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return doRegister ? registrar.ResourceRegister(module, MAKEINTRESOURCE(IDR_NET_REGISTRY), "REGISTRY")
                    : registrar.ResourceUnregister(module, MAKEINTRESOURCE(IDR_NET_REGISTRY), "REGISTRY");
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The status class goes round the object map, whose factory would make a new object for each
  // request instead of sharing one.
  if (clsid == CLSID_TInternetStatus) return TInternetStatus::ClassFactory()->QueryInterface(riid, ppv);
  HRESULT hr = _Module.GetClassObject(clsid, riid, ppv);
  return FAILED(hr) ? CLASS_E_CLASSNOTAVAILABLE : hr;
}

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

// The bitwise OR runs both steps even if one fails, and as S_OK is 0 the result is S_OK only when
// both return it.
STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE) | applyScript(true); }

STDAPI DllUnregisterServer() { return _Module.UnregisterServer() | applyScript(false); }
