// The skinned buttons: state pictures, clicks reported after the double-click delay, drags handed to the panel page,
// colour filters, the shelf holder and the book style button.
#include "Interface/System/Panel/CIconView.h"

#include <new>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/DeleteHook.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TTavuFrame.h"
#include "Interface/Modes/TLastBooksShelf.h"
#include "Interface/Modes/TSystemShelfView.h"
#include "Interface/System/Panel/CPanelFrame.h"
#include "Interface/System/Panel/CPanelView.h"
#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Utils/CResInfo.h"
#include "Interface/Utils/TBookStyles.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Resources.h"

// Implements the panel's picture buttons. Init fills the picture slots and the kind and has to run
// before the window is created, as OnCreate refuses otherwise. A press and release starts a timer,
// which reports a click or a double click to the parent as a posted WM_COMMAND, while drags go to
// the CPanelView that holds the button. Hover, press and check flags are shared by the mouse
// handlers and the drawing. CShelfIconView puts a shelf window inside the button, and
// CBookIconView leaves its drawing to an alpha-blended child.
IMPLEMENT_DYNCREATE(CIconView, TWnd)

BEGIN_MESSAGE_MAP(CIconView, TWnd)
  TOMELO_LOGICAL_ERASE_ENTRY()
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_SETCURSOR()
  ON_WM_CAPTURECHANGED()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr int kShelfOfLastBooks = 22009;
constexpr int kSystemShelf = 22010;
constexpr DWORD kBookStyleHelpId = 0x808F0428;
constexpr COLORREF kBookKey = RGB(255, 0, 255);

// The search starts at the parent, so wnd itself is not considered; null comes back when no
// ancestor is a panel frame.
CPanelFrame* panelFrameOf(CWnd* wnd) {
  for (CWnd* w = wnd ? wnd->GetParent() : nullptr; w; w = w->GetParent())
    if (w->IsKindOf(RUNTIME_CLASS(CPanelFrame))) return static_cast<CPanelFrame*>(w);
  return nullptr;
}

void loadBitmap(CBitmap& bitmap, int id) {
  // The old picture goes first, so an id of 0 or a failed load leaves the bitmap empty.
  // CBookIconAlphaWnd::OnDraw relies on this to tell whether there is a mask.
  bitmap.DeleteObject();
  if (!id) return;
  LPCSTR name = MAKEINTRESOURCE(id);
  if (HBITMAP loaded = static_cast<HBITMAP>(
          ::LoadImage(AfxFindResourceHandle(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)))
    bitmap.Attach(loaded);
}

void drawCaption(CDC* dc, CFont& font, const CString& caption, CRect rect, BOOL pressed) {
  if (caption.IsEmpty()) return;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(pressed ? RGB(255, 255, 255) : RGB(0, 0, 0));
  CFont* old = font.GetSafeHandle() ? dc->SelectObject(&font) : nullptr;
  dc->DrawText(caption, &rect, DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
  // The old font is put back so that the button's font is not left selected in a DC when OnDestroy
  // deletes it.
  if (old) dc->SelectObject(old);
}

}  // namespace

// ---- CIconView ----

CIconView::CIconView() = default;

CIconView::CIconView(int parentId, int controlId, int captionId, int tooltipId, const WORD images[7],
                     const WORD mirrors[7], int kind) {
  Init(parentId, controlId, captionId, tooltipId, images, mirrors, kind);
}

CIconView::~CIconView() = default;

// The first two parameters are unused, as the ids come from the window later. Pointers are reset
// without being freed, so call this before filters are loaded.
BOOL CIconView::Init(int, int, int captionId, int tooltipId, const WORD images[7], const WORD mirrors[7], int kind) {
  for (int i = 0; i < kImageCount; ++i) {
    m_imageIds[i] = images ? images[i] : 0;
    m_mirrors[i] = mirrors ? mirrors[i] : 0;
  }
  m_nCaptionId = captionId;
  m_nTooltipId = tooltipId;
  m_bHovered = m_bPressed = m_bDblClk = m_bChecked = FALSE;
  m_bEnabled = m_bShowHoverFrame = TRUE;
  m_nStatePicture = 0;
  m_pColorPictures = nullptr;
  m_pPropertyName = nullptr;
  m_pColorPicture = nullptr;
  m_hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  // With -1 the kind follows from the first filled slot among 4, 5 and 6, giving 1, 2 or 3, or 0
  // when they are empty. Images {7, 0, 0, 0, 8, 0, 0} give kind 1, a button that toggles.
  if (kind == -1) kind = m_imageIds[4] ? 1 : m_imageIds[5] ? 2 : m_imageIds[6] ? 3 : 0;
  m_nKind = kind;
  m_bInit = TRUE;
  return TRUE;
}

BOOL CIconView::GetCheck() { return m_bChecked; }

// Changes the state without telling the parent; it also works before the window exists.
void CIconView::SetCheck(BOOL check) {
  m_bChecked = check;
  if (GetSafeHwnd()) UpdateBackground();
}

void CIconView::Enable(BOOL enable) {
  m_bEnabled = enable;
  if (!GetSafeHwnd()) return;
  EnableWindow(enable);
  Invalidate();
}

// A name passed here is remembered for SetFilter and for later calls with null. The result 0 can
// mean a stored 0 or that the name, the context or the value is absent.
int CIconView::GetFilter(LPCSTR propertyName) {
  if (propertyName) m_pPropertyName = propertyName;
  if (!m_pPropertyName || !TContextModel::gContext) return 0;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(TContextModel::gContext->getDefaultProperty(false));
  LONG color = 0;
  if (!defaults || !defaults->getLong(m_pPropertyName, color)) return 0;
  return int(color);
}

void CIconView::SetFilter(int color) {
  if (!m_pColorPictures) LoadFilters();
  if (m_pPropertyName && TContextModel::gContext) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(TContextModel::gContext->getDefaultProperty(true));
    if (defaults) defaults->putLong(m_pPropertyName, LONG(color));
  }
  // The map is keyed by WORD, so the lookup uses the low 16 bits while the full value goes into
  // the property. A colour without a picture gives null, and OnDraw goes back to the button's own
  // slot 0.
  auto found = m_pColorPictures->find(WORD(color));
  m_pColorPicture = found == m_pColorPictures->end() ? nullptr : found->second;
  if (GetSafeHwnd()) Invalidate();
}

