// The shelf of last books: its aliases' windows kept in step with the user shelf, books dropped from a library
// shelf made aliases, and the window of one alias with its clicks and the listeners that keep it current.
#include "Interface/Modes/TLastBooksShelf.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/TDBManager.h"
#include "Data/TDBTransaction.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/System/Panel/CFilePanelView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/Resources.h"

namespace {

// Shows the user shelf's aliases, shortcuts to books, as small book windows and keeps both in
// step. The model leads: a drop or a removal changes the model shelf, whose add and remove notices
// then make or destroy the windows. The shelf's OnCreate binds the model and its listener, and
// fill makes windows for the aliases already there. An alias window in turn listens to its alias
// for the location, to its book for name, style and parent, and to the context for the current
// book. m_books lists the aliases with their widths and finds room for a drop. Dragged aliases
// travel as a pointer, valid while the drag runs.
TMediumModel* mediumOf(void* value) { return static_cast<TMediumModel*>(static_cast<CObject*>(value)); }
bool named(TPropertyChangeEvent* event, const char* name) { return strcmp(event->getPropertyName(), name) == 0; }

TBookStyle* styleOf(TBookModel* book) { return book ? TBookStyles::getBookStyle(book->getBookStyle()) : nullptr; }
// Gives 0 for a missing book or style, so such a book adds nothing to a sum of widths.
int halfWidthOf(TBookModel* book) {
  TBookStyle* style = styleOf(book);
  return style ? style->getHalfWidth() : 0;
}

// Empty for a null medium, for a medium that is no alias, and for an alias without a book.
TModelPtr<TBookModel> aliasedBook(TMediumModel* medium) {
  TModelPtr<TBookModel> book;
  if (auto* alias = dynamic_cast<TBookAliasModel*>(medium)) book.Attach(alias->getAliasedBook());
  return book;
}

// Turns the model's notices into windows. An added medium is in the event's new value, a removed
// one in its old value; mediums that are not aliases are ignored.
class TLastBooksShelfListener : public TPropertyChangeListener {
 public:
  explicit TLastBooksShelfListener(TLastBooksShelf* shelf) : m_shelf(shelf) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (named(event, TMediaContainerModel::T_ADD_MEDIUM_PROPERTY)) {
      if (auto* alias = dynamic_cast<TBookAliasModel*>(mediumOf(event->getNewValue()))) m_shelf->addAliasView(alias);
    } else if (named(event, TMediaContainerModel::T_REMOVE_MEDIUM_PROPERTY)) {
      if (auto* alias = dynamic_cast<TBookAliasModel*>(mediumOf(event->getOldValue()))) m_shelf->removeAliasView(alias);
    }
  }

 private:
  TLastBooksShelf* m_shelf;
};

// Passes on the alias's location, a fraction of the shelf's width, so setting it on the model is
// enough to move the window.
class TBookAliasLocationListener : public TPropertyChangeListener {
 public:
  explicit TBookAliasLocationListener(TBookAliasView* view) : m_view(view) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (named(event, TMediumModel::T_SET_LOCATION_PROPERTY))
      m_view->onLocationChanged(*static_cast<TFloat*>(event->getNewValue()));
  }

 private:
  TBookAliasView* m_view;
};

// A book moved from one shelf to another has both an old and a new parent and keeps its alias; one
// with an old parent and no new one loses it.
class TBookAliasBookListener : public TPropertyChangeListener {
 public:
  explicit TBookAliasBookListener(TBookAliasView* view) : m_view(view) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (named(event, TMediumModel::T_SET_NAME_PROPERTY)) {
      m_view->onNameChanged();
    } else if (named(event, TBookModel::T_SET_BOOK_STYLE_PROPERTY)) {
      m_view->onStyleChanged();
    } else if (named(event, TMediumModel::T_NEW_PARENT_PROPERTY)) {
      // The book left the shelves: its shortcut goes.
      if (event->getOldValue() && !event->getNewValue()) m_view->removeAlias();
    }
  }

 private:
  TBookAliasView* m_view;
};

