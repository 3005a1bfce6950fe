// The panel's shelves: the shared base with its stretched background, the system shelf that names and shows the
// library's system books, and the windows of those books.
#include "Interface/Modes/TSystemShelfView.h"

#include <cstring>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/TDBManager.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TErr.h"
#include "Platform/MfcWin/AfxGdi.h"

namespace {

// Reduces a missing image, a missing bitmap and a bitmap without a handle to null, so drawBook
// needs one test for all three.
CBitmap* bitmapOf(TBackGround* image) {
  CBitmap* bitmap = image ? image->getBitmap() : nullptr;
  return bitmap && bitmap->m_hObject ? bitmap : nullptr;
}

// The system books in the order they stand: the library's kind, the style set, the title and its fallback.
struct SystemBook {
  // Passed to the library's getSystemBook to find the book.
  int kind;
  // A negative number, the range in which the system styles lie; the shelf's constructor sums the
  // widths of the same range.
  int style;
  UINT titleId;
  const char* defaultTitle;
  const char* missingTitle;
};

// The order counts: it sets the window ids and the places from left to right.
const SystemBook kSystemBooks[] = {
    {TMediaLibraryModel::SURF_BOOK, -4, 550, "Surf book",
     "The IDS_SURF_BOOK_TITLE string resource couldn't be loaded, using default title"},
    {TMediaLibraryModel::CATALOG_BOOK, -1, 551, "Catalog book",
     "The IDS_CATALOG_BOOK_TITLE string resource couldn't be loaded, using default title"},
    {TMediaLibraryModel::PREFERENCE_BOOK, -3, 552, "Preferences book",
     "The IDS_PREFERENCE_BOOK_TITLE string resource couldn't be loaded, using default title"},
    {TMediaLibraryModel::HELP_BOOK, -2, 553, "Help book",
     "The IDS_HELP_BOOK_TITLE string resource couldn't be loaded, using default title"},
};

// Passes changes of the context's current book on to one icon.
class TSystemBookIconListener : public TPropertyChangeListener {
 public:
  explicit TSystemBookIconListener(TSystemBookIcon* icon) : m_icon(icon) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    // The cast below holds only for this property's value, so events with another name are dropped
    // first.
    if (strcmp(event->getPropertyName(), TContextModel::T_CHANGE_BOOK) != 0) return;
    m_icon->onCurrentBookChanged(static_cast<TBookModel*>(event->getNewValue()));
  }

 private:
  // Not owned. The icon stops listening in OnDestroy, before PostNcDestroy deletes it.
  TSystemBookIcon* m_icon;
};

}  // namespace

// ---- TSystemShelfView ----

CSize TSystemShelfView::gSize;
// Static like the size and the margin: loadResources fills them once for all shelves.
CRect TSystemShelfView::gRect;
int TSystemShelfView::gAliasBottomMargin = 0;

IMPLEMENT_DYNAMIC(TSystemShelfView, TShelfView)

