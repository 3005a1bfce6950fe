// The shell "New" helper's tables, taking a default class over and giving it back, and the give-back at TLCommon's stop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TRegKey.h"
#include "tests/support/TestHome.h"

using Helper = TExtensionToShellNewHelper;

namespace {

// Drives the shell "New" helper against class keys that the tests write under HKEY_LOCAL_MACHINE,
// and judges it by the registry values left behind, its static list and map, and its log. setText
// writes a class and valueOf reads it back, so a test sets a class up, calls the helper and
// compares. The list and the map exist between TLCommonStart and TLCommonStop, which the fixture
// calls around a test. A test that stops early to look at the result starts again before it ends,
// so TearDown has a running library to stop.
const char kClasses[] = "SOFTWARE\\Classes\\";

// A null name writes the key's default value, which is where an extension keeps its class. A
// failing ASSERT leaves this function alone: the calling test is marked failed but runs on.
void setText(const std::string& path, const char* name, const char* value) {
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, (kClasses + path).c_str()), ERROR_SUCCESS);
  ASSERT_EQ(key.SetValue(value, name), ERROR_SUCCESS);
}

// The named value of an extension's key, "<none>" when it is missing.
std::string valueOf(const std::string& extension, const char* name = nullptr) {
  TRegKey key;
  CString text;
  if (key.Open(HKEY_LOCAL_MACHINE, (kClasses + extension).c_str(), KEY_READ) != ERROR_SUCCESS ||
      key.QueryValue(text, name) != ERROR_SUCCESS)
    return "<none>";
  return std::string(text);
}

// Lists the extensions from head to tail, the order in which they were taken over. The list
// pointer is followed without a test, so this must not be called between a stop and the next
// start.
std::vector<std::string> takenOver() {
  std::vector<std::string> out;
  for (POSITION p = Helper::s_pTakenOverExtensions->GetHeadPosition(); p;)
    out.push_back(std::string(Helper::s_pTakenOverExtensions->GetNext(p)));
  return out;
}

// The log of the test, in which the helper's warnings are written.
class ShellNew : public testing::Test {
 protected:
  void SetUp() override {
    // The log variables are set and the old name is cleared before the start, so the start itself
    // already runs with this test's log.
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", log_.c_str(), 1);
    TErr::setLogFilename("");  // an earlier test of the process may have logged under another name
    TLCommonStart();
    setText(".txt", nullptr, "txtfile");
    setText(".log", nullptr, "logfile");
  }
  void TearDown() override { TLCommonStop(); }

  // Reads the file anew on each call, so a later call also sees the lines written since. An absent
  // file gives an empty string.
  std::string logText() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Initialised when the fixture is built, before SetUp hands the path to the environment.
  std::string log_ = tomelo::test::makeTempDir("log") + "/Tomelo.log";
  Helper helper_;
};

// Counts its destructions, to show the items are deleted exactly once.
struct CountedItem : CShellNewItem {
  explicit CountedItem(int& deleted) : deleted_(deleted) {}
  ~CountedItem() override { ++deleted_; }
  // Refers to a counter in the test, which must therefore outlive the item.
  int& deleted_;
};

}  // namespace

