// The book window on its shelf: where it stands, how it follows its book's location and wizard state, and what it
// draws in each state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TMediaArray.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/CResInfo.h"
#include "Interface/Utils/TBookStyles.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/support/TestHome.h"

namespace modes::test {
namespace {

// A shelf whose book windows the test keeps, drawn one logical unit to the pixel.
class TestShelf : public TShelfView {
 public:
  TestShelf() : TShelfView(1, 0, 0) {}
  // Swaps the pointer only; the array stays the fixture's, which is why ~BookIconShelf takes it
  // back with null before the shelf's window goes.
  void useBooks(TSortedBookArray* books) { m_pBookIcons = books; }
  // Books dropped on one of its windows come here.
  BOOL OnDrop(COleDataObject*, DROPEFFECT effect, CPoint point) override {
    // Records the drop instead of moving books, so a test can compare the effect and the point.
    // The TRUE is what the book window's own OnDrop is expected to hand back.
    drops.push_back({effect, point});
    return TRUE;
  }
  std::vector<std::pair<DROPEFFECT, CPoint>> drops;
};

// Fixture of a host window, a shelf filling it, and a sorted array that the shelf and the tests
// share by pointer. stand() puts book windows into it, rectOf() and order() read back where they
// ended up, and the destructor undoes the selection and the current book, which are global.
class BookIconShelf : public LibrarySession {
 protected:
  BookIconShelf() {
    area_ = TShelfView::getBooksArea();
    // The window is a little larger than the area's right and bottom edges, so a rectangle that
    // wrongly ran past the area would still show up inside the shelf.
    const CSize size(area_.right + 20, area_.bottom + 10);
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, size.cx, size.cy, nullptr, nullptr);
    shelf_ = new TestShelf;
    // The logical space equals the window's size in pixels, so logical coordinates such as area_
    // can be compared directly with window rectangles.
    shelf_->setLogicalSpace(size.cx, size.cy);
    shelf_->Create(nullptr, "shelf", WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), size), &host_, 1);
    shelf_->useBooks(&books_);
  }
  ~BookIconShelf() override {
    // The selection is shared by the whole program and holds pointers to book windows, so it is
    // emptied while those windows still exist.
    TLibraryManager::emptyBookSelection();
    shelf_->useBooks(nullptr);
    host_.DestroyWindow();  // the shelf and the book windows go with it
    TContextModel::gContext->setBook(nullptr, false);
  }
  // A window for the book as its shelf makes one: half its style's size, its left edge at its location.
  TBookIcon* stand(TBookModel* book, int placementMode = 0, int wizardMark = 0) {
    // Every size comes from the book's current style, so a test that swaps the styles must do so
    // before calling this.
    TBookStyle* style = TBookStyles::getBookStyle(book->getBookStyle());
    auto* icon = new TBookIcon(nullptr, 1);
    // The mode and the mark are given before the window exists and before its book is attached, so
    // nothing is first placed or drawn in the wrong state.
    icon->setPlacementMode(placementMode);
    icon->setWizardMark(wizardMark);
    icon->setLogicalSpace(style->getWidth(), style->getHeight());
    // The cast drops the fraction: in an area 600 wide, location 0.12 gives 72 past the left edge.
    // A negative location gives a point left of the area, which the window has to correct itself.
    const int left = area_.left + int(float(area_.Width()) * book->getLocation());
    icon->setLogicalPoint(CPoint(left, area_.bottom - style->getHalfHeight()));
    icon->setLogicalSize(CSize(style->getHalfWidth(), style->getHalfHeight()));
    // The 1 by 1 rectangle is only a start; the real one is worked out from the logical point and
    // size in updatePosition. The window is created hidden and shown once it is in place.
    EXPECT_TRUE(icon->Create(nullptr, "TBookIcon", WS_CHILD, CRect(0, 0, 1, 1), shelf_, 22031));
    // The model comes before the insertion because the array orders the windows by their books'
    // locations.
    icon->attachModel(book);
    books_.insertSorted(icon);
    shelf_->addChild(icon);
    CClientDC dc(shelf_);
    // The shelf's mapping has to be set on the DC first, since updatePosition is given that DC to
    // place the window by.
    shelf_->OnPrepareDC(&dc);
    icon->updatePosition(&dc);
    icon->ShowWindow(SW_SHOW);
    return icon;
  }
  // Asks for the same book index each time, but the tests treat each result as a separate model
  // with its own location.
  TModelPtr<TBookModel> at(float location) {
    TModelPtr<TBookModel> made = book(0);
    made->setLocation(location);
    return made;
  }
  // Goes from screen to shelf coordinates, which are also the logical ones here, so results can be
  // compared with area_ and style sizes.
  CRect rectOf(CWnd* icon) {
    CRect rect;
    icon->GetWindowRect(&rect);
    shelf_->ScreenToClient(&rect);
    return rect;
  }
  // A copy of the array's order at this moment; it does not follow later moves.
  std::vector<TBookIcon*> order() {
    std::vector<TBookIcon*> out;
    for (int i = 0; i < books_.getSize(); ++i) out.push_back(static_cast<TBookIcon*>(books_.getAt(i)));
    return out;
  }

  CRect area_;
  CWnd host_;
  TestShelf* shelf_ = nullptr;
  TSortedBookArray books_;
};

