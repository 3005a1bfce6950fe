// The search form and the status pane of the index pagelets: their controls, the restored last search, start, clear and the stop button.
#include "Interface/System/Pagelet/Index/TIndexSearchView.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/System/Pagelet/Index/TIndexReportViews.h"
#include "Interface/System/Pagelet/Index/TIndexSearchThread.h"
#include "Interface/System/Pagelet/TIndexBrandingView.h"
#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TTomeloKeyController.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/WinApp.h"

namespace {

// Builds the controls of the search form and the status pane, and turns their clicks and keys into
// messages to the pagelet window. The form takes its start values from the property object kept on
// the index. Starting a search posts a heap request made from the query and the boxes, while
// clearing empties the index here, in one update transaction. The status pane receives text and
// progress as messages and sends the stop click on. Controls get logical rectangles first and are
// scaled once their windows exist.
constexpr UINT kHeadingFont = 25159, kStatusFont = 25157;
constexpr UINT kLookInText = 19205, kOptionsText = 19206;
constexpr UINT kSearchText = 19214, kClearText = 19215, kStopText = 19216;
constexpr UINT kTitlesText = 19204, kAnnotationsText = 19203, kWholeWordText = 19202;

// The module state is switched before the load, so that the string comes from the application
// module's resources; it switches back on return.
CString loaded(UINT id) {
  CString text;
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TLLoadString(id, text);
  return text;
}

// Gives a control its logical place before it has a window: CRect(10, 4, 240, 26) becomes the
// point (10, 4) and the size 230 by 22. Callers then create the window with an empty rectangle and
// let logicalResizeAndPos set the real one.
template <class Control>
Control* placed(Control* control, const CRect& logical) {
  control->setLogicalPoint(logical.TopLeft());
  control->setLogicalSize(logical.Size());
  control->setLogicalSpace(logical.Width(), logical.Height());
  return control;
}

void hookPalette(CWnd* wnd, CColorPaletteHook*& hook) {
  hook = new CColorPaletteHook;
  hook->HookWindow(wnd);
}

// Taking the pointer out first leaves the caller's field null, so a second call does nothing. The
// hook is given a null window before it is deleted.
void unhookPalette(CColorPaletteHook*& hook) {
  if (CColorPaletteHook* gone = std::exchange(hook, nullptr)) {
    gone->HookWindow(static_cast<HWND>(nullptr));
    delete gone;
  }
}

void drawFrame(CWnd* wnd) {
  CClientDC window(wnd);
  CRect client;
  wnd->GetClientRect(&client);
  client.bottom -= 1;  // one unit above the bottom edge
  CBrush black(RGB(0, 0, 0));
  window.FrameRect(&client, &black);
}

}  // namespace

BEGIN_MESSAGE_MAP(TIndexSearchView, TWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_WM_CHAR()
END_MESSAGE_MAP()

int TIndexSearchView::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CClientDC dc(this);
  OnPrepareDC(&dc);
  {
    CResButtonInfo boxes("INDEX_SEARCH");
    if (boxes.LoadInfo()) boxes.CreateAllButtons(this);
    for (int i = 0; i < boxes.GetCount(); ++i)
      if (CIconView* box = boxes.GetView(i)) m_boxes.setAt(boxes.GetControlId(i), box, nullptr);
  }
  CRect client;
  GetClientRect(&client);
  const int middle = DPtoLP(client).CenterPoint().x;
  auto* edit = placed(new TEdit, CRect(10, 4, 240, 26));
  m_controls.emplace_back(edit);
  // PreTranslateMessage passes keys to IsDialogMessage, which would take Enter for a default
  // button; ES_WANTRETURN keeps it with the edit control.
  edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 0, 0), this, kQueryEditId);
  edit->logicalResizeAndPos(&dc);
  struct Button {
    UINT id, text;
    CRect rect;
  };
  for (const Button& b : {Button{kSearchButtonId, kSearchText, CRect(260, 4, 330, 26)},
                          Button{kClearButtonId, kClearText, CRect(350, 4, 420, 26)}}) {
    auto* button = placed(new TTextButton, b.rect);
    m_controls.emplace_back(button);
    button->Create(loaded(b.text), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, b.id);
    button->logicalResizeAndPos(&dc);
  }
  for (const Button& l : {Button{kTitlesLabelId, kTitlesText, CRect(70, 55, middle, 70)},
                          Button{kAnnotationsLabelId, kAnnotationsText, CRect(70, 75, middle, 90)},
                          Button{kWholeWordLabelId, kWholeWordText, CRect(70, 125, middle, 140)}}) {
    auto* label = placed(new TIndexCustomStatic, l.rect);
    label->Create(nullptr, loaded(l.text), WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, l.id);
    label->logicalResizeAndPos(&dc);
  }
  createBrandingView(&dc);
  // Restoring writes to the edit control and the boxes, so it has to follow their creation.
  restore();
  updateSearchButton();
  hookPalette(this, m_paletteHook);
  return 0;
}

