// The library mode view and its case views on a real library with the shipped look: the cases' places, the lights,
// clicks and drags over the library, its commands, the current case's frame and sound, renaming and sliding.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Collections/TLockedArray.h"
#include "Control/TLControl.h"
#include "Data/Models/TIndexModel.h"
#include "Interface/Book/TBookStandModeView.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TLibraryModeView.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/Utils/TCoordinates.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Win32/GlobalMemory.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Utils/Library/RecordingControler.h"
#include "tests/support/MessageLog.h"

namespace modes::test {
namespace {

using tomelo::test::pumpMessages;

// Puts real library and case views into a plain host window and drives them with window messages,
// direct calls and changes of the global context. The results are read from the views' state and
// geometry, from the context, and from the recorded case changes, sounds and controller calls. The
// host has to exist before a view or an icon is created in it; open() sees to that, while tests
// that create a case view or a tool-tip frame of their own first make the host themselves. What a
// test puts into the global context or the application's main window stays there until it is
// replaced.
class LibraryViewTest : public LibrarySession {
 protected:
  // Destroying the host takes its child windows with it, so the icon objects are deleted only once
  // their windows are gone.
  ~LibraryViewTest() override {
    if (host_.GetSafeHwnd()) host_.DestroyWindow();
    for (TBookIcon* icon : icons_) delete icon;
  }
  // The library view over a client area of that size (the look's picture is 1000 x 750).
  TLibraryModeView* open(int width = 1000, int height = 750) {
    // A test that needs the host earlier creates it itself; that one is then kept, and the width
    // and height apply to the view alone.
    if (!host_.GetSafeHwnd())
      host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
    auto* view = new TLibraryModeView;
    EXPECT_TRUE(view->Create(nullptr, "ModeView", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &host_, 0xE900));
    return view;
  }
  // A book window standing in the host, for the selection.
  TBookIcon* icon(TBookModel* model) {
    // The host must exist by now: unlike open(), this does not create it.
    icons_.push_back(new TBookIcon(model, 1));
    icons_.back()->Create(nullptr, "icon", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host_, 0);
    return icons_.back();
  }
  static CRect rectIn(CWnd* window, CWnd* parent) {
    CRect r;
    window->GetWindowRect(&r);
    parent->ScreenToClient(&r);
    return r;
  }
  // Sends a single message, so a full click takes two calls, one for the press and one for the
  // release. SendMessage returns after the window has handled it, which lets a test check the
  // effect at once. A release carries no button flag because the button is already up.
  static void click(CWnd* window, UINT message, CPoint at) {
    window->SendMessage(message, message == WM_LBUTTONUP || message == WM_RBUTTONUP ? 0 : MK_LBUTTON,
                        MAKELPARAM(at.x, at.y));
  }
  // The lights are kept in the logical units of the picture, while mouse messages carry client
  // pixels.
  static CPoint lightCentre(TLibraryModeView* view, int i) { return view->LPtoDP(view->getLight(i)).CenterPoint(); }

