// Storing and reading back 10 000 cache entries of 10 KB, beside plain files written with the same syncs and read
// straight back.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Os/Utils/PelinorCache.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Storage.h"

// After the platform headers: the C library's lock macros would shadow the storage lock names.
#include <fcntl.h>

namespace {

constexpr int kEntries = 10000;
const std::string kBody(10 * 1024, 'b');

std::string url(int i) { return "pelinor:(id=" + std::to_string(i + 1) + ")http://bench.host/page" + std::to_string(i) + ".htm"; }

std::string localFile(IPelinorCacheEntry* entry) {
  CComBSTR path;
  entry->GetLocalFile(&path);
  return path ? tomelo::com::toUtf8(path.m_str) : std::string();
}

// One read() of the whole file, as a reader that knows the size does it.
std::string readWhole(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    out.resize(size_t(st.st_size));
    ssize_t n = read(fd, out.data(), out.size());
    out.resize(n > 0 ? size_t(n) : 0);
  }
  close(fd);
  return out;
}

// A plain file's body: created, written, synced when asked.
void writeBody(const std::string& path, bool sync) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, kBody.data(), kBody.size()) != ssize_t(kBody.size())) std::abort();
  if (sync) fsync(fd);
  close(fd);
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

using Clock = std::chrono::steady_clock;

// The thread's processor time, the kernel's work for its calls included: what each store costs beside its
// waits for the disk.
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One version stored as the protocol stores it: the entry names and creates the body, the body is written
// through the entry's own handle, Commit syncs.
std::string storeOne(IPelinorCache* cache, const std::string& url) {
  CComPtr<IPelinorCacheEntry> entry;
  cache->CreateEntry(CComBSTR(url.c_str()), &entry);
  std::string file = localFile(entry);
  CComQIPtr<ISequentialStream> body(entry);
  ULONG written = 0;
  if (!body || body->Write(kBody.data(), ULONG(kBody.size()), &written) != S_OK) std::abort();
  entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
  entry->Commit();
  return file;
}

