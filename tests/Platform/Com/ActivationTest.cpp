// Activation of the test server module: by CLSID and ProgID, its errors, one load per module, aggregation,
// and its self-registration through the registrar.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <thread>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlRegistrar.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "tests/Platform/Com/Server/TestServer.h"
#include "tests/support/TestHome.h"

namespace {

// Drives COM activation end to end against a real server module. The fixture registers
// TestComServer.so afresh for each test; the tests then create objects through the registry,
// change what is registered or which folder counts as the program folder, and compare result
// codes, reference counts and whether the module is mapped. readText and setText look at and
// change the registry directly, and moduleIsLoaded asks the dynamic loader. The registry, the
// environment and the loaded modules are shared by the whole process, so a test has to cope with
// what earlier ones left.
std::string readText(HKEY root, const std::string& path, const char* name = nullptr) {
  HKEY key;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[1024];
  DWORD size = sizeof buf, type = 0;
  // A value of more than 1024 bytes fails here and reads as "<no value>".
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<no value>";
  // The stored size counts the terminator: "both" is kept as 5 bytes and comes back as 4
  // characters. A size of 0 gives an empty string instead of wrapping around.
  return type == REG_SZ ? std::string(buf, size ? size - 1 : 0) : "<type " + std::to_string(type) + ">";
}

void setText(HKEY root, const std::string& path, const std::string& text) {
  HKEY key;
  // A fatal failure leaves this helper only; the calling test goes on.
  ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  // Writes the key's default value, with the terminator that readText later strips.
  RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

std::string clsidKey(REFCLSID clsid) { return "CLSID\\" + tomelo::com::guidToString(clsid); }

bool moduleIsLoaded(const std::string& path) {
  // RTLD_NOLOAD maps nothing: it gives a handle only if the module is already there. That handle
  // is one more reference, so without the dlclose the check itself would keep the module loaded.
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// An outer object that aggregates the test class, counting its own references.
struct Outer : IUnknown {
  std::atomic<ULONG> refs{1};
  // The inner object's own unknown, set by the creation call. It holds the one reference that ends
  // the inner object, and Outer does not release it by itself.
  IUnknown* inner = nullptr;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    // Other interfaces come from the inner object, while IUnknown is answered above with this, so
    // that both objects show one identity.
    return inner->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Deletes nothing at zero, since the tests keep Outer on the stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

class Activation : public testing::Test {
 protected:
  // Folder and registration are set anew each time because tests change them: one leaves the
  // program folder at a temporary directory, others unregister the server.
  void SetUp() override {
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::testsDir().c_str(), 1);
    server_ = tomelo::test::testsDir() + "/TestComServer.so";
    // S_OK rather than S_FALSE also shows that no earlier test left this thread initialized.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(tomelo::com::registerServerModule(server_, true), S_OK);
  }
  // Runs after the test body has returned, so the smart pointers declared there have released
  // their objects by now.
  void TearDown() override { CoUninitialize(); }

  std::string server_;
};

}  // namespace

TEST_F(Activation, CreatesByClsidAndByProgId) {
  CComPtr<ITestThing> thing;
  ASSERT_EQ(thing.CoCreateInstance(CLSID_TestThing), S_OK);
  LONG sum = 0;
  EXPECT_EQ(thing->Add(2, 3, &sum), S_OK);
  EXPECT_EQ(sum, 5);
  CComBSTR path;
  thing->ModulePath(&path);
  EXPECT_EQ(path.ToUtf8(), server_);

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Tomelo.TestThing", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestThing);
  // A ProgID is accepted here too, although it is not in the braced form of a CLSID.
  EXPECT_EQ(CLSIDFromString(u"Tomelo.TestThing.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestThing);
  CComPtr<ITestThing> byName;
  EXPECT_EQ(byName.CoCreateInstance(u"Tomelo.TestThing"), S_OK);

  LPOLESTR progId = nullptr;
  // The reverse lookup gives the versioned name, in memory the caller frees with CoTaskMemFree.
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestThing, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Tomelo.TestThing.1");
  CoTaskMemFree(progId);

  CComPtr<IDispatch> disp;
  EXPECT_EQ(thing.QueryInterface(&disp), E_NOINTERFACE);
  EXPECT_EQ(disp, nullptr);
  // Here the object does get created and only the interface is refused, so the activation has to
  // destroy it again; the live count below checks that.
  EXPECT_EQ(disp.CoCreateInstance(CLSID_TestThing), E_NOINTERFACE);
  EXPECT_EQ(disp, nullptr);
  LONG live = 0;
  thing->LiveObjects(&live);
  EXPECT_EQ(live, 2);  // the object made for the refused interface is gone again
  // Identity is compared, not the interface pointer: a comes from the same object as thing, b from
  // the second one.
  CComQIPtr<IUnknown> a(thing), b(byName);
  EXPECT_TRUE(thing.IsEqualObject(a));
  EXPECT_FALSE(thing.IsEqualObject(b));
}

TEST_F(Activation, CurVerLeadsToTheCurrentVersion) {
  // A version-independent ProgID whose own CLSID is stale: CurVer wins.
  setText(HKEY_CLASSES_ROOT, "Tomelo.Moved\\CLSID", tomelo::com::guidToString(CLSID_TestMissing));
  setText(HKEY_CLASSES_ROOT, "Tomelo.Moved\\CurVer", "Tomelo.TestThing.1");
  // TestMissing is the stale answer and TestThing the one behind CurVer, so the result tells which
  // of the two was followed.
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Tomelo.Moved", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestThing);
  // A CurVer loop ends at the ProgID's own CLSID.
  setText(HKEY_CLASSES_ROOT, "Tomelo.LoopA\\CLSID", tomelo::com::guidToString(CLSID_TestThing));
  setText(HKEY_CLASSES_ROOT, "Tomelo.LoopA\\CurVer", "Tomelo.LoopB");
  setText(HKEY_CLASSES_ROOT, "Tomelo.LoopB\\CLSID", tomelo::com::guidToString(CLSID_TestThing));
  setText(HKEY_CLASSES_ROOT, "Tomelo.LoopB\\CurVer", "Tomelo.LoopA");
  // LoopA leads to LoopB and back. The main point is that the lookup returns at all; both names
  // carry the same CLSID.
  EXPECT_EQ(CLSIDFromProgID(u"Tomelo.LoopA", &clsid), S_OK);
}

TEST_F(Activation, FailuresAnswerTheirCodes) {
  // An exact copy of a working server, so that its location is the only reason left to refuse it.
  std::string outside = tomelo::test::makeTempDir("servers") + "/TestComServer.so";
  std::filesystem::copy_file(server_, outside);
  std::string bin = tomelo::test::testsDir();
  // Needed for a path that starts with the program folder's text but leaves it: with the folder
  // /x/tests it reads /x/tests/../tests/../bin/libPlatformCom.so, which is
  // /x/bin/libPlatformCom.so.
  std::string binName = std::filesystem::path(bin).filename();
  struct Case {
    const char* what;
    std::string path;  // registered as the server of CLSID_TestMissing; empty: not registered at all
    HRESULT hr;
  } cases[] = {
      {"no registration", "", REGDB_E_CLASSNOTREG},
      {"outside the program folder", outside, E_ACCESSDENIED},
      {"escaping it with ..", bin + "/../" + binName + "/../bin/libPlatformCom.so", E_ACCESSDENIED},
      {"a relative path", "TestComServer.so", E_ACCESSDENIED},
      {"a missing file", bin + "/NoSuchServer.so", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"a module that is no server", bin + "/test_res_module.so", CO_E_ERRORINDLL},
      {"a class the server does not serve", server_, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (auto& c : cases) {
    // Each case starts without the key, so the path of the case before cannot answer for it.
    tomelo::com::deleteRegistryTree(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestMissing));
    if (!c.path.empty()) setText(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestMissing) + "\\InprocServer32", c.path);
    // Starts non-null, so the null check below proves that a failed activation clears the pointer.
    IUnknown* p = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(CoCreateInstance(CLSID_TestMissing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&p), c.hr)
        << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
  }
  // The refusal came before the load: no code of the copy has run, not even its static
  // initializers.
  EXPECT_FALSE(moduleIsLoaded(outside));

  void* p;
  // The class is registered as an in-process server, and a request for a local server alone does
  // not fall back to that.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Tomelo.NoSuchThing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestMissing, reinterpret_cast<LPOLESTR*>(&p)), REGDB_E_CLASSNOTREG);
  HRESULT elsewhere = S_OK;
  // Initialization belongs to a thread: this one has not called CoInitialize, whatever the fixture
  // did on its own. The join comes before the result is read.
  std::thread([&] { elsewhere = CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &p); }).join();
  EXPECT_EQ(elsewhere, CO_E_NOTINITIALIZED);
}

// Activations keep where a class was served: a later registration, a removed one or another program folder
// must still decide the next activation.
TEST_F(Activation, EachActivationFollowsTheRegistrationAndTheProgramFolderOfItsTime) {
  std::string outside = tomelo::test::makeTempDir("moved") + "/TestComServer.so";
  std::filesystem::copy_file(server_, outside);
  const std::string bin = tomelo::test::testsDir();
  // CLASS_E_CLASSNOTAVAILABLE counts as "served" in this table: the module was reached and its own
  // code declined the class. The other codes are given before the module is asked.
  struct Step {
    const char* what;
    std::string path;    // registered for CLSID_TestMissing; empty: its key removed
    std::string folder;  // the program folder
    HRESULT hr;
  } steps[] = {
      {"served", server_, bin, CLASS_E_CLASSNOTAVAILABLE},
      {"again", server_, bin, CLASS_E_CLASSNOTAVAILABLE},
      {"moved outside", outside, bin, E_ACCESSDENIED},
      {"back", server_, bin, CLASS_E_CLASSNOTAVAILABLE},
      {"removed", "", bin, REGDB_E_CLASSNOTREG},
      {"back again", server_, bin, CLASS_E_CLASSNOTAVAILABLE},
      {"another program folder", server_, std::filesystem::path(outside).parent_path(), E_ACCESSDENIED},
      {"the first folder", server_, bin, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Step& step : steps) {
    setenv("TOMELO_PROGRAM_DIR", step.folder.c_str(), 1);
    // The key is rewritten only when its path differs. In "again" nothing changes at all, and in
    // "another program folder" only the environment does, so a remembered activation has to notice
    // each kind of change on its own.
    if (step.path.empty()) tomelo::com::deleteRegistryTree(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestMissing));
    else if (readText(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestMissing) + "\\InprocServer32") != step.path)
      setText(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestMissing) + "\\InprocServer32", step.path);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestMissing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), step.hr)
        << step.what;
  }
  // CLSID_TestMissing must not stay registered for tests that count on it being unknown.
  tomelo::com::deleteRegistryTree(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestMissing));
  EXPECT_FALSE(moduleIsLoaded(outside));
}

