// The filter module: its registration (through the module itself), its class objects, its lock and its engines.
#include <sqlite3.h>

#include <vector>

#include "Net/MimeFilter/TExportEngine.h"
#include "Net/MimeFilter/TPelinorMimeFilter.h"
#include "Net/TLPFilter.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/RegistryStore.h"
#include "Platform/Win32/Version.h"
#include "tests/Net/MimeFilter/FilterFixture.h"
#include "tests/support/TestHome.h"
#include "tests/support/VersionBlock.h"

namespace filtertest {
namespace {

// The key whose values map a MIME type to the class id of the filter for it. The tests read it
// under HKEY_LOCAL_MACHINE.
const char kFilters[] = "Software\\Tomelo\\NetLib\\Protocols\\Filter";

// Returns name and data pairs in the order of enumeration, with the key's default value under an
// empty name. A key that cannot be opened gives the same empty list as a key without values.
std::vector<std::pair<std::string, std::string>> values(HKEY root, const char* key) {
  std::vector<std::pair<std::string, std::string>> out;
  TRegKey reg;
  if (reg.Open(root, key, KEY_READ) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    CString name, data;
    LONG st = reg.EnumValue(i, name, data);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st == ERROR_SUCCESS) out.emplace_back(static_cast<LPCSTR>(name), static_cast<LPCSTR>(data));
  }
  return out;
}

// The two failure cases return distinct marker texts, so a failed comparison shows whether the key
// or just the value was absent. A null name reads the key's default value.
std::string text(HKEY root, const std::string& key, const char* name) {
  TRegKey reg;
  CString value;
  if (reg.Open(root, key.c_str(), KEY_READ) != ERROR_SUCCESS) return "<no key>";
  return reg.QueryValue(value, name) == ERROR_SUCCESS ? std::string(value) : "<no value>";
}

// Opening for reading is the whole test, so a key that is there but cannot be opened counts as
// absent.
bool exists(HKEY root, const std::string& key) {
  TRegKey reg;
  return reg.Open(root, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

using ModuleTest = FilterTest;

TEST_F(ModuleTest, RegistrationWritesTheFilterListAndTheClassesAndUnregistrationKeepsTheCompanyKeys) {
  std::string module = tomelo::test::binDir() + "/TLPFilter.so";
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  // The module writes its own entries, and the path given here is what each class must later show
  // under InprocServer32. The unregistration further down uses the same path.
  ASSERT_EQ(tomelo::com::registerServerModule(module, true), S_OK);
  std::string document = tomelo::com::guidToString(CLSID_TPelinorMimeFilter);
  std::string bitmap = tomelo::com::guidToString(CLSID_TPelinorBmpMimeFilter);
  std::string error = tomelo::com::guidToString(CLSID_TPelinorErrorMimeFilter);
  // The lists are compared as vectors, so the order counts as well as the content: the
  // registration must write the types in this sequence, and a type too many or too few fails the
  // test.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", "Translate to HTML"},
      {"application/rtf", document},
      {"application/msword", document},
      {"application/x-msword", document},
      {"application/msexcel", document},
      {"application/x-msexcel", document},
      {"application/xls", document},
      {"application/vnd.ms-excel", document},
      {"application/wordperfect5.1", document},
      {"application/vnd.ms-works", document},
      {"application/msworks", document},
      {"application/vnd.ms-powerpoint", document},
      {"application/vnd.oasis.opendocument.text", document},
      {"application/vnd.oasis.opendocument.spreadsheet", document},
      {"application/vnd.oasis.opendocument.presentation", document},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", document},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", document},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", document},
      {"image/bmp", bitmap},
      {"image/x-MS-bmp", bitmap},
      {"image/tiff", bitmap},
      {"image/x-wmf", bitmap},
      {"image/x-photoshop", bitmap},
      {"image/tga", bitmap},
      {"image/pict", bitmap},
      {"image/x-macpaint", bitmap},
      {"application/vnd.tl-tomelo.error.mime_not_supported", error},
  };
  auto listed = values(HKEY_LOCAL_MACHINE, kFilters);
  // The default value may be enumerated last instead of first. Rotating by one then moves it to
  // the front and keeps the order of the rest: {a, b, ""} becomes {"", a, b}.
  if (!listed.empty() && listed.front().first != "") std::rotate(listed.begin(), listed.end() - 1, listed.end());
  EXPECT_EQ(listed, expected);
  struct Class {
    std::string clsid, progId, threading;
  } classes[] = {{document, "Tomelo.Net.MimeFilter.default", "Both"},
                 {bitmap, "Tomelo.Net.MimeFilter.bmp", "both"},
                 {error, "Tomelo.Net.MimeFilter.error", "both"}};
  for (const Class& c : classes) {
    SCOPED_TRACE(c.progId);
    std::string key = "CLSID\\" + c.clsid;
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), module);
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), c.threading);
    // The identifiers form a ring that is followed in full: the class names the versioned ProgID,
    // the plain ProgID names the versioned one as current, and that one leads back to the class
    // id.
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, key + "\\ProgID", nullptr), c.progId + ".1");
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, c.progId + "\\CurVer", nullptr), c.progId + ".1");
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, c.progId + ".1\\CLSID", nullptr), c.clsid);
  }
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, "CLSID\\" + document, nullptr), "MimeFilter for exported MIMEs");
  EXPECT_TRUE(exists(HKEY_CLASSES_ROOT, "CLSID\\" + document + "\\Programmable"));

  ASSERT_EQ(tomelo::com::registerServerModule(module, false), S_OK);
  // Only what belongs to the module may go: the filter list with its key and the classes. The
  // parent keys checked below are shared, and removing them would take other components' settings
  // with them.
  EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, kFilters));
  for (const Class& c : classes) {
    EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, "CLSID\\" + c.clsid)) << c.progId;
    EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, c.progId)) << c.progId;
  }
  for (const char* kept : {"Software\\Tomelo", "Software\\Tomelo\\NetLib", "Software\\Tomelo\\NetLib\\Protocols"})
    EXPECT_TRUE(exists(HKEY_LOCAL_MACHINE, kept)) << kept;

  // The program registers the module at start whenever its version changes.
  EXPECT_TRUE(tomelo::test::versionBlockHas(module, "OLESelfRegister"));
}

