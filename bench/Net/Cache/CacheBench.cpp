// Storing and reading back 10 000 cache entries of 10 KB, beside reading the same bodies straight from their files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Os/Utils/PelinorCache.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace {

constexpr int kEntries = 10000;
const std::string kBody(10 * 1024, 'b');

struct Bench {
  CComPtr<IPelinorCache> cache;
  std::vector<std::string> urls, files;
};

std::string url(int i) { return "pelinor:(id=" + std::to_string(i + 1) + ")http://bench.host/page" + std::to_string(i) + ".htm"; }

std::string localFile(IPelinorCacheEntry* entry) {
  CComBSTR path;
  entry->GetLocalFile(&path);
  return path ? tomelo::com::toUtf8(path.m_str) : std::string();
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CComPtr<IPelinorCache> newCache(const std::string& name) {
  static std::string root = std::getenv("TOMELO_HOME");
  std::string folder = root + "/" + name + "/";
  std::filesystem::create_directories(folder);
  CComPtr<IPelinorCacheFactory> factory;
  factory.CoCreateInstance(u"Tomelo.Net.CacheFactory");
  factory->CreateCache(CComBSTR(name.c_str()), CComBSTR(folder.c_str()));
  CComPtr<IUnknown> unknown;
  factory->GetCache(CComBSTR(name.c_str()), &unknown);
  CComQIPtr<IPelinorCache> cache(unknown);
  return CComPtr<IPelinorCache>(cache.p);
}

void storeAll(Bench& b) {
  for (int i = 0; i < kEntries; ++i) {
    CComPtr<IPelinorCacheEntry> entry;
    b.cache->CreateEntry(CComBSTR(b.urls[i].c_str()), &entry);
    std::string file = localFile(entry);
    std::ofstream(file, std::ios::binary) << kBody;
    entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
    entry->Commit();
    b.files[i] = file;
  }
}

Bench& stored() {
  static Bench b = [] {
    Bench s;
    s.cache = newCache("ReadBack");
    for (int i = 0; i < kEntries; ++i) s.urls.push_back(url(i));
    s.files.resize(kEntries);
    storeAll(s);
    return s;
  }();
  return b;
}

void BM_StoreEntries(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    Bench b;
    b.cache = newCache("Store" + std::to_string(run++));
    for (int i = 0; i < kEntries; ++i) b.urls.push_back(url(i));
    b.files.resize(kEntries);
    storeAll(b);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_StoreEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadBackThroughTheCache(benchmark::State& state) {
  Bench& b = stored();
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kEntries; ++i) {
      CComPtr<IPelinorCacheEntry> entry;
      b.cache->GetEntry(CComBSTR(b.urls[i].c_str()), &entry, 1);
      CComBSTR type;
      entry->GetHeader(CComBSTR("X-Mime-Type"), 0, &type);
      bytes += readWhole(localFile(entry)).size();
    }
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadBackThroughTheCache)->Unit(benchmark::kMillisecond);

void BM_ReadSameBodiesFromFiles(benchmark::State& state) {
  Bench& b = stored();
  size_t bytes = 0;
  for (auto _ : state)
    for (int i = 0; i < kEntries; ++i) bytes += readWhole(b.files[i]).size();
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReadSameBodiesFromFiles)->Unit(benchmark::kMillisecond);

// Everything the benchmark writes goes below a fresh temporary folder, never the user's own.
void isolate(const char* argv0) {
  char pattern[] = "/tmp/tomelo-bench-XXXXXX";
  std::string root = mkdtemp(pattern);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TOMELO_HOME"}) {
    std::string dir = root + "/" + name;
    std::filesystem::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
  setenv("TOMELO_HEADLESS", "1", 1);
  std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
  setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
  (void)argv0;
}

}  // namespace

int main(int argc, char** argv) {
  isolate(argv[0]);
  CoInitialize(nullptr);
  tomelo::com::registerServerModule(std::string(std::getenv("TOMELO_PROGRAM_DIR")) + "/TLCache.so", true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CoUninitialize();
  return 0;
}