// The new value may be null, which onCurrentBookChanged takes as this book not being open.
class TBookAliasContextListener : public TPropertyChangeListener {
 public:
  explicit TBookAliasContextListener(TBookAliasView* view) : m_view(view) {}
  void propertyChange(TPropertyChangeEvent* event) override {
    if (named(event, TContextModel::T_CHANGE_BOOK))
      m_view->onCurrentBookChanged(static_cast<TBookModel*>(event->getNewValue()));
  }

 private:
  TBookAliasView* m_view;
};

}  // namespace

// ---- the drag data ----

CLIPFORMAT TDragAndDropBookAliasData::format() {
  // Registered once, on the first call; the system gives the same id for the same name.
  static const CLIPFORMAT registered = static_cast<CLIPFORMAT>(::RegisterClipboardFormat("Book alias data"));
  return registered;
}

TDragAndDropBookAliasData* TDragAndDropBookAliasData::fromBlock(HGLOBAL block) {
  // The block holds just an address, so anything smaller than a pointer cannot be one of ours.
  if (!block || ::GlobalSize(block) < sizeof(TDragAndDropBookAliasData*)) return nullptr;
  TDragAndDropBookAliasData* data = nullptr;
  if (const auto* held = static_cast<TDragAndDropBookAliasData* const*>(::GlobalLock(block))) {
    // Copied out while the block is locked; its memory must not be read after the unlock.
    data = *held;
    ::GlobalUnlock(block);
  }
  return data;
}

TDragAndDropBookAliasData* TDragAndDropBookAliasData::getSafeDragAndDropBookAliasData(COleDataObject* data,
                                                                                      CLIPFORMAT format) {
  if (!data || !format || !data->IsDataAvailable(format)) return nullptr;
  HGLOBAL block = data->GetGlobalData(format);
  TDragAndDropBookAliasData* aliases = fromBlock(block);
  // GetGlobalData gives the caller a block to free. That frees the copied address alone; the drag
  // data belongs to beginDrag and lives on its stack, so the result must not be kept beyond the
  // drop.
  if (block) ::GlobalFree(block);
  return aliases;
}

// ---- TBookAliasView ----

IMPLEMENT_DYNAMIC(TBookAliasView, TBookImageWnd)

BEGIN_MESSAGE_MAP(TBookAliasView, TBookImageWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

TBookAliasView::~TBookAliasView() { releaseListeners(); }

// Binds the view to an alias and its book, before the window is created. False means the view
// cannot be used: the alias has no book, or the book stands on no shelf.
bool TBookAliasView::setAlias(TBookAliasModel* alias) {
  m_alias = alias;
  m_book = aliasedBook(alias);
  m_opened = m_book && TBookUtils::isBookCurrent(m_book) ? 1 : 0;
  if (!m_book) return false;
  m_book->setAliased(true);
  m_bookShelf.Attach(m_book->getParent());
  if (m_bookShelf) return true;
  // Both pointers are emptied, so a rejected view holds on to neither model.
  m_book.Release();
  m_alias.Release();
  return false;
}

BOOL TBookAliasView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TBookAliasView";
  return TBookImageWnd::PreCreateWindow(cs);
}

// Listeners go onto the models that setAlias has bound, so setAlias has to come first.
int TBookAliasView::OnCreate(LPCREATESTRUCT cs) {
  if (TBookImageWnd::OnCreate(cs) == -1) return -1;
  m_pAliasListener = new TBookAliasLocationListener(this);
  if (m_alias) m_alias->addPropertyChangeListener(m_pAliasListener);
  m_pBookListener = new TBookAliasBookListener(this);
  if (m_book) m_book->addPropertyChangeListener(m_pBookListener);
  m_contextListener.listen(new TBookAliasContextListener(this), TContextModel::T_CHANGE_BOOK);
  // Read again now that the context is being heard: the current book may have changed since
  // setAlias.
  m_opened = m_book && TBookUtils::isBookCurrent(m_book) ? 1 : 0;
  if (CToolTipCtrl* tip = MainFrameToolTip()) {
    tip->AddTool(this, m_book ? m_book->getName() : CString());
    // Remembers that the tool was added, so OnDestroy removes no more than that; the window menu
    // flag works the same way.
    m_hasToolTip = true;
  }
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  if (TTavuFrame* frame = GetTavuFrame(); frame && m_book) {
    frame->addWindowMenuItem(m_book);
    m_inWindowMenu = true;
  }
  m_dropTarget.Register(this);
  return 0;
}