// Creates the map even if no record fits, because SetFilter uses it without a further check. The
// record is found by control id, which is 0 without a window, so the first SetFilter belongs after
// creation.
void CIconView::LoadFilters() {
  if (!m_pColorPictures) m_pColorPictures = new std::map<WORD, CDib*>;
  CResFilterInfo filters("ICONVIEW_FILTER");
  filters.LoadInfo();
  const int id = GetSafeHwnd() ? GetDlgCtrlID() : 0;
  for (int r = 0; r < filters.GetCount(); ++r) {
    if (filters.GetRecordWord(r, 0) != id) continue;
    for (int k = 0; k < 5; ++k) {
      // Word 0 of a record is the control id, words 1 to 5 are colours and words 6 to 10 their
      // bitmaps: for k = 2, word 3 is the colour of the bitmap in word 8.
      const WORD bitmap = filters.GetRecordWord(r, 6 + k);
      if (!bitmap) continue;
      auto* picture = new CDib;
      if (!picture->Load(bitmap, LR_CREATEDIBSECTION)) {
        delete picture;
        continue;
      }
      CDib*& slot = (*m_pColorPictures)[filters.GetRecordWord(r, 1 + k)];
      // When a colour occurs twice, the later picture replaces the earlier one, which is freed
      // here; for a new key this deletes null.
      delete slot;
      slot = picture;
    }
    return;
  }
}

// Disabled wins over everything else. Kinds 1 and 5 switch between slots 0 and 4, and kinds 2 to 4
// show whatever m_nStatePicture says, which is why OnDraw checks the range.
int CIconView::CurrentSlot() const {
  if (!m_bEnabled) return 3;
  if (m_nKind == 1 || m_nKind == 5) return m_bChecked ? 4 : 0;
  if (m_nKind >= 2 && m_nKind <= 4) return m_nStatePicture;
  return 0;
}

// Null when the button sits in some other kind of window; drags are then neither started nor
// accepted.
CPanelView* CIconView::panelPage() {
  CWnd* parent = GetParent();
  return parent && parent->IsKindOf(RUNTIME_CLASS(CPanelView)) ? static_cast<CPanelView*>(parent) : nullptr;
}

