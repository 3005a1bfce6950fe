// The shelf window: its record, its book windows kept from the model, the name plate with its colour and rename, the
// clicks on the shelf and the layout that stacks the shelves of a case.
#include "Interface/Modes/TShelfView.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TBookSelection.h"
#include "Interface/Modes/TBookIcon.h"
#include "Interface/Modes/TCaseSelectorView.h"
#include "Interface/Modes/TCaseView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TCoordinates.h"
#include "Interface/Utils/TInPlaceEdit.h"
#include "Interface/Utils/TLookAndFeelRes.h"
#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Gui/Menu.h"

// Mirrors a shelf model in a child window: setModel hooks a listener onto the model, and its add,
// remove, rename and recolour events create or destroy book windows or repaint. initResources has
// to run before a shelf is constructed, because the constructor takes its free width from the
// books area. rebuildBookIcons fills the window from a model that already holds media; later
// changes arrive one event at a time. The menu and the name editor take the reverse path: they
// change the model, and the listener then updates the window.
IMPLEMENT_DYNAMIC(TShelfView, TWnd)

namespace {
// Posted when the name editor loses the focus: by then the editor has handed its text over.
constexpr UINT WM_SHELF_NAME_EDITED = WM_USER + 1;
constexpr UINT kNameFlags = 0x825;  // centred on one line, no prefix
constexpr int kNoPlateColor = 7;

// The event carries its values as void pointers that stand for CObject. Going through CObject lets
// the compiler adjust the address for TMediumModel, which a direct cast from void would not do.
TMediumModel* mediumOf(void* value) { return static_cast<TMediumModel*>(static_cast<CObject*>(value)); }
}  // namespace

BEGIN_MESSAGE_MAP(TShelfView, TWnd)
  TOMELO_LOGICAL_ERASE_ENTRY()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_CONTEXTMENU()
  ON_COMMAND_RANGE(TShelfView::kRenameCommand, TShelfView::kFirstColorCommand + 7, OnShelfCommand)
  ON_CONTROL(EN_KILLFOCUS, TShelfView::kEditId, OnNameEdited)
  TOMELO_WM(WM_SHELF_NAME_EDITED, self->OnNameEditedNow(); return true;)
  ON_MESSAGE(TShelfView::WM_CREATE_BOOK_FROM_FILES, OnCreateBookFromFiles)
  ON_MESSAGE(TShelfView::WM_IMPORT_BOOK_FILES, OnImportBookFiles)
END_MESSAGE_MAP()

CRect TShelfView::gBooksArea(0, 0, 0, 0);
// Black until initResources has read the record.
COLORREF TShelfView::gColors[4] = {0, 0, 0, 0};

// Runs inside the model's change, so the window follows at once. Adding reads the new value and
// removing reads the old one, and a null medium is passed over. Names outside this chain are
// ignored.
void TShelfModelListener::propertyChange(TPropertyChangeEvent* event) {
  const char* name = event->getPropertyName();
  if (strcmp(name, TMediaContainerModel::T_ADD_MEDIUM_PROPERTY) == 0) {
    if (TMediumModel* medium = mediumOf(event->getNewValue())) m_pView->createBookIcon(medium);
  } else if (strcmp(name, TMediaContainerModel::T_REMOVE_MEDIUM_PROPERTY) == 0) {
    if (TMediumModel* medium = mediumOf(event->getOldValue())) m_pView->removeBookIcon(medium);
  } else if (strcmp(name, TMediaContainerModel::T_REMOVE_MEDIUM_AT_PROPERTY) == 0 ||
             strcmp(name, TMediaContainerModel::T_REMOVE_MEDIUM_CLOSEST_TO_PROPERTY) == 0) {
    // The models name the medium they took off; a location alone says which window goes as well.
    if (auto* location = dynamic_cast<TFloat*>(static_cast<CObject*>(event->getNewValue())))
      m_pView->removeBookIconAtLocation(*location);
    else if (TMediumModel* medium = mediumOf(event->getOldValue()))
      m_pView->removeBookIcon(medium);
  } else if (strcmp(name, TGenericContainerModel::T_SET_NAME_PROPERTY) == 0) {
    m_pView->onNameChanged();
  } else if (strcmp(name, TMediaShelfModel::T_SET_COLOR_PROPERTY) == 0) {
    m_pView->onColorChanged();
  }
}

