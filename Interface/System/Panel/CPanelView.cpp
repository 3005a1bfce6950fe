// CPanelView: the pages' shared behaviour: the listener's event table, forwarding, the panel moved by a page's
// background, the help hit test of disabled buttons and drags over the page itself.
#include "Interface/System/Panel/CPanelView.h"

#include <cstring>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TGuiApplication.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/Utils/TValueObject.h"
#include "Platform/Mfc/ModuleState.h"

// Shared behaviour of the panel's pages. Model events arrive at one listener, which turns each
// property name into a call of a virtual handler; these are empty here except OnBookChanged, which
// keeps the listener on one book. Button clicks run the other way, as commands sent to the main
// window. The constructor registers the listener before the page has a window, so handlers reach
// buttons through GetButton, which answers null until they exist. Mouse drags on the background
// move the surrounding frame, while OLE drags go to virtual methods under the page's control id.
IMPLEMENT_DYNAMIC(CPanelView, TWnd)

BEGIN_MESSAGE_MAP(CPanelView, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_SETCURSOR()
  ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

namespace {

// Event values come as untyped pointers to boxed objects; a null value reads as false here and as
// 0 in intOf.
bool boolOf(void* value) { return value && bool(*static_cast<TBoolean*>(value)); }
int intOf(void* value) { return value ? int(*static_cast<TInteger*>(value)) : 0; }

}  // namespace

// ---- the listener ----

void CPanelViewListener::propertyChange(TPropertyChangeEvent* event) {
  // isValid fails once the page's destructor has called invalidate, so a late event never touches
  // a dead page.
  if (!isValid() || !m_pPage || !event || !event->getPropertyName()) return;
  // Events may come from code running under another MFC module state; this switches to the
  // application's state until the method returns.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  const char* name = event->getPropertyName();
  if (!strcmp(name, TContextModel::T_SWITCH_ONLINE_MODE))
    m_pPage->OnOnlineChanged(boolOf(event->getNewValue()));
  else if (!strcmp(name, TContextModel::T_CHANGE_BOOK))
    m_pPage->OnBookChanged(static_cast<TBookModel*>(event->getOldValue()),
                           static_cast<TBookModel*>(event->getNewValue()));
  else if (!strcmp(name, TContextModel::T_CHANGE_VIEW_MODE))
    m_pPage->OnViewModeChanged(intOf(event->getNewValue()));
  else if (!strcmp(name, TBookModel::T_SWITCH_NEXT_PAGE_PRESENT))
    m_pPage->OnNextPagePresent(boolOf(event->getNewValue()));
  else if (!strcmp(name, TBookModel::T_SWITCH_PREV_PAGE_PRESENT))
    m_pPage->OnPrevPagePresent(boolOf(event->getNewValue()));
  else if (!strcmp(name, TBookModel::T_CHANGE_SELECTED_PAGE))
    m_pPage->OnSelectedPageChanged(static_cast<TPageModel*>(event->getNewValue()));
}

// ---- the page ----

CPanelView::CPanelView(int width, int height, int backgroundId)
    : m_nBackgroundId(backgroundId), m_extent(width, height) {
  // Keyed by button id: the property in which that button's colour is kept.
  m_colorProperties[40039] = "Sticker_Color";
  m_colorProperties[40038] = "Highlighter_Color";
  const DWORD table[] = {131, 0x80830000, 132, 0x80840000, 133, 0x80850000, 134, 0x80860000,
                         139, 0x808B0000, 180, 0x80B40000, 0,   0};
  // The array holds seven id and help-context pairs, 14 DWORDs with the closing zero pair, which
  // exactly fills m_helpTable.
  std::memcpy(m_helpTable, table, sizeof table);
  m_hMoveCursor = ::LoadCursor(nullptr, IDC_SIZEALL);
  m_hArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);
  m_pListener = new CPanelViewListener(this);
  if (TContextModel::gContext) TContextModel::gContext->addPropertyChangeListener(m_pListener);
  // currentBook returns a referenced book; Attach takes that reference over and the pointer
  // releases it at the end of the scope.
  TModelPtr<TBookModel> book;
  book.Attach(currentBook());
  if (book) CPanelView::OnBookChanged(nullptr, book);
}

// Passing m_pBook as the old book makes the match in OnBookChanged succeed, so the listener leaves
// the book, then the context, and is invalidated last.
CPanelView::~CPanelView() {
  CPanelView::OnBookChanged(m_pBook, nullptr);
  if (TContextModel::gContext) TContextModel::gContext->removePropertyChangeListener(m_pListener);
  m_pListener->invalidate();
}

