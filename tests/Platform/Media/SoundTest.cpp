// PlaySound: one sound at a time, resources and memory images, purging, sounds that cannot be played, the audio device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Media/Sound.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "tests/Platform/Win32/ResTestPaths.h"

using tomelo::media::RecordedSounds;

namespace {

// The path starts from the test program's own folder, so the tests do not depend on the current
// directory.
std::string packPath() { return tomelo::test::testProgramFolder() + "/MediaPacks/SoundPack.plr"; }

// A copy of a sound of the pack, as an image in memory.
std::vector<BYTE> imageOf(HMODULE pack, LPCSTR name) {
  HRSRC found = FindResource(pack, name, "WAVE");
  auto* data = static_cast<const BYTE*>(LockResource(LoadResource(pack, found)));
  // LockResource gives a pointer into the loaded module, so the bytes are copied and the image no
  // longer depends on pack. The name must exist in the pack, as the lookup is not checked.
  return std::vector<BYTE>(data, data + SizeofResource(pack, found));
}

// The recorded events as "start Name" / "stop Name" lines.
std::vector<std::string> events() {
  std::vector<std::string> out;
  // A name reads "#100" for a resource given by number, its text for a named one and "<memory>"
  // for an image.
  for (const auto& e : RecordedSounds()) out.push_back(e.what + " " + e.name);
  return out;
}

using Lines = std::vector<std::string>;

// The record of sounds and the current sound outlive a single test, so each test begins with an
// empty record and ends with a purge.
class Sound : public testing::Test {
 protected:
  void SetUp() override {
    pack_ = LoadLibrary(packPath().c_str());
    ASSERT_NE(pack_, nullptr);
    // A failed load is tolerated here, because only the test that purges by module needs this one
    // and it asserts the handle itself.
    other_ = LoadLibrary((tomelo::test::testProgramFolder() + "/Languages/ResTest.plr").c_str());
    tomelo::media::ClearRecordedSounds();
  }
  void TearDown() override {
    // The purge comes before the modules are freed, so that no sound is still playing from a
    // resource whose module is gone.
    PlaySound(nullptr, nullptr, SND_PURGE);
    FreeLibrary(pack_);
    if (other_) FreeLibrary(other_);
  }
  HMODULE pack_ = nullptr;
  HMODULE other_ = nullptr;
};

}  // namespace

TEST_F(Sound, ANewSoundCutsTheOneThatPlays) {
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(100), pack_, SND_RESOURCE | SND_ASYNC));
  EXPECT_TRUE(PlaySound("Chime", pack_, SND_RESOURCE | SND_ASYNC));
  std::vector<BYTE> image = imageOf(pack_, MAKEINTRESOURCE(100));
  // An asynchronous sound plays from the caller's bytes, so image must stay alive until the purge
  // on the next line has stopped it.
  EXPECT_TRUE(PlaySound(reinterpret_cast<LPCSTR>(image.data()), nullptr, SND_MEMORY | SND_ASYNC));
  EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
  EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));  // nothing plays: nothing to stop
  EXPECT_EQ(events(), (Lines{"start #100", "stop #100", "start Chime", "stop Chime", "start <memory>", "stop <memory>"}));
  for (const auto& e : RecordedSounds()) EXPECT_FALSE(e.audible);  // the tests run without a display
}

TEST_F(Sound, PurgingAModuleStopsOnlyItsSound) {
  ASSERT_NE(other_, nullptr);
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(100), pack_, SND_RESOURCE | SND_ASYNC));
  // Purging a module that plays nothing still succeeds; the unchanged record shows that the sound
  // of pack_ went on.
  EXPECT_TRUE(PlaySound(nullptr, other_, SND_RESOURCE | SND_PURGE));
  EXPECT_EQ(events(), (Lines{"start #100"}));
  EXPECT_TRUE(PlaySound(nullptr, pack_, SND_RESOURCE | SND_PURGE));
  EXPECT_EQ(events(), (Lines{"start #100", "stop #100"}));
}

TEST_F(Sound, SoundsThatCannotBePlayedAreSilentAndCutTheCurrentOne) {
  // At 64 bytes the block is longer than the 44-byte header of a plain WAV file, so it is refused
  // for its content and not for being too short.
  std::vector<BYTE> notRiff(64, 'x');
  struct Case {
    const char* what;
    LPCSTR sound;
    HMODULE module;
    DWORD flags;
  } cases[] = {
      {"missing resource", "Missing", pack_, SND_RESOURCE | SND_ASYNC},
      {"missing, no default", MAKEINTRESOURCE(999), pack_, SND_RESOURCE | SND_ASYNC | SND_NODEFAULT},
      {"resource that is no sound", MAKEINTRESOURCE(102), pack_, SND_RESOURCE | SND_ASYNC},
      {"memory that is no sound", reinterpret_cast<LPCSTR>(notRiff.data()), nullptr, SND_MEMORY | SND_ASYNC},
      {"a file name", "/usr/share/sounds/none.wav", nullptr, SND_ASYNC},
  };
  for (const Case& c : cases) {
    // The record is emptied in each round, so the comparison below sees the events of one case
    // only.
    tomelo::media::ClearRecordedSounds();
    ASSERT_TRUE(PlaySound(MAKEINTRESOURCE(100), pack_, SND_RESOURCE | SND_ASYNC));
    // The call reports failure and yet ends #100, and the sound that could not be played leaves no
    // start event of its own.
    EXPECT_FALSE(PlaySound(c.sound, c.module, c.flags)) << c.what;
    EXPECT_EQ(events(), (Lines{"start #100", "stop #100"})) << c.what;
  }
}

TEST_F(Sound, ASynchronousSoundHasEndedWhenTheCallReturns) {
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(100), pack_, SND_RESOURCE));
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(101), pack_, SND_RESOURCE | SND_ASYNC));
  // There is no "stop #100" because a sound that runs to its end is not recorded as stopped; the
  // event stands for a cut or a purge.
  EXPECT_EQ(events(), (Lines{"start #100", "start #101"}));
}

// With a display, sounds go to an audio device; SDL's dummy driver stands in for the sound card.
TEST_F(Sound, WithADisplayTheSoundIsPlayedOnTheAudioDevice) {
  // An optional tells a variable that was not set from one that was set to an empty text, so the
  // first kind is removed again. Set each name only once: values go back in the order they were
  // saved, and a second entry would win over the original.
  struct Restored {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const char* name, const char* value) {
      // The old value is copied into saved before setenv runs, since the pointer from getenv need
      // not survive that call.
      const char* was = std::getenv(name);
      saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
      setenv(name, value, 1);
    }
    ~Restored() {
      for (const auto& [name, value] : saved) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
  } environment;
  environment.set("TOMELO_HEADLESS", "0");
  environment.set("DISPLAY", ":99");
  environment.set("SDL_AUDIODRIVER", "dummy");
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(100), pack_, SND_RESOURCE | SND_ASYNC));
  EXPECT_TRUE(PlaySound(MAKEINTRESOURCE(101), pack_, SND_RESOURCE));  // returns once the short tone has played
  // environment is restored when the test body ends, before TearDown, so this purge is the last
  // call made under the display settings. #101 has already ended, so it adds no event.
  EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
  auto recorded = RecordedSounds();
  EXPECT_EQ(events(), (Lines{"start #100", "stop #100", "start #101"}));
  for (const auto& e : recorded) EXPECT_TRUE(e.audible) << e.what << " " << e.name;
}
