// Filling and painting a table of contents' tree of 5 000 items beside the bare tree view with the same texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Interface/System/Pagelet/CTlTreeWnd.h"

namespace {

constexpr int kItems = 5000;
constexpr int kWidth = 300;
constexpr int kHeight = 600;

const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> made;
    for (int i = 0; i < kItems; ++i) made.push_back("Page " + std::to_string(i) + " of the result list");
    return made;
  }();
  return all;
}

// A memory picture of the tree's size that the trees paint into.
struct Picture {
  Picture() {
    dc.CreateCompatibleDC(nullptr);
    bits.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    old = dc.SelectObject(&bits);
  }
  ~Picture() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bits;
  CBitmap* old;
};

void BM_TocTreeFillAndPaint(benchmark::State& state) {
  Picture picture;
  for (auto _ : state) {
    auto* wnd = new CTlTreeWnd;  // deletes itself with its window
    wnd->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    CTlHeaderCtrl& header = wnd->GetHeader();
    header.InsertColumn(0, "", 0, 200, TlTreeColumn::LEADER);
    header.InsertColumn(1, "", 1, 50, TlTreeColumn::FIXED | TlTreeColumn::NUMERIC);
    header.InsertColumn(2, "", TlTreeColumn::IMAGE, 20, TlTreeColumn::FIXED);
    CTlTreeCtrl& tree = wnd->GetTree();
    for (int i = 0; i < kItems; ++i) {
      auto* record = new CTlTreeItem(&tree);
      record->SetText(0, texts()[i].c_str());
      record->SetValue(1, i + 1);
      record->SetValue(2, -1);
      TVINSERTSTRUCT insert{};
      insert.hParent = TVI_ROOT;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_PARAM;
      insert.item.lParam = reinterpret_cast<LPARAM>(record);
      tree.InsertItem(&insert);
    }
    tree.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.dc.GetSafeHdc()), 0x4);
    wnd->DestroyWindow();
  }
}
BENCHMARK(BM_TocTreeFillAndPaint)->Unit(benchmark::kMillisecond);

void BM_BareTreeFillAndPaint(benchmark::State& state) {
  Picture picture;
  for (auto _ : state) {
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    CTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, kWidth, kHeight), &parent, 100);
    for (int i = 0; i < kItems; ++i) tree.InsertItem(texts()[i].c_str());
    tree.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.dc.GetSafeHdc()), 0x4);
    tree.DestroyWindow();
    parent.DestroyWindow();
  }
}
BENCHMARK(BM_BareTreeFillAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
