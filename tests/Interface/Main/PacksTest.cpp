// What the shipped packs hold for the main window's library: its English texts, messages and dialog, and its sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Gui/Menu.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "tests/support/TestHome.h"

namespace {

// Mapped as data, the pack can serve resource lookups without any of its code being run. The
// result is null if the file cannot be loaded, and the caller frees it.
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
    // LoadString returns the number of characters copied, so zero means the text is missing or
    // empty; either fails.
    EXPECT_GT(LoadString(english, id, text, sizeof text), 0) << id;
  }
  char book[64] = "";
  LoadString(english, 502, book, sizeof book);
  EXPECT_STREQ(book, "Book");  // the name of book mode in the window title
  EXPECT_NE(FindResource(english, MAKEINTRESOURCE(154), RT_DIALOG), nullptr);
  FreeLibrary(english);

  HMODULE sounds = pack("Sounds/Viraraver.plr");
  ASSERT_NE(sounds, nullptr);
  // The sounds are stored under a resource type named by the string "WAVE", not by a predefined
  // number.
  for (int id : {100, 103, 107, 108, 109, 110, 115, 122, 123})
    EXPECT_NE(FindResource(sounds, MAKEINTRESOURCE(id), "WAVE"), nullptr) << id;
  FreeLibrary(sounds);
}

// The main window's menu holds every command of the frame and the view; its third submenu starts with the
// system books, which the recent books follow.
TEST(GuiPacks, TheEnglishPackHoldsTheMainMenuWithEveryCommandAndItsKeys) {
  HMODULE english = pack("Languages/English.plr");
  ASSERT_NE(english, nullptr);
  HMENU menu = LoadMenu(english, MAKEINTRESOURCE(128));
  ASSERT_NE(menu, nullptr);
  // Submenu positions count from zero, so 2 is the third.
  HMENU books = GetSubMenu(menu, 2);
  ASSERT_NE(books, nullptr);
  ASSERT_EQ(GetMenuItemCount(books), 4);
  // The four entries carry consecutive identifiers in order, 15812 at position 0 up to 15815 at
  // position 3. The command list below leaves these four out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetMenuItemID(books, i), UINT(15812 + i));
  const UINT commands[] = {15799, 15800, 15801, 15802, 15803, 15804, 15806, 15807, 15808, 15809, 15811, 15837, 15838,
                           15839, 15840, 15841, 15842, 15843, 15844, 15845, 15846, 15847, 15848, 15849, 15851, 15854,
                           15857, 15860, 15861, 15863, 15864, 15865, 15866, 15873, 15874, 15875, 15876, 15880, 15881,
                           15882, 15680, 15681, 15682, 15683, 15684, 15685, 15686, 57608, 57609, 57667};
  // GetMenuState answers -1 for an unknown command; searching by command also looks into the
  // submenus, so the place of an entry does not matter.
  for (UINT id : commands) EXPECT_NE(GetMenuState(menu, id, MF_BYCOMMAND), UINT(-1)) << id;
  DestroyMenu(menu);
  HACCEL keys = LoadAccelerators(english, MAKEINTRESOURCE(128));
  ASSERT_NE(keys, nullptr);
  // Called without a buffer, CopyAcceleratorTable returns the number of entries, which sizes the
  // vector for the second call that fills it.
  std::vector<ACCEL> table(size_t(CopyAcceleratorTable(keys, nullptr, 0)));
  CopyAcceleratorTable(keys, table.data(), int(table.size()));
  for (UINT id : {40003u, 40004u, 40005u, 40006u, 40007u, 40008u, 40009u, 40010u, 40011u, 40012u, 40041u}) {
    bool found = false;
    // Only the command is compared, so any key bound to it will do.
    for (const ACCEL& key : table) found = found || key.cmd == id;
    EXPECT_TRUE(found) << id;
  }
  DestroyAcceleratorTable(keys);
  FreeLibrary(english);
}

// Printing: the page setup dialog, the engine's texts, and the contents page's templates, names and pictures.
TEST(GuiPacks, TheEnglishPackHoldsWhatPrintingShows) {
  HMODULE english = pack("Languages/English.plr");
  ASSERT_NE(english, nullptr);
  EXPECT_NE(FindResource(english, MAKEINTRESOURCE(187), RT_DIALOG), nullptr);
  std::vector<UINT> texts = {299, 579, 581, 582, 630, 631, 635, 636, 11002, 11004, 25913, 25914};
  // Adds the 17 consecutive texts 11006 to 11022 to the 12 listed above.
  for (UINT id = 11006; id <= 11022; ++id) texts.push_back(id);
  for (UINT id : texts) {
    char text[512] = "";
    EXPECT_GT(LoadString(english, id, text, sizeof text), 0) << id;
  }
  for (UINT id : {10559u, 11000u, 11001u, 11003u}) EXPECT_NE(FindResource(english, MAKEINTRESOURCE(id), RT_HTML), nullptr) << id;
  // The 13 pictures are stored under the HTML resource type like the templates, so only their
  // first bytes show that they are GIF images.
  for (UINT id = 23007; id <= 23019; ++id) {
    HRSRC picture = FindResource(english, MAKEINTRESOURCE(id), RT_HTML);
    // Stops the test here, because the bytes of a picture that was not found could not be read
    // below.
    ASSERT_NE(picture, nullptr) << id;
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(english, picture)));
    // The length is given because resource data is binary and has no closing zero to end a string.
    EXPECT_EQ(std::string(bytes, 6), "GIF89a") << id;
  }
  // The picture bytes point into the mapped pack, so it is freed only after the last of them has
  // been read.
  FreeLibrary(english);
  HMODULE neutral = pack("Languages/Neutral.plr");
  ASSERT_NE(neutral, nullptr);
  for (UINT id : {65u, 572u}) {
    char text[512] = "";
    EXPECT_GT(LoadString(neutral, id, text, sizeof text), 0) << id;
  }
  FreeLibrary(neutral);
}

}  // namespace