// Follows .txt through a swap and back: "txtfile" moves from the default value to "Tomelo Swap"
// while "TomeloPad.Document" takes its place, then it returns and the swap value goes. The calls
// that find nothing to swap return false.
TEST_F(ShellNew, TakingOverAndGivingBack) {
  EXPECT_TRUE(helper_.SwapDefaultClass(Helper::kTakeOver, ".txt", nullptr));
  EXPECT_EQ(valueOf(".txt"), "TomeloPad.Document");
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "txtfile");
  // Saving again would put "TomeloPad.Document" over "txtfile" and lose the class to give back,
  // hence the refusal.
  EXPECT_FALSE(helper_.SwapDefaultHandler(Helper::kTakeOver, ".txt", nullptr));  // the program's already
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "txtfile") << "the first saved value is intact";
  setText(".mine", nullptr, "tomelopad.DOCUMENT");
  EXPECT_FALSE(helper_.SwapDefaultClass(Helper::kTakeOver, ".mine", nullptr));  // compared without case
  EXPECT_EQ(valueOf(".mine", "Tomelo Swap"), "<none>");
  // No such key was written, so opening it fails; the warning is looked for in the log below.
  EXPECT_FALSE(helper_.SwapDefaultClass(Helper::kTakeOver, ".nokey", nullptr));
  EXPECT_FALSE(helper_.SwapDefaultClass(2, ".txt", nullptr));
  // Five calls so far and one entry: the four refused ones added nothing to the list.
  EXPECT_EQ(takenOver(), std::vector<std::string>{".txt"});

  // The position tells the helper which list entry to drop; with one entry the tail is the one for
  // .txt.
  EXPECT_TRUE(helper_.SwapDefaultClass(Helper::kGiveBack, ".txt", Helper::s_pTakenOverExtensions->GetTailPosition()));
  EXPECT_EQ(valueOf(".txt"), "txtfile");
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "<none>");
  EXPECT_TRUE(takenOver().empty());
  EXPECT_NE(logText().find("Unable to open RegKey (.nokey)"), std::string::npos);

  // A restore without a position takes the first listed extension off the list.
  ASSERT_TRUE(helper_.SwapDefaultHandler(Helper::kTakeOver, ".log", nullptr));
  ASSERT_TRUE(helper_.SwapDefaultHandler(Helper::kTakeOver, ".txt", nullptr));
  ASSERT_TRUE(helper_.SwapDefaultHandler(Helper::kGiveBack, ".txt", nullptr));
  // The list was .log, .txt. Giving .txt back without a position dropped the head, .log, so .txt
  // is still listed although its class is restored: the extension restored and the entry removed
  // are chosen separately.
  EXPECT_EQ(takenOver(), std::vector<std::string>{".txt"});
  // Drops the remaining entry, so the stop in TearDown finds an empty list.
  ASSERT_TRUE(helper_.SwapDefaultHandler(Helper::kGiveBack, ".log", nullptr));
}

TEST_F(ShellNew, StopGivesBackTheLastTakenFirstAndToleratesAMissingSwapValue) {
  setText(".htm", nullptr, "htmlfile");
  // The order matters: the stop walks the list from its tail, so it handles .htm, then .log, then
  // .txt.
  for (const char* ext : {".txt", ".log", ".htm"}) ASSERT_TRUE(helper_.SwapDefaultClass(Helper::kTakeOver, ext, nullptr));
  // Someone else deletes two of the saved classes during the run.
  for (const char* ext : {".txt", ".log"}) {
    TRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, (std::string(kClasses) + ext).c_str()), ERROR_SUCCESS);
    ASSERT_EQ(key.DeleteValue("Tomelo Swap"), ERROR_SUCCESS);
  }
  // Stopping here, ahead of TearDown, lets the test read what the stop did. The failure on .log
  // must not end the walk, or .txt would get no warning.
  TLCommonStop();
  EXPECT_EQ(valueOf(".htm"), "htmlfile");
  EXPECT_EQ(valueOf(".htm", "Tomelo Swap"), "<none>");
  EXPECT_EQ(valueOf(".txt"), "TomeloPad.Document");  // nothing to give back
  EXPECT_EQ(valueOf(".log"), "TomeloPad.Document");
  std::string log = logText();
  size_t logWarning = log.find("Unable to QueryValue (.log)/(Default)");
  size_t txtWarning = log.find("Unable to QueryValue (.txt)/(Default)");
  // Both must be found before they are compared: npos is the largest size_t, so a missing .txt
  // warning would pass the comparison below.
  ASSERT_NE(logWarning, std::string::npos);
  ASSERT_NE(txtWarning, std::string::npos);
  EXPECT_LT(logWarning, txtWarning);  // taken over second, given back first
  EXPECT_EQ(Helper::s_pTakenOverExtensions, nullptr);
  TLCommonStart();
}

