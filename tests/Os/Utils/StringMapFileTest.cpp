// Text files of the string map: the escapes written and read, the forms of a line, comments, inversion.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "Os/Utils/TStringToStringHashTable.h"
#include "Platform/Mfc/CFile.h"
#include "tests/support/TestHome.h"

namespace {

// Saves string maps to a real file and loads them back, comparing both the exact bytes on disk and
// the resulting map. saved() writes the map and returns the file's bytes, loadText() puts given
// bytes in the same file and loads them, and a round trip chains the two. The helpers cs and str
// carry the length along, so a text with a zero byte inside is not cut short. The last test uses
// the map without a file.
std::string cs(const CString& s) { return std::string(static_cast<LPCSTR>(s), s.GetLength()); }
CString str(const std::string& s) { return CString(s.data(), static_cast<int>(s.size())); }

// Read as binary so that the CR of a CR LF stays visible to the tests.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StringMapFile : public testing::Test {
 protected:
  std::string path_ = tomelo::test::makeTempDir("map") + "/map.txt";

  std::string saved(TStringToStringHashTable& map, const char* comment = "", int invert = 0,
                    UINT type = CFile::typeBinary) {
    {
      // The inner block closes the file before it is read back; text still in its buffer would be
      // missing otherwise.
      CStdioFile file(path_.c_str(), CFile::modeCreate | CFile::modeWrite | type);
      map.save(file, comment, invert);
    }
    return readAll(path_);
  }

  void loadText(TStringToStringHashTable& map, const std::string& bytes, int invert = 0,
                UINT type = CFile::typeBinary) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the file is opened for loading.
    std::ofstream(path_, std::ios::binary) << bytes;
    CStdioFile file(path_.c_str(), CFile::modeRead | type);
    map.load(file, invert);
  }
};

}  // namespace

