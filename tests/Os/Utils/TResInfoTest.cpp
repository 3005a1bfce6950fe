// Version blocks of packs and of the program, and the rules that accept or refuse a pack.
#include <gtest/gtest.h>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPartnerInfos.h"
#include "Os/Utils/TResInfo.h"
#include "Resources/ProductInfo.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace {

using tomelo::test::utilsPack;

// A pack record with chosen fields, for the rules alone.
struct Pack : TResInfo {
  // The defaults are an open partner list and this build's maker, so a row that leaves them out
  // tests only its name, type and version.
  Pack(const char* name, int type, int major, int minor, const char* partners = "*",
       const char* company = TOMELO_COMPANY_NAME) {
    m_productName = name;
    m_type = type;
    m_version[0] = major;
    m_version[1] = minor;
    m_authorizedPartners = partners;
    m_companyName = company;
  }
};

// With the branding module registered the author partner is this build's, "Tomelo", whose root
// partner is "Tome".
class AcceptanceTest : public tomelo::test::PackTest {
 protected:
  void SetUp() override { registerBranding(); }
};

}  // namespace

// The expected values come from the pack file's version block. The low word of the translation,
// 0x0409, is the language that the abbreviation and the language name are derived from.
TEST(PackVersionBlock, FieldsOfALookPack) {
  TResInfo pack(utilsPack("UtilsRetro").c_str());
  EXPECT_EQ(pack.GetType(), TResInfo::eSkin);
  EXPECT_EQ(pack.GetMajorVersion(), 2);
  EXPECT_EQ(pack.GetMinorVersion(), 1);
  EXPECT_EQ(pack.GetThirdVersion(), 0);
  EXPECT_STREQ(pack.GetProductName(), "Retro");
  EXPECT_STREQ(pack.GetCompanyName(), TOMELO_COMPANY_NAME);
  EXPECT_STREQ(pack.GetComments(), "A look of old");
  EXPECT_STREQ(pack.GetAuthorizedPartners(), "*");
  EXPECT_EQ(std::string(pack.GetFilePath()), utilsPack("UtilsRetro"));
  EXPECT_EQ(pack.GetTranslation(), 0x04B00409u);
  EXPECT_STREQ(pack.GetLanguageAbbreviation(), "ENU");
  EXPECT_STREQ(pack.GetLanguageName(), "English (United States)");
  EXPECT_EQ(pack.GetMinimalLookMajorVersion(), 0) << "a typed block's minimal versions are not read";
}

// The program's own block has no pack type, and it is the one that supplies the minimal pack
// versions. These are 2.0 for looks, languages and sounds alike, the limit the acceptance tests
// below work against.
TEST(PackVersionBlock, ProgramBlockCarriesTheMinimalVersionsAndNoType) {
  TAppInfo app;
  EXPECT_EQ(app.GetType(), TResInfo::eUnknown);
  EXPECT_EQ(app.GetMajorVersion(), 2);
  EXPECT_EQ(app.GetMinorVersion(), 0);
  EXPECT_EQ(app.GetThirdVersion(), 1);
  EXPECT_EQ(app.GetFourthVersion(), 0);
  for (auto [major, minor] : {std::pair{app.GetMinimalLookMajorVersion(), app.GetMinimalLookMinorVersion()},
                              {app.GetMinimalLanguageMajorVersion(), app.GetMinimalLanguageMinorVersion()},
                              {app.GetMinimalSoundMajorVersion(), app.GetMinimalSoundMinorVersion()}}) {
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
  }
  EXPECT_EQ(std::string(app.GetPath()), tomelo::test::programFolder());
}

// Covers no path, a missing file and a file that exists but is no module. The constructor reports
// no error, so callers recognise a failed read by the empty names and the zero version; such a
// pack is also refused by isCompatible.
TEST(PackVersionBlock, UnreadableFilesLeaveTheInitialValues) {
  for (const char* path : {static_cast<const char*>(nullptr), "/nonexistent/Pack.plr", "/etc/hostname"}) {
    TResInfo pack(path);
    EXPECT_TRUE(pack.GetProductName().IsEmpty()) << (path ? path : "null");
    EXPECT_TRUE(pack.GetFilePath().IsEmpty());
    EXPECT_EQ(pack.GetMajorVersion(), 0);
    EXPECT_FALSE(pack.isCompatible());
  }
}

// The lists keep the text of the block, blanks included: "HiTech, Retro" is not split or trimmed
// when it is read.
TEST(PartnerLists, ReadFromTheBrandingBlockOnly) {
  TPartnerInfos partner;
  partner.Init(utilsPack("UtilsPartnerLists").c_str());
  EXPECT_STREQ(partner.GetAuthorizedLooks(), "HiTech, Retro");
  EXPECT_STREQ(partner.GetAuthorizedLanguages(), "ENU");
  EXPECT_STREQ(partner.GetAuthorizedSounds(), "*");
  EXPECT_TRUE(partner.GetProductName().IsEmpty()) << "the pack fields are not read";
}

