// Registry key wrapper over the platform's registry calls.
#include "Os/Utils/TRegKey.h"

#include <cstring>
#include <vector>

#include "Platform/Win32/Kernel.h"

// Wraps the registry calls around a single key handle and returns their error codes unchanged in
// most places. Open and Create obtain the new handle first and then pass it to keep, which closes
// the old one, so a failed call leaves the former key open. Reads into a CString ask for the size
// first and then fetch the data. Tree deletion and prefix replacement descend through the subkeys
// with a separate TRegKey for each level, closed as that level ends.
LONG TRegKey::keep(HKEY key) {
  LONG result = Close();
  m_hKey = key;
  return result;
}

// The parent may be this object's own key, since the old handle is closed only after the new one
// is open. On success the result is that of closing the old handle.
LONG TRegKey::Open(HKEY parent, LPCSTR subKey, REGSAM access) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyEx(parent, subKey, 0, access, &key);
  return result == ERROR_SUCCESS ? keep(key) : result;
}

LONG TRegKey::Create(HKEY parent, LPCSTR subKey, LPSTR keyClass, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, LPDWORD disposition) {
  HKEY key = nullptr;
  DWORD got = 0;
  LONG result = RegCreateKeyEx(parent, subKey, 0, keyClass, options, access, security, &key, &got);
  // Stored on failure too; got starts at 0, so the caller never receives an uninitialised number.
  if (disposition) *disposition = got;
  return result == ERROR_SUCCESS ? keep(key) : result;
}

// Room for four bytes only: a longer value fails with ERROR_MORE_DATA. The stored type is not
// checked, so a caller who cares must pass type and test it.
LONG TRegKey::QueryValue(DWORD& value, LPCSTR valueName, DWORD* type) {
  DWORD count = sizeof(DWORD);
  return RegQueryValueEx(m_hKey, valueName, nullptr, type, reinterpret_cast<LPBYTE>(&value), &count);
}

LONG TRegKey::QueryValue(LPBYTE data, DWORD* count, LPCSTR valueName, DWORD* type) {
  return RegQueryValueEx(m_hKey, valueName, nullptr, type, data, count);
}

LONG TRegKey::QueryValue(LPSTR text, LPCSTR valueName, DWORD* count, DWORD* type) {
  // Only the key's default value, asked for as REG_EXPAND_SZ, is expanded.
  const bool expand = type && *type == REG_EXPAND_SZ && !valueName;
  // The query overwrites *type with the stored type, which is why the caller's request is tested
  // before it.
  LONG result = RegQueryValueEx(m_hKey, valueName, nullptr, type, reinterpret_cast<LPBYTE>(text), count);
  if (!expand || !text || result != ERROR_SUCCESS || !std::memchr(text, '%', *count)) return result;
  // Registry text may lack its closing zero, so the length is bounded by the bytes read.
  std::string raw(text, strnlen(text, *count));
  // With no room given, the call only returns the size it needs.
  DWORD needed = ExpandEnvironmentStrings(raw.c_str(), nullptr, 0);
  std::vector<char> expanded(needed + 1, '\0');
  ExpandEnvironmentStrings(raw.c_str(), expanded.data(), needed);
  // The expanded text is cut to the size of the stored text.
  std::memcpy(text, expanded.data(), std::min<size_t>(*count, expanded.size()));
  // Restores the end of the text after a cut. A stored "%TEMP%" takes 7 bytes with its zero;
  // expanded to "C:\Temp" it would need 8, so the caller gets "C:\Tem".
  if (*count > 0) text[*count - 1] = '\0';
  return result;
}

LONG TRegKey::QueryValue(CString& text, LPCSTR valueName, DWORD* type) {
  DWORD size = 0;
  // The sizing query works on a copy of the type, or it would overwrite the caller's REG_EXPAND_SZ
  // request before the real read tests it.
  DWORD firstType = type ? *type : 0;
  if (QueryValue(static_cast<LPSTR>(nullptr), valueName, &size, type ? &firstType : nullptr) != ERROR_SUCCESS)
    size = 0;
  LPSTR buffer = text.GetBufferSetLength(static_cast<int>(size));
  LONG result = QueryValue(buffer, valueName, &size, type);
  // Cuts the string at the first zero, so the stored terminator does not count towards its length.
  text.ReleaseBuffer(static_cast<int>(strnlen(buffer, size)));
  return result;
}

