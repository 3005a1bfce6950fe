// The book window: the windows each book has, found by its model, and its title fitted to the box.
#include <gtest/gtest.h>

#include <string>

#include "Collections/TLockedArray.h"
#include "Data/Models/TContextModel.h"
#include "Interface/Modes/TBookIcon.h"
#include "Platform/Gui/Clock.h"
#include "Platform/Gui/Gdi.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

using BookIconTest = LibrarySession;

// The lookup follows construction, setModel and destruction, not whether a window was ever
// created: second has no window in this test, yet it is found.
TEST_F(BookIconTest, AModelIsFoundThroughItsFirstLiveWindowUntilItsLastGoes) {
  TModelPtr<TBookModel> a = book(0), b = book(1);
  CWnd host;
  host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
  auto* first = new TBookIcon(a);
  auto* second = new TBookIcon(a);
  first->Create(nullptr, "icon", WS_CHILD, CRect(0, 0, 20, 70), &host, 0);
  // Both windows show the same book; the one made first wins.
  EXPECT_EQ(TBookIcon::findIcon(a), first);
  EXPECT_EQ(TBookIcon::findIcon(b), nullptr);
  // Destroying the window is enough to leave the lookup, although the object itself lives until
  // the delete at the end.
  first->DestroyWindow();
  EXPECT_EQ(TBookIcon::findIcon(a), second);
  // Must remove the entry under the old book as well as add one under the new; otherwise the old
  // book would still lead to this window.
  second->setModel(b);
  EXPECT_EQ(TBookIcon::findIcon(a), nullptr);
  EXPECT_EQ(TBookIcon::findIcon(b), second);
  // Deleting an object that never had a window has to clear its entry too, or the lookup would
  // return a dangling pointer.
  delete second;
  EXPECT_EQ(TBookIcon::findIcon(b), nullptr);
  delete first;
  host.DestroyWindow();
}

TEST_F(BookIconTest, ATitleWiderThanItsBoxKeepsItsLongestFittingPrefixLessOneAndADot) {
  // Set before the first measurement and reset at the end, as it applies beyond this test.
  tomelo::gdi::setDeterministicText(true);
  HDC memory = CreateCompatibleDC(nullptr);
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  HGDIOBJ oldFont = SelectObject(memory, font);
  CDC dc;
  dc.Attach(memory);
  // Limits are measured with the same DC and font that fitTitle uses, so the cases need no fixed
  // pixel numbers.
  auto width = [&](const char* text) { return static_cast<int>(dc.GetTextExtent(CString(text)).cx); };
  struct Case {
    const char* text;
    int limit;
    const char* fitted;
  } cases[] = {
      {"Clouds", width("Clouds"), "Clouds"},
      {"Clouds", width("Clo"), "Cl."},
      {"Clouds", width("Clo") + 1, "Cl."},
      {"Clouds", width("C") - 1, "."},  // narrower than the first character
      {"Clouds", -1, "Clouds"},
      {"", 0, ""},
  };
  // For a limit as wide as "Clo", that is the longest prefix that fits; it loses one character to
  // make room and becomes "Cl.". One pixel more does not fit the next letter, so the result is the
  // same. When not even "C" fits, only the dot is left. A negative limit means no fitting at all,
  // and an empty title gains no dot.
  for (const Case& c : cases) {
    // fitTitle edits the string in place, so each case works on its own copy.
    CString text(c.text);
    TBookIcon::fitTitle(&dc, text, c.limit);
    EXPECT_EQ(std::string(text), c.fitted) << c.text << " in " << c.limit;
  }
  // The wrapper would delete the DC in its destructor, and the test deletes it itself below.
  dc.Detach();
  // A font cannot be deleted properly while it is selected, so the old one goes back first.
  SelectObject(memory, oldFont);
  DeleteObject(font);
  DeleteDC(memory);
  tomelo::gdi::setDeterministicText(false);
}

