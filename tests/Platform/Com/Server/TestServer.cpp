// A COM server module for the tests: one aggregatable class, class registration and a registry script.
#include "tests/Platform/Com/Server/TestServer.h"

#include "Platform/Com/AtlCom.h"

// Serves one COM class from a loadable module. The object map ties the class identifier to
// CTestThing, and the exported functions pass creation, unloading and registration to the single
// module object. Instances count themselves in a counter of the module, which shows a caller
// whether two creations share it.
CComModule _Module;

namespace {

// Atomic because the class registers for both threading models, so objects may come and go on
// several threads.
std::atomic<LONG> gLive{0};

// The registry script (resource REGISTRY 101) is applied after the class registration, with these
// replacements besides MODULE.
_ATL_REGMAP_ENTRY kReplacements[] = {{u"COMPANY", u"Tomelo"}, {nullptr, nullptr}};
constexpr UINT kScriptId = 101;

}  // namespace

class CTestThing : public CComObjectRoot, public CComCoClass<CTestThing, &CLSID_TestThing>, public ITestThing {
 public:
  DECLARE_REGISTRY(CTestThing, "Tomelo.TestThing.1", "Tomelo.TestThing", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(CTestThing)
    COM_INTERFACE_ENTRY(ITestThing)
  END_COM_MAP()

  HRESULT FinalConstruct() {
    ++gLive;
    return S_OK;
  }
  void FinalRelease() { --gLive; }

  STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  STDMETHODIMP LiveObjects(LONG* count) override {
    if (!count) return E_POINTER;
    *count = gLive;
    return S_OK;
  }
  STDMETHODIMP ModulePath(BSTR* path) override { return CComBSTR(_Module.GetModulePath().c_str()).CopyTo(path); }
};

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TestThing, CTestThing)
END_OBJECT_MAP()

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  HRESULT hr = _Module.RegisterServer(FALSE);
  // A failed class registration is returned at once and the script is not applied.
  return FAILED(hr) ? hr : _Module.UpdateRegistryFromResource(kScriptId, TRUE, kReplacements);
}

STDAPI DllUnregisterServer() {
  // Both removals run whatever the first one answers, so a failure there does not keep the script
  // from being undone; the first failure is returned.
  HRESULT hr = _Module.UnregisterServer();
  HRESULT script = _Module.UpdateRegistryFromResource(kScriptId, FALSE, kReplacements);
  return FAILED(hr) ? hr : script;
}