// ---- the look's record ----

bool TShelfView::initResources(HINSTANCE lookModule) {
  const BYTE* data = TLookAndFeelRes::readRecord(lookModule, "SHELF_RES", kRecordSize, nullptr);
  if (!data) return false;
  // The record is 16 little-endian words: bytes 0x2C 0x01 give 300. Words 0 to 11 are four
  // colours, three words each with only the low byte used.
  auto word = [data](int i) { return int(data[2 * i] | data[2 * i + 1] << 8); };
  for (int i = 0; i < 4; ++i) gColors[i] = RGB(word(3 * i) & 0xFF, word(3 * i + 1) & 0xFF, word(3 * i + 2) & 0xFF);
  // Words 14 and 15 are a width and a height, not a right and bottom edge: 20, 10, 600, 200 gives
  // the rectangle 20, 10, 620, 210.
  gBooksArea = CRect(word(12), word(13), word(12) + word(14), word(13) + word(15));
  return true;
}

int TShelfView::getStyleWidth(int style) {
  const TBookStyle* found = TBookStyles::findBookStyle(style);
  return found ? found->getHalfWidth() : 0;
}

// A medium that is no book counts as 0 wide, so it takes nothing from the free width.
int TShelfView::getBookWidth(TMediumModel* medium) {
  auto* book = dynamic_cast<TBookModel*>(medium);
  return book ? getStyleWidth(book->getBookStyle()) : 0;
}

// ---- life ----

TShelfView::TShelfView(int libraryFlag, int index, int placementMode)
    : m_item(this), m_libraryFlag(libraryFlag), m_freeWidth(gBooksArea.Width()), m_index(index), m_font(kFontId) {
  // The placement mode is stored in the frame's two state bits, where getPlacementMode reads it
  // back; it therefore ranges from 0 to 3.
  m_item.setState(placementMode & 3);
  m_nameRect.SetRect(TCoordinates::gSHELF_NAME_LEFT, TCoordinates::gSHELF_NAME_TOP,
                     TCoordinates::gSHELF_NAME_LEFT + TCoordinates::gSHELF_NAME_WIDTH,
                     TCoordinates::gSHELF_NAME_TOP + TCoordinates::gSHELF_NAME_HEIGHT);
  m_constraint.m_pView = this;
  m_constraint.setWindow(this);
}

// Covers a view whose window was never created. After OnDestroy both members are already null, and
// the two steps do nothing.
TShelfView::~TShelfView() {
  unlistenModel();
  delete m_pBookIcons;
}

BOOL TShelfView::PreCreateWindow(CREATESTRUCT& cs) {
  cs.lpszName = "TShelfView";
  return TWnd::PreCreateWindow(cs);
}

// Layout code asks the window for its constraint by interface id and gets the embedded member,
// which lives exactly as long as the view.
LPUNKNOWN TShelfView::GetInterfaceHook(const void* iid) {
  if (*static_cast<const IID*>(iid) == IID_TLogicalSpaceConstraint) return &m_constraint;
  return TWnd::GetInterfaceHook(iid);
}

int TShelfView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // The tool is added only when a model is already set, so setModel has to come before creation
  // for the shelf to have a tip. Later names go through updateNameAndTip, which updates the text
  // of this tool.
  if (CToolTipCtrl* tip = MainFrameToolTip(); tip && m_shelf) tip->AddTool(this, m_shelf->getName());
  m_menuManager.Install(GetParentFrame());
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  m_dropTarget.Register(this);
  m_font.CreateFontFromString();
  return 0;
}