// Two books on a host window, the clock held by the test, the view mode and current book put back afterwards.
class BookClicks : public LibrarySession {
 protected:
  BookClicks() {
    // Started before the windows are made, so any time they record comes from the held clock and
    // moves only in wait().
    tomelo::gui::useManualClock(1000);
    TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr);
    for (int i = 0; i < 2; ++i) {
      books_.push_back(book(i));
      // The windows are 20 wide and start 30 apart, so they do not overlap.
      icons_.push_back(new TBookIcon(books_.back()));
      icons_.back()->Create(nullptr, "icon", WS_CHILD | WS_VISIBLE, CRect(30 * i, 0, 30 * i + 20, 70), &host_, 0);
    }
  }
  ~BookClicks() override {
    // Emptied first, because the selection holds pointers to the windows deleted next.
    TLibraryManager::emptyBookSelection();
    for (TBookIcon* icon : icons_) {
      icon->DestroyWindow();
      delete icon;
    }
    host_.DestroyWindow();
    TContextModel::gContext->setBook(nullptr, false);
    TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
    tomelo::gui::useRealClock();
  }
  // SendMessage returns after the window has handled the message, so what a click does at once can
  // be checked right after it. The point (5, 5) lies inside the 20 by 70 window.
  void send(int icon, UINT message, UINT flags = 0) { icons_[icon]->SendMessage(message, flags, MAKELPARAM(5, 5)); }
  void click(int icon, UINT flags = 0) {
    // As in Windows, the button's flag is set while it is down and no longer set in the message
    // for its release.
    send(icon, WM_LBUTTONDOWN, flags | MK_LBUTTON);
    send(icon, WM_LBUTTONUP, flags);
  }
  // Moving the clock alone runs nothing; the messages that fall due must also be dispatched, until
  // the queue is empty.
  void wait(DWORD ms) {
    tomelo::gui::advanceClock(ms);
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  }
  std::vector<TBookIcon*> selection() {
    std::vector<TBookIcon*> out;
    // There may be no selection object at all, which counts as an empty selection.
    if (TPtrArray* selected = TLibraryManager::getSelection())
      for (int i = 0; i < selected->getSize(); ++i) out.push_back(static_cast<TBookIcon*>(selected->getAt(i)));
    return out;
  }
  // Gives a bare pointer for comparison, null when there is no current book. The reference taken
  // here ends with the function; books_ keeps the models alive.
  TBookModel* current() {
    TModelPtr<TBookModel> book;
    TContextModel::gContext->getBook(&book);
    return book;
  }

  CWnd host_;
  std::vector<TModelPtr<TBookModel>> books_;
  std::vector<TBookIcon*> icons_;
};

TEST_F(BookClicks, AClickSelectsAtOnceAndMakesTheBookCurrentAfterTheDoubleClickTime) {
  click(0);
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[0]}));
  // With a double-click time of 500 ms, nothing has happened at 499, and the one further
  // millisecond below makes the book current.
  wait(GetDoubleClickTime() - 1);
  EXPECT_EQ(current(), nullptr);
  wait(1);
  EXPECT_EQ(current(), static_cast<TBookModel*>(books_[0]));
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[0]}));  // emptied, then the current book's window
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kLibraryMode);
  click(1);
  wait(GetDoubleClickTime());
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[1]}));  // the old current book leaves the selection
  icons_[0]->setPlacementMode(1);  // a shelf shown for placing a book ignores clicks
  click(0);
  // Waiting out the full time shows that the ignored click left no delayed change behind either.
  wait(GetDoubleClickTime());
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[1]}));
  EXPECT_EQ(current(), static_cast<TBookModel*>(books_[1]));
}

TEST_F(BookClicks, CtrlTogglesTheBookInTheSelectionAndNeverChangesTheCurrentBook) {
  click(0, MK_CONTROL);
  click(1, MK_CONTROL);
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[0], icons_[1]}));
  // Gives a delayed change of the current book its chance to happen; the check further down shows
  // that none did.
  wait(GetDoubleClickTime());
  click(0, MK_CONTROL);
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[1]}));
  wait(GetDoubleClickTime());
  EXPECT_EQ(current(), nullptr);
  EXPECT_EQ(selection(), (std::vector<TBookIcon*>{icons_[1]}));
}

TEST_F(BookClicks, ADoubleClickOpensTheBookStandFromTheLibraryAndTheBookFromAnyOtherMode) {
  const struct {
    int from, to;
  } cases[] = {{TContextModel::kLibraryMode, TContextModel::kBookStandMode},
               {TContextModel::kBookStandMode, TContextModel::kBookMode}};
  for (const auto& c : cases) {
    TContextModel::gContext->setViewMode(c.from, false);
    // A double click arrives as down, up, double click, up, so the ordinary first click is sent as
    // well. There is no wait(): the book and the mode must change at once, not after the
    // double-click time.
    click(1);
    send(1, WM_LBUTTONDBLCLK, MK_LBUTTON);
    send(1, WM_LBUTTONUP);
    EXPECT_EQ(current(), static_cast<TBookModel*>(books_[1])) << c.from;
    EXPECT_EQ(TContextModel::gContext->getViewMode(), c.to) << c.from;
    // Without a current book again, the next case has to set it itself and cannot pass on this
    // one's result.
    TContextModel::gContext->setBook(nullptr, false);
  }
}

}  // namespace
}  // namespace modes::test
