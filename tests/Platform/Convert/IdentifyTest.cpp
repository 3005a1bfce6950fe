// The kit tells source files apart by their first bytes, and names the extension the office converter gets.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Convert/KitParts.h"

namespace tomelo::convert {
namespace {

std::string bytes(std::initializer_list<int> values, size_t padTo = 0) {
  std::string s;
  for (int v : values) s += char(v);
  if (s.size() < padTo) s.resize(padTo, '\x01');
  return s;
}

// A compound file's head with one directory name in UTF-16.
std::string compound(const char* stream) {
  std::string s("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  s.resize(512, '\0');
  for (const char* p = stream; *p; ++p) s += std::string{*p, '\0'};
  return s;
}

TEST(IdentifyTest, OfficeFilesGetTheirKindAndTheConvertersExtension) {
  struct Case {
    const char* what;
    std::string head;
    SourceKind kind;
    const char* extension;
  } cases[] = {
      {"rtf", "{\\rtf1\\ansi hello}", SourceKind::Rtf, ".rtf"},
      {"word processing compound", compound("WordDocument"), SourceKind::OleCompound, ".doc"},
      {"works compound", compound("MatOST"), SourceKind::OleCompound, ".wps"},
      {"spreadsheet compound", compound("Workbook"), SourceKind::OleCompound, ".xls"},
      {"wordperfect", bytes({0xFF, 'W', 'P', 'C', 0x10, 0, 0, 0}), SourceKind::WordPerfect, ".wpd"},
      // The works suite's MS-DOS files, not compound files.
      {"works word processor v3", bytes({0x01, 0xFE, 0x32, 0x00}, 256), SourceKind::Works, ".wps"},
      {"works word processor v0", bytes({0x00, 0xFE, 0x00, 0x00}, 256), SourceKind::Works, ".wps"},
      {"works spreadsheet", bytes({0x00, 0x00, 0x02, 0x00, 0x04, 0x04}, 64), SourceKind::Works, ".wks"},
      {"works spreadsheet, other opening", bytes({0xFF, 0x00, 0x02, 0x00, 0x04, 0x04}, 64), SourceKind::Works, ".wks"},
      {"works database", bytes({0x20, 0x54, 0x02, 0x00}, 64), SourceKind::Works, ".wdb"},
      {"works database, other opening", bytes({0xFF, 0x54, 0x02, 0x00}, 64), SourceKind::Works, ".wdb"},
  };
  for (const Case& c : cases) {
    SourceKind kind = identify(c.head);
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_FALSE(isPicture(kind)) << c.what;
    EXPECT_EQ(officeExtension(kind, c.head), c.extension) << c.what;
  }
}

TEST(IdentifyTest, NearMissesOfTheShortWorksSignaturesAreNoDocument) {
  const std::string cases[] = {
      bytes({0x06, 0xFE, 0x00, 0x00}, 64),  // a version byte too large
      bytes({0x01, 0xFF, 0x00, 0x00}, 64),
      bytes({0x01, 0xFE}),                  // too short to be anything
      bytes({0x00, 0x00, 0x03, 0x00}, 64),  // an opening record of the wrong length
      bytes({0x21, 0x54, 0x00, 0x00}, 64),
      std::string("plain text that names nothing"),
  };
  for (const std::string& head : cases) {
    EXPECT_EQ(identify(head), SourceKind::None) << testing::PrintToString(head.substr(0, 4));
    EXPECT_EQ(officeExtension(SourceKind::None, head), "");
  }
}

// The short signatures are tried last: a picture whose first bytes happen to match one stays a picture.
TEST(IdentifyTest, PicturesAreNotTakenForWorksFiles) {
  std::string targa = bytes({0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 24, 0}, 64);
  EXPECT_EQ(identify(targa), SourceKind::Targa);
  EXPECT_TRUE(isPicture(SourceKind::Targa));
  std::string pict(528, '\0');
  pict[0] = 0x01;
  pict[1] = char(0xFE);
  pict[522] = 0x11;
  pict[523] = 0x01;
  EXPECT_EQ(identify(pict), SourceKind::Pict);
}

}  // namespace
}  // namespace tomelo::convert