// The registry database refuses to create the key ".rtf" while the test runs (a trigger of its own), so that
// registering the default extension of "application/rtf" fails and nothing else does. The log is read back.
class FailedExtensionTest : public ModuleTest {
 protected:
  // The order matters. The trigger fires on an insert only, so an existing ".rtf" key has to be
  // deleted first, or the registration would simply open it and nothing would fail.
  void SetUp() override {
    ModuleTest::SetUp();
    TRegKey classes;
    if (classes.Open(HKEY_CLASSES_ROOT, "") == ERROR_SUCCESS) classes.RecurseDeleteKey(".rtf");
    ASSERT_FALSE(exists(HKEY_CLASSES_ROOT, ".rtf"));
    ASSERT_EQ(sqlite3_open(tomelo::win32::RegistryStore::databasePath().c_str(), &db_), SQLITE_OK);
    // The trigger is stored in the database file and therefore also applies to inserts made
    // through other connections, such as the module's. It compares the folded name, hence the
    // upper-case '.RTF'. RAISE(ABORT) undoes the single statement and returns an error to its
    // caller.
    ASSERT_EQ(sqlite3_exec(db_,
                           "CREATE TRIGGER in_the_way BEFORE INSERT ON keys WHEN NEW.folded = '.RTF' "
                           "BEGIN SELECT RAISE(ABORT, 'in the way'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
    log_ = work_ + "/Tomelo.log";
    // The environment must be in place before the log file name is set, since that call makes the
    // next record look at the logging switch again.
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", log_.c_str(), 1);
    TErr::setLogFilename(log_.c_str());
  }
  // This also runs when an assertion in SetUp failed, so the handle may be null; sqlite3_close
  // accepts that. The trigger would outlive the connection in the database file and break later
  // registrations, so it is dropped before closing.
  void TearDown() override {
    if (db_) sqlite3_exec(db_, "DROP TRIGGER IF EXISTS in_the_way", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    setenv("TomeloNoLog", "", 1);
    unsetenv("TomeloLog");
    TErr::setLogFilename(log_.c_str());  // the next record reads the switch again: logging off
    ModuleTest::TearDown();
  }
  sqlite3* db_ = nullptr;
  std::string log_;
};

TEST_F(FailedExtensionTest, EachFailedTypeIsLoggedAndTheRegistrationStillSucceeds) {
  std::string module = tomelo::test::binDir() + "/TLPFilter.so";
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  EXPECT_EQ(tomelo::com::registerServerModule(module, true), S_OK);
  EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, ".rtf"));
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".doc", "Content Type"), "application/msword") << "the other types go on";
  std::string log = readFile(log_);
  const std::string line = "Couldn't complete default extensions' registration for Mime Type [";
  std::vector<std::string> failed;
  // Collects the text between the brackets of every matching record: a line ending in
  // "[application/rtf]" yields "application/rtf". The search resumes one character after the last
  // match, so repeated failures would appear as separate entries and fail the comparison.
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    failed.push_back(log.substr(at + line.size(), log.find(']', at) - at - line.size()));
  EXPECT_EQ(failed, std::vector<std::string>{"application/rtf"}) << log;
  EXPECT_NE(log.find("<INFO>"), std::string::npos) << log;
  // Removes the entries written by this test, so that later tests do not find the classes
  // registered.
  EXPECT_EQ(tomelo::com::registerServerModule(module, false), S_OK);
}