int CIconView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1 || !m_bInit) return -1;
  m_dropTarget.Register(this);
  m_pHelpHook = new CHtmlHelpHook(nullptr);
  m_pHelpHook->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  m_font.CreatePointFont(100, "MS Sans Serif");
  // The value 1 in slot 1 is a flag rather than a bitmap id: it has the pictures loaded with the
  // system's 3D colours and is itself skipped by the loop below. A nonzero slot 1 also makes
  // OnDraw add an edge.
  const UINT flags = m_imageIds[1] == 1 ? LR_LOADMAP3DCOLORS : 0;
  for (int i = 0; i < kImageCount; ++i)
    if (m_imageIds[i] > 1) m_images[i].Load(m_imageIds[i], flags);
  if (m_nCaptionId) m_caption.LoadString(UINT(m_nCaptionId));
  GetClientRect(&m_clientRect);
  m_textRect = m_clientRect;
  addTooltip();
  if (GetDlgCtrlID() == 0xFFFF) Enable(FALSE);
  return 0;
}

// Does nothing unless the button lies inside a panel frame that has a tooltip control. The
// accelerator name is added before the text is handed over.
void CIconView::addTooltip() {
  if (!m_nTooltipId) return;
  CPanelFrame* panel = panelFrameOf(this);
  if (!panel || !panel->GetToolTip()) return;
  CString text;
  text.LoadString(UINT(m_nTooltipId));
  CWnd* main = AfxGetMainWnd();
  if (main && main->IsKindOf(RUNTIME_CLASS(TTavuFrame)))
    static_cast<TTavuFrame*>(main)->AppendAccelName(text, UINT(GetDlgCtrlID()));
  panel->GetToolTip()->AddTool(this, text);
}

void CIconView::OnDestroy() {
  deleteHook(m_pHelpHook);
  deleteHook(m_pPaletteHook);
  m_font.DeleteObject();
  if (m_pColorPictures) {
    // The map owns the pictures and m_pColorPicture merely points at one of them, so it is cleared
    // along with them.
    for (auto& entry : *m_pColorPictures) delete entry.second;
    delete m_pColorPictures;
    m_pColorPictures = nullptr;
  }
  m_pColorPicture = nullptr;
  TWnd::OnDestroy();
}

void CIconView::drawPicture(CDC* dc, CDib& picture, int mirror) {
  const CSize size = picture.GetSize();
  // The picture is cropped to the button and not scaled: a picture 40 wide in a button 32 wide
  // shows its left 32 columns, and a smaller one keeps its size.
  const int w = std::min<int>(m_clientRect.Width(), size.cx), h = std::min<int>(m_clientRect.Height(), size.cy);
  if (w <= 0 || h <= 0) return;
  CDC source;
  if (!source.CreateCompatibleDC(dc)) return;
  CBitmap* old = source.SelectObject(&picture);
  if (mirror == 1)
    dc->StretchBlt(0, h, w, -h, &source, 0, 0, w, h, SRCCOPY);
  else if (mirror == 2)
    dc->StretchBlt(w, 0, -w, h, &source, 0, 0, w, h, SRCCOPY);
  else
    dc->BitBlt(0, 0, w, h, &source, 0, 0, SRCCOPY);
  // The bitmap has to leave this DC, since it can be selected into just one DC at a time and will
  // be needed at the next drawing.
  source.SelectObject(old);
}

