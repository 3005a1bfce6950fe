// Filling and painting the index tree of a book whose index lists 5 000 pages, beside the bare tree view filled
// with the same 5 000 titles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Interface/System/Pagelet/CTlIndexToc.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/support/BenchEngine.h"
#include "tests/support/TestHome.h"

namespace {

// Times building and painting an index tree of 5 000 pages in two ways: through the CTlIndexToc
// window, and through a plain tree control given the same titles. Both benchmarks share one book,
// which is built in the library at the first call and kept in a function-local static. Each paints
// into its own memory bitmap of the tree's size, so that nothing depends on a visible window.
constexpr int kItems = 5000;
// Must divide kItems evenly, as the pages per chapter come from an integer division: 5000 / 10
// gives 500, while 3 chapters would get 1666 each and 4998 in all.
constexpr int kChapters = 10;
constexpr int kWidth = 300;
constexpr int kHeight = 600;

// The book's index with every page, and the pages' titles.
struct IndexedBook {
  TModelPtr<TBookModel> book;
  TModelPtr<TIndexModel> index;
  std::vector<std::string> titles;
};

IndexedBook& indexedBook() {
  // Built on the first call, which the benchmarks make before their timing loops, so the building
  // is not measured.
  static IndexedBook made = [] {
    IndexedBook b;
    tldata::UpdateTransaction level;
    TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &b.book, true);
    TModelPtr<TSummaryModel> summary;
    summary.Attach(b.book->getSummary());
    b.index.Attach(b.book->getIndex());
    for (int c = 0; c < kChapters; ++c) {
      TModelPtr<TChapterModel> chapter;
      TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &chapter, true);
      summary->addPage(chapter);
      for (int p = 0; p < kItems / kChapters; ++p) {
        TModelPtr<TPageModel> page;
        TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true);
        // The number runs on across chapters: the first page of the second chapter is "Page 501".
        b.titles.push_back("Page " + std::to_string(b.titles.size() + 1) + " of the result list");
        page->setTitle(b.titles.back().c_str());
        chapter->addPage(page);
        b.index->addIndexPage(page);
      }
    }
    level.commit();
    return b;
  }();
  return made;
}

// A memory picture of the tree's size that the trees paint into.
struct Picture {
  Picture() {
    dc.CreateCompatibleDC(nullptr);
    bits.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    // The bitmap that the context held before is kept for the destructor. Members go in reverse
    // order, bits before dc, so bits has to be selected out first: GDI does not delete a bitmap
    // that is still selected.
    old = dc.SelectObject(&bits);
  }
  ~Picture() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bits;
  CBitmap* old;
};

void BM_IndexTreeFillAndPaint(benchmark::State& state) {
  IndexedBook& indexed = indexedBook();
  Picture picture;
  int rows = 0;
  for (auto _ : state) {
    auto* wnd = new CTlIndexToc(indexed.index);  // deletes itself with its window
    wnd->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    // Read before DestroyWindow, since the window object no longer exists after it.
    rows = static_cast<int>(wnd->GetTree().GetCount());
    wnd->GetTree().SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.dc.GetSafeHdc()), 0x4);
    wnd->DestroyWindow();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_IndexTreeFillAndPaint)->Unit(benchmark::kMillisecond);

void BM_BareTreeFillAndPaint(benchmark::State& state) {
  IndexedBook& indexed = indexedBook();
  Picture picture;
  for (auto _ : state) {
    // A fresh parent and tree in each pass, so that creating and destroying the windows is timed
    // here too.
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    CTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASLINES, CRect(0, 0, kWidth, kHeight), &parent, 100);
    for (const std::string& title : indexed.titles) tree.InsertItem(title.c_str());
    tree.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.dc.GetSafeHdc()), 0x4);
    tree.DestroyWindow();
    parent.DestroyWindow();
  }
  state.counters["rows"] = static_cast<double>(indexed.titles.size());
}
BENCHMARK(BM_BareTreeFillAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks over a new library; what they keep is let go before the library.
int run(int argc, char** argv) {
  // The look pack brings the rows' icons and the background colour.
  HINSTANCE look = LoadLibraryEx((tomelo::test::binDir() + "/Skins/HiTech.plr").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
  if (look) TGlobalResource().AddLibrary(look);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A function-local static would keep both models until the process exits, so they are released
  // by hand while run is still inside the harness.
  indexedBook().index.Release();
  indexedBook().book.Release();
  return 0;
}

int main(int argc, char** argv) { return tomelo::test::runOverEngine(&run, argc, argv); }
