// The book window: drawing from its style, placement on the shelf, the listeners that keep it current, clicks and
// selection, the drag of the selected books and the drops of pages, files and addresses onto a chapter.
#include "Interface/Modes/TBookIcon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TDBManager.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Modes/TMediaArray.h"
#include "Interface/Modes/TShelfView.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/MfcWin/AfxGdi.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

// Runs one book's window on a shelf: it paints the book from its style, follows its model through
// listeners, and turns mouse input into selection, a new current book or a drag. A drop passes
// through stages: OnDrop stores the items and their kind, dropOnBook records the effect and opens
// the chapter menu, and the menu's command reaches OnCommand, which carries out the stored drop on
// the chosen chapter. All windows share one map from model to windows, which setModel and
// forgetModel keep in step with m_book.
constexpr char kInWizardField[] = "InWizard";
constexpr UINT kChapterMenuTitle = 710;

// Each model's windows in the order they joined; a model leaves with its last window.
std::map<TMediumModel*, std::vector<TBookIcon*>>& iconsOfModels() {
  static std::map<TMediumModel*, std::vector<TBookIcon*>> icons;
  return icons;
}

// The data source of book drags, made at the first drag and kept for the program's life.
COleDataSource* bookDragSource() {
  static COleDataSource* source = new COleDataSource;
  return source;
}

bool named(TPropertyChangeEvent* event, const char* name) { return strcmp(event->getPropertyName(), name) == 0; }

class TBookIconContextListener : public TPropertyChangeListener {
 public:
  explicit TBookIconContextListener(TBookIcon* icon) : m_icon(icon) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (!named(event, TContextModel::T_CHANGE_BOOK)) return;
    m_icon->onCurrentBookChanged(static_cast<TBookModel*>(event->getOldValue()),
                                 static_cast<TBookModel*>(event->getNewValue()));
  }

 private:
  TBookIcon* m_icon;
};

// The event's values arrive without their concrete type, so each cast relies on the property name
// tested just before it: TFloat for a location, TInteger for a style.
class TBookIconModelListener : public TPropertyChangeListener {
 public:
  explicit TBookIconModelListener(TBookIcon* icon) : m_icon(icon) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (named(event, TMediumModel::T_SET_LOCATION_PROPERTY)) {
      m_icon->onLocationChanged(*static_cast<TFloat*>(event->getOldValue()),
                                *static_cast<TFloat*>(event->getNewValue()));
    } else if (named(event, TMediumModel::T_SET_NAME_PROPERTY)) {
      m_icon->onNameChanged();
    } else if (named(event, TBookModel::T_SET_BOOK_STYLE_PROPERTY)) {
      m_icon->onStyleChanged(*static_cast<TInteger*>(static_cast<CObject*>(event->getOldValue())),
                             *static_cast<TInteger*>(static_cast<CObject*>(event->getNewValue())));
    } else if (named(event, TBookModel::T_FAKE_EVENT_TO_FIX_WIZARD_BUG)) {
      m_icon->leaveWizardState();
    }
  }

 private:
  TBookIcon* m_icon;
};

class TBookIconPropertyListener : public TPropertyChangeListener {
 public:
  explicit TBookIconPropertyListener(TBookIcon* icon) : m_icon(icon) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (!named(event, TPropertyObjectModel::T_REMOVE_FIELD_PROPERTY)) return;
    const char* field = event->getNewString();
    // The removed field's name comes as the event's new string, which may be null.
    if (field && strcmp(field, kInWizardField) == 0) m_icon->leaveWizardState();
  }

 private:
  TBookIcon* m_icon;
};

// Gives null for a missing image and also for a bitmap object without a GDI handle, so callers
// need to test only one pointer.
CBitmap* bitmapOf(TBackGround* image) {
  CBitmap* bitmap = image ? image->getBitmap() : nullptr;
  return bitmap && bitmap->m_hObject ? bitmap : nullptr;
}

// No book means style 0. The result can still be null, which the callers check before they use it.
TBookStyle* styleOf(TBookModel* book) { return TBookStyles::getBookStyle(book ? book->getBookStyle() : 0); }

// The extension runs from the last dot and its case is ignored: "My.Atlas.PLX" gives ".PLX" and
// matches, while a path without a dot does not.
bool isBookFile(const CString& path) {
  const int dot = path.ReverseFind('.');
  if (dot < 0) return false;
  CString extension = path.Mid(dot);
  return extension.CompareNoCase(".plX") == 0;
}

