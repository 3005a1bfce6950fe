// Sounds of the user interface: found along the resource chain, one at a time, only with an application and with sounds on.
#include <gtest/gtest.h>

#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TSound.h"
#include "Platform/Media/Sound.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/Platform/Win32/ResTestPaths.h"

using Lines = std::vector<std::string>;

namespace {

Lines events() {
  Lines out;
  for (const auto& e : tomelo::media::RecordedSounds()) out.push_back(e.what + " " + e.name);
  return out;
}

}  // namespace

TEST(SoundManager, WithoutAnApplicationNothingPlays) {
  EXPECT_FALSE(TSoundManager::PlayFromResource(100));
  EXPECT_FALSE(TSoundManager::PlayFromResource("Chime"));
  EXPECT_TRUE(tomelo::media::RecordedSounds().empty());
}

TEST(SoundManager, PlaysFromTheSoundPackOneSoundAtATime) {
  CWinApp app("Tomelo");
  app.SetRegistryKey("Tomelo");
  HMODULE pack = LoadLibrary((tomelo::test::testProgramFolder() + "/MediaPacks/SoundPack.plr").c_str());
  ASSERT_NE(pack, nullptr);
  TGlobalResource().AddLibrary(pack);

  EXPECT_TRUE(TSoundManager::GetSoundState());  // on by default
  EXPECT_TRUE(TSoundManager::PlayFromResource(100));
  EXPECT_TRUE(TSoundManager::PlayFromResource("Chime"));  // asked for in quick succession: the first stops
  EXPECT_TRUE(TSoundManager::PlayFromResource(555));      // in no library: silence, and the last one stops
  EXPECT_EQ(events(), (Lines{"start #100", "stop #100", "start Chime", "stop Chime"}));
  auto recorded = tomelo::media::RecordedSounds();
  EXPECT_EQ(recorded[0].module, pack);

  TSoundManager::SetSoundState(false);
  EXPECT_FALSE(TSoundManager::GetSoundState());
  EXPECT_TRUE(TSoundManager::PlayFromResource(100));  // true, and nothing played
  EXPECT_EQ(events().size(), 4u);
  TSoundManager::SetSoundState(true);
  EXPECT_TRUE(TWave::PlayResource(101, 0));  // the wave itself plays whatever the switch
  EXPECT_EQ(events().back(), "start #101");

  TGlobalResource().RemoveLibrary(0);
  FreeLibrary(pack);
  TPreferences::Purge();
}
