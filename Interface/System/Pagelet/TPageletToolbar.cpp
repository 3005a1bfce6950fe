// The pagelet tool bar and buttons: placement, states, drawing, the mouse, the icon variant and the drag variant.
#include "Interface/System/Pagelet/TPageletToolbar.h"

#include <memory>

#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TSound.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

// Lays out and runs a bar of image buttons, each driven by a table of states. Switching state
// copies that state's picture, label, message, help ids and tool tip into the button. The mouse
// handlers then track hover and press by holding the mouse capture, and a click posts the state's
// message to the target window. Buttons are placed one beside another, so a neighbour has to be
// placed before the button that refers to it. The icon variant replaces the picture after a
// switch, and the drag variant starts an OLE drag when a pressed mouse leaves the button.
constexpr UINT kToolBarFontDesc = 25156;
constexpr UINT kNewChapterSound = 103;
constexpr COLORREF kLight = RGB(0xD2, 0xD2, 0xD2);
constexpr COLORREF kDark = RGB(0x46, 0x46, 0x46);
// Room under the picture for the label, and the width a button adds to its picture.
constexpr int kLabelHeight = 14;
constexpr int kExtraWidth = 20;
constexpr int kDeviceGap = 10;

// The tool-tip control of the application's main window, or null.
CToolTipCtrl* mainToolTip() {
  auto* frame = dynamic_cast<TTavuFrame*>(AfxGetMainWnd());
  CToolTipCtrl* tip = frame ? frame->GetToolTip() : nullptr;
  return tip && tip->m_hWnd ? tip : nullptr;
}

}  // namespace

// ---- TPageletToolbar ----

IMPLEMENT_DYNAMIC(TPageletToolbar, TWnd)

BEGIN_MESSAGE_MAP(TPageletToolbar, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_MOUSEACTIVATE()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TPageletToolbar::TPageletToolbar() : m_pButtons(new TPtrArray) {}

TPageletToolbar::~TPageletToolbar() {
  delete m_pButtons;
  delete m_pPaletteHook;
}

void TPageletToolbar::addButton(TPageletButton* button) {
  m_pButtons->Add(button);
  addChild(button);
}

void TPageletToolbar::placeButton(TPageletButton* button, CRect& rect, int side, TPageletButton* neighbour,
                                  int imageWidth, int imageHeight) {
  const int height = getLogicalSize().cy;
  rect.top = m_margins.cy;
  rect.bottom = height - m_margins.cy;
  // The picture is scaled to the height left between the margins and above the label. With a bar
  // 60 high and margins of 2 that is 56 - 14 = 42, so an 84 by 84 picture has scale 2 and the
  // button is 42 + 20 = 62 wide. The bar must be higher than both margins plus the label, and
  // imageHeight must not be 0.
  const float scale = float(imageHeight) / float(rect.bottom - rect.top - kLabelHeight);
  const int width = int(float(imageWidth) / scale) + kExtraWidth;
  // Without a button only the rectangle is worked out. Even with one, the rectangle is not applied
  // here; that takes setLogicalRect.
  if (button) button->setPlacement(side, neighbour);
  if (side == 1) {
    // With a margin of 5 and buttons 62 wide, the first spans 5 to 67 and the next starts at 72.
    const int x = neighbour ? neighbour->getLogicalPoint().x + neighbour->getLogicalSize().cx : 0;
    rect.left = x + m_margins.cx;
    rect.right = rect.left + width;
  } else {
    // Mirrors the left side: in a bar 400 wide, a first button 62 wide spans 333 to 395 and the
    // next one ends at 328.
    const int x = neighbour ? neighbour->getLogicalPoint().x : getLogicalSize().cx;
    rect.right = x - m_margins.cx;
    rect.left = rect.right - width;
  }
}

int TPageletToolbar::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  m_bVisible = (cs->style & WS_VISIBLE) != 0;
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  return 0;
}

void TPageletToolbar::OnDestroy() {
  if (CColorPaletteHook* hook = std::exchange(m_pPaletteHook, nullptr)) {
    // The hook is detached before it is deleted, so the window no longer routes messages through
    // it.
    hook->HookWindow(static_cast<HWND>(nullptr));
    delete hook;
  }
  TWnd::OnDestroy();
}

int TPageletToolbar::OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message) {
  return CWnd::OnMouseActivate(desktop, hitTest, message);
}

