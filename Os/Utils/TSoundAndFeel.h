// The sound pack named in the preferences, its file, and the sound on/off switch.
#pragma once
#include "Platform/Mfc/CString.h"

class TSoundAndFeel {
 public:
  static bool InitPreferences();
  static bool GetPreferedUserSoundAndFeel(CString& name);
  // Built from the preferences; whether the file exists is not tested.
  static bool GetSoundAndFeelDllPath(CString& path);
  static bool GetCurrentSoundAndFeelRelativeDllPath(CString& folder);
  static bool SetSoundState(bool on);
  static bool GetSoundState();

  static const char m_szKey[];
  static const char m_szRelativePath[];
  static const char m_szName[];
  static const char m_szRelativeFile[];
  static const char m_szActive[];
};