void CIconView::OnDraw(CDC* dc) {
  CMemDC mem(dc, m_clientRect, CColorPaletteHook::GetPalette(), TRUE);
  const int slot = CurrentSlot();
  if (slot >= 0 && slot < kImageCount && m_imageIds[slot]) {
    // The filter picture stands in for slot 0 alone, so the disabled, checked and state pictures
    // take precedence over it.
    CDib& picture = slot == 0 && m_pColorPicture ? *m_pColorPicture : m_images[slot];
    if (picture.GetSafeHandle()) drawPicture(&mem, picture, m_mirrors[slot]);
  }
  if (m_imageIds[1]) {
    CRect edge = m_clientRect;
    mem.DrawEdge(&edge, m_bPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  drawCaption(&mem, m_font, m_caption, m_textRect, m_bPressed);
  if (m_bHovered && m_bShowHoverFrame) {
    CBrush brush(m_bPressed ? RGB(255, 255, 255) : RGB(0, 0, 0));
    mem.FrameRect(&m_clientRect, &brush);
  }
}

void CIconView::OnMouseEnter() {
  m_bHovered = TRUE;
  // With the capture, moves outside the button still arrive here, and that is how OnMouseMove
  // notices the pointer leaving.
  SetCapture();
  Invalidate();
}

// Releasing the capture sends WM_CAPTURECHANGED, which leads back here through OnCaptureChanged.
// By then this window no longer holds the capture, so the second pass ends without another
// release.
void CIconView::OnMouseLeave() {
  m_bHovered = FALSE;
  m_bPressed = FALSE;
  if (GetCapture() == this) ::ReleaseCapture();
  Invalidate();
}

// Capture taken by another window counts as leaving, so a press in progress is dropped and no
// click follows.
void CIconView::OnCaptureChanged(CWnd* wnd) {
  OnMouseLeave();
  CWnd::OnCaptureChanged(wnd);
}

void CIconView::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bHovered) {
    OnMouseEnter();
  } else {
    // Leaving also clears m_bPressed, so releasing the button outside reports no click. The drag
    // test below still runs on the same move, as it depends on the press point and the mouse
    // flags.
    if (!m_clientRect.PtInRect(point)) OnMouseLeave();
    const bool far =
        std::abs(point.x - m_pressPoint.x) > kDragThreshold || std::abs(point.y - m_pressPoint.y) > kDragThreshold;
    if ((flags & MK_LBUTTON) && far)
      if (CPanelView* page = panelPage()) page->OnBeginButtonDrag(GetDlgCtrlID(), m_hWnd);
  }
  TWnd::OnMouseMove(flags, point);
}

void CIconView::OnLButtonDown(UINT flags, CPoint point) {
  m_bPressed = TRUE;
  Invalidate();
  m_pressPoint = point;
  CWnd::OnLButtonDown(flags, point);
}

// The click is held back by a timer so that a second one can turn it into a double click. The
// second press arrives as WM_LBUTTONDBLCLK, which leaves m_bPressed false, so its release starts
// no new timer and the pair gives one report.
void CIconView::OnLButtonUp(UINT flags, CPoint point) {
  if (m_bPressed) {
    SetTimer(kClickTimer, kClickDelay);
    OnMouseLeave();
  }
  m_bPressed = FALSE;
  Invalidate();
  CWnd::OnLButtonUp(flags, point);
}

void CIconView::OnLButtonDblClk(UINT flags, CPoint point) {
  m_bDblClk = TRUE;
  CWnd::OnLButtonDblClk(flags, point);
}

void CIconView::OnTimer(UINT_PTR id) {
  // Windows timers repeat, so this one is stopped first to give one report per start.
  KillTimer(id);
  if (m_bDblClk) {
    m_bDblClk = FALSE;
    OnDoubleClicked();
  } else {
    OnClicked();
  }
  Invalidate();
  CWnd::OnTimer(id);
}

BOOL CIconView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  if (hitTest != HTCLIENT) return CWnd::OnSetCursor(wnd, hitTest, message);
  ::SetCursor(m_hCursor);
  return TRUE;
}

void CIconView::notify(UINT code) {
  if (CWnd* parent = GetParent())
    parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CIconView::OnClicked() {
  // A checked button of kind 5 ignores further clicks and is unchecked through SetCheck; kind 1
  // toggles with each click.
  if (m_nKind == 5 && m_bChecked) return;
  if (m_nKind == 1 || m_nKind == 5) {
    // The state flips before the parent is told, so GetCheck already returns the new value when
    // the command arrives.
    m_bChecked = !m_bChecked;
    Invalidate();
  }
  notify(BN_CLICKED);
}

void CIconView::OnDoubleClicked() { notify(BN_DOUBLECLICKED); }

// Without a page or data the result is the zero value, meaning DROPEFFECT_NONE or FALSE. The
// wrapper takes its own reference to the data object and gives it up on return, so the page must
// not keep the pointer it gets.
template <class Ask>
auto CIconView::askPage(COleDataObject* data, Ask ask) -> decltype(ask(nullptr, nullptr)) {
  CPanelView* page = panelPage();
  if (!page || !data) return {};
  TOleDataObject wrapped;
  wrapped.Attach(data->GetIDataObject(TRUE), TRUE);
  return ask(page, &wrapped);
}

DROPEFFECT CIconView::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  OnMouseEnter();
  return askPage(data, [&](CPanelView* page, TOleDataObject* wrapped) {
    return page->OnPanelDragEnter(GetDlgCtrlID(), wrapped, keyState, point);
  });
}

