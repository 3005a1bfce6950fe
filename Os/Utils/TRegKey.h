// One open registry key: typed reads and writes, enumeration, tree deletion and prefix renaming.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/Registry.h"

// Owns one registry key handle from a successful Open or Create until Close, another successful
// open or the destructor. The other methods work on that handle, so a key has to be opened first.
// Most return a registry error code, ERROR_SUCCESS when all went well, and leave it to the caller
// to check.
class TRegKey {
 public:
  TRegKey() = default;
  ~TRegKey() { Close(); }
  // Two copies would close the same handle twice.
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;

  // Lends the handle to registry calls; ownership stays here, so the receiver must not close it.
  operator HKEY() const { return m_hKey; }

  LONG Open(HKEY parent, LPCSTR subKey, REGSAM access = KEY_READ | KEY_WRITE);
  LONG Create(HKEY parent, LPCSTR subKey, LPSTR keyClass = nullptr, DWORD options = REG_OPTION_NON_VOLATILE,
              REGSAM access = KEY_READ | KEY_WRITE, LPSECURITY_ATTRIBUTES security = nullptr,
              LPDWORD disposition = nullptr);
  LONG Close() {
    if (!m_hKey) return ERROR_SUCCESS;
    LONG result = RegCloseKey(m_hKey);
    // Cleared even if closing failed, so a second Close, or the destructor after it, does nothing.
    m_hKey = nullptr;
    return result;
  }

  LONG QueryValue(DWORD& value, LPCSTR valueName, DWORD* type = nullptr);
  LONG QueryValue(LPBYTE data, DWORD* count, LPCSTR valueName, DWORD* type = nullptr);
  LONG QueryValue(LPSTR text, LPCSTR valueName, DWORD* count, DWORD* type = nullptr);
  LONG QueryValue(CString& text, LPCSTR valueName, DWORD* type = nullptr);
  // A null value name stands for the key's default value.
  LONG QueryDefaultValue(CString& text, DWORD* type = nullptr) { return QueryValue(text, nullptr, type); }

  LONG SetValue(DWORD value, LPCSTR valueName);
  LONG SetValue(const BYTE* data, DWORD count, LPCSTR valueName);
  LONG SetValue(LPCSTR text, LPCSTR valueName = nullptr);
  LONG SetValue(const CString& text, const CString& valueName) { return SetValue((LPCSTR)text, (LPCSTR)valueName); }
  LONG SetDefaultValue(const CString& text) { return SetValue((LPCSTR)text, nullptr); }
  LONG SetKeyValue(LPCSTR subKey, LPCSTR text, LPCSTR valueName = nullptr);
  LONG DeleteValue(LPCSTR valueName) { return RegDeleteValue(m_hKey, valueName); }

  LONG EnumKey(DWORD index, LPSTR name, LPDWORD nameLength, LPSTR keyClass, LPDWORD classLength);
  LONG EnumKey(DWORD index, CString& name, CString& keyClass);
  LONG EnumValue(DWORD index, LPSTR name, LPDWORD nameLength, LPBYTE data, LPDWORD dataLength);
  LONG EnumValue(DWORD index, CString& name, CString& data);
  LONG EnumValue(DWORD index, LPSTR name, LPDWORD nameLength, DWORD& value);

  // When asynchronous, it returns at once and the event is signalled on a change; otherwise it
  // blocks until one. Each call reports one change, so call it again to go on watching.
  LONG NotifyChangeKeyValue(BOOL watchSubtree, DWORD filter, HANDLE event, BOOL asynchronous = TRUE) {
    return RegNotifyChangeKeyValue(m_hKey, watchSubtree, filter, event, asynchronous);
  }
  LONG RecurseDeleteKey(LPCSTR subKey);
  LONG TreeReplace(const CString& prefix, const CString& replacement);

  HKEY m_hKey = nullptr;

 private:
  LONG keep(HKEY key);
};