TEST_F(Activation, ModuleIsLoadedOnceAndFreedWhenUnused) {
  CoFreeUnusedLibraries();  // what earlier tests of this process loaded
  ASSERT_FALSE(moduleIsLoaded(server_));
  // The two creations take different routes, by CLSID and by ProgID, and still have to share one
  // load.
  CComPtr<ITestThing> first, second;
  ASSERT_EQ(first.CoCreateInstance(CLSID_TestThing), S_OK);
  ASSERT_EQ(second.CoCreateInstance(u"Tomelo.TestThing"), S_OK);
  LONG live = 0;
  second->LiveObjects(&live);
  EXPECT_EQ(live, 2);  // both objects live in the same loaded module

  CoFreeUnusedLibraries();  // objects alive: DllCanUnloadNow says no
  EXPECT_TRUE(moduleIsLoaded(server_));
  // Release also empties the smart pointer, which lets first be filled again further down.
  first.Release();
  second.Release();
  CoFreeUnusedLibraries();
  // One load, one free: had the two creations loaded it twice, it would still be mapped.
  EXPECT_FALSE(moduleIsLoaded(server_));

  // After the unload, the next activation has to map the module again rather than use a remembered
  // entry point into it.
  ASSERT_EQ(first.CoCreateInstance(CLSID_TestThing), S_OK);
  first->LiveObjects(&live);
  EXPECT_EQ(live, 1);
}