// The data object's blocks go with the drop; the chapter menu may answer later.
HGLOBAL copyBlock(HGLOBAL block) {
  // A null block and one of size 0 both end as a null result, which OnDrop takes as a refused
  // drop.
  const SIZE_T size = block ? ::GlobalSize(block) : 0;
  if (!size) return nullptr;
  HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return nullptr;
  const void* from = ::GlobalLock(block);
  void* to = ::GlobalLock(copy);
  if (from && to) std::memcpy(to, from, size);
  ::GlobalUnlock(copy);
  ::GlobalUnlock(block);
  return copy;
}

// These are the kinds whose dropped items are TPageModel pointers. The casts in emptyDroppedItems
// and performDrop depend on this test.
bool isPageKind(eDragAndDropDataType kind) { return kind == eOnePage || kind == eOneChapter || kind == eSeveralPages; }

}  // namespace

IMPLEMENT_DYNAMIC(TBookIcon, CAlphaBlendWnd)

BEGIN_MESSAGE_MAP(TBookIcon, CAlphaBlendWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

TBookIcon::TBookIcon(TBookModel* book, int libraryFlag)
    : m_frame(this), m_pDroppedItems(new TPtrArray), m_libraryFlag(libraryFlag) {
  // This only enters the window in the map; listeners are added by attachModel.
  if (book) setModel(book);
}

// After a normal window destruction the first two calls find nothing left to do; they matter for
// an object deleted without one. The items are released before the array that holds them.
TBookIcon::~TBookIcon() {
  forgetModel();
  releaseModelListeners();
  emptyDroppedItems();
  delete m_pDroppedItems;
}

// ---- the book and its windows ----

void TBookIcon::setModel(TBookModel* book) {
  // The window must leave the old book's list before m_book changes, because forgetModel finds
  // that list through m_book.
  forgetModel();
  m_book = book;
  if (book) iconsOfModels()[book].push_back(this);
}

void TBookIcon::forgetModel() {
  auto found = iconsOfModels().find(static_cast<TMediumModel*>(static_cast<TBookModel*>(m_book)));
  if (found == iconsOfModels().end()) return;
  std::erase(found->second, this);
  // A list is erased with its last window, so no model maps to an empty list and findIcon can call
  // front() without a check.
  if (found->second.empty()) iconsOfModels().erase(found);
}

TBookIcon* TBookIcon::findIcon(TMediumModel* model) {
  auto found = iconsOfModels().find(model);
  return found == iconsOfModels().end() ? nullptr : found->second.front();
}

// The placement mode and the library flag are read here, so both have to be set before this call
// for the selection to carry over correctly.
void TBookIcon::attachModel(TBookModel* book) {
  m_ownedByWindow = true;
  // The old listeners come off while m_book and m_defaultProperty still refer to the objects they
  // were added to.
  releaseModelListeners();
  setModel(book);
  if (!book) return;
  m_pModelListener = new TBookIconModelListener(this);
  book->addPropertyChangeListener(m_pModelListener);
  onNameChanged();  // the tool was added before the window had its book
  m_defaultProperty.Attach(book->getDefaultProperty(true));
  if (m_defaultProperty) {
    m_pPropertyListener = new TBookIconPropertyListener(this);
    m_defaultProperty->addPropertyChangeListener(m_pPropertyListener);
  }
  // A window made again for a selected book stays selected, listed with the others so that it drags with them.
  if (m_placementMode != 0) return;
  TBookIcon* selected = TLibraryManager::getSelectedBookIcon(book);
  if (selected && selected != this && selected->getLibraryFlag() == m_libraryFlag)
    TLibraryManager::addBookInSelection(this);
}

void TBookIcon::releaseModelListeners() {
  // The listener is dropped before Release, which gives up the reference to the object it is
  // registered with. m_book itself is kept, since forgetModel still needs it as the key.
  dropListener(static_cast<TPropertyObjectModel*>(m_defaultProperty), m_pPropertyListener);
  m_defaultProperty.Release();
  dropListener(static_cast<TBookModel*>(m_book), m_pModelListener);
}

// A window bound by attachModel goes with its window; one only given its book stays its maker's to delete.
void TBookIcon::PostNcDestroy() {
  forgetModel();
  // This must stay the last statement, as no member may be touched after the delete.
  if (m_ownedByWindow) delete this;
}

BOOL TBookIcon::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TBookIcon";
  return CAlphaBlendWnd::PreCreateWindow(cs);
}

int TBookIcon::OnCreate(LPCREATESTRUCT cs) {
  if (CAlphaBlendWnd::OnCreate(cs) == -1) return -1;
  if (CToolTipCtrl* tip = MainFrameToolTip()) {
    // With no book bound yet the tip starts empty, and attachModel fills it in through
    // onNameChanged.
    tip->AddTool(this, m_book ? m_book->getName() : CString());
    m_hasToolTip = true;
  }
  m_contextListener.listen(new TBookIconContextListener(this), TContextModel::T_CHANGE_BOOK);
  put_BackgroundWnd(m_hWnd);
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  m_dropTarget.Register(this);
  SetBitMode(1);
  SetFastDrawingMode(1);
  return 0;
}

