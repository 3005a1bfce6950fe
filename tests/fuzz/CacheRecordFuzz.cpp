// Fuzz target: the cache's records read as header runs, counts and version keys, and its key URLs taken apart.
#include <string>

#include "Net/Cache/CacheRecord.h"
#include "Net/Cache/CacheUrl.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  tomelo::cache::HeaderTable table;
  if (tomelo::cache::decodeHeaders(bytes, size, table) == S_OK) {
    std::string again;
    tomelo::cache::encodeHeaders(table, again);
  }
  tomelo::cache::decodeCount(bytes, size);
  std::string text(bytes, size);
  text = text.c_str();
  tomelo::cache::versionIdOf(text, "http://a/");
  tomelo::cache::CacheUrl url = tomelo::cache::CacheUrl::parse(text);
  url.extendedText();
  url.scheme();
  url.host();
  url.extension();
  url.hostAndPath();
  return 0;
}
