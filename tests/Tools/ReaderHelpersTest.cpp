// The reader programs: the command line and parameter file, readerconsent's and bookfinish's registry work, the reader script and the shortcuts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/RegistryStore.h"
#include "Tools/readerhelpers/TBookFinish.h"
#include "Tools/readerhelpers/TReaderConsent.h"
#include "tests/Tools/RegistryHome.h"
#include "tests/support/TestHome.h"

namespace {

namespace fs = std::filesystem;

// Tests the two reader programs mostly from inside, by filling an options object from a command
// line and calling the steps one at a time, and at the end by running the real executables. The
// options pass from the command line through the parameter file to the derived paths, which the
// script and the shortcuts need. Both programs meet in the registry under the book's referral key:
// the consent side records the answer there and the finishing side reads it for the script. The
// fixture gives each test its own home and registry, and the small helpers read and write that
// registry directly.
const std::string kBook = "{11111111-2222-3333-4444-555555555555}";
const std::string kReferral = std::string(readerhelpers::kReferrals) + "\\" + kBook;

// Binary, so the CRLF line ends that the tests compare are kept. A file that cannot be opened
// reads as an empty text.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Creates the key when it is missing. The size counts the terminating zero, as REG_SZ data should
// carry it.
void setText(const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(key);
}

void setNumber(const std::string& path, const char* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// A missing key counts as cleared, so a test may call this before anything has been written.
void clearValues(const std::string& path, std::initializer_list<const char*> names) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  for (const char* name : names) RegDeleteValue(key, name);
  RegCloseKey(key);
}

std::string text(const std::string& path, const char* name) {
  std::string value;
  return readerhelpers::readText(path, name, value) ? value : "<none>";
}

// Gives -1 for a missing number, which keeps it apart from a stored 0, the mark of a refusal.
long number(const std::string& path, const char* name) {
  unsigned long value = 0;
  return readerhelpers::readNumber(path, name, value) ? long(value) : -1;
}

std::string binaryOf(const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char bytes[64] = {};
  DWORD size = sizeof bytes, type = 0;
  const LSTATUS read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(bytes), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS && type == REG_BINARY ? std::string(bytes, size) : "<none>";
}

// Each test has a home and a registry of its own, with COM for the shortcuts.
class ReaderHelpers : public tomelo::test::RegistryHome {
 protected:
  ReaderHelpers() : RegistryHome("readers") {}
  void SetUp() override {
    RegistryHome::SetUp();
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    // The branding reader is shared by all TBookFinish objects and would otherwise carry over into
    // the next test.
    TBookFinish::setBrandingReader(nullptr);
    RegistryHome::TearDown();
  }
};

// An unquoted value ends at the next "-" or "/" and loses its trailing spaces, so "home my-books"
// gives "home my" while a quoted path keeps both signs. Either kind of quote works, and one left
// open runs to the end of the line. Unknown keys and stray words are passed over.
TEST_F(ReaderHelpers, TheCommandLineScan) {
  // The two long rows show that limits differ by key: 300 characters are cut to 259 for
  // targetfilepath, and 1100 to 1023 for installdirectory.
  struct Case {
    std::string line;
    const char* key;
    std::string value;
  } cases[] = {
      {"-installdirectory \"C:/My-Books/x\" -rtpfilename r", "installdirectory", "C:/My-Books/x"},
      {"-installdirectory /home/my-books", "installdirectory", ""},  // unquoted: ends at the "/"
      {"-installdirectory home my-books", "installdirectory", "home my"},
      {"-installdirectory 'a-b' trailing -rtpfilename r", "installdirectory", "a-b"},
      {"-installdirectory \"a b\"x-rtpfilename r", "rtpfilename", "r"},
      {"-installdirectory a b   ", "installdirectory", "a b"},
      {"-installdirectory a\"", "installdirectory", "a"},
      {"/INSTALLDIRECTORY a -installdirectory b", "installdirectory", "b"},
      {"-unknown x -targetfilepath t", "targetfilepath", "t"},
      {"word -targetfilepath t", "targetfilepath", "t"},
      {"-targetfilepath \"unclosed", "targetfilepath", "unclosed"},
      {"-targetfilepath " + std::string(300, 'x'), "targetfilepath", std::string(259, 'x')},
      {"-installdirectory " + std::string(1100, 'y'), "installdirectory", std::string(1023, 'y')},
      {"", "targetfilepath", ""},
  };
  for (const Case& c : cases) {
    // A fresh object for each line, so no value is left over from the row before.
    TBookFinish finish;
    finish.options().parseCommandLine(c.line);
    EXPECT_EQ(finish.options().get(c.key), c.value) << c.line;
  }
  // Arguments are one line joined by spaces.
  TBookFinish joined;
  // The path with a space carries its own quotes inside the argument, since the joined line no
  // longer shows where arguments began. The second key and its value arrive as separate arguments
  // and meet again through the joining space.
  char* argv[] = {const_cast<char*>("bookfinish"), const_cast<char*>("-rtpfilename \"/tmp/a b\""),
                  const_cast<char*>("-autorunbookid"), const_cast<char*>("x")};
  joined.options().parseArguments(4, argv);
  EXPECT_EQ(joined.options().get("rtpfilename"), "/tmp/a b");
  EXPECT_EQ(joined.options().get("autorunbookid"), "x");
}

TEST_F(ReaderHelpers, TheParameterFileOverridesOnlyItsKeys) {
  const std::string file = home_ + "/parameters.ini";
  std::ofstream(file, std::ios::binary) << "[parameters]\r\ntargetfilepath=index.htm\r\ninstalldirectory=/elsewhere\r\n";
  TBookFinish finish;
  // The command line is parsed first because it names the parameter file. targetfilepath is given
  // in both places to show that the file wins.
  finish.options().parseCommandLine("-parametersfilepath \"" + file + "\" -targetfilepath old -shortcuticonpath icon "
                                    "-installdirectory \"/books\"");
  // Reads the file named by parametersfilepath and lays its values over those already parsed.
  // installdirectory stands in the file too, yet keeps the value from the command line.
  finish.options().readParameterFile();
  EXPECT_EQ(finish.options().get("targetfilepath"), "index.htm");
  EXPECT_EQ(finish.options().get("shortcuticonpath"), "icon") << "an absent key keeps the command line's value";
  EXPECT_EQ(finish.options().get("installdirectory"), "/books") << "a command-line-only key";
}

TEST_F(ReaderHelpers, ConsentEnsuresTheReaderIdentifierAndRecordsTheReferral) {
  const std::string userGuid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  // The order of preference: a valid reader identifier stays, otherwise a valid user identifier is
  // copied, and with neither a new one is made. Text that is not a GUID counts as missing.
  struct Case {
    const char* reader;  // nullptr: none
    const char* user;
    std::string expected;  // "new": a fresh GUID
  } cases[] = {
      {"{01234567-89AB-CDEF-0123-456789ABCDEF}", userGuid.c_str(), "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {nullptr, userGuid.c_str(), userGuid},
      {"not a guid", userGuid.c_str(), userGuid},
      {"not a guid", "nor this", "new"},
      {nullptr, nullptr, "new"},
  };
  for (const Case& c : cases) {
    // Both values are cleared first, as the previous row left a reader identifier that would win
    // over this row's.
    clearValues(readerhelpers::kUserData, {"ReaderID", "UserID"});
    if (c.reader) setText(readerhelpers::kUserData, "ReaderID", c.reader);
    if (c.user) setText(readerhelpers::kUserData, "UserID", c.user);
    TReaderConsent::ensureReaderId();
    const std::string reader = text(readerhelpers::kUserData, "ReaderID");
    if (c.expected == "new") {
      EXPECT_TRUE(TReaderConsent::isGuid(reader)) << reader;
      // A new identifier must be generated and not taken over from the earlier rows' user.
      EXPECT_NE(reader, userGuid);
    } else {
      EXPECT_EQ(reader, c.expected);
    }
  }

  // Nothing has been recorded yet, and that must be distinct from a refusal.
  EXPECT_EQ(TReaderConsent::lastAnswer(), TConsentDialog::kNone);
  // Without a book identifier there is no key to write under, so even the value for the last
  // answer stays absent.
  TReaderConsent empty;
  empty.recordReferral(true);
  EXPECT_EQ(number(readerhelpers::kReferrals, "LastReaderTrack"), -1) << "no book, no referral";

  TReaderConsent consent;
  consent.options().parseCommandLine("-autorunbookid \"" + kBook + "\" -authoruserid U1 -authortomelosku S1");
  consent.recordReferral(true);
  // A binary value of 16 bytes, written along with the first referral for this book.
  const std::string stamp = binaryOf(kReferral, "TimeStamp");
  EXPECT_EQ(stamp.size(), 16u);
  EXPECT_EQ(text(kReferral, "UserID"), "U1");
  EXPECT_EQ(text(kReferral, "PartnerID"), "");
  EXPECT_EQ(number(kReferral, "ReaderTrack"), 1);
  EXPECT_EQ(TReaderConsent::lastAnswer(), TConsentDialog::kAgreed);
  // The same book again, refused: the first stamp stays, the values are written again.
  HKEY key = nullptr;
  RegOpenKeyEx(HKEY_CURRENT_USER, kReferral.c_str(), 0, KEY_ALL_ACCESS, &key);
  // Known bytes replace the real stamp. Two real ones taken close together could be equal and hide
  // that the second call had written again.
  const char marked[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  RegSetValueEx(key, "TimeStamp", 0, REG_BINARY, reinterpret_cast<const BYTE*>(marked), sizeof marked);
  RegCloseKey(key);
  consent.options().set("authoruserid", "U2");
  // Recording the same book again with a refusal changes the user and both track numbers to 0, and
  // leaves the stamp alone.
  consent.recordReferral(false);
  EXPECT_EQ(binaryOf(kReferral, "TimeStamp"), std::string(marked, 16));
  EXPECT_EQ(text(kReferral, "UserID"), "U2");
  EXPECT_EQ(number(kReferral, "ReaderTrack"), 0);
  EXPECT_EQ(number(readerhelpers::kReferrals, "LastReaderTrack"), 0);
}

// Continue stays disabled until an answer is clicked. Without a screen nobody can click, so the
// dialog falls back on the last answer: no answer and a refusal both count as no, and only an
// earlier agreement as yes.
TEST_F(ReaderHelpers, TheConsentDialogNeedsAnAnswerAndAHeadlessRunRefusesUnlessTheLastAnswerWasYes) {
  TConsentDialog fresh(TConsentDialog::kNone);
  bool consent = true;
  EXPECT_FALSE(fresh.continueEnabled());
  EXPECT_FALSE(fresh.pressContinue(consent));
  EXPECT_FALSE(fresh.headlessConsent());
  fresh.click(TConsentDialog::kAgreed);
  ASSERT_TRUE(fresh.pressContinue(consent));
  EXPECT_TRUE(consent);
  EXPECT_TRUE(TConsentDialog(TConsentDialog::kAgreed).headlessConsent());
  const std::string text = TConsentDialog::text();
  // Eight line breaks separate nine lines, so the text must not end with a break of its own.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << "nine lines in the scrolling field";
  EXPECT_FALSE(TConsentDialog(TConsentDialog::kRefused).headlessConsent());
}

// Stands for a machine without branding; the script then has an empty ReaderSKU.
bool noBranding(std::string&, std::string&) { return false; }
// The quote inside the value is there to be escaped in the script. The partner is emptied
// explicitly, as it is an output the caller reads when true is returned.
bool skuOnly(std::string& sku, std::string& partner) {
  sku = "Reader\"SKU";
  partner.clear();
  return true;
}

// After a refusal the script gets a fixed substitute for the reader's identifier and a count of 0.
// With consent, or with no answer stored, the real identifier and the number of referrals are
// written.
TEST_F(ReaderHelpers, TheReaderScriptFollowsTheAnswerAndEscapesItsValues) {
  const std::string folder = home_ + "/book";
  fs::create_directories(folder + "/web");
  setText(kReferral, "UserID", "Auth\"or");
  setText(kReferral, "TomeloSKU", "S1");
  setText(readerhelpers::kUserData, "ReaderID", "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // A second book under the referrals, which makes the expected count 2.
  setText(std::string(readerhelpers::kReferrals) + "\\{other}", "UserID", "x");
  // The row without a stored answer has to stay first: later rows write ReaderTrack and nothing
  // here deletes it again.
  struct Case {
    long track;  // -1: no value
    TBookFinish::BrandingReader branding;
    std::string reader, count, sku;
  } cases[] = {
      {-1, &skuOnly, "{01234567-89AB-CDEF-0123-456789ABCDEF}", "2", "Reader\\\"SKU"},
      {1, &noBranding, "{01234567-89AB-CDEF-0123-456789ABCDEF}", "2", ""},
      {0, &skuOnly, "{00000000-0000-0000-0000-000000000001}", "0", "Reader\\\"SKU"},
  };
  for (const Case& c : cases) {
    if (c.track >= 0) setNumber(kReferral, "ReaderTrack", DWORD(c.track));
    TBookFinish::setBrandingReader(c.branding);
    TBookFinish finish;
    finish.options().parseCommandLine("-installdirectory \"" + folder + "\" -readerJSpath \"web/reader.js\" -autorunbookid \"" +
                                      kBook + "\"");
    // Turns the relative script path into one below the install folder; writeReaderScript needs it
    // done.
    finish.makeDerivedPaths();
    finish.writeReaderScript();
    const std::string script = readAll(folder + "/web/reader.js");
    EXPECT_EQ(script.rfind("/*", 0), 0u);
    // Searched as one piece, so the order of the variables, the CRLF line ends and the escaped
    // quotes are checked together. The author's name Auth"or must appear with a backslash before
    // its quote.
    EXPECT_NE(script.find("*/\r\n\r\n\r\nvar AuthorUser = \"Auth\\\"or\";\r\nvar AuthorSKU = \"S1\";\r\n"
                          "var AuthorPartner = \"\";\r\nvar ReaderUser = \"" + c.reader + "\";\r\n"
                          "var ReaderAutorunCount = " + c.count + ";\r\nvar ReaderSKU = \"" + c.sku + "\";\r\n"
                          "var ReaderPartner = \"\";\r\nvar WebBookID = \"" + kBook + "\";\r\n"),
              std::string::npos)
        << script;
  }
}

// A refused path becomes empty instead of being shortened or corrected. "a/../../b.js" goes down
// one folder and up two, so it leaves the install folder although it does not start with dots.
TEST_F(ReaderHelpers, PathsLeavingTheInstallFolderAreRefused) {
  for (const char* relative : {"../outside.js", "/etc/reader.js", "a/../../b.js", ".."}) {
    TBookFinish finish;
    finish.options().parseCommandLine("-installdirectory \"" + home_ + "\" -readerJSpath \"" + relative +
                                      "\" -targetfilepath \"" + relative + "\"");
    finish.makeDerivedPaths();
    EXPECT_EQ(finish.scriptPath(), "") << relative;
    EXPECT_EQ(finish.targetPath(), "") << relative;
  }
  TBookFinish inside;
  // Two dots inside a name are no step upwards, so the check must compare whole path parts and not
  // search for "..".
  inside.options().parseCommandLine("-installdirectory \"" + home_ + "\" -targetfilepath \"a..b/index.htm\"");
  inside.makeDerivedPaths();
  EXPECT_EQ(inside.targetPath(), home_ + "/a..b/index.htm");
}

TEST_F(ReaderHelpers, ShortcutsAreNumberedWhenTakenAndTheDesktopOneHasADefaultName) {
  const std::string folder = home_ + "/book";
  fs::create_directories(folder);
  TBookFinish finish;
  finish.options().parseCommandLine("-installdirectory \"" + folder + "\" -targetfilepath index.htm -shortcuticonpath "
                                    "book.ico");
  finish.makeDerivedPaths();
  // The first shortcut takes the plain name and later ones count from 0, so three calls give
  // "Open", "Open (0)" and "Open (1)". Existing files are not overwritten.
  EXPECT_EQ(finish.makeShortcut(folder, "Open", "fallback"), folder + "/Open.desktop");
  EXPECT_EQ(finish.makeShortcut(folder, "Open", "fallback"), folder + "/Open (0).desktop");
  EXPECT_EQ(finish.makeShortcut(folder, "Open", "fallback"), folder + "/Open (1).desktop");
  // An empty name falls back to the last argument.
  EXPECT_EQ(finish.makeShortcut(folder, "", "fallback"), folder + "/fallback.desktop");
  const std::string entry = readAll(folder + "/Open.desktop");
  EXPECT_NE(entry.find("Type=Link\n"), std::string::npos) << entry;
  // The target path was relative on the command line; the entry needs the full path from
  // makeDerivedPaths, and so does the icon.
  EXPECT_NE(entry.find("URL=file://" + folder + "/index.htm\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Icon=" + folder + "/book.ico\n"), std::string::npos) << entry;
  // Read, write and execute for the owner, and nothing for group or others.
  EXPECT_EQ(fs::status(folder + "/Open.desktop").permissions() & fs::perms::all, fs::perms(0700));

  // Finish with an emptied name: the desktop's shortcut takes the program's default name.
  const std::string desktop = home_ + "/Desktop";
  // Leads the desktop into the test's home. The variable belongs to the whole process, so it is
  // removed right after finish has run.
  setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
  TFinishDialog dialog;
  dialog.openChecked = false;
  dialog.editText = "";
  finish.finish(dialog);
  unsetenv("XDG_DESKTOP_DIR");
  bool found = false;
  // Looks for the file name anywhere below the home folder, so this check does not fix the folder;
  // the test of the real programs does.
  for (const auto& item : fs::recursive_directory_iterator(home_))
    found |= item.path().filename() == "Web book.desktop";
  EXPECT_TRUE(found);
  // Clicking the desktop box puts the proposed name back and follows the box.
  dialog.editText = "typed";
  // One click replaces the typed text with the proposed name and leaves the edit field disabled.
  dialog.clickDesktop("proposed");
  EXPECT_FALSE(dialog.editEnabled);
  EXPECT_EQ(dialog.editText, "proposed");
}

// Without a display, with the test's desktop folder.
int runProgram(const std::string& home, const std::string& program, const std::string& arguments) {
  // Goes through the shell. The arguments are passed on as they are, so the caller has to quote
  // them for the shell and again for the program's own scan.
  const int status = std::system(("env -u DISPLAY XDG_DESKTOP_DIR='" + home + "/Desktop' '" + tomelo::test::binDir() +
                                  "/" + program + "' " + arguments)
                                     .c_str());
  // A program ended by a signal has no exit code; -1 keeps that apart from the expected 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ReaderHelpers, BothProgramsReportExitCodeZeroAndEndWithOne) {
  const std::string folder = home_ + "/book";
  fs::create_directories(folder);
  const std::string parameters = home_ + "/p.ini";
  // The book's identifier is given in this file and not on the command lines, so the referral
  // found below also proves that the programs read it.
  std::ofstream(parameters, std::ios::binary) << "[parameters]\r\nautorunbookid=" << kBook << "\r\n";
  // The programs are processes of their own working on the same registry, so this process closes
  // its store before they start and once more before it reads their values.
  tomelo::win32::RegistryStore::instance().closeFile();
  // The single quotes make the whole line one argument, while the run of bookfinish below passes
  // separate ones. The double quotes inside reach the program's scan and protect the paths.
  EXPECT_EQ(runProgram(home_, "readerconsent", "'-rtpfilename \"" + home_ + "/consent.ini\" -parametersfilepath \"" +
                                            parameters + "\"'"),
            1);
  // Two results are kept apart: the process ends with 1, while the file named by rtpfilename
  // reports ExitCode=0.
  EXPECT_EQ(readAll(home_ + "/consent.ini"), "[ADRTP]\r\nExitCode=0\r\n");
  EXPECT_EQ(runProgram(home_, "bookfinish", "-rtpfilename '\"" + home_ + "/finish.ini\"' -installdirectory '\"" + folder +
                                         "\"' -targetfilepath index.htm -parametersfilepath '\"" + parameters + "\"'"),
            1);
  EXPECT_EQ(readAll(home_ + "/finish.ini"), "[ADRTP]\r\nExitCode=0\r\n");
  tomelo::win32::RegistryStore::instance().closeFile();
  EXPECT_EQ(number(kReferral, "ReaderTrack"), 0) << "a headless first run refuses";
  // Written by bookfinish under the same referral key that readerconsent filled.
  EXPECT_EQ(text(kReferral, "Install Directory"), folder);
  // Without a dialog both shortcuts take their default names, one in the book's folder and one on
  // the desktop.
  EXPECT_TRUE(fs::exists(folder + "/Open the Web book.desktop"));
  EXPECT_TRUE(fs::exists(home_ + "/Desktop/Web book.desktop"));
}

}  // namespace