// Undoes OnCreate and attachModel while the window handle is still valid, which removing the tool
// and stopping the timer require. The base class therefore comes last.
void TBookIcon::OnDestroy() {
  TLibraryManager::removeBookFromSelection(this);
  releaseModelListeners();
  m_contextListener.unlisten();
  forgetModel();
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_hasToolTip) tip->DelTool(this);
  m_hasToolTip = false;
  deleteHook(m_pHelpHook);
  m_dropTarget.Revoke();
  if (m_clickTimer) KillTimer(m_clickTimer);
  m_clickTimer = 0;
  CAlphaBlendWnd::OnDestroy();
}

// The result is null before the window exists and under a parent of another class, so callers have
// to test it.
TShelfView* TBookIcon::getShelf() {
  CWnd* parent = m_hWnd ? GetParent() : nullptr;
  return parent && parent->IsKindOf(RUNTIME_CLASS(TShelfView)) ? static_cast<TShelfView*>(parent) : nullptr;
}

void TBookIcon::invalidateInShelf(const CRect* rect) {
  if (!m_hWnd) return;
  Invalidate();
  InvalidateRectByParent(rect);
}

// ---- drawing ----

// A fitted title keeps its longest prefix that fits less one character; a box narrower than the first character
// leaves only the ".".
void TBookIcon::fitTitle(CDC* dc, CString& text, int limit) {
  // With characters 10 units wide and a limit of 50, "Atlases" is first cut to "Atlas", then to
  // "Atla" to make room for the full stop, and ends as "Atla.". A negative limit turns the fitting
  // off.
  if (limit < 0 || dc->GetTextExtent(text).cx <= limit) return;
  while (!text.IsEmpty() && dc->GetTextExtent(text).cx > limit) text = text.Left(text.GetLength() - 1);
  if (!text.IsEmpty()) text = text.Left(text.GetLength() - 1);
  text += ".";
}

void TBookIcon::setWizardMark(int mark) {
  // Only the two lowest bits are kept, so 5 is stored as 1 and 4 as 0.
  m_wizardMark = mark & 3;
  if (GetSafeHwnd()) Invalidate();
}

void TBookIcon::OnDraw(CDC* dc) {
  // A book the wizard still creates stays invisible on normal shelves.
  if (m_placementMode == 0 && m_wizardMark != 0) return;
  TBookStyle* style = styleOf(m_book);
  if (!style) return;
  const bool current = TBookUtils::isBookCurrent(m_book);
  CBitmap* image = bitmapOf(current ? style->getOpenedImage() : style->getImage());
  CBitmap* mask = bitmapOf(current ? style->getOpenedMask() : style->getMask());
  // This has to be decided before the next line replaces a missing image. A current book whose
  // style has no opened picture is drawn with the closed one, and the frame then shows that it is
  // open.
  const bool openedFrame = !image && current && m_placementMode == 0;
  if (!image) image = bitmapOf(style->getImage());
  // The mask goes first: a bitmap attaches only beside one of its own size.
  SetOpacity(0);
  SetBackBitmap(image);
  if (mask) SetMaskBitmap(mask);
  CAlphaBlendWnd::OnDraw(dc);
  if (openedFrame) m_frame.drawRecord(dc, "BOOK_STYLE_RECT_OPENED");
  if (m_placementMode != 0) {
    if (m_wizardMark != 0) m_frame.drawRecord(dc, "BOOK_STYLE_RECT_WIZARD_BOOK");
    return;
  }
  if (isSelected()) m_frame.drawRecord(dc, "BOOK_STYLE_RECT_SELECTED");
  CRect box;
  if (current)
    style->getOpenedTitleRect(box);
  else
    style->getClosedTitleRect(box);
  drawTitle(dc, current ? style->getOpenedTitleFont() : style->getClosedTitleFont(),
            current ? style->getOpenedTitleColor() : style->getClosedTitleColor(), box);
}