// Called by OnDestroy and by the destructor, which also covers a view deleted before it had a
// window.
void TBookAliasView::releaseListeners() {
  dropListener(static_cast<TBookAliasModel*>(m_alias), m_pAliasListener);
  dropListener(static_cast<TBookModel*>(m_book), m_pBookListener);
}

void TBookAliasView::OnDestroy() {
  // First of all, so that no further drag reaches the view while its proxy is being taken down.
  m_dropTarget.Revoke();
  destroyProxy();
  if (TTavuFrame* frame = GetTavuFrame(); frame && m_inWindowMenu) frame->removeWindowMenuItem(m_book);
  m_inWindowMenu = false;
  TBookImageWnd::OnDestroy();
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_hasToolTip) tip->DelTool(this);
  m_hasToolTip = false;
  deleteHook(m_pHelpHook);
  releaseListeners();
  m_contextListener.unlisten();
  // The book itself carries the mark that it has a shortcut; it ends with this window.
  if (m_book) m_book->setAliased(false);
}

// The arrow goes over the book and the selection frame over both.
void TBookAliasView::OnDraw(CDC* dc) {
  drawBook(dc, m_book);
  drawArrow(dc);
  if (m_frame.getState() != 0) m_frame.drawRecord(dc, "BOOK_STYLE_RECT_SELECTED");
}

// The system's shortcut arrow at the left edge, its top 32 pixels above the bottom, in device pixels.
void TBookAliasView::drawArrow(CDC* dc) {
  HICON arrow = nullptr;
  // Asks for the small icon alone. The handle belongs to the caller, hence the DestroyIcon at the
  // end.
  if (::ExtractIconEx(kSystemIcons, kArrowIcon, nullptr, &arrow, 1) != 1 || !arrow) return;
  // In a client area 100 pixels high the arrow fills x 0 to 16 and y 68 to 84.
  CRect client;
  GetClientRect(&client);
  // The device rectangle in the units the drawing context maps.
  CPoint corners[2] = {CPoint(0, client.bottom - 32), CPoint(16, client.bottom - 16)};
  // DrawIconEx takes logical units; converting the corners keeps the arrow 16 pixels large under
  // any scale.
  dc->DPtoLP(corners, 2);
  ::DrawIconEx(dc->m_hDC, corners[0].x, corners[0].y, arrow, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
               0, nullptr, DI_NORMAL);
  ::DestroyIcon(arrow);
}

// Works out the device rectangle from the logical one, then corrects it and moves the window; the
// order matters, as logicalResize would undo the correction.
void TBookAliasView::updatePosition(CDC* shelfDC) {
  logicalResize(shelfDC);
  CWnd* parent = GetParent();
  auto* shelf = parent && parent->IsKindOf(RUNTIME_CLASS(TSystemShelfView)) ? static_cast<TSystemShelfView*>(parent)
                                                                             : nullptr;
  // Sets the book on the shelf's lower edge in whole pixels, free of rounding: a shelf 120 high
  // and a book 90 high give y = 30.
  if (shelf) getDevicePoint().y = shelf->getDeviceSize().cy - getDeviceSize().cy;
  setWindowPos();
}