  CWnd host_;
  std::vector<TBookIcon*> icons_;
};

TEST_F(LibraryViewTest, TheCasesStandSideBySideInTheLibraryPictureWithTheCurrentOneFramed) {
  // Set before the view exists, so the view has to take the current case from the context when it
  // is created and not only follow later changes.
  TContextModel::gContext->setBookCase(1, false);
  // An odd size, so that the rounding of each case would leave gaps the layout closes.
  TLibraryModeView* view = open(701, 523);
  const int width = int(TCoordinates::gCASE_WIDTH * TCoordinates::gXRATIO_BS2L);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TCaseView* bookCase = view->getCase(i);
    ASSERT_NE(bookCase, nullptr);
    EXPECT_EQ(TLibraryModeView::caseRect(i).left, TCoordinates::gCASES_LEFT + i * width);
    EXPECT_EQ(bookCase->GetDlgCtrlID(), 22028);
    EXPECT_TRUE(bookCase->IsWindowVisible());
    EXPECT_EQ(bookCase->getItem().getState(), i == 1 ? 1 : 0);
    EXPECT_EQ(bookCase->shelfCount(), 5);
    EXPECT_EQ(bookCase->getModel(), caseAt(i));
    // At 701 pixels for a picture 1000 wide the case edges fall between pixels. Each left edge
    // must equal its neighbour's right edge, or a strip of the wall would show between them.
    if (i) EXPECT_EQ(rectIn(bookCase, view).left, rectIn(view->getCase(i - 1), view).right);
  }
}

TEST_F(LibraryViewTest, ThePictureHoldsThreeEmptyCasesOnTheLibrarysWall) {
  TLibraryModeView* view = open();
  // As large as the look's picture, so one picture unit is one pixel and the corners of caseRect()
  // can be used for GetPixel without conversion.
  Canvas canvas(view, 1000, 750);
  CDC& memory = canvas.dc;
  view->OnDraw(&memory);
  // The case picture is a grey-blue gradient: blue 10 above green, green 8 above red.
  const auto isCasePicture = [](COLORREF c) {
    // A colour of 60, 68, 78 passes, since 68 = 60 + 8 and 78 = 68 + 10. The wall's 40, 48, 64
    // fails on blue, which is 16 above green, so the test tells the two apart just outside a case.
    return GetBValue(c) == GetGValue(c) + 10 && GetGValue(c) == GetRValue(c) + 8;
  };
  for (int i = 0; i < 3; ++i) {
    const CRect area = TLibraryModeView::caseRect(i);
    EXPECT_TRUE(isCasePicture(memory.GetPixel(area.CenterPoint()))) << i;
    EXPECT_TRUE(isCasePicture(memory.GetPixel(area.left + 1, area.top + 1))) << i;
    EXPECT_FALSE(isCasePicture(memory.GetPixel(area.left + 1, area.top - 2))) << i;
  }
  EXPECT_EQ(memory.GetPixel(10, 10), RGB(0x28, 0x30, 0x40));
}

TEST_F(LibraryViewTest, ALightPressedAndReleasedOnItMakesItsCaseCurrentAndADoubleClickOpensTheBookStand) {
  TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
  TLibraryModeView* view = open();
  ASSERT_TRUE(view->hasLights());
  caseChanges();
  click(view, WM_LBUTTONDOWN, lightCentre(view, 1));
  // Pressed on light 1 and released on light 2: neither case may become current.
  click(view, WM_LBUTTONUP, lightCentre(view, 2));
  EXPECT_TRUE(caseChanges().empty());
  click(view, WM_LBUTTONDOWN, lightCentre(view, 2));
  click(view, WM_LBUTTONUP, lightCentre(view, 2));
  EXPECT_EQ(caseChanges(), (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(view->getCase(2)->getItem().getState(), 1);
  EXPECT_EQ(view->getCase(0)->getItem().getState(), 0);
  // A double click: its first click makes the case current, the second the book stand.
  click(view, WM_LBUTTONDOWN, lightCentre(view, 0));
  click(view, WM_LBUTTONUP, lightCentre(view, 0));
  // Windows replaces the second press of a double click by this message, so the order is down, up,
  // double click, up. The last release is on the light as well but must not add a change: the
  // recorder holds only the one from 2 to 0.
  click(view, WM_LBUTTONDBLCLK, lightCentre(view, 0));
  click(view, WM_LBUTTONUP, lightCentre(view, 0));
  EXPECT_EQ(caseChanges(), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookStandMode);
}

TEST_F(LibraryViewTest, AClickOffTheLightsKeepsOnlyTheCurrentBooksWindowSelected) {
  TLibraryModeView* view = open();
  // Off the shelves, so that only these windows show them.
  TModelPtr<TBookModel> current = book(0), other = book(1);
  TContextModel::gContext->setBook(current, false);
  TBookIcon* kept = icon(current);
  // The other book is added first, so that the window which stays is kept for its book and not for
  // being first in the list.
  TLibraryManager::addBookInSelection(icon(other));
  TLibraryManager::addBookInSelection(kept);
  click(view, WM_LBUTTONDOWN, CPoint(5, 5));
  ASSERT_NE(TLibraryManager::getSelection(), nullptr);
  EXPECT_EQ(TLibraryManager::getSelection()->getSize(), 1);
  EXPECT_EQ(TLibraryManager::getSelectedBookIcon(current), kept);
  TContextModel::gContext->setBook(nullptr, false);
}

TEST_F(LibraryViewTest, DraggedBooksAreRefusedOverThePictureWhileTheirRectanglesFollowUntilTheDragLeaves) {
  TLibraryModeView* view = open();
  TModelPtr<TBookModel> dragged = book(0);
  TBookSelection selection;
  auto* icons = new TPtrArray;
  icons->add(new TDDIcon(view, CPoint(0, 0), dragged));
  selection.setDDIconList(icons);
  COleDataSource source;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(TBookSelection*));
  *static_cast<TBookSelection**>(::GlobalLock(block)) = &selection;
  ::GlobalUnlock(block);
  source.CacheGlobalData(TBookSelection::gFormat, block);
  COleDataObject data;
  data.Attach(source.GetDataObject(), FALSE);

  EXPECT_EQ(view->OnDragOver(&data, 0, CPoint(20, 30)), DROPEFFECT_NONE);
  TLibraryManager::showBookSelection(SW_HIDE);
  // OnDragOver takes a client point, but the drag rectangles are in screen coordinates, so the
  // point is converted before the icon's offset is added.
  CPoint screen(20, 30);
  view->ClientToScreen(&screen);
  const auto* first = static_cast<TDDIcon*>(icons->getAt(0));
  EXPECT_EQ(TLibraryManager::getDragRect(0).TopLeft(), screen + CSize(first->getXOffset(), first->getYOffset()));
  view->OnDragLeave();
  EXPECT_TRUE(TLibraryManager::getDragRect(0).IsRectEmpty());
}

TEST_F(LibraryViewTest, TheCatalogCommandsOpenTheCatalogInBookModeAtItsIndex) {
  TLibraryModeView* view = open();
  TModelPtr<TMediumModel> catalog;
  catalog.Attach(library_->getSystemBook(TMediaLibraryModel::CATALOG_BOOK));
  ASSERT_NE(catalog, nullptr);
  // The recorder tells the index apart from any other model it is given.
  tlgui::test::Recording recording;
  TModelPtr<TIndexModel> index;
  index.Attach(static_cast<TBookModel*>(static_cast<TMediumModel*>(catalog))->getIndex());
  recording.added = static_cast<TPageModel*>(static_cast<TIndexModel*>(index));
  const DWORD cookie = tlgui::test::registerRecordingControler(&recording);
  for (UINT command : {15810u, 40015u}) {
    SCOPED_TRACE(command);
    recording.calls.clear();
    // Back to library mode in each round, so that the switch made by the first command can't pass
    // for one made by the second.
    TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
    view->SendMessage(WM_COMMAND, command, 0);
    TModelPtr<TBookModel> current;
    TContextModel::gContext->getBook(&current);
    EXPECT_EQ(static_cast<TMediumModel*>(current), static_cast<TMediumModel*>(catalog));
    EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookMode);
    EXPECT_EQ(recording.calls, std::vector<std::string>{"execute 15 1 added"});
  }
  // The registered controller writes into the local recording, so it has to be revoked before the
  // test returns.
  tlgui::test::revokeRecordingControler(cookie);
  TContextModel::gContext->setBook(nullptr, false);
}

HRESULT refuseControler(REFIID, void** ppv) {
  *ppv = nullptr;
  return E_FAIL;
}

TEST_F(LibraryViewTest, WithoutABookControllerTheCatalogStillOpensInBookMode) {
  TLibraryModeView* view = open();
  // Answers each request for a book controller with a failure until the cookie is revoked. It is
  // static, so its address stays valid beyond this test.
  static tomelo::com::BuiltinClassFactory factory(&refuseControler);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_TBookControler, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
  view->SendMessage(WM_COMMAND, 15810, 0);
  TModelPtr<TBookModel> current;
  TContextModel::gContext->getBook(&current);
  // The failure to get a controller costs only the call for the index; the book and the mode are
  // set all the same.
  EXPECT_NE(current, nullptr);
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookMode);
  CoRevokeClassObject(cookie);
  TContextModel::gContext->setBook(nullptr, false);
}

