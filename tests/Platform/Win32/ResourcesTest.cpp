// Resources of a pack: string tables, typed and named resources, languages, pictures, malformed files and res: URLs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "tests/Platform/Win32/ResTestIds.h"
#include "tests/Platform/Win32/ResTestPaths.h"
#include "tests/support/TestHome.h"

using tomelo::test::testPackPath;
using namespace tomelo::win32;

namespace {

// The digits repeat 0 to 9, so digits(250) ends in 9 and the letters a test appends mark the
// string's end: the last letter read shows where a cut fell.
std::string digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Holds the test pack for one scope and frees it on the way out, also when a failed ASSERT returns
// early. Don't copy it: both copies would free the same handle.
struct Pack {
  HMODULE h = LoadLibrary(testPackPath().c_str());
  ~Pack() {
    if (h) FreeLibrary(h);
  }
};

// The length comes from SizeofResource because the data may hold zeros or lack a final one. A
// failed load gives an empty string, just like a resource without data.
std::string bytesOf(HMODULE h, HRSRC r) {
  auto* p = static_cast<const char*>(LockResource(LoadResource(h, r)));
  return p ? std::string(p, SizeofResource(h, r)) : std::string();
}

}  // namespace

TEST(LoadString, ReadsEachStringOfTheTablesOrNothing) {
  Pack pack;
  ASSERT_NE(pack.h, nullptr);
  // Strings sit in blocks of 16: block id / 16 + 1, slot id % 16. So 15 is slot 15 of block 1, 20
  // is slot 4 of block 2, 300 is slot 12 of block 19, and 4000 would need block 251.
  struct Case {
    UINT id;
    std::string text;  // empty: missing or empty, both answered 0
  } cases[] = {
      {IDS_FIFTEEN, "Fifteen"},      // last of block 1
      {IDS_SIXTEEN, "Sixteen"},      // first of block 2
      {IDS_SEVENTEEN, "Seventeen"},
      {IDS_ACCENTS, "D\u00e9j\u00e0 vu \u2013 5 \u20ac"},
      {IDS_EMPTY, ""},
      {20, ""},                      // in a block that exists
      {14, ""},                      // before the first string of block 1
      {4000, ""},                    // in a block that does not
      {IDS_LONG_255, digits(250) + "ABCDE"},
      {IDS_LONG_600, digits(590) + "ABCDEFGHIJ"},
      {IDS_MODULE_ONLY, ""},         // another module's string
  };
  for (const Case& c : cases) {
    char buf[1024];
    // With the buffer full of 'x', an empty result proves that LoadString wrote a zero at the
    // start even when it found no string.
    std::memset(buf, 'x', sizeof buf);
    int n = LoadString(pack.h, c.id, buf, sizeof buf);
    // The count is in bytes, not characters: in UTF-8 the 13 characters of the accented text take
    // 19 bytes.
    EXPECT_EQ(n, static_cast<int>(c.text.size())) << c.id;
    EXPECT_EQ(std::string(buf), c.text) << c.id;
  }
}