TEST_F(Activation, AggregatedObjectsDelegateToTheirOuterUnknown) {
  Outer outer;
  void* p = nullptr;
  // With an outer object the first request must be for IUnknown: that is the only pointer through
  // which the outer can control the inner object's life. A direct request for ITestThing is
  // refused.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, &outer, CLSCTX_INPROC_SERVER, IID_ITestThing, &p),
            CLASS_E_NOAGGREGATION);
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ITestThing* thing = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_ITestThing, reinterpret_cast<void**>(&thing)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the inner interface counts on the outer object
  IUnknown* identity = nullptr;
  // The outer count goes from 2 to 3 here, and the two releases below bring it back to 1.
  thing->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  EXPECT_EQ(identity, &outer);
  identity->Release();
  thing->Release();
  EXPECT_EQ(outer.refs, 1u);
  // This unknown keeps its own count, apart from the outer one, so releasing it ends the inner
  // object while outer stays at 1.
  EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(Activation, SelfRegistrationWritesAndRemovesItsKeys) {
  std::string clsid = clsidKey(CLSID_TestThing);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32"), server_);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", "ThreadingModel"), "both");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, clsid + "\\ProgID"), "Tomelo.TestThing.1");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, clsid + "\\VersionIndependentProgID"), "Tomelo.TestThing");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, "Tomelo.TestThing\\CurVer"), "Tomelo.TestThing.1");
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, "Tomelo.TestThing.1\\CLSID"), tomelo::com::guidToString(CLSID_TestThing));
  EXPECT_EQ(readText(HKEY_CURRENT_USER, TEST_SERVER_USER_KEY), "Test server of Tomelo");
  EXPECT_EQ(readText(HKEY_CURRENT_USER, TEST_SERVER_USER_KEY, "Module"), server_);
  // The percent sign has to reach the registry as plain text.
  EXPECT_EQ(readText(HKEY_CURRENT_USER, TEST_SERVER_USER_KEY, "Load Share"), "100%");

  ASSERT_EQ(tomelo::com::registerServerModule(server_, false), S_OK);
  for (const char* gone : {"Tomelo.TestThing", "Tomelo.TestThing.1"})
    EXPECT_EQ(readText(HKEY_CLASSES_ROOT, gone), "<no key>") << gone;
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, clsid), "<no key>");
  EXPECT_EQ(readText(HKEY_CURRENT_USER, "Software\\TomeloTest"), "<no key>");
  EXPECT_NE(readText(HKEY_CURRENT_USER, "Software"), "<no key>");  // NoRemove
  void* p;
  // With the keys gone the class is unknown, even if its module is still mapped from earlier.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);

  // Two failures kept apart: this module loads but has no registration entry point, while the next
  // path cannot be loaded at all.
  EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::testsDir() + "/test_res_module.so", true),
            HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(tomelo::com::registerServerModule("/nonexistent/Server.so", true), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}