TEST_F(BookIconShelf, BooksStandOnTheAreasBottomNeverLeftOfItNorOverTheBookBeforeAndTheLastIsCutAtItsRightEdge) {
  TBookStyle* style = TBookStyles::getBookStyle(0);
  const int half = style->getHalfWidth(), top = area_.bottom - style->getHalfHeight();
  // The location step that moves a book by one pixel, so the cases can be written in pixels
  // whatever the area's width.
  const float pixel = 1.0f / float(area_.Width());
  struct Case {
    const char* name;
    std::vector<float> locations;  // in the order the windows are made
    std::vector<CRect> expected;   // relative to the area's left edge
  } cases[] = {
      {"left of the area", {-0.1f}, {CRect(0, top, half, area_.bottom)}},
      {"over the book before", {0.0f, 4 * pixel}, {CRect(0, top, half, area_.bottom), CRect(half, top, 2 * half, area_.bottom)}},
      {"past the right edge", {1.0f - 10.5f * pixel}, {CRect(area_.Width() - 11, top, area_.Width(), area_.bottom)}},
      {"a book before the last stays whole", {1.0f - 10.5f * pixel, 0.0f},
       {CRect(area_.Width() - 11, top, area_.Width(), area_.bottom), CRect(0, top, half, area_.bottom)}},
  };
  // With an area 600 wide, 1 - 10.5 pixels lands at 589.5 and is cut to 589, leaving 11 pixels for
  // the last book. The half pixel keeps float rounding from tipping the result to a neighbouring
  // pixel. Location 4 pixels would cover the first book, so that window is pushed on to the first
  // one's right edge, at half.
  for (const Case& c : cases) {
    std::vector<TBookIcon*> icons;
    for (float location : c.locations) icons.push_back(stand(at(location)));
    // Checked only after all windows of the case stand, so a window moved by a later neighbour
    // would be noticed.
    for (size_t i = 0; i < icons.size(); ++i) {
      CRect expected = c.expected[i];
      expected.OffsetRect(area_.left, 0);
      EXPECT_EQ(rectOf(icons[i]), expected) << c.name << " #" << i;
    }
    // Each window leaves the array and the shelf's children before it is destroyed; otherwise the
    // next case would still find a book before its own.
    for (TBookIcon* icon : icons) {
      books_.remove(icon);
      shelf_->removeChild(icon);
      icon->DestroyWindow();
    }
  }
}

