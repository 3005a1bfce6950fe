// The environment objects through real script text: preferences and the registry by path, the look and
// language packs, the user-interface tools, branding and the share object's imports with their progress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelNames.h"
#include "Data/Script/TDualBook.h"
#include "Data/Script/TScriptPacks.h"
#include "Data/Script/TScriptPreferences.h"
#include "Data/Script/TScriptShare.h"
#include "Data/Script/TScriptUITools.h"
#include "Data/TVltProDBManager.h"
#include "Os/UserInterface/CDirPickerDlg.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/CommonDialogs.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/ShellExecute.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Data/Script/ScriptSession.h"
#include "tests/Os/UserInterface/FakeProgressControl.h"
#include "tests/support/TestHome.h"

namespace tlscript::test {
namespace {

using Boxes = std::vector<std::string>;

// Key under HKEY_CURRENT_USER that preference sections lie below. The preferences test appends a
// section path to it and opens the result with the plain registry API, so a key made from script
// is checked without going through TPreferences again.
constexpr char kPreferenceRoot[] = "Software\\Tomelo\\Tomelo";

// Takes a pack's file name without folder or extension: "UtilsFra" becomes "<tests
// folder>/UtilsPacks/UtilsFra.plr".
std::string utilsPack(const std::string& stem) { return tomelo::test::testsDir() + "/UtilsPacks/" + stem + ".plr"; }

// An absolute folder as the pack preferences name it: relative to the program folder.
std::string relativeToProgram(const std::string& absolute) {
  std::string relative;
  // One "../" for each folder of the program's path climbs to the root. With the program in
  // /opt/app that makes "../../", and /tmp/packs comes out as "../../tmp/packs".
  for (const auto& part : std::filesystem::path(std::string(TAppInfo().GetPath())).relative_path()) {
    (void)part;
    relative += "../";
  }
  // The climb already ends in a slash, so the leading slash of the absolute path is dropped. The
  // argument must not be empty, because substr(1) throws on an empty string.
  return relative + absolute.substr(1);
}

// Gives at most 255 characters of a window's text. The zeroed buffer turns a failed read into an
// empty string.
std::string text(HWND hwnd) {
  char buffer[256] = {};
  ::GetWindowText(hwnd, buffer, sizeof buffer);
  return buffer;
}

// Sends the command a click on the button would send. SendMessage returns after the dialog has
// handled it, so a caller can look at the outcome on the next line, as the file chooser test does
// with IsWindow.
void press(HWND dialog, UINT id) { ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Reads the rows of the file dialog's list box in their order. LB_GETTEXT is told no buffer size,
// so a row has to fit into 256 bytes with its zero. If there is no such list the count is negative
// and the result is empty.
std::vector<std::string> listed(HWND dialog) {
  std::vector<std::string> out;
  const int n = static_cast<int>(::SendDlgItemMessage(dialog, lst1, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char item[256] = {};
    ::SendDlgItemMessage(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    out.push_back(item);
  }
  return out;
}

// Copies a BSTR into UTF-8 without freeing it. A null pointer becomes "(null)", which keeps it
// apart from an empty string in a failed comparison.
std::string narrow(BSTR s) { return s ? tomelo::com::toUtf8(std::u16string_view(s, SysStringLen(s))) : "(null)"; }

// One library with a book "Shown" on its first shelf, the current book; headless boxes and dialogs, the
// test packs on the resource chain. Everything it changes program-wide goes back at its end.
class EnvironmentTest : public tldata::test::ModelSession {
 protected:
  EnvironmentTest() {
    // The environment is set before the packs load and the context starts, so that both run
    // headless and with the build's binary folder as the program folder.
    setenv("TOMELO_HEADLESS", "1", 1);
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    char here[4096] = {};
    // Remembered because the working folder belongs to the whole process; the destructor returns
    // to it.
    if (getcwd(here, sizeof here)) cwd_ = here;
    CoInitialize(nullptr);
    loadPacks();
    TContextModel::initGlobalContext();
    // Needs the global context made on the line before, since its last step sets the current book
    // there.
    build();
    // Cleared after the set-up, so that a test which counts boxes or launches starts from empty
    // lists.
    tomelo::headless::ClearRecorded();
    tomelo::shell::ClearRecordedLaunches();
    // Nothing is started by this launcher, so no browser opens during a test; what would have been
    // launched is read from RecordedLaunches.
    tomelo::shell::SetLauncher([](const std::vector<std::string>&, const std::string&) { return 42; });
  }
  ~EnvironmentTest() override {
    // Released by hand because members are destroyed after the destructor's body. Left to itself,
    // the book would outlive the global context and CoUninitialize.
    book.Release();
    TContextModel::exitGlobalContext();
    tomelo::headless::ClearRecorded();
    tomelo::headless::SetAnswerer(nullptr);
    tomelo::gui::SetDialogDriver(nullptr);
    tomelo::shell::SetLauncher(nullptr);
    tomelo::shell::ClearRecordedLaunches();
    TScriptShare::SetImportManagerFactory(nullptr);
    for (const char* key : {"Software\\EnvTest", "Software\\Tomelo\\Tomelo\\EnvTest",
                            "Software\\Tomelo\\Tomelo\\Interface"}) {
      TRegKey parent;
      std::string path(key);
      // A key is deleted through its parent, so the path is split at its last backslash:
      // "Software\Tomelo\Tomelo\EnvTest" opens "Software\Tomelo\Tomelo" and deletes "EnvTest" with
      // all below it. A parent that cannot be opened is skipped, which is the normal case for a
      // test that wrote nothing there.
      const size_t last = path.rfind('\\');
      if (parent.Open(HKEY_CURRENT_USER, path.substr(0, last).c_str()) == ERROR_SUCCESS)
        parent.RecurseDeleteKey(path.substr(last + 1).c_str());
    }
    // The key the getkey test makes lies under a different root, so the loop above does not reach
    // it.
    TRegKey config;
    if (config.Open(HKEY_CURRENT_CONFIG, "") == ERROR_SUCCESS) config.RecurseDeleteKey("EnvTest");
    // Catalogues, language and look are remembered for the whole process. They are dropped once
    // the registry values behind them are gone, so the next test does not start with this one's
    // packs.
    TLooksInfo().Clear();
    TLanguagesInfo().Clear();
    TLanguage::Forget();
    TLookAndFeel::Forget();
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "the folder the test began in is gone";
    CoUninitialize();
  }

  // A function of its own because ASSERT macros return from the function they stand in and cannot
  // be used in a constructor. A failed one leaves build early, while the constructor carries on.
  void build() {
    TModelPtr<TMediaLibraryModel> library;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false));
    TModelPtr<TGenericContainerModel> bookCase;
    // The library may come with a first case, which is then used; otherwise a new one is put at
    // position 0. Scripts rely on the resulting layout when they reach the book as
    // cases[0].shelves[0].mediums[0].
    bookCase.Attach(library->getContainerAt(0));
    if (!bookCase) {
      ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_CASE_MODEL_NAME, &bookCase, true));
      TModelPtr<TGenericContainerModel> previous;
      previous.Attach(library->addContainer(bookCase, 0));
    }
    TModelPtr<TMediaShelfModel> shelf;
    ASSERT_TRUE(TMetaManager::createModelInstance(T_MEDIA_SHELF_MODEL_NAME, &shelf, true));
    TModelPtr<TGenericContainerModel> previous;
    previous.Attach(bookCase->addContainer(shelf, 0));
    ASSERT_TRUE(TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true));
    book->setName("Shown");
    shelf->addMedium(book);
    // Makes the book the current one, which is what branding.book reads from script; the branding
    // test later sets null here to see the values without a book.
    TContextModel::gContext->setBook(book, true);
  }