// The floor of a durable store: the body written and synced, then one index record appended and synced.
struct PlainStore {
  std::string folder;
  int index = -1;
  explicit PlainStore(const std::string& name) : folder(std::string(std::getenv("TOMELO_HOME")) + "/" + name + "/") {
    std::filesystem::create_directories(folder);
    index = open((folder + "index").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  ~PlainStore() { close(index); }
  std::string store(int i) {
    std::string file = folder + "c" + std::to_string(i);
    writeBody(file, true);
    std::string record = url(i) + " " + file + " text/html\n";
    if (write(index, record.data(), record.size()) != ssize_t(record.size())) std::abort();
    fsync(index);
    return file;
  }
};

// A folder of empty files made between the cache and its peer, so that the peer's folder and index take inodes
// past those of the cache's own files. On this file system the inode table is written a block of inodes at a
// time, and a sync of one inode writes its block whenever any inode in it changed: an index sharing the
// block of "cache.db" would make the cache's every sync write the inode block again for the peer's append.
// In the program its neighbours are the cache's own folders, whose changes a body's sync has already written.
void keepApart(const std::string& name) {
  std::string folder = std::string(std::getenv("TOMELO_HOME")) + "/" + name + "/";
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 32; ++i) close(open((folder + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(benchmark::State& state, Clock::duration cache, Clock::duration plain) {
  state.counters["cache_ms"] = millis(cache) / double(state.iterations());
  state.counters["plain_ms"] = millis(plain) / double(state.iterations());
  state.counters["ratio"] = millis(cache) / millis(plain);
  state.SetItemsProcessed(state.iterations() * kEntries);
}

// Both stores take turns entry by entry, so that a busy disk slows them alike.
void BM_StoreBesidePlainFiles(benchmark::State& state) {
  int run = 0;
  Clock::duration cache{}, plain{};
  double cacheCpu = 0, plainCpu = 0;
  for (auto _ : state) {
    auto entries = newCache("Store" + std::to_string(run));
    keepApart("Apart" + std::to_string(run));
    PlainStore files("Plain" + std::to_string(run++));
    for (int i = 0; i < kEntries; ++i) {
      double c0 = cpuNow();
      auto t0 = Clock::now();
      storeOne(entries, url(i));
      auto t1 = Clock::now();
      double c1 = cpuNow();
      files.store(i);
      auto t2 = Clock::now();
      double c2 = cpuNow();
      cache += t1 - t0;
      plain += t2 - t1;
      cacheCpu += c1 - c0;
      plainCpu += c2 - c1;
    }
  }
  report(state, cache, plain);
  double stores = double(kEntries) * double(state.iterations());
  state.counters["cache_cpu_us"] = cacheCpu * 1e6 / stores;
  state.counters["plain_cpu_us"] = plainCpu * 1e6 / stores;
}
BENCHMARK(BM_StoreBesidePlainFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

struct Stored {
  CComPtr<IPelinorCache> cache;
  std::vector<std::string> urls, files;
};

// The cache's entries, and beside them plain files of the same bodies: each reader reads files of its own, so
// neither finds the other's file just read, warm in the processor's caches. The plain files are synced as the
// cache syncs its bodies, so that both lie in the page cache alike: a system that reclaims memory ahead of
// need drops clean pages long before dirty ones, and unsynced plain files were read from memory while some of
// the cache's bodies came from the disk.
Stored& stored() {
  static Stored s = [] {
    Stored made;
    made.cache = newCache("ReadBack");
    std::string plain = std::string(std::getenv("TOMELO_HOME")) + "/PlainReadBack/";
    std::filesystem::create_directories(plain);
    for (int i = 0; i < kEntries; ++i) {
      made.urls.push_back(url(i));
      storeOne(made.cache, made.urls.back());
      made.files.push_back(plain + "c" + std::to_string(i));
      writeBody(made.files.back(), true);
    }
    return made;
  }();
  return s;
}

// A reader of the cache: the version looked up, its type read, its body read whole; beside it the same
// bodies read straight from their files, turn by turn.
void readBack(benchmark::State& state) {
  Stored& s = stored();
  size_t bytes = 0;
  Clock::duration cache{}, plain{}, lookup{}, body{};
  for (auto _ : state) {
    for (int i = 0; i < kEntries; ++i) {
      auto t0 = Clock::now();
      {
        CComPtr<IPelinorCacheEntry> entry;
        s.cache->GetEntry(CComBSTR(s.urls[i].c_str()), &entry, 1);
        CComBSTR type;
        entry->GetHeader(CComBSTR("X-Mime-Type"), 0, &type);
        std::string file = localFile(entry);
        auto looked = Clock::now();
        lookup += looked - t0;
        bytes += readWhole(file).size();
        body += Clock::now() - looked;
      }
      auto t1 = Clock::now();
      bytes += readWhole(s.files[i]).size();
      auto t2 = Clock::now();
      cache += t1 - t0;
      plain += t2 - t1;
    }
  }
  report(state, cache, plain);
  // What the cache adds before its body is read: the lookup, the type and the path.
  const double reads = double(state.iterations() * kEntries);
  state.counters["lookup_us"] = millis(lookup) * 1000 / reads;
  // The cache's body read beside the plain read of the same bytes: the cache's files lie one folder deeper.
  state.counters["body_us"] = millis(body) * 1000 / reads;
  state.counters["plain_us"] = millis(plain) * 1000 / reads;
  state.SetBytesProcessed(int64_t(bytes));
}

// The first reading of each URL finds nothing of it in memory: its records come from the database's pages.
void BM_FirstReadBesidePlainFiles(benchmark::State& state) { readBack(state); }
BENCHMARK(BM_FirstReadBesidePlainFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

// Readings again find the versions the first reading decoded.
void BM_ReadBackBesidePlainFiles(benchmark::State& state) { readBack(state); }
BENCHMARK(BM_ReadBackBesidePlainFiles)->Unit(benchmark::kMillisecond);

// Everything the benchmark writes goes below a fresh temporary folder, never the user's own; the folder
// goes when the benchmark ends (a run leaves some 40 000 files and 400 MB).
std::string isolate(const char* argv0) {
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
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = isolate(argv[0]);
  CoInitialize(nullptr);
  tomelo::com::registerServerModule(std::string(std::getenv("TOMELO_PROGRAM_DIR")) + "/TLCache.so", true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CoUninitialize();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
