// Fuzz target: a text taken as a URL, an internal URL and an Internet date, each read and written back.
#include <string>

#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Net/WinInet.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts arrive as zero-terminated strings: everything up to the first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  TUrl url(text.c_str());
  url.getScheme();
  url.getHost();
  url.getPort();
  url.getFile();
  url.getExtra();
  url.getExtension();
  url.simpleUrlString(true);
  url.extendedUrlString(true);
  TUrl combined(url, "../a/./b?c#d");
  combined.simpleUrlString();
  TPelinorUrlInfo info;
  CString inner = info.parse(text.c_str());
  info.build(inner);
  TPelinorUrl internal(CString(text.c_str()), 0);
  internal.extendedUrlString();
  SYSTEMTIME st;
  InternetTimeToSystemTimeA(text.c_str(), &st, 0);
  return 0;
}
