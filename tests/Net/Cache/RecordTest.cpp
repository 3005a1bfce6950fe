// The run of pairs a kept version holds of its record, against the table decodeHeaders reads of the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "Net/Cache/CacheRecord.h"
#include "Platform/Win32/Text.h"
#include "tests/Net/Cache/CacheFixture.h"

namespace {

using tomelo::cache::HeaderTable;
using tomelo::cache::HeaderRun;

// Holds two readers of one record against each other: decodeHeaders, which builds a table of
// UTF-16 pairs, and HeaderRun, which keeps UTF-8 bytes in table order. Each case must give the
// same result code, size and pairs from both, and the run must read back unchanged. text16 only
// labels failures and cuts every unit to one byte.
std::string text16(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(CacheRecordTest, HeaderRunsReadAsTheTable) {
  using cachetest::pairs;
  // The length is given because the bytes contain a zero, at which a plain literal would end.
  const std::string nameOnly = std::string("\x01\x02\x01\x00z", 5);
  const std::string valueOnly = std::string("\x02\x02\x01\x00v", 5);
  // Names sort by their UTF-16 units and equal names keep record order: U+1F600 begins with the
  // unit d83d and so comes before ff41, although its UTF-8 bytes would sort after. The values then
  // read 2, 1, 3.
  const struct {
    const char* what;
    std::string record;
    bool inPlace;  // the run is the record's own bytes
  } cases[] = {
      {"empty", "", true},
      {"in table order", pairs({{"content-type", "text/html"}, {"size", "3"}, {"x-url-id", "1"}}), true},
      {"sorted by name", pairs({{"x-url-id", "1"}, {"content-type", "text/html"}, {"size", "3"}}), false},
      {"values of a name in record order", pairs({{"vary", "b"}, {"a", "1"}, {"vary", "a"}, {"vary", "c"}}), false},
      {"a prefix sorts first", pairs({{"ab", "2"}, {"a", "1"}, {"abc", "3"}}), false},
      {"empty value", pairs({{"e", ""}, {"d", "x"}}), false},
      {"non-ASCII", pairs({{"t", "\xc3\xa9t\xc3\xa9"}, {"\xc3\xa9", "1"}, {"z", "\xf0\x9f\x98\x80"}}), false},
      {"non-ASCII names by their units",
       pairs({{"\xef\xbd\x81", "1"}, {"\xf0\x9f\x98\x80", "2"}, {"\xef\xbd\x81", "3"}}), false},
      {"invalid UTF-8", pairs({{"b", "\xff\xfe"}, {"a", "\xc3"}}), false},
      {"value without name dropped", valueOnly + pairs({{"a", "1"}}), false},
      {"name without value", pairs({{"b", "2"}}) + nameOnly + pairs({{"a", "1"}}), false},
      {"name without value, in order", pairs({{"a", "1"}}) + nameOnly + pairs({{"z", "2"}}), false},
      {"dangling name at the end", pairs({{"a", "1"}}) + nameOnly, true},
      {"damage after pairs", pairs({{"b", "2"}, {"a", "1"}}) + std::string("\x01\x02\x09\x00xy", 6), false},
      {"damage after pairs in order", pairs({{"a", "1"}, {"b", "2"}}) + std::string("\x01\x02\x09\x00xy", 6), true},
      {"unknown marker", pairs({{"a", "1"}}) + std::string("\x03\x02\x00\x00", 4), true},
  };
  for (const auto& c : cases) {
    HeaderTable table;
    HRESULT tableHr = tomelo::cache::decodeHeaders(c.record.data(), c.record.size(), table);
    std::string_view bytes;
    size_t count = 99;
    HRESULT runHr = HeaderRun::tableOrder(c.record, bytes, count);
    EXPECT_EQ(runHr, tableHr) << c.what;
    // A record already in order is not copied: the run points into it, stopping before any damage
    // at its end.
    EXPECT_EQ(bytes.data() == c.record.data(), c.inPlace) << c.what;
    const std::string kept(bytes);  // the thread's own bytes are reused by the next call
    HeaderRun run(kept, count);
    // Stops here on a difference, since the loop below indexes both by the table's size.
    ASSERT_EQ(run.size(), table.size()) << c.what;
    EXPECT_EQ(run.table(), table) << c.what;
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(tomelo::Utf8ToUtf16(run.at(i).name), table[i].first) << c.what << " " << i;
      EXPECT_EQ(tomelo::Utf8ToUtf16(run.at(i).value), table[i].second) << c.what << " " << text16(table[i].first);
    }
    // A run read again is the same run.
    std::string_view again;
    size_t againCount = 0;
    // The input is now the run itself, already sorted and free of damage, so this call returns
    // S_OK whatever the first one did.
    EXPECT_EQ(HeaderRun::tableOrder(kept, again, againCount), S_OK) << c.what;
    EXPECT_EQ(again, std::string_view(kept)) << c.what;
    EXPECT_EQ(againCount, count) << c.what;
  }
}

}  // namespace
