// The export engines over the recording kit: the calls and options in order, the kit's folder, the library
// report, the extra files in the "Filter" cache and the callback's answers.
#include <dlfcn.h>

#include <filesystem>
#include <regex>

#include "Net/MimeFilter/THTMLExportEngine.h"
#include "Net/MimeFilter/TImageExportEngine.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Net/MimeFilter/FilterFixture.h"
#include "tests/support/TestHome.h"

namespace fs = std::filesystem;

namespace filtertest {
namespace {

using EngineTest = FilterTest;

// Runs the HTML and image export engines against a conversion kit that only records, then compares
// its journal, the files written and the cache entries with what is expected. A test writes a
// small source file into work_, calls exportFile and reads the kit's state through its FakeKit*
// functions. That state belongs to the loaded library, so a test that scripts the kit before
// making an engine also keeps it loaded until TearDown. The journal is often read while the engine
// still lives, because destroying it adds DADeInit.
std::string insoPath() {
  TRegKey key;
  CString value;
  if (key.Open(HKEY_LOCAL_MACHINE, kKitRegistryKey, KEY_READ) != ERROR_SUCCESS) return "<none>";
  return key.QueryValue(value, kKitRegistryValue) == ERROR_SUCCESS ? std::string(value) : "<none>";
}

// Returns void because ASSERT_EQ needs it; a failed assertion leaves this helper only, and the
// calling test goes on.
void setInsoPath(const std::string& path) {
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kKitRegistryKey), ERROR_SUCCESS);
  key.SetValue(path.c_str(), kKitRegistryValue);
}

// The journal with the run's own paths replaced by names.
std::string journalOf(const std::string& journal, const std::string& source) {
  // The path serves as a regular expression, so its dot matches any character; a path with other
  // special characters would have to be escaped first.
  std::string out = std::regex_replace(journal, std::regex(source), "SOURCE");
  // The last number is the callback data the engine passed, which changes from run to run and so
  // becomes N.
  out = std::regex_replace(out, std::regex("EXOpenExport 0x11 1101 2 [0-9]+"), "EXOpenExport 0x11 1101 2 N");
  // The kit logs a value that is not four bytes long as its size, not its content, and the size is
  // masked here.
  return std::regex_replace(out, std::regex("DASetOption 0x22 3 text:[0-9]+"), "DASetOption 0x22 3 TEMPLATE");
}

// The fake kit hands out 0x11 for the document and 0x22 for the export, so the handle in a
// DASetOption line tells whether the option was set before or after EXOpenExport. The comparison
// covers the whole journal: an added, dropped or reordered call fails the test. It ends at
// DACloseDocument because the engine is still alive when the journal is read.
TEST_F(EngineTest, ExportCallsTheKitInOrderWithTheOptionsAndTheirValues) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  THTMLExportEngine engine;
  EXPECT_EQ(engine.exportFile(source.c_str(), (work_ + "/out.html").c_str(), ""), 0);
  EXPECT_EQ(journalOf(journal(), source),
            "DAInit\n"
            "DAOpenDocument 2 SOURCE 0\n"
            "DASetOption 0x11 2 4002\n"
            "DASetOption 0x11 32 0\n"
            "EXOpenExport 0x11 1101 2 N\n"
            "DASetOption 0x22 7 10\n"
            "DASetOption 0x22 6 1503\n"
            "DASetOption 0x22 17 1\n"
            "DASetOption 0x22 18 100\n"
            "DASetOption 0x22 3 TEMPLATE\n"
            "DASetOption 0x22 1 524545\n"
            "DASetOption 0x22 31 1\n"
            "DASetOption 0x22 30 1\n"
            "DASetOption 0x22 27 0\n"
            "EXRunExport 0x22\n"
            "EXCloseExport 0x22\n"
            "DACloseDocument 0x11\n");
  EXPECT_EQ(readFile(work_ + "/out.html"), "<html>main page</html>") << "the main file moved to the destination";
}

