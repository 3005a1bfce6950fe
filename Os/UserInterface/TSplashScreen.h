// TSplashScreen: the bitmap-shaped start-up window with named text areas, here a recording stand-in without a window.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Platform/MfcWin/AfxGdi.h"

// Called after an area's text was painted into the window's memory image.
class ISplashScreenPostRenderFilter {
 public:
  virtual ~ISplashScreenPostRenderFilter() = default;
  virtual int apply(HDC dc, const CRect& window, const CRect& area) = 0;
};

// Until the toolkit's window lands, the object keeps what a caller asked of it (its bitmap, its
// areas with their last text, colour, alignments, font and filter, whether it is shown) and logs
// each call in order, so that the start-up can be followed; it never opens a window.
class TSplashScreen {
 public:
  struct Area {
    CRect rect;
    std::string text;
    COLORREF colour = 0;
    int horizontal = 0;
    int vertical = 0;
    HFONT font = nullptr;
    ISplashScreenPostRenderFilter* filter = nullptr;
  };

  TSplashScreen(UINT bitmapId, COLORREF transparent);
  virtual ~TSplashScreen();
  TSplashScreen(const TSplashScreen&) = delete;
  TSplashScreen& operator=(const TSplashScreen&) = delete;

  virtual BOOL Create();
  // Nothing happens when the name exists.
  virtual void AddTextArea(LPCSTR name, const CRect& rect);
  // A font holding a handle gives it to the area, which deletes it; an empty font keeps the area's.
  virtual void ShowText(LPCSTR area, LPCSTR text, COLORREF colour, int horizontal, int vertical, CFont* font,
                        ISplashScreenPostRenderFilter* filter);
  virtual BOOL ShowWindow(int command);
  // Destroys the window and the object.
  virtual void Destroy();

  UINT bitmapId() const { return m_bitmapId; }
  COLORREF transparentColour() const { return m_transparent; }
  bool visible() const { return m_visible; }
  const Area* area(const std::string& name) const;

  // Every call on any splash screen since the last clear, oldest first ("Create", "AddTextArea name",
  // "ShowText area: text", "ShowWindow n", "Destroy").
  static std::vector<std::string> Recorded();
  static void ClearRecorded();

 private:
  static void record(const std::string& line);
  UINT m_bitmapId;
  COLORREF m_transparent;
  bool m_created = false;
  bool m_visible = false;
  std::map<std::string, Area> m_areas;
};
