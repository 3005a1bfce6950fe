// tomelo-fetch: one URL bound through the program's protocols and MIME filters, for checks from the command line.
//
//   tomelo-fetch URL                the bytes the consumer reads on standard output, "mime <type>" (the last MIME
//                                   type reported) on standard error; exit 0 for a successful result
//   tomelo-fetch --background URL   the background filtering of the URL: "filter <result>", then "cached <type>" of
//                                   the URL's "Filter" entry or "cached none"
// The servers of the program folder are registered in $TOMELO_HOME's registry first.
#include <cstdio>
#include <string>

#include "Data/Utils/TBackgroundFilteringEngine.h"
#include "Net/Fetch/UrlReader.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

namespace {

constexpr DWORD kWaitMs = 120000;

bool startServers() {
  std::string folder = tomelo::com::programFolder();
  for (const char* server : {"TLCache.so", "TLNet.so", "TLPFilter.so"})
    if (FAILED(tomelo::com::registerServerModule(folder + "/" + server, true))) {
      std::fprintf(stderr, "tomelo-fetch: %s could not be registered\n", server);
      return false;
    }
  return true;
}

int fetch(const std::string& url) {
  tomelo::fetch::UrlRead read = tomelo::fetch::readUrl(url, kWaitMs);
  std::fwrite(read.body.data(), 1, read.body.size(), stdout);
  std::fprintf(stderr, "mime %s\n", read.mime.c_str());
  return read.done && read.result == S_OK ? 0 : 1;
}

int background(const std::string& url) {
  int32_t result = TBackgroundFilteringEngine::filter(url.c_str());
  std::printf("filter %d\n", int(result));
  CComPtr<IPelinorCacheEntry> entry;
  CComBSTR type;
  std::u16string wide = tomelo::com::toUtf16(url);
  if (SUCCEEDED(CacheGetEntry(wide.c_str(), u"Filter", &entry, 2)) && entry &&
      entry->GetHeader(CComBSTR("Content-Type"), 0, &type) == S_OK && type)
    std::printf("cached %s\n", tomelo::com::toUtf8(type.m_str).c_str());
  else
    std::printf("cached none\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool inBackground = argc == 3 && std::string(argv[1]) == "--background";
  if (argc != 2 && !inBackground) {
    std::fprintf(stderr, "usage: tomelo-fetch [--background] URL\n");
    return 2;
  }
  if (FAILED(CoInitialize(nullptr))) return 2;
  int code = 2;
  CComPtr<INetworkInit> network;
  if (startServers() && SUCCEEDED(network.CoCreateInstance(CLSID_TNetworkInit)) && SUCCEEDED(network->Init())) {
    code = inBackground ? background(argv[2]) : fetch(argv[1]);
    network->Uninit();
  } else {
    std::fprintf(stderr, "tomelo-fetch: the network library could not be started\n");
  }
  network.Release();
  CoUninitialize();
  std::fflush(stdout);
  return code;
}