// ATL registrar scripts put their strings in single quotes, so an apostrophe in the module's path
// would end the string early if it were not escaped.
TEST_F(Activation, ProgramFolderWithAnApostropheRegistersItsPathUnchanged) {
  std::string folder = tomelo::test::makeTempDir("it's here");
  std::string copy = folder + "/TestComServer.so";
  std::filesystem::copy_file(server_, copy);
  // The copy can be activated only while its folder is the program folder; the next SetUp sets the
  // usual one again.
  setenv("TOMELO_PROGRAM_DIR", folder.c_str(), 1);
  ASSERT_EQ(tomelo::com::registerServerModule(copy, true), S_OK);
  EXPECT_EQ(readText(HKEY_CURRENT_USER, TEST_SERVER_USER_KEY, "Module"), copy);
  EXPECT_EQ(readText(HKEY_CLASSES_ROOT, clsidKey(CLSID_TestThing) + "\\InprocServer32"), copy);
  CComPtr<ITestThing> thing;
  ASSERT_EQ(thing.CoCreateInstance(CLSID_TestThing), S_OK);
  CComBSTR path;
  thing->ModulePath(&path);
  EXPECT_EQ(path.ToUtf8(), copy);
}

TEST_F(Activation, CoLoadLibraryHandlesServeGetProcAddress) {
  // Kept in a variable because CoLoadLibrary takes a pointer to non-const text.
  std::u16string name = tomelo::com::toUtf16(server_);
  HINSTANCE module = CoLoadLibrary(name.data(), FALSE);
  ASSERT_NE(module, nullptr);
  auto entry = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
  ASSERT_NE(entry, nullptr);
  // Called directly, without registerServerModule; the keys being gone afterwards shows that the
  // address really was the server's entry.
  EXPECT_EQ(entry(), S_OK);
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  CoFreeLibrary(module);
  EXPECT_EQ(readText(HKEY_CURRENT_USER, TEST_SERVER_USER_KEY), "<no key>");
  std::u16string missing = u"/nonexistent/Server.so";
  EXPECT_EQ(CoLoadLibrary(missing.data(), FALSE), nullptr);
}

