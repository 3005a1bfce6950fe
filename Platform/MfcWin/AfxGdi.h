// The class library's device contexts and drawing objects: CDC, CPaintDC, CClientDC, CPen, CBrush, CFont, CBitmap, CRgn.
#pragma once
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Mfc/CRect.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Object.h"

// Gives GDI handles C++ owners and forwards drawing calls to the global functions of the same
// kind. Each drawing object or DC holds one handle: creating calls put it there through Attach,
// and the destructor deletes it unless Detach took it out first. Selecting an object into a CDC
// returns a temporary wrapper of the previous one, taken from a per-thread map that DeleteTempMap
// empties. The DC classes tied to a window get their handle in the constructor and return it in
// the destructor, so they are meant to live as locals around a piece of drawing.
class CWnd;

namespace tomelo::mfc {
// Members that callers reach through a pointer that may be null (GetSafeHwnd and the like)
// read the handle through this, so the test survives the optimiser (the target builds with
// -fno-delete-null-pointer-checks).
template <class T>
inline auto safeHandle(const T* object) -> decltype(object->handle()) {
  // Each class supplies handle() as its plain accessor: m_hObject for drawing objects, m_hDC for
  // device contexts. The null test has to come before that call, since handle() reads the member
  // directly.
  return object ? object->handle() : nullptr;
}
}  // namespace tomelo::mfc

class CGdiObject : public CObject {
  DECLARE_DYNCREATE(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  // A copy would hold the same handle, and both destructors would delete it.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  // Owned by this object, except in the temporary wrappers of FromHandle, whose handle is cleared
  // before they are destroyed.
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ handle() const { return m_hObject; }
  // Lets a wrapper be passed straight to the global GDI functions; the handle stays owned here.
  operator HGDIOBJ() const { return GetSafeHandle(); }
  HGDIOBJ GetSafeHandle() const { return tomelo::mfc::safeHandle(this); }
  // Takes ownership of the handle. A null handle is refused with FALSE and leaves the object as it
  // was. A handle already held is overwritten, not deleted, so call DeleteObject or Detach before
  // creating again in the same object.
  BOOL Attach(HGDIOBJ object);
  // Gives up ownership: the caller must now delete the returned handle, which is null when the
  // object was empty.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
  BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
  // A temporary object for a handle, kept until the application is idle.
  static CGdiObject* FromHandle(HGDIOBJ object);
  // Empties the calling thread's map only. Pointers that FromHandle or the SelectObject calls
  // returned on this thread dangle afterwards, so keep the raw handle if it must last longer.
  static void DeleteTempMap();
};

class CPen : public CGdiObject {
  DECLARE_DYNCREATE(CPen)
 public:
  CPen() = default;
  // A constructor cannot report failure; a pen that could not be made shows as a null
  // GetSafeHandle.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  operator HPEN() const { return static_cast<HPEN>(GetSafeHandle()); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  BOOL CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }
  // The cast is unchecked: pass pen handles only. The same holds for the FromHandle of the other
  // drawing classes.
  static CPen* FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNCREATE(CBrush)
 public:
  CBrush() = default;
  // Explicit, so that a plain colour number is not turned into a brush by accident.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  operator HBRUSH() const { return static_cast<HBRUSH>(GetSafeHandle()); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
  BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
  static CBrush* FromHandle(HBRUSH brush) { return static_cast<CBrush*>(CGdiObject::FromHandle(brush)); }
};

class CFont : public CGdiObject {
  DECLARE_DYNCREATE(CFont)
 public:
  operator HFONT() const { return static_cast<HFONT>(GetSafeHandle()); }
  BOOL CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
  BOOL CreatePointFont(int pointSize, LPCSTR face, class CDC* dc = nullptr);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCSTR face) {
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                               outPrecision, clipPrecision, quality, pitchAndFamily, face));
  }
  // Fills the caller's LOGFONT from the font handle and returns the result of GetObject.
  int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
  static CFont* FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(font)); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNCREATE(CBitmap)
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(GetSafeHandle()); }
  BOOL LoadBitmap(LPCSTR name);
  // MAKEINTRESOURCE packs the number into a string pointer, so both forms share one resource
  // lookup.
  BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(id)); }
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
    return Attach(::CreateBitmap(width, height, planes, bitCount, bits));
  }
  BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
  int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
  // The width and height come from the bitmap's BITMAP header, in pixels.
  CSize GetBitmapDimension() const;
  static CBitmap* FromHandle(HBITMAP bitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap)); }
};