  // Gives the value of a script expression as text, after running the statements in before. A
  // failing call reads as "error" and its HRESULT in eight hexadecimal digits, so E_INVALIDARG is
  // "error 80070057", and a call without a value reads as "undefined".
  static std::string eval(const std::string& expression, const std::string& before = "") {
    return evalShown(expression, before);
  }
  // Runs a script for its effects and gives back the engine's HRESULT; tests that look at the
  // recorded boxes use it in place of eval.
  static HRESULT execute(const std::string& text) {
    CComObject<TScriptEngine>* engine = nullptr;
    EXPECT_EQ(CComObject<TScriptEngine>::CreateInstance(&engine), S_OK);
    // CreateInstance returns the object with a reference count of zero. This pointer takes the
    // first reference and destroys the engine when the function ends.
    CComPtr<IScriptEngine> held(engine);
    BSTR script = bstr(text);
    HRESULT hr = engine->Execute(script);
    SysFreeString(script);
    return hr;
  }

  // One line of a table: the expression, the text it must give, and statements to run first, which
  // most rows leave out.
  struct Row {
    std::string expression;
    std::string expected;
    std::string before = "";
  };
  // Rows run in the order given against the same registry and catalogues, so a later row sees what
  // an earlier one stored or chose. EXPECT keeps going after a mismatch, and the message names the
  // row.
  static void expectRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) EXPECT_EQ(eval(r.expression, r.before), r.expected) << r.before << "; " << r.expression;
  }

  // Points the catalogue of a kind at a new folder holding copies of the test packs; returns the folder.
  static std::string usePacks(LPCSTR section, const std::vector<std::string>& stems) {
    // The packs are copied into a fresh folder so that a test can delete one without touching the
    // originals. The folder then goes into the section's RelativePath value, written as a path
    // from the program folder.
    const std::string folder = tomelo::test::makeTempDir("packs");
    for (const std::string& stem : stems) std::filesystem::copy_file(utilsPack(stem), folder + "/" + stem + ".plr");
    TPreferences(section).SetString("RelativePath", CString(relativeToProgram(folder).c_str()));
    return folder;
  }

  // The fixture's own reference to the shown book; the branding test changes its properties and
  // the share tests compare import targets with it.
  TModelPtr<TBookModel> book;
  std::string cwd_;
};

// ---- Preferences ----