// The box is (x, bottom y, height, width) in the style's coordinates; the font's height is the box's device width
// and its description turns the text along the spine.
void TBookIcon::drawTitle(CDC* dc, int fontId, COLORREF color, const CRect& box) {
  const int saved = dc->SaveDC();
  // CRect's fields are read here as x, bottom y, height and width. The box (10, 200, 150, 20)
  // gives the corners (10, 50) and (30, 200), an area 20 wide and 150 high.
  CPoint topLeft(box.left, box.top - box.right), bottomRight(box.left + box.bottom, box.top);
  dc->LPtoDP(&topLeft);
  dc->LPtoDP(&bottomRight);
  const CRect device(topLeft, bottomRight);
  // The corners were converted under the previous mapping. From here on one unit is one pixel, so
  // the font height, the text extents and the box are all measured alike.
  dc->SetMapMode(MM_TEXT);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(color);
  CTTFont font{UINT(fontId)};
  font.SetHeight(std::abs(device.Width()));
  font.CreateFontFromString();
  dc->SelectObject(&font);
  CString text = m_book ? m_book->getName() : CString();
  // The text runs along the spine, so its length is limited by the box's height and not by its
  // width.
  fitTitle(dc, text, std::abs(device.Height()));
  if (!text.IsEmpty()) dc->ExtTextOut(device.left, device.bottom, 0, nullptr, text, UINT(text.GetLength()), nullptr);
  // Restoring takes the font out of the device context before the local font object is destroyed,
  // and brings back the mapping mode and colours for the caller.
  dc->RestoreDC(saved);
}

// ---- placement ----

void TBookIcon::updatePosition(CDC* shelfDC) {
  // This must come first, because the device size and point it prepares are what the limits below
  // correct.
  logicalResize(shelfDC);
  const CRect area = TShelfView::getBooksArea();
  CPoint areaCorner(area.left, area.bottom);
  shelfDC->LPtoDP(&areaCorner);
  const CSize areaSize = TLogicalSpace::scaleToDevice(shelfDC->m_hDC, area.Size());
  // Both are references, so each limit applied below changes the window's stored values and not a
  // copy. The next book on the shelf reads them as its left limit.
  CSize& size = getDeviceSize();
  CPoint& point = getDevicePoint();
  // A book as high as the area, or higher, is cut to one pixel less: in an area of 300 pixels it
  // becomes 299. With the area's bottom at 400 its top then lies at 101.
  if (size.cy >= areaSize.cy) size.cy = areaSize.cy - 1;
  point.y = areaCorner.y - size.cy;
  TShelfView* shelf = getShelf();
  TSortedBookArray* books = shelf ? shelf->getBookIcons() : nullptr;
  const int index = books ? books->find(this, 0) : -1;
  const int count = books ? books->getSize() : 0;
  // Index 0 is the first book, and -1 also stands for a window without a shelf list. Neither has a
  // predecessor, so only the area's left edge limits them.
  if (index <= 0) {
    point.x = std::max(point.x, areaCorner.x);
  } else if (m_keepClear) {
    auto* previous = static_cast<TBookIcon*>(books->getAt(index - 1));
    // A previous book at 100 with a width of 40 pushes this one to at least 140, while one already
    // at 150 stays there. The predecessor's values must be up to date, so books have to be placed
    // from left to right.
    point.x = std::max(point.x, previous->getDevicePoint().x + previous->getDeviceSize().cx);
  }
  const int areaRight = areaCorner.x + areaSize.cx;
  // Only the last book is narrowed: with the area ending at 800, a book at 780 that is 50 wide
  // keeps 20. The others keep their width.
  if (index >= count - 1 && point.x + size.cx > areaRight) size.cx = areaRight - point.x;
  setWindowPos();
}

// The window moves without the keep-clear rule: its new place comes from the location alone.
void TBookIcon::onLocationChanged(float oldLocation, float newLocation) {
  if (oldLocation == newLocation || !m_hWnd) return;
  TShelfView* shelf = getShelf();
  TBookStyle* style = styleOf(m_book);
  if (!shelf || !style) return;
  const CRect area = TShelfView::getBooksArea();
  // The location is a fraction of the area's width: 0.25 in an area from 100 to 900 gives 100 +
  // 200 = 300.
  const int left = area.left + int(newLocation * float(area.Width()));
  CRect oldRect;
  GetWindowRect(&oldRect);
  // The old rectangle is taken before the move, in the shelf's coordinates, so that the place the
  // book leaves can be repainted at the end.
  shelf->ScreenToClient(&oldRect);
  if (TSortedBookArray* books = shelf->getBookIcons()) {
    // The list is sorted, so the window is taken out and inserted again. This comes before
    // updatePosition, which looks up the window's index there.
    books->remove(this);
    books->insertSorted(this);
  }
  setLogicalPoint(CPoint(left, area.bottom - style->getHalfHeight()));
  setLogicalSize(CSize(style->getHalfWidth(), style->getHalfHeight()));
  CClientDC dc(shelf);
  shelf->OnPrepareDC(&dc);
  m_keepClear = false;
  updatePosition(&dc);
  m_keepClear = true;
  shelf->InvalidateRect(&oldRect);
}

