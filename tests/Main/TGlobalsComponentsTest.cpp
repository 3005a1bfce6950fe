// The registration of the program's servers at start, the start-up scripts, the first pictures and the shell templates.
#include <filesystem>
#include <fstream>

#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TScripts.h"
#include "tests/Main/MainLibrarySupport.h"
#include "tests/Os/Utils/ScriptsTest.h"

using namespace tomelo::test;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened gives an empty string, so callers cannot tell it from
// an empty file.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Texts linesOf(const std::string& path) {
  Texts lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- registration of the servers of a folder ----

class Registration : public LibraryStart {
 protected:
  // The log path is a member with its own initializer, so it is ready before this body runs
  // although it is declared last. The variable has to be set before a server is loaded, because
  // that is how the test servers learn where to write. The destructor takes it away again for the
  // tests that follow.
  Registration() { setenv("MAIN_TEST_SERVER_LOG", log.c_str(), 1); }
  ~Registration() override { unsetenv("MAIN_TEST_SERVER_LOG"); }

  // A program folder holding copies of the test servers.
  static std::string folderOfServers() {
    // Each call makes a new folder, so a second call gives the same server names at another path.
    // The test of a moved program depends on that.
    std::string folder = makeTempDir("program");
    for (const auto& e : fs::directory_iterator(testProgramFolder() + "/MainServers"))
      fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
    return folder;
  }
  // Returns the names logged since the last call, because the log is deleted after reading. A line
  // such as "registered MainServerGood" loses its first 11 characters and gives "MainServerGood";
  // other lines are passed over. A log that does not exist gives an empty list, and removing it is
  // then no error.
  Texts registrations() {
    Texts out;
    for (const std::string& line : linesOf(log))
      if (line.rfind("registered ", 0) == 0) out.push_back(line.substr(11));
    fs::remove(log);
    return out;
  }
  static std::string recorded(const char* file) {
    CString path = "<none>";
    TPreferences("Register\\COM Dll").GetString(file, path, false);
    return std::string(path);
  }
  std::string log = makeTempDir("servers") + "/log.txt";
};

// Three starts are played through. In the first, both servers are tried and only the successful
// one gets its path recorded. In the second, the recorded path equals the present one, so only the
// failing server is tried again. In the third, the program lies in another folder, the recorded
// path no longer matches, and both are tried once more.
TEST_F(Registration, MarkedServersRegisterOnceFromEachPlaceAndAFailingOneAtEveryStart) {
  const std::string folder = folderOfServers();
  TGlobals::registerComServers(CString(folder.c_str()));
  // The lists are compared in order: the failing server is expected before the good one, although
  // a directory listing promises no order of its own.
  EXPECT_EQ(registrations(), (Texts{"MainServerFailing", "MainServerGood"}));
  EXPECT_EQ(recorded("MainServerGood.so"), folder + "/MainServerGood.so");
  EXPECT_EQ(recorded("MainServerFailing.so"), "<none>") << "written only after a successful registration";

  TGlobals::registerComServers(CString(folder.c_str()));
  EXPECT_EQ(registrations(), (Texts{"MainServerFailing"}));

  const std::string moved = folderOfServers();
  TGlobals::registerComServers(CString(moved.c_str()));
  EXPECT_EQ(registrations(), (Texts{"MainServerFailing", "MainServerGood"}));
  EXPECT_EQ(recorded("MainServerGood.so"), moved + "/MainServerGood.so");

  for (const std::string& line : linesOf(log)) EXPECT_EQ(line.find("Unmarked"), std::string::npos) << line;
  EXPECT_EQ(readAll(log).find("loaded MainServerUnmarked"), std::string::npos) << "an unmarked server is never loaded";
}

// The servers the build puts beside the program carry the marker; the tests' own servers do not.
TEST_F(Registration, TheProgramsServersAreMarkedAndRecordedFromTheirFolder) {
  TGlobals::registerComServers(CString(binDir().c_str()));
  for (const char* server : {"TLCache.so", "TLControl.so", "TLNet.so"})
    EXPECT_EQ(recorded(server), binDir() + "/" + server);
  TGlobals::registerComServers(CString(testProgramFolder().c_str()));
  EXPECT_EQ(recorded("TestScriptEngine.so"), "<none>");
}

// ---- scripts ----

struct Value {
  std::string name, data;
};