void TBookAliasView::onLocationChanged(float location) {
  TBookStyle* style = styleOf(m_book);
  if (!m_pShelf || !style || !m_hWnd) return;
  const CSize space = m_pShelf->getLogicalSpace();
  // A location of 0.25 on a shelf 800 units wide gives 200; fractions of a unit are cut off.
  const int left = int(location * float(space.cx));
  // Nothing moves if the result is the same unit, which saves a repaint.
  if (left == getLogicalPoint().x) return;
  const int bottom = space.cy - TSystemShelfView::getAliasBottomMargin();
  setLogicalPoint(CPoint(left, bottom - style->getHalfHeight()));
  setLogicalSize(CSize(style->getHalfWidth(), style->getHalfHeight()));
  CClientDC dc(m_pShelf);
  // The position is in the shelf's units, so the shelf's own mapping must be set on the context
  // before resizing.
  m_pShelf->OnPrepareDC(&dc);
  logicalResizeAndPos(&dc);
  Invalidate();
}

void TBookAliasView::onStyleChanged() {
  TBookStyle* style = styleOf(m_book);
  if (!m_pShelf || !style || !m_hWnd) return;
  // The space has the style's full size, while the place on the shelf below takes the half size.
  // The left edge stays where it was.
  setLogicalSpace(style->getWidth(), style->getHeight());
  const int bottom = m_pShelf->getLogicalSpace().cy;
  setLogicalPoint(CPoint(getLogicalPoint().x, bottom - style->getHalfHeight()));
  setLogicalSize(CSize(style->getHalfWidth(), style->getHalfHeight()));
  CClientDC dc(m_pShelf);
  m_pShelf->OnPrepareDC(&dc);
  updatePosition(&dc);
  Invalidate();
}

void TBookAliasView::onNameChanged() {
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_hasToolTip && m_book) tip->UpdateTipText(m_book->getName(), this);
}

void TBookAliasView::onCurrentBookChanged(TBookModel* now) {
  const int opened = now && now == m_book ? 1 : 0;
  // Alias windows hear every change of book; those whose state stays the same skip the repaint.
  if (opened == m_opened) return;
  m_opened = opened;
  if (m_hWnd) Invalidate();
}

void TBookAliasView::removeAlias() {
  if (!m_alias) return;
  // Held locally, because removing the medium leads through the shelf's listener to
  // removeAliasView, which destroys this window.
  TModelPtr<TBookAliasModel> alias = m_alias;
  TModelPtr<TMediaContainerModel> parent;
  parent.Attach(alias->getParent());
  // An alias that has no parent is sought in the shelf's own model.
  if (!parent && m_pShelf) parent = m_pShelf->getModel();
  // Must stay the last step: the view may be gone when the call returns.
  if (parent) parent->removeMedium(alias, true);
}

void TBookAliasView::OnLButtonDown(UINT, CPoint point) {
  // The drag threshold. A press at (10, 10) gives (8, 8, 12, 12); PtInRect leaves out the right
  // and lower edges, so moving to 12 starts a drag and moving to 8 does not.
  m_pressRect = CRect(point, point);
  m_pressRect.InflateRect(2, 2);
  // Tells the shelf which alias was pressed; beginDrag fetches it from there.
  if (m_pShelf) m_pShelf->pressAlias(m_alias);
  m_dragPending = 1;
}

// The book becomes current on release rather than on press, which leaves the press free to turn
// into a drag.
void TBookAliasView::OnLButtonUp(UINT, CPoint) {
  m_dragPending = 0;
  TContextModel::gContext->setBook(m_book, false);
}

void TBookAliasView::OnMouseMove(UINT, CPoint point) {
  if (!m_dragPending || m_pressRect.PtInRect(point)) return;
  // Cleared before the drag, since DoDragDrop runs its own message loop and a further move must
  // not start a second one.
  m_dragPending = 0;
  beginDrag();
}

