// The index pagelet's labels and report views: their texts, fonts, the narrow-window rule and the info view's separator.
#include "Interface/System/Pagelet/Index/TIndexReportViews.h"

#include "Collections/TLockedArray.h"
#include "Data/Models/TChapterModel.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TGlobalResource.h"

namespace {

// Draws the clickable labels and the two report views. Their texts pass through drawText, which
// leaves the device context as it found it and, while recording is on, notes the text and its
// rectangle in a shared list. The reports load their strings and read their counts anew at each
// draw, so a changed count shows once the view is invalidated. Their common base keeps a palette
// hook for as long as the window exists.
constexpr UINT kBodyFont = 25157;
constexpr UINT kTitleFont = 25159;
constexpr UINT kResultTitle = 19218, kResultNone = 19219, kResultOne = 19223, kResultMany = 19224;
constexpr UINT kInfoTitle = 19220, kInfoNone = 19233, kInfoOne = 19234, kInfoMany = 19235;

// Shared by all windows drawing here and not locked, so switch and read the recording on the
// drawing thread.
bool g_recording = false;
std::vector<std::string> g_drawn;

CString loaded(UINT id) {
  CString text;
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TLLoadString(id, text);
  return text;
}

CString countText(int count, UINT none, UINT one, UINT many) {
  if (count == 0) return loaded(none);
  if (count == 1) return loaded(one);
  CString text;
  // FormatMessage fills numbered inserts, so the string needs the form %1!d!; a bare %1 would take
  // the count for a string pointer. A count of 7 gives this text with 7 in it.
  text.FormatMessage(static_cast<LPCSTR>(loaded(many)), count);
  return text;
}

}  // namespace

void tlindex::drawText(CDC* dc, UINT fontId, const CString& text, CRect rect, UINT flags) {
  const int saved = dc->SaveDC();
  CTTFont font(fontId);
  dc->SelectObject(&font);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, text.GetLength(), &rect, flags);
  // Takes the font out of the device context before its object is destroyed at the end of the
  // function; GDI does not delete a font that is still selected.
  dc->RestoreDC(saved);
  if (g_recording)
    g_drawn.push_back(std::string(static_cast<LPCSTR>(text)) + " @ " + std::to_string(rect.left) + "," +
                      std::to_string(rect.top) + "," + std::to_string(rect.right) + "," + std::to_string(rect.bottom));
}

namespace tlindex {

CString resultCountText(int count) { return countText(count, kResultNone, kResultOne, kResultMany); }
CString infoCountText(int count) { return countText(count, kInfoNone, kInfoOne, kInfoMany); }

void recordDrawnTexts(bool on) {
  g_recording = on;
  g_drawn.clear();
}

std::vector<std::string> takeDrawnTexts() { return std::exchange(g_drawn, {}); }

}  // namespace tlindex

BEGIN_MESSAGE_MAP(TIndexCustomStatic, TWnd)
ON_WM_PAINT()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void TIndexCustomStatic::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  CRect client;
  GetClientRect(&client);
  CString text;
  GetWindowText(text);
  tlindex::drawText(&dc, kBodyFont, text, DPtoLP(client), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void TIndexCustomStatic::OnLButtonUp(UINT flags, CPoint point) {
  if (CWnd* parent = GetParent()) {
    // The header may live on the stack because SendMessage returns only after the parent has
    // handled it. WPARAM is 0, so the parent must tell the labels apart by idFrom or hwndFrom.
    NMHDR header{m_hWnd, UINT_PTR(GetDlgCtrlID()), UINT(NM_CLICK)};
    parent->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  TWnd::OnLButtonUp(flags, point);
}

BEGIN_MESSAGE_MAP(TIndexReportView, TWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TIndexReportView::TIndexReportView() { setOpaque(false); }

int TIndexReportView::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  {
    CClientDC dc(this);
    OnPrepareDC(&dc);
  }
  m_paletteHook = new CColorPaletteHook;
  m_paletteHook->HookWindow(this);
  return 0;
}

void TIndexReportView::OnDestroy() {
  if (CColorPaletteHook* hook = std::exchange(m_paletteHook, nullptr)) {
    // Unhooked before it is deleted, or the window would go on calling a dead object. The cast
    // picks the HWND overload, as a bare null would also fit a pointer to a window object.
    hook->HookWindow(static_cast<HWND>(nullptr));
    delete hook;
  }
  TWnd::OnDestroy();
}

void TIndexReportView::OnShowWindow(BOOL show, UINT status) {
  TWnd::OnShowWindow(show, status);
  if (show) UpdateBackground();
}

CRect TIndexReportView::logicalClient() {
  CRect client;
  GetClientRect(&client);
  return DPtoLP(client);
}

void TIndexResultReportView::OnDraw(CDC* dc) {
  const CString title = loaded(kResultTitle);
  const CString count = tlindex::resultCountText(m_index ? m_index->getPageCount() : 0);
  const int right = logicalClient().right;
  int titleRight = right;
  {
    const int saved = dc->SaveDC();
    CTTFont font(kTitleFont);
    dc->SelectObject(&font);
    // Measured with the title font selected, since the count starts 20 units after the title. A
    // title 120 wide in a client of 400 ends at 130 and the count runs from 150 to 400; in a
    // client of 140 the count is left out.
    titleRight = std::min(10 + int(dc->GetTextExtent(title).cx), right);
    dc->RestoreDC(saved);
  }
  tlindex::drawText(dc, kTitleFont, title, CRect(10, 5, titleRight, 25), DT_SINGLELINE | DT_VCENTER);
  if (titleRight + 20 < right)
    tlindex::drawText(dc, kBodyFont, count, CRect(titleRight + 20, 5, right, 25), DT_SINGLELINE | DT_VCENTER);
}

void TIndexInfoReportView::OnDraw(CDC* dc) {
  TPtrArray* pages = m_owner ? m_owner->getUnsearchablePages() : nullptr;
  const CRect client = logicalClient();
  tlindex::drawText(dc, kTitleFont, loaded(kInfoTitle), CRect(10, 5, client.right, 25), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  tlindex::drawText(dc, kBodyFont, tlindex::infoCountText(pages ? int(pages->GetSize()) : 0), CRect(30, 30, client.right, 70),
           DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
  // A fresh device context without OnPrepareDC works in pixels, so the line stays one pixel high
  // at any scale. Its recorded rectangle is therefore in device units, unlike those of the texts.
  CClientDC window(this);
  CRect device;
  GetClientRect(&device);
  CRect line(device.left, device.top, device.right, device.top + 1);
  CBrush black(RGB(0, 0, 0));
  window.FrameRect(&line, &black);
  if (g_recording) g_drawn.push_back("separator @ " + std::to_string(line.left) + "," + std::to_string(line.top) + "," +
                                     std::to_string(line.right) + "," + std::to_string(line.bottom));
}