TEST_F(BookIconShelf, ALocationChangeMovesAndResortsTheWindowWithoutTheKeepClearRule) {
  TModelPtr<TBookModel> first = at(0.1f), second = at(0.5f);
  TBookIcon* left = stand(first);
  TBookIcon* right = stand(second);
  const int half = TBookStyles::getBookStyle(0)->getHalfWidth();
  // Only 0.02 of the width now separates the two left edges, less than a book's width. The
  // expected left edge is the plain location, not the first book's right edge as in stand().
  second->setLocation(0.12f);  // overlaps the book before it
  EXPECT_EQ(rectOf(right).left, area_.left + int(0.12f * float(area_.Width())));
  EXPECT_LT(rectOf(right).left, rectOf(left).right);
  EXPECT_EQ(rectOf(right).Width(), half);
  // 0.12 is still right of 0.1, so the order holds although the windows overlap.
  EXPECT_EQ(order(), (std::vector<TBookIcon*>{left, right}));
  // Moving the first book past the second must also move it in the array, because the neighbour a
  // book is kept clear of depends on that order.
  first->setLocation(0.9f);
  EXPECT_EQ(order(), (std::vector<TBookIcon*>{right, left}));
  EXPECT_EQ(rectOf(left).left, area_.left + int(0.9f * float(area_.Width())));
  // The rule is still switched on afterwards: the move by location went around it and did not turn
  // it off.
  EXPECT_TRUE(right->getKeepClear());
}

TEST_F(BookIconShelf, AStyleChangeResizesTheWindowAndAGoneWindowNoLongerFollowsItsBook) {
  TModelPtr<TBookModel> shown = at(0.5f);
  TBookIcon* icon = stand(shown);
  TBookStyle* wide = TBookStyles::getBookStyle(-1);
  // If both styles were equally wide, the size check below would pass without any resize.
  ASSERT_NE(wide->getHalfWidth(), TBookStyles::getBookStyle(0)->getHalfWidth());
  shown->setBookStyle(-1, false);
  EXPECT_EQ(rectOf(icon).Size(), CSize(wide->getHalfWidth(), wide->getHalfHeight()));
  // The height may change with the style, so the top edge has to move for the book to keep
  // standing on the shelf.
  EXPECT_EQ(rectOf(icon).bottom, area_.bottom);
  // The logical space takes the style's full size while the window takes half of it, so drawing in
  // full-size units comes out at half scale.
  EXPECT_EQ(icon->getLogicalSpace(), CSize(wide->getWidth(), wide->getHeight()));
  EXPECT_TRUE(icon->IsWindowVisible());
  // The shared array must let go of the window first, as the shelf goes on using that array.
  books_.remove(icon);
  icon->DestroyWindow();
  shown->setLocation(0.1f);  // heard by nobody
  shown->setBookStyle(0, false);
  // The window is also gone from the lookup by model, so neither of the two changes above had a
  // window to reach.
  EXPECT_EQ(TBookIcon::findIcon(shown), nullptr);
}

TEST_F(BookIconShelf, TheWindowIsAToolOfTheFramesTooltipsNamedAfterItsBook) {
  TipFrame frame(&host_);
  // Set before the window is made, so the frame's tooltips can be found when the book is attached.
  AfxGetApp()->m_pMainWnd = &frame;
  TModelPtr<TBookModel> shown = at(0.3f);
  shown->setName("Clouds");
  TBookIcon* icon = stand(shown);
  EXPECT_EQ(frame.textOf(icon), "Clouds");
  // The tip text must follow a rename while the window lives, not just be copied once when the
  // book is attached.
  shown->setName("Birds");
  EXPECT_EQ(frame.textOf(icon), "Birds");
  books_.remove(icon);
  icon->DestroyWindow();
  EXPECT_EQ(frame.GetToolTip()->GetToolCount(), 0);
  // The frame is a local, so the application must not keep pointing at it after the test.
  AfxGetApp()->m_pMainWnd = nullptr;
}

