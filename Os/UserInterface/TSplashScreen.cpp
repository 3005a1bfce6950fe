// The splash screen: its windows, its shape from the bitmap, its text areas painted at once, and its end.
#include "Os/UserInterface/TSplashScreen.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TGlobalResource.h"

// Shows a bitmap as a popup window with named text areas drawn over it. Create loads the bitmap,
// builds a palette and makes an owner window and the splash itself, cut to the bitmap's shape if
// asked. ShowText and HideText change an area's stored state and repaint at once, and OnPaint
// composes everything off screen. The object must be on the heap, because it deletes itself in
// end, reached from Destroy or, when it closes automatically, from the timer. Calls are also noted
// in a list shared by all instances and guarded by one mutex.
IMPLEMENT_DYNAMIC(TSplashScreen, CWnd)

namespace {

std::mutex& logMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& log() {
  static std::vector<std::string> lines;
  return lines;
}

constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kRectsPerRegion = 2000;
constexpr DWORD kRectsGrowth = 100;

// Region data grown by 100 rectangles at a time; every 2000 they become a region ORed into the result.
class RegionBuilder {
 public:
  // Stores a run of pixels as a rectangle one row high; x1 is exclusive.
  void add(int x0, int y, int x1) {
    m_rects.push_back(RECT{x0, y, x1, y + 1});
    if (m_rects.size() == kRectsPerRegion) flush();
  }
  // Passes the region to the caller, so call it once. Without any runs the result is an empty
  // region, not null.
  HRGN finish() {
    flush();
    return m_result ? m_result : ::CreateRectRgn(0, 0, 0, 0);
  }

 private:
  void flush() {
    if (m_rects.empty()) return;
    // Rounds the buffer up to whole hundreds, so 250 rectangles get room for 300; nCount still
    // carries the real 250.
    const size_t capacity = (m_rects.size() + kRectsGrowth - 1) / kRectsGrowth * kRectsGrowth;
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + capacity * sizeof(RECT));
    auto* region = reinterpret_cast<RGNDATA*>(data.data());
    region->rdh.dwSize = sizeof(RGNDATAHEADER);
    region->rdh.iType = RDH_RECTANGLES;
    region->rdh.nCount = DWORD(m_rects.size());
    region->rdh.nRgnSize = DWORD(m_rects.size() * sizeof(RECT));
    RECT bound{m_rects.front().left, m_rects.front().top, m_rects.front().right, m_rects.front().bottom};
    for (const RECT& r : m_rects) {
      bound.left = std::min(bound.left, r.left);
      bound.top = std::min(bound.top, r.top);
      bound.right = std::max(bound.right, r.right);
      bound.bottom = std::max(bound.bottom, r.bottom);
    }
    region->rdh.rcBound = bound;
    std::copy(m_rects.begin(), m_rects.end(), reinterpret_cast<RECT*>(region->Buffer));
    HRGN part = ::ExtCreateRegion(nullptr, DWORD(data.size()), region);
    m_rects.clear();
    if (!part) return;
    // The first part becomes the result itself; later parts are merged into it and then deleted.
    if (!m_result) {
      m_result = part;
      return;
    }
    ::CombineRgn(m_result, m_result, part, RGN_OR);
    ::DeleteObject(part);
  }

  std::vector<RECT> m_rects;
  HRGN m_result = nullptr;
};

}  // namespace

