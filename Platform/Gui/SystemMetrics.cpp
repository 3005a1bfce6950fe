// System metrics and colours: the screen from the presenter, and the fixed sizes and colours of the classic desktop look the layouts expect.
#include <cstring>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Presenter.h"

// Answers the metric, colour and settings queries of the classic desktop. Screen sizes are asked
// of the presenter at each call, so a changed screen shows up at once, while the other metrics and
// the colours are constants. SystemParametersInfo builds its answer from GetSystemMetrics, so a
// size changed here also changes the non-client metrics derived from it.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXIMIZED: return tomelo::gui::presenter().screenSize().cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXIMIZED: return tomelo::gui::presenter().screenSize().cy;
    // The full-screen client height leaves out one caption, so the 19 must stay equal to
    // SM_CYCAPTION: a screen 768 high answers 749.
    case SM_CYFULLSCREEN: return tomelo::gui::presenter().screenSize().cy - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_SWAPBUTTON:
    case SM_REMOTESESSION: return 0;
  }
  // An unlisted index gives 0, which a caller cannot tell from a metric whose value is 0.
  return 0;
}

// The classic grey scheme; an index outside the table answers 0 (black), as an unknown colour does.
DWORD GetSysColor(int index) {
  // The position in the table is the colour index, so entries must not be moved or left out: 5 is
  // white, 15 the grey of button faces, and 30 the last valid index.
  static const COLORREF colours[] = {
      RGB(200, 200, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
      RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(10, 36, 106),
      RGB(212, 208, 200),
  };
  // The limit follows the table's own size, and negative indexes are refused before the table is
  // read.
  if (index < 0 || index >= static_cast<int>(sizeof colours / sizeof colours[0])) return 0;
  return colours[index];
}

namespace {
LOGFONTA classicFont(LONG weight) {
  LOGFONTA lf{};
  lf.lfHeight = -11;  // 8 points on a 96-dpi screen
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  // The structure starts zeroed and the copy stops one byte short of the field, so the name stays
  // terminated.
  strncpy(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
  return lf;
}
}  // namespace

BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT) {
  if (action != SPI_GETNONCLIENTMETRICS || !value) return FALSE;
  auto* m = static_cast<NONCLIENTMETRICSA*>(value);
  // The caller must set cbSize first. A smaller structure is refused because the assignments below
  // would write past its end; a larger one is accepted.
  if (m->cbSize < sizeof *m) return FALSE;
  m->iBorderWidth = 1;
  m->iScrollWidth = m->iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
  // Caption and menu sizes are reported one pixel smaller than their metrics: 19 gives 18 here,
  // and the small caption's 15 gives 14.
  m->iCaptionWidth = m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
  m->lfCaptionFont = classicFont(FW_BOLD);
  m->iSmCaptionWidth = m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION) - 1;
  m->lfSmCaptionFont = classicFont(FW_BOLD);
  m->iMenuWidth = m->iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
  m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = classicFont(FW_NORMAL);
  return TRUE;
}
