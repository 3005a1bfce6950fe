// The class library's up-down and date-and-time control classes over the window core's controls.
#pragma once
#include "Platform/Gui/UpDownDateTime.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/MfcWin/AfxCmn.h"

// The up-down control; SetRange takes (lower, upper) as the class library gives them, the up arrow going to upper.
class CSpinButtonCtrl : public CWnd {
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, UPDOWN_CLASS, "", style, rect, parent, id);
  }
  CWnd* SetBuddy(CWnd* buddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->GetSafeHwnd() : nullptr))));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
  void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  void GetRange(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  }
  int SetPos(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0))); }
  // The position in the low word; the high word is not 0 when the buddy's text is no position of the range.
  int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
  int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
  int GetPos32(BOOL* error = nullptr) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
};

// The date and time picker; a CTime is read and written as local time.
class CDateTimeCtrl : public CWnd {
  DECLARE_DYNAMIC(CDateTimeCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return tomelo::mfc::createControl(this, 0, DATETIMEPICK_CLASS, "", style, rect, parent, id);
  }
  DWORD GetTime(LPSYSTEMTIME time) const { return DateTime_GetSystemtime(m_hWnd, time); }
  DWORD GetTime(CTime& time) const {
    SYSTEMTIME st{};
    const DWORD result = GetTime(&st);
    if (result == GDT_VALID) time = CTime(st);
    return result;
  }
  BOOL SetTime(const SYSTEMTIME* time) { return DateTime_SetSystemtime(m_hWnd, GDT_VALID, time); }
  BOOL SetTime(const CTime& time) {
    SYSTEMTIME st{};
    return time.GetAsSystemTime(st) && SetTime(&st);
  }
  BOOL SetFormat(LPCSTR format) { return DateTime_SetFormat(m_hWnd, format); }
};
