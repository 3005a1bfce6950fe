// Pack catalogues: filled from their folder at the first use, keyed by lower-case product name.
#include <gtest/gtest.h>

#include <filesystem>

#include "Os/Utils/TTomeloRessources.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace {

class CatalogueTest : public tomelo::test::PackTest {};

// Copies the names out, so the result outlives a catalogue that exists only for the call. GetNb is
// the first call on the catalogue and makes it read its folder.
std::vector<std::string> namesOf(TTomeloRessources& catalogue) {
  std::vector<std::string> names;
  for (int i = 0; i < catalogue.GetNb(); ++i) names.emplace_back(catalogue.Get(i)->GetProductName());
  return names;
}

}  // namespace

// Five packs are offered and three remain, sorted by name and not in the order given. Both
// spellings of a name must lead to the same record, and an index below 0 or at the count gives
// null.
TEST_F(CatalogueTest, AcceptablePacksInNameOrderLookedUpWithoutCase) {
  useLanguages({"UtilsNeu", "UtilsFra", "UtilsEnu", "UtilsDeuOld", "UtilsForeign"});
  TLanguagesInfo languages;
  EXPECT_EQ(namesOf(languages), (std::vector<std::string>{"ENU", "FRA", "NEU"}));
  ASSERT_NE(languages.Get(CString("FRA")), nullptr);
  EXPECT_EQ(languages.Get(CString("fra")), languages.Get(CString("FRA")));
  EXPECT_EQ(languages.Get(CString("DEU")), nullptr) << "too old";
  EXPECT_EQ(languages.Get(-1), nullptr);
  EXPECT_EQ(languages.Get(languages.GetNb()), nullptr);
  EXPECT_EQ(languages.GetNeutralLanguage(), languages.Get(CString("neu")));
}

// The extension is compared in full and with its case, so "Retro.PLR" and "Classic.plrx" are
// passed over. "Partnered.plr" has the right extension but is refused by the acceptance rules,
// which leaves HiTech.
TEST_F(CatalogueTest, OnlyFilesWithThePackExtensionExactly) {
  usePacks("Interface\\Skin", {{"UtilsHiTech", "HiTech.plr"},
                               {"UtilsRetro", "Retro.PLR"},
                               {"UtilsClassic", "Classic.plrx"},
                               {"UtilsPartnered", "Partnered.plr"}});
  // The temporary catalogue lives until the end of the statement, long enough for namesOf to copy
  // the names.
  EXPECT_EQ(namesOf(*std::make_unique<TLooksInfo>()), (std::vector<std::string>{"HiTech"}));
}

// The product name inside the pack is the key, not the file name, so two copies of one pack
// collapse into one entry.
TEST_F(CatalogueTest, PacksOfTheSameNameGiveOneEntry) {
  usePacks("Interface\\Language", {{"UtilsFra", "French.plr"}, {"UtilsFra", "French2.plr"}});
  EXPECT_EQ(TLanguagesInfo().GetNb(), 1);
}

// An attempt made without a folder is not remembered as a finished reading. The same object tries
// again at the next request and finds the neutral pack once the folder is set.
TEST_F(CatalogueTest, WithoutARelativePathTheCatalogueIsEmptyUntilThereIsOne) {
  TLanguagesInfo languages;
  EXPECT_EQ(languages.GetNb(), 0);
  EXPECT_EQ(languages.GetNeutralLanguage(), nullptr);
  useLanguages({"UtilsNeu"});
  EXPECT_NE(languages.GetNeutralLanguage(), nullptr);
}

TEST_F(CatalogueTest, ClearReadsTheFolderAgainAndAddExtendsIt) {
  std::string folder = useLooks({"UtilsHiTech"});
  TLooksInfo looks;
  ASSERT_EQ(looks.GetNb(), 1);
  // Add applies the same acceptance rules as reading the folder and gives null for a refused pack.
  EXPECT_EQ(looks.Add(CString(tomelo::test::utilsPack("UtilsForeign").c_str())), nullptr);
  TResInfo* retro = looks.Add(CString(tomelo::test::utilsPack("UtilsRetro").c_str()));
  ASSERT_NE(retro, nullptr);
  EXPECT_EQ(looks.Get(CString("RETRO")), retro);
  std::filesystem::copy_file(tomelo::test::utilsPack("UtilsClassic"), folder + "/Classic.plr");
  // After Clear the next request reads the folder anew. Classic appears because its file was
  // copied there, and Retro is gone because it had been added from elsewhere and never lay in the
  // folder.
  looks.Clear();
  EXPECT_EQ(namesOf(looks), (std::vector<std::string>{"Classic", "HiTech"}));
}

// Reload takes a file pattern, not a folder. The packs it finds join those of the default folder
// instead of replacing them, so HiTech is listed although it does not lie in `more`.
TEST_F(CatalogueTest, ReloadKeepsTheDefaultPacksBesideTheNewOnes) {
  useLooks({"UtilsHiTech"});
  std::string more = tomelo::test::packFolder(tomelo::test::asPlr({"UtilsRetro"}));
  TLooksInfo looks;
  looks.Reload(CString((more + "/*.plr").c_str()));
  EXPECT_EQ(namesOf(looks), (std::vector<std::string>{"HiTech", "Retro"}));
}