// Drags the pressed alias by passing the address of a local object. That works because DoDragDrop
// returns only when the drag is over, and because source and target are in the same process.
void TBookAliasView::beginDrag() {
  TDragAndDropBookAliasData data;
  if (m_pShelf && m_pShelf->getPressedAlias()) data.m_aliases.add(m_pShelf->getPressedAlias());
  COleDataSource source;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(TDragAndDropBookAliasData*));
  if (!block) return;
  TDragAndDropBookAliasData* address = &data;
  std::memcpy(::GlobalLock(block), &address, sizeof address);
  ::GlobalUnlock(block);
  // The source owns the block from here on, so it is not freed in this method.
  source.CacheGlobalData(TDragAndDropBookAliasData::format(), block);
  COleDropSource dropSource;
  const DROPEFFECT result = source.DoDragDrop(DROPEFFECT_MOVE, nullptr, &dropSource);
  // Lets go of the cached address before the object it points to leaves scope.
  source.Empty();
  // No effect means that no target took the alias or the drag was cancelled, and the shortcut is
  // removed. The window is checked because it may have been destroyed while the drag's loop ran.
  if (result == DROPEFFECT_NONE && ::IsWindow(m_hWnd)) removeAlias();
}

// A proxy made by OnDragEnter is destroyed; an icon found on a library shelf belongs to that shelf
// and is merely forgotten.
void TBookAliasView::destroyProxy() {
  if (m_ownsProxy && m_pProxy) {
    if (m_pProxy->m_hWnd) m_pProxy->DestroyWindow();
    delete m_pProxy;  // bound by setModel only: its maker's to delete
  }
  m_pProxy = nullptr;
  m_ownsProxy = false;
}

// Goes through screen coordinates, the one system the two windows share. Without a proxy window
// the point comes back unchanged.
CPoint TBookAliasView::toProxy(CPoint point) {
  if (!m_pProxy || !m_pProxy->m_hWnd) return point;
  ClientToScreen(&point);
  m_pProxy->ScreenToClient(&point);
  return point;
}

// A drop on a shortcut is handled by the icon of the real book. If that book has an icon now, it
// is used; if not, a hidden 10 by 10 child icon stands in and stays until the next drag enters or
// this window is destroyed.
DROPEFFECT TBookAliasView::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  destroyProxy();
  m_pProxy = TBookIcon::findIcon(m_book);
  if (!m_pProxy && m_book) {
    auto* proxy = new TBookIcon;
    proxy->setLogicalSpace(10, 10);
    proxy->setLogicalPoint(CPoint(0, 0));
    proxy->setLogicalSize(CSize(10, 10));
    if (!proxy->Create(nullptr, "TBookIcon", WS_CHILD, CRect(0, 0, 10, 10), this, 0)) {
      delete proxy;
      return DROPEFFECT_NONE;
    }
    // The model is bound once the icon's window exists; a failed Create has already left with no
    // proxy set.
    proxy->setModel(m_book);
    m_pProxy = proxy;
    m_ownsProxy = true;
  }
  return m_pProxy ? m_pProxy->OnDragEnter(data, keyState, toProxy(point)) : DROPEFFECT_NONE;
}

// Relies on the proxy chosen by OnDragEnter; with none, the drag is refused here and in OnDrop.
DROPEFFECT TBookAliasView::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  return m_pProxy ? m_pProxy->OnDragOver(data, keyState, toProxy(point)) : DROPEFFECT_NONE;
}

void TBookAliasView::OnDragLeave() {
  if (m_pProxy) m_pProxy->OnDragLeave();
}

BOOL TBookAliasView::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  return m_pProxy ? m_pProxy->OnDrop(data, effect, toProxy(point)) : FALSE;
}

void TBookAliasView::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(kMenuId)) return;
  // Both the message and TrackPopupMenu use screen coordinates, so the point needs no conversion.
  // The chosen command comes to OnCommand.
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, point.x, point.y, this);
}

// Every command is the view's; the menu's one removes the shortcut.
BOOL TBookAliasView::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == kRemoveCommand) removeAlias();
  return TRUE;
}

// Switches to the book stand from library mode; in other modes a double click does nothing more.
void TBookAliasView::OnLButtonDblClk(UINT, CPoint) {
  TContextModel* context = TContextModel::gContext;
  if (context->getViewMode() == TContextModel::kLibraryMode)
    context->setViewMode(TContextModel::kBookStandMode, false);
}

// ---- TLastBooksShelf ----

IMPLEMENT_DYNAMIC(TLastBooksShelf, TSystemShelfView)

