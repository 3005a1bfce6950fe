// The book-style picker: the look's styles scaled to the largest height at which they fit side by side.
#include "Interface/Wizard/PropertyDlg/CBookStylePicker.h"

#include "Interface/System/Panel/CIconView.h"
#include "Interface/Utils/TBookStyles.h"

// Builds child views, one a book style, and keeps one of them checked as the choice. Layout gets
// the rectangles from FitPictures and creates the views with the style index as control id; a
// view's command comes back through OnCommand to Select and goes on to the parent. The picker
// paints nothing of its own, and OnDestroy takes the views down and clears the pointers to them.
BEGIN_MESSAGE_MAP(CBookStylePicker, CWnd)
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

CBookStylePicker::CBookStylePicker() : m_nCount(TBookStyles::gNB_BOOK_STYLE) {
  m_arrViews.SetSize(m_nCount > 0 ? m_nCount : 0);
}

CBookStylePicker::~CBookStylePicker() = default;

// Heights are tried downwards pixel by pixel, so the first that leaves minGap is the largest.
// Sizes 100x200 and 50x100 in a 100x100 area: the tallest is 200, the scale 0.5, the widths 50 and
// 25, the gap 25 / 3 = 8.33, cut to 8. The pictures then span x 8 to 58 and 66 to 91, with tops at
// 0 and 50.
bool CBookStylePicker::FitPictures(int width, int height, const std::vector<CSize>& styles, int minGap,
                                   std::vector<CRect>& out) {
  out.clear();
  int tallest = 0;
  for (const CSize& size : styles) tallest = std::max<int>(tallest, size.cy);
  if (styles.empty() || tallest <= 0) return false;
  for (int h = height; h > 0; --h) {
    const float scale = float(h) / float(tallest);
    int total = 0;
    for (const CSize& size : styles) total += int(float(size.cx) * scale);
    const float gap = float(width - total) / float(styles.size() + 1);
    if (gap < float(minGap)) continue;
    const int g = int(gap);
    int x = g;
    for (const CSize& size : styles) {
      const int w = int(float(size.cx) * scale);
      out.emplace_back(x, height - int(float(size.cy) * scale), x + w, height);
      x += w + g;
    }
    return true;
  }
  return false;
}

void CBookStylePicker::Layout() {
  CRect client;
  GetClientRect(&client);
  std::vector<CSize> sizes;
  for (int i = 0; i < m_nCount; ++i) {
    TBookStyle* style = TBookStyles::getBookStyle(i);
    // A style that is null still takes a place of size 0, so that sizes, places and views keep the
    // style's index.
    sizes.emplace_back(style ? style->getWidth() : 0, style ? style->getHeight() : 0);
  }
  std::vector<CRect> places;
  if (!FitPictures(client.Width(), client.Height(), sizes, m_nMinGap, places)) return;
  for (int i = 0; i < m_nCount; ++i) {
    const CRect& r = places[size_t(i)];
    auto* view = new CBookIconView(GetDlgCtrlID(), short(i));
    view->setLogicalSpace(r.Width(), r.Height());
    view->setLogicalPoint(r.TopLeft());
    view->setLogicalSize(r.Size());
    // A view whose window cannot be made deletes itself: its slot stays empty.
    if (!view->Create(nullptr, "BookIconView", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r, this, UINT(i))) {
      m_arrViews.SetAt(i, nullptr);
      continue;
    }
    CClientDC dc(this);
    view->put_BackgroundWnd(GetParent() ? GetParent()->m_hWnd : nullptr);
    view->logicalResizeAndPos(&dc);
    view->ShowWindow(SW_SHOW);
    m_arrViews.SetAt(i, view);
  }
  Select(0);
}

void CBookStylePicker::Select(int index) {
  if (m_pSelectedView) m_pSelectedView->SetCheck(FALSE);
  m_pSelectedView = index >= 0 && index < m_arrViews.GetSize() ? static_cast<CBookIconView*>(m_arrViews.GetAt(index)) : nullptr;
  if (m_pSelectedView) m_pSelectedView->SetCheck(TRUE);
  m_nSelected = index;
}

BOOL CBookStylePicker::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The id of a view is its style index. Select must run before the message below, because the
  // parent's handler reads GetSelection while it is being sent.
  if (HIWORD(wParam) == 0) Select(LOWORD(wParam));
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
  return CWnd::OnCommand(wParam, lParam);
}

void CBookStylePicker::OnDestroy() {
  for (INT_PTR i = 0; i < m_arrViews.GetSize(); ++i)
    if (auto* view = static_cast<CBookIconView*>(m_arrViews.GetAt(i)); view && ::IsWindow(view->m_hWnd)) view->DestroyWindow();
  m_arrViews.RemoveAll();
  m_pSelectedView = nullptr;
  CWnd::OnDestroy();
}