// Returns a region of the pixels outside the transparent colour range, in bitmap coordinates, or
// null when the bitmap can't be read. The caller owns it. The bitmap must not be selected into a
// device context during the call, as GetDIBits requires.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF transparent, COLORREF tolerance) {
  BITMAP bm{};
  if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  BITMAPINFO info = PxLib::TrueColorRows(bm.bmWidth, bm.bmHeight);
  std::vector<DWORD> pixels(size_t(bm.bmWidth) * size_t(bm.bmHeight));
  const int rows = ::GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  if (!rows) return nullptr;

  // Adds as int and caps at 255, so 250 plus 20 gives 255 instead of wrapping to 14.
  const auto top = [](BYTE from, BYTE plus) { return std::min(255, int(from) + int(plus)); };
  const int lowR = GetRValue(transparent), lowG = GetGValue(transparent), lowB = GetBValue(transparent);
  const int highR = top(BYTE(lowR), GetRValue(tolerance)), highG = top(BYTE(lowG), GetGValue(tolerance)),
            highB = top(BYTE(lowB), GetBValue(tolerance));
  const auto isTransparent = [&](DWORD p) {
    // Pixels hold blue in the low byte, whereas a COLORREF holds red there, so the channels are
    // compared one by one.
    const int b = int(p & 0xFF), g = int((p >> 8) & 0xFF), r = int((p >> 16) & 0xFF);
    return r >= lowR && r <= highR && g >= lowG && g <= highG && b >= lowB && b <= highB;
  };
  RegionBuilder region;
  for (int y = 0; y < bm.bmHeight; ++y) {
    const DWORD* row = pixels.data() + size_t(y) * size_t(bm.bmWidth);
    for (int x = 0; x < bm.bmWidth; ++x) {
      if (isTransparent(row[x])) continue;
      const int start = x;
      while (x < bm.bmWidth && !isTransparent(row[x])) ++x;
      // x now stands on a transparent pixel or the row's end, so the outer increment skips nothing
      // opaque. Opaque pixels 3 to 6 give add(3, y, 7), and the scan goes on at 8.
      region.add(start, y, x);
    }
  }
  return region.finish();
}

BEGIN_MESSAGE_MAP(TSplashScreen, CWnd)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TSplashScreen::TSplashScreen(UINT bitmapId) : m_bitmapId(bitmapId) {}
TSplashScreen::TSplashScreen(UINT bitmapId, COLORREF transparent)
    : m_bitmapId(bitmapId), m_shaped(true), m_transparent(transparent) {}
// The wrapper type keeps a delay from being mistaken for a colour, as both are plain unsigned
// numbers.
TSplashScreen::TSplashScreen(UINT bitmapId, TSplashDelay delay)
    : m_bitmapId(bitmapId), m_autoClose(true), m_delay(delay.milliseconds) {}
TSplashScreen::TSplashScreen(UINT bitmapId, COLORREF transparent, UINT delay)
    : m_bitmapId(bitmapId), m_shaped(true), m_transparent(transparent), m_autoClose(true), m_delay(delay) {}

// Area fonts are owned here. The bitmap is still set only if OnDestroy has not already released
// it.
TSplashScreen::~TSplashScreen() {
  for (auto& [name, a] : m_areas)
    if (a.font) ::DeleteObject(a.font);
  if (m_bitmap) ::DeleteObject(m_bitmap);
}

void TSplashScreen::record(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex());
  log().push_back(line);
}

// Returns a copy made under the lock, so the caller can walk it while other threads record.
std::vector<std::string> TSplashScreen::Recorded() {
  std::lock_guard<std::mutex> lock(logMutex());
  return log();
}

void TSplashScreen::ClearRecorded() {
  std::lock_guard<std::mutex> lock(logMutex());
  log().clear();
}

