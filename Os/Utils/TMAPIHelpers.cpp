// Tests of the installed MAPI32.DLL: each loads it, looks one entry up and frees it again.
#include "Os/Utils/TMAPIHelpers.h"

#include <cstring>

#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/Module.h"

const char TMAPIHelpers::kLibraryName[] = "MAPI32.DLL";

namespace {

// Whether MAPI32.DLL exports the entry; with `answer`, the entry is called without arguments.
bool hasEntry(const char* name, DWORD* answer = nullptr) {
  HMODULE mapi = LoadLibrary(TMAPIHelpers::kLibraryName);
  if (!mapi) return false;
  FARPROC entry = GetProcAddress(mapi, name);
  if (entry && answer) *answer = static_cast<DWORD>(reinterpret_cast<DWORD (*)()>(reinterpret_cast<void*>(entry))());
  FreeLibrary(mapi);
  return entry != nullptr;
}

}  // namespace

bool TMAPIHelpers::CheckMAPIAvailable() {
  HMODULE mapi = LoadLibrary(kLibraryName);
  if (!mapi) return false;
  FreeLibrary(mapi);
  return true;
}

HRESULT TMAPIHelpers::IsMAPINetscapeImplementation(DWORD& version) {
  if (!CheckMAPIAvailable()) return E_FAIL;
  return hasEntry("MAPIGetNetscapeVersion", &version) ? S_OK : S_FALSE;
}

HRESULT TMAPIHelpers::IsMAPIEudoraImplementation() {
  if (!CheckMAPIAvailable()) return E_FAIL;
  return hasEntry("IsEudoraMapiDLL") ? S_OK : S_FALSE;
}

HRESULT TMAPIHelpers::IsMAPIMicrosoftImplementation() {
  if (!CheckMAPIAvailable()) return E_FAIL;
  TRegKey key;
  CString value;
  if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows Messaging Subsystem", KEY_QUERY_VALUE) ==
          ERROR_SUCCESS &&
      key.QueryValue(value, "MAPI") == ERROR_SUCCESS && std::strcmp(value, "1") == 0)
    return S_FALSE;
  return hasEntry("GetOutlookVersion") ? S_OK : S_FALSE;
}