// The stop goes by the list of this run and not by what the registry holds. Here .txt has left the
// list and .old was never put on it, so both keep their values even though each has a "Tomelo
// Swap".
TEST_F(ShellNew, StopLeavesAloneWhatWasNotTakenOverOrAlreadyGivenBack) {
  ASSERT_TRUE(helper_.SwapDefaultClass(Helper::kTakeOver, ".txt", nullptr));
  ASSERT_TRUE(helper_.SwapDefaultClass(Helper::kGiveBack, ".txt", Helper::s_pTakenOverExtensions->GetTailPosition()));
  setText(".txt", "Tomelo Swap", "left by someone");  // would be given back if the stop touched it
  setText(".old", nullptr, "TomeloPad.Document");
  setText(".old", "Tomelo Swap", "oldfile");  // left by an earlier run that did not stop
  TLCommonStop();
  EXPECT_EQ(valueOf(".txt"), "txtfile");
  EXPECT_EQ(valueOf(".txt", "Tomelo Swap"), "left by someone");
  // Such a leftover is undone when the extension is next examined, as ItemsFromTheRegistryTable
  // shows.
  EXPECT_EQ(valueOf(".old"), "TomeloPad.Document");
  // No warning either: the stop did not try to read these keys.
  EXPECT_EQ(logText().find("Unable"), std::string::npos);
  TLCommonStart();
}

// The map owns the items put into it, and the stop deletes them. They have to go while the test
// still runs, because the counter they refer to is a local variable that is gone by TearDown.
TEST_F(ShellNew, ItemsAreDeletedOnceAtStop) {
  int deleted = 0;
  Helper::s_pMapExtToShellNew->put(".a", new CountedItem(deleted));
  Helper::s_pMapExtToShellNew->put(".b", new CountedItem(deleted));
  // An entry may hold a null item, which the stop has to pass over.
  Helper::s_pMapExtToShellNew->put(".c", nullptr);
  // Stored as ".a" and asked for as ".A": the lookup ignores case.
  CShellNewItem* a = helper_.GetItemForExtension(".A");
  EXPECT_NE(a, nullptr);
  TLCommonStop();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(Helper::s_pMapExtToShellNew, nullptr);
  // With the map gone the lookup answers null instead of following the pointer.
  EXPECT_EQ(helper_.GetItemForExtension(".a"), nullptr);
  TLCommonStart();
  EXPECT_EQ(deleted, 2);
}

// A program of the open command, with the quoted path the icon rule cuts out of it.
struct IconProbe : Helper {
  using Helper::GetAppIcon;
};

