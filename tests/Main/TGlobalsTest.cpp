// The program-wide start-up: the order of its steps and announcements, the packs' failures, and the shut-down.
#include "tests/Main/MainTestSupport.h"

#include "Main/TMainSplashScreen.h"
#include "Os/Utils/TGlobalResource.h"

using namespace tomelo::test;

namespace {

// Gives std::string::npos when the part does not occur at or after the given position, which is
// how inOrder notices a gap.
size_t positionIn(const std::string& text, const std::string& part, size_t from = 0) { return text.find(part, from); }

// The lines of the log in the order given, each after the one before.
testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    size_t found = positionIn(text, p, at);
    if (found == std::string::npos) return testing::AssertionFailure() << "missing or out of order: " << p;
    // The search goes on behind the whole match, so matches cannot overlap and a part listed twice
    // needs two occurrences. With "ab" and then "b" in "abb", the first is found at 0, the
    // position moves to 2, and the second is found at 2, not at 1. Text between the parts is
    // ignored.
    at = found + p.size();
  }
  return testing::AssertionSuccess();
}

using Start = MainStart;

// Here the network library is not registered: the network step reports it and ends the start.
TEST_F(Start, RunsItsStepsInOrderAndStopsAtAMissingNetworkLibrary) {
  allShipped();
  int safe = 0;
  EXPECT_FALSE(TGlobals::init(&safe));
  EXPECT_EQ(TGlobals::splashScreen(), nullptr);
  const std::vector<std::string> expected = {
      "Create",
      "AddTextArea versionNumberArea",
      "ShowText versionNumberArea: VERSION 2.0",
      "AddTextArea topArea",
      "ShowText topArea: Initializing default preferences",
      "ShowText topArea: Initializing language",
      "ShowText topArea: Initializing help",
      "ShowText topArea: Initializing look",
      "ShowText topArea: Initializing sound",
      "ShowText topArea: Initializing components",
      "ShowText topArea: Initializing network",
      "Destroy",  // the splash stays up over the message
  };
  EXPECT_EQ(TSplashScreen::Recorded(), expected);
  // The steps before the failing one keep their results: look and language stay loaded after init
  // has returned false, until exit frees them.
  EXPECT_TRUE(TGlobals::lookLoaded());
  EXPECT_EQ(TGlobals::languageCode(), "ENU");
  EXPECT_NE(boxTexts().find("Unable to load the following library :\r\nNetwork"), std::string::npos) << boxTexts();
  EXPECT_EQ(TGlobals::networkInit(), nullptr);

  TGlobals::exit();
  // Packs are freed in the reverse order of loading: Neutral, English, HiTech and Viraraver come
  // in, Viraraver goes first and Neutral last. Each line of the log is given as two parts because
  // the folder of the pack stands between them.
  EXPECT_TRUE(inOrder(logText(), {"Neutral.plr) loaded", "English.plr) loaded", "HiTech.plr) loaded", "Viraraver.plr) loaded",
                                  "free Library (", "Viraraver.plr)", "free Library (", "HiTech.plr)",
                                  "free Library (", "English.plr)", "free Library (", "Neutral.plr)"}))
      << logText();
  EXPECT_EQ(TGlobalResource().GetLibraryCount(), 0);
}

TEST_F(Start, ShutDownIsSafeWithoutAnyStart) {
  TGlobals::exit();
  // Each pack that is freed leaves such a line, so its absence means that exit found nothing to
  // free.
  EXPECT_EQ(logText().find("free Library"), std::string::npos);
  TGlobals::exit();
}

TEST_F(Start, WithoutTheNeutralPackTheProgramsOwnTextsAreShownAndNothingElseRuns) {
  packs("Interface\\Language", {shippedPack("Languages/English.plr")});
  // The look is supplied although the start never gets to it. Otherwise the check that no look was
  // loaded would pass merely because there was no pack.
  shippedLook();
  int safe = 0;
  EXPECT_FALSE(TGlobals::init(&safe));
  const auto boxes = tomelo::headless::Recorded();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().text.find("The following neutral language file: Neutral.plr could not be loaded."),
            std::string::npos)
      << boxes.back().text;
  const auto splash = TSplashScreen::Recorded();
  ASSERT_FALSE(splash.empty());
  EXPECT_EQ(splash.back(), "Destroy");
  // The last entry is the closing Destroy, so the one before it is the last announcement: the
  // language step was reached and no later one.
  EXPECT_EQ(splash[splash.size() - 2], "ShowText topArea: Initializing language");
  EXPECT_FALSE(TGlobals::lookLoaded());
  TGlobals::exit();
}