// The engine sits in an inner block so that its destructor runs before the last checks, while the
// list of new files is declared outside to survive it.
TEST_F(EngineTest, TheTemplateFileIsMadeOnceReusedAndDeletedWithTheEngine) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  kit<void (*)()>("FakeKitReset")();  // holds the kit, whose journal outlives the engine
  auto before = temporaryFiles();
  std::vector<std::string> made;
  {
    THTMLExportEngine engine;
    ASSERT_EQ(engine.exportFile(source.c_str(), (work_ + "/a.html").c_str(), ""), 0);
    // Taken after the export has ended, so other working files must be gone by now; one left
    // behind would make the count of new files two.
    auto afterFirst = temporaryFiles();
    ASSERT_EQ(engine.exportFile(source.c_str(), (work_ + "/b.html").c_str(), ""), 0);
    EXPECT_EQ(temporaryFiles(), afterFirst) << "the second export makes no new template";
    for (auto& f : afterFirst)
      if (std::find(before.begin(), before.end(), f) == before.end()) made.push_back(f);
    // Has to be an ASSERT, since made[0] is read both here and after the block.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(readFile(made[0]).find("{{repeat Sections}}"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(made[0]));
  EXPECT_NE(journal().find("DADeInit"), std::string::npos) << "the destructor stops the kit";
}

// Each round stores a different folder in the registry, exports, and expects the engine to have
// used the kit in the program folder and to have written that folder back.
TEST_F(EngineTest, TheKitIsFoundBelowTheProgramFolderAndAFolderOutsideItIsIgnored) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  std::string outside = tomelo::test::makeTempDir("elsewhere");
  // The outside folder gets a full copy of the kit, so only its location can be the reason for
  // passing it over.
  for (auto& e : fs::directory_iterator(kitFolder_)) fs::copy_file(e.path(), outside + "/" + e.path().filename().string());
  // The third path begins with the program folder as text but climbs out of it:
  // /t/program/Modules/../../elsewhere resolves to /t/elsewhere. A plain prefix comparison would
  // accept it.
  for (const std::string& stored : {std::string("<none>"), outside, programFolder_ + "/Modules/../../" +
                                                                       fs::path(outside).filename().string()}) {
    SCOPED_TRACE(stored);
    TRegKey().Create(HKEY_LOCAL_MACHINE, kKitRegistryKey);
    if (stored != "<none>") setInsoPath(stored);
    THTMLExportEngine engine;
    EXPECT_EQ(engine.exportFile(source.c_str(), (work_ + "/out.html").c_str(), ""), 0);
    // The stored path is compared in canonical form, with links and dot segments resolved.
    EXPECT_EQ(insoPath(), fs::canonical(kitFolder_).string());
    // Removes the value the engine wrote, which would otherwise be the starting point of the next
    // round.
    RegDeleteKey(HKEY_LOCAL_MACHINE, kKitRegistryKey);
  }
}