// The types of the table: each extension the filters convert, and .htm the browser shows in place.
void supportedTypes() {
  // These settings make .htm a type the browser shows: the content type names a class, that class
  // has a BrowseInPlace key, and Extension ties the type to .htm.
  const char kHtml[] = "MIME\\DataBase\\Content Type\\text/html";
  setText(kHtml, "CLSID", "{25336920-03F9-11CF-8FD0-00AA00686F13}");
  setText(kHtml, "Extension", ".htm");
  setText("CLSID\\{25336920-03F9-11CF-8FD0-00AA00686F13}\\BrowseInPlace", nullptr, "");
  TRegKey filter;
  ASSERT_EQ(filter.Create(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\NetLib\\Protocols\\Filter"), ERROR_SUCCESS);
  // For "doc" this writes the type application/x-doc with the extension .doc, and a filter value
  // named after that type. An extension absent from this list, such as .zzq, has no filter.
  for (const char* ext : {"doc", "nul", "cmd", "nof", "own", "noi"}) {
    const std::string type = std::string("application/x-") + ext;
    setText("MIME\\DataBase\\Content Type\\" + type, "Extension", ("." + std::string(ext)).c_str());
    filter.SetValue("1", type.c_str());
  }
}

// A type: the extension's ProgID, its name, its icon and where its ShellNew key lies.
void type(const char* ext, const char* progId, const char* shellNewAt, const char* name, const char* value,
          bool icon = true) {
  // For .doc the chain is .doc, then "docfile", then "docfile document", the name displayed for
  // the new item.
  setText(ext, nullptr, progId);
  setText(progId, nullptr, (std::string(progId) + " document").c_str());
  if (icon)
    setText(std::string(progId) + "\\DefaultIcon", nullptr,
            (tomelo::test::sourceDir() + "/tests/Platform/Win32/data/Test.ico,0").c_str());
  // The caller chooses the parent key because its place decides whether the helper finds the
  // ShellNew key.
  setText(std::string(shellNewAt) + "\\ShellNew", name, value);
}

// Only .doc and .nul meet the conditions; the other rows each lack one thing or have one too many,
// so a lookup that wrongly succeeds points at the condition that was not checked.
TEST_F(ShellNew, ItemsFromTheRegistryTable) {
  supportedTypes();
  type(".doc", "docfile", ".doc\\docfile", "FileName", "template.doc");  // under the ProgID's subkey
  type(".nul", "nulfile", ".nul", "NullFile", "");                      // else the extension's own
  type(".cmd", "cmdfile", ".cmd", "NullFile", "");
  setText(".cmd\\ShellNew", "Command", "maker.exe");                    // a command makes it unusable
  type(".nof", "noffile", ".nof", "Data", "abc");                       // neither NullFile nor FileName
  type(".own", "ownfile", "ownfile", "NullFile", "");                   // the ProgID's own key is not read
  type(".noi", "noifile", ".noi", "NullFile", "", false);               // no icon
  type(".htm", "htmlfile", ".htm", "NullFile", "");                     // forbidden
  type(".zzq", "zzqfile", ".zzq", "NullFile", "");                      // neither shown nor converted
  setText(".doc", "Tomelo Swap", "docfile");                            // a swap left by a crash
  // Overwrites the "docfile" written by type(), so the lookup can reach the ProgID only by first
  // restoring it from "Tomelo Swap".
  setText(".doc", nullptr, "TomeloPad.Document");

  struct Case {
    const char* lookup;
    bool item;
  };
  // The upper-case .DOC comes first, so the lower-case lookup meets an extension already examined
  // under another spelling.
  const Case cases[] = {{".DOC", true}, {".doc", true}, {".nul", true}, {".cmd", false}, {".nof", false},
                        {".own", false}, {".noi", false}, {".HTML", false}, {".htm", false}, {".zzq", false}};
  for (const Case& c : cases) EXPECT_EQ(helper_.GetItemForExtension(c.lookup) != nullptr, c.item) << c.lookup;
  EXPECT_EQ(valueOf(".doc"), "docfile") << "the crash leftover is undone when the extension is examined";
  EXPECT_EQ(valueOf(".doc", "Tomelo Swap"), "<none>");

  CShellNewItem* doc = helper_.GetItemForExtension(".doc");
  ASSERT_NE(doc, nullptr) << logText();
  // The same pointer, not an equal copy: one item serves all spellings, and it stays the map's to
  // delete.
  EXPECT_EQ(doc, helper_.GetItemForExtension(".Doc"));
  EXPECT_STREQ(doc->m_szProgID, "docfile");
  EXPECT_STREQ(doc->m_szDisplayName, "docfile document");
  EXPECT_STREQ(doc->m_szFileName, "template.doc");
  EXPECT_FALSE(doc->m_bNullFile);
  EXPECT_NE(doc->m_hIcon, nullptr);
  EXPECT_TRUE(doc->m_szData.IsEmpty());
  CShellNewItem* nul = helper_.GetItemForExtension(".nul");
  ASSERT_NE(nul, nullptr);
  // NullFile counts by being there; the value written for it was an empty text.
  EXPECT_TRUE(nul->m_bNullFile);
  EXPECT_TRUE(nul->m_szFileName.IsEmpty());

  const std::string log = logText();
  // A refused lookup gives null whatever the cause, so the log has to show that each was refused
  // for the intended reason.
  for (const char* line : {"Extension (.htm) is forbidden", "Extension (.zzq) is not supported by MimeFilter nor by IE",
                           "GetTemplateDataFromShellNew failed for (.cmd)/(cmdfile)", "No Icon for the App (noifile)",
                           "GetAppDataFromShellNew failed for (.noi)/(noifile)", "FillMapExtToShellNew Add (.doc)"})
    EXPECT_NE(log.find(line), std::string::npos) << line;

  // The full scan adds nothing that was refused; the items are listed once each.
  EXPECT_TRUE(helper_.init());
  // The iterator belongs to the caller, which deletes it; the items it yields still belong to the
  // map.
  TPtrIterator* items = helper_.GetItems();
  int count = 0;
  while (items->hasMoreElements()) count += items->nextElement() != nullptr;
  delete items;
  // The two are .doc and .nul.
  EXPECT_EQ(count, 2);
  EXPECT_NE(logText().find("TExtensionToShellNewHelper::init 2 items"), std::string::npos);
}

// An icon source is either a DefaultIcon value with a path and an index, or the program of the
// open command. From the latter the text between the quotes is kept, the arguments are dropped and
// the index is 0.
TEST_F(ShellNew, TheIconOfAnOpenCommandIsItsQuotedProgramLowerCased) {
  setText("quotedfile\\shell\\open\\command", nullptr, "\"C:\\Program Files\\Pad\\PAD.EXE\" /open \"%1\"");
  setText("plainfile\\shell\\open\\command", nullptr, "/usr/bin/pad %1");
  // The number after the comma becomes the index, here 3, and the quotes are removed from the
  // path.
  setText("iconfile\\DefaultIcon", nullptr, "\"/opt/pad/icons.plr\",3");
  setText("nothingfile", nullptr, "Nothing");
  IconProbe probe;
  CString file;
  int index = -1;
  ASSERT_TRUE(probe.GetAppIcon("quotedfile", file, index));
  EXPECT_STREQ(file, "c:\\program files\\pad\\pad.exe");
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(probe.GetAppIcon("iconfile", file, index));
  EXPECT_STREQ(file, "/opt/pad/icons.plr");
  EXPECT_EQ(index, 3);
  // Without quotes no program is cut out, even though the command names one. The log tells this
  // from "nothingfile", which has no open command at all.
  EXPECT_FALSE(probe.GetAppIcon("plainfile", file, index));
  EXPECT_FALSE(probe.GetAppIcon("nothingfile", file, index));
  EXPECT_NE(logText().find("Open command don't contain exe file (plainfile)"), std::string::npos);
  EXPECT_NE(logText().find("No Icon for the App (nothingfile)"), std::string::npos);
}

TEST_F(ShellNew, TheTemplateLiesInTheTemplatesFolderUnlessItsNameIsAFullPath) {
  CShellNewItem item;
  item.m_szFileName = "letter.doc";
  // The class remembers the folder between items, so an answer from before would hide the missing
  // registry value.
  CShellNewItem::ForgetTemplatesFolder();
  ::RegDeleteKey(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  EXPECT_EQ(item.GetFullFileName(), nullptr) << "no Templates folder: message 1057";
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
            ERROR_SUCCESS);
  key.SetValue("/home/reader/Templates", "Templates");
  // The failed lookup above was not remembered, so the value just written is found without another
  // ForgetTemplatesFolder.
  ASSERT_NE(item.GetFullFileName(), nullptr) << "tried again";
  EXPECT_STREQ(item.GetFullFileName(), "/home/reader/Templates/letter.doc");
  item.m_szFileName = "/srv/templates/memo.doc";
  // A leading slash marks a full path, which is returned without the Templates folder in front.
  EXPECT_STREQ(item.GetFullFileName(), "/srv/templates/memo.doc");
  ::RegDeleteKey(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  // Otherwise later tests would still get /home/reader/Templates, whose key has just been deleted.
  CShellNewItem::ForgetTemplatesFolder();
}