// One row of the test below. The two flags tell which packs are supplied, and the last
// announcement tells how far the start got. The name becomes part of the test's name, so it may
// hold letters and digits only.
struct PackFailure {
  const char* name;
  bool look;
  bool sound;
  const char* message;
  const char* lastAnnouncement;
};

class PackFailures : public MainStart, public testing::WithParamInterface<PackFailure> {};

// A missing look ends the start-up; a missing sound pack is reported and the start-up goes on.
TEST_P(PackFailures, AreReportedAndEndTheStartOnlyWhenFatal) {
  const PackFailure& c = GetParam();
  // The languages are supplied in both rows, so the start cannot end before it comes to the look.
  shippedLanguages();
  if (c.look) shippedLook();
  else packs("Interface\\Skin", {});
  if (c.sound) shippedSound();
  else packs("Interface\\Sound", {});
  int safe = 0;
  // Init returns false in both rows, since a start that survives the missing sound still ends at
  // the network step. The message and the last announcement are what tell the two rows apart.
  EXPECT_FALSE(TGlobals::init(&safe));
  EXPECT_NE(boxTexts().find(c.message), std::string::npos) << boxTexts();
  std::string last;
  // A find at position 0 picks the lines that begin with the prefix, and 18 is the prefix's
  // length: "ShowText topArea: Initializing look" gives "Initializing look". Later lines overwrite
  // earlier ones, so the last announcement remains; version texts and Destroy are passed over.
  for (const std::string& line : TSplashScreen::Recorded())
    if (line.rfind("ShowText topArea: ", 0) == 0) last = line.substr(18);
  EXPECT_EQ(last, c.lastAnnouncement);
  EXPECT_EQ(TGlobals::lookLoaded(), c.look);
  TGlobals::exit();
}