// The function returns void because the ASSERT macros need it. A failed assertion leaves only this
// function, and the calling test goes on. Note that SetValue takes the data first and the name
// second.
void writeValues(HKEY root, const std::string& occasion, const std::vector<Value>& values) {
  TRegKey key;
  ASSERT_EQ(key.Create(root, (std::string(TL_SCRIPT_KEY) + occasion).c_str()), ERROR_SUCCESS);
  for (const Value& v : values) ASSERT_EQ(key.SetValue(v.data.c_str(), v.name.c_str()), ERROR_SUCCESS);
}

// A missing key and a key without values both give an empty list, so an empty result does not say
// whether the key itself is still there. The index rises until EnumValue reports anything but
// success.
Texts valueNames(HKEY root, const std::string& occasion) {
  TRegKey key;
  Texts names;
  if (key.Open(root, (std::string(TL_SCRIPT_KEY) + occasion).c_str(), KEY_READ) != ERROR_SUCCESS) return names;
  CString name, data;
  for (DWORD i = 0; key.EnumValue(i, name, data) == ERROR_SUCCESS; ++i) names.push_back(std::string(name));
  return names;
}

// The engine's list of run scripts keeps growing, so the fixture remembers in "before" how much of
// it has been seen and compares only the rest.
class StartScripts : public MainStart {
 protected:
  void SetUp() override {
    // The recording engine lies beside the test program, where the registry may load it from.
    setenv("TOMELO_PROGRAM_DIR", testProgramFolder().c_str(), 1);
    // COM must be up before the engine is registered and used; TearDown balances this call after
    // the registry has been emptied.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(registerTestScriptEngine(), S_OK);
    before = scriptsRun().size();
  }
  void TearDown() override {
    // Both roots are emptied, since the tests write lists under the user's and the machine's key.
    // A list left behind would run in the next test. A root whose key cannot be opened is passed
    // over.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      TRegKey key;
      if (key.Open(root, "Software\\Tomelo\\Tomelo", KEY_ALL_ACCESS) == ERROR_SUCCESS) key.RecurseDeleteKey("Script");
    }
    CoUninitialize();
    unsetenv("TOMELO_PROGRAM_DIR");
  }
  // Moves the mark to the end after slicing, so a second call without new scripts returns nothing.
  // With 3 scripts seen and 5 in the list, it returns the last 2.
  Texts runSince() {
    Texts all = scriptsRun();
    Texts out(all.begin() + long(before), all.end());
    before = all.size();
    return out;
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before the path is handed out. The first line written here is part of the script's text and
  // therefore appears in the expected results.
  static std::string scriptFile(const std::string& dir, const std::string& name, const std::string& body) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << "// TLScript\n" << body;
    return path;
  }
  size_t before = 0;
};

TEST_F(StartScripts, PopulateCopiesTheMachinesListForTheUserAndRunsItOnce) {
  const std::string dir = makeTempDir("populate");
  const std::string relative = scriptFile(dir, "relative.js", "relative();");
  const std::string absolute = scriptFile(dir, "absolute.js", "absolute();");
  writeValues(HKEY_LOCAL_MACHINE, "RunPopulate",
              {{"fileRelative", relativeToProgram(relative)},  // joined to the program folder
               {"fileAbsolute", absolute},                     // as it is
               {"inline", "inline();"},                        // script text
               {"empty", ""}});                                // not copied
  TGlobals::populateDB();
  // Three of the four values run, in the order they were written. The scripts from files show
  // their whole content, the inline one just its value.
  EXPECT_EQ(runSince(), (Texts{"// TLScript\nrelative();", "// TLScript\nabsolute();", "inline();"}));
  EXPECT_TRUE(valueNames(HKEY_CURRENT_USER, "RunPopulate").empty()) << "the user's copies go as they run";
  EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, "RunPopulate"), (Texts{"fileRelative", "fileAbsolute", "inline", "empty"}))
      << "the machine's list stays for the next new library";
  TGlobals::populateDB();
  EXPECT_EQ(runSince().size(), 3u) << "and serves it again";
}