// The book windows are children: they go with the window tree.
void TShelfView::OnDestroy() {
  TWnd::OnDestroy();
  m_contextListener.unlisten();
  unlistenModel();
  delete m_pBookIcons;
  // With the pointer cleared getBookIconCount answers 0, so a late call finds no windows and the
  // destructor does not delete the array twice.
  m_pBookIcons = nullptr;
  if (CToolTipCtrl* tip = MainFrameToolTip()) tip->DelTool(this);
  deleteHook(m_pHelpHook);
  m_menuManager.HookWindow(static_cast<HWND>(nullptr));
  m_font.DeleteFont();
}

void TShelfView::OnSize(UINT type, int cx, int cy) {
  // The logical space takes the new size first; the font is then made afresh under it.
  m_logicalSpace.OnSize(type, cx, cy);
  m_font.DeleteFont();
  m_font.CreateFontFromString();
}

// ---- the model ----

TMediaShelfModel* TShelfView::shelfModel() {
  // Null without a model and also for a container that is not a shelf, so callers test the result
  // before using the colour.
  return dynamic_cast<TMediaShelfModel*>(static_cast<TMediaContainerModel*>(m_shelf));
}

// The listener holds a plain pointer to this view, so it has to come off the model before the view
// goes. Clearing the member makes a second call return at once, which OnDestroy followed by the
// destructor relies on.
void TShelfView::unlistenModel() {
  if (!m_pModelListener) return;
  if (m_shelf) m_shelf->removePropertyChangeListener(m_pModelListener);
  m_pModelListener->invalidate();
  m_pModelListener = nullptr;
}

void TShelfView::setModel(TMediaContainerModel* shelf) {
  // Must precede the assignment: it takes the listener off the model m_shelf still names, which
  // afterwards would be the new one. No windows are made or removed here; that is left to
  // rebuildBookIcons and detachBookIcons.
  unlistenModel();
  m_shelf = shelf;
  if (!shelf) return;
  m_pModelListener = new TShelfModelListener(this);
  shelf->addPropertyChangeListener(m_pModelListener);
}

TBookIcon* TShelfView::getBookIconAt(int index) {
  return m_pBookIcons && index >= 0 && index < m_pBookIcons->getSize()
             ? static_cast<TBookIcon*>(m_pBookIcons->getAt(index))
             : nullptr;
}

TBookIcon* TShelfView::findBookIcon(TMediumModel* medium) {
  for (int i = 0; i < getBookIconCount(); ++i)
    if (TBookIcon* icon = getBookIconAt(i); static_cast<TMediumModel*>(icon->getModel()) == medium) return icon;
  return nullptr;
}

