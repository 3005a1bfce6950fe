// The layout a kept version reads its record into, against the table decodeHeaders reads of the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "Net/Cache/CacheRecord.h"
#include "tests/Net/Cache/CacheFixture.h"

namespace {

using tomelo::cache::HeaderTable;
using tomelo::cache::PackedHeaders;

std::string text16(std::u16string_view s) { return std::string(s.begin(), s.end()); }

TEST(CacheRecordTest, PackedHeadersReadAsTheTable) {
  using cachetest::pairs;
  const std::string nameOnly = std::string("\x01\x02\x01\x00z", 5);
  const std::string valueOnly = std::string("\x02\x02\x01\x00v", 5);
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"empty", ""},
      {"sorted by name", pairs({{"x-url-id", "1"}, {"content-type", "text/html"}, {"size", "3"}})},
      {"values of a name in record order", pairs({{"vary", "b"}, {"a", "1"}, {"vary", "a"}, {"vary", "c"}})},
      {"a prefix sorts first", pairs({{"ab", "2"}, {"a", "1"}, {"abc", "3"}})},
      {"empty value", pairs({{"e", ""}, {"d", "x"}})},
      {"non-ASCII", pairs({{"t", "\xc3\xa9t\xc3\xa9"}, {"\xc3\xa9", "1"}, {"z", "\xf0\x9f\x98\x80"}})},
      {"invalid UTF-8", pairs({{"b", "\xff\xfe"}, {"a", "\xc3"}})},
      {"value without name dropped", valueOnly + pairs({{"a", "1"}})},
      {"name without value", pairs({{"b", "2"}}) + nameOnly + pairs({{"a", "1"}})},
      {"damage after pairs", pairs({{"b", "2"}, {"a", "1"}}) + std::string("\x01\x02\x09\x00xy", 6)},
      {"unknown marker", pairs({{"a", "1"}}) + std::string("\x03\x02\x00\x00", 4)},
  };
  for (const auto& c : cases) {
    HeaderTable table;
    HRESULT tableHr = tomelo::cache::decodeHeaders(c.record.data(), c.record.size(), table);
    PackedHeaders packed;
    HRESULT packedHr = PackedHeaders::decode(c.record.data(), c.record.size(), packed);
    EXPECT_EQ(packedHr, tableHr) << c.what;
    ASSERT_EQ(packed.size(), table.size()) << c.what;
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(packed.name(i), table[i].first) << c.what << " " << i;
      EXPECT_EQ(packed.value(i), table[i].second) << c.what << " " << text16(table[i].first);
    }
    EXPECT_EQ(packed.table(), table) << c.what;
    EXPECT_TRUE(packed.tail().empty()) << c.what;
    packed.setTail(u"/f");
    EXPECT_EQ(packed.tail(), u"/f") << c.what;
    EXPECT_EQ(packed.table(), table) << c.what;
  }
}

}  // namespace
