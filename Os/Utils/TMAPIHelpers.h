// Whether Simple MAPI is installed, and which mail client's MAPI32.DLL provides it.
#pragma once
#include "Platform/Win32/WinTypes.h"

class TMAPIHelpers {
 public:
  // True when "MAPI32.DLL" can be loaded.
  static bool CheckMAPIAvailable();
  // E_FAIL without MAPI; S_OK and the version when MAPI32.DLL exports MAPIGetNetscapeVersion; else S_FALSE.
  static HRESULT IsMAPINetscapeImplementation(DWORD& version);
  // E_FAIL without MAPI; S_OK when MAPI32.DLL exports IsEudoraMapiDLL; else S_FALSE.
  static HRESULT IsMAPIEudoraImplementation();
  // E_FAIL without MAPI; S_FALSE when the messaging subsystem's "MAPI" value is "1"; else S_OK
  // when MAPI32.DLL exports GetOutlookVersion, S_FALSE when not.
  static HRESULT IsMAPIMicrosoftImplementation();

  static const char kLibraryName[];
};
