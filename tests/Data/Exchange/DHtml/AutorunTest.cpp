// The self-extracting program: the builder's calls in order with their values, its failure report, and a package installed by its stub.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/Package/AutorunBuilder.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Data/Exchange/DHtml/WebBookSession.h"

namespace {

namespace fs = std::filesystem;
using tomelo::package::TAutorunBuilderCalls;

// Tests the building of the self-extracting program on two levels. The fixture puts a table of
// recording functions in place of the real builder; each function notes its call in the Recorder
// and can fail on demand or pass the call on to the real builder. Some tests compare the recorded
// calls and the parameter files, others run the finished program and look at what it installs. The
// recording functions find their Recorder through a global pointer, which is valid only while a
// fixture lives.
struct Call {
  int ordinal;
  // The property's id for setText and setNumber, the flags for build, and 0 for the two calls that
  // have neither.
  long id;
  std::string text;
};

// The calls the manager makes; the ordinal listed in failAt answers 7 at its failAtCount-th call.
struct Recorder {
  std::vector<Call> calls;
  // No call has the ordinal 0, so by default nothing fails. With failAt 300 and failAtCount 2 the
  // first template succeeds and the second answers 7.
  int failAt = 0, failAtCount = 0, seen = 0;
  // Program paths put in place of the work files the packs would fill.
  std::map<long, std::string> programs;
  // False keeps a test to recording alone; true also hands each call to the real builder, which is
  // needed when the program is to be run.
  bool passOn = false;

  // The && raises the counter only for the chosen ordinal, so calls of other kinds do not shift
  // the count. Calls after the failing one answer 0 again.
  int answer(int ordinal) { return ordinal == failAt && ++seen == failAtCount ? 7 : 0; }
};
// The table holds plain function pointers, which cannot carry an object, so the functions reach
// the current test's record through this.
Recorder* recorder = nullptr;
// Bound when the program starts, before a fixture installs the recording table; that is why
// passing on does not come back to the recording functions.
const TAutorunBuilderCalls& own = tomelo::package::autorunBuilder();

int createProject(const char* project) {
  recorder->calls.push_back({2, 0, project});
  // The two-operand ?: yields its left side when that is not 0, so a demanded failure returns 7
  // without touching the real builder.
  return recorder->answer(2) ?: (recorder->passOn ? own.createProject(project) : 0);
}
int addTemplate(const char* templ, const char* project, const char* data) {
  // Template and data share one text, split by '|'; a test that wants the data cuts at that sign.
  recorder->calls.push_back({300, 0, std::string(templ) + "|" + data});
  return recorder->answer(300) ?: (recorder->passOn ? own.addTemplate(templ, project, data) : 0);
}
int setText(const char* project, long id, const char* text) {
  recorder->calls.push_back({7, id, text});
  // The manager's own text is recorded above; the replacement changes just what the real builder
  // gets. The value has the form "1;path", a count and then the file.
  std::string value = text;
  if (recorder->programs.count(id)) value = "1;" + recorder->programs[id];
  return recorder->answer(7) ?: (recorder->passOn ? own.setText(project, id, value.c_str()) : 0);
}
int setNumber(const char* project, long id, long number) {
  recorder->calls.push_back({5, id, std::to_string(number)});
  return recorder->answer(5) ?: (recorder->passOn ? own.setNumber(project, id, number) : 0);
}
int build(const char* project, long flags) {
  recorder->calls.push_back({100, flags, project});
  return recorder->answer(100) ?: (recorder->passOn ? own.build(project, flags) : 0);
}
// The order has to follow the fields of the struct, since the pointers are assigned by position.
const TAutorunBuilderCalls kRecording = {&createProject, &addTemplate, &setText, &setNumber, &build};

class Autorun : public tlshare::test::WebBookSession {
 protected:
  Autorun() {
    // The pointer is set before the table is installed, and the destructor undoes both in the
    // opposite order, so no recorded call meets a null pointer.
    recorder = &record;
    tomelo::package::setAutorunBuilder(&kRecording);
  }
  ~Autorun() override {
    // Null brings back the default builder, so later tests are not left with this table.
    tomelo::package::setAutorunBuilder(nullptr);
    recorder = nullptr;
  }

  // Sample values for a book. The hyphens and the slash in the names are there to show their
  // replacement, and the "out" folder does not exist yet.
  TDHTMLAutorunInfo info(const std::string& folder) {
    TDHTMLAutorunInfo made;
    made.archive = (folder + "/book.zip").c_str();
    made.target = (folder + "/out/Trip.bin").c_str();
    made.bookName = "Trip-to/Rome";
    made.startPage = "index.htm";
    made.webBookFolder = "web-book";
    made.iconName = "book.ico";
    made.readerVariablesName = "reader.js";
    return made;
  }

