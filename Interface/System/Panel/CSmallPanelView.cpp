// CSmallPanelView: the strip's buttons, their commands and their states by the context's events.
#include "Interface/System/Panel/CSmallPanelView.h"

#include "Data/Models/TBookModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/System/Panel/CPanelTabView.h"
#include "Os/UserInterface/TCustomPalette.h"

// Runs the strip of buttons that stays visible beside the pages. Clicks are first looked up in
// kForwards and sent on to the main window; fold and context help are handled here by calling the
// parent view and the frame. Button states flow back from the context and book events that the
// base class listener delivers to the overrides. The buttons exist only after OnCreate, and events
// before that change nothing because enable and check skip missing buttons.
BEGIN_MESSAGE_MAP(CSmallPanelView, CPanelView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

constexpr int kPanelBackground = 21578;
constexpr int kFold = 40011, kContextHelp = 22011, kOnline = 22034, kNext = 40026, kPrevious = 40027;

// A button and its command may differ: a click on 22034 sends 40041, while 40026 sends its own
// number. The zero pair ends the search.
const CPanelView::Forward kForwards[] = {
    {40027, 40027}, {40026, 40026}, {22034, 40041}, {40041, 40041}, {40004, 15844},
    {22045, 15837}, {22046, 15838}, {22047, 15839}, {22048, 15840}, {0, 0},
};

}  // namespace

CSmallPanelView::CSmallPanelView(int width, int height, int backgroundId) : CPanelView(width, height, backgroundId) {
  // The base class still tracks a drag on the strip, but with this flag off it does not move the
  // frame and shows the arrow cursor.
  m_bMovable = false;
}

int CSmallPanelView::OnCreate(LPCREATESTRUCT cs) {
  if (CPanelView::OnCreate(cs) == -1) return -1;
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  m_smallBackground.Load(UINT(kPanelBackground));
  makeButtons(m_buttons);
  for (int i = 0; i < m_buttons.GetCount(); ++i)
    if (CIconView* button = m_buttons.GetView(i)) button->ShowHoverFrame(FALSE);
  for (int id = 22045; id <= 22048; ++id)
    if (CIconView* button = GetButton(id)) button->SetKind(5);
  // Both turning buttons start disabled until an event reports a page to turn to.
  enable(kPrevious, false);
  enable(kNext, false);
  return 0;
}

void CSmallPanelView::OnDestroy() {
  deleteHook(m_pPaletteHook);
  m_smallBackground.DeleteObject();
  CPanelView::OnDestroy();
}

void CSmallPanelView::OnDraw(CDC* dc) {
  if (!m_smallBackground.GetSafeHandle()) return;
  CRect clip;
  dc->GetClipBox(&clip);
  // Painting goes through a memory bitmap limited to the clip box, so the strip appears in one
  // copy without flicker.
  CMemDC mem(dc, clip, CColorPaletteHook::GetPalette());
  CRect all;
  GetClientRect(&all);
  m_smallBackground.GdiDraw(&mem, &all);
}

BOOL CSmallPanelView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (forwardClick(kForwards, wParam, lParam)) return TRUE;
  if (lParam && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == kFold) {
      CIconView* fold = GetButton(kFold);
      // The button's check picks the direction: checked gives 2, fold at once, and unchecked gives
      // 1, unfold at once.
      if (auto* view = dynamic_cast<CPanelTabView*>(GetParent()); fold && view) view->FoldPages(fold->GetCheck() ? 2 : 1);
      return TRUE;
    }
    if (LOWORD(wParam) == kContextHelp) {
      CFrameWnd* frame = GetParentFrame();
      if (frame && frame->IsKindOf(RUNTIME_CLASS(CPanelFrame))) static_cast<CPanelFrame*>(frame)->OnContextHelp();
      return TRUE;
    }
  }
  return CPanelView::OnCommand(wParam, lParam);
}

void CSmallPanelView::OnOnlineChanged(bool online) { check(kOnline, online); }
void CSmallPanelView::OnNextPagePresent(bool present) { enable(kNext, present); }
void CSmallPanelView::OnPrevPagePresent(bool present) { enable(kPrevious, present); }
void CSmallPanelView::OnViewModeChanged(int mode) { checkModeButtons(mode); }

void CSmallPanelView::OnBookChanged(TBookModel* oldBook, TBookModel* newBook) {
  // 22047 and 22048 are the book and page mode buttons, which make sense only with a book.
  enable(22047, newBook != nullptr);
  enable(22048, newBook != nullptr);
  enable(kNext, newBook && newBook->isPagePresent(TBookModel::NEXT_PAGE));
  enable(kPrevious, newBook && newBook->isPagePresent(TBookModel::PREV_PAGE));
  CPanelView::OnBookChanged(oldBook, newBook);
}
