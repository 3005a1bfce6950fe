// The index pagelet on a private X server after a search: the search form's black frame one unit above its bottom edge, and a label drawn in each found row.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/System/Pagelet/CTlTreeTocWnd.h"
#include "Interface/System/Pagelet/Index/TIndexPageletCtrl.h"
#include "Interface/System/Pagelet/Index/TIndexSearchThread.h"
#include "Interface/System/Pagelet/Index/TIndexSearchView.h"
#include "tests/Interface/System/Pagelet/Index/IndexFixture.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace tomelo::test {
namespace {

bool dark(unsigned long p) { return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100; }

// Whether some pixel of the screen rectangle is dark.
bool anyDark(Display* display, const CRect& r) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), r.left, r.top, unsigned(r.Width()),
                            unsigned(r.Height()), AllPlanes, ZPixmap);
  if (!image) return false;
  bool found = false;
  for (int y = 0; y < r.Height() && !found; ++y)
    for (int x = 0; x < r.Width() && !found; ++x) found = dark(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return found;
}

class IndexPageletScreen : public IndexTest {};

TEST_F(IndexPageletScreen, TheFormsFrameAndTheFoundRowsLabelsAreDrawn) {
  ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  std::vector<TModelPtr<TPageModel>> pages{page("Red car"), page("Plain", "", "", {"a red car here"}), page("Bus")};
  auto* pagelet = new TIndexPageletCtrl;
  site_ = host_->host(pagelet, CRect(0, 0, 450, 420));
  ASSERT_NE(site_, nullptr);
  pagelet->setLogicalSpace(450, 420);
  pagelet->setLogicalSize(CSize(450, 420));
  control(pagelet)->put_PageModel(reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(index_)));
  ASSERT_EQ(control(pagelet)->Load(), S_OK);
  pump();
  auto* request = new TIndexSearchRequest{"car", 0, 0, 1, 1};
  pagelet->SendMessage(kSearchRequestMessage, reinterpret_cast<WPARAM>(request), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pagelet->searchThread() && std::chrono::steady_clock::now() < until) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pump();
  ASSERT_EQ(indexTitles(), (std::vector<std::string>{"Red car", "Plain"}));

  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  CRect form;
  pagelet->searchView()->GetWindowRect(&form);
  // The frame's bottom line, one unit above the bottom edge, in the middle of the form.
  const CPoint frameLine(form.CenterPoint().x, form.bottom - 2);
  unsigned long got = ~0ul;
  for (int i = 0; i < 100 && got != 0; ++i) {
    pump();
    got = screenPixel(display, frameLine.x, frameLine.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(got, 0ul) << std::hex << got;
  CTlTreeCtrl& tree = pagelet->tree()->GetTree();
  for (TPageModel* found : {static_cast<TPageModel*>(pages[0]), static_cast<TPageModel*>(pages[1])}) {
    CRect row;
    ASSERT_TRUE(tree.GetItemRect(pagelet->tree()->FindItem(found), &row, FALSE));
    tree.ClientToScreen(&row);
    bool drawn = false;
    for (int i = 0; i < 100 && !drawn; ++i) {
      pump();
      drawn = anyDark(display, row);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(drawn) << static_cast<LPCSTR>(found->getTitle());
  }
  XCloseDisplay(display);
}

}  // namespace
}  // namespace tomelo::test
