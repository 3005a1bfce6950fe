// Scripts by registry key: which values run and in what order, script files, run-once deletion, and the engine hand-over.
#include "tests/Os/Utils/ScriptsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TScripts.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/TestHome.h"

using namespace tomelo::test;
using Texts = std::vector<std::string>;

namespace {

struct Value {
  std::string name, data;
};

const char kOccasion[] = "Startup";
const std::string kKey = std::string(TL_SCRIPT_KEY) + kOccasion;

void writeValues(HKEY root, const std::vector<Value>& values) {
  // Without values no key is created, so an empty list in a case means a missing key and not an
  // empty one.
  if (values.empty()) return;
  TRegKey key;
  ASSERT_EQ(key.Create(root, kKey.c_str()), ERROR_SUCCESS);
  for (const Value& v : values) ASSERT_EQ(key.SetValue(v.data.c_str(), v.name.c_str()), ERROR_SUCCESS);
}

// A missing key and a key without values both give an empty list. The order is that of the
// enumeration, which the cases compare as well.
std::vector<std::string> valueNames(HKEY root) {
  TRegKey key;
  std::vector<std::string> names;
  if (key.Open(root, kKey.c_str(), KEY_READ) != ERROR_SUCCESS) return names;
  CString name, data;
  for (DWORD i = 0; key.EnumValue(i, name, data) == ERROR_SUCCESS; ++i) names.push_back(std::string(name));
  return names;
}

// Deletes the whole Script branch under both roots, not just the Startup occasion.
void removeScriptKeys() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    TRegKey key;
    if (key.Open(root, "Software\\Tomelo\\Tomelo", KEY_ALL_ACCESS) == ERROR_SUCCESS) key.RecurseDeleteKey("Script");
  }
}

std::string writeFile(const std::string& dir, const std::string& name, const std::string& content) {
  std::string path = dir + "/" + name;
  // Binary mode keeps line ends and zero bytes as given. The temporary stream closes at the end of
  // the statement, so the file is complete when its path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// Gives each test COM, a registered recording engine and a temporary folder. Teardown goes in
// reverse: the engine is unregistered while COM is still up.
class Scripts : public testing::Test {
 protected:
  void SetUp() override {
    // S_OK and not S_FALSE: COM must not be initialised on this thread already, so each test has
    // to undo its own initialisation.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(registerTestScriptEngine(), S_OK);
  }
  // The engine's class stays registered for the process otherwise, and a later test would find an engine.
  void TearDown() override {
    tomelo::com::registerServerModule(testProgramFolder() + "/TestScriptEngine.so", false);
    CoUninitialize();
  }

  std::string dir_ = makeTempDir("scripts");
};

}  // namespace

TEST_F(Scripts, ValuesOfTheOccasionKeys) {
  std::string script = writeFile(dir_, "run.js", "// TLScript\nrun();\n");
  std::string bare = writeFile(dir_, "bare.js", "// TLScript");
  std::string late = writeFile(dir_, "late.js", "\n// TLScript\nlate();\n");
  std::string other = writeFile(dir_, "other.js", "// JScript\nother();\n");
  std::string empty = writeFile(dir_, "empty.js", "");
  std::string missing = dir_ + "/missing.js";
  struct Case {
    const char* what;
    // What is written under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE before the run, in this
    // order.
    std::vector<Value> user, machine;
    bool once;
    // The texts the engine must receive, in order. Their number is also the expected return value.
    Texts run;
    std::vector<std::string> userLeft, machineLeft;
  } cases[] = {
      {"text", {{"a", "alert(1)"}}, {}, false, {"alert(1)"}, {"a"}, {}},
      {"file prefix", {{"fileStartup", script}}, {}, false, {"// TLScript\nrun();\n"}, {"fileStartup"}, {}},
      {"marker alone", {{"fileBare", bare}}, {}, false, {"// TLScript"}, {"fileBare"}, {}},
      {"prefix elsewhere: the path is the text", {{"MyFile", script}}, {}, false, {script}, {"MyFile"}, {}},
      {"prefix is case-sensitive", {{"FileX", script}}, {}, false, {script}, {"FileX"}, {}},
      {"marker not at byte 0", {{"fileLate", late}}, {}, false, {}, {"fileLate"}, {}},
      {"no marker", {{"fileOther", other}}, {}, false, {}, {"fileOther"}, {}},
      {"empty file", {{"fileEmpty", empty}}, {}, false, {}, {"fileEmpty"}, {}},
      {"missing file", {{"fileMissing", missing}}, {}, false, {}, {"fileMissing"}, {}},
      {"empty value", {{"e", ""}, {"b", "b()"}}, {}, false, {"b()"}, {"e", "b"}, {}},
      {"user before machine", {{"u", "user()"}}, {{"m", "machine()"}}, false, {"user()", "machine()"}, {"u"}, {"m"}},
      {"machine only", {}, {{"m", "machine()"}, {"fileM", script}}, false, {"machine()", "// TLScript\nrun();\n"},
       {}, {"m", "fileM"}},
      {"once: every user value goes, failed or not; the machine's is not read",
       {{"a", "a()"}, {"fileMissing", missing}, {"e", ""}, {"fail", "fail()"}, {"fileStartup", script}},
       {{"m", "machine()"}},
       true,
       {"a()", "fail()", "// TLScript\nrun();\n"},
       {},
       {"m"}},
      {"no keys", {}, {}, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    removeScriptKeys();
    writeValues(HKEY_CURRENT_USER, c.user);
    writeValues(HKEY_LOCAL_MACHINE, c.machine);
    // The engine's record only grows during the process, so the texts of this case are those past
    // this position.
    size_t before = scriptsRun().size();
    // In the run-once case five user values give 3: the missing file and the empty value yield no
    // text, while fail() counts although the engine answers it with E_FAIL.
    EXPECT_EQ(RunScriptForKey(kOccasion, c.once), static_cast<int>(c.run.size())) << c.what;
    Texts all = scriptsRun();
    EXPECT_EQ(Texts(all.begin() + static_cast<long>(before), all.end()), c.run) << c.what;
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER), c.userLeft) << c.what;
    EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE), c.machineLeft) << c.what;
  }
}