TEST(LoadString, CutsToTheBufferAndFillsIt) {
  Pack pack;
  char buf[256];
  // 255 characters fit a buffer of 256 whole; a caller cannot tell that from a cut, so it
  // tries a larger buffer and gets the same.
  EXPECT_EQ(LoadString(pack.h, IDS_LONG_255, buf, 256), 255);
  // One byte goes to the terminating zero, so 254 of the 255 characters remain and the final E is
  // lost.
  EXPECT_EQ(LoadString(pack.h, IDS_LONG_255, buf, 255), 254);
  EXPECT_EQ(std::string(buf), digits(250) + "ABCD");
  // The 600 characters come whole after buffers of 256, 512 and 768.
  std::string text;
  std::vector<int> lengths;
  for (int size = 256;; size += 256) {
    std::vector<char> big(size);
    int n = LoadString(pack.h, IDS_LONG_600, big.data(), size);
    lengths.push_back(n);
    // A result of size - 1 may be a cut or an exact fit; a shorter one proves the text whole. With
    // 768 bytes, 600 is below 767 and the loop ends. It has no other exit.
    if (n < size - 1) {
      text = big.data();
      break;
    }
  }
  EXPECT_EQ(lengths, (std::vector<int>{255, 511, 600}));
  EXPECT_EQ(text.size(), 600u);
  // A cut inside a multi-byte character still fills the buffer.
  EXPECT_EQ(LoadString(pack.h, IDS_ACCENTS, buf, 3), 2);
  // A buffer of one byte has room for the zero alone, so nothing is copied, yet the buffer must
  // still end up as an empty string.
  EXPECT_EQ(LoadString(pack.h, IDS_FIFTEEN, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(LoadString(pack.h, IDS_FIFTEEN, nullptr, 10), 0);
}

TEST(FindResource, FindsTypesAndNamesByNumberOrText) {
  Pack pack;
  struct Case {
    LPCSTR name;
    LPCSTR type;
    const char* data;  // null: not found
  } cases[] = {
      {MAKEINTRESOURCE(IDH_PAGE), RT_HTML, "<html><body>page</body></html>"},
      {"#10015", "#23", "<html><body>page</body></html>"},
      {"sticker_close.gif", RT_HTML, "GIF89a"},
      {"STICKER_CLOSE.GIF", MAKEINTRESOURCE(23), "GIF89a"},
      {MAKEINTRESOURCE(IDW_CHIME), "WAVE", "RIFF"},
      {MAKEINTRESOURCE(IDW_CHIME), "wave", "RIFF"},
      {"MAIN", "CHM_DATA", "ITSF"},
      {"TestReg", "REGISTRY", "HKCR { }"},
      {MAKEINTRESOURCE(9999), RT_HTML, nullptr},
      {MAKEINTRESOURCE(IDH_PAGE), "WAVE", nullptr},
      {"NOPE", RT_HTML, nullptr},
      {"#", RT_HTML, nullptr},
      {"#70000", RT_HTML, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a nonzero code after a miss comes from this lookup and not
    // from an earlier one.
    SetLastError(0);
    HRSRC r = FindResource(pack.h, c.name, c.type);
    if (!c.data) {
      EXPECT_EQ(r, nullptr);
      EXPECT_NE(GetLastError(), 0u);
      continue;
    }
    // A numeric name is a small integer in a pointer's place; printing it as text would read from
    // that address, so "#" stands in for it.
    ASSERT_NE(r, nullptr) << (IS_INTRESOURCE(c.name) ? "#" : c.name);
    // Data of a compiled text carries no terminating zero unless the script wrote one.
    EXPECT_EQ(bytesOf(pack.h, r), c.data);
  }
}

TEST(FindResource, PrefersTheLanguageAskedFor) {
  Pack pack;
  // Reads the raw block of ids 0 to 15, since LoadString takes no language.
  auto block = [&](WORD lang) {
    HRSRC r = FindResourceEx(pack.h, RT_STRING, MAKEINTRESOURCE(1), lang);
    std::string raw = bytesOf(pack.h, r);
    std::string ascii;
    // Strings are stored as a 16-bit length and UTF-16 units, low byte first. Stepping by two sees
    // the low bytes, and the test against 'A' drops lengths such as 6 or 0. This works for plain
    // letters and strings shorter than 65 units.
    for (size_t i = 0; i < raw.size(); i += 2)
      if (raw[i] >= 'A') ascii += raw[i];
    return ascii;
  };
  EXPECT_EQ(block(0x040C), "Quinze");
  // The low ten bits hold the primary language: 0x080C and 0x040C both give 0x0C, while 0x0407
  // gives 0x07.
  EXPECT_EQ(block(0x080C), "Quinze");  // same primary language
  EXPECT_EQ(block(0x0407), "Fifteen"); // none in German: US English
  char buf[32];
  LoadString(pack.h, IDS_FIFTEEN, buf, sizeof buf);
  EXPECT_STREQ(buf, "Fifteen");
}

TEST(FindResource, RefusesHandlesThatAreNoModules) {
  int notAModule = 0;
  // A readable address that no load returned: checking the handle for null would not be enough to
  // refuse it.
  auto bogus = reinterpret_cast<HMODULE>(&notAModule);
  EXPECT_EQ(FindResource(bogus, MAKEINTRESOURCE(1), RT_VERSION), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  char buf[8] = "x";
  EXPECT_EQ(LoadString(bogus, 1, buf, sizeof buf), 0);
  EXPECT_EQ(buf[0], 0);
  Pack pack;
  HRSRC page = FindResource(pack.h, MAKEINTRESOURCE(IDH_PAGE), RT_HTML);
  EXPECT_EQ(LoadResource(GetModuleHandle(nullptr), page), nullptr);  // another module's resource
  EXPECT_EQ(SizeofResource(pack.h, reinterpret_cast<HRSRC>(&notAModule)), 0u);
}

TEST(LoadPictures, GiveTheImagesOfIconGroupsAndBitmaps) {
  Pack pack;
  HICON icon = LoadIcon(pack.h, MAKEINTRESOURCE(IDI_TEST));
  const ResourcePicture* p = ResourcePictureOf(icon);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, ResourcePicture::Kind::Icon);
  ASSERT_EQ(p->images.size(), 2u);
  EXPECT_EQ(p->images[0].width, 16);
  EXPECT_EQ(p->images[1].height, 32);
  EXPECT_EQ(p->images[1].bitCount, 1);
  DWORD headerSize;
  // Image data begins with its bitmap header, whose first field is its own size, 40 for a
  // BITMAPINFOHEADER. Copying the field out avoids assuming that the data is aligned.
  std::memcpy(&headerSize, p->images[1].data, 4);
  EXPECT_EQ(headerSize, 40u);
  // Loading the same icon again must give the same handle, not a second picture.
  EXPECT_EQ(LoadIcon(pack.h, MAKEINTRESOURCE(IDI_TEST)), icon);

  const ResourcePicture* b = ResourcePictureOf(LoadBitmap(pack.h, MAKEINTRESOURCE(IDB_TEST)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, ResourcePicture::Kind::Bitmap);
  EXPECT_EQ(b->images.at(0).width, 8);
  EXPECT_EQ(b->images.at(0).height, 4);
  EXPECT_EQ(b->images.at(0).bitCount, 24);

  // Both ids exist in the pack but under another type, so a lookup must match the type as well as
  // the number.
  EXPECT_EQ(LoadIcon(pack.h, MAKEINTRESOURCE(IDB_TEST)), nullptr);
  EXPECT_EQ(LoadBitmap(pack.h, MAKEINTRESOURCE(IDI_TEST)), nullptr);
  EXPECT_EQ(LoadCursor(pack.h, MAKEINTRESOURCE(IDI_TEST)), nullptr);
  EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(32512)), nullptr);
  int other = 0;
  EXPECT_EQ(ResourcePictureOf(&other), nullptr);
}

TEST(LoadLibrary, RefusesMalformedPacksWithoutReadingPastThem) {
  std::ifstream in(testPackPath(), std::ios::binary);
  std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 64u);
  // Works on a fresh copy each time. The empty opening record takes 32 bytes, so offset 32 is the
  // next record's data size and offset 36 its header size.
  auto patched = [&](size_t at, uint32_t value) {
    std::string s = good;
    std::memcpy(&s[at], &value, 4);
    return s;
  };
  // 0x7FFFFFF0 plus the 32 bytes before it exceeds a signed 32-bit integer, so a bounds check that
  // adds in that type would overflow. A header size of 8 covers just the two size fields.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a resource file", "plain text, not resources"},
      {"cut inside a record header", good.substr(0, 42)},
      {"data size past the end", patched(32, 0x7FFFFFF0)},
      {"header size past the end", patched(36, 0x7FFFFFF0)},
      {"header size too small", patched(36, 8)},
  };
  std::string dir = tomelo::test::makeTempDir("bad");
  for (const Case& c : cases) {
    std::string path = dir + "/Bad.plr";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // LoadLibrary opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    SetLastError(0);
    HMODULE h = LoadLibrary(path.c_str());
    EXPECT_EQ(h, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
    // EXPECT does not stop the loop, so a pack that loads against expectation is released before
    // the next case rewrites the same path.
    if (h) FreeLibrary(h);
  }
}

TEST(SplitResUrl, SplitsModuleTypeAndName) {
  std::string pack = testPackPath();
  std::string dir = tomelo::test::makeTempDir("res url");
  std::filesystem::create_directories(dir + "/My Packs");
  std::string spaced = dir + "/My Packs/Res Test.plr";
  std::filesystem::copy_file(pack, spaced);
  std::string spacedUrl = spaced;
  for (size_t at; (at = spacedUrl.find(' ')) != std::string::npos;) spacedUrl.replace(at, 1, "%20");
  // A lone part is the name and its type becomes #23; bare numbers gain a '#'. In "/2/#201" the
  // '#' belongs to the number, but in "/10000#its:" it starts the fragment. An absolute module
  // path must name an existing file, whereas a bare file name passes.
  struct Case {
    std::string url;
    bool ok;
    std::string module, type, name, fragment;
  } cases[] = {
      {"res://" + pack + "/23/10015", true, pack, "#23", "#10015", ""},
      {"RES://" + pack + "/2/#201", true, pack, "#2", "#201", ""},
      {"res://" + pack + "/102", true, pack, "#23", "#102", ""},
      {"res://" + pack + "/sticker_close.gif", true, pack, "#23", "sticker_close.gif", ""},
      {"res://" + pack + "/WAVE/100", true, pack, "WAVE", "#100", ""},
      {"res://" + pack + "/10000#its:/opt/help.chm::/topic.htm", true, pack, "#23", "#10000",
       "its:/opt/help.chm::/topic.htm"},
      {"res://TLCache.so/102", true, "TLCache.so", "#23", "#102", ""},
      {"res://" + spaced + "/23/1", true, spaced, "#23", "#1", ""},
      {"res://" + spacedUrl + "/23/1", true, spaced, "#23", "#1", ""},
      {"res:///no/such/Skin.plr/23/1", false, "", "", "", ""},
      {"res://" + pack, false, "", "", "", ""},
      {"res://" + pack + "/", false, "", "", "", ""},
      {"res://" + pack + "/1/2/3", false, "", "", "", ""},
      {"res://" + pack + "//5", false, "", "", "", ""},
      {"http://" + pack + "/23/1", false, "", "", "", ""},
      {"res:" + pack + "/23/1", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    ResUrl u;
    ASSERT_EQ(SplitResUrl(c.url, u), c.ok) << c.url;
    // After a refusal the test makes no claim about what the parts hold.
    if (!c.ok) continue;
    EXPECT_EQ(u.module, c.module) << c.url;
    EXPECT_EQ(u.type, c.type) << c.url;
    EXPECT_EQ(u.name, c.name) << c.url;
    EXPECT_EQ(u.fragment, c.fragment) << c.url;
  }
  // The parts go straight to the module functions.
  ResUrl u;
  ASSERT_TRUE(SplitResUrl("res://" + spacedUrl + "/sticker_close.gif", u));
  HMODULE h = LoadLibrary(u.module.c_str());
  // Numbers stay in their "#23" form, which FindResource accepts as text, so no conversion is
  // needed.
  EXPECT_NE(FindResource(h, u.name.c_str(), u.type.c_str()), nullptr);
  FreeLibrary(h);
}

TEST(LoadString, ReadsATableWhoseRecordHeaderHasAnOddSize) {
  // Appends the lowest byte first whatever the host's byte order: 33 in four bytes becomes 33, 0,
  // 0, 0.
  auto le = [](std::string& s, uint32_t v, int width) {
    for (int i = 0; i < width; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string image;
  // The empty record that opens every file.
  le(image, 0, 4), le(image, 32, 4), le(image, 0xFFFF, 2), le(image, 0, 2), le(image, 0xFFFF, 2), le(image, 0, 2);
  image += std::string(16, '\0');
  // String block 1 (ids 0 to 15): "Hi" first, fifteen empty strings; one byte of padding
  // makes the header 33 bytes, so the units start at an odd address.
  std::string block;
  // The length counts UTF-16 units, not bytes: 2, then the two letters. With fifteen zero lengths
  // after it the block has 6 + 30 = 36 bytes.
  le(block, 2, 2), le(block, 'H', 2), le(block, 'i', 2);
  for (int i = 0; i < 15; ++i) le(block, 0, 2);
  le(image, static_cast<uint32_t>(block.size()), 4), le(image, 33, 4);
  // 0xFFFF says that a number follows instead of text: type 6 is a string table, name 1 its first
  // block.
  le(image, 0xFFFF, 2), le(image, 6, 2), le(image, 0xFFFF, 2), le(image, 1, 2);
  // Sizes, type and name take 16 bytes, the remaining fields 16 and the padding 1, making 33. The
  // block then starts at offset 32 + 33 = 65.
  image += std::string(16, '\0') + '\0' + block;
  std::string path = tomelo::test::makeTempDir("odd") + "/Odd.plr";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << image;
  HMODULE h = LoadLibrary(path.c_str());
  ASSERT_NE(h, nullptr);
  char buf[16];
  EXPECT_EQ(LoadString(h, 0, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "Hi");
  FreeLibrary(h);
}
