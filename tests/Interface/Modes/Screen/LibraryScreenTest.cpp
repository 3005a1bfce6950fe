// The library view shown through SDL2 on a private Xvfb server: the frame colour on the current case's edge only,
// each case's plate colour where the look places the plate, the pictures and selection frame of book windows, and
// the books of a shelf in the library with the shelf's name plate.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/CResInfo.h"
#include "Interface/Utils/TBookStyles.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/Interface/Modes/Screen/ScreenProbes.h"

namespace {

// Shows library windows on a private X server and compares single screen pixels with the colours
// the look should give. Each test prepares models and the shared context, creates the windows
// under a popup host, works out probe points in screen coordinates and hands them to
// expectOnScreen, which pumps messages until the pixels agree or its tries run out. The windows
// must therefore live until that call returns. Colours are compared as 0xRRGGBB, while a COLORREF
// keeps red in its lowest byte, so rgb swaps the order: 0x00332211 becomes 0x112233.
unsigned long rgb(COLORREF c) { return (unsigned long)(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

class LibraryScreenshot : public modes::test::LibrarySession {};

using modes::test::expectOnScreen;
using modes::test::Probe;

TEST_F(LibraryScreenshot, OnlyTheCurrentCaseHasTheFrameColourOnItsEdgeAndEachPlateShowsItsColour) {
  tomelo::test::ScreenSession screen;
  // The skip is tested first because its reason also comes from error(); the assertion below would
  // otherwise turn a skipped session into a failure.
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  // Case 1 is made current before the view exists, so the view has to take its current case from
  // the context when it is created.
  TContextModel::gContext->setBookCase(1, false);
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "library", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr));
  auto* view = new TLibraryModeView;
  ASSERT_TRUE(view->Create(nullptr, "ModeView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, 0xE900));

  std::vector<Probe> probes;
  const unsigned long frame = rgb(TCaseView::getFrameColor());
  // Indexed by case: plates[i] is the plate colour expected on case i.
  const unsigned long plates[] = {0xC8A060, 0xA0C860, 0x60A0C8};
  for (int i = 0; i < 3; ++i) {
    TCaseView* bookCase = view->getCase(i);
    CRect edge;
    bookCase->GetWindowRect(&edge);
    // The frame colour must show on case 1 and must be absent on cases 0 and 2. GetWindowRect
    // already gives screen coordinates, so the left edge needs no conversion.
    probes.push_back({"the left edge of case " + std::to_string(i), CPoint(edge.left, edge.CenterPoint().y), frame,
                      i == 1});
    // The plate's corner is a logical point. Two logical units are added to land inside the plate,
    // then the point goes to device and at last to screen coordinates.
    CPoint plate = bookCase->LPtoDP(TCaseView::getPlatePoint() + CSize(2, 2));
    bookCase->ClientToScreen(&plate);
    probes.push_back({"the plate of case " + std::to_string(i), plate, plates[i], true});
  }
  // An absent colour also agrees before anything is painted. The probes that need a colour keep
  // the loop waiting, since it stops early only when the whole set agrees in one pass.
  expectOnScreen(display, probes);
  host.DestroyWindow();
  XCloseDisplay(display);
}

TEST_F(LibraryScreenshot, ABookShowsItsClosedOrOpenedPictureAndTheSelectionFrame) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "books", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr));
  TBookStyle* style = TBookStyles::getBookStyle(0);
  std::vector<TModelPtr<TBookModel>> books;
  std::vector<TBookIcon*> icons;
  for (int i = 0; i < 3; ++i) {
    books.push_back(book(0));
    auto* icon = new TBookIcon(nullptr, 1);
    // The logical space has the style's full size while the window gets half of it, so the picture
    // is drawn scaled down. The three windows start at x = 10, 50 and 90.
    icon->setLogicalSpace(style->getWidth(), style->getHeight());
    const CRect at(CPoint(10 + 40 * i, 10), CSize(style->getHalfWidth(), style->getHalfHeight()));
    ASSERT_TRUE(icon->Create(nullptr, "TBookIcon", WS_CHILD | WS_VISIBLE, at, &host, 22031));
    icon->attachModel(books.back());
    icons.push_back(icon);
  }
  // Icon 1 becomes the opened book and icon 2 the selected one; icon 0 is neither and serves as
  // the closed, unframed comparison.
  TContextModel::gContext->setBook(books[1], false);  // drawn opened, and selected
  TLibraryManager::addBookInSelection(icons[2]);
  COLORREF selected = 0;
  int width = 0;
  ASSERT_TRUE(ReadFrameRecord("BOOK_STYLE_RECT_SELECTED", &selected, &width));
  // Turns fractions of an icon's window into a screen point, cutting off decimals: in a window 24
  // wide, x = 0.25 is 6 pixels from the left. 0.0 hits the edge column where the frame is drawn;
  // 1.0 would already lie outside.
  auto point = [&](int icon, double x, double y) {
    CRect r;
    icons[size_t(icon)]->GetWindowRect(&r);
    return CPoint(r.left + int(x * r.Width()), r.top + int(y * r.Height()));
  };
  const unsigned long closedBody = 0x3A6EA5, openedPage = 0xF4F1EA;  // the look's style 0
  expectOnScreen(display, {{"the middle of a closed book", point(0, 0.5, 0.5), closedBody, true},
                           {"a page of the opened book", point(1, 0.25, 0.72), openedPage, true},
                           {"the edge of a selected book", point(2, 0.0, 0.5), rgb(selected), true},
                           {"the edge of a book not selected", point(0, 0.0, 0.5), rgb(selected), false}});
  // The selection was given an icon pointer and is reached through static calls, so it is emptied
  // while the icon windows still exist.
  TLibraryManager::emptyBookSelection();
  host.DestroyWindow();
  TContextModel::gContext->setBook(nullptr, false);
  XCloseDisplay(display);
}