TBookIcon* TShelfView::createBookIcon(TMediumModel* medium) {
  auto* book = dynamic_cast<TBookModel*>(medium);
  // Null also comes back for a book that already has a window, so null does not mean failure. A
  // caller that wants the window either way uses findBookIcon afterwards, as rebuildBookIcons
  // does.
  if (!book || findBookIcon(medium)) return nullptr;
  bool inWizard = false;
  // The wizard flag is looked up only outside placement mode; a book without that property counts
  // as not being in a wizard.
  if (!getPlacementMode()) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(medium->getDefaultProperty(false));
    if (defaults) defaults->getBool("InWizard", inWizard);
  }
  if (!m_pBookIcons) m_pBookIcons = new TSortedBookArray;
  auto* icon = new TBookIcon(book, m_libraryFlag);
  icon->setPlacementMode(getPlacementMode());
  if (inWizard) icon->setWizardMark(1);

  const TBookStyle* style = TBookStyles::findBookStyle(book->getBookStyle());
  // A book stands at half the size of its style's picture: one of 80 by 400 gets a logical space
  // of 80 by 400 but covers 40 by 200 on the shelf. The top is the area's bottom less that 200,
  // which puts its foot on the shelf line.
  const int width = getBookWidth(medium), height = style ? style->getHalfHeight() : 0;
  const int left = toPixels(medium->getLocation());
  icon->setLogicalSpace(style ? style->getWidth() : 1, style ? style->getHeight() : 1);
  icon->setLogicalPoint(CPoint(left, gBooksArea.bottom - height));
  icon->setLogicalSize(CSize(width, height));
  // Created hidden with a dummy rectangle, and shown only after updatePosition has worked out the
  // real one. On failure the object is in no list yet, so deleting it is all the cleanup needed.
  if (!icon->Create(nullptr, "TBookIcon", WS_CHILD, CRect(0, 0, 1, 1), this, kBookIconId)) {
    delete icon;
    return nullptr;
  }
  icon->attachModel(book);
  m_pBookIcons->insertSorted(icon);
  addChild(icon);
  icon->put_BackgroundWnd(GetParent() ? GetParent()->m_hWnd : nullptr);
  {
    // The DC needs the shelf's mapping mode, since the icon's point and size above are in the
    // shelf's logical units.
    CClientDC dc(this);
    setDCMappingMode(&dc);
    icon->updatePosition(&dc);
  }
  icon->ShowWindow(SW_SHOW);
  // Tracks the total width left over, not the largest gap. removeBookIconAt adds the same width
  // back, and OnDragEnter compares a dragged selection with it.
  m_freeWidth -= width;
  // Pairs with rememberDroppedBook in placeSelection, which notes the book before its medium is
  // added and this window is made.
  TLibraryManager::selectIfDropped(icon);
  return icon;
}

void TShelfView::removeBookIconAt(int index) {
  TBookIcon* icon = getBookIconAt(index);
  if (!icon) return;
  // Off the list first, so nothing called during the rest of the removal can find the window by
  // index or medium.
  m_pBookIcons->removeAt(index);
  removeChild(icon);
  CRect covered;
  // The rectangle has to be read while the window still exists. It comes in screen coordinates and
  // is turned into the parent's, because the parent repaints the place the book covered.
  icon->GetWindowRect(&covered);
  icon->ShowWindow(SW_HIDE);
  if (CWnd* parent = GetParent()) {
    parent->ScreenToClient(&covered);
    parent->InvalidateRect(&covered);
  }
  // Reads the model through the icon, so it must come before DestroyWindow, which deletes the
  // icon.
  m_freeWidth += getBookWidth(icon->getModel());
  // The window takes its object with it.
  icon->DestroyWindow();
}

void TShelfView::removeBookIcon(TMediumModel* medium) {
  // Returning after the first match matters: the removal shifts the later indexes.
  for (int i = 0; i < getBookIconCount(); ++i)
    if (static_cast<TMediumModel*>(getBookIconAt(i)->getModel()) == medium) return removeBookIconAt(i);
}

void TShelfView::removeBookIconAtLocation(float location) {
  for (int i = 0; i < getBookIconCount(); ++i)
    if (getBookIconAt(i)->getModel()->getLocation() == location) return removeBookIconAt(i);
}