void TBookIcon::onStyleChanged(int oldStyle, int newStyle) {
  if (oldStyle == newStyle || !m_hWnd) return;
  TShelfView* shelf = getShelf();
  TBookStyle* was = TBookStyles::getBookStyle(oldStyle);
  TBookStyle* now = TBookStyles::getBookStyle(newStyle);
  if (!shelf || !now) return;
  // The checks come before the hiding, so no early return leaves the window hidden.
  ShowWindow(SW_HIDE);
  CClientDC dc(shelf);
  shelf->OnPrepareDC(&dc);
  if (was) {
    CRect window;
    GetWindowRect(&window);
    shelf->ScreenToClient(&window);
    const CSize oldSize = TLogicalSpace::scaleToDevice(dc.m_hDC, CSize(was->getHalfWidth(), was->getHalfHeight()));
    // The area is rebuilt from the old style's full size at the window's bottom left corner,
    // because updatePosition may have cut the window. A window from (100, 101) to (120, 400) with
    // an old size of 50 by 300 gives (100, 100) to (150, 400).
    shelf->InvalidateRect(CRect(window.left, window.bottom - oldSize.cy, window.left + oldSize.cx, window.bottom));
  }
  setLogicalSpace(now->getWidth(), now->getHeight());
  setLogicalSize(CSize(now->getHalfWidth(), now->getHalfHeight()));
  updatePosition(&dc);
  ShowWindow(SW_SHOW);
}

void TBookIcon::onNameChanged() {
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_hasToolTip && m_book) tip->UpdateTipText(m_book->getName(), this);
}

void TBookIcon::leaveWizardState() {
  dropListener(static_cast<TPropertyObjectModel*>(m_defaultProperty), m_pPropertyListener);
  m_defaultProperty.Release();
  // The mark is cleared before repainting, since OnDraw paints nothing on a normal shelf while it
  // is set. It is also cleared without a window, so that one created later shows the book.
  m_wizardMark = 0;
  if (!m_hWnd) return;
  ShowWindow(SW_SHOW);
  Invalidate();
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRectByParent();
}

void TBookIcon::onCurrentBookChanged(TBookModel* old, TBookModel* now) {
  TBookModel* mine = m_book;
  if (!mine) return;
  // The two tests are independent: a book that is both old and new leaves the selection and joins
  // it again.
  if (old == mine) {
    TLibraryManager::removeBookFromSelection(this);
    Invalidate();
  }
  if (now == mine) {
    TLibraryManager::addBookInSelection(this);
    Invalidate();
  }
}

// ---- clicks and selection ----

// A selected book stays selected with the others, so that a multiple selection can be dragged.
void TBookIcon::OnLButtonDown(UINT flags, CPoint point) {
  if (m_placementMode) return;
  m_dragLeft = false;
  m_pressPoint = point;
  // The capture brings the button's release here even when the pointer has left the window by
  // then.
  if (GetCapture() != this) SetCapture();
  m_pressed = true;
  // Ctrl toggles this book and leaves the rest of the selection alone. The current book does not
  // change on a press; that waits for the timer.
  if (flags & MK_CONTROL) {
    if (isSelected())
      TLibraryManager::removeBookFromSelection(this);
    else
      TLibraryManager::addBookInSelection(this);
    return;
  }
  if (isSelected()) return;
  TLibraryManager::emptyBookSelection();
  TLibraryManager::addBookInSelection(this);
}

// The first release waits the double-click time for a second one.
void TBookIcon::OnLButtonUp(UINT flags, CPoint) {
  if (m_placementMode) return;
  if (m_pressed) {
    if (GetCapture() == this) ::ReleaseCapture();
    m_pressed = false;
  }
  // A timer still running means a second release within the double-click time, so the pending
  // single click is cancelled.
  if (m_clickTimer) {
    KillTimer(m_clickTimer);
    m_clickTimer = 0;
    return;
  }
  // The timer message carries no key state, so the flags of the release are kept for OnTimer.
  m_firstClickFlags = flags;
  m_clickTimer = SetTimer(kClickTimer, GetDoubleClickTime());
}

void TBookIcon::OnTimer(UINT_PTR id) {
  if (id != kClickTimer) return;
  // A Windows timer repeats until it is killed, and one release must count as one click.
  KillTimer(kClickTimer);
  m_clickTimer = 0;
  // A Ctrl click has already done its work in OnLButtonDown and leaves the current book as it is.
  if (m_firstClickFlags & MK_CONTROL) return;
  // The selection is emptied first, because a change to this book puts the window back into it
  // through onCurrentBookChanged.
  TLibraryManager::emptyBookSelection();
  TContextModel::gContext->setBook(m_book, false);
}

