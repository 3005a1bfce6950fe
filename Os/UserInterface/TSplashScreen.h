// TSplashScreen: the start-up window showing a bitmap, cut to its shape, with named text areas the program writes in.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Platform/MfcWin/AfxWin.h"

// Called after an area has been drawn (hidden or not) into the splash's off-screen image.
class ISplashScreenPostRenderFilter {
 public:
  virtual ~ISplashScreenPostRenderFilter() = default;
  // `window` in screen coordinates; `area` in the window's.
  virtual int apply(HDC dc, const CRect& window, const CRect& area) = 0;
};

// The region of the bitmap's pixels outside the transparent range (colour to colour plus tolerance, per
// channel); null without a bitmap or a device context.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF transparent, COLORREF tolerance);

// A delay for the constructors: a colour and a delay are both 32-bit words.
struct TSplashDelay {
  UINT milliseconds;
};

// A borderless popup owned by a hidden popup (so it has no task-bar button of its own), centred on the screen.
// The object deletes itself when its timer closes it or when Destroy is called.
class TSplashScreen : public CWnd {
  DECLARE_DYNAMIC(TSplashScreen)
  DECLARE_MESSAGE_MAP()
 public:
  enum eTextHorizontalAlignment { eLeft = 0, eCenter = 1, eRight = 2 };
  enum eTextVerticalAlignment { eTop = 0, eVCenter = 1, eBottom = 2 };

  struct Area {
    CRect rect;
    std::string text;
    COLORREF colour = 0;
    int horizontal = 0;
    int vertical = 0;
    HFONT font = nullptr;  // the area's own, taken over from a caller
    ISplashScreenPostRenderFilter* filter = nullptr;
    bool hidden = false;
  };

  explicit TSplashScreen(UINT bitmapId);
  TSplashScreen(UINT bitmapId, COLORREF transparent);
  TSplashScreen(UINT bitmapId, TSplashDelay delay);
  TSplashScreen(UINT bitmapId, COLORREF transparent, UINT delay);
  ~TSplashScreen() override;
  TSplashScreen(const TSplashScreen&) = delete;
  TSplashScreen& operator=(const TSplashScreen&) = delete;

  virtual BOOL Create();
  // Refused (FALSE) while the splash closes itself by its timer; otherwise the windows and the object go.
  virtual BOOL Destroy();
  // Nothing happens when the name exists.
  virtual void AddTextArea(LPCSTR name, const CRect& rect);
  virtual void RemoveTextArea(LPCSTR name);
  // A font holding a handle gives it to the area (the caller's object is left empty); the window is painted
  // before the call returns. Unknown names are ignored.
  virtual void ShowText(LPCSTR area, LPCSTR text, COLORREF colour, int horizontal, int vertical, CFont* font,
                        ISplashScreenPostRenderFilter* filter);
  virtual void HideText(LPCSTR area);
  virtual BOOL ShowWindow(int command);

  UINT bitmapId() const { return m_bitmapId; }
  COLORREF transparentColour() const { return m_transparent; }
  bool shaped() const { return m_shaped; }
  bool visible() const { return m_hWnd && IsWindowVisible(); }
  const Area* area(const std::string& name) const;
  CWnd* ownerWindow() { return &m_owner; }
  HBITMAP bitmap() const { return m_bitmap; }

  // Every call on any splash screen since the last clear, oldest first ("Create", "AddTextArea name",
  // "ShowText area: text", "HideText area", "ShowWindow n", "Destroy"): the start-up's trace.
  static std::vector<std::string> Recorded();
  static void ClearRecorded();

  void OnPaint();
  void OnTimer(UINT_PTR id);
  void OnDestroy();

 protected:
  void repaintNow();
  void drawArea(CDC& dc, const Area& a);

 private:
  static void record(const std::string& line);
  void end();

  UINT m_bitmapId;
  HBITMAP m_bitmap = nullptr;
  CPalette m_palette;
  CWnd m_owner;
  LOGFONT m_defaultFont{};
  std::map<std::string, Area> m_areas;
  bool m_shaped = false;
  COLORREF m_transparent = 0;
  bool m_autoClose = false;
  UINT m_delay = 0;
  UINT_PTR m_timer = 0;
};