// Run entries execute at both starts, the user's before the machine's. The user's RunOnce entry
// executes at the first start only. The machine's RunOnce entry is expected neither to run nor to
// disappear.
TEST_F(StartScripts, RunAndRunOnceRunAtEveryStart) {
  writeValues(HKEY_CURRENT_USER, "Run", {{"a", "userRun();"}});
  writeValues(HKEY_LOCAL_MACHINE, "Run", {{"b", "machineRun();"}});
  writeValues(HKEY_CURRENT_USER, "RunOnce", {{"c", "userOnce();"}});
  writeValues(HKEY_LOCAL_MACHINE, "RunOnce", {{"d", "machineOnce();"}});
  TGlobals::runStartupScripts();
  EXPECT_EQ(runSince(), (Texts{"userRun();", "machineRun();", "userOnce();"}));
  TGlobals::runStartupScripts();
  EXPECT_EQ(runSince(), (Texts{"userRun();", "machineRun();"}));
  EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, "RunOnce"), (Texts{"d"}));
}

// ---- first pictures and shell templates ----

class Pictures : public LibraryStart {
 protected:
  void SetUp() override {
    languagesAndControllers();
    photos = std::string(TAppInfo().GetDefaultPhotoPath());
    // The path is used as a prefix for files the tests write, so an empty one must stop the test
    // before its body.
    ASSERT_FALSE(photos.empty());
  }
  void TearDown() override {
    TRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo", KEY_ALL_ACCESS) == ERROR_SUCCESS)
      key.RecurseDeleteKey("Pictures");
    fs::remove_all(photos);
  }
  static void picturesAt(const std::string& relative) {
    TRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo\\Pictures"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(relative.c_str(), "RelativePath"), ERROR_SUCCESS);
  }
  // Sorted because a directory listing has no fixed order. A folder that does not exist counts as
  // empty, which is the state TearDown leaves for the next test.
  Texts photoNames() const {
    Texts names;
    if (!fs::exists(photos)) return names;
    for (const auto& e : fs::directory_iterator(photos)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string photos;
};

// The user's own "beach.jpg" is there first, so the first copy becomes "beach (2).jpg" and the
// second "beach (3).jpg". The number goes before the extension, or at the end when there is none,
// as in "README (2)". In the sorted list a space comes before a dot, which puts the numbered
// pictures ahead of "beach.jpg".
TEST_F(Pictures, EveryFileIsCopiedAndNamesTakenAreRenamedWithoutAsking) {
  const std::string source = makeTempDir("samples");
  std::ofstream(source + "/beach.jpg") << "sand";
  std::ofstream(source + "/README") << "no dot";
  fs::create_directories(photos);
  std::ofstream(photos + "/beach.jpg") << "mine";
  picturesAt(relativeToProgram(source));
  TGlobals::copyFirstRunPictures();
  TGlobals::copyFirstRunPictures();
  EXPECT_EQ(photoNames(), (Texts{"README", "README (2)", "beach (2).jpg", "beach (3).jpg", "beach.jpg"}));
  EXPECT_EQ(readAll(photos + "/beach.jpg"), "mine");
  EXPECT_EQ(readAll(photos + "/beach (2).jpg"), "sand");
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

TEST_F(Pictures, AMissingFolderOrSettingSkipsTheCopySilently) {
  TGlobals::copyFirstRunPictures();  // no setting
  // The temporary folder is made but its subfolder is not, so the setting is present and points to
  // nothing.
  picturesAt(relativeToProgram(makeTempDir("gone") + "/missing"));
  TGlobals::copyFirstRunPictures();
  EXPECT_TRUE(photoNames().empty());
  EXPECT_TRUE(tomelo::headless::Recorded().empty());
}

TEST_F(Pictures, ShellTemplatesAreReadWhenTheToolkitsTablesExistAndAFailureIsLogged) {
  EXPECT_TRUE(TGlobals::initShellNewInfos());
  TStringToPtrHashTable* tables = TExtensionToShellNewHelper::s_pMapExtToShellNew;
  TExtensionToShellNewHelper::s_pMapExtToShellNew = nullptr;  // as before the toolkit's start
  EXPECT_FALSE(TGlobals::initShellNewInfos());
  // The table is put back before anything else is checked. The check above is an EXPECT, which
  // lets the test go on; an ASSERT there could leave the null pointer in place for later tests.
  TExtensionToShellNewHelper::s_pMapExtToShellNew = tables;
  EXPECT_NE(logText().find("initShellNewInfos Failed"), std::string::npos);
}

}  // namespace
