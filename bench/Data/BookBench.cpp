// Books of many pages built through the models and committed, then reopened and walked through their flat list: costs per page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TBook.h"
#include "Data/TChapter.h"
#include "Data/TDBManager.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"

namespace {

constexpr int kChapters = 10;
constexpr char kBookRoot[] = "Bench Book";

template <class Model>
TModelPtr<Model> make(const char* modelName) {
  TModelPtr<Model> made;
  TMetaManager::createModelInstance(modelName, &made, true);
  return made;
}

// A book of pages pages in kChapters chapters, built in one update level and committed.
TModelPtr<TBookModel> buildBook(int pages) {
  tldata::UpdateTransaction level;
  auto book = make<TBookModel>(T_BOOK_MODEL_NAME);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  for (int c = 0; c < kChapters; ++c) {
    auto chapter = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
    chapter->setTitle(("Chapter " + std::to_string(c + 1)).c_str());
    summary->addPage(chapter);
    for (int p = 0; p < pages / kChapters; ++p) {
      auto page = make<TPageModel>(T_PAGE_MODEL_NAME);
      page->setTitle(("Page " + std::to_string(p + 1)).c_str());
      chapter->addPage(page);
    }
  }
  return book;
}

void reopenLibrary() {
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();
  TGlobalsDB::initDB();
}

// Each run starts from a new library, so that its costs belong to its own book size alone.
void freshLibrary() {
  const std::string path = TGlobalsDB::getLibraryDBManager()->getDatabase()->get_pathname();
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();
  std::remove(path.c_str());
  TGlobalsDB::initDB();
}

void BM_BuildBookThroughModels(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  freshLibrary();
  int entries = 0;
  for (auto _ : state) {
    auto book = buildBook(pages);
    entries = book->getPageCount();
  }
  state.counters["flat_entries"] = entries;
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildBookThroughModels)->Arg(500)->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReopenAndWalkTheFlatList(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  freshLibrary();
  {
    auto book = buildBook(pages);
    tldata::UpdateTransaction level;
    TDBManager* library = TGlobalsDB::getLibraryDBManager();
    library->createRoot(kBookRoot, book->getDBObject());
  }
  size_t characters = 0;
  for (auto _ : state) {
    reopenLibrary();
    TDBManager* library = TGlobalsDB::getLibraryDBManager();
    TModelPtr<TBookModel> book;
    {
      tldata::ReadTransaction level;
      book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(static_cast<TDBObject*>(library->findRoot(kBookRoot)))));
    }
    const int count = book->getPageCount();
    for (int position = 1; position <= count; ++position) {
      TModelPtr<TPageModel> page;
      page.Attach(book->getPageAt(position));
      characters += page->getTitle().GetLength();
    }
  }
  benchmark::DoNotOptimize(characters);
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReopenAndWalkTheFlatList)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The model of a stored book made again and again while nothing else holds it: what opening
// a book costs before any of its pages is read.
void BM_ModelOfAStoredBook(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  freshLibrary();
  {
    auto book = buildBook(pages);
    tldata::UpdateTransaction level;
    TGlobalsDB::getLibraryDBManager()->createRoot(kBookRoot, book->getDBObject());
  }
  TDBManager* library = TGlobalsDB::getLibraryDBManager();
  TDBObject* stored = nullptr;
  {
    tldata::ReadTransaction level;
    stored = static_cast<TDBObject*>(library->findRoot(kBookRoot));
  }
  int entries = 0;
  for (auto _ : state) {
    TModelPtr<TBookModel> book;
    {
      tldata::ReadTransaction level;
      book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(stored)));
    }
    entries = book->getPageCount();
  }
  state.counters["flat_entries"] = entries;
}
BENCHMARK(BM_ModelOfAStoredBook)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The model of a stored book's index made again and again while the book's model is held: it
// checks every entry against the book's pages each time. Every step-th page is indexed, none
// for a step of 0.
void BM_ModelOfAStoredIndex(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const int step = static_cast<int>(state.range(1));
  freshLibrary();
  TModelPtr<TBookModel> book = buildBook(pages);
  {
    tldata::UpdateTransaction level;
    TBook* stored = book->getDBBook();
    for (int position = 1; step > 0 && position <= stored->getPageCount(); position += step)
      stored->getIndex()->addPage(stored->getPageAt(position));
  }
  int entries = 0;
  for (auto _ : state) {
    TModelPtr<TIndexModel> index;
    {
      tldata::ReadTransaction level;
      index.Attach(book->getIndex());
    }
    entries = index->getPageCount();
  }
  state.counters["index_entries"] = entries;
}
BENCHMARK(BM_ModelOfAStoredIndex)->Args({10000, 0})->Args({1000, 10})->Args({10000, 10})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// A page appended to a chapter of a stored book that no caller holds, as scripts and imports
// do: the chapter makes a model of the book for the page and lets it go again.
void BM_PageAddedWhileNoOneHoldsTheBook(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  freshLibrary();
  TModelPtr<TChapterModel> chapter;
  {
    auto book = buildBook(pages);
    chapter.Attach(static_cast<TChapterModel*>(book->getPageAt(2)));
  }
  for (auto _ : state) {
    auto page = make<TPageModel>(T_PAGE_MODEL_NAME);
    chapter->addPage(page);
  }
}
BENCHMARK(BM_PageAddedWhileNoOneHoldsTheBook)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Closing the library after a book of 10 000 pages was built and every page read: what the
// program's exit waits for once the backup is made.
void BM_CloseALibraryOfManyPages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  freshLibrary();
  {
    auto book = buildBook(pages);
    tldata::UpdateTransaction level;
    TGlobalsDB::getLibraryDBManager()->createRoot(kBookRoot, book->getDBObject());
  }
  for (auto _ : state) {
    state.PauseTiming();
    reopenLibrary();
    {
      TDBManager* library = TGlobalsDB::getLibraryDBManager();
      TModelPtr<TBookModel> book;
      tldata::ReadTransaction level;
      book.Attach(static_cast<TBookModel*>(TObjectModel::modelOf(static_cast<TDBObject*>(library->findRoot(kBookRoot)))));
      for (int position = 1; position <= book->getPageCount(); ++position) {
        TModelPtr<TPageModel> page;
        page.Attach(book->getPageAt(position));
        benchmark::DoNotOptimize(page->getTitle().GetLength());
      }
    }
    TMetaManager::cleanAll();
    state.ResumeTiming();
    TGlobalsDB::deinitDB();
    state.PauseTiming();
    TGlobalsDB::initDB();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CloseALibraryOfManyPages)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The benchmarks over a new library; what they keep is let go before the library.
int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