INSTANTIATE_TEST_SUITE_P(Packs, PackFailures,
                         testing::Values(PackFailure{"NoLook", false, true, "Unable to find Look And Feels location",
                                                     "Initializing look"},
                                         PackFailure{"NoSound", true, false, "Unable to find Sound And Feels Dll",
                                                     "Initializing network"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Start, ALookPackWithoutItsStartUpRecordsEndsTheStartNamingTheFirstOneMissing) {
  shippedLanguages();
  shippedSound();
  // The folder starts empty and then receives the broken pack under the name of the shipped look,
  // so it is found like the real one and fails only for what it lacks.
  const std::string looks = packs("Interface\\Skin", {});
  std::filesystem::copy_file(mainPack("MainBrokenLook"), looks + "/HiTech.plr");
  int safe = 0;
  EXPECT_FALSE(TGlobals::init(&safe));
  EXPECT_NE(boxTexts().find("BOOK_STYLE_NUMBER"), std::string::npos) << boxTexts();
  EXPECT_FALSE(TGlobals::lookLoaded());
  TGlobals::exit();
}

TEST_F(Start, APreferredLanguageWithoutPackFallsBackAndNamesBothLanguages) {
  shippedLanguages();
  TPreferences("Interface\\Language").SetInt("LangId", 0x040C);  // French, which has no pack here
  // The preference has to be written before this call, which reads it. Falling back to another
  // language is reported but still counts as success.
  ASSERT_TRUE(TGlobals::initLanguage());
  const std::string boxes = boxTexts();
  EXPECT_NE(boxes.find("French"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("English"), std::string::npos) << boxes;
  // Only the language step ran, so the test frees the packs itself instead of going through exit.
  TGlobals::freeResourceLibraries();
}

TEST_F(Start, HelpNamesFollowTheLanguageAndAMissingHelpFileIsOnlyAWarning) {
  shippedLanguages();
  ASSERT_TRUE(TGlobals::initLanguage());
  // Boxes of the language step are dropped, so the warning checked below can only come from
  // initHelp.
  tomelo::headless::ClearRecorded();
  TGlobals::initHelp();
  const std::string folder = programFolder() + "/";
  // The paths are set even though the file is missing. The ENU in each name is the code of the
  // language loaded before, so initLanguage has to run first.
  EXPECT_EQ(std::string(app.getHelpPath()), folder + "TomeloHelpENU.chm");
  EXPECT_STREQ(app.m_pszHelpFilePath, (folder + "TomeloHelpENU.chm").c_str());
  ASSERT_NE(app.getTopicsPopupPath(), nullptr);
  EXPECT_STREQ(app.getTopicsPopupPath(), (folder + "TomeloHelpENU.chm::/TopicsENU.txt").c_str());
  EXPECT_EQ(std::string(app.getGettingStartedPath()), folder + "GettingStartedENU.chm");
  EXPECT_NE(boxTexts().find("The help file " + folder + "TomeloHelpENU.chm cannot be found."), std::string::npos)
      << boxTexts();
  TGlobals::freeResourceLibraries();
}

class HelpStyle : public MainStart {
 protected:
  void SetUp() override {
    target = programFolder() + "/TomeloHelpTest.chm";
    // A help file left by an earlier run would count as already written, so each test starts
    // without one.
    std::filesystem::remove(target);
    looks = packs("Interface\\Skin", {shippedPack("Skins/HiTech.plr")});
    ASSERT_TRUE(TGlobals::loadResourceLibrary(mainPack("MainHelp").c_str(), 1));
  }
  void TearDown() override {
    TGlobals::freeResourceLibraries();
    std::filesystem::remove(target);
  }
  // Reads the bytes unchanged. A file that cannot be opened gives an empty string rather than an
  // error.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string contents() const { return read(target); }
  // Cuts the file down to seven bytes, so only a complete rewrite can match the expected contents
  // again. The stream closes at the end of the statement, before the next step looks at the file.
  void scribble() const { std::ofstream(target, std::ios::binary) << "changed"; }
  std::string target, looks;
};

TEST_F(HelpStyle, TheHelpFileIsWrittenWholeAgainAfterALookChangeOrADeletionOnly) {
  const std::string expected = read(sourceDir() + "/tests/Main/packs/Help8192.bin");
  // Guards the reference itself: if it could not be read it would be empty, and a help file that
  // was never written would then compare equal.
  ASSERT_EQ(expected.size(), 8192u);

  TGlobals::initHelpStyle();  // first start: no style remembered
  EXPECT_EQ(contents(), expected);
  CString style;
  EXPECT_EQ(TPreferences("HtmlHelp").GetString("CurrentStyle", style), 0);
  EXPECT_EQ(style, "HiTech");

  scribble();
  TGlobals::initHelpStyle();  // same look, the file is there: left alone
  EXPECT_EQ(contents(), "changed");

  // Only the remembered name changes, not the look, which is enough to make the two differ. The
  // file still holds "changed" from before, so the match below proves that it was written again.
  TPreferences("HtmlHelp").SetString("CurrentStyle", CString("Classic"));
  TGlobals::initHelpStyle();  // another look since
  EXPECT_EQ(contents(), expected);

  std::filesystem::remove(target);
  TGlobals::initHelpStyle();  // deleted
  EXPECT_EQ(contents(), expected);
}

TEST_F(HelpStyle, AHelpFileNameThatLeavesTheProgramFolderStopsTheStep) {
  // The pack from SetUp also supplies a help file, so it is freed first and the name can only come
  // from the pack loaded next.
  TGlobals::freeResourceLibraries();
  ASSERT_TRUE(TGlobals::loadResourceLibrary(mainPack("MainBadHelpName").c_str(), 1));
  TGlobals::initHelpStyle();
  EXPECT_FALSE(std::filesystem::exists(programFolder() + "/../Escaped.chm"));
}

}  // namespace