TEST_F(BookIconShelf, AWindowMadeAgainForASelectedBookOfTheSameLibraryFlagStartsSelected) {
  TModelPtr<TBookModel> shown = at(0.0f);
  TBookIcon* first = stand(shown);
  // stand() makes windows with library flag 1, so this selects the book in a window of that flag
  // before the cases run.
  TLibraryManager::addBookInSelection(first);
  // The last case has the matching flag, so only its placement mode can be what keeps it
  // unselected.
  const struct {
    const char* name;
    int libraryFlag, placementMode;
    bool selected;
  } cases[] = {{"same flag", 1, 0, true}, {"other flag", 0, 0, false}, {"placing shelf", 1, 1, false}};
  for (const auto& c : cases) {
    auto* again = new TBookIcon(nullptr, c.libraryFlag);
    again->setPlacementMode(c.placementMode);
    ASSERT_TRUE(again->Create(nullptr, "TBookIcon", WS_CHILD, CRect(0, 0, 20, 70), shelf_, 22031));
    again->attachModel(shown);
    EXPECT_EQ(again->isSelected(), c.selected) << c.name;
    // The window's own state and the shared selection must agree; a window that merely looked
    // selected would be left out of actions on the selection.
    EXPECT_EQ(TLibraryManager::getSelection()->contains(again), c.selected) << c.name;
    again->DestroyWindow();
  }
}

TEST_F(BookIconShelf, BooksDroppedOnAWindowGoToItsShelfAtThePointOfTheShelf) {
  TOleDataObject::RegisterClipboardFormatA();
  TModelPtr<TBookModel> shown = at(0.5f);
  TBookIcon* icon = stand(shown);
  TBookSelection selection;
  // The block carries the address of the selection, not its contents, so the selection has to live
  // until the drop is over.
  TBookSelection* address = &selection;
  COleDataSource source;
  // A moveable block has no fixed address, so it must be locked to be written and unlocked before
  // it is handed over.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof address);
  std::memcpy(::GlobalLock(block), &address, sizeof address);
  ::GlobalUnlock(block);
  // The data source takes over the block, so the test does not free it.
  source.CacheGlobalData(TBookSelection::gFormat, block);
  COleDataObject data;
  // FALSE because the data object belongs to the source on the stack; releasing it here as well
  // would be one release too many.
  data.Attach(source.GetDataObject(), FALSE);
  EXPECT_EQ(icon->OnDragOver(&data, 0, CPoint(3, 4)), DROPEFFECT_MOVE);
  EXPECT_TRUE(icon->OnDrop(&data, DROPEFFECT_MOVE, CPoint(3, 4)));
  ASSERT_EQ(shelf_->drops.size(), 1u);
  EXPECT_EQ(shelf_->drops[0].first, DROPEFFECT_MOVE);
  // The point arrives in the window's own coordinates and must leave in the shelf's: with the
  // window's corner at (300, 100), a drop at (3, 4) reaches the shelf as (303, 104).
  EXPECT_EQ(shelf_->drops[0].second, rectOf(icon).TopLeft() + CSize(3, 4));
}

// Colours read from what the window draws on white, at the book's body, its left edge and a page of the opened book.
class BookIconDrawing : public BookIconShelf {
 protected:
  struct Pixels {
    COLORREF body, edge, page;
  };
  // Runs the window's own drawing into a bitmap of its client size and reads three points back,
  // independent of what is on screen.
  Pixels draw(TBookIcon* icon) {
    CRect client;
    icon->GetClientRect(&client);
    Canvas canvas(icon, client.Width(), client.Height());
    icon->OnPrepareDC(&canvas.dc);
    icon->OnDraw(&canvas.dc);
    // GetPixel takes logical coordinates, and the window's mapping is still set on the DC, so it
    // is reset before the pixels are read.
    canvas.dc.SetMapMode(MM_TEXT);
    auto at = [&](double x, double y) {
      return canvas.dc.GetPixel(int(x * client.Width()), int(y * client.Height()));
    };
    // x = 0.0 is the very first column, where a frame covers the picture; the other two points lie
    // well inside it.
    return {at(0.5, 0.5), at(0.0, 0.5), at(0.25, 0.72)};
  }
  // The colour of a style picture where a stretch to the half-size window samples it for that fraction.
  static COLORREF pictureAt(TBackGround* picture, double x, double y) {
    const CSize window(TBookStyles::getBookStyle(0)->getHalfWidth(), TBookStyles::getBookStyle(0)->getHalfHeight());
    // Follows a window pixel's centre back into the picture: for fraction 0.5, a window 20 wide
    // and a picture 40 wide, pixel 10 becomes 10.5 * 40 / 20 = 21.
    auto sample = [](double fraction, int to, int from) { return int((int(fraction * to) + 0.5) * from / to); };
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap* old = memory.SelectObject(picture->getBitmap());
    const COLORREF colour = memory.GetPixel(sample(x, window.cx, picture->getWidth()),
                                            sample(y, window.cy, picture->getHeight()));
    // A bitmap can be selected into only one memory DC at a time, so the picture is released here
    // for the window's own drawing.
    memory.SelectObject(old);
    return colour;
  }
  static COLORREF frameColour(const char* record) {
    COLORREF colour = 0;
    int width = 0;
    // An EXPECT, because the ASSERT forms cannot be used in a function that returns a value. The
    // width is read only because the record holds both.
    EXPECT_TRUE(ReadFrameRecord(record, &colour, &width));
    return colour;
  }
};