TEST_F(ModuleTest, TheDocumentFilterIsServedOnlyAsAClassFactoryAndAggregatesOnlyForIUnknown) {
  // The pointer starts with a value that is not null, so the check two lines below proves that the
  // failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_TPelinorMimeFilter, IID_IUnknown, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(CLSID_TPelinorMimeFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(DllGetClassObject(CLSID_NULL, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);

  // The outer object stands on the stack and keeps no count, so its reference methods return
  // constants. It is declared ahead of the aggregated filters and so outlives them, which they
  // need because they refer to it.
  struct Outer : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } outer;
  // An aggregating caller may ask only for IUnknown at creation, since it needs the inner object's
  // own IUnknown to control it. Any other interface is refused.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IInternetProtocol, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  for (const CLSID* clsid : {&CLSID_TPelinorMimeFilter, &CLSID_TPelinorBmpMimeFilter, &CLSID_TPelinorErrorMimeFilter}) {
    SCOPED_TRACE(tomelo::com::guidToString(*clsid));
    CComPtr<IClassFactory> f;
    ASSERT_EQ(DllGetClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    CComPtr<IUnknown> inner;
    ASSERT_EQ(f->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    // The faces of an aggregated filter delegate to the outer object, which answers nothing here.
    CComPtr<IInternetProtocol> protocol;
    // The inner IUnknown is the one face that does not delegate, so it can still hand out the
    // filter's interfaces although the outer object refuses everything.
    ASSERT_EQ(inner->QueryInterface(IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)), S_OK);
    CComPtr<IInternetBindInfo> viaFace;
    EXPECT_EQ(protocol->QueryInterface(IID_IInternetBindInfo, reinterpret_cast<void**>(&viaFace)), E_NOINTERFACE);
  }
}

TEST_F(ModuleTest, TheModuleStaysLoadedWhileAFilterOrALockLives) {
  // The starting point is asserted because an object or lock left by an earlier test would make
  // the later S_FALSE answers meaningless.
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(DllGetClassObject(CLSID_TPelinorMimeFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  {
    CComPtr<IInternetProtocol> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  }
  // The factory is still held at this point, so a class object alone does not keep the module
  // loaded. Only living filters and server locks do.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, EnginesAreConfiguredByNamesWithoutRegardToCase) {
  // The flags tell which engine the call must replace. Only the formats html and gif together with
  // the kit inso, in any case, have an effect; an unknown format, an unknown kit or an empty kit
  // name leaves both engines as they are.
  struct Case {
    const char* format;
    const char* kit;
    bool html, image;
  } cases[] = {{"html", "inso", true, false}, {"Gif", "Inso", false, true}, {"PDF", "INSO", false, false},
               {"HTML", "OTHER", false, false}, {"GIF", "", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + "/" + c.kit);
    // An engine that has exported once has its kit started; a new one has not.
    for (TExportEngine* engine : {GetHTMLExportEngine(), GetImageExportEngine()}) {
      // The empty paths do not matter and the result is ignored. The call serves only to start the
      // kit, so that an engine left in place can be told from a new one.
      engine->exportFile("", "", "");
      ASSERT_TRUE(engine->isInitialized());
    }
    ConfigureExportEngine(c.format, c.kit);
    // The engines are fetched again because the configuration may have replaced the objects behind
    // the earlier pointers. Not being initialized means that the engine is new.
    EXPECT_EQ(!GetHTMLExportEngine()->isInitialized(), c.html);
    EXPECT_EQ(!GetImageExportEngine()->isInitialized(), c.image);
  }
}

}  // namespace
}  // namespace filtertest
