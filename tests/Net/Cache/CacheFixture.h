// The cache server activated through COM by its ProgID, with helpers to store versions and read records.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Os/Utils/PelinorCache.h"
#include "Platform/Com/AtlBase.h"

namespace cachetest {

std::string utf8(BSTR b);
std::string header(IPelinorCacheEntry* entry, const char* name, LONG index = 0);
std::string localFile(IPelinorCacheEntry* entry);
void writeFile(const std::string& path, const std::string& text);
// The body written through the entry's own handle (its ISequentialStream), as the protocol writes it.
void writeThrough(IPelinorCacheEntry* entry, const std::string& text);
bool fileExists(const std::string& path);

// Every record of a database file, read with Berkeley DB directly.
std::map<std::string, std::string> readRecords(const std::string& file);
void writeRecords(const std::string& file, const std::map<std::string, std::string>& records);
// A record value of header pairs, built byte by byte.
std::string pairs(std::initializer_list<std::pair<std::string, std::string>> list);
std::string countBytes(int32_t count);

class CacheTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A cache of this name in a new folder (mode 0), or in the folder given.
  CComPtr<IPelinorCache> openCache(const std::string& name, std::string folder = {});
  // Stores a version of url with the given headers and body (written by path, or through the entry when
  // throughEntry); the entry's X-LocalFile path is returned.
  std::string store(IPelinorCache* cache, const std::string& url, std::initializer_list<std::pair<const char*, const char*>> headers = {},
                    const char* body = nullptr, bool throughEntry = false);

  CComPtr<IPelinorCacheFactory> factory_;
  std::string folder_;  // of the last cache opened by openCache
};

}  // namespace cachetest
