// A book archive of three books of 100 pages each imported by the import wizard's work (its provisional books given,
// its reports going through the wizard's progress bridge), beside the exchange library's importer on the same
// archive into the same kind of books without any wizard. Each iteration is one whole import; run with
// repetitions and random interleaving (the defaults here).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Interface/Wizard/TCreateWork.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"
#include "bench/Interface/Wizard/WizardBench.h"

namespace {

constexpr int kBooks = 3, kPagesPerBook = 100;
const std::filesystem::path kRoot = std::filesystem::temp_directory_path() / ("import-work-" + std::to_string(::getpid()));
const std::string kArchive = (kRoot / "Three.plx").string();

bool makeArchive() {
  std::filesystem::create_directories(kRoot);
  tldata::UpdateTransaction level;
  TPtrArray models;
  std::vector<TBookModel*> books;
  for (int b = 0; b < kBooks; ++b) {
    TBookModel* book = nullptr;
    TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
    book->setName(("Book " + std::to_string(b + 1)).c_str());
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    for (int p = 0; p < kPagesPerBook; ++p) {
      TPageModel* page = nullptr;
      TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
      page->setTitle(("Page " + std::to_string(p + 1) + " of book " + std::to_string(b + 1)).c_str());
      summary->addPage(page, true);
      page->release();
    }
    models.add(book);
    books.push_back(book);
  }
  TExportData request;
  request.models = &models;
  request.exportType = 1;
  request.outputFormat = 3;
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  const bool written = exporter && exporter->exportBooks(&request, kArchive.c_str());
  for (TBookModel* book : books) {
    book->destroy();
    book->release();
  }
  level.commit();
  return written;
}

// The archive's records, every one chosen, each with a new book to receive it (the storage page's part of the run).
void prepare(TPtrArray& records) {
  std::unique_ptr<TImportManager> lister(TImportManager::createImportManager(kArchive.c_str()));
  if (lister) lister->getBooksInfoForWizard(&records);
  tldata::UpdateTransaction level;
  for (int i = 0; i < records.getSize(); ++i) {
    auto* record = static_cast<TImportWizardData*>(records.getAt(i));
    TBookModel* book = nullptr;
    TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
    record->targetModel = book;
  }
  level.commit();
}

void release(TPtrArray& records) {
  tldata::UpdateTransaction level;
  for (int i = 0; i < records.getSize(); ++i) {
    auto* record = static_cast<TImportWizardData*>(records.getAt(i));
    if (auto* book = static_cast<TBookModel*>(record->targetModel)) {
      book->destroy();
      book->release();
    }
    delete record;
  }
  records.removeAll();
  level.commit();
}

// What the progress page's callback costs at the least: every report counted.
int countReport(unsigned, int, int, const char*, const char*, void* user) {
  ++*static_cast<long*>(user);
  return 1;
}

void BM_ImportThroughTheWizardsWork(benchmark::State& state) {
  long reports = 0;
  TProgressOutputCallbackData progress(&countReport, &reports);
  for (auto _ : state) {
    state.PauseTiming();
    TPtrArray records;
    prepare(records);
    state.ResumeTiming();
    if (!TCreateWork::FromArchive(&progress, nullptr, kArchive.c_str(), &records, TContextModel::gContext))
      state.SkipWithError("the import failed");
    state.PauseTiming();
    release(records);
    state.ResumeTiming();
  }
  state.counters["reports"] = double(reports) / double(state.iterations());
}
BENCHMARK(BM_ImportThroughTheWizardsWork)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportByTheExchangeLibrary(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TPtrArray records;
    prepare(records);
    state.ResumeTiming();
    std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(kArchive.c_str()));
    TPtrArray imported;
    TImportData request;
    request.selection = &records;
    request.importedObjects = &imported;
    bool done = false;
    {
      tldata::UpdateTransaction level;
      done = importer && importer->import(&request);
      level.commit();
    }
    // Every imported book is a record's, named in the list without a reference of its own.
    imported.removeAll();
    importer.reset();
    if (!done) state.SkipWithError("the import failed");
    state.PauseTiming();
    release(records);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportByTheExchangeLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

void cleanup() { std::filesystem::remove_all(kRoot); }
int run(int argc, char** argv) { return wizard::bench::runWizardBenchmarks(argc, argv, &makeArchive, &cleanup); }

}  // namespace

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
