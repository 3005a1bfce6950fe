// TCustomPalette and CColorPaletteHook: loading the program-wide palette and realising it in the windows that take part.
#include "Os/UserInterface/TCustomPalette.h"

#include "Os/UserInterface/CDib.h"
#include "Os/Utils/TAppInfo.h"

// Holds one palette for the whole program and realises it in the windows hooked by a
// CColorPaletteHook. The first hook object creates the shared TCustomPalette and loads the
// palette, and the last one destroyed deletes it, counted by m_nRef. The hook answers the two
// palette messages itself and passes the others on. While m_pPalette is null, drawing scopes and
// realising do nothing.
CPalette* TCustomPalette::m_pPalette = nullptr;
bool TCustomPalette::m_bBrowserPaletteProcessingOver = false;
TCustomPalette* CColorPaletteHook::m_pCustomPalette = nullptr;
int CColorPaletteHook::m_nRef = 0;

IMPLEMENT_DYNAMIC(CColorPaletteHook, CSubclassWnd)

TProgramPaletteScope::TProgramPaletteScope(CDC* dc) : m_pDC(dc) {
  if (!TCustomPalette::m_pPalette || !TCustomPalette::m_pPalette->m_hObject) return;
  m_pOld = dc->SelectPalette(TCustomPalette::m_pPalette, TRUE);
  dc->RealizePalette();
  // The destructor goes by this flag and not by m_pOld, since SelectPalette can return null.
  m_bSelected = true;
}

TProgramPaletteScope::~TProgramPaletteScope() {
  if (m_bSelected) m_pDC->SelectPalette(m_pOld, TRUE);
}

// The palette is static, so destroying any one object removes it for all; the null tells the other
// users that it is gone.
TCustomPalette::~TCustomPalette() {
  delete m_pPalette;
  m_pPalette = nullptr;
}

bool TCustomPalette::IsPaletteDisplay() {
  HDC screen = ::GetDC(nullptr);
  const int caps = ::GetDeviceCaps(screen, RASTERCAPS);
  ::ReleaseDC(nullptr, screen);
  return (caps & RC_PALETTE) != 0;
}

// True means that the display uses a palette, not that the bitmap loaded: if loading fails, a
// halftone palette takes its place.
bool TCustomPalette::LoadPaletteFromBmp(UINT bitmapId) {
  if (!IsPaletteDisplay()) return false;
  delete m_pPalette;
  m_pPalette = new CPalette;
  CDib dib;
  if (!dib.Load(bitmapId) || !dib.CreatePalette(m_pPalette)) {
    CDC screen;
    // The screen DC is only borrowed. It is detached before the release, because CDC's destructor
    // would otherwise call DeleteDC on it.
    screen.Attach(::GetDC(nullptr));
    m_pPalette->CreateHalftonePalette(&screen);
    ::ReleaseDC(nullptr, screen.Detach());
  }
  return true;
}

bool TCustomPalette::LoadPaletteFromBrowser(LPCSTR) {
  if (!IsPaletteDisplay()) return false;
  // The display is never palette-based here, so the colour set of a page is never asked for: the
  // screen's halftone palette stands for it.
  delete m_pPalette;
  m_pPalette = new CPalette;
  CDC screen;
  screen.Attach(::GetDC(nullptr));
  m_pPalette->CreateHalftonePalette(&screen);
  ::ReleaseDC(nullptr, screen.Detach());
  // Reached only on a palette display; elsewhere the flag keeps its value.
  m_bBrowserPaletteProcessingOver = true;
  return true;
}

CColorPaletteHook::CColorPaletteHook() {
  if (m_nRef++ == 0) {
    m_pCustomPalette = new TCustomPalette;
    TCustomPalette::LoadPaletteFromBrowser(TAppInfo().GetDefaultAppPhotoUrl());
  }
}

CColorPaletteHook::~CColorPaletteHook() {
  if (--m_nRef == 0) {
    delete m_pCustomPalette;
    m_pCustomPalette = nullptr;
  }
}

LRESULT CColorPaletteHook::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYNEWPALETTE) return OnQueryNewPalette(true);
  if (message == WM_PALETTECHANGED) {
    OnPaletteChanged(reinterpret_cast<HWND>(wParam));
    return 1;
  }
  return CSubclassWnd::WindowProc(message, wParam, lParam);
}

BOOL CColorPaletteHook::OnQueryNewPalette(bool foreground) {
  if (!GetPalette()) return 0;
  CWnd* wnd = CWnd::FromHandle(m_hWnd);
  if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    // A frame window leaves realising to its active view and answers 0 itself.
    if (CView* view = static_cast<CFrameWnd*>(wnd)->GetActiveView()) view->SendMessage(WM_QUERYNEWPALETTE);
    return 0;
  }
  return DoRealizePalette(foreground);
}

void CColorPaletteHook::OnPaletteChanged(HWND changer) {
  CWnd* wnd = CWnd::FromHandle(m_hWnd);
  if (wnd && wnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    // Passes on the parameters of the message being handled; the changer's handle serves only when
    // there is none.
    const MSG* current = CWnd::GetCurrentMessage();
    wnd->SendMessageToDescendants(WM_PALETTECHANGED, current ? current->wParam : WPARAM(changer),
                                  current ? current->lParam : 0, TRUE, TRUE);
    return;
  }
  // The window that caused the change must not react to it: realising again would send another
  // WM_PALETTECHANGED and could go on endlessly.
  if (changer != m_hWnd) DoRealizePalette(false);
}

int CColorPaletteHook::DoRealizePalette(bool foreground) {
  CPalette* palette = GetPalette();
  if (!palette || !m_hWnd) return 0;
  HDC dc = ::GetDC(m_hWnd);
  HPALETTE old = ::SelectPalette(dc, static_cast<HPALETTE>(palette->m_hObject), foreground ? FALSE : TRUE);
  // The number of palette entries whose mapping changed, or -1 when GDI reports an error.
  const int realized = int(::RealizePalette(dc));
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::SelectPalette(dc, old, TRUE);
  ::ReleaseDC(m_hWnd, dc);
  return realized;
}
