// A script engine for the tests, served under the script engine's class: it records every text it is given.
#include <mutex>
#include <string>
#include <vector>

#include "Os/Utils/IScriptEngine.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComText.h"

CComModule _Module;

namespace {

std::mutex gLock;
std::vector<std::string> gTexts;

}  // namespace

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

// The texts received so far, oldest first, read by the tests through the module's handle.
TEST_EXPORT int TestScriptEngineCount() {
  std::lock_guard<std::mutex> guard(gLock);
  return static_cast<int>(gTexts.size());
}
TEST_EXPORT const char* TestScriptEngineText(int index) {
  std::lock_guard<std::mutex> guard(gLock);
  return index >= 0 && index < static_cast<int>(gTexts.size()) ? gTexts[index].c_str() : nullptr;
}

class CTestScriptEngine : public CComObjectRoot,
                          public CComCoClass<CTestScriptEngine, &CLSID_TScriptEngine>,
                          public IScriptEngine {
 public:
  DECLARE_REGISTRY(CTestScriptEngine, "Tomelo.Script.Engine.1", "Tomelo.Script.Engine", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(CTestScriptEngine)
    COM_INTERFACE_ENTRY(IScriptEngine)
  END_COM_MAP()

  STDMETHODIMP ShowConsole(HWND*) override { return E_NOTIMPL; }
  // A text that mentions "fail" fails, so that the tests see its answer is not passed on.
  STDMETHODIMP Execute(BSTR script) override {
    if (m_ran) return E_FAIL;
    m_ran = true;
    std::string text = tomelo::com::toUtf8(script ? script : u"");
    std::lock_guard<std::mutex> guard(gLock);
    gTexts.push_back(text);
    return text.find("fail") == std::string::npos ? S_OK : E_FAIL;
  }

 private:
  bool m_ran = false;
};

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TScriptEngine, CTestScriptEngine)
END_OBJECT_MAP()

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }
STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }
STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }
STDAPI DllUnregisterServer() { return _Module.UnregisterServer(); }
