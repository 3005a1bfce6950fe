// The filter module: its three classes, the two shared export engines, its entry points and its registration.
#include "Net/TLPFilter.h"

#include <strings.h>

#include <atomic>

#include "Net/MimeFilter/THTMLExportEngine.h"
#include "Net/MimeFilter/TImageExportEngine.h"
#include "Net/MimeFilter/TPelinorBmpMimeFilter.h"
#include "Net/MimeFilter/TPelinorErrorMimeFilter.h"
#include "Net/MimeFilter/TPelinorMimeFilter.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"

// Offers COM three filter classes and owns the two export engines, which are shared through
// globals. Loading the module runs the constructor of moduleLife, which readies the class map and
// creates the engines; unloading runs its destructor, which takes both down. DllGetClassObject
// builds the factory of the document filter itself and leaves other classes to the object map.
// Registration applies one registrar script and then adds the default file extensions, while
// removal runs the script the other way.
CComModule _Module;

namespace {

// TPelinorMimeFilter is left out because DllGetClassObject creates its factory directly.
BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TPelinorBmpMimeFilter, TPelinorBmpMimeFilter)
  OBJECT_ENTRY(CLSID_TPelinorErrorMimeFilter, TPelinorErrorMimeFilter)
END_OBJECT_MAP()

std::atomic<LONG> g_lockCount{0};
std::atomic<bool> g_started{false};
TExportEngine* g_htmlEngine = nullptr;
TExportEngine* g_imageEngine = nullptr;

// Module start and end: the engines exist while the module is loaded; the kit itself is loaded by their first
// export.
struct ModuleLife {
  // Globals in one source file are built in order and destroyed in reverse, so moduleLife has to
  // stay below _Module, which both its constructor and destructor use.
  ModuleLife() {
    _Module.Init(ObjectMap, nullptr);
    g_started = true;
    // The pointers are null before any constructor runs, so an engine found here was configured by
    // earlier start-up code and is kept.
    if (!g_htmlEngine) ConfigureExportEngine("HTML", "INSO");
    if (!g_imageEngine) ConfigureExportEngine("GIF", "INSO");
  }
  ~ModuleLife() {
    _Module.Term();
    g_started = false;
    DeleteExportEngines();
  }
} moduleLife;

// The registrar script with its replacements (BuildRegistrarReplacements); the class library adds MODULE.
HRESULT applyScript(bool doRegister) {
  const std::u16string document = tomelo::com::toUtf16(tomelo::com::guidToString(CLSID_TPelinorMimeFilter));
  const std::u16string bitmap = tomelo::com::toUtf16(tomelo::com::guidToString(CLSID_TPelinorBmpMimeFilter));
  const std::u16string error = tomelo::com::toUtf16(tomelo::com::guidToString(CLSID_TPelinorErrorMimeFilter));
  // The table holds bare pointers into the strings above, which must outlive the update call. The
  // null pair ends the list.
  _ATL_REGMAP_ENTRY replacements[] = {{u"COMPANY", u"Tomelo"},
                                      {u"CLSID_MimeFilter", document.c_str()},
                                      {u"CLSID_BitmapFilter", bitmap.c_str()},
                                      {u"CLSID_ErrorMimeFilter", error.c_str()},
                                      {nullptr, nullptr}};
  if (!_Module.GetModuleInstance()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);  // also finds the module's path
  return _Module.UpdateRegistryFromResource(IDR_FILTER_REGISTRY, doRegister ? TRUE : FALSE, replacements);
}

void registerDefaultExtensions() {
  TCustomMimeHelper helper;
  TStringArray types;
  helper.GetFilteredMimeTypes(types);
  for (int i = 0; i < types.getSize(); ++i) {
    CString type = types.getAt(i);
    // A failure is only traced and the loop goes on, so it does not affect the result of
    // DllRegisterServer.
    if (helper.RegisterBuiltInExtensions(type) != 0)
      TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, __FILE__, __LINE__,
                  "Couldn't complete default extensions' registration for Mime Type [%1]", type);
  }
}

}  // namespace

HINSTANCE GetFilterModuleInstance() { return g_started ? _Module.GetModuleInstance() : nullptr; }
void LockFilterModule() { ++g_lockCount; }
void UnlockFilterModule() { --g_lockCount; }

// The module keeps ownership. The pointer may be null, and it dies when the engine is reconfigured
// or deleted.
TExportEngine* GetHTMLExportEngine() { return g_htmlEngine; }
TExportEngine* GetImageExportEngine() { return g_imageEngine; }

void ConfigureExportEngine(LPCSTR format, LPCSTR kit) {
  // Null arguments, another kit or an unknown format leave the current engines in place.
  if (!format || !kit || strcasecmp(kit, "INSO") != 0) return;
  if (strcasecmp(format, "HTML") == 0) {
    delete g_htmlEngine;
    g_htmlEngine = new THTMLExportEngine;
  } else if (strcasecmp(format, "GIF") == 0) {
    delete g_imageEngine;
    g_imageEngine = new TImageExportEngine;
  }
}

void DeleteExportEngines() {
  delete g_htmlEngine;
  // Nulling the pointer makes a second call harmless, such as the one from the destructor of
  // ModuleLife.
  g_htmlEngine = nullptr;
  delete g_imageEngine;
  g_imageEngine = nullptr;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid == CLSID_TPelinorMimeFilter) {
    // Only IClassFactory itself is accepted; even a request for IUnknown is refused.
    if (riid != IID_IClassFactory) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) TPelinorMimeFilterFactory;
    if (!factory) return E_OUTOFMEMORY;
    // This reference holds the factory during QueryInterface; after the Release, only the one
    // handed out through ppv keeps it alive.
    factory->AddRef();
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
  HRESULT hr = _Module.GetClassObject(clsid, riid, ppv);
  return FAILED(hr) ? CLASS_E_CLASSNOTAVAILABLE : S_OK;
}

// Two separate counts can hold the module in memory, and both must be zero before it may unload.
STDAPI DllCanUnloadNow() { return g_lockCount != 0 || _Module.GetLockCount() != 0 ? S_FALSE : S_OK; }

STDAPI DllRegisterServer() {
  _Module.RegisterServer(FALSE);
  HRESULT hr = applyScript(true);
  registerDefaultExtensions();
  return hr;
}

// The | operator runs both steps even if one fails, and a failure in either leaves the top bit
// set, so FAILED holds for the combined value.
STDAPI DllUnregisterServer() { return _Module.UnregisterServer() | applyScript(false); }
