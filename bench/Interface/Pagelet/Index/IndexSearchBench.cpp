// The thesaurus search of one word with the annotation option only, over a library of 100 books of 100 pages that
// each carry one annotation, beside the matching of the same 10 000 texts held as plain strings.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"

namespace {

constexpr int kBooks = 100, kPages = 100;

struct Library {
  std::vector<TModelPtr<TBookModel>> books;
  TModelPtr<TIndexModel> index;
  std::vector<CString> texts;
};

Library& library() {
  static Library made = [] {
    Library l;
    tldata::UpdateTransaction level;
    for (int b = 0; b < kBooks; ++b) {
      TModelPtr<TBookModel> book;
      TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true);
      TModelPtr<TSummaryModel> summary;
      summary.Attach(book->getSummary());
      if (!l.index) l.index.Attach(book->getIndex());
      for (int p = 0; p < kPages; ++p) {
        TModelPtr<TPageModel> page;
        TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
        page->setTitle(("Page " + std::to_string(p)).c_str());
        summary->addPage(page);
        TModelPtr<TStickerModel> note;
        TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &note, true);
        const int n = b * kPages + p;
        // One note in a hundred holds the word.
        CString text = (n % 100 == 7) ? "a note about the wanted needle, read later"
                                      : "a note about something else entirely, read later";
        note->setTextContent(text);
        page->addAnnotation(note);
        l.texts.push_back(text);
      }
      l.books.push_back(book);
    }
    level.commit();
    return l;
  }();
  return made;
}

int countFound(unsigned kind, int, int, const char*, int, intptr_t object1, intptr_t object2, void* data) {
  if (kind == kIndexerPageFound) {
    ++*static_cast<int*>(data);
    reinterpret_cast<TObjectModel*>(object1)->release();
    reinterpret_cast<TObjectModel*>(object2)->release();
  }
  return 0;
}

void BM_ThesaurusAnnotationSearch(benchmark::State& state) {
  Library& l = library();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    TThesaurusIndexer indexer;
    indexer.setCallback(&countFound, &found);
    indexer.setModels(nullptr, l.index);
    indexer.run("needle", kIndexAnnotations);
  }
  state.counters["found"] = found;
  state.counters["annotations"] = double(l.texts.size());
}
BENCHMARK(BM_ThesaurusAnnotationSearch)->Unit(benchmark::kMillisecond);

void BM_PlainStringMatching(benchmark::State& state) {
  Library& l = library();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    // As the search: one matcher for the run.
    tlindex::TextMatcher matcher("needle", kIndexAnnotations);
    for (const CString& text : l.texts) found += matcher.matches(std::string_view(text, size_t(text.GetLength()))) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
}
BENCHMARK(BM_PlainStringMatching)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks over a new library; what they keep is let go before the library.
int run(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  library().index.Release();
  library().books.clear();
  return 0;
}

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