TEST_F(Activation, ClassObjectsOfTheProcessComeBeforeTheRegistryUntilRevoked) {
  struct Counting : IClassFactory {
    std::atomic<ULONG> refs{1};
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
      if (!*ppv) return E_NOINTERFACE;
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // Not expected to be called: the test fetches class objects but creates nothing from them.
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void**) override { return E_UNEXPECTED; }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  } first, second;
  // Both cookies have to be revoked before the test ends, or the table would keep pointers to
  // factories on this stack.
  DWORD cookie1 = 0, cookie2 = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestThing, &first, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie1), S_OK);
  ASSERT_EQ(CoRegisterClassObject(CLSID_TestThing, &second, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie2), S_OK);
  EXPECT_EQ(first.refs, 2u);  // the table's reference

  auto served = [] {
    IClassFactory* f = nullptr;
    CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&f));
    // The reference is given back before the pointer is returned, so the callers may compare it
    // but not call through it.
    if (f) f->Release();
    return f;
  };
  EXPECT_EQ(served(), &second);  // the newest hides the older
  EXPECT_EQ(CoRevokeClassObject(cookie2), S_OK);
  EXPECT_EQ(served(), &first);
  EXPECT_EQ(CoRevokeClassObject(cookie1), S_OK);
  // Revoking dropped the table's reference, and served() kept none.
  EXPECT_EQ(first.refs, 1u);
  // With both entries revoked, the lookup goes on to the registry and the server module's own
  // factory.
  IClassFactory* fromModule = served();
  EXPECT_NE(fromModule, nullptr);
  EXPECT_NE(fromModule, &first);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(cookie1), E_INVALIDARG);
  // A class object for local servers alone is refused, so nothing is left in the table here.
  EXPECT_EQ(CoRegisterClassObject(CLSID_TestThing, &first, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie1), E_INVALIDARG);
}
