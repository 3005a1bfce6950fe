// Which look pack the program uses, with its fallback when the chosen look is not installed.
#pragma once
#include "Platform/Mfc/CString.h"

class TLookAndFeel {
 public:
  static bool InitPreferences();
  static bool GetPreferedUserLookAndFeel(CString& name);
  static bool GetCurrentLookAndFeelRelativeDllPath(CString& folder);
  static bool GetCurrentLookAndFeelDllPath(CString& path);
  static bool GetLookAndFeelDllPathFromName(CString name, CString& path);
  // Takes effect at the next start: the running program keeps the look it loaded.
  static bool SetCurrentLook(CString name);
  // The look that was asked for and had no pack.
  static CString GetUnsafeLook();
  static bool IsOnEmergencyMode();
  // Forgets the emergency state and the look that had no pack (for tests of several starts in one process).
  static void Forget();
};