TEST_F(LibraryViewTest, TheTrashAndSystemBookCommandsEnterTheBookStandFirst) {
  TLibraryModeView* view = open();
  for (UINT command : {15863u, 15812u, 15815u}) {
    TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
    view->SendMessage(WM_COMMAND, command, 0);
    EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookStandMode) << command;
  }
}

TEST_F(LibraryViewTest, ItsEndStoresTheSelectionForTheNextView) {
  TLibraryModeView* view = open();
  TModelPtr<TBookModel> selected = book(0, shelfAt(0, 0), 0.1f);
  TBookIcon* window = icon(selected);
  TLibraryManager::addBookInSelection(window);
  // The order matters. The view ends while the book window, a child of the host and not of the
  // view, is still selected, so there is a selection to store. Destroying the window first would
  // take it out of the selection and leave the view none. Afterwards only the stored model can
  // still answer for the book.
  view->DestroyWindow();
  window->DestroyWindow();
  EXPECT_TRUE(TLibraryManager::isBookModelStoredForSelection(selected));
}

TEST_F(LibraryViewTest, ALookWithoutTheLightsRecordWarnsNamingItAndHasNoLights) {
  // The look off the resource chain: the record is found nowhere.
  TGlobalResource().RemoveLibrary(chainIndex_);
  // Logged into a file of the test's own; logging is off again afterwards.
  const std::string logPath = tomelo::test::homeRoot() + "/lights.log";
  unsetenv("TomeloNoLog");
  setenv("TomeloLog", logPath.c_str(), 1);
  TErr::setLogFilename(logPath.c_str());
  // The record is looked for while the view is created, so logging has to be on and the look off
  // the chain around this call.
  TLibraryModeView* view = open();
  setenv("TomeloNoLog", "", 1);
  unsetenv("TomeloLog");
  TErr::setLogFilename(logPath.c_str());
  // The look may get another place in the chain than before, and the LibrarySession destructor
  // removes it by this index.
  chainIndex_ = TGlobalResource().GetLibraryCount();
  TGlobalResource().AddLibrary(look_);
  EXPECT_FALSE(view->hasLights());
  EXPECT_NE(view->getCase(2), nullptr);
  EXPECT_EQ(view->hitTestLight(CPoint(200, 60)), -1);
  std::ifstream log(logPath);
  std::stringstream text;
  text << log.rdbuf();
  const std::string warning = text.str();
  EXPECT_NE(warning.find("<WARN>"), std::string::npos) << warning;
  EXPECT_NE(warning.find("LIBRARY_LIGHTS_POS"), std::string::npos) << warning;
}

