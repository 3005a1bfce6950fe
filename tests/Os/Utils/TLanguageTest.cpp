// Language selection: the preferred language, its fallbacks and the emergency mode.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TTomeloRessources.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace {

// Fixture for the language choice, which depends on three inputs: the packs installed, the stored
// LangId and the user's locale. Tests set all the inputs they need before the first question to
// TLanguage, because the answer is then kept for the run.
class LanguageTest : public tomelo::test::PackTest {
 protected:
  // The user's own language comes from the POSIX locale.
  static void userLocale(const char* name) {
    // LC_ALL and LC_MESSAGES take precedence over LANG, so one left over from the shell would hide
    // the name set here.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", name, 1);
  }
  static TPreferences prefs() { return TPreferences("Interface\\Language"); }
  static int langId() {
    // Starts at -1, which no test stores, so that a preference that was not read can be told from
    // a real identifier.
    int id = -1;
    prefs().GetInt("LangId", id);
    return id;
  }
};

// One row of the table: the packs installed, the stored identifier and the locale go in, and the
// last three fields are the expected answers. The name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct Selection {
  const char* name;
  std::vector<std::string> packs;
  int langId;  // -1: the preference is absent, a first run
  const char* userLocale;
  bool found;
  const char* mnemonic;
  bool emergency;
};

class LanguageSelection : public LanguageTest, public testing::WithParamInterface<Selection> {};

}  // namespace

TEST_P(LanguageSelection, ChoosesAndFallsBack) {
  const Selection& s = GetParam();
  userLocale(s.userLocale);
  useLanguages(s.packs);
  // A negative identifier is not stored at all, which leaves the preference absent as on a first
  // run.
  if (s.langId >= 0) prefs().SetInt("LangId", s.langId);
  CString mnemonic;
  EXPECT_EQ(TLanguage::GetPreferedUserMnemoLanguage(mnemonic), s.found);
  EXPECT_STREQ(mnemonic, s.mnemonic);
  EXPECT_EQ(TLanguage::IsOnEmergencyMode(), s.emergency);
}

// German, 0x0407, has no pack in these rows, so the choice falls to the user's language, then
// English, then another installed one. The emergency flag tells that a stored language was
// replaced: the last row also ends in ENU, but with nothing stored it stays false. A single pack
// without the neutral one is no fallback, and DEU is then returned as not found.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageSelection,
    testing::Values(
        Selection{"PreferredFrench", {"UtilsNeu", "UtilsFra", "UtilsEnu"}, 0x040C, "en_US.UTF-8", true, "FRA", false},
        Selection{"GermanFallsBackToTheUsersLanguage", {"UtilsNeu", "UtilsFra", "UtilsEnu"}, 0x0407, "fr_FR", true,
                  "FRA", true},
        Selection{"GermanFallsBackToEnglish", {"UtilsNeu", "UtilsEnu"}, 0x0407, "it_IT", true, "ENU", true},
        Selection{"AnyOtherLanguage", {"UtilsNeu", "UtilsIta"}, 0x0407, "de_DE", true, "ITA", true},
        Selection{"OnePackCannotStandIn", {"UtilsIta"}, 0x0407, "de_DE", false, "DEU", false},
        Selection{"UnknownIdentifierIsTheUsersLanguage", {"UtilsNeu", "UtilsEnu"}, 0x7777, "en_US", true, "ENU",
                  false},
        Selection{"FirstRunFallbackIsNoEmergency", {"UtilsNeu", "UtilsEnu"}, -1, "de_DE", true, "ENU", false}),
    [](const testing::TestParamInfo<Selection>& info) { return std::string(info.param.name); });