TEST_F(Scripts, LoadScriptFile) {
  // The explicit length 5 keeps the zero byte, at which a plain literal would end. The content is
  // 12 + 100000 + 5 = 100017 bytes.
  std::string big = "// TLScript\n" + std::string(100000, 'x') + std::string("\0tail", 5);
  struct Case {
    const char* what;
    std::string content;
    HRESULT result;
  } cases[] = {
      {"script", "// TLScript\nx();", S_OK},
      {"large, with a zero byte", big, S_OK},
      {"blank line first", "\n// TLScript\n", E_FAIL},
      {"marker cut short", "// TLScrip", E_FAIL},
      {"marker in another case", "// tlscript\n", E_FAIL},
      {"empty", "", E_FAIL},
  };
  for (const Case& c : cases) {
    CString text("unchanged");
    std::string path = writeFile(dir_, "f.js", c.content);
    ASSERT_EQ(LoadScriptFile(path.c_str(), text), c.result) << c.what;
    // The comparison goes by the stored length, so that the part after the zero byte is checked
    // too.
    if (c.result == S_OK) {
      EXPECT_EQ(std::string(text, text.GetLength()), c.content) << c.what;
    }
  }
  CString text;
  EXPECT_EQ(LoadScriptFile((dir_ + "/none.js").c_str(), text), E_FAIL);
  EXPECT_EQ(LoadScriptFile(dir_.c_str(), text), E_FAIL);  // a folder is no script
}

TEST_F(Scripts, RunScriptAnswersOnceTheEngineHasTheText) {
  // The engine keeps what earlier tests of the process gave it: only what this test ran counts.
  const size_t before = scriptsRun().size();
  EXPECT_EQ(RunScript(""), S_FALSE);
  // The cast chooses the overload for texts over the one for resource numbers.
  EXPECT_EQ(RunScript(static_cast<LPCSTR>(nullptr)), S_FALSE);
  EXPECT_EQ(scriptsRun().size(), before);  // no engine was given them
  // The test engine fails any text containing "fail", yet S_OK is expected: the result tells only
  // that the engine was given the text.
  EXPECT_EQ(RunScript("fail(); // the engine's answer is not passed on"), S_OK);
  // The letter of two UTF-8 bytes goes to the engine as UTF-16 and is recorded as UTF-8 again, so
  // equal bytes show that both conversions kept it.
  EXPECT_EQ(RunScript("ok(\"\xc3\xa9\");"), S_OK);
  Texts all = scriptsRun();
  EXPECT_EQ(Texts(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()),
            (Texts{"fail(); // the engine's answer is not passed on", "ok(\"\xc3\xa9\");"}));
}

// Not a fixture test, so that no engine is registered. It relies on the fixture's teardown having
// removed the engine's class.
TEST(ScriptsWithoutEngine, RunScriptFailsAndKeysStillCount) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(RunScript("x();"), E_FAIL);
  writeValues(HKEY_CURRENT_USER, {{"a", "a()"}, {"b", "b()"}});
  // Both values count and are deleted even though no engine takes them: a value counts once its
  // text could be obtained.
  EXPECT_EQ(RunScriptForKey(kOccasion, TRUE), 2);  // handed over as far as this side goes
  EXPECT_TRUE(valueNames(HKEY_CURRENT_USER).empty());
  CoUninitialize();
}

TEST_F(Scripts, ScriptsStoredAsResources) {
  CWinApp app("Tomelo");
  HMODULE pack = LoadLibrary((testProgramFolder() + "/UtilsPacks/UtilsScripts.plr").c_str());
  ASSERT_NE(pack, nullptr);
  TGlobalResource().AddLibrary(pack);
  struct Case {
    DWORD id;
    HRESULT result;
    // Null means that the engine must have received nothing in this case.
    const char* text;  // what the engine was given, or null
  } cases[] = {
      {7000, S_OK, "stringScript();"},
      {7001, S_OK, "htmlScript();"},
      {7003, S_FALSE, nullptr},  // an empty resource is an empty text
      {7002, E_FAIL, nullptr},   // an empty string counts as none, and no resource has the number
      {7999, E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    size_t before = scriptsRun().size();
    EXPECT_EQ(RunScript(c.id), c.result) << c.id;
    Texts run = scriptsRun();
    EXPECT_EQ(Texts(run.begin() + static_cast<long>(before), run.end()), c.text ? Texts{c.text} : Texts{}) << c.id;
  }
  // The pack leaves the resource chain before it is freed, or the chain would keep a module that
  // is gone. Index 0 is the pack only while no other library is in the chain.
  TGlobalResource().RemoveLibrary(0);
  FreeLibrary(pack);
}