TIndexBrandingView* TIndexSearchView::newBrandingView() {
  TModelPtr<TBookModel> book;
  if (m_index) book.Attach(m_index->getBook());
  return new TIndexBrandingView(book);
}

TIndexBrandingView* TThesaurusSearchView::newBrandingView() { return new TIndexBrandingView; }

// Right of the middle, below the buttons and above the bottom edge; a view whose control cannot be made is not
// kept (it went with its window).
void TIndexSearchView::createBrandingView(CDC* dc) {
  if (m_branding) return;
  CRect client;
  GetClientRect(&client);
  const CRect logical = DPtoLP(client);
  const int middle = logical.CenterPoint().x;
  // A logical client of 500 by 200 from the origin has its middle at 250, so the left edge is
  // raised to 260, the top is 36, the right is cut to 420 and the bottom is 190.
  const CRect rect(middle >= 260 ? middle : 260, logical.bottom < 37 ? logical.bottom : 36, std::min(logical.right, 420),
                   std::max(logical.bottom - 10, logical.top));
  TIndexBrandingView* view = placed(newBrandingView(), rect);
  if (!view->Create(nullptr, brandingName(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0)) return;
  view->logicalResizeAndPos(dc);
  m_branding = view;
}

CIconView* TIndexSearchView::checkBox(UINT id) {
  void* box = nullptr;
  if (!m_boxes.lookup(int(id), box) || !box) return nullptr;
  auto* view = static_cast<CIconView*>(box);
  return view->m_hWnd ? view : nullptr;
}

// The boxes go with their child windows, so the map of bare pointers is emptied under its own
// lock; from then on isChecked answers from m_checked. The objects in m_controls outlive their
// windows and stay until the view is deleted.
void TIndexSearchView::OnDestroy() {
  unhookPalette(m_paletteHook);
  {
    TLockerGuard hold(m_boxes.getLocker());
    m_boxes.RemoveAll();
  }
  m_branding = nullptr;
  TWnd::OnDestroy();
}

void TIndexSearchView::OnShowWindow(BOOL show, UINT status) {
  TWnd::OnShowWindow(show, status);
  if (show) UpdateBackground();
}

bool TIndexSearchView::isChecked(UINT box) const {
  if (CIconView* button = const_cast<TIndexSearchView*>(this)->checkBox(box)) return button->GetCheck() != FALSE;
  auto found = m_checked.find(box);
  return found != m_checked.end() && found->second;
}

// Writes both places, since isChecked reads the button where there is one and m_checked otherwise.
// Whole word does not decide whether a search is possible, so it leaves the search button alone.
void TIndexSearchView::setChecked(UINT box, bool checked) {
  m_checked[box] = checked;
  if (CIconView* button = checkBox(box)) button->SetCheck(checked);
  if (box == kTitlesBoxId || box == kAnnotationsBoxId) updateSearchButton();
}

CString TIndexSearchView::query() const {
  CString text;
  if (CWnd* edit = child(kQueryEditId)) edit->GetWindowText(text);
  return text;
}

// The fields fall back separately: without a stored query the edit is emptied, and without stored
// options titles and annotations are on and whole word is off. Options of 6 (2 + 4) give whole
// word and titles but no annotations. Bit 1, match case, has no box here and is not read.
void TIndexSearchView::restore() {
  CString query;
  bool wholeWord = false, titles = true, annotations = true;
  TModelPtr<TPropertyObjectModel> properties;
  if (m_index) properties.Attach(m_index->getProperty(kSearchParametersProperty));
  if (properties) {
    CString stored;
    if (properties->getString(kCurrentQueryField, stored)) query = stored;
    LONG options = 0;
    if (properties->getLong(kSearchOptionsField, options)) {
      wholeWord = options & 2;
      titles = options & 4;
      annotations = options & 8;
    }
  }
  if (CWnd* edit = child(kQueryEditId)) edit->SetWindowText(query);
  setChecked(kWholeWordBoxId, wholeWord);
  setChecked(kTitlesBoxId, titles);
  setChecked(kAnnotationsBoxId, annotations);
}

void TIndexSearchView::updateSearchButton() {
  if (CWnd* button = child(kSearchButtonId)) button->EnableWindow(isChecked(kTitlesBoxId) || isChecked(kAnnotationsBoxId));
}

void TIndexSearchView::enableSearch(bool enable) {
  if (CWnd* button = child(kSearchButtonId)) button->EnableWindow(enable);
  if (CWnd* button = child(kClearButtonId)) button->EnableWindow(enable);
  if (!enable) return;
  // Both buttons were just enabled; this disables the search button again if neither titles nor
  // annotations are checked.
  updateSearchButton();
  if (CWnd* edit = child(kQueryEditId)) edit->SetFocus();
}

// Without a book behind the index or a live pagelet window nothing is requested. PostMessage
// returns before the request is read, so the request lives on the heap: the receiver frees it
// after a successful post, this method after a failed one. Match case is sent as 0.
void TIndexSearchView::start() {
  TModelPtr<TBookModel> book;
  if (m_index) book.Attach(m_index->getBook());
  if (!book || !m_pagelet || !m_pagelet->m_hWnd) return;
  auto* request = new TIndexSearchRequest{query(), 0, BYTE(isChecked(kWholeWordBoxId)), BYTE(isChecked(kTitlesBoxId)),
                                          BYTE(isChecked(kAnnotationsBoxId))};
  if (!m_pagelet->PostMessage(kSearchRequestMessage, reinterpret_cast<WPARAM>(request), 0)) delete request;
}

void TIndexSearchView::clear() {
  TModelPtr<TBookModel> book;
  if (m_index) book.Attach(m_index->getBook());
  if (!book) return;
  if (m_pagelet && m_pagelet->m_hWnd) m_pagelet->PostMessage(kSearchClearMessage, 0, 0);
  if (CWnd* edit = child(kQueryEditId)) edit->SetWindowText("");
  enableSearch(false);
  {
    // Emptying the index and storing the blank search share one update level, and the block closes
    // it before the buttons come back. With titles and annotations checked the options are 4 + 8 =
    // 12, which restore turns back into the same boxes.
    tldata::UpdateTransaction level;
    tlindex::emptyIndex(m_index);
    tlindex::storeSearch(m_index, CString(),
                         (isChecked(kWholeWordBoxId) ? 2 : 0) | (isChecked(kTitlesBoxId) ? 4 : 0) |
                             (isChecked(kAnnotationsBoxId) ? 8 : 0));
    level.commit();
  }
  enableSearch(true);
}

void TIndexSearchView::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (ch == '\r' || ch == '\n') {
    start();
    return;
  }
  TWnd::OnChar(ch, repeat, flags);
}