LONG TRegKey::SetValue(DWORD value, LPCSTR valueName) {
  return RegSetValueEx(m_hKey, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG TRegKey::SetValue(const BYTE* data, DWORD count, LPCSTR valueName) {
  return RegSetValueEx(m_hKey, valueName, 0, REG_BINARY, data, count);
}

LONG TRegKey::SetValue(LPCSTR text, LPCSTR valueName) {
  // The extra byte stores the closing zero with the text. The text must not be null, as its length
  // is measured here.
  return RegSetValueEx(m_hKey, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
}

LONG TRegKey::SetKeyValue(LPCSTR subKey, LPCSTR text, LPCSTR valueName) {
  TRegKey key;
  // Creates the subkey if it is absent; the local key closes itself on return.
  LONG result = key.Create(m_hKey, subKey);
  if (result != ERROR_SUCCESS) return result;
  return key.SetValue(text, valueName);
}

LONG TRegKey::EnumKey(DWORD index, LPSTR name, LPDWORD nameLength, LPSTR keyClass, LPDWORD classLength) {
  return RegEnumKeyEx(m_hKey, index, name, nameLength, nullptr, keyClass, classLength, nullptr);
}

LONG TRegKey::EnumKey(DWORD index, CString& name, CString& keyClass) {
  DWORD nameLength = 0, classLength = 0;
  // Only a hint for the buffer sizes, so its result is ignored; the minimums below apply when it
  // yields nothing.
  RegEnumKeyEx(m_hKey, index, nullptr, &nameLength, nullptr, nullptr, &classLength, nullptr);
  if (nameLength == 0) nameLength = 255;
  if (classLength < 32) classLength = 32;
  std::vector<char> nameBuffer(nameLength + 1, '\0'), classBuffer(classLength + 1, '\0');
  DWORD nameSize = nameLength + 1, classSize = classLength + 1;
  LONG result = RegEnumKeyEx(m_hKey, index, nameBuffer.data(), &nameSize, nullptr, classBuffer.data(), &classSize,
                             nullptr);
  // The buffers start filled with zeros, so a failed call that writes nothing gives empty strings.
  name = nameBuffer.data();
  keyClass = classBuffer.data();
  return result;
}

LONG TRegKey::EnumValue(DWORD index, LPSTR name, LPDWORD nameLength, LPBYTE data, LPDWORD dataLength) {
  return RegEnumValue(m_hKey, index, name, nameLength, nullptr, nullptr, data, dataLength);
}

LONG TRegKey::EnumValue(DWORD index, CString& name, CString& data) {
  DWORD nameLength = 0, dataLength = 0;
  RegEnumValue(m_hKey, index, nullptr, &nameLength, nullptr, nullptr, nullptr, &dataLength);
  if (nameLength == 0) nameLength = 256;
  std::vector<char> nameBuffer(nameLength + 1, '\0');
  // The additional zero byte is not offered to the call, so data stored without a terminator still
  // ends as a C text.
  std::vector<BYTE> dataBuffer(dataLength + 1, 0);
  DWORD nameSize = nameLength + 1, dataSize = dataLength;
  LONG result =
      RegEnumValue(m_hKey, index, nameBuffer.data(), &nameSize, nullptr, nullptr, dataBuffer.data(), &dataSize);
  name = nameBuffer.data();
  data = reinterpret_cast<const char*>(dataBuffer.data());
  return result;
}

LONG TRegKey::EnumValue(DWORD index, LPSTR name, LPDWORD nameLength, DWORD& value) {
  DWORD count = sizeof(DWORD);
  return RegEnumValue(m_hKey, index, name, nameLength, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &count);
}

LONG TRegKey::RecurseDeleteKey(LPCSTR subKey) {
  TRegKey key;
  LONG result = key.Open(m_hKey, subKey, KEY_READ | KEY_WRITE);
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    char name[256];
    DWORD size = sizeof name;
    // Index 0 every time: deleting a subkey moves the next one to the front, and a rising index
    // would skip some.
    if (RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    result = key.RecurseDeleteKey(name);
    // Going on would find the same undeletable subkey at index 0 forever. Subkeys deleted before
    // it stay deleted.
    if (result != ERROR_SUCCESS) return result;
  }
  // Lets go of this handle before the key is deleted; RegDeleteKey also needs the subkeys gone,
  // hence the loop above.
  key.Close();
  return RegDeleteKey(m_hKey, subKey);
}

LONG TRegKey::TreeReplace(const CString& prefix, const CString& replacement) {
  CString name, data;
  for (DWORD i = 0;; ++i) {
    // Here data merely receives the subkey's class, which is not used.
    LONG result = EnumKey(i, name, data);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) continue;
    TRegKey child;
    if (child.Open(m_hKey, name, KEY_READ | KEY_WRITE) == ERROR_SUCCESS) child.TreeReplace(prefix, replacement);
  }
  const int length = prefix.GetLength();
  for (DWORD i = 0;; ++i) {
    LONG result = EnumValue(i, name, data);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) continue;
    // Data is tested before the name, so a value matching in both has only its data changed. With
    // prefix "C:\Old" and replacement "D:\New", "C:\Old\a" becomes "D:\New\a".
    if (data.Left(length) == prefix) {
      SetValue(replacement + data.Mid(length), name);
    } else if (name.Left(length) == prefix) {
      // A value is renamed by deleting it and writing it anew. Deleting first matters if both
      // prefixes are equal: the other order would remove the value just written.
      DeleteValue(name);
      SetValue(data, replacement + name.Mid(length));
    }
  }
  return 0;
}