// A bitmap that can't be loaded is not a failure: the windows are then created with size 0 by 0
// and no shape. On FALSE the object is not deleted.
BOOL TSplashScreen::Create() {
  record("Create");
  LPCSTR name = MAKEINTRESOURCE(m_bitmapId);
  // LR_CREATEDIBSECTION keeps the bitmap a DIB section, which the DIBSECTION query and the colour
  // table read below depend on.
  m_bitmap = static_cast<HBITMAP>(
      ::LoadImage(TLFindResourceHandle(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  DIBSECTION section{};
  CSize size(0, 0);
  if (m_bitmap && ::GetObject(m_bitmap, sizeof section, &section)) {
    size = CSize(section.dsBm.bmWidth, section.dsBm.bmHeight);
    // A zero biClrUsed means the full table for the depth, so 4 bits give 16 colours. Deeper
    // bitmaps have no table to copy and get a halftone palette.
    const DWORD colours = section.dsBmih.biClrUsed ? section.dsBmih.biClrUsed
                          : section.dsBmih.biBitCount <= 8 ? (1u << section.dsBmih.biBitCount)
                                                           : 0x1000000u;
    if (colours <= 256) {
      std::vector<RGBQUAD> table(colours);
      HDC dc = ::CreateCompatibleDC(nullptr);
      HGDIOBJ old = ::SelectObject(dc, m_bitmap);
      const UINT read = ::GetDIBColorTable(dc, 0, colours, table.data());
      ::SelectObject(dc, old);
      ::DeleteDC(dc);
      std::vector<BYTE> buffer(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
      auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
      palette->palVersion = 0x300;
      palette->palNumEntries = WORD(read);
      for (UINT i = 0; i < read; ++i)
        palette->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
      m_palette.CreatePalette(palette);
    } else {
      CClientDC screen(nullptr);
      m_palette.CreateHalftonePalette(&screen);
    }
  } else if (m_bitmap) {
    ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
  }
  if (!m_bitmap) m_shaped = false;  // nothing to take a shape from

  if (!m_owner.CreateEx(0, AfxRegisterWndClass(CS_CLASSDC), "", WS_POPUP, 0, 0, size.cx, size.cy, nullptr, nullptr))
    return FALSE;
  const DWORD style = m_shaped ? WS_POPUP : WS_POPUP | WS_DLGFRAME;
  if (!CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(CS_CLASSDC), "", style, 0, 0, size.cx, size.cy, m_owner.m_hWnd,
                nullptr))
    return FALSE;
  if (m_shaped) {
    if (HRGN region = BitmapToRegion(m_bitmap, m_transparent, 0)) {
      CRect window;
      GetWindowRect(&window);
      // The region is in bitmap coordinates but SetWindowRgn expects window coordinates, so it is
      // moved by the client area's offset within the window.
      CPoint client(0, 0);
      ClientToScreen(&client);
      ::OffsetRgn(region, client.x - window.left, client.y - window.top);
      // The system owns the region from here on, so it must not be deleted.
      SetWindowRgn(region, TRUE);
    }
  }
  HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT);
  ::GetObject(stock, sizeof m_defaultFont, &m_defaultFont);
  m_defaultFont.lfHeight = 12;
  CenterWindow();
  // The qualified call bypasses this class's own ShowWindow, which would add a record.
  CWnd::ShowWindow(SW_SHOW);
  UpdateWindow();
  // The timer message needs a running message loop, so the splash stays up until one dispatches
  // it.
  if (m_autoClose) m_timer = SetTimer(kTimerId, m_delay);
  return TRUE;
}

// Refused for a splash that closes automatically, because its timer ends it. After TRUE the object
// no longer exists.
BOOL TSplashScreen::Destroy() {
  if (m_autoClose) {
    record("Destroy refused");
    return FALSE;
  }
  record("Destroy");
  end();
  return TRUE;
}

void TSplashScreen::end() {
  // Destroying the owner also destroys the splash it owns; the next test covers a splash window
  // that is still there. The delete must come last.
  if (m_owner.m_hWnd) m_owner.DestroyWindow();
  if (m_hWnd) DestroyWindow();
  delete this;
}

// A name already in use keeps its first rectangle. ShowText ignores unknown names, so areas must
// be added before it.
void TSplashScreen::AddTextArea(LPCSTR name, const CRect& rect) {
  if (!name || m_areas.count(name)) return;
  record(std::string("AddTextArea ") + name);
  m_areas[name].rect = rect;
}

void TSplashScreen::RemoveTextArea(LPCSTR name) {
  auto it = name ? m_areas.find(name) : m_areas.end();
  if (it == m_areas.end()) return;
  if (it->second.font) ::DeleteObject(it->second.font);
  m_areas.erase(it);
}

void TSplashScreen::ShowText(LPCSTR name, LPCSTR text, COLORREF colour, int horizontal, int vertical, CFont* font,
                             ISplashScreenPostRenderFilter* filter) {
  auto it = name ? m_areas.find(name) : m_areas.end();
  if (it == m_areas.end()) return;
  Area& a = it->second;
  a.text = text ? text : "";
  a.colour = colour;
  a.horizontal = horizontal;
  a.vertical = vertical;
  a.hidden = false;
  // Detach takes the font over and leaves the caller's CFont empty. Without a font the area keeps
  // its earlier one.
  if (font && font->GetSafeHandle()) {
    if (a.font) ::DeleteObject(a.font);
    a.font = static_cast<HFONT>(font->Detach());
  }
  // Only the pointer is kept and later paints call it, so the filter must outlive its use here.
  // Passing null removes it.
  a.filter = filter;
  record(std::string("ShowText ") + name + ": " + a.text);
  repaintNow();
}

void TSplashScreen::HideText(LPCSTR name) {
  auto it = name ? m_areas.find(name) : m_areas.end();
  if (it == m_areas.end()) return;
  it->second.hidden = true;
  record(std::string("HideText ") + name);
  repaintNow();
}

// The start-up goes on without a message loop: the text must be on the screen when the call returns.
void TSplashScreen::repaintNow() {
  // Before the window exists the change is only stored, and the first paint shows it.
  if (!m_hWnd) return;
  Invalidate(TRUE);
  UpdateWindow();
}

BOOL TSplashScreen::ShowWindow(int command) {
  record("ShowWindow " + std::to_string(command));
  return m_hWnd ? CWnd::ShowWindow(command) : FALSE;
}

const TSplashScreen::Area* TSplashScreen::area(const std::string& name) const {
  auto it = m_areas.find(name);
  return it == m_areas.end() ? nullptr : &it->second;
}

void TSplashScreen::drawArea(CDC& dc, const Area& a) {
  LOGFONT lf = m_defaultFont;
  if (a.font) ::GetObject(a.font, sizeof lf, &lf);
  const int height = a.rect.Height();
  // Limits the font to the area's height and keeps the sign, which selects character or cell
  // height: -20 in an area 16 high becomes -16.
  if (std::abs(lf.lfHeight) > height) lf.lfHeight = lf.lfHeight < 0 ? -height : height;
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(a.colour);
  // Vertical centring and bottom alignment work only with DT_SINGLELINE. Left and top need no
  // flag.
  UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS;
  if (a.horizontal == eCenter) flags |= DT_CENTER;
  if (a.horizontal == eRight) flags |= DT_RIGHT;
  if (a.vertical == eBottom) flags |= DT_BOTTOM;
  else if (a.vertical != eTop) flags |= DT_VCENTER;
  CRect rect = a.rect;
  dc.DrawText(a.text.c_str(), int(a.text.size()), &rect, flags);
  // The local font must leave the device context before its destructor deletes it.
  dc.SelectObject(old);
}

void TSplashScreen::OnPaint() {
  // Built before anything can fail, because its destructor ends the paint and validates the
  // window; otherwise WM_PAINT would keep coming.
  CPaintDC target(this);
  CRect client;
  GetClientRect(&client);
  CDC memory;
  CBitmap image;
  if (!memory.CreateCompatibleDC(&target) || !image.CreateCompatibleBitmap(&target, client.Width(), client.Height()))
    return;
  CBitmap* oldImage = memory.SelectObject(&image);
  const bool palette = (target.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) && m_palette.m_hObject;
  if (palette) {
    ::SelectPalette(memory.m_hDC, m_palette, FALSE);
    ::RealizePalette(memory.m_hDC);
  }
  if (m_bitmap) {
    CDC source;
    source.CreateCompatibleDC(&target);
    HGDIOBJ old = ::SelectObject(source.m_hDC, m_bitmap);
    memory.BitBlt(0, 0, client.Width(), client.Height(), &source, 0, 0, SRCCOPY);
    ::SelectObject(source.m_hDC, old);
  }
  CRect window;
  GetWindowRect(&window);
  for (const auto& [name, a] : m_areas) {
    if (!a.hidden) drawArea(memory, a);
    // A filter runs for hidden areas too. It gets the window rectangle in screen coordinates but
    // the area in client coordinates.
    if (a.filter) a.filter->apply(memory.m_hDC, window, a.rect);
  }
  target.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  // image is destroyed before memory, so it has to be deselected first.
  memory.SelectObject(oldImage);
}

void TSplashScreen::OnTimer(UINT_PTR id) {
  if (id != m_timer) return CWnd::OnTimer(id);
  KillTimer(m_timer);
  m_timer = 0;
  record("Closed by its timer");
  // Deletes this object, so nothing may touch a member afterwards.
  end();
}

void TSplashScreen::OnDestroy() {
  if (m_bitmap) ::DeleteObject(m_bitmap);
  // Cleared so that the destructor does not delete the bitmap again.
  m_bitmap = nullptr;
  m_palette.DeleteObject();
  CWnd::OnDestroy();
}