BEGIN_MESSAGE_MAP(TLastBooksShelf, TSystemShelfView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TLastBooksShelf::TLastBooksShelf() {
  m_pBackground = new TBackGround(kBackgroundId);
  int half = 0;
  for (int style = 0; style < TBookStyles::gNB_BOOK_STYLE; ++style)
    if (TBookStyle* found = TBookStyles::getBookStyle(style)) half = std::max(half, found->getHalfWidth());
  // Room for one book of the widest style per style, at full width: with a widest half width of 30
  // and 5 styles, 300 units.
  const int width = half * 2 * TBookStyles::gNB_BOOK_STYLE;
  setLogicalSpace(width, getRecordRect().Height());
  setLogicalSize(CSize(width, getRecordRect().Height()));
  m_books.setMaxWidth(width);
  m_room = 0;
}

TLastBooksShelf::~TLastBooksShelf() = default;

// Empty when the library model cannot be had; callers have to test it.
TModelPtr<TMediaShelfModel> TLastBooksShelf::userShelf() {
  TModelPtr<TMediaShelfModel> shelf;
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  if (library) shelf.Attach(library->getUserShelf());
  return shelf;
}

int TLastBooksShelf::OnCreate(LPCREATESTRUCT cs) {
  if (TSystemShelfView::OnCreate(cs) == -1) return -1;
  m_books.setMaxWidth(getLogicalSpace().cx);
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  // Without a database manager m_shelf stays empty, and then fill and addAliases do nothing.
  if (manager) {
    TDBTransaction transaction(manager, TDBManager::UPDATE_MODE);
    TModelPtr<TMediaShelfModel> shelf = userShelf();
    // The transaction covers just the fetching of the shelf; the pointer is used after the commit.
    transaction.commit();
    if (shelf) {
      m_shelf = shelf;
      m_pShelfListener = new TLastBooksShelfListener(this);
      shelf->addPropertyChangeListener(m_pShelfListener);
    }
  }
  if (CToolTipCtrl* tip = MainFrameToolTip()) {
    CString text;
    text.LoadString(kToolTipId);
    tip->AddTool(this, text);
    m_hasToolTip = true;
  }
  return 0;
}

void TLastBooksShelf::OnDestroy() {
  // The model is released from its listener first, so that no notice reaches a shelf whose windows
  // are going.
  dropListener(static_cast<TMediaContainerModel*>(m_shelf), m_pShelfListener);
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_hasToolTip) tip->DelTool(this);
  m_hasToolTip = false;
  TSystemShelfView::OnDestroy();
}

// Meant for a shelf that has no alias windows yet: addAliasView refuses an alias already shown,
// and a refused alias is removed from the model.
void TLastBooksShelf::fill() {
  ++m_fillCount;
  if (!m_shelf) return;
  std::set<TMediumModel*> shown;
  for (bool again = true; again;) {
    again = false;
    const int count = m_shelf->getMediumCount();
    for (int i = 0; i < count; ++i) {
      TModelPtr<TMediumModel> medium;
      medium.Attach(m_shelf->getMediumAt(i));
      // Needed for the restarts: aliases shown in an earlier round must not be offered to
      // addAliasView again, or they would be refused and removed.
      if (!medium || shown.count(medium)) continue;
      auto* alias = dynamic_cast<TBookAliasModel*>(static_cast<TMediumModel*>(medium));
      if (alias && addAliasView(alias)) {
        shown.insert(medium);
        continue;
      }
      // An alias whose book stands on no shelf goes; the walk starts again.
      m_shelf->removeMedium(medium, true);
      // A removal shifts the indexes and lowers the count. With A, B, C and a bad B, the first
      // round shows A and removes B, the second skips A and shows C.
      again = true;
      break;
    }
  }
}