DROPEFFECT CIconView::OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) {
  return askPage(data, [&](CPanelView* page, TOleDataObject* wrapped) {
    return page->OnPanelDragOver(GetDlgCtrlID(), wrapped, keyState, point);
  });
}

void CIconView::OnDragLeave() { OnMouseLeave(); }

BOOL CIconView::OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) {
  // Hover and capture are given up before the page handles the drop, because that can run a whole
  // wizard.
  OnMouseLeave();
  return askPage(data, [&](CPanelView* page, TOleDataObject* wrapped) {
    return page->OnPanelDrop(GetDlgCtrlID(), wrapped, effect, point) ? TRUE : FALSE;
  });
}

// ---- CShelfIconView ----

BEGIN_MESSAGE_MAP(CShelfIconView, CIconView)
  ON_WM_CREATE()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CShelfIconView::CShelfIconView(int parentId, int controlId, int captionId, int tooltipId, const WORD shelfRect[4])
    : m_shelfRect(shelfRect[0], shelfRect[1], shelfRect[2], shelfRect[3]) {
  Init(parentId, controlId, captionId, tooltipId, nullptr, nullptr, 0);
}

// The control id selects the shelf; with another id the button stays without one. Failure to
// create the shelf window is not passed on, so the button survives without it.
int CShelfIconView::OnCreate(LPCREATESTRUCT cs) {
  if (CIconView::OnCreate(cs) == -1) return -1;
  const int id = GetDlgCtrlID();
  TSystemShelfView* shelf = id == kShelfOfLastBooks ? static_cast<TSystemShelfView*>(new TLastBooksShelf)
                            : id == kSystemShelf    ? static_cast<TSystemShelfView*>(new TSystemShelf)
                                                    : nullptr;
  if (!shelf) return 0;
  addChild(shelf);
  const CSize size = m_shelfRect.Size();
  shelf->setLogicalPoint(m_shelfRect.TopLeft());
  shelf->setLogicalSize(size);
  // The shelf's logical space is larger than its rectangle: a size of 100 by 40 gives 200 by 90
  // units.
  shelf->setLogicalSpace(2 * size.cx, int(2.25 * size.cy));
  if (!shelf->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, m_shelfRect, this, UINT(id))) {
    removeChild(shelf);
    return 0;
  }
  m_pShelf = shelf;
  CClientDC dc(this);
  setDCMappingMode(&dc);
  // Needs the mapping mode set just above, and comes before fill so that the shelf has its final
  // size when it gets its contents.
  shelf->logicalResizeAndPos(&dc);
  shelf->fill();
  return 0;
}

// Init received no images here, so the caption is all there is to draw; the shelf is a window of
// its own.
void CShelfIconView::OnDraw(CDC* dc) { drawCaption(dc, m_font, m_caption, m_textRect, m_bPressed); }

// ---- CBookIconAlphaWnd ----

BEGIN_MESSAGE_MAP(CBookIconAlphaWnd, CAlphaBlendWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CBookIconAlphaWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CAlphaBlendWnd::OnCreate(cs) == -1) return -1;
  SetBitMode(1);
  SetFastDrawingMode(1);
  return 0;
}

void CBookIconAlphaWnd::OnDraw(CDC* dc) {
  TBookStyle* style = m_pOwner ? TBookStyles::getBookStyle(m_pOwner->GetBookStyle()) : nullptr;
  if (!style) return;
  // Bitmaps are loaded again only when the owner's style has changed, not at each drawing.
  if (m_loadedStyle != m_pOwner->GetBookStyle()) {
    m_loadedStyle = m_pOwner->GetBookStyle();
    loadBitmap(m_image, style->getClosedImageId());
    loadBitmap(m_mask, style->getClosedMaskId());
  }
  SetBackBitmap(&m_image);
  if (m_mask.m_hObject)
    SetMaskBitmap(&m_mask);
  else
    SetOpacity(0);
  CAlphaBlendWnd::OnDraw(dc);
  // Drawn after the base class so that the selection frame lies over the book.
  if (m_pOwner->GetCheck()) m_frame.drawRecord(dc, "BOOK_STYLE_RECT_WIZARD_STYLE_SELECTED");
}

