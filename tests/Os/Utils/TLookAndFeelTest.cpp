// Look selection with its fallback look, and the sound pack's preferences.
#include <gtest/gtest.h>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TSoundAndFeel.h"
#include "Os/Utils/TTomeloRessources.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace {

// Fixture for the look and sound preferences. Its helpers read the stored values directly, so a
// test can compare what a call returned with what it wrote back.
class LookTest : public tomelo::test::PackTest {
 protected:
  static TPreferences skin() { return TPreferences("Interface\\Skin"); }
  static CString stored(TPreferences prefs, LPCSTR name) {
    // The placeholder separates a name that is absent from one stored as an empty string.
    CString value("<absent>");
    prefs.GetString(name, value);
    return value;
  }
};

}  // namespace

TEST_F(LookTest, FallbackLookWhenNoneIsChosen) {
  // The expected look does not follow the order of installation: Retro comes first in the first
  // row, yet HiTech is chosen, and Classic comes first in the second, yet Retro is.
  struct Case {
    std::vector<std::string> looks;
    const char* chosen;
  } cases[] = {
      {{"UtilsRetro", "UtilsHiTech", "UtilsClassic"}, "HiTech"},
      {{"UtilsClassic", "UtilsRetro"}, "Retro"},
      {{"UtilsClassic"}, "Classic"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Each case is a fresh catalogue: forget the last one's packs and preferences.
    TLooksInfo().Clear();
    // A name left from the previous case would count as the user's choice, and the fallback would
    // not be tested.
    skin().Remove("Name");
    useLooks(c.looks);
    EXPECT_TRUE(TLookAndFeel::InitPreferences());
    // With no look installed the expected value is "" and not "<absent>": the preference is still
    // written.
    EXPECT_STREQ(stored(skin(), "Name"), c.chosen);
  }
}

TEST_F(LookTest, AnUninstalledLookIsReplacedAndReported) {
  useLooks({"UtilsClassic", "UtilsRetro"});
  skin().SetString("Name", CString("Aqua"));
  CString name, path;
  ASSERT_TRUE(TLookAndFeel::GetPreferedUserLookAndFeel(name));
  EXPECT_STREQ(name, "Retro");
  // The replacement is also stored, so the old name survives only in GetUnsafeLook.
  EXPECT_STREQ(stored(skin(), "Name"), "Retro");
  EXPECT_TRUE(TLookAndFeel::IsOnEmergencyMode());
  EXPECT_STREQ(TLookAndFeel::GetUnsafeLook(), "Aqua");
  EXPECT_TRUE(TLookAndFeel::GetCurrentLookAndFeelDllPath(path));
  EXPECT_NE(std::string(path).find("/UtilsRetro.plr"), std::string::npos);
}

TEST_F(LookTest, AnUninstalledLookWithNoCatalogueIsKept) {
  // No look is installed, so nothing can replace Aqua. The name is returned unchanged, but
  // emergency mode is still reported.
  skin().SetString("Name", CString("Aqua"));
  CString name, folder;
  EXPECT_TRUE(TLookAndFeel::GetPreferedUserLookAndFeel(name));
  EXPECT_STREQ(name, "Aqua");
  EXPECT_TRUE(TLookAndFeel::IsOnEmergencyMode());
  EXPECT_STREQ(TLookAndFeel::GetUnsafeLook(), "Aqua");
  EXPECT_TRUE(TLookAndFeel::GetCurrentLookAndFeelRelativeDllPath(folder)) << "written by the defaults";
  EXPECT_STREQ(folder, "Skins");
  // A failed lookup of the current look leaves the caller's path as it was.
  CString path("kept");
  EXPECT_FALSE(TLookAndFeel::GetCurrentLookAndFeelDllPath(path));
  EXPECT_STREQ(path, "kept");
}

TEST_F(LookTest, AnInstalledLookIsUsedAsItIs) {
  useLooks({"UtilsHiTech", "UtilsRetro"});
  // Names match without regard to case, and the stored spelling is returned, not the pack's
  // "Retro".
  skin().SetString("Name", CString("retro"));
  CString name;
  EXPECT_TRUE(TLookAndFeel::GetPreferedUserLookAndFeel(name));
  EXPECT_STREQ(name, "retro");
  EXPECT_FALSE(TLookAndFeel::IsOnEmergencyMode());
  // A look that is not installed is refused, so the preference can only move to one that the
  // catalogue knows.
  EXPECT_FALSE(TLookAndFeel::SetCurrentLook(CString("Aqua")));
  EXPECT_TRUE(TLookAndFeel::SetCurrentLook(CString("HiTech")));
  EXPECT_STREQ(stored(skin(), "Name"), "HiTech");
  // The lookup by name empties the path on failure, unlike the lookup of the current look, so
  // callers cannot count on one rule for both.
  CString path("x");
  EXPECT_FALSE(TLookAndFeel::GetLookAndFeelDllPathFromName(CString("Aqua"), path));
  EXPECT_TRUE(path.IsEmpty());
}

TEST_F(LookTest, SoundDefaultsPathAndSwitch) {
  CString name, path;
  // Asking for the name with nothing stored also writes the defaults, which is why the relative
  // file can be read back below.
  EXPECT_TRUE(TSoundAndFeel::GetPreferedUserSoundAndFeel(name));
  EXPECT_STREQ(name, "Viraraver");
  TPreferences sound(TSoundAndFeel::m_szKey);
  EXPECT_STREQ(stored(sound, TSoundAndFeel::m_szRelativeFile), "Sounds/Viraraver.plr");
  EXPECT_TRUE(TSoundAndFeel::GetSoundAndFeelDllPath(path));
  // The stored file is relative, and the full path puts the program's folder in front of it.
  EXPECT_EQ(std::string(path), tomelo::test::programFolder() + "/Sounds/Viraraver.plr");
  EXPECT_TRUE(TSoundAndFeel::GetSoundState());
  EXPECT_TRUE(TSoundAndFeel::SetSoundState(false));
  EXPECT_FALSE(TSoundAndFeel::GetSoundState());
  // With the name changed and the folder removed, the path can no longer be put together and the
  // call must fail.
  sound.SetString(TSoundAndFeel::m_szName, CString("Chimes"));
  sound.Remove(TSoundAndFeel::m_szRelativePath);
  EXPECT_FALSE(TSoundAndFeel::GetSoundAndFeelDllPath(path)) << "the folder is not written back by the path";
}