// Nothing here may call kit() or journal(): they load SCCUT.DLL and hold it until TearDown, and
// the check that it was freed would then fail.
TEST_F(EngineTest, AMissingLibraryIsReportedWithItsPathAndTheLoadedOnesAreFreed) {
  fs::remove(kitFolder_ + "/SCCFA.DLL");
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  // Drops message boxes recorded earlier, so the count of one below belongs to this export.
  tomelo::headless::ClearRecorded();
  THTMLExportEngine engine;
  EXPECT_EQ(engine.exportFile(source.c_str(), (work_ + "/out.html").c_str(), ""), 1);
  auto shown = tomelo::headless::Recorded();
  ASSERT_EQ(shown.size(), 1u);
  std::string text = std::regex_replace(shown[0].text, std::regex("\r\n"), "\n");  // the box's own line ends
  EXPECT_NE(text.find("Unable to load the following library :\n" + fs::canonical(kitFolder_).string() +
                               "/SCCFA.DLL\nPlease try again"),
            std::string::npos)
      << ::testing::PrintToString(shown[0].text);
  // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process, so
  // null means the engine released it.
  for (const char* name : {"SCCUT.DLL", "SCCCH.DLL"})
    EXPECT_EQ(dlopen((kitFolder_ + "/" + name).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << name << " still loaded";
  EXPECT_FALSE(engine.isInitialized());
}

// The two DAInit lines come from the two engines: the HTML engine exports twice but starts the kit
// once. No DAOpenDocument follows, so the empty paths were turned down before the kit was asked to
// open anything.
TEST_F(EngineTest, EmptyPathsFailWithoutOpeningAnything) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  THTMLExportEngine engine;
  EXPECT_EQ(engine.exportFile("", (work_ + "/out.html").c_str(), ""), 1);
  EXPECT_EQ(engine.exportFile(source.c_str(), "", ""), 1);
  TImageExportEngine image;
  EXPECT_EQ(image.exportFile("", (work_ + "/out.gif").c_str(), ""), 1);
  EXPECT_EQ(journal(), "DAInit\nDAInit\n");
}

// The fake kit sets the handle even when the call answers 7, so the journal shows whether the
// engine closes after a failed open. With DACloseDocument failing, the page has already been
// written, yet the export still counts as failed and nothing may appear at the destination.
TEST_F(EngineTest, FailingKitCallsEndTheExportWithOneAndCloseWhatWasOpened) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  struct Case {
    const char* failing;
    const char* lastCalls;
  } cases[] = {
      {"DAOpenDocument", "DAOpenDocument 2 SOURCE 0\nDACloseDocument 0x11\n"},
      {"EXOpenExport", "EXOpenExport 0x11 1101 2 N\nEXCloseExport 0x22\nDACloseDocument 0x11\n"},
      {"DACloseDocument", "EXCloseExport 0x22\nDACloseDocument 0x11\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // The reset clears the failing call too, so it has to come before failKit; it also drops the
    // DADeInit of the previous round's engine.
    kit<void (*)()>("FakeKitReset")();
    failKit(c.failing);
    THTMLExportEngine engine;
    EXPECT_EQ(engine.exportFile(source.c_str(), (work_ + "/out.html").c_str(), ""), 1);
    std::string j = journalOf(journal(), source);
    // Compares only the end of the journal; the minimum keeps the start position from wrapping
    // below zero when the journal is shorter than the expected text.
    EXPECT_EQ(j.substr(j.size() - std::min(j.size(), std::strlen(c.lastCalls))), c.lastCalls) << j;
    EXPECT_FALSE(fs::exists(work_ + "/out.html"));
  }
}

// The kit throws after logging EXRunExport and before it asks the callback or writes the page. The
// export must still answer 0 and close both handles.
TEST_F(EngineTest, AnExceptionThroughTheRunIsDropped) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  THTMLExportEngine engine;
  kit<void (*)(int)>("FakeKitThrowInRun")(1);
  EXPECT_EQ(engine.exportFile(source.c_str(), (work_ + "/out.html").c_str(), ""), 0);
  EXPECT_NE(journal().find("EXCloseExport 0x22\nDACloseDocument 0x11\n"), std::string::npos);
}

// Failure is set on DACloseDocument, the last call, so both pictures have been handed out by then
// and the engine has to take their entries back.
TEST_F(EngineTest, PicturesBecomeCommittedFilterEntriesBesideTheDocumentAndGoWhenTheExportFails) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  const uint32_t formats[] = {kKitFormatGif, kKitFormatJpeg};
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "succeeding");
    kit<void (*)()>("FakeKitReset")();
    kit<void (*)(const uint32_t*, int)>("FakeKitPictures")(formats, 2);
    if (fail) failKit("DACloseDocument");
    THTMLExportEngine engine;
    EXPECT_EQ(engine.exportFile(source.c_str(), (work_ + "/out.html").c_str(), "http://example.com/docs/a.doc"),
              fail ? 1 : 0);
    auto count = kit<int (*)()>("FakeKitAnswerCount")();
    // One question for the main file and one for each of the two pictures. FakeKitAnswer throws on
    // an index out of range, so a wrong count must stop the test here.
    ASSERT_EQ(count, 3);
    // The line holds answer 50, name kind 0, an empty path and an empty URL, hence the two spaces
    // at the end.
    EXPECT_EQ(std::string(kit<const char* (*)(int)>("FakeKitAnswer")(0)), "50 0  ") << "the main file is the kit's";
    for (int i = 1; i < 3; ++i) {
      // Must be a named string that outlives the match, because smatch keeps iterators into it.
      std::string answer = kit<const char* (*)(int)>("FakeKitAnswer")(i);
      std::smatch m;
      const char* ext = i == 1 ? "gif" : "jpg";
      ASSERT_TRUE(std::regex_match(answer, m, std::regex(std::string("0 2 (/.+) (pelinor:\\(id=[0-9a-y]+\\)http://example\\.com/docs/"
                                                                     "[A-Za-z0-9_]{6}\\.") + ext + ")")))
          << answer;
      if (fail) {
        EXPECT_FALSE(hasEntry(m[2])) << m[2];
      } else {
        EXPECT_EQ(cachedBody(m[2]), "picture bytes");
        EXPECT_EQ(cachedHeader(m[2], "Content-Type"), i == 1 ? "image/gif" : "image/jpeg");
      }
    }
  }
}