// The showcase in the library: "Atlas" closed, "Birds" current and opened, "Clouds" selected, on a shelf with a
// blue plate.
TEST_F(LibraryScreenshot, TheShelfsBooksShowTheirPicturesAndSelectionOverItsPlate) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  TModelPtr<TMediaShelfModel> shelfModel = shelfAt(0, 0);
  shelfModel->setName("Showcase");
  shelfModel->setColor(4);
  TModelPtr<TBookModel> atlas = book(0, shelfModel, 0.0f), birds = book(1, shelfModel, 0.25f),
                        clouds = book(2, shelfModel, 0.6f);
  // Set before the view is created, so that "Birds" is already the current book when its window is
  // made.
  TContextModel::gContext->setBook(birds, false);
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "library", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 750, nullptr,
                            nullptr));
  auto* view = new TLibraryModeView;
  ASSERT_TRUE(view->Create(nullptr, "ModeView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 750), &host, 0xE900));
  TShelfView* shelf = view->getCase(0)->getShelf(0);
  TLibraryManager::emptyBookSelection();
  // The selection takes the icon, not the book, so this has to wait until the view has built its
  // shelves.
  TLibraryManager::addBookInSelection(shelf->findBookIcon(clouds));
  COLORREF selectedColour = 0;
  int width = 0;
  ASSERT_TRUE(ReadFrameRecord("BOOK_STYLE_RECT_SELECTED", &selectedColour, &width));
  const auto screenRect = [](CWnd* window) {
    CRect r;
    window->GetWindowRect(&r);
    return r;
  };
  const CRect closed = screenRect(shelf->findBookIcon(atlas)), opened = screenRect(shelf->findBookIcon(birds)),
              selected = screenRect(shelf->findBookIcon(clouds));
  // Here the rectangle is converted first and the offset added afterwards, so the probe lies 3
  // device pixels inside the plate whatever the view's scale.
  CPoint plate = shelf->LPtoDP(shelf->getNameRect()).TopLeft() + CSize(3, 3);
  shelf->ClientToScreen(&plate);
  // Style 0's closed body, style 1's pages, the blue plate of colour 4.
  expectOnScreen(display,
                 {{"the body of the closed book", CPoint(closed.left + closed.Width() * 3 / 4, closed.CenterPoint().y),
                   0x3A6EA5, true},
                  {"the page of the opened book", CPoint(opened.left + opened.Width() / 4, opened.top + opened.Height() / 4),
                   0xF4F1EA, true},
                  {"the selected book's edge", CPoint(selected.left, selected.CenterPoint().y), rgb(selectedColour), true},
                  {"the plate of the shelf", plate, 0x5080D0, true}});
  host.DestroyWindow();
  // The context outlives the test; clearing its current book keeps "Birds" from being current in
  // the next one.
  TContextModel::gContext->setBook(nullptr, false);
  XCloseDisplay(display);
}

}  // namespace