// A list is split at commas and blanks around an item are ignored, but the item must match as a
// whole and in case: "ABCD" is not in "XABCD" or "abcd". An empty item is never a member, not even
// of "A,,B". A list is open only if it is empty or a lone "*"; "*,ABCD" is closed.
TEST(PartnerLists, MembershipComparesWholeItems) {
  struct Case {
    const char* item;
    const char* list;
    bool member;
  } cases[] = {
      {"ABCD", "ABCD,EFGH", true},   {"ABCD", "EFGH,ABCD", true}, {"ABCD", "XABCD", false},
      {"ABCD", "ABCDE,ABCD", true},  {"ABCD", " EFGH , ABCD ", true}, {"ABCD", "abcd", false},
      {"", "A,,B", false},           {"ABCD", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tomelo::IsListMember(CString(c.item), CString(c.list)), c.member) << c.item << " in " << c.list;
  for (const char* open : {"", "*", " * "}) EXPECT_TRUE(tomelo::IsOpenList(CString(open))) << open;
  for (const char* closed : {"*,ABCD", "ABCD"}) EXPECT_FALSE(tomelo::IsOpenList(CString(closed))) << closed;
}

TEST_F(AcceptanceTest, PacksOfTheTestSet) {
  struct Case {
    const char* stem;
    bool accepted;
  } cases[] = {
      {"UtilsNeu", true},        {"UtilsEnu", true},      {"UtilsFra", true},     {"UtilsIta", true},
      {"UtilsHiTech", true},     {"UtilsClassic", true},  {"UtilsSound", true},   {"UtilsUntyped", true},
      {"UtilsDeuOld", false},    // older than the program's minimal language version
      {"UtilsForeign", false},   // another maker's
      {"UtilsPartnered", false}, // "XTome" is not the partner "Tome"
  };
  // The packs go through the real constructor here, so reading the block and applying the rules
  // are tested together.
  for (const Case& c : cases) EXPECT_EQ(TResInfo(utilsPack(c.stem).c_str()).isCompatible(), c.accepted) << c.stem;
}

// Versions compare by major number first: against the minimum 2.0, 1.9 is too old although its
// minor number is higher, and 3.0 is accepted. A pack without a name is refused, and the maker
// "TOMELO software" is still accepted. An untyped pack must satisfy the rules for looks and for
// languages.
TEST_F(AcceptanceTest, VersionMakerAndTypeRules) {
  struct Case {
    Pack pack;
    bool accepted;
  } cases[] = {
      {Pack("FRA", TResInfo::eLanguage, 2, 0), true},
      {Pack("FRA", TResInfo::eLanguage, 2, 5), true},
      {Pack("FRA", TResInfo::eLanguage, 3, 0), true},
      {Pack("FRA", TResInfo::eLanguage, 1, 9), false},
      {Pack("FRA", TResInfo::eLanguage, 0, 9), false},
      {Pack("", TResInfo::eLanguage, 2, 0), false},
      {Pack("FRA", TResInfo::eLanguage, 2, 0, "*", "TOMELO software"), true},
      {Pack("Any", TResInfo::eUnknown, 2, 0, "ABCD"), false},  // checked as a look and as a language
      {Pack("Any", TResInfo::eUnknown, 2, 0, "Tome"), true},
  };
  for (Case& c : cases)
    EXPECT_EQ(c.pack.isCompatible(), c.accepted)
        << c.pack.GetProductName() << " " << c.pack.GetMajorVersion() << "." << c.pack.GetMinorVersion();
}

// A look is authorised in three ways: its own partner list names "Tome", the program's list names
// the look, or both lists are open. So "Retro" for partner "ABCD" passes if the program lists
// "Retro" but fails if the program's list is empty. A "*" pack fails as soon as the program has a
// list that does not name it.
TEST_F(AcceptanceTest, PartnerRulesAgainstTheProgramsLists) {
  TAppInfo app;
  ASSERT_STREQ(app.GetRootAuthorPartner(), "Tome");
  EXPECT_TRUE(app.IsOpenLook() && app.IsOpenLanguage() && app.IsOpenSound()) << "this build's block has no lists";
  struct Case {
    const char* programList;
    Pack pack;
    bool authorised;
  } cases[] = {
      {"", Pack("Retro", TResInfo::eSkin, 2, 0, "*"), true},
      {"*", Pack("Retro", TResInfo::eSkin, 2, 0, "Tome"), true},
      {"", Pack("Retro", TResInfo::eSkin, 2, 0, "ABCD"), false},
      {"Other,Looks", Pack("Retro", TResInfo::eSkin, 2, 0, "*"), false},
      {"Other,Looks", Pack("Retro", TResInfo::eSkin, 2, 0, "ABCD, Tome"), true},
      {"HiTech, Retro", Pack("Retro", TResInfo::eSkin, 2, 0, "ABCD"), true},
      {"XRetro", Pack("Retro", TResInfo::eSkin, 2, 0, "*"), false},
  };
  for (Case& c : cases) {
    // The lists are static members shared by every TAppInfo, so each row overwrites the one before
    // and the test must empty them again at the end.
    TAppInfo::fAuthorizedLooks = c.programList;
    EXPECT_EQ(app.IsAuthorizedLook(&c.pack), c.authorised) << c.programList << " / " << c.pack.GetAuthorizedPartners();
  }
  TAppInfo::fAuthorizedLooks.Empty();
  TAppInfo::fAuthorizedLanguages = "ENU";
  // Neither side authorises this pack: the program lists only "ENU" and the pack only "ABCD". The
  // name "NEU" alone lets it through.
  Pack neutral("NEU", TResInfo::eLanguage, 2, 0, "ABCD");
  EXPECT_TRUE(app.IsAuthorizedLanguage(&neutral)) << "the neutral pack, whatever the lists say";
  // The exemption covers the lists and not the version: 1.0 is below the minimal 2.0.
  Pack oldNeutral("NEU", TResInfo::eLanguage, 1, 0, "ABCD");
  EXPECT_FALSE(oldNeutral.isCompatible()) << "but it must still be recent enough";
  EXPECT_FALSE(app.IsOpenLanguage());
  TAppInfo::fAuthorizedLanguages.Empty();
}