// Makes the window for one alias; called by fill and by the shelf's listener. False for null, for
// an alias already shown, for one whose book has no shelf or style, and when the window cannot be
// created.
bool TLastBooksShelf::addAliasView(TBookAliasModel* alias) {
  if (!alias || findAliasView(alias)) return false;
  auto* view = new TBookAliasView;
  if (!view->setAlias(alias)) {
    delete view;
    return false;
  }
  view->setShelf(this);
  TBookStyle* style = styleOf(view->getBook());
  if (!style) {
    delete view;
    return false;
  }
  CClientDC dc(this);
  OnPrepareDC(&dc);
  const CSize space = getLogicalSpace();
  const int bottom = space.cy, top = bottom - style->getHalfHeight();
  // The location is a fraction of the width: 0.5 on 800 units puts the left edge at 400.
  const int left = int(float(space.cx) * alias->getLocation());
  const CRect rect(left, top, left + style->getHalfWidth(), bottom);
  if (!view->Create(nullptr, "TBookAliasView", WS_CHILD, rect, this, TBookAliasView::kId)) return false;
  addChild(view);
  view->put_BackgroundWnd(m_hWnd);
  view->setLogicalSpace(style->getWidth(), style->getHeight());
  view->setLogicalPoint(rect.TopLeft());
  view->setLogicalSize(rect.Size());
  view->updatePosition(&dc);
  view->ShowWindow(SW_SHOW);
  // A drop lists its aliases before their views are made.
  bool listed = false;
  for (int i = 0; i < m_books.getSize() && !listed; ++i) listed = m_books.getMediumModelAt(i) == alias;
  // Aliases that come from fill are entered here, so that makeSpace counts their width too.
  if (!listed) m_books.addMedium(alias, style->getHalfWidth());
  return true;
}

void TLastBooksShelf::removeAliasView(TBookAliasModel* alias) {
  TBookAliasView* view = findAliasView(alias);
  TModelPtr<TBookModel> book = aliasedBook(alias);
  if (book) book->setAliased(false);
  // The room is given back even when no window was ever made for the alias.
  m_books.removeMedium(alias);
  if (!view) return;
  view->getFrame().setState(0, false);
  view->ShowWindow(SW_HIDE);
  // Taken from the children before it is destroyed, so that findAliasView and isAliased no longer
  // meet it.
  removeChild(view);
  view->DestroyWindow();
}

TBookAliasView* TLastBooksShelf::findAliasView(TMediumModel* alias) {
  for (long i = 0; i < childCount(); ++i)
    if (auto* view = dynamic_cast<TBookAliasView*>(getChildAt(i)); view && view->getAlias() == alias) return view;
  return nullptr;
}

// Asks the windows, not the model, so an alias counts once it is shown.
bool TLastBooksShelf::isAliased(TBookModel* book) {
  for (long i = 0; i < childCount(); ++i)
    if (auto* view = dynamic_cast<TBookAliasView*>(getChildAt(i)); view && view->getBook() == book) return true;
  return false;
}

// A rough test against the whole shelf width; whether there is room among the books already there
// is decided by makeSpace at the drop.
bool TLastBooksShelf::canTakeBooks(COleDataObject* data) {
  TBookSelection* selection = DraggedBooks(data);
  return selection && selection->getSelectionSize() <= getLogicalSpace().cx;
}

bool TLastBooksShelf::addAliases(TBookSelection* selection, CPoint point) {
  if (!selection || !m_shelf) return false;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.DPtoLP(&point);
  const float width = float(getLogicalSpace().cx);
  std::vector<TBookModel*> books;
  int total = 0;
  TPtrArray* icons = selection->getDDIconList();
  for (int i = 0; icons && i < icons->getSize(); ++i) {
    TBookModel* book = static_cast<TDDIcon*>(icons->getAt(i))->getModel();
    // Leaves out books that already have a shortcut here and books that occur twice in the
    // selection, so neither takes up room.
    if (!book || isAliased(book) || std::find(books.begin(), books.end(), book) != books.end()) continue;
    books.push_back(book);
    total += halfWidthOf(book);
  }
  if (books.empty()) return false;
  // Asks for one gap for all the books, near the drop point; a negative answer means there is no
  // room, and nothing has been created by then.
  float start = m_books.makeSpace(float(point.x) / width, total);
  if (start < 0) return false;
  for (TBookModel* book : books) {
    TModelPtr<TBookAliasModel> alias;
    // An alias that cannot be made is skipped without advancing start, so the next book takes its
    // place.
    if (!TMetaManager::createModelInstance(T_BOOK_ALIAS_MODEL_NAME, &alias, true) || !alias) continue;
    alias->setAliasedBook(book);
    // Book and location must be set before the alias joins the shelf, because the notice builds
    // the window from them at once.
    alias->setLocation(start);
    m_books.addMedium(alias, halfWidthOf(book));
    m_shelf->addMedium(alias);  // its "Add Medium" makes the view
    // The books stand side by side: half widths 30 and 40 on 1000 units, starting at 0.5, go to
    // 0.5 and 0.53.
    start += float(halfWidthOf(book)) / width;
  }
  return true;
}

