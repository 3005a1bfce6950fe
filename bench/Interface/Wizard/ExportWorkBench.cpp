// The export wizard's work on a book of 1 000 captured pages (each body a version in the cache) written as a book
// archive, beside zip -r of the same pages as files, in the same run: five repetitions in random order unless the
// command line says otherwise. The run ends with the medians, their spread, the ratio and the goal.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TExportWork.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/BenchRepetitions.h"
#include "tests/support/CachedDocBook.h"
#include "tests/support/DocCorpus.h"
#include "tests/support/TestHome.h"

namespace {

namespace fs = std::filesystem;
// Both sides use this count: the book gets this many pages and the folder that zip reads is asked
// for the same number, so the two times stay comparable when it changes.
constexpr int kPages = 1000;
// An exclusive upper bound on the export's median divided by zip's: a ratio of exactly 3.0 counts
// as missed.
constexpr double kGoal = 3.0;
// The process id in the name keeps two runs at the same time out of each other's files. Both
// archives are written below it, and run removes the whole tree at the end.
const fs::path kRoot = fs::temp_directory_path() / ("export-work-" + std::to_string(::getpid()));

// Set by run before the benchmarks start and released there after them; the export benchmark only
// borrows it.
TBookModel* g_book = nullptr;
std::string g_pages;
// Seconds of each timed pass under "export" or "zip". The benchmarks append here as well as to the
// library's state because report needs the single values for its medians and ranges.
std::map<std::string, std::vector<double>> g_seconds;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportWizardWritesABookArchive(benchmark::State& state) {
  // The sheet keeps a pointer to this local array, so the array has to outlive each export made
  // with the sheet.
  TPtrArray books;
  books.add(g_book);
  CPropSheetTavu sheet;
  sheet.m_pBooks = &books;
  sheet.m_nExportFormat = TExportWork::FORMAT_ARCHIVE;
  sheet.m_nExportOptions = TExportWork::OPTION_CONTENTS | TExportWork::OPTION_STICKERS | TExportWork::OPTION_HIGHLIGHTS;
  sheet.m_strExportPath = (kRoot / "out" / "Book.plx").c_str();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (TExportWork::ExportBookFromBook(nullptr, &sheet, nullptr) != 1) state.SkipWithError("the export failed");
    const double seconds = secondsSince(start);
    // With UseManualTime this value is what gets reported, so reading the file size below stays
    // out of the measurement.
    state.SetIterationTime(seconds);
    g_seconds["export"].push_back(seconds);
    state.counters["bytes"] = double(fs::file_size(kRoot / "out" / "Book.plx"));
  }
}
// One iteration per repetition makes each repetition add exactly one value to g_seconds.
BENCHMARK(BM_ExportWizardWritesABookArchive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ZipOfTheSamePages(benchmark::State& state) {
  const fs::path target = kRoot / "plain.zip";
  // The cd makes zip store names relative to the pages' folder; the target is a full path, so the
  // change of folder does not affect it.
  const std::string command = "cd '" + g_pages + "' && zip -q -r '" + target.string() + "' .";
  for (auto _ : state) {
    // zip updates an archive that already exists. Removing it before the clock starts makes each
    // pass build a new one.
    fs::remove(target);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    g_seconds["zip"].push_back(seconds);
    state.counters["bytes"] = double(fs::file_size(target));
  }
}
BENCHMARK(BM_ZipOfTheSamePages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Takes a copy because it sorts. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int report() {
  // The lookup adds an empty list if that benchmark never ran, for instance when a filter left it
  // out. Adding the second key leaves the first reference valid, as a map's elements do not move.
  const auto& exported = g_seconds["export"];
  const auto& zipped = g_seconds["zip"];
  if (exported.empty() || zipped.empty()) return 1;
  const double ratio = median(exported) / median(zipped);
  std::printf("%d pages: export %.3f s (%zu runs %.3f-%.3f s), zip -r %.3f s (%zu runs %.3f-%.3f s): %.2f times "
              "(goal: under %.1f) %s\n",
              kPages, median(exported), exported.size(), *std::min_element(exported.begin(), exported.end()),
              *std::max_element(exported.begin(), exported.end()), median(zipped), zipped.size(),
              *std::min_element(zipped.begin(), zipped.end()), *std::max_element(zipped.begin(), zipped.end()), ratio,
              kGoal, ratio < kGoal ? "met" : "MISSED");
  // The exit status tells the outcomes apart: 0 for the goal met, 2 for missed, 1 when one side
  // has no times to compare.
  return ratio < kGoal ? 0 : 2;
}

int run(int argc, char** argv) {
  const std::string bin = tomelo::test::binDir();
  if (tomelo::com::registerServerModule(bin + "/TLCache.so", true) != S_OK) return 1;
  TGlobalResource().AddLibrary(LoadLibraryEx((bin + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!TLGuiStart()) return 1;
  TContextModel::initGlobalContext();
  std::printf("corpus: %s\n", tomelo::test::docCorpusSummary().c_str());
  g_book = tomelo::test::cachedDocBook("Captured", "http://bench.test/export/", kPages);
  g_pages = tomelo::test::docPagesFolder(kRoot.string(), kPages);
  if (!g_book || g_pages.empty()) return 1;

  tomelo::test::runRepeatedBenchmarks(argc, argv);
  const int result = report();

  // The benchmarks use this pointer, so it is released only after they have all run, and before
  // the interface library stops.
  g_book->release();
  fs::remove_all(kRoot);
  TLGuiStop();
  return result;
}

}  // namespace

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