// ---- CBookIconView ----

BEGIN_MESSAGE_MAP(CBookIconView, CIconView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
WORD closedImageOf(short style) {
  TBookStyle* found = TBookStyles::getBookStyle(style);
  return found ? WORD(found->getClosedImageId()) : 0;
}
}  // namespace

CBookIconView::CBookIconView(int parentId, short style) : m_bookStyle(style) {
  const WORD closed = closedImageOf(style);
  // The same picture in slots 0 and 4 makes Init choose kind 1, so the book can be checked and
  // looks the same either way; the alpha window adds the frame. An unknown style gives 0 in both
  // slots and thus kind 0, which does not toggle.
  const WORD images[kImageCount] = {closed, 0, 0, 0, closed, 0, 0};
  Init(parentId, 0, 0, 0, images, nullptr, -1);
}

int CBookIconView::OnCreate(LPCREATESTRUCT cs) {
  if (CIconView::OnCreate(cs) == -1) return -1;
  m_images[0].SetColorBlackSource(kBookKey);
  m_images[4].SetColorBlackSource(kBookKey);
  const int id = GetDlgCtrlID();
  // Pairs of control id and help id, closed by two zeros. The first id is that of the alpha window
  // created below: a button with id 5 lists 105.
  m_pHelpTable = new DWORD[4]{DWORD(id + 100), kBookStyleHelpId, 0, 0};
  m_pBookHelpHook = new CHtmlHelpHook(m_pHelpTable);
  m_pBookHelpHook->HookWindow(this);
  TBookStyle* style = TBookStyles::getBookStyle(m_bookStyle);
  auto* alpha = new CBookIconAlphaWnd(this);
  alpha->setLogicalSpace(style ? style->getWidth() : m_clientRect.Width(),
                         style ? style->getHeight() : m_clientRect.Height());
  alpha->setLogicalPoint(m_clientRect.TopLeft());
  alpha->setLogicalSize(m_clientRect.Size());
  // Being disabled, the child lets mouse input through to this button. It starts hidden and is
  // shown once it has been sized and placed.
  if (!alpha->Create(nullptr, "BookIconViewAlphaBlend", WS_CHILD | WS_DISABLED, m_clientRect, this, UINT(id + 100)))
    return -1;
  m_pAlphaWnd = alpha;
  if (CWnd* parent = GetParent()) alpha->put_BackgroundWnd(parent->m_hWnd);
  CClientDC dc(this);
  OnPrepareDC(&dc, nullptr);
  alpha->logicalResizeAndPos(&dc);
  alpha->ShowWindow(SW_SHOW);
  return 0;
}

// The hook was given the table's address, so it goes before the table does. The alpha window is a
// child that Windows destroys with this one; clearing the pointer keeps OnDraw away from it.
void CBookIconView::OnDestroy() {
  deleteHook(m_pBookHelpHook);
  delete[] m_pHelpTable;
  m_pHelpTable = nullptr;
  m_pAlphaWnd = nullptr;
  CIconView::OnDestroy();
}

// Paints nothing itself: the child is invalidated and updated at once, so it follows each redraw
// of the button.
void CBookIconView::OnDraw(CDC*) {
  if (!m_pAlphaWnd || !m_pAlphaWnd->GetSafeHwnd()) return;
  m_pAlphaWnd->Invalidate();
  m_pAlphaWnd->UpdateWindow();
}

// Unlike the base class this does not invalidate, as nothing drawn for the book depends on
// hovering; OnMouseLeave does likewise.
void CBookIconView::OnMouseEnter() {
  m_bHovered = TRUE;
  SetCapture();
}

void CBookIconView::OnMouseLeave() {
  m_bHovered = FALSE;
  m_bPressed = FALSE;
  if (GetCapture() == this) ::ReleaseCapture();
}
