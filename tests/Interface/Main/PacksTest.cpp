// What the shipped packs hold for the main window's library: its English texts, messages and dialog, and its sounds.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "tests/support/TestHome.h"

namespace {

HMODULE pack(const char* relative) {
  return LoadLibraryEx((tomelo::test::binDir() + "/" + relative).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

TEST(GuiPacks, TheEnglishPackHoldsTheTextsMessagesAndPasswordDialogAndTheSoundPackTheSounds) {
  HMODULE english = pack("Languages/English.plr");
  ASSERT_NE(english, nullptr);
  const UINT texts[] = {124, 208, 330, 331, 332, 333, 500, 501, 502, 503, 891, 892, 893, 894,
                        895, 896, 897, 898, 1129, 1130, 1131, 1171, 1172, 1173};
  for (UINT id : texts) {
    char text[512] = "";
    EXPECT_GT(LoadString(english, id, text, sizeof text), 0) << id;
  }
  char book[64] = "";
  LoadString(english, 502, book, sizeof book);
  EXPECT_STREQ(book, "Book");  // the name of book mode in the window title
  EXPECT_NE(FindResource(english, MAKEINTRESOURCE(154), RT_DIALOG), nullptr);
  FreeLibrary(english);

  HMODULE sounds = pack("Sounds/Viraraver.plr");
  ASSERT_NE(sounds, nullptr);
  for (int id : {100, 107, 108, 109, 110, 115, 123})
    EXPECT_NE(FindResource(sounds, MAKEINTRESOURCE(id), "WAVE"), nullptr) << id;
  FreeLibrary(sounds);
}

}  // namespace
