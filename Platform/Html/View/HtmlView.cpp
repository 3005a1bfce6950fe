// The view window's procedure: painting through the drawing layer, size, wheel and keys for scrolling, mouse clicks.
#include "Platform/Html/View/HtmlView.h"

#include <mutex>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/GdiCore.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Html/View/DomView.h"

namespace tomelo::html {
namespace {

constexpr int kLine = 20;        // pixels of one arrow-key step
constexpr int kWheelLines = 3;   // lines per wheel notch

struct View;
void syncScrollBars(View& v);

// The page of a window, and the host it reports to.
struct View final : LayoutHost {
  HWND hwnd = nullptr;
  LayoutHost* outer = nullptr;
  HtmlLayout page;
  std::unique_ptr<DomView> dom;  // goes before the page it feeds
  struct BarState {
    int content = -1, view = -1, pos = -1;
  } bars[2];  // SB_HORZ, SB_VERT as last set

  void requestImage(const std::string& url) override {
    if (outer) outer->requestImage(url);
  }
  bool styleSheet(const std::string& url, std::string& text) override { return outer && outer->styleSheet(url, text); }
  bool elementClicked(NodeKey node, int x, int y) override { return outer && outer->elementClicked(node, x, y); }
  void linkClicked(const LinkClick& link) override {
    if (outer) outer->linkClicked(link);
  }
  void invalidate(int left, int top, int right, int bottom) override {
    RECT r{left, top, right, bottom};
    InvalidateRect(hwnd, &r, FALSE);
    if (outer) outer->invalidate(left, top, right, bottom);
  }
  void titleChanged(const std::string& title) override {
    if (outer) outer->titleChanged(title);
  }
  void scrolled(int left, int top) override {
    syncScrollBars(*this);
    if (outer) outer->scrolled(left, top);
  }
};

// A window scroll bar: range the content, page the view, thumb the scroll position. Set only when
// something changed, since setting one repaints the window and painting brings the bars in step.
void syncBar(View& v, int bar, int content, int view, int pos) {
  View::BarState& last = v.bars[bar == SB_VERT ? 1 : 0];
  if (last.content == content && last.view == view && last.pos == pos) return;
  last = {content, view, pos};
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(content, 1) - 1, UINT(view), pos, 0};
  SetScrollInfo(v.hwnd, bar, &info, TRUE);
}

void syncScrollBars(View& v) {
  HtmlLayout& p = v.page;
  syncBar(v, SB_VERT, p.contentHeight(), p.viewportHeight(), p.scrollTop());
  syncBar(v, SB_HORZ, p.contentWidth(), p.viewportWidth(), p.scrollLeft());
}

View* viewOf(HWND hwnd) {
  ATOM atom = registerHtmlViewClass();
  if (!hwnd || GetClassLongPtr(hwnd, GCW_ATOM) != atom) return nullptr;
  return reinterpret_cast<View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

void onKey(View& v, WPARAM key) {
  HtmlLayout& p = v.page;
  int pageStep = std::max(kLine, p.viewportHeight() - kLine);
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (key) {
    case VK_DOWN: p.scrollBy(0, kLine); break;
    case VK_UP: p.scrollBy(0, -kLine); break;
    case VK_RIGHT: p.scrollBy(kLine, 0); break;
    case VK_LEFT: p.scrollBy(-kLine, 0); break;
    case VK_NEXT: p.scrollBy(0, pageStep); break;
    case VK_PRIOR: p.scrollBy(0, -pageStep); break;
    case VK_SPACE: p.scrollBy(0, shift ? -pageStep : pageStep); break;
    case VK_HOME: p.scrollTo(p.scrollLeft(), 0); break;
    case VK_END: p.scrollTo(p.scrollLeft(), p.contentHeight()); break;
    default: break;
  }
}

// The scroll-bar messages: lines, pages, the thumb, the ends.
void onScroll(View& v, bool vertical, WPARAM wParam) {
  HtmlLayout& p = v.page;
  int pos = vertical ? p.scrollTop() : p.scrollLeft();
  int view = vertical ? p.viewportHeight() : p.viewportWidth();
  int end = vertical ? p.contentHeight() : p.contentWidth();
  int step = std::max(kLine, view - kLine);
  switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= kLine; break;
    case SB_LINEDOWN: pos += kLine; break;
    case SB_PAGEUP: pos -= step; break;
    case SB_PAGEDOWN: pos += step; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = HIWORD(wParam); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = end; break;
    default: return;
  }
  if (vertical) p.scrollTo(p.scrollLeft(), pos);
  else p.scrollTo(pos, p.scrollTop());
}

LRESULT CALLBACK viewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  View* v = reinterpret_cast<View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      v = new View;
      v->hwnd = hwnd;
      v->page.setHost(v);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(v));
      break;
    }
    case WM_NCDESTROY:
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      delete v;
      return DefWindowProc(hwnd, message, wParam, lParam);
    default: break;
  }
  if (!v) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      v->page.setViewport(LOWORD(lParam), HIWORD(lParam));
      syncScrollBars(*v);
      return 0;
    case WM_ERASEBKGND: return 1;  // the page paints every pixel
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) paintHtml(dc, v->page, ps.rcPaint);
      EndPaint(hwnd, &ps);
      syncScrollBars(*v);  // the page may have been laid out anew for this paint
      return 0;
    }
    case WM_MOUSEMOVE: v->page.mouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSELEAVE: v->page.mouseLeave(); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      SetCapture(hwnd);
      v->page.mouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      v->page.mouseUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      v->page.scrollBy(0, -GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines * kLine / WHEEL_DELTA);
      return 0;
    case WM_KEYDOWN: onKey(*v, wParam); return 0;
    case WM_VSCROLL: onScroll(*v, true, wParam); return 0;
    case WM_HSCROLL: onScroll(*v, false, wParam); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursor(nullptr, v->page.cursor() == "pointer" ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

ATOM registerHtmlViewClass() {
  static ATOM atom = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = viewProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kHtmlViewClassName;
    return RegisterClass(&wc);
  }();
  return atom;
}