// ---- the case view ----

TEST_F(LibraryViewTest, TheCurrentCaseIsFramedAndTheChangeSoundsItsDirection) {
  TLibraryModeView* view = open();
  soundsAsked();
  // Starting from case 0, the step to 2 goes up and sounds 113, and the step down to 1 sounds 112.
  // Setting 1 again with force keeps the frame where it is and makes no sound, because there is no
  // direction. The steps build on each other, so their order can't be changed.
  struct Step {
    int to;
    bool force;
    int framed;
    std::vector<int> sounds;
  } steps[] = {{2, false, 2, {113}}, {1, false, 1, {112}}, {1, true, 1, {}}, {0, false, 0, {112}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.to);
    TContextModel::gContext->setBookCase(step.to, step.force);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(view->getCase(i)->getItem().getState(), i == step.framed ? 1 : 0) << i;
    EXPECT_EQ(soundsAsked(), step.sounds);
  }
}

// A main frame without a window whose active view is the book stand's.
class BookStandFrame : public TTavuFrame {
 public:
  // The active view is a member, destroyed before the base class destructor runs, so the
  // destructor takes the pointer out again.
  BookStandFrame() { m_pViewActive = &stand; }
  ~BookStandFrame() override { m_pViewActive = nullptr; }
  TBookStandModeView stand;
};

