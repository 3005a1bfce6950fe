// The open book shown through SDL2 on a private Xvfb server as the gallery's book piece shows it: "Atlas" with the
// chapters "One" (pages "a", "b") and "Two" (page "c") in book mode, on its opening spread, with its chapter tabs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Data/Models/TChapterModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Book/TArrowBand.h"
#include "Interface/Book/TBinderView.h"
#include "Interface/Book/TBookBrowser.h"
#include "Interface/Book/TBookModeView.h"
#include "Interface/Book/TPageEditor.h"
#include "Interface/Book/TTabsViewer.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/support/MessageLog.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/Interface/Modes/Screen/ScreenProbes.h"

namespace {

class BookScreenshot : public modes::test::LibrarySession {
 protected:
  // The gallery's "Atlas".
  TModelPtr<TBookModel> atlas() {
    TModelPtr<TBookModel> made = newBook("Atlas");
    TModelPtr<TSummaryModel> summary;
    summary.Attach(made->getSummary());
    auto chapter = [&](const char* title, std::initializer_list<const char*> pages) {
      TModelPtr<TChapterModel> added;
      ASSERT_TRUE(TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &added, true));
      added->setTitle(title);
      summary->addPage(added, true);
      for (const char* name : pages) {
        TModelPtr<TPageModel> page;
        ASSERT_TRUE(TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true));
        page->setTitle(name);
        added->addPage(page, true);
      }
    };
    chapter("One", {"a", "b"});
    chapter("Two", {"c"});
    return made;
  }
};

using modes::test::expectOnScreen;
using modes::test::Probe;

// A logical point of a window on the screen.
template <class Window>
CPoint onScreen(Window* window, CPoint logical) {
  CPoint at = window->LPtoDP(logical);
  window->ClientToScreen(&at);
  return at;
}

// The look's pictures (HiTech): the selected title, the writable binder, arrows 0 and 1.
constexpr unsigned long kSelectedTitle = 0xF0C850, kWritableBinder = 0x508040, kPrevious = 0x7090B0,
                        kNext = 0xB09070, kViewBackground = 0x3A3026;
// The bodies of its four chapter tab styles.
constexpr unsigned long kTabStyles[] = {0xC84040, 0x40A050, 0x4070C8, 0xD8A030};

TEST_F(BookScreenshot, TheSelectedTitleTheBinderTheChapterTabsAndTheUnavailableArrowShowTheirPictures) {
  tomelo::test::ScreenSession screen;
  if (screen.skipped()) GTEST_SKIP() << screen.error();
  ASSERT_EQ(screen.error(), "");
  Display* display = XOpenDisplay(screen.display().c_str());
  ASSERT_TRUE(display);
  TModelPtr<TBookModel> book = atlas();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "book", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                            nullptr));
  auto* view = new TBookModeView;
  ASSERT_TRUE(view->Create(nullptr, "ModeView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 480), &host, 0xE900));
  TContextModel::gContext->setBook(book, true);
  tomelo::test::pumpMessages();
  TBookBrowser* browser = view->getBookBrowser();
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->getBook(), static_cast<TBookModel*>(book));
  TPageEditor* selected = browser->getPageEditor(0)->isSelected() ? browser->getPageEditor(0)
                                                                  : browser->getPageEditor(1);
  ASSERT_TRUE(selected->isSelected());
  TArrowBand* band = view->getArrowBand();
  ASSERT_NE(band, nullptr);
  TBinderView* binder = browser->getBinder();
  CRect binderRect;
  binder->GetWindowRect(&binderRect);

  const CRect title = selected->getTitleHighlightRect();
  std::vector<Probe> probes = {
      // A corner of the band, left of the title's text.
      {"the selected page's title band", onScreen(selected, title.TopLeft() + CSize(3, 3)), kSelectedTitle, true},
      {"the binder's middle", binderRect.CenterPoint(), kWritableBinder, true},
      {"arrow 0 on the opening spread", onScreen(band, band->getArrowRect(0).CenterPoint()), kPrevious, true},
      {"arrow 1, there being a next page", onScreen(band, band->getArrowRect(1).CenterPoint()), kNext, false},
      // The band draws its marked arrows only: the view's own colour shows between them and round the browser.
      {"the band between its arrows", onScreen(band, CPoint(320, 35)), kViewBackground, true},
      {"the margin left of the browser", onScreen(view, CPoint(4, 100)), kViewBackground, true},
  };
  int chapters = 0;
  for (int side = 0; side < 2; ++side) {
    TTabsViewer* column = browser->getTabsViewer(side);
    ASSERT_NE(column, nullptr);
    for (const TChapterTab& tab : column->getDrawnTabs()) {
      if (tab.colour < 0) continue;
      ++chapters;
      // Below the tab's top end, beside its label, which stands in the middle of its length.
      CRect r = column->LPtoDP(tab.rect);
      CPoint at(r.CenterPoint().x, r.top + TTabsViewer::getCapHeight() + 4);
      column->ClientToScreen(&at);
      probes.push_back({"the tab of chapter " + std::to_string(tab.chapter) + " in style " + std::to_string(tab.colour),
                        at, kTabStyles[tab.colour % 4], true});
    }
  }
  EXPECT_EQ(chapters, 2);  // "One" and "Two"
  expectOnScreen(display, probes);
  host.DestroyWindow();
  tomelo::test::pumpMessages();
  TContextModel::gContext->setBook(nullptr, false);
  XCloseDisplay(display);
}

}  // namespace