DROPEFFECT CPanelView::OnPanelDragEnter(int, TOleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT CPanelView::OnPanelDragOver(int, TOleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
bool CPanelView::OnPanelDrop(int, TOleDataObject*, DROPEFFECT, CPoint) { return false; }
void CPanelView::OnBeginButtonDrag(int, HWND) {}
void CPanelView::OnOnlineChanged(bool) {}
void CPanelView::OnNextPagePresent(bool) {}
void CPanelView::OnPrevPagePresent(bool) {}
void CPanelView::OnSelectedPageChanged(TPageModel*) {}
void CPanelView::OnViewModeChanged(int) {}
void CPanelView::UpdateTrashButton() {}
void CPanelView::OnBookSelectionChanged(int) {}

void CPanelView::OnBookChanged(TBookModel* oldBook, TBookModel* newBook) {
  // The listener follows one book: the one it was given last.
  if (oldBook && oldBook == m_pBook) {
    m_pBook->removePropertyChangeListener(m_pListener);
    m_pBook = nullptr;
  }
  // Dropping the followed book first keeps a single registration: if the same book is announced
  // twice, the listener is removed and added again, not doubled.
  if (newBook) {
    if (m_pBook) m_pBook->removePropertyChangeListener(m_pListener);
    newBook->addPropertyChangeListener(m_pListener);
    m_pBook = newBook;
  } else {
    // Without a book there is no page to turn to. The calls are virtual, so a derived page can
    // disable its buttons.
    OnNextPagePresent(false);
    OnPrevPagePresent(false);
  }
}

// The class check matters because other kinds of child may carry the id, and the cast is only
// valid for a CIconView.
CIconView* CPanelView::GetButton(int controlId) {
  if (!GetSafeHwnd()) return nullptr;
  CWnd* child = GetDlgItem(controlId);
  return child && child->IsKindOf(RUNTIME_CLASS(CIconView)) ? static_cast<CIconView*>(child) : nullptr;
}

void CPanelView::forward(UINT command) {
  // SendMessage returns after the command has been handled; with lParam 0 it looks like a menu
  // command, not a control's click.
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, command, 0);
}

// A zero lParam means a menu or accelerator, which is left to the caller. The scan stops at button
// 0, so a table without that entry would be read past its end.
bool CPanelView::forwardClick(const Forward* table, WPARAM wParam, LPARAM lParam) {
  if (!lParam || HIWORD(wParam) != BN_CLICKED) return false;
  for (; table->button; ++table)
    if (table->button == LOWORD(wParam)) {
      forward(table->command);
      return true;
    }
  return false;
}

void CPanelView::makeButtons(CResButtonInfo& reader) {
  // The record must be loaded first, since the buttons are created from it.
  reader.LoadInfo();
  m_nButtonCount = reader.CreateAllButtons(this);
}

void CPanelView::enable(int controlId, bool on) {
  if (CIconView* button = GetButton(controlId)) button->Enable(on);
}

void CPanelView::check(int controlId, bool on) {
  if (CIconView* button = GetButton(controlId)) button->SetCheck(on);
}

void CPanelView::checkModeButtons(int mode) {
  static constexpr int kModes[4] = {TContextModel::kLibraryMode, TContextModel::kBookStandMode,
                                    TContextModel::kBookMode, TContextModel::kPageMode};
  // Every button is set, not just the new one: kBookMode is index 2, so 22047 is checked and the
  // other three are cleared. An unlisted mode clears all four.
  for (int i = 0; i < 4; ++i) check(22045 + i, mode == kModes[i]);
}

TBookModel* CPanelView::currentBook() {
  TBookModel* book = nullptr;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&book);
  return book;
}

int CPanelView::viewMode() { return TContextModel::gContext ? TContextModel::gContext->getViewMode() : 0; }

bool CPanelView::isSystemBook(TBookModel* book) {
  if (!book) return false;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(book->getDefaultProperty(false));
  bool system = false;
  // True needs the field to be found and set; a book without default properties counts as an
  // ordinary one.
  return defaults && defaults->getBool(TContextModel::kSystemBookField, system) && system;
}

int CPanelView::selectionCount() {
  TPtrArray* selection = TLibraryManager::getSelection();
  return selection ? int(selection->GetSize()) : 0;
}

// Buttons and hooks need the window, so derived pages call this first and stop on -1, which makes
// window creation fail.
int CPanelView::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  m_dropTarget.Register(this);
  if (m_nBackgroundId) m_background.Load(UINT(m_nBackgroundId));
  if (CFrameWnd* frame = GetParentFrame()) m_menuManager.Install(frame, this);
  m_pHelpHook = new CHtmlHelpHook(m_helpTable);
  m_pHelpHook->HookWindow(this);
  return 0;
}

