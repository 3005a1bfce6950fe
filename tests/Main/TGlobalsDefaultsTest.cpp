// The default preferences of a first start, what survives later starts, the index folder and the default folders.
#include "tests/Main/MainTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>

#include "Os/Utils/TAppInfo.h"

using namespace tomelo::test;

namespace {

// GetString returns 0 when it finds the value, so an entry that is absent shows as "<absent>" and
// stays distinct from one that holds an empty string.
std::string stringPref(LPCSTR section, LPCSTR name) {
  CString v;
  return TPreferences(section).GetString(name, v, false) == 0 ? std::string(v) : std::string("<absent>");
}

// The status is not looked at: -999 remains when nothing is stored, so no test may use it as a
// real value.
int intPref(LPCSTR section, LPCSTR name) {
  int v = -999;
  TPreferences(section).GetInt(name, v, false);
  return v;
}

using Defaults = MainStart;

TEST_F(Defaults, AFirstStartWritesTheWholeTable) {
  TGlobals::initDefaultPreferences();
  struct Row {
    const char* section;
    const char* name;
    const char* text;  // null: an integer
    int number;
  } rows[] = {
      {"Interface\\Display", "MultiFrame", "false", 0},
      {"Interface\\Display", "GDI Minimum", nullptr, 14},
      {"Interface\\Display", "default", "Tomelo.Pagelet.WebBrowser.1", 0},
      {"Interface\\Display", "webbrowser", "Tomelo.Pagelet.WebBrowser.1", 0},
      {"Interface\\Display", "index", "Tomelo.Pagelet.Index.1", 0},
      {"Interface\\Display", "thesaurus", "Tomelo.Pagelet.Thesaurus.1", 0},
      {"Interface\\Display", "chapter", "Tomelo.Pagelet.Chapter.1", 0},
      {"Interface\\Display", "property", "Tomelo.Pagelet.Property.1", 0},
      {"Indexer", "dbName", "NetworkFileIndex", 0},
      {"Indexer", "AutomaticIndexation", nullptr, 1},
      {"Stretcher", "Book", nullptr, 0},
      {"Stretcher", "BookStand", nullptr, 0},
  };
  // A row with a text is compared as a string; a null text selects the number, so the 0 in the
  // string rows is never read.
  for (const Row& r : rows) {
    if (r.text)
      EXPECT_EQ(stringPref(r.section, r.name), r.text) << r.section << " " << r.name;
    else
      EXPECT_EQ(intPref(r.section, r.name), r.number) << r.section << " " << r.name;
  }
  EXPECT_EQ(stringPref("Indexer", "AbsolutePath"), std::string(TAppInfo().GetOSUserAppDataPath()) + "/Index");
  // The language depends on the machine, so only the presence of a value is checked.
  EXPECT_NE(intPref("Interface\\Language", "LangId"), -999);
}

// The values are set before the first call and the step runs twice, so neither a first nor a later
// start may overwrite them. The old "location" is copied to "AbsolutePath" and itself kept.
TEST_F(Defaults, UserValuesSurviveAndAnOldLocationBecomesTheIndexFolder) {
  TPreferences("Interface\\Display").SetString("MultiFrame", CString("true"));
  TPreferences("Interface\\Display").SetInt("GDI Minimum", 3);
  TPreferences("Stretcher").SetInt("Book", 1);
  TPreferences("Indexer").SetString("location", CString("/data/old index"));
  TGlobals::initDefaultPreferences();
  TGlobals::initDefaultPreferences();
  EXPECT_EQ(stringPref("Interface\\Display", "MultiFrame"), "true");
  EXPECT_EQ(intPref("Interface\\Display", "GDI Minimum"), 3);
  EXPECT_EQ(intPref("Stretcher", "Book"), 1);
  EXPECT_EQ(stringPref("Indexer", "AbsolutePath"), "/data/old index");
  EXPECT_EQ(stringPref("Indexer", "location"), "/data/old index");
}

// An empty entry is not the same as none: here the expected folder ends with a slash, while the
// folder of a first start has no slash at its end.
TEST_F(Defaults, AnEmptyIndexFolderBecomesTheIndexFolderOfTheProgramsData) {
  for (const char* stored : {"AbsolutePath", "location"}) {
    // Both entries are removed in each round, so the result of the first round cannot serve as
    // input for the second.
    TPreferences("Indexer").Remove("AbsolutePath");
    TPreferences("Indexer").Remove("location");
    TPreferences("Indexer").SetString(stored, CString(""));
    TGlobals::initDefaultPreferences();
    EXPECT_EQ(stringPref("Indexer", "AbsolutePath"), std::string(getenv("XDG_DATA_HOME")) + "/Tomelo/Index/") << stored;
  }
}

TEST_F(Defaults, TheFourDefaultFoldersExistAfterTheStep) {
  TGlobals::initDefaultFolders();
  TAppInfo info;
  for (const CString& folder : {info.GetDefaultExportPath(), info.GetDefaultImportPath(), info.GetDefaultPhotoPath(),
                                info.GetDefaultNewDocumentPath()}) {
    // The type is tested as well as the existence, because a plain file of the same name would
    // also make stat succeed.
    struct stat st;
    EXPECT_TRUE(stat(folder, &st) == 0 && S_ISDIR(st.st_mode)) << (LPCSTR)folder;
  }
}

}  // namespace