// Only a new picture with a parent and the file-done command are answered 0; a file without a
// parent, a style file and the two other commands get 50.
TEST_F(EngineTest, TheCallbacksAnswerEachCommand) {
  std::string source = work_ + "/doc.rtf";
  writeFile(source, "{\\rtf1 text}");
  struct Case {
    uint32_t command;
    KITHANDLE parent;
    uint32_t association;
    KITERR html, image;
  } cases[] = {
      {kKitCmdNewFile, 0, kKitAssocPicture, 50, 50},  {kKitCmdNewFile, 1, kKitAssocStyle, 50, 50},
      {kKitCmdNewFile, 1, kKitAssocPicture, 0, 0},    {kKitCmdFileDone, 1, kKitAssocPicture, 0, 0},
      {0x103, 1, kKitAssocPicture, 50, 50},           {0x114, 1, kKitAssocPicture, 50, 50},
  };
  THTMLExportEngine html;
  // The export is needed first, since the kit learns the callback and its data in EXOpenExport.
  // The engine then stays alive while the questions are asked.
  ASSERT_EQ(html.exportFile(source.c_str(), (work_ + "/out.html").c_str(), ""), 0);
  auto ask = kit<KITERR (*)(uint32_t, KITHANDLE, uint32_t, uint32_t)>("FakeKitAsk");
  // On failure the command is printed in decimal, so 0x103 shows as 259.
  for (const Case& c : cases) EXPECT_EQ(ask(c.command, c.parent, c.association, kKitFormatGif), c.html) << c.command;
  TImageExportEngine image;
  // This export replaces the callback the kit holds, so the same questions now reach the image
  // engine.
  ASSERT_EQ(image.exportFile(source.c_str(), (work_ + "/out.gif").c_str(), ""), 0);
  for (const Case& c : cases) EXPECT_EQ(ask(c.command, c.parent, c.association, kKitFormatGif), c.image) << c.command;
}

// The callback names the destination itself as the picture's path, so the kit writes the picture
// straight there.
TEST_F(EngineTest, TheImageEngineLeavesThePictureAtTheDestinationAndNoPage) {
  std::string source = work_ + "/pic.bmp";
  writeFile(source, "BM....");
  const uint32_t formats[] = {kKitFormatGif};
  kit<void (*)(const uint32_t*, int)>("FakeKitPictures")(formats, 1);
  auto before = temporaryFiles();
  std::string destination = work_ + "/pic.gif";
  {
    TImageExportEngine engine;
    EXPECT_EQ(engine.exportFile(source.c_str(), destination.c_str(), "http://example.com/pic.bmp"), 0);
    EXPECT_EQ(readFile(destination), "picture bytes");
    // Answer 0 is the main file's, so the picture's is at index 1.
    EXPECT_EQ(std::string(kit<const char* (*)(int)>("FakeKitAnswer")(1)),
              "0 2 " + destination + " file://" + destination);
    auto after = temporaryFiles();
    for (auto& f : after) {
      // Only files that appeared during the export matter; what was in the folder before is
      // skipped.
      if (std::find(before.begin(), before.end(), f) != before.end()) continue;
      EXPECT_EQ(readFile(f).find("main page"), std::string::npos) << f << " is the page";
    }
  }
}

}  // namespace
}  // namespace filtertest