void CPanelView::OnDestroy() {
  deleteHook(m_pHelpHook);
  TWnd::OnDestroy();
}

void CPanelView::OnDraw(CDC* dc) {
  if (!m_background.GetSafeHandle()) return;
  // The full extent is used, not the client area, so a partly folded page shows a cut-off
  // background instead of a squeezed one.
  const CRect area(0, 0, m_extent.cx, m_extent.cy);
  m_background.GdiDraw(dc, &area);
}

BOOL CPanelView::OnEraseBkgnd(CDC*) {
  if (m_background.GetSafeHandle()) return m_opacity.OnEraseBkgnd(nullptr);
  return TRUE;
}

void CPanelView::OnSize(UINT type, int cx, int cy) {
  // A page folded to 3 pixels or less is hidden; nothing here shows it again when it grows.
  if (cy <= 3) ShowWindow(SW_HIDE);
  m_logicalSpace.OnSize(type, cx, cy);
}

namespace panel {

CPoint frameClientPoint(CWnd* wnd, CPoint point) {
  CWnd* frame = wnd->GetParentFrame();
  if (!frame) frame = wnd->GetTopLevelParent();
  wnd->ClientToScreen(&point);
  if (frame) frame->ScreenToClient(&point);
  return point;
}

// With a drag begun at frame point (50, 10) and the pointer now at (57, 8), the frame moves by (7,
// -2). The pointer is then back at (50, 10), so the start point needs no update.
void moveFrameBy(CWnd* wnd, CPoint from, CPoint to) {
  CWnd* frame = wnd->GetParentFrame();
  if (!frame) frame = wnd->GetTopLevelParent();
  if (!frame || from == to) return;
  CRect r;
  frame->GetWindowRect(&r);
  frame->SetWindowPos(nullptr, r.left + to.x - from.x, r.top + to.y - from.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

}  // namespace panel

void CPanelView::OnLButtonDown(UINT flags, CPoint point) {
  // Capture keeps the moves and the button release coming when the pointer leaves the page.
  SetCapture();
  m_bDragging = true;
  m_dragStart = panel::frameClientPoint(this, point);
  Default();
  (void)flags;
}

void CPanelView::OnMouseMove(UINT flags, CPoint point) {
  if (m_bMovable && m_bDragging) {
    // The frame moves under the pointer: its client point stays where the drag began.
    panel::moveFrameBy(this, m_dragStart, panel::frameClientPoint(this, point));
  }
  TWnd::OnMouseMove(flags, point);
}

void CPanelView::OnLButtonUp(UINT, CPoint) {
  if (m_bDragging) {
    ::ReleaseCapture();
    m_bDragging = false;
  }
  Default();
}

BOOL CPanelView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest != HTCLIENT) return TWnd::OnSetCursor(wnd, hitTest, message);
  ::SetCursor(m_bMovable ? m_hMoveCursor : m_hArrowCursor);
  return TRUE;
}

// Disabled windows get no mouse input, so a help click on one lands on the page. This finds the
// disabled child under the point and returns its id, or 0 when there is none.
LRESULT CPanelView::OnHelpHitTest(WPARAM, LPARAM lParam) {
  const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    if (::IsWindowEnabled(child) || id == 0xFFFF) continue;
    CRect r;
    ::GetClientRect(child, &r);
    ::MapWindowPoints(child, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    if (!r.PtInRect(point)) continue;
    // Pointing the pending request at the child makes it concern the button instead of the page.
    if (auto* owner = dynamic_cast<IHelpInfoOwner*>(AfxGetMainWnd()))
      if (HELPINFO* pending = owner->GetPendingHelpInfo()) pending->hItemHandle = child;
    return id;
  }
  return 0;
}

DROPEFFECT CPanelView::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  if (!data) return DROPEFFECT_NONE;
  TOleDataObject wrapped;
  // GetIDataObject(TRUE) adds a reference, and the second TRUE lets the wrapper release it when it
  // goes out of scope.
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  return OnPanelDragEnter(GetDlgCtrlID(), &wrapped, keyState, point);
}

DROPEFFECT CPanelView::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  if (!data) return DROPEFFECT_NONE;
  TOleDataObject wrapped;
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  return OnPanelDragOver(GetDlgCtrlID(), &wrapped, keyState, point);
}

BOOL CPanelView::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  if (!data) return FALSE;
  TOleDataObject wrapped;
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  return OnPanelDrop(GetDlgCtrlID(), &wrapped, effect, point) ? TRUE : FALSE;
}
