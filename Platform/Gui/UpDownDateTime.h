// The up-down control and the date and time picker of the window core: names and values callers rely on, and the
// scroll-arrow kinds of DrawFrameControl that the up-down draws with.
#pragma once
#include <string>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Win32/LocaleDates.h"

// DrawFrameControl with DFC_SCROLL: the arrow's way, in the low byte of the state.
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003

// ---- up-down control ----
// Two arrows that step a position through a range; a buddy window (usually an edit) shows the position as a
// decimal integer with UDS_SETBUDDYINT, and with UDS_ARROWKEYS the Up and Down keys typed in the buddy step it.
// The range is given as (upper, lower): the up arrow moves towards the upper value, which may be the smaller one
// (the default range is 100 down to 0). Each step asks the parent first (UDN_DELTAPOS, a non-zero answer keeps the
// position), then tells it with WM_VSCROLL (WM_HSCROLL for UDS_HORZ) and SB_THUMBPOSITION.
#define UPDOWN_CLASS "msctls_updown32"
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;

// ---- date and time picker ----
// One line of fields (day, month, year, hours, minutes, seconds, the AM/PM marker) between literal texts, written
// by a picture in the letters of GetDateFormat and GetTimeFormat: the user's short or long date picture, the time
// picture (DTS_TIMEFORMAT), or one given with DTM_SETFORMAT. Left and Right choose a field, Up and Down step it
// (wrapping inside the field), digits type it; DTS_UPDOWN adds an up-down control that steps the chosen field.
// Every change tells the parent with DTN_DATETIMECHANGE.
#define DATETIMEPICK_CLASS "SysDateTimePick32"
#define DTS_SHORTDATEFORMAT 0x0000
#define DTS_UPDOWN 0x0001
#define DTS_SHOWNONE 0x0002
#define DTS_LONGDATEFORMAT 0x0004
#define DTS_TIMEFORMAT 0x0009
#define DTS_APPCANPARSE 0x0010
#define DTS_RIGHTALIGN 0x0020
#define DTM_FIRST 0x1000
#define DTM_GETSYSTEMTIME (DTM_FIRST + 1)
#define DTM_SETSYSTEMTIME (DTM_FIRST + 2)
#define DTM_SETFORMATA (DTM_FIRST + 5)
#define DTM_SETFORMAT DTM_SETFORMATA
#define GDT_ERROR (-1)
#define GDT_VALID 0
#define GDT_NONE 1
#define DTN_FIRST (0U - 760U)
#define DTN_DATETIMECHANGE (DTN_FIRST + 1)
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags;
  SYSTEMTIME st;
};
typedef NMDATETIMECHANGE* LPNMDATETIMECHANGE;
#define DateTime_GetSystemtime(hdp, pst) \
  static_cast<DWORD>(::SendMessage((hdp), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pst)))
#define DateTime_SetSystemtime(hdp, gd, pst) \
  static_cast<BOOL>(::SendMessage((hdp), DTM_SETSYSTEMTIME, static_cast<WPARAM>(gd), reinterpret_cast<LPARAM>(pst)))
#define DateTime_SetFormat(hdp, sz) static_cast<BOOL>(::SendMessage((hdp), DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(sz)))

namespace tomelo::gui {
// The window procedures the two classes are registered with (RegisterCommonControls).
LRESULT CALLBACK UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DateTimePickProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// What the two controls draw, as text for tests: the up-down's arrows with their state, the picker's fields and
// literals with their places and the chosen field.
std::string DescribeUpDown(HWND updown);
std::string DescribeDateTimePick(HWND picker);
}  // namespace tomelo::gui