BOOL TIndexSearchView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case kSearchButtonId:
      start();
      return TRUE;
    case kClearButtonId:
      clear();
      return TRUE;
    case kTitlesBoxId:
    case kAnnotationsBoxId:
    case kWholeWordBoxId:
      // Copies the live state, so that m_checked still holds it once the box's window is gone.
      m_checked[id] = isChecked(id);
      updateSearchButton();
      return TRUE;
    default:
      return TWnd::OnCommand(wParam, lParam);
  }
}

BOOL TIndexSearchView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->code == UINT(NM_CLICK)) {
    // The labels are windows apart from the boxes, so a click on one has to be passed on by hand.
    // 0 means another sender, which is left to the base class.
    const UINT box = header->idFrom == kTitlesLabelId        ? kTitlesBoxId
                     : header->idFrom == kAnnotationsLabelId ? kAnnotationsBoxId
                     : header->idFrom == kWholeWordLabelId   ? kWholeWordBoxId
                                                             : 0;
    if (box) {
      setChecked(box, !isChecked(box));
      return TRUE;
    }
  }
  return TWnd::OnNotify(wParam, lParam, result);
}

BOOL TIndexSearchView::PreTranslateMessage(MSG* msg) {
  // Prohibited accelerators are offered to the main window before IsDialogMessage can take them as
  // navigation within the form. Those the main window leaves go on to IsDialogMessage like other
  // messages.
  if (msg->message >= WM_KEYFIRST && msg->message <= 0x108 && TTomeloKeyController::IsProhibitedAccel(msg)) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->GetMainWnd() : nullptr;
    if (main && main->PreTranslateMessage(msg)) return TRUE;
  }
  return m_hWnd && ::IsDialogMessage(m_hWnd, msg);
}