BEGIN_MESSAGE_MAP(TSystemShelfView, TShelfView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

TSystemShelfView::TSystemShelfView() : TShelfView(0, 0, 0) {}

// The background is owned here, although the derived shelf's constructor creates it.
TSystemShelfView::~TSystemShelfView() { delete m_pBackground; }

// Fills the static measures from the look module's record. A missing record returns false and
// leaves the former values in place.
bool TSystemShelfView::loadResources(HINSTANCE lookModule) {
  const BYTE* data = TLookAndFeelRes::readRecord(lookModule, "SYSTEM_SHELF_VIEW", kRecordSize);
  if (!data) return false;
  // The record holds unsigned 16-bit numbers, low byte first: the bytes 2C 01 give 300. Word 2 is
  // not used.
  auto word = [data](int i) { return int(data[2 * i] | data[2 * i + 1] << 8); };
  gSize = CSize(word(0), word(1));
  gRect = CRect(word(3), word(4), word(5), word(6));
  gAliasBottomMargin = word(7);
  return true;
}

LPUNKNOWN TSystemShelfView::GetInterfaceHook(const void* iid) {
  // Null for this interface tells the asker that the shelf does not offer it, even if the base
  // class would; other requests go to the base.
  if (*static_cast<const IID*>(iid) == IID_TLogicalSpaceConstraint) return nullptr;
  return TShelfView::GetInterfaceHook(iid);
}

int TSystemShelfView::OnCreate(LPCREATESTRUCT cs) {
  if (TShelfView::OnCreate(cs) == -1) return -1;
  // All the width is free at first; addSystemBook takes off each book's share. The logical space
  // must therefore be set before the window is created, as the TSystemShelf constructor does.
  m_room = getLogicalSpace().cx;
  return 0;
}

// The books are removed from the last to the first, so no removal shifts the ones still to come.
void TSystemShelfView::OnDestroy() {
  TShelfView::OnDestroy();
  while (m_books.getSize() > 0) m_books.removeMediumAt(m_books.getSize() - 1);
}

void TSystemShelfView::OnDraw(CDC* dc) {
  if (!m_pBackground) return;
  const CSize space = getLogicalSpace();
  // Stretched over the full logical space rather than the invalid part, so the picture keeps its
  // scale in partial repaints.
  m_pBackground->stretchImage(dc, CRect(0, 0, space.cx, space.cy), 1);
}

// ---- TBookImageWnd ----

IMPLEMENT_DYNAMIC(TBookImageWnd, CAlphaBlendWnd)

BEGIN_MESSAGE_MAP(TBookImageWnd, CAlphaBlendWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int TBookImageWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CAlphaBlendWnd::OnCreate(cs) == -1) return -1;
  SetBitMode(1);
  SetFastDrawingMode(1);
  return 0;
}

// Draws the book's style, open or closed according to m_opened. Without a book or a known style
// nothing is drawn.
void TBookImageWnd::drawBook(CDC* dc, TBookModel* book) {
  if (!book) return;
  TBookStyle* style = TBookStyles::getBookStyle(book->getBookStyle());
  if (!style) return;
  CBitmap* image = bitmapOf(m_opened ? style->getOpenedImage() : style->getImage());
  CBitmap* mask = bitmapOf(m_opened ? style->getOpenedMask() : style->getMask());
  // Noted before the fallback below replaces image, since afterwards the missing opened picture
  // could no longer be told.
  const bool openedFrame = !image && m_opened;
  if (!image) {
    // Image and mask are replaced together, because an opened mask need not fit the closed
    // picture.
    image = bitmapOf(style->getImage());
    mask = bitmapOf(style->getMask());
  }
  // The mask goes first: a bitmap attaches only beside one of its own size.
  SetOpacity(0);
  SetBackBitmap(image);
  if (mask) SetMaskBitmap(mask);
  CAlphaBlendWnd::OnDraw(dc);
  // Drawn last, over the closed picture, to mark the book as open when its style has no opened
  // picture.
  if (openedFrame) m_frame.drawRecord(dc, "BOOK_STYLE_RECT_OPENED");
}

// ---- TSystemBookIcon ----

IMPLEMENT_DYNAMIC(TSystemBookIcon, TBookImageWnd)

BEGIN_MESSAGE_MAP(TSystemBookIcon, TBookImageWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void TSystemBookIcon::PostNcDestroy() { delete this; }

int TSystemBookIcon::OnCreate(LPCREATESTRUCT cs) {
  if (TBookImageWnd::OnCreate(cs) == -1) return -1;
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  m_contextListener.listen(new TSystemBookIconListener(this), TContextModel::T_CHANGE_BOOK);
  // The main frame may have no tooltip control. The flag records that the icon was added, so
  // OnDestroy removes it only in that case.
  if (CToolTipCtrl* tip = MainFrameToolTip()) {
    tip->AddTool(this, m_book ? m_book->getName() : CString());
    m_hasToolTip = true;
  }
  // The listener reports only later changes, so the starting state has to be asked for here.
  m_opened = m_book && TBookUtils::isBookCurrent(m_book) ? 1 : 0;
  return 0;
}

// Undoes what OnCreate set up, while the window handle still exists; the base class comes last.
void TSystemBookIcon::OnDestroy() {
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_hasToolTip) tip->DelTool(this);
  m_hasToolTip = false;
  deleteHook(m_pHelpHook);
  m_contextListener.unlisten();
  TBookImageWnd::OnDestroy();
}