  // Gives the first value set for the id, text or number alike; "(none)" makes a property that was
  // never set visible in the failure message.
  std::string textOf(long id) const {
    for (const Call& c : record.calls)
      if ((c.ordinal == 7 || c.ordinal == 5) && c.id == id) return c.text;
    return "(none)";
  }
  // For "1;/tmp/a.ini" the semicolon is at 1 and the path starts at 2. Without a semicolon npos +
  // 1 wraps to 0 and the whole text is returned.
  static std::string fileAfterCount(const std::string& value) { return value.substr(value.find(';') + 1); }

  Recorder record;
};

TEST_F(Autorun, TheBuilderGetsItsCallsInOrderWithTheStarredValuesAndTwoParameterFiles) {
  const std::string folder = tomelo::test::makeTempDir("autorun-calls");
  TDHTMLExportManager manager;
  TDHTMLAutorunInfo book = info(folder);
  book.bookName = "Trip-to/Rome\r\nNext";
  ASSERT_TRUE(manager.buildAutorunPackage(book));
  // The real builder is not called in this test, so the manager itself must have made the folder.
  EXPECT_TRUE(fs::is_directory(folder + "/out")) << "the target's folder is made";

  std::vector<int> ordinals;
  std::vector<long> ids;
  for (const Call& c : record.calls) {
    ordinals.push_back(c.ordinal);
    if (c.ordinal == 7 || c.ordinal == 5) ids.push_back(c.id);
  }
  // Twenty calls: the project, three templates, fifteen properties and the build. The three calls
  // with ordinal 5 set the ids 500, 501 and 502.
  EXPECT_EQ(ordinals, (std::vector<int>{2, 300, 300, 300, 7, 7, 7, 7, 5, 7, 7, 7, 7, 5, 7, 7, 7, 7, 5, 100}));
  EXPECT_EQ(ids, (std::vector<long>{100, 101, 103, 203, 500, 8000, 8100, 8200, 8300, 501, 8500, 8600, 8700, 8800, 502}));
  EXPECT_EQ(textOf(100), folder + "/book.zip");
  // This property keeps the line break of the name, unlike the parameter file checked below.
  EXPECT_EQ(textOf(203), "<exe>/\"Trip to Rome\r\nNext\"") << "hyphens and slashes to spaces";
  EXPECT_EQ(textOf(8300), "0,2,;1,1,");
  EXPECT_EQ(textOf(8800), "0,2,");
  EXPECT_EQ(textOf(502), "0");
  EXPECT_EQ(textOf(8200).rfind("1;", 0), 0u);
  EXPECT_NE(textOf(8200).find("-rtpfilename \"<ADRTP>\""), std::string::npos) << textOf(8200);
  EXPECT_NE(textOf(8700).find("-installdirectory \"<Custom>\""), std::string::npos) << textOf(8700);

  // The three pairs come from the neutral pack; the stub's data names it.
  const std::string stubPair = record.calls[3].text;
  // Call 0 is the project and calls 1 to 3 are the templates, so this reads the data file of the
  // last template.
  EXPECT_EQ(tlshare::test::readAll(stubPair.substr(stubPair.find('|') + 1)), "stub\r\n");

  const std::string consent = tlshare::test::readAll(fileAfterCount(textOf(8100)));
  const std::string finish = tlshare::test::readAll(fileAfterCount(textOf(8600)));
  // "autorunbookid=" has 14 characters, and an id in braces has 38: 36 for the id and 2 for the
  // braces.
  const std::string id = std::string(consent.substr(consent.find("autorunbookid=") + 14, 38));
  EXPECT_EQ(id.front(), '{');
  EXPECT_EQ(consent.rfind("[parameters]\r\nautorunbookid=" + id + "\r\nauthoruserid=", 0), 0u) << consent;
  EXPECT_NE(consent.find("\r\nauthortomelosku="), std::string::npos);
  // Compared whole, so the order of the lines counts too. CR and LF each become one space, hence
  // the two spaces before "Next", and the id has to be the one in the first program's file.
  EXPECT_EQ(finish, "[parameters]\r\n"
                    "desktopshortcutname=Trip to Rome  Next\r\n"
                    "targetfilepath=index.htm\r\n"
                    "shortcuticonpath=web book/book.ico\r\n"
                    "readerJSpath=web book/reader.js\r\n"
                    "autorunbookid=" + id + "\r\n"
                    "openshortcutname=Open the Web book\r\n")
      << "a line break in a value becomes spaces";
}

TEST_F(Autorun, AFailingCallStopsTheBuildWithTheErrorBoxAndItsCode) {
  const std::string folder = tomelo::test::makeTempDir("autorun-fails");
  record.failAt = 300;
  record.failAtCount = 2;
  TDHTMLExportManager manager;
  EXPECT_FALSE(manager.buildAutorunPackage(info(folder)));
  // The project, the first template and the failing second one; neither a property nor the build
  // follows.
  EXPECT_EQ(record.calls.size(), 3u) << "no property after the second template";
  EXPECT_EQ(record.calls.back().ordinal, 300);
  const auto boxes = tomelo::headless::Recorded();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("could not be built"), std::string::npos) << boxes[0].text;
  // The builder's code, the 7 from answer(), has to reach the trace.
  EXPECT_NE(traced().find("Active Delivery Error : 7"), std::string::npos) << traced();
}