void TShelfView::rebuildBookIcons() {
  if (m_shelf && m_shelf->getMediumCount() > 0) {
    TModelPtr<TBookModel> current;
    if (TContextModel::gContext) TContextModel::gContext->getBook(&current);
    if (!m_pBookIcons) m_pBookIcons = new TSortedBookArray;
    // Collected before anything is changed, because removeMedium in the next loop would alter the
    // shelf while its iterator is still walking it. The smart pointers keep the media alive
    // meanwhile.
    std::vector<TModelPtr<TMediumModel>> media;
    std::unique_ptr<TModelIterator> all(m_shelf->getMediums());
    while (all && all->hasMoreElements()) {
      TModelPtr<TMediumModel> medium;
      medium.Attach(static_cast<TMediumModel*>(all->nextElement()));
      if (medium) media.push_back(medium);
    }
    for (TModelPtr<TMediumModel>& medium : media) {
      TModelPtr<TMediaContainerModel> parent;
      parent.Attach(medium->getParent());
      if (parent != m_shelf) {
        // It stands on another shelf: this one only lists it, and the book keeps its place there.
        m_shelf->removeMedium(medium, false);
        continue;
      }
      createBookIcon(medium);
      TBookIcon* icon = findBookIcon(medium);
      if (!icon) continue;
      auto* book = static_cast<TBookModel*>(static_cast<TMediumModel*>(medium));
      // Taken out first, so the book ends up selected only if it was stored for the selection or
      // is the current book.
      TLibraryManager::removeBookFromSelection(icon);
      if (TLibraryManager::isBookModelStoredForSelection(book) || book == current)
        TLibraryManager::addBookInSelection(icon);
    }
  }
  updateNameAndTip();
}

// Empties the window but keeps m_shelf. From here on no model event reaches the view until
// setModel is called again.
void TShelfView::detachBookIcons() {
  unlistenModel();
  // Takes the first entry each time, as the list shrinks with every pass.
  while (getBookIconCount() > 0) {
    TBookIcon* icon = getBookIconAt(0);
    m_pBookIcons->removeAt(0);
    removeChild(icon);
    icon->DestroyWindow();
  }
  delete m_pBookIcons;
  m_pBookIcons = nullptr;
  // The loop does not give widths back one by one, so the full width is set again here.
  m_freeWidth = gBooksArea.Width();
  if (GetSafeHwnd()) Invalidate();
}

void TShelfView::showBookIcons() {
  for (int i = 0; i < getBookIconCount(); ++i) getBookIconAt(i)->ShowWindow(SW_SHOW);
}

void TShelfView::selectAllBooks(bool emptyFirst) {
  if (emptyFirst) TLibraryManager::emptyBookSelection();
  for (int i = 0; i < getBookIconCount(); ++i) TLibraryManager::addBookInSelection(getBookIconAt(i));
}

// Only the frame along the edges is repainted.
void TShelfView::setDropHighlight(bool on) {
  // Clears both highlight bits and sets at most one, leaving the fit bits alone: flags 0x14 with
  // the highlight turned off become 0x10.
  m_flags = (m_flags & ~kHighlightBits) | (on ? 0x04 : 0);
  if (!GetSafeHwnd()) return;
  CRect client;
  GetClientRect(&client);
  const CRect strips[] = {{client.left, client.top, client.right, client.top + 1},
                          {client.left, client.bottom - 1, client.right, client.bottom},
                          {client.right - 1, client.top, client.right, client.bottom},
                          {client.left, client.top, client.left + 1, client.bottom}};
  for (const CRect& strip : strips) InvalidateRect(&strip);
}

// ---- the name and the colour ----

void TShelfView::invalidateName() {
  if (!GetSafeHwnd()) return;
  // The plate is stored in logical units and invalidation works in pixels. The two extra pixels
  // match the area the name editor covers.
  CRect name = LPtoDP(m_nameRect);
  name.InflateRect(2, 2);
  CWnd* background = GetParent();
  if (!background) return InvalidateRect(&name);
  // Screen coordinates are the common step between the shelf's client area and the parent's, where
  // the repaint is asked for.
  ClientToScreen(&name);
  background->ScreenToClient(&name);
  background->InvalidateRect(&name);
}

void TShelfView::updateNameAndTip() {
  // OnDraw paints this copy and not the model's name, so a rename becomes visible only after this
  // has run. Without a window only the copy is refreshed.
  m_shelfName = m_shelf ? m_shelf->getName() : CString();
  if (!GetSafeHwnd()) return;
  if (CToolTipCtrl* tip = MainFrameToolTip()) tip->UpdateTipText(m_shelfName, this);
  invalidateName();
}