TEST_F(LanguageTest, FallbackRecordsTheUnsafeLanguageAndThePacksTranslation) {
  userLocale("en_US");
  useLanguages({"UtilsNeu", "UtilsEnu"});
  prefs().SetInt("LangId", 0x0407);
  CString mnemonic, name;
  ASSERT_TRUE(TLanguage::GetPreferedUserMnemoLanguage(mnemonic));
  // The "unsafe" language is the one that was asked for and could not be used, not the one that
  // replaced it.
  EXPECT_STREQ(TLanguage::GetUnsafeLanguage(), "German (Germany)");
  // The low half, 0x0409, is the language chosen; the high half comes from the translation
  // recorded in the pack. Code that compares LangId with a plain identifier must therefore look at
  // the low half.
  EXPECT_EQ(langId(), 0x04B00409);
  EXPECT_TRUE(TLanguage::GetPreferedUserLanguage(name));
  EXPECT_STREQ(name, "English (United States)");
  CString path;
  EXPECT_TRUE(TLanguage::GetCurrentLanguageDllPath(path));
  EXPECT_NE(std::string(path).find("/UtilsEnu.plr"), std::string::npos) << path;
}

TEST_F(LanguageTest, FirstRunWritesThePreferences) {
  userLocale("fr_FR.UTF-8");
  useLanguages({"UtilsNeu", "UtilsFra"});
  // Removed so that the folder read back below can only have been written by InitPreference.
  prefs().Remove("RelativePath");
  // The catalogue has already been pointed at its folder, so only the preferences change.
  TLanguagesInfo().GetNb();
  EXPECT_EQ(TLanguage::InitPreference(), 0x040Cu);
  CString folder;
  EXPECT_TRUE(TLanguage::GetCurrentLanguageRelativeDllPath(folder));
  EXPECT_STREQ(folder, "Languages");
  // No pack translation is added here: the first run stores the bare identifier with a high half
  // of zero.
  EXPECT_EQ(langId(), 0x040C);
}

TEST_F(LanguageTest, ANewLanguageWaitsForTheNextStart) {
  userLocale("en_US");
  useLanguages({"UtilsNeu", "UtilsFra", "UtilsEnu"});
  prefs().SetInt("LangId", 0x0409);
  CString mnemonic;
  // This first question settles the language for the run, which is what the last check depends on.
  ASSERT_TRUE(TLanguage::GetPreferedUserMnemoLanguage(mnemonic));
  // There is no Italian pack, so the call is refused and must leave the stored identifier alone.
  EXPECT_FALSE(TLanguage::SetCurrentLanguage(CString("ITA")));
  EXPECT_EQ(langId(), 0x0409);
  // Mnemonics match without regard to case. The preference changes at once, while the language in
  // use remains ENU.
  EXPECT_TRUE(TLanguage::SetCurrentLanguage(CString("fra")));
  EXPECT_EQ(langId(), 0x04E4040C);
  ASSERT_TRUE(TLanguage::GetPreferedUserMnemoLanguage(mnemonic));
  EXPECT_STREQ(mnemonic, "ENU");
}

TEST_F(LanguageTest, PackPathsByMnemonic) {
  useLanguages({"UtilsEnu"});
  // The initial text shows two different rules on failure: the lookup by mnemonic leaves the path
  // as it was, the one for the neutral pack empties it.
  CString path("kept");
  EXPECT_FALSE(TLanguage::GetLanguageDllPathFromMnemo(CString("FRA"), path));
  EXPECT_STREQ(path, "kept");
  EXPECT_FALSE(TLanguage::GetNeutralLanguageDllPath(path));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_TRUE(TLanguage::GetLanguageDllPathFromMnemo(CString("enu"), path));
  EXPECT_FALSE(path.IsEmpty());
}

TEST_F(LanguageTest, MnemonicsAndCountryFromTheSystem) {
  userLocale("fr_FR");
  CString mnemonic("x"), country;
  EXPECT_TRUE(TLanguage::ConvertIdToMnemo(0x0410, mnemonic));
  EXPECT_STREQ(mnemonic, "ITA");
  // An unknown identifier also clears the result, so "ITA" from the call before cannot be taken
  // for its answer.
  EXPECT_FALSE(TLanguage::ConvertIdToMnemo(0x7777, mnemonic));
  EXPECT_TRUE(mnemonic.IsEmpty());
  // The country comes from the territory part of the locale, the FR in fr_FR.
  EXPECT_TRUE(TLanguage::GetOSCountryFullName(country));
  EXPECT_STREQ(country, "France");
}
