// Painting of windows: window DCs on the back surface of their top-level window, BeginPaint and EndPaint, redrawing.
#pragma once
#include <cairo.h>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/WinUser.h"

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
#define DCX_WINDOW 0x00000001
#define DCX_CACHE 0x00000002
#define DCX_CLIPCHILDREN 0x00000008
#define DCX_CLIPSIBLINGS 0x00000010
#define DCX_PARENTCLIP 0x00000020
#define DCX_EXCLUDERGN 0x00000040
#define DCX_INTERSECTRGN 0x00000080

// A DC of the client area (GetDC) or of the whole window (GetWindowDC). It draws on the back
// surface of the window's top-level window, clipped to what the window can show: its area
// within its ancestors' client areas, less its children under WS_CLIPCHILDREN and the siblings
// above it under WS_CLIPSIBLINGS. ReleaseDC shows the surface through the presenter.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
// BeginPaint clips to the invalid area (rcPaint), validates it, and sends WM_ERASEBKGND when
// the invalidation asked for erasing; fErase is set when the window did not erase.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRgn(HWND hwnd, HRGN region);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

namespace tomelo::gdi {

// The exact invalid area of each window, in client coordinates; the window core keeps its
// bounds and calls these with its lock held.
void addInvalid(HWND hwnd, const RECT& area);
// Takes an area out; true when some of the invalid area remains, with its bounds.
bool removeInvalid(HWND hwnd, const RECT& area, RECT& bounds);
void clearInvalid(HWND hwnd);

// Shows a top-level window's back surface through the presenter.
void present(HWND root, cairo_surface_t* surface);
// Shows again every top-level window that has a part in a screen rectangle (empty: none), as
// the drag image does where it was and where it goes.
void presentArea(const RECT& screen);
// Drops the back surface of a top-level window that is gone.
void forgetBackSurface(HWND root);
// DefWindowProc's WM_ERASEBKGND: the class background brush over the client area; 1 when erased.
LRESULT eraseBackground(HWND hwnd, HDC dc);

}  // namespace tomelo::gdi
