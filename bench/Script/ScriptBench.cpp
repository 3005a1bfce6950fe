// 200 ten-line texts, each through a new engine object, beside the same texts on one persistent site, per text;
// the names of 2000 books read by a script through a shelf's mediums, beside the same walk through the models.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/TDBTransaction.h"
#include "Data/Script/TScriptEngine.h"
#include "Data/Script/TScriptGlobals.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"

// Measures two costs of scripting: starting an engine, by running 200 short texts with a new
// TScriptEngine each or all on one TScriptSite, and reaching the models, by reading 2000 book
// names from a script or directly in C++. The counters turn the time of a whole pass into time per
// text or per book. Both book benchmarks use one shelf, which is filled at first use and kept in
// gShelf until run releases it.
CComModule _Module;

namespace {

constexpr int kTexts = 200;

// The caller owns the strings and has to free each with SysFreeString. The number makes each text
// different: for 3, total is 3 * 45 = 135, joined is "text-3" with 6 characters, and the text ends
// in 141.
std::vector<BSTR> texts() {
  std::vector<BSTR> out;
  for (int n = 0; n < kTexts; ++n) {
    const std::string text = "var total = 0;\n"
                             "for (var i = 0; i < 10; i++) {\n"
                             "  total += i * " + std::to_string(n) + ";\n"
                             "}\n"
                             "var name = 'text ' + " + std::to_string(n) + ";\n"
                             "var parts = name.split(' ');\n"
                             "var joined = parts.join('-');\n"
                             "var object = { a: total, b: joined };\n"
                             "var size = object.a + object.b.length;\n"
                             "size;\n";
    std::u16string wide = tomelo::com::toUtf16(text);
    out.push_back(SysAllocStringLen(wide.data(), UINT(wide.size())));
  }
  return out;
}

void perText(benchmark::State& state) {
  // The rate counts kTexts for each iteration and the inversion turns it into seconds per text: 10
  // iterations in 1 s are 2000 texts per second, shown as 0.5 ms.
  state.counters["per_text"] = benchmark::Counter(kTexts, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_NewEngineForEachText(benchmark::State& state) {
  std::vector<BSTR> all = texts();
  for (auto _ : state) {
    for (BSTR text : all) {
      // Creation, the single run and the release all fall inside the timing, as the cost of a new
      // engine is what is wanted here.
      CComObject<TScriptEngine>* engine = nullptr;
      CComObject<TScriptEngine>::CreateInstance(&engine);
      engine->AddRef();
      if (engine->Execute(text) != S_OK) state.SkipWithError("a text failed");
      engine->Release();
    }
  }
  perText(state);
  for (BSTR t : all) SysFreeString(t);
}
BENCHMARK(BM_NewEngineForEachText)->Unit(benchmark::kMillisecond);

void BM_OnePersistentSite(benchmark::State& state) {
  std::vector<BSTR> all = texts();
  for (auto _ : state) {
    // Made once per pass, so its cost is spread over the 200 texts. They share one global scope,
    // where declaring the same var again is allowed.
    auto* site = new TScriptSite();
    site->CreateScriptEngine(0);
    IDispatch* globals = nullptr;
    TScriptGlobals::Make(&globals);
    site->AddGlobals(globals);
    // Gives up the reference that Make returned; from here on the globals are reached through the
    // site alone.
    globals->Release();
    for (BSTR text : all)
      if (site->ParseAndRun(text) != S_OK) state.SkipWithError("a text failed");
    site->Release();
  }
  perText(state);
  for (BSTR t : all) SysFreeString(t);
}
BENCHMARK(BM_OnePersistentSite)->Unit(benchmark::kMillisecond);

constexpr int kBooks = 2000;

TModelPtr<TMediaShelfModel> gShelf;

// The first shelf of the first bookcase, holding kBooks books.
TMediaShelfModel* shelfOfBooks() {
  // A reference to gShelf, not a copy, so the assignment further down is what lets later calls
  // return at the next line.
  TModelPtr<TMediaShelfModel>& shelf = gShelf;
  if (shelf) return shelf;
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  TModelPtr<TGenericContainerModel> bookCase;
  bookCase.Attach(library->getContainerAt(0));
  // The script walks cases[0].shelves[0], so a case, and below it a shelf, must stand at position
  // 0. Each is created only when that place is empty.
  if (!bookCase) {
    TMetaManager::createModelInstance(T_MEDIA_CASE_MODEL_NAME, &bookCase, true);
    TModelPtr<TGenericContainerModel> previous;
    previous.Attach(library->addContainer(bookCase, 0));
  }
  TModelPtr<TGenericContainerModel> first;
  first.Attach(bookCase->getContainerAt(0));
  if (!first) {
    TMetaManager::createModelInstance(T_MEDIA_SHELF_MODEL_NAME, &first, true);
    TModelPtr<TGenericContainerModel> previous;
    previous.Attach(bookCase->addContainer(first, 0));
  }
  // dynamic_cast works on plain pointers, so the inner cast first takes the raw pointer out of the
  // smart pointer.
  shelf = dynamic_cast<TMediaShelfModel*>(static_cast<TGenericContainerModel*>(first));
  // A single update transaction spans the whole filling instead of one for each book, and lasts
  // until the function returns.
  TDBTransaction transaction(TGlobalsDB::getLibraryDBManager(), TDBManager::UPDATE_MODE);
  // Only the missing books are added: a shelf that already holds 500 gets 1500 more, starting with
  // "Book 500".
  for (int n = shelf->getMediumCount(); n < kBooks; ++n) {
    TModelPtr<TBookModel> book;
    TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
    book->setName(CString(("Book " + std::to_string(n)).c_str()));
    shelf->addMedium(book);
  }
  return shelf;
}

void perBook(benchmark::State& state) {
  state.counters["per_book"] = benchmark::Counter(kBooks, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_BookNamesThroughScript(benchmark::State& state) {
  // This first call fills the shelf outside the timing loop.
  if (shelfOfBooks()->getMediumCount() != kBooks) state.SkipWithError("the shelf was not filled");
  // The mediums and their count are read once into variables, so each step of the loop costs one
  // item and its name, as in the walk through the models.
  CComBSTR text(u"var m = context.Library.cases[0].shelves[0].mediums, n = m.length, total = 0;\n"
                u"for (var i = 0; i < n; i++) total += m[i].name.length;\n");
  for (auto _ : state) {
    CComObject<TScriptEngine>* engine = nullptr;
    CComObject<TScriptEngine>::CreateInstance(&engine);
    engine->AddRef();
    if (engine->Execute(text) != S_OK) state.SkipWithError("the walk failed");
    engine->Release();
  }
  perBook(state);
}
BENCHMARK(BM_BookNamesThroughScript)->Unit(benchmark::kMillisecond);

void BM_BookNamesThroughModels(benchmark::State& state) {
  TMediaShelfModel* shelf = shelfOfBooks();
  for (auto _ : state) {
    // Opened anew in each iteration, so the cost of a read transaction is part of the measured
    // walk.
    TDBTransaction transaction(TGlobalsDB::getLibraryDBManager(), TDBManager::READ_MODE);
    int total = 0;
    const int n = shelf->getMediumCount();
    for (int i = 0; i < n; ++i) {
      TModelPtr<TMediumModel> book;
      book.Attach(shelf->getMediumAt(i));
      total += book->getName().GetLength();
    }
    // The sum is used nowhere else; without this the compiler might drop work that only feeds it.
    benchmark::DoNotOptimize(total);
  }
  perBook(state);
}
BENCHMARK(BM_BookNamesThroughModels)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks over a new library; what they keep is let go before the library.
int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A global is destroyed only after main returns, so the shelf is released by hand here.
  gShelf.Release();
  return 0;
}

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