// A null book, meaning none is current, closes the icon. An unchanged state returns early, which
// spares a repaint of every icon whenever the current book changes.
void TSystemBookIcon::onCurrentBookChanged(TBookModel* now) {
  const int opened = now && now == m_book ? 1 : 0;
  if (opened == m_opened) return;
  m_opened = opened;
  if (m_hWnd) Invalidate();
}

void TSystemBookIcon::OnDraw(CDC* dc) { drawBook(dc, m_book); }

// Does not touch m_opened: the icon opens when the context reports the change to its listener.
void TSystemBookIcon::OnLButtonDown(UINT, CPoint) { TContextModel::gContext->setBook(m_book, false); }

// Windows sends the first click of a double click as a button-down, so the book has already been
// passed to setBook; only the change of mode is left, and only from library mode.
void TSystemBookIcon::OnLButtonDblClk(UINT, CPoint) {
  TContextModel* context = TContextModel::gContext;
  if (context->getViewMode() == TContextModel::kLibraryMode)
    context->setViewMode(TContextModel::kBookStandMode, false);
}

// Places the icon in device pixels from its neighbour on the left, so icons have to be updated
// from left to right.
void TSystemBookIcon::updatePosition(CDC* shelfDC) {
  // Comes first because the device size used below has to match the DC's present mapping.
  logicalResize(shelfDC);
  CWnd* parent = GetParent();
  auto* shelf = parent && parent->IsKindOf(RUNTIME_CLASS(TSystemShelf)) ? static_cast<TSystemShelf*>(parent) : nullptr;
  CSize& size = getDeviceSize();
  // A reference, like size: assigning to it changes the icon's own position, which setWindowPos
  // then applies.
  CPoint& point = getDevicePoint();
  // Standing on the shelf's bottom: the shelf's height as its parent maps it.
  if (shelf && shelf->GetParent()) point.y = shelf->getDeviceSize().cy - size.cy;
  TSystemBookIcon* previous = shelf ? shelf->previousBookWindow(this) : nullptr;
  // Starting at the neighbour's right edge avoids gaps from rounding each position separately: a
  // neighbour at 40 that is 25 wide puts this icon at 65. The first icon stands at 0.
  point.x = previous ? previous->getDevicePoint().x + previous->getDeviceSize().cx : 0;
  setWindowPos();
}

// ---- TSystemShelf ----

IMPLEMENT_DYNAMIC(TSystemShelf, TSystemShelfView)