void TBookIcon::OnLButtonDblClk(UINT, CPoint) {
  if (m_placementMode) return;
  if (m_clickTimer) KillTimer(m_clickTimer);
  m_clickTimer = 0;
  TContextModel* context = TContextModel::gContext;
  // The book is set while the context listener is still attached, so that the change can still
  // select this window. Only then does the window stop listening and the view mode change.
  context->setBook(m_book, false);
  m_contextListener.unlisten();
  const bool inLibrary = context->getViewMode() == TContextModel::kLibraryMode;
  context->setViewMode(inLibrary ? TContextModel::kBookStandMode : TContextModel::kBookMode, false);
}

// The window never follows the pointer: a move with the button held drags the selected books.
void TBookIcon::OnMouseMove(UINT flags, CPoint point) {
  // Windows can send a mouse move without a change of position, so a point equal to the press
  // point does not start a drag.
  if (m_placementMode || !(flags & MK_LBUTTON) || !m_pressed || point == m_pressPoint) return;
  // The capture is given up before the drag, because OLE's drag loop takes the mouse for itself.
  if (GetCapture() == this) ::ReleaseCapture();
  m_pressed = false;
  if (isSelected() && TLibraryManager::getSelection()) beginDrag(flags);
}

// ---- the drag of the selected books ----

void TBookIcon::beginDrag(UINT keyFlags) {
  TBookSelection selection;
  TDBTransaction transaction(TGlobalsDB::getLibraryDBManager(), TDBManager::READ_MODE);
  auto* icons = new TPtrArray;
  CPoint screenPress = m_pressPoint;
  ClientToScreen(&screenPress);
  int size = 0;
  if (TPtrArray* selected = TLibraryManager::getSelection()) {
    for (int i = 0; i < selected->getSize(); ++i) {
      auto* window = static_cast<TBookIcon*>(selected->getAt(i));
      if (!::IsWindow(window->GetSafeHwnd())) continue;
      icons->Add(new TDDIcon(window, screenPress, window->getModel()));
      // The selection's size is the sum of its books' widths on the shelf: books 40 and 60 wide
      // give 100.
      if (TBookStyle* style = styleOf(window->getModel())) size += style->getHalfWidth();
    }
  }
  selection.setOffset(-m_pressPoint.x, -m_pressPoint.y);
  selection.setDDIconList(icons);
  selection.setSelectionSize(size);
  COleDataSource* source = bookDragSource();
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(TBookSelection*));
  // The block holds only the address of the local selection. That address is usable within this
  // process and until this method returns, which is enough because DoDragDrop returns only after
  // the drop or the cancellation.
  TBookSelection* address = &selection;
  std::memcpy(::GlobalLock(block), &address, sizeof address);
  ::GlobalUnlock(block);
  // The data source takes over the block. Empty at the end frees it, so the shared source keeps no
  // address of a selection that is gone.
  source->CacheGlobalData(TBookSelection::gFormat, block);
  // The drag starts once the pointer leaves the book (the rectangle is on the screen); released before, it was a
  // click whose release the wait took.
  CRect start;
  GetWindowRect(&start);
  TBookDropSource dropSource;
  const DROPEFFECT result =
      source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &start, &dropSource);
  if (!(result & DROPEFFECT_MOVE)) TLibraryManager::showBookSelection(SW_SHOW);
  if (dropSource.m_bDragStarted) m_dragLeft = true;
  // A drag that never began is finished here as a plain click, without waiting for the
  // double-click timer. With Ctrl the selection stays as the press left it.
  if (!m_dragLeft && !(keyFlags & MK_CONTROL) && ::IsWindow(m_hWnd)) {
    TLibraryManager::emptyBookSelection();
    TLibraryManager::addBookInSelection(this);
    TContextModel::gContext->setBook(m_book, false);
  }
  transaction.commit();
  source->Empty();
}

// ---- drops ----

DROPEFFECT TBookIcon::dropEffectFor(TOleDataObject* data, DWORD keyState) {
  if (!m_book || isModifyProtected(m_book)) return DROPEFFECT_NONE;
  const eDragAndDropDataType kind = data->GetSubType();
  if (isPageKind(kind)) {
    TDragAndDropPageData* pages = data->GetPageData();
    if (!pages) return DROPEFFECT_NONE;
    if (!(keyState & MK_CONTROL)) {
      if (!pages->isMovable()) return DROPEFFECT_NONE;
      // The effect is remembered because, for pages, OnDrop passes on this value and not its own
      // argument.
      m_chosenEffect = DROPEFFECT_MOVE;
      return DROPEFFECT_MOVE;
    }
    if (!pages->isCopiable()) return DROPEFFECT_NONE;
    m_chosenEffect = DROPEFFECT_COPY;
    return DROPEFFECT_COPY;
  }
  if (kind == eFiles || kind == eUrl) return DROPEFFECT_COPY;
  // A selected book is itself part of the dragged selection, so it cannot be its target.
  if (kind == eBookSelection) return isSelected() ? DROPEFFECT_NONE : DROPEFFECT_MOVE;
  return DROPEFFECT_NONE;
}

