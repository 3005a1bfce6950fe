// A folder of 1 000 small HTML files made into a chapter of a new book, as the folder wizard's work does it (one
// update transaction, the folder importer into the summary chapter), beside cp copying the same files to a new
// folder. Each iteration is one whole folder; run with repetitions and random interleaving (the defaults here).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"
#include "bench/Interface/Wizard/WizardBench.h"

namespace {

constexpr int kFiles = 1000;
// The process id gives each run a folder of its own, which holds both the source files and cp's
// copy.
const std::filesystem::path kRoot = std::filesystem::temp_directory_path() / ("folder-book-" + std::to_string(::getpid()));
const std::filesystem::path kSource = kRoot / "Site";

void makeFolder() {
  // Also creates kRoot, which has to exist before cp can make its copy there.
  std::filesystem::create_directories(kSource);
  for (int i = 0; i < kFiles; ++i)
    std::ofstream(kSource / ("page" + std::to_string(i) + ".html"))
        << "<HTML><HEAD><TITLE>Page " << i << "</TITLE></HEAD><BODY><P>A small page, number " << i
        << ".</P></BODY></HTML>\n";
}

void BM_FolderMadeIntoABook(benchmark::State& state) {
  long pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TModelPtr<TBookModel> book;
    {
      // The new book is committed in a transaction of its own while the clock is paused, so the
      // measured transaction covers the import alone. A new book each time means no import lands
      // in a chapter that an earlier one filled.
      tldata::UpdateTransaction level;
      TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
      book->setName("Site");
      level.commit();
    }
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    state.ResumeTiming();
    // Opened after the clock resumes, so the commit below is part of the measured time.
    tldata::UpdateTransaction level;
    TBrowseDir browse;
    browse.SetCallback(nullptr);
    browse.SetMaxDepth(0);
    browse.Reset();
    // A negative result is the failure sign; other values are not looked at.
    if (browse.Run(kSource.c_str(), summary, 1, -2) < 0) state.SkipWithError("the folder was not read");
    level.commit();
    state.PauseTiming();
    // Adds the number of files offered, not a count read back from the book: three iterations give
    // 3000 / 3 = 1000 in the counter.
    pages += kFiles;
    state.ResumeTiming();
  }
  state.counters["pages"] = double(pages) / double(state.iterations());
}
BENCHMARK(BM_FolderMadeIntoABook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CpOfTheSameFiles(benchmark::State& state) {
  const std::string command = "cp -r '" + kSource.string() + "' '" + (kRoot / "Copy").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    // cp -r into an existing folder would put the files in Copy/Site instead of making Copy
    // itself. Removing the copy, off the clock, keeps each iteration the same work.
    std::filesystem::remove_all(kRoot / "Copy");
    state.ResumeTiming();
  }
}
// cp works in a child process, so its processor time is not in this process's CPU column; the
// elapsed time is the one to compare.
BENCHMARK(BM_CpOfTheSameFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The result is there for the shared frame, which would end the run before any benchmark on false.
bool prepare() {
  makeFolder();
  return true;
}
void cleanup() { std::filesystem::remove_all(kRoot); }
int run(int argc, char** argv) { return wizard::bench::runWizardBenchmarks(argc, argv, &prepare, &cleanup); }

}  // namespace

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