void TShelfView::onNameChanged() {
  if (GetSafeHwnd()) Invalidate();
  updateNameAndTip();
}

void TShelfView::onColorChanged() {
  if (GetSafeHwnd()) Invalidate();
}

void TShelfView::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(kMenuId)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  TMediaShelfModel* shelf = shelfModel();
  // Two entries stand before the colours in the popup, so colour 3 checks position 5. Without a
  // shelf model the position is -1 and nothing is checked.
  const int position = shelf ? int(shelf->getColor()) + 2 : -1;
  if (position >= 2 && position < int(popup->GetMenuItemCount()))
    popup->CheckMenuItem(UINT(position), MF_BYPOSITION | MF_CHECKED);
  popup->TrackPopupMenu(TPM_LEFTBUTTON, point.x, point.y, this);
}

void TShelfView::OnShelfCommand(UINT id) {
  if (id == kRenameCommand) {
    CRect area = LPtoDP(m_nameRect);
    area.InflateRect(2, 2);
    LOGFONT font{};
    m_font.GetLogFont(&font);
    // A member and not a local, because the editor keeps the address and writes to it long after
    // this method has returned. OnNameEditedNow reads the result.
    m_editedName = m_shelf ? m_shelf->getName() : CString();
    auto* editor = new TInPlaceEdit(&m_editedName, &font);
    if (!editor->Create(WS_CHILD | WS_VISIBLE, area, this, kEditId)) delete editor;
    return;
  }
  // The message map's range also lets 15790 through, which lies between rename and the first
  // colour; without this test the unsigned subtraction would wrap. 15794 sets colour 3.
  if (id < kFirstColorCommand) return;
  if (TMediaShelfModel* shelf = shelfModel()) shelf->setColor(id - kFirstColorCommand);
}

void TShelfView::OnNameEdited() { PostMessage(WM_SHELF_NAME_EDITED); }

void TShelfView::OnNameEditedNow() {
  // An emptied name is dropped and the shelf keeps the one it had; the repaint then removes what
  // the editor left.
  if (!m_editedName.IsEmpty() && m_shelf) m_shelf->setName(m_editedName);
  invalidateName();
  Invalidate();
}

void TShelfView::OnDraw(CDC* dc) {
  TMediaShelfModel* shelf = shelfModel();
  if (!shelf) return;
  const uint32_t color = shelf->getColor();
  // A number outside 0 to 7 has neither plate nor menu entry, so the model is set to 7, no plate,
  // and this paint stops there.
  if (color > 7) {
    // The change repaints the shelf.
    shelf->setColor(kNoPlateColor);
    return;
  }
  if (color != kNoPlateColor) {
    CDib plate;
    if (plate.Load(kFirstPlateId + color)) plate.GdiDraw(dc, &m_nameRect);
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  CFont* before = dc->SelectObject(&m_font);
  CRect text = m_nameRect;
  dc->DrawText(m_shelfName, &text, kNameFlags);
  dc->SelectObject(before);
  if (!isDropHighlighted()) return;
  CRect client;
  GetClientRect(&client);
  // The client rectangle is in pixels, so the frame is drawn in text units. The old mode goes back
  // afterwards for whoever uses the DC next.
  const int mode = dc->SetMapMode(MM_TEXT);
  CBrush frame(gColors[3]);
  dc->FrameRect(&client, &frame);
  dc->SetMapMode(mode);
}

// ---- the mouse ----

int TShelfView::toLogicalX(CPoint devicePoint) { return DPtoLP(devicePoint).x; }

// Both ends are allowed: with an area from 20 to 620, 5 becomes 20 and 700 becomes 620.
int TShelfView::clampToArea(int x) const { return std::clamp(x, int(gBooksArea.left), int(gBooksArea.right)); }

void TShelfView::OnLButtonDown(UINT flags, CPoint point) {
  if (getPlacementMode()) return placementClick(point);
  if (m_nameRect.PtInRect(DPtoLP(point))) return nameClick(flags);
  TModelPtr<TBookModel> current;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&current);
  // Looked up before the selection is emptied, since afterwards it would no longer be found there.
  // A click beside the books thus leaves the current book selected if it was.
  TBookIcon* kept = TLibraryManager::getSelectedBookIcon(current);
  TLibraryManager::emptyBookSelection();
  if (kept) TLibraryManager::addBookInSelection(kept);
  if (CWnd* parent = GetParent()) {
    // The parent gets the click as if it had been hit itself, so the point is converted to its
    // client coordinates.
    ClientToScreen(&point);
    parent->ScreenToClient(&point);
    parent->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
  }
}