DROPEFFECT TBookIcon::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint) {
  TOleDataObject offered;
  // FALSE in both calls means that no reference is added and none released: the wrapper borrows
  // the data object for the length of this call.
  offered.Attach(data->GetIDataObject(FALSE), FALSE);
  return dropEffectFor(&offered, keyState);
}

DROPEFFECT TBookIcon::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  // The answer is worked out again on every move, so pressing or releasing Ctrl during the drag
  // switches between copy and move.
  return OnDragEnter(data, keyState, point);
}

// beginDrag reads this after its loop: once the pointer has left the window, the gesture is a drag
// and no longer a click.
void TBookIcon::OnDragLeave() { m_dragLeft = true; }

// The way an item is freed follows from m_dropKind, so callers must empty the array before they
// set the kind of a new drop.
void TBookIcon::emptyDroppedItems() {
  for (int i = 0; i < m_pDroppedItems->getSize(); ++i) {
    void* item = m_pDroppedItems->getAt(i);
    if (isPageKind(m_dropKind))
      static_cast<TPageModel*>(item)->release();
    else if (m_dropKind == eFiles)
      ::GlobalFree(static_cast<HGLOBAL>(item));
    else if (m_dropKind == eUrl)
      std::free(item);
  }
  m_pDroppedItems->removeAll();
}

BOOL TBookIcon::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  if (!m_book || isModifyProtected(m_book)) return FALSE;
  TOleDataObject offered;
  offered.Attach(data->GetIDataObject(FALSE), FALSE);
  const eDragAndDropDataType kind = offered.GetSubType();
  if (kind == eBookSelection) {
    TShelfView* shelf = getShelf();
    if (!shelf) return FALSE;
    // The shelf expects the point in its own client coordinates, while it arrives in those of this
    // window.
    MapWindowPoints(shelf, &point, 1);
    return shelf->OnDrop(data, effect, point);
  }
  if (kind == eFiles) {
    emptyDroppedItems();
    HDROP drop = offered.GetFileData();
    if (!drop) return FALSE;
    for (const CString& path : TBookUtils::droppedPaths(drop))
      if (isBookFile(path)) return FALSE;  // book files are imported by the shelf, not added as pages
    HGLOBAL copy = copyBlock(static_cast<HGLOBAL>(drop));
    if (!copy) return FALSE;
    m_dropKind = kind;
    m_pDroppedItems->Add(copy);
    return dropOnBook(int(effect), point);
  }
  if (kind == eUrl) {
    emptyDroppedItems();
    const char* url = offered.GetUrlData();
    if (!url) return FALSE;
    m_dropKind = kind;
    m_pDroppedItems->Add(strdup(url));
    return dropOnBook(int(effect), point);
  }
  if (!isPageKind(kind)) return FALSE;
  TDragAndDropPageData* pages = offered.GetPageData();
  if (!pages) return FALSE;
  if ((effect & DROPEFFECT_MOVE) && !pages->isMovable()) return FALSE;
  if ((effect & DROPEFFECT_COPY) && !pages->isCopiable()) return FALSE;
  emptyDroppedItems();
  m_dropKind = kind;
  for (long i = 0; i < pages->getPageCount(); ++i) {
    TPageModel* page = nullptr;
    pages->getPageAt(i, &page);
    // The reference that comes with the page stays with the array until emptyDroppedItems releases
    // it.
    if (page) m_pDroppedItems->Add(page);
  }
  return dropOnBook(m_chosenEffect, point);
}

// True means that the menu was offered, not that the drop has been carried out. After a refusal
// the items stay stored until the next drop or the destructor frees them.
bool TBookIcon::dropOnBook(int effect, CPoint point) {
  if (!TBookUtils::isBookCurrent(m_book) && !TBookUtils::checkSecurity(m_book)) return false;
  m_chosenEffect = effect;
  showChapterMenu(point);
  return true;
}