TEST_F(LibraryViewTest, ACaseInTheSelectorOnlySoundsTheChangeOnTheBookStand) {
  host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 700, nullptr, nullptr);
  auto* shown = new TCaseView(1);
  shown->setModel(caseAt(1));
  shown->setInSelector(1);
  ASSERT_TRUE(shown->Create(nullptr, "TCaseView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &host_, 0));
  soundsAsked();
  {
    BookStandFrame frame;
    AfxGetApp()->m_pMainWnd = &frame;
    TContextModel::gContext->setBookCase(1, false);
    AfxGetApp()->m_pMainWnd = nullptr;
  }
  EXPECT_EQ(shown->getItem().getState(), 0);
  EXPECT_EQ(soundsAsked(), std::vector<int>{113});
  // Elsewhere than on the book stand it is framed as any case.
  TContextModel::gContext->setBookCase(0, false);
  // Case 1 was current already, so the context goes to 0 and back to give the view a real change
  // to its own case.
  TContextModel::gContext->setBookCase(1, false);
  EXPECT_EQ(shown->getItem().getState(), 1);
}

TEST_F(LibraryViewTest, EachCaseIsAToolOfTheFramesTooltipsNamedAfterItsCase) {
  // Made before open(), which then reuses it, because the tool-tip control needs a window to live
  // in before the cases are created. The frame must be the main window by then, as the cases look
  // for its tool tips.
  host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 750, nullptr, nullptr);
  TipFrame frame(&host_);
  AfxGetApp()->m_pMainWnd = &frame;
  TLibraryModeView* view = open();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame.textOf(view->getCase(i)), std::string(caseAt(i)->getName())) << i;
  caseAt(1)->setName("Poetry");
  EXPECT_EQ(frame.textOf(view->getCase(1)), "Poetry");
  // The view goes while the frame is still the main window, so the cases can take themselves off
  // its tool tips; the count of 0 shows that no tool of a destroyed window stays behind.
  view->DestroyWindow();
  EXPECT_EQ(frame.GetToolTip()->GetToolCount(), 0);
  AfxGetApp()->m_pMainWnd = nullptr;
}