TEST_F(BookIconDrawing, EachStateDrawsItsPictureAndFrames) {
  TBookStyle* style = TBookStyles::getBookStyle(0);
  const COLORREF white = RGB(255, 255, 255), closedBody = pictureAt(style->getImage(), 0.5, 0.5),
                 closedEdge = pictureAt(style->getImage(), 0.0, 0.5),
                 openedPage = pictureAt(style->getOpenedImage(), 0.25, 0.72),
                 selected = frameColour("BOOK_STYLE_RECT_SELECTED"), wizard = frameColour("BOOK_STYLE_RECT_WIZARD_BOOK");
  // Otherwise an opened book could not be told from a closed one at the page point.
  ASSERT_NE(closedBody, openedPage);
  TModelPtr<TBookModel> plain = at(0.0f), chosen = at(0.2f), opened = at(0.4f), created = at(0.6f), placed = at(0.8f);
  TBookIcon* plainIcon = stand(plain);
  TBookIcon* chosenIcon = stand(chosen);
  TBookIcon* openedIcon = stand(opened);
  TBookIcon* createdIcon = stand(created, 0, 1);
  TBookIcon* placedIcon = stand(placed, 1, 1);
  TLibraryManager::addBookInSelection(chosenIcon);
  TLibraryManager::addBookInSelection(placedIcon);  // the placing shelf shows no selection
  // The opened book is not added to the selection by hand, yet its edge is expected in the
  // selection colour: becoming current selects its window, and the chosen book keeps its own
  // frame.
  TContextModel::gContext->setBook(opened, false);
  // White means nothing was drawn over the canvas. CLR_INVALID is no real colour and marks a point
  // that is not checked.
  const struct Case {
    const char* name;
    TBookIcon* icon;
    Pixels expected;
  } cases[] = {
      {"closed", plainIcon, {closedBody, closedEdge, closedBody}},
      {"selected", chosenIcon, {closedBody, selected, closedBody}},
      {"current: opened and selected", openedIcon, {CLR_INVALID, selected, openedPage}},
      {"still in the wizard", createdIcon, {white, white, white}},
      {"placed by the wizard", placedIcon, {closedBody, wizard, closedBody}},
  };
  for (const Case& c : cases) {
    const Pixels drawn = draw(c.icon);
    if (c.expected.body != CLR_INVALID) EXPECT_EQ(drawn.body, c.expected.body) << c.name;
    EXPECT_EQ(drawn.edge, c.expected.edge) << c.name;
    EXPECT_EQ(drawn.page, c.expected.page) << c.name;
  }
}