// A first click selects the whole shelf, a second leaves only the current book.
void TShelfView::nameClick(UINT flags) {
  TModelPtr<TBookModel> current;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&current);
  TBookIcon* kept = TLibraryManager::getSelectedBookIcon(current);
  // An empty shelf never counts as fully selected.
  bool all = getBookIconCount() > 0;
  for (int i = 0; all && i < getBookIconCount(); ++i) all = getBookIconAt(i)->getFrame().getState() != 0;
  if (all) {
    for (int i = 0; i < getBookIconCount(); ++i)
      if (getBookIconAt(i) != kept) TLibraryManager::removeBookFromSelection(getBookIconAt(i));
    return;
  }
  // With Ctrl held the shelf's books join what is already selected, other shelves included.
  // Without it the selection is emptied first, and the current book is added again below because
  // it may stand on another shelf.
  const bool emptyFirst = (flags & MK_CONTROL) == 0;
  selectAllBooks(emptyFirst);
  if (emptyFirst && kept) TLibraryManager::addBookInSelection(kept);
}

void TShelfView::OnLButtonDblClk(UINT flags, CPoint point) {
  if (getPlacementMode()) return;
  CWnd* parent = GetParent();
  if (!parent) return;
  ClientToScreen(&point);
  parent->ScreenToClient(&point);
  parent->SendMessage(WM_LBUTTONDBLCLK, flags, MAKELPARAM(point.x, point.y));
}

// ---- layout ----

STDMETHODIMP TShelfView::Constraint::ApplyConstraint(HDC) {
  TShelfView* view = m_pView;
  CWnd* parent = view ? view->GetParent() : nullptr;
  if (!parent) return S_FALSE;
  // These are references: the assignments below change the view's own device geometry directly.
  CPoint& point = view->getDevicePoint();
  CSize& size = view->getDeviceSize();
  CRect client;
  parent->GetClientRect(&client);
  point.x = 0;
  size.cx = client.Width();
  // The part comes with a reference, which is released at the end; the neighbour's is released
  // likewise.
  TLogicalSpace* space = tomelo::ui::queryPart<TLogicalSpace>(parent);
  if (!space) return S_OK;
  const int i = view->m_index;
  // Reads the neighbour's finished geometry, so shelves must be children in index order and laid
  // out from the top down.
  if (i >= 1 && i < space->childCount()) {
    CWnd* above = space->getChildAt(i - 1);
    if (TLogicalSpace* neighbour = above ? tomelo::ui::queryPart<TLogicalSpace>(above) : nullptr) {
      const int bottom = neighbour->getDevicePoint().y + neighbour->getDeviceSize().cy;
      // The lower edge stays put while the top moves: with the shelf above ending at 190, one at
      // 195 and 90 high becomes 95 high at 190 and still ends at 285. This also closes gaps left
      // by rounding.
      size.cy -= bottom - point.y;
      point.y = bottom;
      neighbour->Release();
    }
  }
  // Index 6 is the bottom shelf and takes whatever height remains in the case.
  if (i == 6) size.cy = client.bottom - point.y;
  space->Release();
  return S_OK;
}
