// A Web book's file table filled as the reference rule fills it, beside the same names kept in hash maps.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Os/Utils/TRandomString.h"
#include "Platform/Mfc/Collections.h"

namespace {

CString urlOf(int i) {
  CString url;
  url.Format("http://pictures.test/gallery/picture%d.gif", i);
  return url;
}

CString fileOf(int i) {
  CString file;
  file.Format("/cache/bodies/%08d", i);
  return file;
}

// lookupName (a new name for a new URL), then addFile: each step searches the table's lists.
void BM_FileTable(benchmark::State& state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    TDHTMLResourceTable table(nullptr);
    for (int i = 0; i < count; ++i) {
      const CString url = urlOf(i);
      CString name;
      table.lookupName(url, "image/gif", "", name);
      table.addFile(fileOf(i), name, url);
    }
    benchmark::DoNotOptimize(table.getCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The same names drawn the same way, the three searches answered by hash maps.
void BM_HashMaps(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string prefix(TDHTMLResourceTable::folderPrefix());
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> nameOfSource;
    std::unordered_set<std::string> names, files;
    for (int i = 0; i < count; ++i) {
      const CString url = urlOf(i);
      std::string name;
      if (auto found = nameOfSource.find(std::string(url)); found != nameOfSource.end()) {
        name = found->second;
      } else {
        TRandomString random(6, long(int32_t(HashKey<LPCSTR>(url))));
        do {
          random.next(0);
          CString candidate = CString(prefix.c_str()) + random + ".gif";
          candidate.MakeLower();
          name = std::string(candidate);
        } while (names.count(name));
      }
      files.insert(std::string(fileOf(i)));
      names.insert(name);
      nameOfSource.emplace(std::string(url), name);
    }
    benchmark::DoNotOptimize(names.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

BENCHMARK(BM_FileTable)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMaps)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
