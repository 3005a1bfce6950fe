// The one program-wide palette of displays with 256 colours or fewer, and the window hook that realises it.
#pragma once
#include "Os/UserInterface/CSubclassWnd.h"

// On a display that is not palette-based (RASTERCAPS without RC_PALETTE, as every display here) both
// loads answer false and leave the palette as it is: there is none.
class TCustomPalette {
 public:
  TCustomPalette() = default;
  virtual ~TCustomPalette();
  static bool LoadPaletteFromBmp(UINT bitmapId);
  static bool LoadPaletteFromBrowser(LPCSTR url);
  static bool IsPaletteDisplay();

  static CPalette* m_pPalette;
  static bool m_bBrowserPaletteProcessingOver;
};

// Selects and realises the program-wide palette as a background palette for the scope, when there is one.
class TProgramPaletteScope {
 public:
  explicit TProgramPaletteScope(CDC* dc);
  ~TProgramPaletteScope();
  TProgramPaletteScope(const TProgramPaletteScope&) = delete;
  TProgramPaletteScope& operator=(const TProgramPaletteScope&) = delete;

 private:
  CDC* m_pDC;
  CPalette* m_pOld = nullptr;
  bool m_bSelected = false;
};

// A window takes part in the program-wide palette by hooking itself with one of these.
class CColorPaletteHook : public CSubclassWnd {
  DECLARE_DYNAMIC(CColorPaletteHook)
 public:
  CColorPaletteHook();
  ~CColorPaletteHook() override;
  static CPalette* GetPalette() { return TCustomPalette::m_pPalette; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  int DoRealizePalette(bool foreground);
  virtual BOOL OnQueryNewPalette(bool foreground);
  virtual void OnPaletteChanged(HWND changer);

  static TCustomPalette* m_pCustomPalette;
  static int m_nRef;
};