// A zip of the given entries; a link entry when the name ends with "@".
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_TRUE(zip);
  for (const auto& [name, bytes] : entries) {
    // back() needs a name that is not empty. The "@" is cut off before the entry is stored.
    const bool link = name.back() == '@';
    const std::string stored = link ? name.substr(0, name.size() - 1) : name;
    // The last argument 0 leaves the bytes with the caller. libzip reads them at zip_close, so the
    // entries must live until then.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = zip_file_add(zip, stored.c_str(), source, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0) << stored;
    // The upper 16 bits hold the Unix mode, and 0120777 marks a symbolic link; the entry's bytes
    // are then the link's target.
    if (link) zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// A reader program: records its argument and parameter file beside the book, then reports its code.
std::string readerProgram(const std::string& folder, const std::string& name, int code) {
  const std::string path = folder + "/" + name;
  // The script gets its options as one quoted string, so eval splits them again, and the loop
  // takes them as pairs of name and value. It keeps copies for the test to read, because they show
  // what the stub passed. The code goes into the exit file as "ExitCode=", not into the script's
  // own exit status.
  tlshare::test::writeText(path,
                           "#!/bin/sh\n"
                           "eval set -- $1\n"
                           "while [ $# -gt 1 ]; do case \"$1\" in\n"
                           "  -rtpfilename) exitfile=\"$2\";; -parametersfilepath) params=\"$2\";;\n"
                           "  -installdirectory) install=\"$2\";; esac; shift 2; done\n"
                           "dest=\"${install:-$(dirname \"$0\")}\"\n"
                           "cp \"$params\" \"" + folder + "/" + name + ".ini\"\n"
                           "echo \"$install\" > \"" + folder + "/" + name + ".install\"\n"
                           "printf '[ADRTP]\\r\\nExitCode=" + std::to_string(code) + "\\r\\n' > \"$exitfile\"\n");
  // Written as a plain text file, the script needs the execute bits before it can be started.
  chmod(path.c_str(), 0755);
  return path;
}

// program may open with a command of its own ("env ... 'path"); its closing quote is added.
int runInstalled(const std::string& program, const std::string& arguments) {
  // A plain path is put in single quotes, which protects spaces but not a single quote within the
  // path.
  const std::string command = program.rfind("env ", 0) == 0 ? program + "' " : "'" + program + "' ";
  // system() returns a wait status, from which WEXITSTATUS takes the exit code: 256 becomes 1.
  return WEXITSTATUS(std::system((command + arguments + " 2>/dev/null").c_str()));
}

TEST_F(Autorun, ThePackageInstallsTheBookAndRunsBothProgramsWithTheirFiles) {
  const std::string folder = tomelo::test::makeTempDir("autorun-install");
  // The folder is "web book" with a space because that is what the manager makes of "web-book" in
  // its parameter files.
  makeZip(folder + "/book.zip", {{"index.htm", "<p>start</p>"}, {"web book/reader.js", std::string(5000, 'x')}});
  record.passOn = true;
  // Ids 8000 and 8500 carry the two reader programs; the scripts replace them so that their input
  // can be read afterwards.
  record.programs[8000] = readerProgram(folder, "consent", 0);
  record.programs[8500] = readerProgram(folder, "finish", 0);
  TDHTMLExportManager manager;
  ASSERT_TRUE(manager.buildAutorunPackage(info(folder)));
  const std::string program = folder + "/out/Trip.bin";
  ASSERT_TRUE(fs::exists(program));
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0755));

  // Neither level of this folder exists before the run, so the installation has to make both.
  const std::string install = folder + "/installed/here";
  EXPECT_EQ(runInstalled(program, "--install-dir '" + install + "'"), 0);
  EXPECT_EQ(tlshare::test::readAll(install + "/index.htm"), "<p>start</p>");
  EXPECT_EQ(tlshare::test::readAll(install + "/web book/reader.js"), std::string(5000, 'x'));
  EXPECT_NE(tlshare::test::readAll(folder + "/consent.ini").find("authoruserid="), std::string::npos);
  EXPECT_NE(tlshare::test::readAll(folder + "/finish.ini").find("readerJSpath=web book/reader.js"), std::string::npos);
  // The newline comes from the script's echo.
  EXPECT_EQ(tlshare::test::readAll(folder + "/finish.install"), install + "\n") << "<Custom> is the install folder";

  // Without --install-dir the book goes beside the program, in a folder named after the book.
  EXPECT_EQ(runInstalled(program, ""), 0);
  EXPECT_TRUE(fs::exists(folder + "/out/Trip to Rome/index.htm"));
  EXPECT_NE(runInstalled(program, "--install-dir '" + folder + "/a\"b'"), 0) << "a quote in the folder is refused";
  // The refusal has to come before the folder is made.
  EXPECT_FALSE(fs::exists(folder + "/a\"b"));
}