void TBookIcon::showChapterMenu(CPoint point) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  CString title;
  title.LoadString(kChapterMenuTitle);
  menu.AppendMenu(MF_STRING, kFirstLevelCommand, title);
  menu.AppendMenu(MF_SEPARATOR, 0, static_cast<LPCSTR>(nullptr));
  int chapters = 0;
  for (;; ++chapters) {
    TModelPtr<TChapterModel> chapter;
    TBookUtils::getChapter(m_book, chapters, &chapter);
    if (!chapter) break;
    CString text = chapter->getNumber().toString() + ". " + chapter->getTitle();
    // The command id is the first chapter's id plus the index from 0: the third chapter gets 1012,
    // which OnCommand turns back into 2.
    menu.AppendMenu(MF_STRING, kFirstChapterCommand + UINT(chapters), text);
  }
  if (chapters == 0) {
    // Without chapters there is nothing to choose, so the first level is taken. Posting the
    // command lets OnDrop return before the drop is carried out.
    PostMessage(WM_COMMAND, kFirstLevelCommand, 0);
    return;
  }
  ClientToScreen(&point);
  // The choice arrives in OnCommand as a WM_COMMAND message. Closing the menu without a choice
  // sends none, and the stored items stay untouched.
  menu.TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

BOOL TBookIcon::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT command = LOWORD(wParam);
  m_lastCommand = command;
  TModelPtr<TChapterModel> target;
  if (command == kFirstLevelCommand) {
    if (m_book) target.Attach(m_book->getSummary());
  } else if (command >= kFirstChapterCommand) {
    TBookUtils::getChapter(m_book, int(command - kFirstChapterCommand), &target);
  }
  // Ids from 1001 to 1009, and an index for which no chapter comes back, leave the target null and
  // go to the base class.
  if (!target) return CAlphaBlendWnd::OnCommand(wParam, lParam);
  performDrop(m_chosenEffect, target);
  // With the effect at 0 performDrop does nothing to stored pages, so a repeated command does not
  // move or copy them again.
  m_chosenEffect = 0;
  return TRUE;
}

void TBookIcon::performDrop(int effect, TChapterModel* chapter) {
  if (isPageKind(m_dropKind)) {
    if (effect & DROPEFFECT_MOVE) {
      // Removal has to come first: it asks each page for its chapter, which after the insertion
      // would be the new one. It also ensures that the first page looked up by movePagesInto is
      // not one of the dragged pages.
      removeDroppedPages();
      movePagesInto(chapter);
      TSoundManager::PlayFromResource(kDropSound);
    } else if (effect & DROPEFFECT_COPY) {
      copyPagesInto(chapter);
      TSoundManager::PlayFromResource(kDropSound);
      TSoundManager::PlayFromResource(kAddedSound);
    }
    return;
  }
  if (m_pDroppedItems->getSize() == 0) return;
  if (m_dropKind == eFiles)
    TBookUtils::insertOSFile(chapter, static_cast<HDROP>(m_pDroppedItems->getAt(0)));
  else if (m_dropKind == eUrl)
    TBookUtils::insertURL(chapter, static_cast<const char*>(m_pDroppedItems->getAt(0)));
  else
    return;
  TSoundManager::PlayFromResource(kDropSound);
  TSoundManager::PlayFromResource(kAddedSound);
}

void TBookIcon::removeDroppedPages() {
  for (int i = 0; i < m_pDroppedItems->getSize(); ++i) {
    auto* page = static_cast<TPageModel*>(m_pDroppedItems->getAt(i));
    TModelPtr<TChapterModel> chapter;
    chapter.Attach(page->getChapter());
    // The page outlives its removal because the array still holds a reference to it.
    if (chapter) chapter->removePage(page);
  }
}

// The pages end up, in their order, before the chapter's former first page.
void TBookIcon::movePagesInto(TChapterModel* chapter) {
  TModelPtr<TPageModel> first;
  chapter->getPageAtPtr(1, &first);
  for (int i = 0; i < m_pDroppedItems->getSize(); ++i) {
    auto* page = static_cast<TPageModel*>(m_pDroppedItems->getAt(i));
    if (first)
      chapter->insertPageAt(page, first->getNumber());
    else
      chapter->addPage(page);
  }
}

void TBookIcon::copyPagesInto(TChapterModel* chapter) {
  TModelPtr<TPageModel> first;
  chapter->getPageAtPtr(1, &first);
  for (int i = 0; i < m_pDroppedItems->getSize(); ++i) {
    TObjectModel* copy = nullptr;
    // A page that cannot be cloned is passed over, and the remaining ones are still copied.
    if (static_cast<TPageModel*>(m_pDroppedItems->getAt(i))->clone(&copy) != 0 || !copy) continue;
    TModelPtr<TPageModel> page;
    // The local pointer takes over the clone's reference and gives it up at the end of each round,
    // while the original stays in its own chapter.
    page.Attach(static_cast<TPageModel*>(copy));
    if (first)
      chapter->insertPageAt(page, first->getNumber());
    else
      chapter->addPage(page);
  }
}
