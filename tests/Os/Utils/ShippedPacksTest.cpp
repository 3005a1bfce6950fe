// The packs the build ships in build/bin: accepted by the program, and holding what the core utilities load.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TResInfo.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Resources/ResourceIds.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace {

// Opens the resource packs found in the build's output folder and checks them through the classes
// the program uses: TResInfo for their identity, the resource chain for their texts, and TLanguage
// for the language choice. The paths come from shipped(), so the build must have produced the
// packs before these tests run.
class ShippedPacks : public tomelo::test::PackTest {
 protected:
  static std::string shipped(const std::string& relative) { return tomelo::test::binDir() + "/" + relative; }
};

}  // namespace

TEST_F(ShippedPacks, EveryPackIsAcceptedAsItsKind) {
  struct Case {
    const char* file;
    const char* name;
    int type;
    // The neutral pack differs from the others in the low half, 0x0000 against 0x0409.
    uint32_t translation;
  } cases[] = {
      {"Languages/Neutral.plr", "NEU", TResInfo::eLanguage, 0x04B00000},
      {"Languages/English.plr", "ENU", TResInfo::eLanguage, 0x04B00409},
      {"Skins/HiTech.plr", "HiTech", TResInfo::eSkin, 0x04B00409},
      {"Sounds/Viraraver.plr", "Viraraver", TResInfo::eSound, 0x04B00409},
  };
  for (const Case& c : cases) {
    TResInfo pack(shipped(c.file).c_str());
    EXPECT_STREQ(pack.GetProductName(), c.name) << c.file;
    EXPECT_EQ(pack.GetType(), c.type) << c.file;
    EXPECT_EQ(pack.GetTranslation(), c.translation) << c.file;
    EXPECT_TRUE(pack.isCompatible()) << c.file;
  }
}

TEST_F(ShippedPacks, LanguagePacksHoldTheTextsLoadedByIdentifier) {
  // The libraries added here are seen by TLLoadString, which is not handed the chain: the list of
  // libraries is shared state.
  TGlobalResource chain;
  for (const char* file : {"Languages/Neutral.plr", "Languages/English.plr"})
    chain.AddLibrary(LoadLibraryEx(shipped(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  // The entries with + 1 and + 2 are further texts numbered on from a base identifier.
  const UINT ids[] = {IDS_HELP_PAGE,          IDS_HELP_FILE,     IDM_HELP_FILE_MISSING, IDM_LOOK_EMERGENCY + 1,
                      IDM_LANGUAGE_EMERGENCY + 2, IDS_FOLDER_NEW_DOCUMENTS, IDS_FOLDER_EXPORT, IDS_FOLDER_IMPORT,
                      IDS_FOLDER_IMPORTED_DOCUMENTS, IDS_FOLDER_PHOTOS, IDS_INDEX_TITLE, IDS_THESAURUS_TITLE,
                      IDS_SUMMARY_TITLE};
  for (UINT id : ids) {
    CString text;
    EXPECT_TRUE(TLLoadString(id, text)) << id;
  }
  // The program's own texts make the help file's names: a pack text of the same identifier would take their place.
  for (UINT id : {IDS_HELP_SUFFIX, IDS_PACK_EXTENSION, IDR_MAINFRAME, IDS_TOPICS_SUFFIX, IDS_GETTING_STARTED}) {
    CString text;
    // False means that neither language pack has the text, which leaves the program's own in
    // force.
    EXPECT_FALSE(TLLoadString(id, text)) << id << ": " << static_cast<LPCSTR>(text);
  }
  CString message;
  // The two names fill the places in the message text, which comes from the packs added above.
  TErr::formatMessage(message, IDM_LANGUAGE_EMERGENCY, "German", "English");
  EXPECT_NE(std::string(message).find("no language pack for German: the program runs in English"), std::string::npos)
      << message;
}

TEST_F(ShippedPacks, TheLanguageCatalogueOfTheBuild) {
  // LC_ALL takes precedence over LANG, so it has to go before LANG can decide the language.
  unsetenv("LC_ALL");
  setenv("LANG", "en_US.UTF-8", 1);
  // The catalogue is looked for in the folder named by this preference, given relative to the
  // program.
  TPreferences("Interface\\Language")
      .SetString("RelativePath", CString(tomelo::test::relativeToProgram(shipped("Languages")).c_str()));
  CString mnemonic, neutral;
  // From en_US the choice falls on the English pack, whose name is ENU.
  EXPECT_TRUE(TLanguage::GetPreferedUserMnemoLanguage(mnemonic));
  EXPECT_STREQ(mnemonic, "ENU");
  EXPECT_TRUE(TLanguage::GetNeutralLanguageDllPath(neutral));
  EXPECT_EQ(std::string(neutral), shipped("Languages/Neutral.plr"));
}
