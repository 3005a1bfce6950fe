// The chapter pagelet on a private X server as the gallery shows it: the look's background beside the rows, and the
// highlight behind a row's label once it is clicked.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/CTlChapterToc.h"
#include "Interface/System/Pagelet/TChapterPageletCtrl.h"
#include "tests/Interface/System/Pagelet/PageletHost.h"
#include "tests/Interface/System/Pagelet/Toc/TocSession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace tlgui::test {
namespace {

bool near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
  return true;
}

unsigned long rgbOf(COLORREF colour) {
  return (unsigned long)(GetRValue(colour)) << 16 | (unsigned long)(GetGValue(colour)) << 8 | GetBValue(colour);
}

class ChapterPageletScreen : public TocSession {};

TEST_F(ChapterPageletScreen, TheRowsStandOnTheLooksBackgroundAndAClickedRowIsHighlighted) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  // The gallery's book: "One" (a, b) open, "Two" (c).
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(c1_->getDefaultProperty(true));
  properties->putBool("TOC_Expanded", true);
  {
    tomelo::test::PageletHost host;
    auto* pagelet = new TChapterPageletCtrl;
    ASSERT_NE(host.host(pagelet, CRect(0, 0, 400, 300)), nullptr);
    pagelet->setLogicalSpace(400, 300);
    pagelet->setLogicalSize(CSize(400, 300));
    CComPtr<IPageletControl> control;
    pagelet->ExternalQueryInterface(&__uuidof(IPageletControl), reinterpret_cast<void**>(&control));
    control->put_PageModel(reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(summary_)));
    control->Load();
    CComPtr<IPageletToolBarControl> toolbar;
    pagelet->ExternalQueryInterface(&__uuidof(IPageletToolBarControl), reinterpret_cast<void**>(&toolbar));
    toolbar->ShowToolBar();
    CTlChapterToc* toc = pagelet->getToc();
    CTlTreeCtrl& tree = toc->GetTree();
    CRect row;
    ASSERT_TRUE(tree.GetItemRect(toc->FindItem(p1_), &row, FALSE));
    CPoint label = row.CenterPoint();
    label.x = row.left + 40;
    CRect treeRect;
    tree.GetWindowRect(&treeRect);
    // Beside the rows: below the last one, near the tree's right edge.
    const CPoint beside(treeRect.right - 20, treeRect.bottom - 20);

    Display* display = XOpenDisplay(screen.display().c_str());
    ASSERT_TRUE(display);
    const unsigned long background = 0xF0F4F8;  // the look's "TOC_BK_COLOR"
    unsigned long got = 0;
    for (int i = 0; i < 100 && !near(got, background); ++i) {
      pump();
      got = tomelo::test::screenPixel(display, beside.x, beside.y);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(near(got, background)) << std::hex << got;

    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(label.x, label.y));
    tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(label.x, label.y));
    pump();
    EXPECT_EQ(tree.GetSelection(), std::vector<HTREEITEM>{toc->FindItem(p1_)});
    // The title cell's corner, where the text leaves its background showing.
    CPoint onScreen = label;
    {
      CClientDC dc(&tree);
      for (const TlTreeCell& cell : tree.LayoutRow(dc, toc->FindItem(p1_)))
        if (cell.column == 0) onScreen = cell.rect.TopLeft() + CSize(1, 1);
    }
    tree.ClientToScreen(&onScreen);
    const unsigned long highlight = rgbOf(::GetSysColor(COLOR_HIGHLIGHT));
    got = 0;
    for (int i = 0; i < 100 && !near(got, highlight); ++i) {
      pump();
      got = tomelo::test::screenPixel(display, onScreen.x, onScreen.y);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(near(got, highlight)) << std::hex << got;
    XCloseDisplay(display);
  }
  pump();
}

}  // namespace
}  // namespace tlgui::test
