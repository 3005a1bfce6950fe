// The cache's reading of the internal form it writes itself, against the general reader of that form.
#include <gtest/gtest.h>

#include <string>

#include "Net/Cache/CacheUrl.h"
#include "Os/Utils/TPelinorUrl.h"

namespace {

using tomelo::cache::CacheUrl;

// The same text with an empty option after the id: only the general reader takes it, and it reads it as
// the text without.
CacheUrl generalReading(const std::string& digits, const std::string& rest) {
  return CacheUrl::parse("pelinor:(id=" + digits + ";)" + rest);
}

TEST(CacheUrlTest, OwnInternalFormReadsAsTheGeneralReaderReadsIt) {
  const struct {
    const char* digits;
    const char* rest;
  } cases[] = {
      {"1", "http://bench.host/page0.htm"},
      {"y", "http://h/"},                    // the highest digit
      {"yyyyyy", "http://h/p"},              // six digits: the highest id read so
      {"0", "http://h/p"},
      {"a1", "HTTP://Host.Name:80/Path?Q#F"},  // scheme and host lower-cased, the rest kept
      {"1", "http://user@HOST/x"},
      {"1", "file:///C/Dir/File.HTM"},
      {"1", "about:blank"},
      {"1", ""},
      {"1", "pelinor:(id=2)http://h/"},  // an internal URL inside: kept as it is
      {"1", "http://h/a)b(c"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("pelinor:(id=") + c.digits + ")" + c.rest;
    CacheUrl own = CacheUrl::parse(text), general = generalReading(c.digits, c.rest);
    EXPECT_EQ(own.plain, general.plain) << text;
    EXPECT_EQ(own.id, general.id) << text;
    EXPECT_TRUE(own.internal) << text;
    EXPECT_EQ(own.noCache, general.noCache) << text;
    EXPECT_EQ(own.noReload, general.noReload) << text;
  }
}

// Texts near the form that the general reader reads its own way.
TEST(CacheUrlTest, TextsNearTheOwnFormKeepTheGeneralReading) {
  const struct {
    std::string text;
    bool internal;
    int32_t id;
    std::string plain;
    bool noCache;
  } cases[] = {
      {"pelinor:(id=1,no-cache)http://h/", true, 1, "http://h/", true},
      {"pelinor:(id=)http://h/", true, 0, "http://h/", false},
      {"pelinor:(id=1z)http://h/", true, 1, "http://h/", false},  // 'z' is no base-35 digit
      {"pelinor:(id=A)http://h/", true, 10, "http://h/", false},  // upper-case digits
      {"pelinor:(id=1http://h/", true, 0, "(id=1http://h/", false},  // the block never closes
      {std::string("pelinor:(id=1)http://h/\0tail", 28), true, 1, "http://h/", false},  // a NUL ends the text
      {"Pelinor:(id=1)http://h/", false, 0, "pelinor:(id=1)http://h/", false},
      {"http://H/p", false, 0, "http://h/p", false},
  };
  for (const auto& c : cases) {
    CacheUrl u = CacheUrl::parse(c.text);
    EXPECT_EQ(u.internal, c.internal) << c.text;
    EXPECT_EQ(u.id, c.id) << c.text;
    EXPECT_EQ(u.plain, c.plain) << c.text;
    EXPECT_EQ(u.noCache, c.noCache) << c.text;
  }
}

// The internal text the cache makes of a version is the one the program's own builder makes.
TEST(CacheUrlTest, InternalTextIsTheProgramsOwn) {
  const struct {
    int32_t id;
    bool noCache, noReload;
  } cases[] = {
      {1, false, false},        {34, false, false}, {35, false, false},         {0x7fffffff, false, false},
      {-1, false, false},       {INT32_MIN, false, false}, {7, true, false},    {7, false, true},
      {7, true, true},          {0, true, true},  // no block at all without an id
  };
  for (const std::string plain : {"http://h/p", "", "about:blank"})
    for (const auto& c : cases) {
      TPelinorUrlInfo info(c.id);
      if (c.noCache) info.setOption("no-cache");
      if (c.noReload) info.setOption("no-reload");
      CString built = info.build(plain.c_str());
      EXPECT_EQ(tomelo::cache::buildInternal(plain, c.id, c.noCache, c.noReload), static_cast<LPCSTR>(built))
          << c.id << " " << plain;
    }
}

}  // namespace
