// The script library module: registration round trip, creation by ProgID, unloading while objects live.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Data/Script/ScriptLib.h"
#include "Os/Utils/IScriptEngine.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

// The tests drive the built library from outside, as a COM client would: they register it by path,
// look its classes up by ProgID and read the registry to see what was written. Registration has to
// come first, since both the lookup and the creation of the engine depend on it. The second test
// then follows the module's own unload answer through the life of one engine.
class ModuleTest : public ScriptSession {
 protected:
  ModuleTest() : path_(tomelo::test::binDir() + "/TLScript.so") {}
  // A GUID in braces takes 38 characters and a terminator, so 40 are enough.
  static std::string guid(const CLSID& id) {
    OLECHAR text[40];
    StringFromGUID2(id, text, 40);
    return tomelo::com::toUtf8(text);
  }
  // Failures come back as marker strings, so an expectation prints what was missing instead of
  // comparing empty text. A null value name reads the key's default value. The zeroed buffer keeps
  // a shorter value terminated, and one over 1024 bytes reads as "<no value>".
  static std::string text(HKEY root, const std::string& key, const char* value = nullptr) {
    HKEY k;
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char data[1024] = {};
    DWORD size = sizeof data, type = 0;
    LSTATUS rc = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(data) : "<no value>";
  }
  std::string path_;
};

TEST_F(ModuleTest, RegistersItsClassesAndTypeLibraryAndUnregistersTwice) {
  ASSERT_EQ(tomelo::com::registerServerModule(path_, true), S_OK);
  struct Case {
    const char* progId;
    CLSID clsid;
  };
  const Case cases[] = {{"Tomelo.Script.Context.1", CLSID_TScriptContext},
                        {"Tomelo.Script.Context", CLSID_TScriptContext},
                        {"Tomelo.Script.External.1", CLSID_TWebBrowserExternal},
                        {"Tomelo.Script.External", CLSID_TWebBrowserExternal},
                        {"Tomelo.Script.Engine.1", CLSID_TScriptEngine},
                        {"Tomelo.Script.Engine", CLSID_TScriptEngine}};
  // The versioned and the plain ProgID must lead to the same class, hence two rows for each CLSID.
  for (const Case& c : cases) {
    CLSID found{};
    std::u16string id = tomelo::com::toUtf16(c.progId);
    EXPECT_EQ(CLSIDFromProgID(id.c_str(), &found), S_OK) << c.progId;
    EXPECT_EQ(found, c.clsid) << c.progId;
    // The class library writes the model in lower case; the loader reads it without regard to case.
    EXPECT_STRCASEEQ(text(HKEY_CLASSES_ROOT, "CLSID\\" + guid(c.clsid) + "\\InprocServer32", "ThreadingModel").c_str(),
                     "Both");
  }
  const std::string library = "TypeLib\\" + guid(LIBID_ScriptLib) + "\\1.0";
  EXPECT_EQ(guid(LIBID_ScriptLib), "{3B02F5A4-EFAC-11D1-82FD-0060979B3BF2}");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, library), "Script 1.0 Type Library");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, library + "\\0\\linux64"), path_);

  // The second round finds nothing left to remove and must still succeed.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tomelo::com::registerServerModule(path_, false), S_OK) << i;
  CLSID gone{};
  EXPECT_NE(CLSIDFromProgID(u"Tomelo.Script.Engine", &gone), S_OK);
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, library), "<no key>");
  // The parent key must go too, not just its 1.0 branch.
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, "TypeLib\\" + guid(LIBID_ScriptLib)), "<no key>");
}

TEST_F(ModuleTest, AnEngineMadeByProgIdRunsAndKeepsTheModuleLoaded) {
  ASSERT_EQ(tomelo::com::registerServerModule(path_, true), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Tomelo.Script.Engine", &clsid), S_OK);
  CComPtr<IScriptEngine> engine;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                             IID_IScriptEngine, reinterpret_cast<void**>(&engine)),
            S_OK);
  // GetModuleHandle finds a module that is already loaded and adds no reference, so the test
  // itself does not hold the library in memory.
  HMODULE module = GetModuleHandle(path_.c_str());
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  CComBSTR text(u"// TLInclude(BOOKLIB)\nalert(typeof TLOpenBook)");
  // The include is resolved by the engine that the module created, so a function type here shows
  // that BOOKLIB was found and run.
  EXPECT_EQ(engine->Execute(text), S_OK);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"alert|function|0x0"})) << "the module's own library";
  EXPECT_EQ(canUnload(), S_FALSE) << "the engine still lives";
  // The engine must be released before the last check, because the answer turns from S_FALSE to
  // S_OK only once it is gone.
  engine.Release();
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
}  // namespace tlscript::test