BEGIN_MESSAGE_MAP(TSystemShelf, TSystemShelfView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TSystemShelf::TSystemShelf() {
  m_pBackground = new TBackGround(kBackgroundId);
  // The width has room for one book of each system style and one of style 3, all at half size; a
  // style that is not found adds nothing.
  int width = 0;
  for (int style = -TBookStyles::gNB_SYSTEM_BOOK_STYLE; style <= -1; ++style)
    if (TBookStyle* found = TBookStyles::getBookStyle(style)) width += found->getHalfWidth();
  if (TBookStyle* third = TBookStyles::getBookStyle(3)) width += third->getHalfWidth();
  setLogicalSpace(width, getRecordRect().Height());
}

int TSystemShelf::OnCreate(LPCREATESTRUCT cs) {
  if (TSystemShelfView::OnCreate(cs) == -1) return -1;
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  if (!manager) return 0;  // no library open: an empty shelf
  // The shelf's model is fetched and set inside one transaction on the library's database.
  TDBTransaction transaction(manager, TDBManager::UPDATE_MODE);
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  if (library) {
    TModelPtr<TMediaShelfModel> shelf;
    shelf.Attach(library->getSystemShelf());
    setModel(shelf);
  }
  transaction.commit();
  return 0;
}

void TSystemShelf::OnDestroy() {
  // Only the pointers are dropped. The icons are child windows that delete themselves when
  // destroyed, so the list must not outlive them.
  m_windows.clear();
  TSystemShelfView::OnDestroy();
}

void TSystemShelf::updateSystemBooks() {
  // Counted even when no library is open and nothing is filled.
  ++m_fillCount;
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  if (!manager) return;  // no library open: nothing to show
  // Update mode because setupSystemBooks writes the style and the name of each book it finds.
  TDBTransaction transaction(manager, TDBManager::UPDATE_MODE);
  setupSystemBooks();
  transaction.commit();
}

void TSystemShelf::setupSystemBooks() {
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  if (!library) return;
  UINT id = kFirstWindowId;
  for (const SystemBook& entry : kSystemBooks) {
    // The id is used up even if the book is skipped below, so the catalog book, second in the
    // table, has kFirstWindowId + 1 whether or not the surf book exists.
    const UINT windowId = id++;
    TModelPtr<TMediumModel> medium;
    medium.Attach(library->getSystemBook(entry.kind));
    // This test is what permits the cast to TBookModel on the next line.
    if (!medium || !medium->isKindOf(T_BOOK_MODEL_NAME)) continue;
    auto* book = static_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
    // Must come before addSystemBook, which takes the measures from the book's style.
    book->setBookStyle(entry.style, false);
    CString title;
    // The title is loaded again at each filling and replaces the stored name; the English default
    // stands in when the string is missing.
    if (!title.LoadString(entry.titleId)) {
      TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, entry.missingTitle);
      title = entry.defaultTitle;
    }
    book->setName(title);
    addSystemBook(book, windowId);
  }
}

// Puts one book at the right end of the row. A book without a style gets no window and takes no
// room.
void TSystemShelf::addSystemBook(TBookModel* book, UINT id) {
  TBookStyle* style = TBookStyles::getBookStyle(book->getBookStyle());
  if (!style) return;
  m_books.setMaxWidth(getLogicalSpace().cx);
  auto* window = new TSystemBookIcon(book);
  CClientDC dc(this);
  OnPrepareDC(&dc);
  const int bottom = getLogicalSpace().cy;
  // The book stands on the shelf's bottom edge. With a bottom of 100, a half size of 40 x 80 and
  // m_nextLeft at 40, the rectangle runs from (40, 20) to (80, 100), and the next book starts at
  // 80.
  const CRect rect(m_nextLeft, bottom - style->getHalfHeight(), m_nextLeft + style->getHalfWidth(), bottom);
  m_nextLeft = rect.right;
  // The logical space is the full size of the style and the logical size below is half of it, so
  // the icon draws in full-size coordinates and appears at half scale.
  window->setLogicalSpace(style->getWidth(), style->getHeight());
  window->setLogicalPoint(rect.TopLeft());
  window->setLogicalSize(rect.Size());
  if (!window->Create(nullptr, nullptr, WS_CHILD, rect, this, id)) return;  // a failed window deletes itself
  // Must precede updatePosition, which looks the window up in this list to find its left
  // neighbour.
  m_windows.push_back(window);
  m_books.addMedium(book, style->getHalfWidth());
  addChild(window);
  window->put_BackgroundWnd(m_hWnd);
  window->updatePosition(&dc);
  // Created without WS_VISIBLE and shown only now, so it does not appear before it has its place.
  window->ShowWindow(SW_SHOW);
  m_room -= style->getHalfWidth();
}

// The search starts at the second entry, since the first has no neighbour; the first window and
// one not in the list both give null.
TSystemBookIcon* TSystemShelf::previousBookWindow(TSystemBookIcon* window) {
  for (size_t i = 1; i < m_windows.size(); ++i)
    if (m_windows[i] == window) return m_windows[i - 1];
  return nullptr;
}