TEST_F(EnvironmentTest, SectionsAreReachedWithUnderscoresAndValuesKeepTheirStoredTypes) {
  // The section is written from C++ with a backslash in its name, and the scripts below reach it
  // as EnvTest_Inner.
  TPreferences inner("EnvTest\\Inner");
  ASSERT_EQ(inner.SetInt("Count", 3), 0);
  ASSERT_EQ(inner.SetString("Name", "ann"), 0);
  // A stored value keeps its type when a script assigns another: Count was a number, so '7' is
  // stored as 7, and Name was text, so 12 is stored as "12". Fresh does not exist yet and takes
  // the type of what is assigned. A section that is missing reads as undefined until create makes
  // it, here with the level above it in one call.
  expectRows({
      {"preferences.exists('EnvTest_Inner')", "1"},
      {"preferences.exists('EnvTest_Missing')", "0"},
      {"typeof preferences.EnvTest_Inner", "object"},
      {"typeof preferences.EnvTest_Missing", "undefined"},
      {"[p.Count, p.Name, typeof p.Absent].join()", "3,ann,undefined", "var p = preferences.EnvTest_Inner"},
      {"typeof p.Count + p.Count + ' ' + typeof p.Name + p.Name", "number7 string12",
       "var p = preferences.EnvTest_Inner; p.Count = '7'; p.Name = 12"},
      {"typeof p.Fresh + p.Fresh", "number5", "var p = preferences.EnvTest_Inner; p.Fresh = 5"},
      {"[preferences.exists('EnvTest_Made_Deep'), typeof preferences.create('EnvTest_Made_Deep'),"
       " preferences.exists('EnvTest_Made_Deep')].join()",
       "0,object,1"},
  });
  // Read back in C++ to show that the assignment reached the stored section: 7 is what the script
  // wrote over the 3 from the start of the test.
  int count = 0;
  EXPECT_EQ(TPreferences("EnvTest\\Inner").GetInt("Count", count, false), 0);
  EXPECT_EQ(count, 7);
  HKEY made = nullptr;
  // The two underscores of EnvTest_Made_Deep have become two levels of real registry keys.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kPreferenceRoot) + "\\EnvTest\\Made\\Deep").c_str(), 0,
                         KEY_READ, &made),
            ERROR_SUCCESS);
  RegCloseKey(made);

  // The collection has no length and no elements.
  CComPtr<IDispatch> preferences;
  ASSERT_EQ(TScriptPreferencesArray::Make(&preferences), S_OK);
  // Both names are given an identifier, and the refusal comes when the property is read. That
  // difference cannot be seen from script, so the collection is asked through IDispatch directly.
  for (const char16_t* name : {u"length", u"0"}) {
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    ASSERT_EQ(preferences->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(preferences->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << tomelo::com::toUtf8(name);
  }
}

TEST_F(EnvironmentTest, GetkeyAndSetkeyReadAndWriteAnyValueByItsPath) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\EnvTest", &key), ERROR_SUCCESS);
  // Sizes are in bytes and count the terminating zero of a text: "plain" is 6 and "%HOME%/x" is 9.
  // An ASSERT in here leaves the lambda, not the test.
  auto set = [&](const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  };
  // One value of each kind follows: plain text, expandable text, a number and raw bytes. The first
  // three can be read by script, the expandable one with its %HOME% left as it is, and the bytes
  // are refused.
  const DWORD number = 42;
  set("Text", REG_SZ, "plain", 6);
  set("Expand", REG_EXPAND_SZ, "%HOME%/x", 9);
  set("Number", REG_DWORD, &number, sizeof number);
  set("Blob", REG_BINARY, "\x01\x02", 2);
  RegCloseKey(key);
  // A second root, to show that the first part of the path selects the hive and not just a prefix
  // below HKEY_CURRENT_USER.
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_CONFIG, "EnvTest\\Cfg", &key), ERROR_SUCCESS);
  const DWORD depth = 24;
  set("Depth", REG_DWORD, &depth, sizeof depth);
  RegCloseKey(key);

  // Four backslashes here are two in the script's source and one in the path. A value or key that
  // is not there reads as an empty string, while an unknown root, a root without a value name and
  // an unsupported type fail with E_INVALIDARG. setkey takes text and whole numbers: 1.5 and true
  // are refused, and so is a path whose key does not exist. The root's name may be in either case,
  // and -5 survives the trip through an unsigned DWORD.
  expectRows({
      {"preferences.getkey('hkcu\\\\Software\\\\EnvTest\\\\Text')", "plain"},
      {"preferences.getkey('HKCU\\\\Software\\\\EnvTest\\\\Expand')", "%HOME%/x"},
      {"typeof v + v", "number42", "var v = preferences.getkey('HKCU\\\\Software\\\\EnvTest\\\\Number')"},
      {"preferences.getkey('HKCC\\\\EnvTest\\\\Cfg\\\\Depth')", "24"},
      {"typeof v + '[' + v + ']'", "string[]", "var v = preferences.getkey('HKCU\\\\Software\\\\EnvTest\\\\None')"},
      {"typeof v + '[' + v + ']'", "string[]", "var v = preferences.getkey('HKCU\\\\Software\\\\NoKey\\\\Text')"},
      {"typeof v + '[' + v + ']'", "string[]", "var v = preferences.getkey('HKU\\\\Value')"},
      {"preferences.getkey('HKCU\\\\Software\\\\EnvTest\\\\Blob')", "error 80070057"},
      {"preferences.getkey('HKXX\\\\Software\\\\EnvTest\\\\Text')", "error 80070057"},
      {"preferences.getkey('HKCU')", "error 80070057"},
      {"preferences.getkey('HKCU\\\\Software\\\\EnvTest\\\\Said')", "hello",
       "preferences.setkey('HKCU\\\\Software\\\\EnvTest\\\\Said', 'hello')"},
      {"typeof v + v", "number-5",
       "preferences.setkey('hkcu\\\\Software\\\\EnvTest\\\\Count', -5);"
       " var v = preferences.getkey('HKCU\\\\Software\\\\EnvTest\\\\Count')"},
      {"preferences.setkey('HKCU\\\\Software\\\\EnvTest\\\\Half', 1.5)", "error 80070057"},
      {"preferences.setkey('HKCU\\\\Software\\\\EnvTest\\\\Flag', true)", "error 80070057"},
      {"preferences.setkey('HKCU\\\\Software\\\\EnvTest\\\\NoKey\\\\V', 'x')", "error 80070057"},
      {"preferences.setkey('HKXX\\\\Software\\\\EnvTest\\\\V', 'x')", "error 80070057"},
  });
  // The stored types are checked through the registry itself, because script sees the converted
  // value and not whether it lies there as REG_SZ or REG_DWORD.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\EnvTest", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Said", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, 6u) << "the text with its terminating zero";
  EXPECT_EQ(RegQueryValueEx(key, "Count", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // A refused setkey leaves no value behind, and the last check below shows that it made no key
  // for the missing path either. That open is meant to fail, so there is no handle to close after
  // it.
  for (const char* refused : {"Half", "Flag"})
    EXPECT_EQ(RegQueryValueEx(key, refused, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND) << refused;
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\EnvTest\\NoKey", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// ---- Looks and languages ----

class PacksTest : public EnvironmentTest {
 protected:
  // The base constructor has run by now, so registry and context are ready. Each catalogue is
  // pointed at its folder before a look or language is chosen, because the choice has to be found
  // there. Failures are reported with EXPECT, as ASSERT cannot be used in a constructor.
  PacksTest() {
    looks = usePacks("Interface\\Skin", {"UtilsClassic", "UtilsHiTech"});
    languages = usePacks("Interface\\Language", {"UtilsNeu", "UtilsEnu", "UtilsFra"});
    EXPECT_TRUE(TLookAndFeel::SetCurrentLook("HiTech"));
    EXPECT_TRUE(TLanguage::SetCurrentLanguage("ENU"));
    // Holds a real pack that no catalogue lists and a text file with a pack's extension; skins.add
    // is tried on both.
    outside = tomelo::test::makeTempDir("outside");
    std::filesystem::copy_file(utilsPack("UtilsRetro"), outside + "/UtilsRetro.plr");
    std::ofstream(outside + "/NotAPack.plr") << "no pack";
  }
  // The first two are the folders the catalogues read, and a test may delete packs from them. The
  // third is read when a script names a file in it.
  std::string looks, languages, outside;
};

TEST_F(PacksTest, EachCatalogueListsItsPacksInNameOrderAndGivesTheirFacts) {
  const std::string hitech = looks + "/UtilsHiTech.plr";
  const std::string french = languages + "/UtilsFra.plr";
  // The expected language facts are read from the pack files themselves, so the rows hold no copy
  // of what a pack says.
  TResInfo hitechPack(hitech.c_str()), frenchPack(french.c_str());
  // Order matters in this table. The counts come before skins.add raises the number of looks from
  // 2 to 3, and the row that chooses Classic comes after the one that expects HiTech to be
  // current. Names are matched by case, so 'hitech' is not found. Giving a pack of the other kind
  // fails with E_NOINTERFACE, 80004002, and leaves the earlier choice in force, as the checks
  // after the table show.
  expectRows({
      {"skins.length", "2"},
      {"[skins[0].name, skins[1].name].join()", "Classic,HiTech"},
      {"[skins.exists('HiTech'), skins.exists('hitech'), skins.exists('Retro')].join()", "1,1,0"},
      {"[s.name, s.path, s.language, s.previewpath].join()",
       "HiTech," + hitech + "," + std::string(hitechPack.GetLanguageAbbreviation()) + ",res://" + hitech + "/23004",
       "var s = skins.HiTech"},
      {"typeof skins.Retro", "undefined"},
      {"skins.current.name", "HiTech"},
      {"languages.length", "3"},
      {"[languages[0].shortname, languages[1].shortname, languages[2].shortname].join()", "ENU,FRA,NEU"},
      {"[l.shortname, l.path, l.fullname].join()",
       "FRA," + french + "," + std::string(frenchPack.GetLanguageName()), "var l = languages.FRA"},
      {"languages.current.shortname", "ENU"},
      // Choosing: a pack of the kind is stored as the preferred one; a pack of the other kind is refused.
      {"skins.current.name", "Classic", "skins.current = skins.Classic"},
      // The running program keeps its language: the choice is the next start's.
      {"languages.current.shortname", "ENU", "languages.current = languages[1]"},
      {"skins.current = languages.FRA", "error 80004002"},
      {"languages.current = skins.HiTech", "error 80004002"},
      // Adding reads a pack file, wherever it lies; a file that is no pack adds nothing.
      {"[skins.add('" + outside + "/UtilsRetro.plr').name, skins.length, skins[2].name].join()", "Retro,3,Retro"},
      {"skins.add('" + outside + "/NotAPack.plr')", "null"},
  });
  CString chosen;
  EXPECT_TRUE(TLookAndFeel::GetPreferedUserLookAndFeel(chosen));
  EXPECT_STREQ(chosen, "Classic");
  // Forgetting the running language does what a new start would do: the preference is now read as
  // FRA, which languages[1] was in the order ENU, FRA, NEU.
  TLanguage::Forget();
  EXPECT_TRUE(TLanguage::GetPreferedUserMnemoLanguage(chosen));
  EXPECT_STREQ(chosen, "FRA");
}

TEST_F(PacksTest, APackThatLeftTheCatalogueAnswersNothingAndCannotBeChosen) {
  CComPtr<IDispatch> skins;
  ASSERT_EQ(Skins::Make(&skins), S_OK);
  CComQIPtr<ILooksArray> looksArray(skins);
  ASSERT_TRUE(looksArray);
  CComPtr<IDispatch> classic;
  // The identifier of Classic is kept for the whole test, since the last part uses it again after
  // the pack is gone.
  DISPID classicId = 0, id = 0;
  LPOLESTR names[1] = {const_cast<LPOLESTR>(u"Classic")};
  ASSERT_EQ(skins->GetIDsOfNames(IID_NULL, names, 1, 0, &classicId), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT got;
  VariantInit(&got);
  ASSERT_EQ(skins->Invoke(classicId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
  ASSERT_EQ(got.vt, VT_DISPATCH);
  // Takes over the reference that Invoke put into the result, without adding one. The variant must
  // therefore not be cleared as well, and it is free to be filled again below.
  classic.Attach(got.pdispVal);

  // Element 2 of two: not found, and the result holds nothing.
  names[0] = const_cast<LPOLESTR>(u"2");
  // A number gets an identifier even when it lies beyond the last element, so the failure is
  // expected from Invoke.
  ASSERT_EQ(skins->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  // Filled with a number first, so that finding VT_EMPTY afterwards proves the failing call reset
  // the result itself.
  got.vt = VT_I4;
  got.lVal = 7;
  EXPECT_EQ(skins->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(got.vt, VT_EMPTY);

  // The file goes first and the remembered catalogue second, so that the catalogue read next no
  // longer has Classic. The script object in classic was made before and is still held.
  std::filesystem::remove(looks + "/UtilsClassic.plr");
  TLooksInfo().Clear();
  CComQIPtr<IValLook> look(classic);
  ASSERT_TRUE(look);
  using Getter = HRESULT (STDMETHODCALLTYPE IValLook::*)(BSTR*);
  // The four getters have the same signature, so one loop over member pointers puts each through
  // the same checks.
  for (Getter g : {&IValLook::get_name, &IValLook::get_path, &IValLook::get_language, &IValLook::get_previewpath}) {
    // Text put in beforehand shows that S_FALSE leaves the caller's string alone, so it is still
    // ours to free. A null pointer is refused even though there is no pack to answer for.
    BSTR value = SysAllocString(u"kept");
    EXPECT_EQ((look.p->*g)(&value), S_FALSE);
    EXPECT_EQ(narrow(value), "kept");
    SysFreeString(value);
    EXPECT_EQ((look.p->*g)(nullptr), E_INVALIDARG);
  }
  // Choosing a pack that has gone is no error but changes nothing: the current look read back is
  // still HiTech.
  EXPECT_EQ(looksArray->put_current(classic), S_FALSE);
  CComPtr<IDispatch> current;
  ASSERT_EQ(looksArray->get_current(&current), S_OK);
  BSTR name = nullptr;
  EXPECT_EQ(CComQIPtr<IValLook>(current)->get_name(&name), S_OK);
  EXPECT_EQ(narrow(name), "HiTech");
  SysFreeString(name);
  // Its name is known to the collection still, but names nothing.
  EXPECT_EQ(skins->Invoke(classicId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // A name that was not a pack of the collection gets no identifier at all, while the old one of
  // Classic is still accepted and fails at Invoke.
  names[0] = const_cast<LPOLESTR>(u"Gone");
  EXPECT_EQ(skins->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_MEMBERNOTFOUND);
}

// ---- User-interface tools ----

TEST_F(EnvironmentTest, BoxesCarryTheProgramsCaptionAndTheirIcon) {
  // A recorded box reads caption|text|flags. 0x40 is the information icon and 0x30 the warning
  // icon, and the percent sign shows that the text is not used as a format.
  EXPECT_EQ(execute("UITools.info('Saved 3%'); UITools.alert('Careful')"), S_OK);
  EXPECT_EQ(boxes(), (Boxes{"Tomelo|Saved 3%|0x40", "Tomelo|Careful|0x30"}));
}

TEST_F(EnvironmentTest, TheFolderPickerGivesTheChosenFolderAndACancelLeavesTheResult) {
  const std::string folder = tomelo::test::makeTempDir("pick");
  std::string title;
  // The picker is modal and there is no user, so the driver is handed the open dialog and has to
  // end it. Pressing OK at once accepts the folder the dialog started in, which is why the result
  // equals the first argument.
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    title = text(::GetDlgItem(dialog, IDC_BROWSE_TITLE));
    press(dialog, IDOK);
  });
  EXPECT_EQ(eval("UITools.dirPicker('" + folder + "', 'Where to?')"), folder);
  EXPECT_EQ(title, "Where to?");

  // A cancel answers S_FALSE, which counts as success and cannot be told from S_OK in a script.
  // The interface is therefore called directly, with a result filled beforehand to show that it
  // stays untouched.
  tomelo::gui::SetDialogDriver([&](HWND dialog) { press(dialog, IDCANCEL); });
  CComPtr<IDispatch> tools;
  ASSERT_EQ(TScriptUITools::Make(&tools), S_OK);
  BSTR result = SysAllocString(u"kept");
  BSTR start = bstr(folder), caption = bstr("Where to?");
  EXPECT_EQ(CComQIPtr<IUITools>(tools)->dirPicker(start, caption, &result), S_FALSE);
  EXPECT_EQ(narrow(result), "kept");
  EXPECT_EQ(CComQIPtr<IUITools>(tools)->dirPicker(start, caption, nullptr), E_INVALIDARG);
  SysFreeString(result);
  SysFreeString(start);
  SysFreeString(caption);
}

TEST_F(EnvironmentTest, TheFileChooserOpensInTheCurrentFilesFolderWithItsName) {
  const std::string folder = tomelo::test::makeTempDir("choose");
  // One file for each of the two types, so that the listing tells which filter is in force.
  for (const char* name : {"/a.txt", "/b.htm"}) std::ofstream(folder + name) << "x";
  struct Case {
    const char* types;
    std::string current;
    std::string named;  // the file-name field when the dialog opens
  };
  // The cases cover both separators for the type list, a bar and a colon, and both forms of the
  // current file, a file address and a plain path.
  const Case cases[] = {
      {"Texts|*.txt|Pages|*.htm", "file://" + folder + "/a.txt", "a.txt"},
      {"Texts:*.txt:Pages:*.htm", folder + "/b.htm", "b.htm"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> first, second;
    std::string named, caption;
    // Both start with the opposite of what is expected, so a driver that was not called makes the
    // test fail.
    bool readOnlyShown = true, stayedOnMissing = false;
    // Plays the user: notes the opening state, switches to the second type, tries a file that does
    // not exist and then takes b.htm.
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      caption = text(dialog);
      char field[256] = {};
      ::GetDlgItemText(dialog, edt1, field, sizeof field);
      named = field;
      first = listed(dialog);
      readOnlyShown = ::IsWindowVisible(::GetDlgItem(dialog, chx1));
      ::SendDlgItemMessage(dialog, cmb1, CB_SETCURSEL, 1, 0);
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), 0);
      // Setting the selection by message sends no notification, so the driver has sent
      // CBN_SELCHANGE itself. Without it the list would still show the first type.
      second = listed(dialog);
      ::SetDlgItemText(dialog, edt1, "missing.txt");
      press(dialog, IDOK);
      // The first OK has to leave the dialog open. Only because of that can the driver type
      // another name and press OK a second time.
      stayedOnMissing = ::IsWindow(dialog);
      ::SetDlgItemText(dialog, edt1, "b.htm");
      press(dialog, IDOK);
    });
    // The warning on the missing file is a box of its own: the answer is the last one.
    tomelo::headless::ClearRecorded();
    EXPECT_EQ(execute("alert(UITools.FileChooser('Open a page', '" + std::string(c.types) + "', '" + c.current +
                      "'))"),
              S_OK);
    // The script shows the chooser's result with alert, whose box has the caption "alert" and no
    // icon flag.
    EXPECT_EQ(boxes().back(), "alert|" + folder + "/b.htm|0x0") << c.types;
    EXPECT_EQ(caption, "Open a page");
    EXPECT_EQ(named, c.named);
    EXPECT_EQ(first, (std::vector<std::string>{"a.txt"})) << "the folder of the current file, the first type";
    EXPECT_EQ(second, (std::vector<std::string>{"b.htm"}));
    EXPECT_FALSE(readOnlyShown);
    EXPECT_TRUE(stayedOnMissing) << "a file that does not exist is not accepted";
  }

  tomelo::gui::SetDialogDriver([&](HWND dialog) { press(dialog, IDCANCEL); });
  CComPtr<IDispatch> tools;
  ASSERT_EQ(TScriptUITools::Make(&tools), S_OK);
  BSTR result = SysAllocString(u"kept");
  BSTR title = bstr("t"), types = bstr("All|*.*");
  // An empty variant is accepted as "no current file" and the dialog opens, to be cancelled by the
  // driver. A null pointer in its place is refused with E_INVALIDARG, as is a null result.
  VARIANT current;
  VariantInit(&current);
  EXPECT_EQ(CComQIPtr<IUITools>(tools)->FileChooser(title, types, &current, &result), S_FALSE);
  EXPECT_EQ(narrow(result), "kept");
  EXPECT_EQ(CComQIPtr<IUITools>(tools)->FileChooser(title, types, nullptr, &result), E_INVALIDARG);
  EXPECT_EQ(CComQIPtr<IUITools>(tools)->FileChooser(title, types, &current, nullptr), E_INVALIDARG);
  SysFreeString(result);
  SysFreeString(title);
  SysFreeString(types);
}

TEST_F(EnvironmentTest, OnlyWebAddressesAreHandedToTheBrowserAsOneArgument) {
  struct Case {
    const char* url;
    bool opened;
  };
  // The scheme decides, in either case of letters. The first address has a space and an ampersand
  // and must still arrive whole, as a single parameter. A web address behind an option is refused,
  // because the text does not begin with the scheme.
  const Case cases[] = {
      {"https://example.org/a b?x=1&y=2", true},
      {"HTTP://example.org/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--new-window http://example.org/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the list holds one launch or none and the size alone tells whether
    // the address was passed on.
    tomelo::shell::ClearRecordedLaunches();
    // The script gets the same answer whether the address was opened or refused; a refusal raises
    // no error.
    EXPECT_EQ(eval("UITools.openWindow('" + std::string(c.url) + "')"), "undefined") << c.url;
    const std::vector<tomelo::shell::Launch> launches = tomelo::shell::RecordedLaunches();
    ASSERT_EQ(launches.size(), c.opened ? 1u : 0u) << c.url;
    if (!c.opened) continue;
    EXPECT_EQ(launches[0].verb, "open");
    EXPECT_EQ(launches[0].file, "IEXPLORE.EXE");
    EXPECT_EQ(launches[0].parameters, c.url);
    EXPECT_EQ(launches[0].show, SW_SHOWNORMAL);
  }
}

TEST_F(EnvironmentTest, TheInstallationsFactsComeFromTheApplicationInformation) {
  // The local time moves on: each fact is read between two readings of its source.
  struct Case {
    const char* expression;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    CString (*source)();
  };
  const Case cases[] = {
      {"UITools.TomeloWebFullUrl('/help/a b.htm')",
       [] { return TAppInfo().BuildTomeloWebUrl("/help/a b.htm") + TAppInfo().BuildFullUrlParameters(); }},
      {"UITools.LocalTime", [] { return TLocalTime().GetStandardTime(); }},
      {"UITools.LocalZone", [] { return TLocalTime().GetLocalZone(); }},
      {"UITools.DataPath", [] { return TAppInfo().GetOSUserAppDataPath(); }},
      {"UITools.UrlParams", [] { return TAppInfo().BuildFullUrlParameters(); }},
      {"UITools.PhotoPath", [] { return TAppInfo().GetDefaultPhotoPath(); }},
  };
  for (const Case& c : cases) {
    const std::string before(c.source());
    const std::string got = eval(c.expression);
    const std::string after(c.source());
    // If the clock moves on between the two readings, the script's value equals one of them; for
    // the facts that stand still, both are the same.
    EXPECT_TRUE(got == before || got == after) << c.expression << " gave " << got << ", expected " << after;
    // Needed on its own, because an empty answer would match an empty source above.
    EXPECT_FALSE(got.empty()) << c.expression;
  }
}

// ---- Branding ----

// The application's partner identity from the test branding module, which serves it from the test programs'
// folder, and a user identifier.
class BrandingTest : public EnvironmentTest {
 protected:
  // The base constructor set the binary folder as the program folder. It is changed here before
  // the module is registered, because servers load from the program's folder, and Forget makes the
  // application information be read again from the new place.
  BrandingTest() {
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::testsDir().c_str(), 1);
    TAppInfo::Forget();
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::testsDir() + "/SysWorks.so", true), S_OK);
    TRegKey user;
    EXPECT_EQ(user.Create(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData"), ERROR_SUCCESS);
    user.SetValue("ann", "UserID");
  }
  // Runs before the base destructor, so the usual program folder is back in place for the rest of
  // the cleaning up. The UserData key is deleted here because the base class does not know of it.
  ~BrandingTest() override {
    tomelo::com::registerServerModule(tomelo::test::testsDir() + "/SysWorks.so", false);
    TRegKey tomelo;
    if (tomelo.Open(HKEY_CURRENT_USER, "Software\\Tomelo") == ERROR_SUCCESS) tomelo.RecurseDeleteKey("UserData");
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    TAppInfo::Forget();
  }
};

TEST_F(BrandingTest, BookBrandingFallsBackToTheApplicationsAndTheApplicationsIsItsOwn) {
  TAppInfo app;
  const std::string sku(app.GetAuthorSKU()), partner(app.GetAuthorPartner()), user(app.GetAuthorUser()),
      redirect(app.GetAuthorPartnerDefaultRedirect());
  // An empty fallback would look the same as no fallback at all, so the comparisons below mean
  // something only if all four are filled.
  ASSERT_FALSE(sku.empty() || partner.empty() || user.empty() || redirect.empty()) << "the fallbacks tell apart";
  const std::string appli = sku + "," + partner + "," + user;
  // The image stands last: when a book has none, the joined text ends in a comma.
  const std::string readBook =
      "[b.AuthorSKU, b.AuthorPartner, b.AuthorUser, b.AuthorPartnerRedirect, b.AuthorPartnerImage].join()";
  const std::string readAppli = "[a.ReaderSKU, a.ReaderPartner, a.ReaderUser].join()";

  // A book without author properties gets empty ones, and every value but the image is the application's.
  book->removeProperty("Author Properties");
  {
    TModelPtr<TPropertyObjectModel> none;
    none.Attach(book->getProperty("Author Properties"));
    ASSERT_FALSE(none);
  }
  EXPECT_EQ(eval(readBook, "var b = branding.book"), appli + "," + redirect + ",");
  // Asked for again after the script has run. The property was absent a few lines above, so the
  // reading itself must have made it.
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  ASSERT_TRUE(author) << "reading the branding gave the book its author properties";

  // The book's own values, where it has them.
  author->putString("AuthorSKU", "SKU-B");
  author->putString("AuthorPartner", "PB");
  author->putString("BrandingLogo", "/logos/b.gif");
  author->putString("BrandingLogoRedirectUrl", "https://partner.example/");
  // The book sets no user of its own, so that value still comes from the application between the
  // book's own ones.
  EXPECT_EQ(eval(readBook, "var b = branding.book"), "SKU-B,PB," + user + ",https://partner.example/,/logos/b.gif");
  // The book's values do not show through in branding.appli, which reads the same as before.
  EXPECT_EQ(eval(readAppli, "var a = branding.appli"), appli);

  // No book shown: the application's values.
  TContextModel::gContext->setBook(nullptr, true);
  EXPECT_EQ(eval(readBook, "var b = branding.book"), appli + "," + redirect + ",");
  EXPECT_EQ(eval(readAppli, "var a = branding.appli"), appli);
}

// ---- Share ----

// An importer that offers the books it is told, records the request and reports through its callback: a
// status text with a percent sign, then its progress reports (kind, first value, second value).
struct FakeImports {
  // One entry for each book the archive offers, telling whether it is marked. The default is an
  // archive with a single marked book, the case that Import accepts.
  std::vector<bool> marked{true};
  bool succeed = true;
  // The default report moves to position 50 of a range of 0 to 100, half of the import.
  std::vector<std::array<int, 3>> reports{{9, 50, 0}};
  std::vector<std::string> paths;
  // The model each import was told to fill, or null when the selection did not hold exactly one
  // entry.
  std::vector<TObjectModel*> targets;
  std::vector<int> depths;     // the library's nesting while importing, less that while listing
  std::vector<int> engineTypes;  // the engine transaction's type while importing (1 update)
  std::vector<int> kinds;      // the handler's answers to the kinds -1 to 11, asked at the first import
  std::vector<std::string> shownInSecond;  // title and bar while the second import runs
  std::vector<std::string> barAtEnd;       // the bar as each import ends
  // Null in the tests with the real progress window; the fake then skips the readings of title and
  // bar.
  tomelo::test::FakeProgressControl* control = nullptr;
  std::function<void()> inSecond;  // run while the second import runs
  // The nesting seen while the books were listed, taken off the nesting during the import so that
  // depths holds the difference.
  int listDepth = 0;
};
// The factory hook is a plain function that receives nothing but a path, so the managers it makes
// find their fixture's record through this pointer. The fixtures set it in their constructor and
// clear it in their destructor.
FakeImports* gImports = nullptr;

int libraryDepth() { return static_cast<TVltProDBManager*>(TGlobalsDB::getLibraryDBManager())->getDepth(); }

class FakeImportManager : public TImportManager {
 public:
  bool getBooksInfoForWizard(TPtrArray* list) override {
    // Listing comes before importing, so this is the level the import's own nesting is measured
    // against.
    gImports->listDepth = libraryDepth();
    for (bool mark : gImports->marked) {
      auto* entry = new TImportWizardData;
      entry->selected = mark;
      list->add(entry);
    }
    return true;
  }
  // Notes what the share object handed over, then behaves like a real import: a status text first,
  // the progress reports after it, and the result the test asked for. The target is recorded
  // before anything else looks at the count, so a size of 2 below means the second import is
  // running.
  bool import(TImportData* job) override {
    FakeImports& record = *gImports;
    record.depths.push_back(libraryDepth() - record.listDepth);
    record.engineTypes.push_back(
        static_cast<TVltProDBManager*>(TGlobalsDB::getLibraryDBManager())->getEngineType());
    TImportWizardData* entry = job->selection && job->selection->GetSize() == 1
                                   ? static_cast<TImportWizardData*>(job->selection->getAt(0))
                                   : nullptr;
    record.targets.push_back(entry ? entry->targetModel : nullptr);
    EXPECT_TRUE(job->importedObjects && job->importedObjects->GetSize() == 0);
    // Asked during the first import, while the list is still empty. The probes carry the values 0
    // and 100, which leave the range at 0 to 100 and the position at 0, so the reports that follow
    // count as usual.
    if (record.kinds.empty())
      for (int kind = -1; kind <= 11; ++kind) record.kinds.push_back(job->callback(kind, 0, 100, nullptr, 0, job->userData));
    // Read before this import has reported anything, so the bar still stands where the first
    // import ended.
    if (record.targets.size() == 2 && record.control)
      record.shownInSecond = {record.control->values[5], record.control->values[3]};
    if (record.targets.size() == 2 && record.inSecond) record.inSecond();
    job->callback(1, 0, 0, "Reading 50% of %1", 0, job->userData);
    for (const auto& [kind, first, second] : record.reports) job->callback(kind, first, second, nullptr, 0, job->userData);
    if (record.control) record.barAtEnd.push_back(record.control->values[3]);
    return record.succeed;
  }
  static TImportManager* make(CString path) {
    // Noted as the share object passes it on, which shows how it completed a relative file name.
    gImports->paths.push_back(std::string(path));
    return new FakeImportManager;
  }
};

class ShareTest : public EnvironmentTest {
 protected:
  ShareTest() {
    gImports = &imports;
    imports.control = &control;
    TScriptShare::SetImportManagerFactory(&FakeImportManager::make);
  }
  // Clears the pointer while imports still exists. The base destructor, which takes the factory
  // away, runs after the members are gone.
  ~ShareTest() override { gImports = nullptr; }

  // The values the progress window was given, in order, for one of its properties (2 the upper bound, 3 the
  // bar, 4 the comment, 5 the title, 6 the step, 7 the cancel button).
  std::vector<std::string> puts(int id) const {
    std::vector<std::string> out;
    // The space after the number keeps one property's calls from matching another whose number
    // merely begins the same. A property put with empty text gives an empty string.
    const std::string prefix = "put " + std::to_string(id) + " ";
    for (const std::string& call : control.calls)
      if (call.rfind(prefix, 0) == 0) out.push_back(call.substr(prefix.size()));
    return out;
  }

  // Declared in this order because the factory takes the address of control: members go in
  // reverse, so the factory is gone before the control it points to.
  FakeImports imports;
  tomelo::test::FakeProgressControl control;
  tomelo::test::FakeProgressFactory factory{&control};
};

// Put in front of a test's own statements: b is the book that build placed on the first shelf, and
// s holds one share object, so its count lasts through the whole script.
constexpr char kShownBook[] = "var b = context.Library.cases[0].shelves[0].mediums[0]; var s = share; ";

TEST_F(ShareTest, ThreeImportsShareTheBarAndNameTheirNumberInTheTitle) {
  // Each Import gives undefined, which join turns into nothing; the three commas are followed by
  // the announced count and the number of operations done.
  EXPECT_EQ(eval("[s.Import(b, 'one.zip'), s.Import(b, '/abs/two.zip'), s.Import(b, 'three.zip'),"
                 " s.progressCount, s.progressCurrent].join()",
                 std::string(kShownBook) + "s.progressCount = 3"),
            ",,,3,3");
  EXPECT_EQ(puts(5), (std::vector<std::string>{"", "Importing book 1 of 3", "Importing book 2 of 3",
                                                "Importing book 3 of 3"}));
  // Each import owns a third of the bar and reports its half once. The first gives 50/3 = 16 and
  // ends at 100/3 = 33, the second 150/3 = 50 and 200/3 = 66, the third 250/3 = 83 and 100, with
  // fractions cut off.
  EXPECT_EQ(puts(3), (std::vector<std::string>{"16", "33", "50", "66", "83", "100"}));
  EXPECT_EQ(imports.shownInSecond, (std::vector<std::string>{"Importing book 2 of 3", "33"}));
  EXPECT_EQ(puts(4), (std::vector<std::string>{"", "Reading 50% of %1", "Reading 50% of %1", "Reading 50% of %1"}))
      << "status texts shown as they are";
  EXPECT_EQ(puts(2), (std::vector<std::string>{"100"}));
  EXPECT_EQ(puts(7), (std::vector<std::string>{""})) << "no cancel button";
  const std::string program(TAppInfo().GetPath());
  // A relative archive name is taken from the program folder, and an absolute one is passed on as
  // it is.
  EXPECT_EQ(imports.paths, (std::vector<std::string>{program + "/one.zip", "/abs/two.zip", program + "/three.zip"}));
  EXPECT_EQ(imports.targets, (std::vector<TObjectModel*>(3, static_cast<TObjectModel*>(book))));
  EXPECT_EQ(imports.depths, (std::vector<int>(3, 1))) << "each import inside a level of its own";
  EXPECT_EQ(imports.engineTypes, (std::vector<int>(3, 1))) << "an update";
  // The answers to the kinds -1 to 11: the handler takes 0 to 10 and returns 0 for the one below
  // and the one above.
  EXPECT_EQ(imports.kinds, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(control.references(), 1u) << "the window went with the share object";
}

// The progress window a user sees while scripts import: the progress pane's own control, its dialog on a thread of
// its own, shown once its second has passed on the user interface's clock.
class ShareWindowTest : public EnvironmentTest {
 protected:
  ShareWindowTest() {
    gImports = &imports;
    TScriptShare::SetImportManagerFactory(&FakeImportManager::make);
  }
  // Done here and not in the constructor so that a failed registration can stop the test with
  // ASSERT.
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_EQ(tomelo::com::registerServerModule(module, true), S_OK);
    AfxEnableControlContainer();
    // With the clock standing still, the window's delay passes when the test advances it and not
    // by chance on a slow machine.
    tomelo::gui::useManualClock(10000);
  }
  void TearDown() override {
    tomelo::gui::useRealClock();
    // The dialog's thread ends on its own once its control is gone; the library stays until it has.
    HMODULE library = LoadLibrary(module.c_str());
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library, "DllCanUnloadNow"));
    // Waits for the server to report that it holds no more objects, in at most 2000 steps of 2
    // milliseconds, about four seconds. After that the cleaning up goes on whatever the answer.
    for (int i = 0; canUnload && canUnload() != S_OK && i < 2000; ++i) Sleep(2);
    FreeLibrary(library);
    tomelo::com::registerServerModule(module, false);
    AfxGetModuleState()->m_pOccManager = previousManager;
    EnvironmentTest::TearDown();
  }
  ~ShareWindowTest() override { gImports = nullptr; }

  // The top-level dialog of another thread: the progress dialog.
  static HWND progressDialog() {
    // "#32770" is the system's window class for dialogs. The test's own thread may have some too,
    // so the first one that belongs to another thread is taken; null means that none is open yet.
    for (HWND w = FindWindowEx(nullptr, nullptr, "#32770", nullptr); w; w = FindWindowEx(nullptr, w, "#32770", nullptr))
      if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) return w;
    return nullptr;
  }
  // Class, identifier, visibility and text of a window and its children, one a line; a bar adds its position.
  static void dump(HWND window, int depth, std::string& out) {
    char kind[128] = {}, text[512] = {};
    GetClassName(window, kind, sizeof kind);
    GetWindowText(window, text, sizeof text);
    // Visibility is taken from the window's own style bit. IsWindowVisible would also depend on
    // its parents and could hide what the control itself was set to.
    out += std::string(size_t(depth) * 2, ' ') + kind + " " + std::to_string(GetDlgCtrlID(window)) +
           ((GetWindowLong(window, GWL_STYLE) & WS_VISIBLE) ? " visible" : " hidden") + " \"" + text + "\"";
    if (std::string(kind) == PROGRESS_CLASS)
      out += " position " + std::to_string(SendMessage(window, PBM_GETPOS, 0, 0));
    out += "\n";
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) dump(child, depth + 1, out);
  }

  // Servers load from the program's folder only.
  const std::string module = tomelo::test::binDir() + "/ProgressPane.so";
  // Initialized before SetUp enables control containment, which installs a manager in the module
  // state; TearDown puts this one back.
  COccManager* previousManager = AfxGetModuleState()->m_pOccManager;
  FakeImports imports;
};

TEST_F(ShareWindowTest, TheSecondOfThreeImportsShowsItsNumberAndABarAtAThird) {
  std::string shown;
  // Called by the fake from inside the second import, before its own status text and reports, so
  // the window is caught between the end of the first and the first step of the second.
  imports.inSecond = [&] {
    tomelo::gui::advanceClock(1000);
    HWND dialog = nullptr;
    // The dialog lives on another thread and appears some time after the clock has moved, so it is
    // polled for up to about four seconds.
    for (int i = 0; i < 2000; ++i) {
      dialog = progressDialog();
      if (dialog && IsWindowVisible(dialog)) break;
      Sleep(2);
    }
    // Leaves the lambda only. The import goes on, and the comparison with the empty text then
    // fails too.
    ASSERT_NE(dialog, nullptr) << "no progress dialog";
    dump(dialog, 0, shown);
  };
  EXPECT_EQ(eval("[s.Import(b, 'one.zip'), s.Import(b, '/abs/two.zip'), s.Import(b, 'three.zip')].join()",
                 std::string(kShownBook) + "s.progressCount = 3"),
            ",,");
  // Position 33 is the first import's full third of the bar, cut to a whole number.
  EXPECT_EQ(shown,
            "#32770 0 visible \"Importing book 2 of 3\"\n"
            "  Static 203 visible \"Reading 50% of %1\"\n"  // the first import's last status, as it was given
            "  Button 2 hidden \"Cancel\"\n"
            "  msctls_progress32 201 visible \"\" position 33\n"
            "  SysAnimate32 204 visible \"\"\n"
            "  Static 205 visible \"\"\n");
}

TEST_F(ShareTest, OneImportHasItsOwnTitleAndAFailureStillSpendsItsShare) {
  imports.succeed = false;
  EXPECT_EQ(eval("s.Import(b, 'one.zip')", std::string(kShownBook) + "s.progressCount = 1"), "error 80004005");
  EXPECT_EQ(puts(5), (std::vector<std::string>{"", "Importing a book"}));
  // The half that was reported is followed by the end of the share although the import failed, so
  // in a longer row the next import would start at its proper place.
  EXPECT_EQ(puts(3), (std::vector<std::string>{"50", "100"}));
}

TEST_F(ShareTest, RangesStepsAndPositionsMoveTheBarWithinTheImport) {
  struct Case {
    std::vector<std::array<int, 3>> reports;
    std::vector<std::string> bar;
  };
  // The first case sets a range of 100 to 300. Position 150 is 50 of 200, or 25. A step size of 50
  // and one step lead to 200, or 50; moving on by 50 leads to 250, or 75; the end of the import
  // fills the bar to 100.
  const Case cases[] = {
      {{{6, 100, 300}, {9, 150, 0}, {7, 50, 0}, {8, 0, 0}, {10, 50, 0}}, {"25", "50", "75", "100"}},
      // A range whose ends meet has nothing done: the bar waits for the end of the import.
      {{{6, 40, 40}, {9, 45, 0}, {10, 5, 0}}, {"100"}},
  };
  for (const Case& c : cases) {
    // The control lasts for the whole test, so its log is emptied before each case.
    control.calls.clear();
    imports.reports = c.reports;
    EXPECT_EQ(eval("s.Import(b, 'one.zip')", std::string(kShownBook) + "s.progressCount = 1"), "undefined");
    EXPECT_EQ(puts(3), c.bar);
  }
}

TEST_F(ShareTest, ImportRefusesWhatIsNoBookOrNoFileAndAnArchiveWithoutOneMarkedBook) {
  struct Case {
    std::vector<bool> marked;
    std::string call;
    std::string answer;
  };
  // A wrong argument, whether no file name, null or an object that is no book, fails with
  // E_INVALIDARG. An archive is opened and then refused with E_FAIL when two books are marked,
  // when its one book is not marked and when it has none.
  const Case cases[] = {
      {{true}, "s.Import(b, 3)", "error 80070057"},
      {{true}, "s.Import(null, 'one.zip')", "error 80070057"},
      {{true}, "s.Import(context, 'one.zip')", "error 80070057"},
      {{true, true}, "s.Import(b, 'two.zip')", "error 80004005"},
      {{false}, "s.Import(b, 'none.zip')", "error 80004005"},
      {{}, "s.Import(b, 'empty.zip')", "error 80004005"},
  };
  for (const Case& c : cases) {
    imports.marked = c.marked;
    imports.targets.clear();
    EXPECT_EQ(eval(c.call, std::string(kShownBook) + "s.progressCount = 2"), c.answer) << c.call;
    // The fake adds a target as soon as an import begins, so an empty list proves that the refusal
    // came before it.
    EXPECT_TRUE(imports.targets.empty()) << c.call << ": nothing imported";
  }

  // A book object that holds no book.
  CComObject<TDualBook>* bare = nullptr;
  ASSERT_EQ(CComObject<TDualBook>::CreateInstance(&bare), S_OK);
  CComPtr<IDispatch> bareHeld(static_cast<IDispatch*>(bare->dispatch()));
  CComPtr<IDispatch> share;
  ASSERT_EQ(TScriptShare::Make(&share), S_OK);
  VARIANT file;
  VariantInit(&file);
  file.vt = VT_BSTR;
  file.bstrVal = bstr("one.zip");
  // Both calls fail with E_FAIL. For Export this differs from the E_NOTIMPL it gives with a real
  // book, so the book is looked at first.
  EXPECT_EQ(CComQIPtr<IScriptShare>(share)->Import(bareHeld, file), E_FAIL);
  EXPECT_EQ(CComQIPtr<IScriptShare>(share)->Export(bareHeld, file), E_FAIL);
  VariantClear(&file);
  EXPECT_TRUE(imports.targets.empty());
}

TEST_F(ShareTest, ExportOnlyCountsAndNoCountMakesNoWindow) {
  // A script sees the error number as signed, -2147467263. The shift by zero makes it unsigned,
  // 2147500033, which is 0x80004001. The count has gone up to 1 although the call failed.
  EXPECT_EQ(eval("[r >>> 0, s.progressCurrent].join()",
                 std::string(kShownBook) +
                     "var r; s.progressCount = 3; try { s.Export(b, 'x.zip') } catch (e) { r = e.number }"),
            "2147500033,1");  // E_NOTIMPL
  EXPECT_EQ(puts(6), (std::vector<std::string>{""}));
  // The bar is put to 1 and not to 33, the third that an import out of three would fill.
  EXPECT_EQ(puts(3), (std::vector<std::string>{"1"}));

  // No operation announced: no window and no share of the bar to divide, the imports still counted.
  for (const char* count : {"0", "-2"}) {
    // A script may announce zero or a negative number. Both must import as usual and count, while
    // the empty log shows that the progress control was not touched at all.
    control.calls.clear();
    EXPECT_EQ(eval("[s.Import(b, 'one.zip'), s.progressCurrent].join()",
                   std::string(kShownBook) + "s.progressCount = " + count),
              ",1")
        << count;
    EXPECT_TRUE(control.calls.empty()) << count;
  }
}

}  // namespace
}  // namespace tlscript::test