TEST_F(LibraryViewTest, AClickMakesALibraryCaseCurrentAndADoubleClickOpensTheBookStand) {
  TLibraryModeView* view = open();
  TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
  click(view->getCase(1), WM_LBUTTONDOWN, CPoint(100, 300));
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 1);
  // A case outside the library (flag 0) does not change the current case.
  auto* lone = new TCaseView(2);
  lone->setModel(caseAt(2));
  ASSERT_TRUE(lone->Create(nullptr, "TCaseView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 600), &host_, 0));
  click(lone, WM_LBUTTONDOWN, CPoint(100, 300));
  EXPECT_EQ(TContextModel::gContext->getBookCase(), 1);
  // The double click works without the flag too, although the single click before it left the
  // current case alone.
  click(lone, WM_LBUTTONDBLCLK, CPoint(100, 300));
  EXPECT_EQ(TContextModel::gContext->getViewMode(), TContextModel::kBookStandMode);
}

// At the main window's first size (640 x 480, its client area under the caption and the menu) the names of the
// cases and of their shelves are drawn at least 9 pixels high.
TEST_F(LibraryViewTest, TheNamesOfCasesAndShelvesAreReadableAtTheFirstWindowSize) {
  TLibraryModeView* view = open(632, 430);
  // The height the font asks for, in the window's pixels.
  const auto pixels = [](auto* on, CFont& font) {
    // A font height can be negative, which stands for the character height without the inner
    // leading, so its absolute value is taken. The mapping of the window then scales it: a height
    // of -24 in a window at half scale gives 12 pixels.
    LOGFONT f{};
    font.GetLogFont(&f);
    return on->LPtoDP(CRect(0, 0, 0, std::abs(f.lfHeight))).Height();
  };
  for (int i = 0; i < 3; ++i) {
    TCaseView* bookCase = view->getCase(i);
    ASSERT_NE(bookCase, nullptr);
    EXPECT_GE(pixels(bookCase, bookCase->getFont()), 9) << "case " << i;
    for (int j = 0; j < bookCase->shelfCount(); ++j) {
      TShelfView* shelf = bookCase->getShelf(j);
      EXPECT_GE(pixels(shelf, shelf->getFont()), 9) << "shelf " << i << "," << j;
    }
  }
}

TEST_F(LibraryViewTest, ARightClickOnTheNameEditsItOverThePlateAndAnEmptyTextKeepsIt) {
  TLibraryModeView* view = open();
  TCaseView* bookCase = view->getCase(0);
  const CRect name = bookCase->LPtoDP(CRect(TCoordinates::gCASE_NAME_LEFT, TCoordinates::gCASE_NAME_TOP,
                                            TCoordinates::gCASE_NAME_LEFT + TCoordinates::gCASE_NAME_WIDTH,
                                            TCoordinates::gCASE_NAME_TOP + TCoordinates::gCASE_NAME_HEIGHT));
  const CPoint onName = name.CenterPoint(), elsewhere(name.left + 5, name.bottom + 40);
  // Released elsewhere: no editor.
  click(bookCase, WM_RBUTTONDOWN, onName);
  EXPECT_TRUE(bookCase->isRenamePending());
  click(bookCase, WM_RBUTTONUP, elsewhere);
  EXPECT_EQ(bookCase->GetDlgItem(TCaseView::kEditId), nullptr);

  // The second row relies on the first: the empty text is refused, so the name that remains is the
  // one typed in the row before.
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {{"Novels", "Novels"}, {"", "Novels"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    click(bookCase, WM_RBUTTONDOWN, onName);
    click(bookCase, WM_RBUTTONUP, onName);
    CWnd* editor = bookCase->GetDlgItem(TCaseView::kEditId);
    ASSERT_NE(editor, nullptr);
    CRect expected = bookCase->LPtoDP(bookCase->getPlateRect());
    expected.InflateRect(2, 2);
    EXPECT_EQ(rectIn(editor, bookCase), expected);
    editor->SetWindowText(c.typed);
    // Moving the focus away ends the edit. The messages still queued are then handled, so that the
    // editor is gone before the checks.
    host_.SetFocus();
    pumpMessages();
    EXPECT_EQ(bookCase->GetDlgItem(TCaseView::kEditId), nullptr);
    EXPECT_FALSE(bookCase->isRenamePending());
    EXPECT_STREQ(caseAt(0)->getName(), c.name);
    EXPECT_STREQ(bookCase->getToolTipText(), c.name);
  }
}

TEST_F(LibraryViewTest, ASwitchSlidesTheCoverTowardsTheNewCaseInFourQuarterSteps) {
  open();
  auto* bookCase = new TCaseView(1);
  bookCase->setModel(caseAt(1));
  ASSERT_TRUE(bookCase->Create(nullptr, "TCaseView", WS_CHILD | WS_VISIBLE, CRect(10, 20, 310, 620), &host_, 0));
  bookCase->createShelves();
  bookCase->switchToCase(1);
  EXPECT_TRUE(bookCase->getSlideSteps().empty());
  // The rows follow each other on one view. The first goes up from case 1 to 2 in library mode,
  // where the cover was not shown; the second goes down from 2 to 0 on the book stand, where it
  // was.
  struct Case {
    int mode, to;
    bool higher, shown;
  } cases[] = {{TContextModel::kLibraryMode, 2, true, false}, {TContextModel::kBookStandMode, 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    TContextModel::gContext->setViewMode(c.mode, false);
    bookCase->switchToCase(c.to);
    EXPECT_EQ(bookCase->getIndex(), c.to);
    EXPECT_EQ(bookCase->getModel(), caseAt(c.to));
    EXPECT_EQ(bookCase->wasCoverShown(), c.shown);
    const std::vector<CRect>& steps = bookCase->getSlideSteps();
    ASSERT_EQ(steps.size(), 5u);
    CRect client;
    bookCase->GetWindowRect(&client);
    EXPECT_EQ(steps[0], client);
    // Step 0 is the whole window, and each further step takes a quarter of the width off one side.
    // With the 300 pixels used here the widths are 225, 150, 75 and 0. Towards a higher case the
    // left edge stays and the right one moves in; towards a lower case it is the other way round.
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(c.higher ? steps[i].left : steps[i].right, c.higher ? client.left : client.right) << i;
      EXPECT_EQ(c.higher ? steps[i].right : steps[i].left,
                c.higher ? client.right - i * (client.Width() / 4) : client.left + i * (client.Width() / 4))
          << i;
    }
  }
}

}  // namespace
}  // namespace modes::test