bool TLastBooksShelf::moveAliases(TDragAndDropBookAliasData* aliases, CPoint point) {
  if (!aliases || aliases->m_aliases.getSize() == 0) return false;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  dc.DPtoLP(&point);
  int total = 0;
  for (int i = 0; i < aliases->m_aliases.getSize(); ++i)
    total += halfWidthOf(aliasedBook(static_cast<TBookAliasModel*>(aliases->m_aliases.getAt(i))));
  const float start = m_books.makeSpace(float(point.x) / float(getLogicalSpace().cx), total);
  if (start < 0) return false;
  // beginDrag puts in one alias at most, so the first is the one to move.
  auto* alias = static_cast<TBookAliasModel*>(aliases->m_aliases.getAt(0));
  TModelPtr<TBookModel> book = aliasedBook(alias);
  if (book && isAliased(book)) alias->setLocation(start);  // its view follows the location
  return true;
}

void TLastBooksShelf::pressAlias(TBookAliasModel* alias) { m_pressed = alias; }

// The effect is settled once on entry and repeated by OnDragOver: a link for library books that
// fit, a move for an alias, otherwise none.
DROPEFFECT TLastBooksShelf::OnDragEnter(COleDataObject* data, DWORD, CPoint point) {
  m_dragEffect = DROPEFFECT_NONE;
  if (DraggedBooks(data)) {
    CPoint screen = point;
    ClientToScreen(&screen);
    TLibraryManager::setDragSelection(data, screen.x, screen.y);
    m_dragEffect = canTakeBooks(data) ? DROPEFFECT_LINK : DROPEFFECT_NONE;
  } else if (data && data->IsDataAvailable(TDragAndDropBookAliasData::format())) {
    m_dragEffect = DROPEFFECT_MOVE;
  }
  return m_dragEffect;
}

DROPEFFECT TLastBooksShelf::OnDragOver(COleDataObject* data, DWORD, CPoint point) {
  if (DraggedBooks(data)) {
    CPoint screen = point;
    ClientToScreen(&screen);
    TLibraryManager::setDragSelection(data, screen.x, screen.y);
  }
  return m_dragEffect;
}

void TLastBooksShelf::OnDragLeave() {
  m_dragEffect = DROPEFFECT_NONE;
  TLibraryManager::eraseDragRects();
}

BOOL TLastBooksShelf::OnDrop(COleDataObject* data, DROPEFFECT, CPoint point) {
  m_dragEffect = DROPEFFECT_NONE;
  // Aliases are looked for first. Such a drop counts as taken even if moveAliases found no room,
  // so beginDrag does not see an empty effect and remove the shortcut.
  if (auto* aliases =
          TDragAndDropBookAliasData::getSafeDragAndDropBookAliasData(data, TDragAndDropBookAliasData::format())) {
    moveAliases(aliases, point);
    TSoundManager::PlayFromResource(kDropSound);
    return TRUE;
  }
  TBookSelection* selection = DraggedBooks(data);
  if (!selection) return FALSE;
  TLibraryManager::eraseDragRects();
  // Both tests come before the sound, so a selection that is too wide or adds no book ends
  // silently with FALSE.
  if (!canTakeBooks(data) || !addAliases(selection, point)) return FALSE;
  TSoundManager::PlayFromResource(kDropSound);
  return TRUE;
}