HWND createHtmlView(HWND parent, int x, int y, int width, int height, UINT id) {
  if (!registerHtmlViewClass()) return nullptr;
  return CreateWindowEx(0, kHtmlViewClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

HtmlLayout* htmlViewLayout(HWND view) {
  View* v = viewOf(view);
  return v ? &v->page : nullptr;
}

void setHtmlViewHost(HWND view, LayoutHost* host) {
  if (View* v = viewOf(view)) v->outer = host;
}

void setHtmlViewDocument(HWND view, Document* document) {
  View* v = viewOf(view);
  if (!v) return;
  v->dom.reset();
  if (document) v->dom = std::make_unique<DomView>(v->page, *document);
  InvalidateRect(view, nullptr, FALSE);
}

void paintHtml(HDC hdc, HtmlLayout& page, const RECT& area) {
  using namespace tomelo::gdi;
  GdiLock lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return;
  cairo_surface_t* target = targetSurface(*dc);
  if (!target) return;
  Access access(*dc, true);
  cairo_region_t* clip = effectiveClip(*dc);
  cairo_t* cr = deviceCairo(*dc, clip);
  cairo_region_destroy(clip);
  page.paint(cr, area.left, area.top, area.right, area.bottom);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(target);
}

int printHtml(HDC printer, HtmlLayout& page) {
  using namespace tomelo::gdi;
  int dpiX = 0, dpiY = 0, width = 0, height = 0;
  {
    GdiLock lock = lockGdi();
    Dc* dc = findDc(printer);
    if (!dc || !isVector(*dc)) return 0;
  }
  dpiX = GetDeviceCaps(printer, LOGPIXELSX);
  dpiY = GetDeviceCaps(printer, LOGPIXELSY);
  if (dpiX <= 0 || dpiY <= 0) return 0;
  width = GetDeviceCaps(printer, HORZRES) * 96 / dpiX;
  height = GetDeviceCaps(printer, VERTRES) * 96 / dpiY;
  if (width <= 0 || height <= 0) return 0;
  int viewWidth = page.viewportWidth(), viewHeight = page.viewportHeight();
  page.setViewport(width, height);
  int sheets = std::max(1, (page.contentHeight() + height - 1) / height);
  int printed = 0;
  for (int i = 0; i < sheets; ++i) {
    if (StartPage(printer) <= 0) break;
    {
      GdiLock lock = lockGdi();
      Dc* dc = findDc(printer);
      cairo_region_t* clip = effectiveClip(*dc);
      cairo_t* cr = deviceCairo(*dc, clip);
      cairo_region_destroy(clip);
      // Device units of the sheet from the page's pixels.
      cairo_scale(cr, dpiX / 96.0, dpiY / 96.0);
      cairo_translate(cr, 0, -double(i) * height);
      page.paintDocument(cr, 0, i * height, width, height);
      cairo_destroy(cr);
    }
    if (EndPage(printer) <= 0) break;
    ++printed;
  }
  page.setViewport(viewWidth, viewHeight);
  return printed == sheets ? printed : 0;
}

}  // namespace tomelo::html
