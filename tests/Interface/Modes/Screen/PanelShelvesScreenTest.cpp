// The panel's two shelves shown through SDL2 on a private Xvfb server: the system books' closed pictures left to
// right in their order, and a shortcut's book picture with the arrow on the shelf of last books.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/Modes/TLastBooksShelf.h"
#include "Interface/Modes/TSystemShelfView.h"
#include "Interface/System/Panel/CIconView.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ScreenPixel.h"

namespace {

class PanelShelvesScreenshot : public modes::test::LibrarySession {};

CShelfIconView* holder(TWnd* panel, int id, const CRect& button) {
  const WORD shelf[4] = {4, 4, 236, 52};
  auto* made = new CShelfIconView(1, id, 0, 0, shelf);
  made->setLogicalSpace(button.Width(), button.Height());
  made->setLogicalSize(button.Size());
  made->setLogicalPoint(button.TopLeft());
  return made->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, button, panel, UINT(id)) ? made : nullptr;
}

CPoint middle(CWnd* window) {
  CRect r;
  window->GetWindowRect(&r);
  return r.CenterPoint();
}

TEST_F(PanelShelvesScreenshot, TheSystemBooksShowTheirClosedPicturesInOrderAndAShortcutItsBooks) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  TModelPtr<TBookModel> shelved = book(1, shelfAt(0, 0), 0.5f);
  TModelPtr<TMediaShelfModel> user;
  user.Attach(library_->getUserShelf());
  TModelPtr<TBookAliasModel> shortcut;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_BOOK_ALIAS_MODEL_NAME, &shortcut, true));
  shortcut->setAliasedBook(shelved);
  shortcut->setLocation(0.3f);
  user->addMedium(shortcut);

  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "panel", WS_POPUP | WS_VISIBLE, 0, 0, 504, 64, nullptr, nullptr));
  auto* panel = new TWnd;
  panel->setLogicalSpace(504, 64);
  panel->setLogicalSize(CSize(504, 64));
  panel->setLogicalPoint(CPoint(0, 0));
  ASSERT_TRUE(panel->Create(nullptr, "panel", WS_CHILD | WS_VISIBLE, CRect(0, 0, 504, 64), &host, 1));
  CShelfIconView* last = holder(panel, 22009, CRect(8, 4, 248, 60));
  CShelfIconView* system = holder(panel, 22010, CRect(256, 4, 496, 60));
  ASSERT_TRUE(last && system);
  auto* systemShelf = dynamic_cast<TSystemShelf*>(system->GetShelf());
  auto* lastShelf = dynamic_cast<TLastBooksShelf*>(last->GetShelf());
  ASSERT_TRUE(systemShelf && lastShelf);
  const auto& books = systemShelf->getBookWindows();
  ASSERT_EQ(books.size(), 3u);  // the test library has no help book
  TBookAliasView* view = lastShelf->findAliasView(shortcut);
  ASSERT_NE(view, nullptr);

  // The closed bodies of the look's styles -4 (surf), -1 (catalog), -3 (preferences) and 1.
  const unsigned long expected[] = {0x2E8B57, 0x6A4C93, 0x6C7A89};
  // The arrow's black stroke: two pixels in from the shortcut's left edge, 24 above its bottom.
  auto arrowPoint = [&] {
    CRect r;
    view->GetWindowRect(&r);
    return CPoint(r.left + 2, r.bottom - 32 + 8);
  };
  std::vector<unsigned long> seen(5);
  for (int attempt = 0; attempt < 100; ++attempt) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    bool all = true;
    for (size_t i = 0; i < 3; ++i) {
      const CPoint at = middle(books[i]);
      seen[i] = tomelo::test::screenPixel(display, at.x, at.y);
      all = all && seen[i] == expected[i];
    }
    const CPoint at = middle(view);
    seen[3] = tomelo::test::screenPixel(display, at.x, at.y);
    all = all && seen[3] == 0x2A9D8F;
    const CPoint arrow = arrowPoint();
    seen[4] = tomelo::test::screenPixel(display, arrow.x, arrow.y);
    all = all && seen[4] == 0x000000;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i], expected[i]) << "system book " << i << std::hex << " 0x" << seen[i];
  EXPECT_EQ(seen[3], 0x2A9D8Fu) << "the shortcut shows its book's picture" << std::hex << " 0x" << seen[3];
  EXPECT_EQ(seen[4], 0x000000u) << "the shortcut's arrow" << std::hex << " 0x" << seen[4];
  for (size_t i = 1; i < 3; ++i)
    EXPECT_LT(middle(books[i - 1]).x, middle(books[i]).x) << "left to right in their order";
  host.DestroyWindow();
  user->removeMedium(shortcut, true);
  XCloseDisplay(display);
}

}  // namespace