void TIndexSearchView::OnDraw(CDC* dc) {
  if (squaresCheckBoxes()) {
    for (UINT id : {kWholeWordBoxId, kTitlesBoxId, kAnnotationsBoxId}) {
      CWnd* box = checkBox(id);
      if (!box) continue;
      CRect rect;
      box->GetWindowRect(&rect);
      ScreenToClient(&rect);
      // A box that is already square is left alone, so that repeated paints do not move it again.
      // One 30 wide and 14 high with its left at 100 has its centre at 115 and moves to 108, 14 by
      // 14.
      if (rect.Width() == rect.Height()) continue;
      const CPoint centre = rect.CenterPoint();
      const int side = rect.Height();
      box->MoveWindow(centre.x - side / 2, rect.top, side, side);
    }
  }
  CRect client;
  GetClientRect(&client);
  const int middle = DPtoLP(client).CenterPoint().x;
  const UINT flags = DT_SINGLELINE | DT_VCENTER;
  tlindex::drawText(dc, kHeadingFont, loaded(kLookInText), CRect(10, 30, middle, 50), flags);
  tlindex::drawText(dc, kHeadingFont, loaded(kOptionsText), CRect(10, 100, middle, 120), flags);
  drawFrame(this);
}

// These two numbers equal those of the thread messages for search and cancel, but they are sent to
// this window and not to the thread, so the two sets must be kept apart by their target.
BEGIN_MESSAGE_MAP(TIndexStatusView, TWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_USER + 1, OnStatusText)
ON_MESSAGE(WM_USER + 2, OnProgress)
END_MESSAGE_MAP()

int TIndexStatusView::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CClientDC dc(this);
  OnPrepareDC(&dc);
  auto* progress = placed(new TProgressCtrl, CRect(10, 4, 320, 26));
  m_controls.emplace_back(progress);
  if (progress->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 0)) {
    progress->SetRange(0, 100);
    progress->logicalResizeAndPos(&dc);
  }
  auto* stop = placed(new TTextButton, CRect(350, 4, 420, 26));
  m_controls.emplace_back(stop);
  stop->Create(loaded(kStopText), WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, kStopButtonId);
  stop->logicalResizeAndPos(&dc);
  hookPalette(this, m_paletteHook);
  // Set last, because ready() tells from it that the pane is built. It is set even if the bar got
  // no window, which is why its users also test m_hWnd.
  m_progress = progress;
  return 0;
}

void TIndexStatusView::OnDestroy() {
  unhookPalette(m_paletteHook);
  m_progress = nullptr;
  TWnd::OnDestroy();
}

void TIndexStatusView::OnShowWindow(BOOL show, UINT status) {
  TWnd::OnShowWindow(show, status);
  if (show) UpdateBackground();
}

int TIndexStatusView::position() const { return m_progress && m_progress->m_hWnd ? m_progress->GetPos() : 0; }

BOOL TIndexStatusView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kStopButtonId) {
    // Sent and not posted, so the pagelet has handled the cancel before the click returns.
    if (m_pagelet && m_pagelet->m_hWnd) m_pagelet->SendMessage(kSearchCancelMessage, 0, 0);
    return TRUE;
  }
  return TWnd::OnCommand(wParam, lParam);
}

// The pane owns the BSTR it is sent and frees it once the text is converted. A null one clears the
// status, and SysFreeString accepts null. UpdateWindow paints at once instead of leaving the new
// text to a later paint message.
LRESULT TIndexStatusView::OnStatusText(WPARAM wParam, LPARAM) {
  BSTR text = reinterpret_cast<BSTR>(wParam);
  m_status = text ? tomelo::com::toUtf8(text).c_str() : "";
  ::SysFreeString(text);
  Invalidate();
  UpdateWindow();
  return 0;
}

LRESULT TIndexStatusView::OnProgress(WPARAM wParam, LPARAM) {
  if (m_progress && m_progress->m_hWnd) m_progress->SetPos(int(wParam));
  return 0;
}

void TIndexStatusView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // DT_NOPREFIX draws an ampersand in the status text as it is, instead of underlining the
  // character after it.
  tlindex::drawText(dc, kStatusFont, m_status, CRect(10, 30, DPtoLP(client).right, 50), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  drawFrame(this);
}