// Only the tool bar's own showing and hiding count, not its parent's.
void TPageletToolbar::OnShowWindow(BOOL show, UINT status) {
  if (status == 0) m_bVisible = show;
  CWnd::OnShowWindow(show, status);
}

// ---- TPageletButton ----

IMPLEMENT_DYNAMIC(TPageletButton, TWnd)

BEGIN_MESSAGE_MAP(TPageletButton, TWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

TPageletButton::TPageletButton() : m_mode(0), m_hover(0), m_pressed(0), m_tipRegistered(0) {
  // The constraint is embedded in the button and finds its way back to it through this window
  // pointer.
  m_constraint.setWindow(this);
}

TPageletButton::~TPageletButton() {
  // OnDestroy leaves these three pointers null, so nothing is freed twice. They can still be set
  // here when states were chosen without a window.
  delete m_pHelpHook;
  delete[] m_pHelpIds;
  delete m_pBackground;
}

int TPageletButton::addState(const TPageletButtonState& state) {
  // States are numbered from 0 in the order they are added; setState and setStateIcon take the
  // same numbers.
  m_states.push_back(state);
  return int(m_states.size()) - 1;
}

void TPageletButton::removeToolTip() {
  if (!m_tipRegistered) return;
  m_tipRegistered = 0;
  // The main window and its tool tip belong to the application's module, so its state must be
  // current when they are looked up.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  if (CToolTipCtrl* tip = mainToolTip()) tip->DelTool(this);
}

BOOL TPageletButton::setState(int index) {
  // The current index starts at -1, so the first setState(0) is accepted. Choosing the same index
  // again does not refresh anything.
  if (index == m_current || index < 0 || index >= int(m_states.size())) return FALSE;
  m_current = index;
  const TPageletButtonState state = m_states[size_t(index)];
  if (m_hWnd) EnableWindow(state.enabled);
  // Only the two low bits fit the field: a mode of 5 becomes 1, and 4 becomes 0, which makes the
  // button ignore the mouse.
  m_mode = unsigned(state.mode) & 3;
  delete std::exchange(m_pBackground, nullptr);
  m_pBackground = new TBackGround(state.bitmap1);
  if (state.bitmap2) m_pBackground->setMask(state.bitmap2);
  m_label.Empty();
  if (state.labelId) m_label.LoadString(state.labelId);
  // The hook is built once with the address of this array, so later states rewrite the entries in
  // place instead of allocating a new array.
  if (!m_pHelpIds) m_pHelpIds = new DWORD[4]{};
  m_pHelpIds[0] = state.helpId1;
  m_pHelpIds[1] = state.helpId2;
  if ((state.helpId1 || state.helpId2) && !m_pHelpHook) {
    m_pHelpHook = new CHtmlHelpHook(m_pHelpIds);
    // If there is no window yet, OnCreate attaches the hook instead.
    if (m_hWnd) m_pHelpHook->HookWindow(this);
  }
  removeToolTip();
  // A tip is tied to the window, so the state has to be chosen while the window exists for the tip
  // to be registered.
  if (state.toolTipId && m_hWnd) {
    CString text;
    // The text is loaded before the switch to the application's state, because the string lookup
    // depends on the current module state.
    text.LoadString(state.toolTipId);
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    if (CToolTipCtrl* tip = mainToolTip()) m_tipRegistered = tip->AddTool(this, text) ? 1 : 0;
  }
  m_message = state.messageId;
  // Called after the new background is built, so that an override can replace it, and before the
  // repaint that shows it.
  OnStateChanged(index);
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
  return TRUE;
}

void TPageletButton::setLogicalRect(const CRect& rect) {
  // The button's own logical space has the size of its rectangle, so drawing inside it starts from
  // 0 whatever its place on the bar.
  setLogicalSpace(rect.Width(), rect.Height());
  setLogicalPoint(rect.TopLeft());
  setLogicalSize(rect.Size());
}

void TPageletButton::Click() {
  // Posting lets the mouse handler finish before the target acts on the click.
  if (m_target && m_message) ::PostMessage(m_target, m_message, 0, 0);
}

LPUNKNOWN TPageletButton::GetInterfaceHook(const void* iid) {
  // Returned without adding a reference, since MFC's query code does that for an interface hook.
  if (*static_cast<const IID*>(iid) == IID_TLogicalSpaceConstraint) return &m_constraint;
  return TWnd::GetInterfaceHook(iid);
}

CRect TPageletButton::logicalClient(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->DPtoLP(&client);
  return client;
}

void TPageletButton::OnDraw(CDC* dc) {
  const CRect client = logicalClient(dc);
  if (m_pBackground) {
    CRect r = client;
    r.DeflateRect(2, 2);
    r.bottom -= kLabelHeight;
    // A wide area is cut to a centred square: 100 by 40 becomes 40 by 40, moved right by 30. An
    // area that is not wider than high is used whole.
    if (r.Width() > r.Height()) {
      const int half = int((r.Width() - r.Height()) / 2.0);
      r.right = r.left + r.Height();
      if (half > 0) r.OffsetRect(half, 0);
    }
    m_pBackground->stretchImage(dc, r, 0);
  }
  if (!m_label.IsEmpty()) {
    CTTFont font(kToolBarFontDesc);
    CFont* old = dc->SelectObject(&font);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    CRect text = client;
    text.DeflateRect(1, 1);
    dc->DrawText(m_label, m_label.GetLength(), &text, 0x829);
    // The font is a local object and must be out of the device context before it is destroyed.
    dc->SelectObject(old);
  }
  drawFrame(dc);
}

void TPageletButton::drawFrame(CDC* dc) {
  if (m_mode == 0 || !m_hover) return;
  CRect frame = logicalClient(dc);
  frame.DeflateRect(1, 1);
  // Swapping the two colours turns the raised frame into a sunken one.
  if (m_pressed) dc->Draw3dRect(&frame, kDark, kLight);
  else dc->Draw3dRect(&frame, kLight, kDark);
}

void TPageletButton::drawFrameNow() {
  if (!m_hWnd) return;
  CClientDC dc(this);
  // The frame is measured in logical units, so this context needs the same mapping that normal
  // painting gets.
  OnPrepareDC(&dc);
  drawFrame(&dc);
}

// Hover on draws the frame alone; hover off repaints the whole button at once.
void TPageletButton::setHover(BOOL hover) {
  const bool was = m_hover != 0;
  // Set before any drawing, because drawFrame draws only while the hover flag is on.
  m_hover = hover ? 1 : 0;
  if (hover && !was) drawFrameNow();
  if (!hover && was && m_hWnd) RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void TPageletButton::OnMouseMove(UINT, CPoint point) {
  if (m_mode == 0) return;
  // The first move over the button takes the capture; without it the button would not hear of the
  // mouse leaving.
  if (::GetCapture() != m_hWnd) {
    setHover(TRUE);
    SetCapture();
    return;
  }
  CRect client;
  GetClientRect(&client);
  if (client.PtInRect(point)) {
    setHover(TRUE);
    return;
  }
  // A pressed button keeps the capture, so a release outside still reaches it and the drag variant
  // can see the mouse leave.
  if (!m_pressed) ::ReleaseCapture();
  setHover(FALSE);
}

void TPageletButton::OnLButtonDown(UINT, CPoint) {
  if (m_mode == 0) return;
  if (::GetCapture() != m_hWnd) {
    setHover(TRUE);
    SetCapture();
  }
  m_pressed = 1;
  drawFrameNow();
}

void TPageletButton::OnLButtonUp(UINT, CPoint point) {
  // A release whose press did not begin on this button is ignored.
  if (m_mode == 0 || !m_pressed) return;
  ::ReleaseCapture();
  CRect client;
  GetClientRect(&client);
  if (client.PtInRect(point)) {
    // Hover goes off first, so the frame is erased before the click is acted on. The button is
    // used again after Click, so an override must not delete it.
    setHover(FALSE);
    Click();
  }
  m_pressed = 0;
  drawFrameNow();
}

int TPageletButton::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (m_pHelpHook) m_pHelpHook->HookWindow(this);
  return 0;
}

void TPageletButton::OnDestroy() {
  if (CHtmlHelpHook* hook = std::exchange(m_pHelpHook, nullptr)) {
    hook->HookWindow(static_cast<HWND>(nullptr));
    delete hook;
  }
  delete[] std::exchange(m_pHelpIds, nullptr);
  delete std::exchange(m_pBackground, nullptr);
  // Done while the window still exists, because the tip identifies the button by its window.
  removeToolTip();
  TWnd::OnDestroy();
}

STDMETHODIMP TPageletButton::XConstraint::ApplyConstraint(HDC) {
  auto* button = static_cast<TPageletButton*>(m_pWnd);
  if (!button) return S_FALSE;
  auto* bar = dynamic_cast<TPageletToolbar*>(button->GetParent());
  if (!bar) return S_OK;
  CSize& device = button->getDeviceSize();
  const CSize logical = button->getLogicalSize();
  // The device height is kept and the width follows the logical aspect: a logical 60 by 40 at 80
  // pixels high gives 120. A logical height of 0 leaves the width as it was.
  if (logical.cy != 0) device.cx = int(float(device.cy) * (float(logical.cx) / float(logical.cy)));
  CPoint& point = button->getDevicePoint();
  TPageletButton* neighbour = button->getNeighbour();
  // The neighbour's device position must already be up to date. From the left, a neighbour at 10
  // that is 120 wide puts this button at 140; from the right edge of a bar 800 wide, a button 120
  // wide lands at 670.
  if (button->getSide() == 1)
    point.x = neighbour ? neighbour->getDevicePoint().x + neighbour->getDeviceSize().cx + kDeviceGap : kDeviceGap;
  else
    point.x = (neighbour ? neighbour->getDevicePoint().x : bar->getDeviceSize().cx) - device.cx - kDeviceGap;
  return S_OK;
}

// ---- TPageletIconButton ----

IMPLEMENT_DYNAMIC(TPageletIconButton, TPageletButton)

void TPageletIconButton::setStateIcon(int index, HICON icon) {
  if (index < 0) return;
  // Skipped indexes are filled with null, so those states keep their bitmaps.
  if (size_t(index) >= m_icons.size()) m_icons.resize(size_t(index) + 1, nullptr);
  m_icons[size_t(index)] = icon;
  if (index == m_current) OnStateChanged(index);
}

void TPageletIconButton::OnStateChanged(int index) {
  // Without an icon the background that setState built from the bitmaps stays.
  if (index < 0 || size_t(index) >= m_icons.size() || !m_icons[size_t(index)]) return;
  delete std::exchange(m_pBackground, nullptr);
  m_pBackground = new TBackGround(m_icons[size_t(index)], FALSE);
  // Needed when setStateIcon changes the current state's icon, as no setState repaint follows
  // then.
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// ---- TPageletDragButton ----

IMPLEMENT_DYNAMIC(TPageletDragButton, TPageletButton)

BEGIN_MESSAGE_MAP(TPageletDragButton, TPageletButton)
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

// The drop reads the record through the address the block holds (pointer-sized); the record lives until the
// drag has ended.
void TPageletDragButton::OnMouseMove(UINT flags, CPoint point) {
  if (!IsWindowEnabled()) return;
  // The base handler keeps the capture while the button is pressed, which is why moves outside the
  // button still arrive here.
  TPageletButton::OnMouseMove(flags, point);
  CRect client;
  GetClientRect(&client);
  if (!m_pressed || client.PtInRect(point)) return;
  setHover(FALSE);
  CWnd* bar = GetParent();
  auto record = std::make_unique<TPageletDragRecord>(TPageletDragRecord{bar ? bar->GetParent() : nullptr});
  // The block carries an address rather than the record itself, so only a drop target in this
  // process can make use of it.
  HGLOBAL block = ::GlobalAlloc(GMEM_DDESHARE, sizeof(TPageletDragRecord*));
  if (!block) {
    // Clearing the flag keeps the next move from trying the drag again.
    m_pressed = 0;
    return;
  }
  if (auto* address = static_cast<TPageletDragRecord**>(::GlobalLock(block))) {
    *address = record.get();
    ::GlobalUnlock(block);
  }
  COleDataSource source;
  // The data source takes over the block and frees it, so it is not freed here.
  source.CacheGlobalData(m_format, block);
  if (m_format == TOleDataObject::CF_TOMELO_NEWCHAPTER) TSoundManager::PlayFromResource(kNewChapterSound);
  {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    source.DoDragDrop(DROPEFFECT_COPY);
  }
  // The drag loop consumes the button release, so OnLButtonUp cannot be relied on to clear the
  // flag.
  m_pressed = 0;
}
