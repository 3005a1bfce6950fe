// Facts about the running system: the program's private temporary folder, free resources, the platform family.
#pragma once
#include "Platform/Mfc/CString.h"

class TSystemInfo {
 public:
  // The program's temporary folder, "_Tomelo_" below the system's, private to the user.
  static CString GetTempPathA();
  // No such counters exist here: always 99.
  static uint16_t GetFreeSystemResources(uint16_t kind);
  static int IsWin32NT();
};

// The local time and zone name, fixed when the object is made.
class TLocalTime {
 public:
  TLocalTime();
  CString GetStandardTime() const { return m_time; }
  CString GetLocalZone() const { return m_zone; }

 private:
  CString m_time;
  CString m_zone;
};