class CPalette : public CGdiObject {
  DECLARE_DYNCREATE(CPalette)
 public:
  operator HPALETTE() const { return static_cast<HPALETTE>(GetSafeHandle()); }
  BOOL CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
  BOOL CreateHalftonePalette(class CDC* dc);
  static CPalette* FromHandle(HPALETTE palette) { return static_cast<CPalette*>(CGdiObject::FromHandle(palette)); }
};

class CRgn : public CGdiObject {
  DECLARE_DYNCREATE(CRgn)
 public:
  operator HRGN() const { return static_cast<HRGN>(GetSafeHandle()); }
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
  // This object receives the result and must already hold a region, for example one made with
  // CreateRectRgn(0, 0, 0, 0); no new handle is created. The region a is required, while b may be
  // null for modes such as RGN_COPY that use one source.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(a->m_hObject),
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  int CopyRgn(const CRgn* from) { return CombineRgn(from, nullptr, RGN_COPY); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
  int GetRgnBox(LPRECT rect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), rect); }
  // Reshapes the region already held and keeps its handle, whereas CreateRectRgn attaches a new
  // one.
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
  static CRgn* FromHandle(HRGN region) { return static_cast<CRgn*>(CGdiObject::FromHandle(region)); }
};

// A device context, deleted with the object unless detached. Its methods are thin calls on m_hDC,
// so the handle must be set before drawing.
class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  HDC m_hDC = nullptr;
  // Attach and Detach set and clear it together with m_hDC; the attribute queries below go through
  // m_hDC.
  HDC m_hAttribDC = nullptr;
  HDC handle() const { return m_hDC; }
  operator HDC() const { return GetSafeHdc(); }
  HDC GetSafeHdc() const { return tomelo::mfc::safeHandle(this); }
  static CDC* FromHandle(HDC dc);
  static void DeleteTempMap();
  BOOL Attach(HDC dc);
  HDC Detach();
  // With a null dc the memory DC matches the screen. It starts with a one by one monochrome
  // bitmap, so select a bitmap of the needed size before drawing into it.
  BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
  BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode) {
    return Attach(::CreateDC(driver, device, output, mode));
  }
  BOOL DeleteDC();
  CWnd* GetWindow() const;
  BOOL IsPrinting() const { return m_bPrinting; }
  // A plain flag: neither Attach nor StartDoc touches it, so code that prints has to set it
  // itself.
  BOOL m_bPrinting = FALSE;

  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or -1 for the latest saved state; states saved after the
  // restored one are dropped.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // Returns the pen that was selected before, as a temporary wrapper. It is not the caller's own
  // object: after selecting A and then B, the second call returns another CPen holding A's handle.
  // Select the old pen back before the new one is destroyed, since a pen should not be deleted
  // while a DC uses it. The brush, font and bitmap forms work the same way.
  CPen* SelectObject(CPen* pen) { return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->GetSafeHandle()))); }
  CBrush* SelectObject(CBrush* brush) {
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->GetSafeHandle())));
  }
  CFont* SelectObject(CFont* font) { return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->GetSafeHandle()))); }
  CBitmap* SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->GetSafeHandle())));
  }
  // A region is not held by the DC like a pen: it becomes the clip area, and the result is the
  // kind of region, not a previous object.
  int SelectObject(CRgn* region) { return ::SelectClipRgn(m_hDC, static_cast<HRGN>(region->GetSafeHandle())); }
  CGdiObject* SelectObject(CGdiObject* object) { return CGdiObject::FromHandle(::SelectObject(m_hDC, object->GetSafeHandle())); }
  // Works on bare handles and makes no wrapper, so the returned handle stays usable after the
  // temporary map is emptied.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  CGdiObject* SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }
  // A null palette is passed on as a null handle. Call RealizePalette afterwards for the selected
  // palette to take effect.
  CPalette* SelectPalette(CPalette* palette, BOOL background) {
    return CPalette::FromHandle(::SelectPalette(m_hDC, palette ? static_cast<HPALETTE>(palette->m_hObject) : nullptr, background));
  }
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  CBitmap* GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  // Returns the previous origin, so a caller can shift the drawing and put the old origin back
  // later. The other origin and extent setters follow the same pattern.
  CPoint SetViewportOrg(int x, int y) { CPoint old; ::SetViewportOrgEx(m_hDC, x, y, &old); return old; }
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const { CPoint p; ::GetViewportOrgEx(m_hDC, &p); return p; }
  CPoint OffsetViewportOrg(int dx, int dy) { CPoint old; ::OffsetViewportOrgEx(m_hDC, dx, dy, &old); return old; }
  CPoint SetWindowOrg(int x, int y) { CPoint old; ::SetWindowOrgEx(m_hDC, x, y, &old); return old; }
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const { CPoint p; ::GetWindowOrgEx(m_hDC, &p); return p; }
  CSize SetViewportExt(int x, int y) { CSize old; ::SetViewportExtEx(m_hDC, x, y, &old); return old; }
  CSize SetWindowExt(int x, int y) { CSize old; ::SetWindowExtEx(m_hDC, x, y, &old); return old; }
  CPoint SetBrushOrg(int x, int y) { CPoint old; ::SetBrushOrgEx(m_hDC, x, y, &old); return old; }
  void LPtoDP(LPPOINT points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  // Treats the rectangle as two points, left-top and right-bottom, which relies on RECT laying out
  // its four members in that order. In MM_TEXT with the viewport origin at (10, 20) and the window
  // origin at zero, {0, 0, 5, 5} becomes {10, 20, 15, 25}.
  void LPtoDP(LPRECT rect) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }
  void DPtoLP(LPPOINT points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  void DPtoLP(LPRECT rect) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rect), 2); }

  // A null region removes the clipping set earlier.
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
  BOOL RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }

  // The source may be null for raster operations that read no source, such as PATCOPY or
  // BLACKNESS.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, static_cast<HBRUSH>(brush->GetSafeHandle())); }
  // Leaves the DC's background colour as it found it.
  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int w, int h, COLORREF color);
  void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, static_cast<HBRUSH>(brush->GetSafeHandle())); }
  void InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
  // Drawn by inverting pixels, so a second call with the same rectangle erases it.
  void DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
  void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
  // Draws a one-pixel border inside the given size and leaves the interior alone.
  void Draw3dRect(int x, int y, int w, int h, COLORREF topLeft, COLORREF bottomRight);
  BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
  BOOL DrawFrameControl(LPRECT rect, UINT kind, UINT state) { return ::DrawFrameControl(m_hDC, rect, kind, state); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  // Returns the previous position, from which the next LineTo would have started.
  CPoint MoveTo(int x, int y) { CPoint old; ::MoveToEx(m_hDC, x, y, &old); return old; }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws up to the end point without including it, then makes it the current position, so chained
  // calls join up.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  // Reads both handles directly rather than through GetSafeHandle, so neither pointer may be null.
  BOOL FillRgn(CRgn* region, CBrush* brush) {
    return ::FillRgn(m_hDC, static_cast<HRGN>(region->m_hObject), static_cast<HBRUSH>(brush->m_hObject));
  }
  BOOL FrameRgn(CRgn* region, CBrush* brush, int w, int h) {
    return ::FrameRgn(m_hDC, static_cast<HRGN>(region->m_hObject), static_cast<HBRUSH>(brush->m_hObject), w, h);
  }

  BOOL TextOut(int x, int y, LPCSTR text, int length) { return ::TextOut(m_hDC, x, y, text, length); }
  BOOL TextOut(int x, int y, const CString& text) { return ::TextOut(m_hDC, x, y, text, text.GetLength()); }
  // dx gives the advance of each character, or null for the font's own spacing.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT length, const INT* dx) {
    return ::ExtTextOut(m_hDC, x, y, options, rect, text, length, dx);
  }
  // A length of -1 means the text ends at its null character. With DT_CALCRECT nothing is drawn
  // and rect is resized to fit the text, so it must be writable.
  int DrawText(LPCSTR text, int length, LPRECT rect, UINT format) { return ::DrawText(m_hDC, text, length, rect, format); }
  int DrawText(const CString& text, LPRECT rect, UINT format) {
    return ::DrawText(m_hDC, text, text.GetLength(), rect, format);
  }
  // Measures with the font selected at the time, so select the font before asking.
  CSize GetTextExtent(LPCSTR text, int length) const { CSize s; ::GetTextExtentPoint32(m_hDC, text, length, &s); return s; }
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(LPTEXTMETRIC out) const { return ::GetTextMetrics(m_hDC, out); }

  // Opens a print job: each page then goes between StartPage and EndPage, and EndDoc finishes the
  // job or AbortDoc drops it.
  int StartDoc(const DOCINFO* info) { return ::StartDoc(m_hDC, info); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }
};

// BeginPaint and EndPaint around its life.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  // For use while handling WM_PAINT. The window must not be null, since its handle is read at
  // once.
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and needed again by EndPaint, so it must stay unchanged in between;
  // rcPaint is the area to redraw.
  PAINTSTRUCT m_ps{};
  HWND m_hWnd;
};

// GetDC and ReleaseDC around its life.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  // A null window gives the DC of the whole screen.
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;
  // Kept because ReleaseDC needs the same window handle that GetDC was given.
  HWND m_hWnd;
};

// Covers the whole window, caption and borders included, with the origin at the window's top left
// corner instead of the client area's. GetWindowDC and ReleaseDC bracket its life.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;
  HWND m_hWnd;
};