// The look's styles replaced by those of a look whose style 0 has no opened picture, put back afterwards.
class StylesWithoutOpenedPicture {
 public:
  // The shipped module is only remembered here, for the destructor to load the styles from again.
  explicit StylesWithoutOpenedPicture(HINSTANCE shipped) : shipped_(shipped) {
    pack_ = LoadLibraryEx((tomelo::test::binDir() + "/../tests/Skins/NoOpenedLook.plr").c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE);
    // The old styles go even if the pack could not be loaded, so the destructor has to bring them
    // back in either case and a test must check loaded() first.
    TBookStyles::exit();
    loaded_ = pack_ && TBookStyles::init(pack_);
  }
  ~StylesWithoutOpenedPicture() {
    // The pack's styles are dropped before its module is freed, since they were made from its
    // resources.
    TBookStyles::exit();
    TBookStyles::init(shipped_);
    if (pack_) FreeLibrary(pack_);
  }
  bool loaded() const { return loaded_; }

 private:
  HINSTANCE shipped_;
  HINSTANCE pack_ = nullptr;
  bool loaded_ = false;
};

TEST_F(BookIconDrawing, ACurrentBookWhoseStyleHasNoOpenedPictureIsDrawnClosedWithTheOpenedFrame) {
  // Declared before any window is made, so both windows below take their style from the pack.
  StylesWithoutOpenedPicture styles(look_);
  ASSERT_TRUE(styles.loaded());
  TBookStyle* style = TBookStyles::getBookStyle(0);
  ASSERT_EQ(style->getOpenedImage(), nullptr);
  const COLORREF closedBody = pictureAt(style->getImage(), 0.5, 0.5), closedEdge = pictureAt(style->getImage(), 0.0, 0.5),
                 opened = frameColour("BOOK_STYLE_RECT_OPENED");
  TModelPtr<TBookModel> current = at(0.0f);
  TBookIcon* normal = stand(current);
  // A second window for the same book, differing only in placement mode, so any difference in the
  // drawing comes from that mode.
  TBookIcon* placing = stand(current, 1);
  TContextModel::gContext->setBook(current, false);
  TLibraryManager::emptyBookSelection();  // the frame of the selection would cover it
  const Pixels onShelf = draw(normal), placed = draw(placing);
  EXPECT_EQ(onShelf.body, closedBody);
  EXPECT_EQ(onShelf.edge, opened);
  EXPECT_EQ(placed.body, closedBody);
  EXPECT_EQ(placed.edge, closedEdge);  // the placing shelf draws no opened frame
}

TEST_F(BookIconDrawing, ABookLeavesTheWizardWhenInWizardGoesOrTheWizardsEventComes) {
  const COLORREF closedBody = pictureAt(TBookStyles::getBookStyle(0)->getImage(), 0.5, 0.5);
  TModelPtr<TBookModel> byField = at(0.0f), byEvent = at(0.5f);
  TModelPtr<TPropertyObjectModel> properties;
  properties.Attach(byField->getDefaultProperty(true));
  // Only this book gets the field; the other one can leave the wizard through the event alone.
  properties->putBool("InWizard", true);
  TBookIcon* first = stand(byField, 0, 1);
  TBookIcon* second = stand(byEvent, 0, 1);
  EXPECT_EQ(draw(first).body, RGB(255, 255, 255));
  // Removing an unrelated field must not end the wizard state, so the window has to look at which
  // field went.
  properties->removeField("Other");
  EXPECT_EQ(first->getWizardMark(), 1);
  properties->removeField("InWizard");
  EXPECT_EQ(first->getWizardMark(), 0);
  EXPECT_TRUE(first->IsWindowVisible());
  EXPECT_EQ(draw(first).body, closedBody);
  // The first book's change must not reach the second window, which listens to its own book.
  EXPECT_EQ(second->getWizardMark(), 1);
  byEvent->firePropertyChange(TBookModel::T_FAKE_EVENT_TO_FIX_WIZARD_BUG, static_cast<void*>(nullptr),
                              static_cast<void*>(nullptr), nullptr, true);
  EXPECT_EQ(second->getWizardMark(), 0);
  EXPECT_EQ(draw(second).body, closedBody);
}

}  // namespace
}  // namespace modes::test