TEST_F(Autorun, TheExportedProgramInstallsHeadlessWithThePacksReaderPrograms) {
  const std::string folder = tomelo::test::makeTempDir("autorun-real");
  makeZip(folder + "/book.zip", {{"index.htm", "<p>start</p>"}, {"web book/keep.txt", "x"}});
  // The recording table is taken out so that the programs from the packs run instead of scripts.
  tomelo::package::setAutorunBuilder(nullptr);
  TDHTMLExportManager manager;
  ASSERT_TRUE(manager.buildAutorunPackage(info(folder)));
  const std::string install = folder + "/installed";
  // The reader programs keep their registry in a home of their own.
  EXPECT_EQ(runInstalled("env -u DISPLAY TOMELO_HOME='" + folder + "/home' XDG_DESKTOP_DIR='" + folder + "/Desktop' '" +
                             folder + "/out/Trip.bin",
                         "--install-dir '" + install + "'"),
            0);
  EXPECT_EQ(tlshare::test::readAll(install + "/index.htm"), "<p>start</p>");
  // book.zip has no reader.js, so the file can only have been made during the installation.
  const std::string script = tlshare::test::readAll(install + "/web book/reader.js");
  EXPECT_NE(script.find("var ReaderUser = \"{00000000-0000-0000-0000-000000000001}\";"), std::string::npos)
      << "a headless first install refuses tracking: " << script;
  EXPECT_NE(script.find("var WebBookID = \"{"), std::string::npos) << script;
  // The two shortcuts take their names from openshortcutname and desktopshortcutname in the second
  // program's parameter file.
  EXPECT_TRUE(fs::exists(install + "/Open the Web book.desktop"));
  EXPECT_TRUE(fs::exists(folder + "/Desktop/Trip to Rome.desktop"));
}

TEST_F(Autorun, TheStubStopsAtAFailingFirstProgramAndRefusesEntriesOutsideItsFolder) {
  const std::string folder = tomelo::test::makeTempDir("autorun-refuse");
  record.passOn = true;
  // The first program reports 1 in each run, so the second must not start in any of them.
  record.programs[8000] = readerProgram(folder, "consent", 1);
  record.programs[8500] = readerProgram(folder, "finish", 0);
  // Each case pairs the zip's entries with a path that must be missing after the run. From
  // run1/book, for example, "../escaped.htm" would land in run1.
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string mustNotExist;
  } cases[] = {
      {{{"index.htm", "ok"}}, folder + "/finish.install"},
      {{{"../escaped.htm", "bad"}}, folder + "/run1/escaped.htm"},
      {{{"/tmp/tomelo-absolute-escape.htm", "bad"}}, "/tmp/tomelo-absolute-escape.htm"},
      {{{"link@", folder + "/elsewhere"}}, folder + "/run3/book/link"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The numbers 0 to 3 follow the order of the cases; the paths with run1 and run3 above rely on
    // it, so a new case belongs at the end.
    const std::string run = folder + "/run" + std::to_string(n++);
    fs::create_directories(run);
    makeZip(folder + "/book.zip", c.entries);
    record.calls.clear();
    TDHTMLExportManager manager;
    ASSERT_TRUE(manager.buildAutorunPackage(info(folder)));
    // Removed before the run, so a file found afterwards can come only from this run.
    fs::remove(folder + "/finish.install");
    EXPECT_NE(runInstalled(folder + "/out/Trip.bin", "--install-dir '" + run + "/book'"), 0) << n;
    EXPECT_FALSE(fs::exists(folder + "/finish.install")) << "the second program never runs";
    // symlink_status looks at the link itself. The link's target does not exist, so a check that
    // followed it would miss a link that had been made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.mustNotExist))) << c.mustNotExist;
  }
}

}  // namespace