TEST_F(StringMapFile, ValuesAreEscapedByteByByteAndLoadBack) {
  struct Case {
    std::string value, written;
  } cases[] = {
      {"a b\tc\\d", "a b\\tc\\\\d"},
      {"\xe9", "\\u00e9"},
      {"x\ny\rz", "x\\ny\\rz"},
      {std::string("\x01\x1f\x7f\x00!", 5), "\\u0001\\u001f\\u007f\\u0000!"},
      {"= : # ! ~", "= : # ! ~"},
      {"  two spaces first, one inside", "\\ \\ two spaces first, one inside"},
      {" \tmixed", "\\ \\tmixed"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TStringToStringHashTable map;
    map.put("k", str(c.value));
    EXPECT_EQ(saved(map), "k=" + c.written + "\n") << c.written;
    TStringToStringHashTable back;
    loadText(back, readAll(path_));
    EXPECT_EQ(cs(back.get("k")), c.value) << c.written;
  }
}

TEST_F(StringMapFile, FormsOfALine) {
  struct Case {
    std::string line;
    const char* key;  // null: the line adds nothing
    std::string value;
  } cases[] = {
      {"k=", "k", ""},
      {"k", "k", ""},
      {"k \t= \t v", "k", "v"},
      {"k\t:  v w ", "k", "v w "},
      {"k v", "k", "v"},
      {" \t k=v", "k", "v"},
      {"#k=v", nullptr, ""},
      {"  !k=v", nullptr, ""},
      {"   ", nullptr, ""},
      {"k==v", "k", "=v"},
      {"k=\\u00E9", "k", "\xe9"},
      {"k=\\uuu00e9", "k", "\xe9"},
      {"k=\\u0x41z", "k", "Az"},  // a non-digit is skipped but counts as one of the four
      {"k=\\u4", "k", "\x04"},    // the end of the line stops early
      {"k=\\u0141", "k", "A"},    // the low eight bits
      {"k=ab\\", "k", "ab"},
      {"k=a\\qb\\=", "k", "aqb="},
      {"k=a\\\\b", "k", "a\\b"},
      {"k=a\\\r \tb", "k", "ab"},  // a backslash before CR: the CR and the blanks after it are dropped
      {"k=v\rw", "k", "v"},
      {"k=\\ v", "k", " v"},
  };
  for (const Case& c : cases) {
    TStringToStringHashTable map;
    loadText(map, c.line + "\n");
    if (!c.key) {
      EXPECT_EQ(map.getCount(), 0) << c.line;
      continue;
    }
    EXPECT_EQ(map.getCount(), 1) << c.line;
    EXPECT_EQ(cs(map.get(c.key)), c.value) << c.line;
  }
}

// Since keys are not escaped, some do not survive a round trip: "a=b=v" splits at its first "="
// into "a" and "b=v", and the blank before "d" is skipped as indentation.
TEST_F(StringMapFile, KeysAreWrittenAsTheyAre) {
  TStringToStringHashTable map;
  map.put("a=b", "v");
  map.put("#c", "w");
  map.put(" d", "x");
  std::string text = saved(map);
  EXPECT_NE(text.find("a=b=v\n"), std::string::npos);
  EXPECT_NE(text.find("#c=w\n"), std::string::npos);
  TStringToStringHashTable back;
  loadText(back, text);
  EXPECT_EQ(cs(back.get("a")), "b=v");
  EXPECT_EQ(cs(back.get("d")), "x");
  EXPECT_EQ(back.getCount(), 2);  // "#c" came back as a comment
}

TEST_F(StringMapFile, CommentBlockAndTextMode) {
  TStringToStringHashTable map;
  map.put("k", "v");
  std::string text = saved(map, "My table");
  // The date and time change from run to run, so the block is matched by shape; the month and day
  // names need only be letters.
  std::regex block("#\n# My table\n#\n# [A-Za-z]+, [A-Za-z]+ \\d\\d, \\d{4} - \\d\\d:\\d\\d:\\d\\d\n#\nk=v\n");
  EXPECT_TRUE(std::regex_match(text, block)) << text;
  // An empty comment writes no block at all, not even the date.
  EXPECT_EQ(saved(map, ""), "k=v\n");

  // In text mode the lines end in CR LF on disk and load back the same.
  text = saved(map, "c", 0, CFile::typeText);
  EXPECT_EQ(text.substr(0, 3), "#\r\n");
  EXPECT_EQ(text.substr(text.size() - 5), "k=v\r\n");
  TStringToStringHashTable back;
  loadText(back, text, 0, CFile::typeText);
  EXPECT_EQ(cs(back.get("k")), "v");
  EXPECT_EQ(back.getCount(), 1);
}

TEST_F(StringMapFile, LoadAddsToTheMapAndALaterLineWins) {
  TStringToStringHashTable map;
  map.put("kept", "1");
  map.put("k", "old");
  loadText(map, "k=first\nother=2\nk=second\n");
  // The three are kept, k and other: the second k line replaced the first, which had replaced
  // "old".
  EXPECT_EQ(map.getCount(), 3);
  EXPECT_EQ(cs(map.get("k")), "second");
  EXPECT_EQ(cs(map.get("kept")), "1");
}

// Inversion swaps key and value on the way out and again on the way in, so both calls need the
// flag to get the same map back.
TEST_F(StringMapFile, InvertedSaveAndLoadGiveTheSameMap) {
  TStringToStringHashTable map;
  map.put("one", "uno");
  map.put("two", "dos");
  std::string text = saved(map, "", 1);
  // Searched for and not compared whole, so the test does not depend on the order in which the
  // table writes its entries.
  EXPECT_NE(text.find("uno=one\n"), std::string::npos);
  TStringToStringHashTable back;
  loadText(back, text, 1);
  EXPECT_EQ(back.getCount(), 2);
  EXPECT_EQ(cs(back.get("one")), "uno");
  EXPECT_EQ(cs(back.get("two")), "dos");
}

TEST_F(StringMapFile, KeysThatWouldCutTheirLineAreRefusedAndCommentsKeepTheirMarks) {
  TStringToStringHashTable map;
  for (const std::string& bad : {std::string("a\0b", 3), std::string("a\nb"), std::string("a\rb")}) {
    // setAt reports the refusal, while put gives no sign of it; the count below shows that neither
    // stored anything.
    EXPECT_FALSE(map.setAt(str(bad), "v", nullptr)) << bad;
    map.put(str(bad), "v");
  }
  EXPECT_EQ(map.getCount(), 0);
  // Inverted, values become keys: one that would cut its line is left out of the file.
  map.put("one", str(std::string("u\nno")));
  map.put("two", "dos");
  EXPECT_EQ(saved(map, "", 1), "dos=two\n");
  TStringToStringHashTable comment;
  comment.put("k", "v");
  std::string text = saved(comment, "first\nsecond\r\nthird");
  // The 29 characters are 2 + 8 + 9 + 8 + 2, one term per line. The CR LF in the comment counts as
  // one line break, and each line gets its own mark, so none of them loads as an entry.
  EXPECT_EQ(text.substr(0, 29), "#\n# first\n# second\n# third\n#\n") << text;
  TStringToStringHashTable back;
  loadText(back, text);
  EXPECT_EQ(back.getCount(), 1);
  EXPECT_EQ(cs(back.get("k")), "v");
}

// put and remove return the former value. An empty answer therefore means either a missing key or
// a stored empty text.
TEST(StringMap, MissingKeysGiveEmptyStrings) {
  TStringToStringHashTable map;
  EXPECT_EQ(cs(map.get("none")), "");
  EXPECT_EQ(cs(map.put("k", "v1")), "");
  EXPECT_EQ(cs(map.put("k", "v2")), "v1");
  EXPECT_EQ(cs(map.put("K", "other")), "");  // keys keep their case
  EXPECT_EQ(cs(map.remove("k")), "v2");
  EXPECT_EQ(cs(map.remove("k")), "");
  // What is left is "K", untouched by the removals of "k".
  EXPECT_EQ(map.getCount(), 1);
}
