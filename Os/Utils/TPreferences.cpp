// Preference sections under the application's key and the program-wide cache of their values.
#include "Os/Utils/TPreferences.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"

// Reads and writes named registry values and remembers them in one map for the whole process,
// keyed by section and name. A cached getter asks the map first, then the matching read method,
// and stores what that finds; a setter changes the map and then the registry. Each registry access
// opens its section through GetSectionKey and closes it by a KeyCloser at the end of the scope.
// The map owns its value objects, which Remove and Purge delete.
std::map<std::string, TValPreference*> TPreferences::fValPreferencesCache;

namespace {

// Filler value for a section known to exist; SectionExist looks only for the entry, not at this
// number.
const int kSectionMark = 999;

// Closes a registry key at the end of a scope.
struct KeyCloser {
  // May be null, so the result of a failed open can be put here directly and tested afterwards.
  HKEY key;
  ~KeyCloser() {
    if (key) RegCloseKey(key);
  }
};

TValPreference::ETypeValPref kindOf(DWORD registryType) {
  switch (registryType) {
    case REG_DWORD:
      return TValPreference::eInt;
    case REG_BINARY:
      return TValPreference::eBinary;
    // Any other registry type, REG_EXPAND_SZ for instance, is treated as text.
    default:
      return TValPreference::eString;
  }
}

}  // namespace

// Hands out a new array that the caller must delete[]. Even an empty value gets one byte, so a
// null pointer means that no data is held.
void TValPreferenceBin::Get(BYTE** data, UINT* length) {
  *data = nullptr;
  if (m_data) {
    *data = new BYTE[m_length ? m_length : 1];
    std::memcpy(*data, m_data, m_length);
  }
  if (length) *length = m_length;
}

void TValPreferenceBin::Set(const BYTE* data, UINT length) {
  // The old buffer goes first, so data must not point into it.
  delete[] m_data;
  m_data = new (std::nothrow) BYTE[length ? length : 1];
  // A failed allocation leaves an empty value with length 0, not a stale length beside a null
  // pointer.
  if (!m_data) {
    m_length = 0;
    return;
  }
  m_length = length;
  // Null data asks for a value of the given length filled with zeros.
  if (data)
    std::memcpy(m_data, data, length);
  else
    std::memset(m_data, 0, length);
}

std::string TPreferences::cacheKey(LPCSTR name) const { return std::string((LPCSTR)m_section) + (name ? name : ""); }

HKEY TPreferences::GetAppRegistryKey() {
  // Switches to the application's module state, so that AfxGetApp finds the application object
  // even when the call comes from a DLL.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CWinApp* app = AfxGetApp();
  // Both names are parts of the key path, so without either there is no key to open.
  if (!app || !app->m_pszRegistryKey || !app->m_pszProfileName) return nullptr;
  const REGSAM access = m_readOnly ? KEY_READ : KEY_READ | KEY_WRITE;
  HKEY software = nullptr, company = nullptr, profile = nullptr;
  if (RegOpenKeyEx(m_readOnly ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, "Software", 0, access, &software) !=
      ERROR_SUCCESS)
    return nullptr;
  KeyCloser closeSoftware{software};
  DWORD disposition = 0;
  if (RegCreateKeyEx(software, app->m_pszRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                     nullptr, &company, &disposition) != ERROR_SUCCESS)
    return nullptr;
  KeyCloser closeCompany{company};
  if (RegCreateKeyEx(company, app->m_pszProfileName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                     nullptr, &profile, &disposition) != ERROR_SUCCESS)
    return nullptr;
  // The one handle left open, which the caller must close. It stays valid although its parent keys
  // are closed on return.
  return profile;
}

// Opens the section and creates it only when opening failed and create is set. The caller closes
// the returned key.
HKEY TPreferences::GetSectionKey(LPCSTR section, bool create) {
  HKEY app = GetAppRegistryKey();
  if (!app) return nullptr;
  KeyCloser closeApp{app};
  const REGSAM access = m_readOnly ? KEY_READ : KEY_READ | KEY_WRITE;
  HKEY key = nullptr;
  if (RegOpenKeyEx(app, section, 0, access, &key) == ERROR_SUCCESS) return key;
  if (!create) return nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(app, section, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, &disposition) !=
      ERROR_SUCCESS)
    return nullptr;
  return key;
}

long TPreferences::readInt(LPCSTR name, int& value) {
  // Passing true means that even a read creates a missing section; the other read methods do the
  // same.
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return 1;
  // Reads into a local, so a failure leaves the caller's value unchanged. A stored value longer
  // than an int does not fit and counts as a failure.
  int read = 0;
  DWORD size = sizeof read;
  if (RegQueryValueEx(key.key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&read), &size) != ERROR_SUCCESS)
    return 1;
  value = read;
  return 0;
}

long TPreferences::readString(LPCSTR name, CString& value) {
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return 1;
  DWORD size = 0;
  if (RegQueryValueEx(key.key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return 1;
  // Registry text may be stored without its terminator; the extra zero byte ends it in any case.
  std::vector<char> buffer(size + 1, '\0');
  if (RegQueryValueEx(key.key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return 1;
  value = buffer.data();
  return 0;
}

long TPreferences::readBinary(LPCSTR name, BYTE** data, UINT* length) {
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return 1;
  DWORD size = 0;
  // The first query only asks for the size, so that the buffer can be made to fit.
  LONG result = RegQueryValueEx(key.key, name, nullptr, nullptr, nullptr, &size);
  if (length) *length = size;
  if (result != ERROR_SUCCESS) return 1;
  *data = new BYTE[size ? size : 1];
  // If the value cannot be fetched after all, the array is freed and the pointer cleared, so the
  // caller has nothing to release.
  if (RegQueryValueEx(key.key, name, nullptr, nullptr, *data, &size) != ERROR_SUCCESS) {
    delete[] *data;
    *data = nullptr;
    return 1;
  }
  return 0;
}

TValPreference::ETypeValPref TPreferences::readType(LPCSTR name) {
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return TValPreference::eNoValue;
  DWORD type = 0;
  if (RegQueryValueEx(key.key, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return TValPreference::eNoValue;
  return kindOf(type);
}

// The two modes differ on failure: an uncached read leaves value as it was, a cached one sets it
// to 0. A preset default therefore survives only the uncached read, and after a cached one the
// result must be checked. An uncached read does not update the map.
long TPreferences::GetInt(LPCSTR name, int& value, bool cached) {
  if (!cached) return readInt(name, value);
  auto found = fValPreferencesCache.find(cacheKey(name));
  if (found != fValPreferencesCache.end()) {
    found->second->Get(value);
    return 0;
  }
  int read = 0;
  if (readInt(name, read) != 0) {
    value = 0;
    return 1;
  }
  // Only successful reads are stored, so a missing value is looked up again on the next call and
  // is found once it exists.
  fValPreferencesCache[cacheKey(name)] = new TValPreferenceInt(read);
  value = read;
  return 0;
}

long TPreferences::GetString(LPCSTR name, CString& value, bool cached) {
  if (!cached) return readString(name, value);
  auto found = fValPreferencesCache.find(cacheKey(name));
  if (found != fValPreferencesCache.end()) {
    found->second->Get(value);
    return 0;
  }
  CString read;
  if (readString(name, read) != 0) {
    value.Empty();
    return 1;
  }
  fValPreferencesCache[cacheKey(name)] = new TValPreferenceString(read);
  value = read;
  return 0;
}

// On success the caller owns the array and must delete[] it; on failure data is null.
long TPreferences::GetBinary(LPCSTR name, BYTE** data, UINT* length, bool cached) {
  *data = nullptr;
  if (!cached) return readBinary(name, data, length);
  auto found = fValPreferencesCache.find(cacheKey(name));
  if (found != fValPreferencesCache.end()) {
    found->second->Get(data, length);
    return 0;
  }
  // The cache entry needs the size even when the caller passes no length pointer.
  UINT size = 0;
  if (readBinary(name, data, &size) != 0) {
    if (length) *length = 0;
    return 1;
  }
  fValPreferencesCache[cacheKey(name)] = new TValPreferenceBin(*data, size);
  if (length) *length = size;
  return 0;
}

// Takes ownership of fresh: it becomes the entry when there is none, otherwise the existing object
// is updated in place and fresh is deleted.
template <class Write>
static long writeThroughCache(std::map<std::string, TValPreference*>& cache, const std::string& key,
                              TValPreference* fresh, Write write) {
  auto found = cache.find(key);
  if (found == cache.end()) {
    cache[key] = fresh;
  } else {
    write(found->second);
    delete fresh;
  }
  return 0;
}

// The map changes before the registry is tried, so cached reads in this process return the new
// value even when the result is 1.
long TPreferences::SetInt(LPCSTR name, int value) {
  writeThroughCache(fValPreferencesCache, cacheKey(name), new TValPreferenceInt(value),
                    [&](TValPreference* v) { v->Set(value); });
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return 1;
  return RegSetValueEx(key.key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
                 ERROR_SUCCESS
             ? 0
             : 1;
}

long TPreferences::SetString(LPCSTR name, const CString& value) {
  writeThroughCache(fValPreferencesCache, cacheKey(name), new TValPreferenceString(value),
                    [&](TValPreference* v) { v->Set(value); });
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return 1;
  // The size includes the terminator, as REG_SZ expects: three characters are written as 4 bytes.
  return RegSetValueEx(key.key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>((LPCSTR)value),
                       static_cast<DWORD>(value.GetLength() + 1)) == ERROR_SUCCESS
             ? 0
             : 1;
}

long TPreferences::SetBinary(LPCSTR name, const BYTE* data, UINT length) {
  writeThroughCache(fValPreferencesCache, cacheKey(name), new TValPreferenceBin(data, length),
                    [&](TValPreference* v) { v->Set(data, length); });
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return 1;
  return RegSetValueEx(key.key, name, 0, REG_BINARY, data, length) == ERROR_SUCCESS ? 0 : 1;
}

TValPreference::ETypeValPref TPreferences::GetType(LPCSTR name, bool cached) {
  if (!cached) return readType(name);
  auto found = fValPreferencesCache.find(cacheKey(name));
  if (found != fValPreferencesCache.end()) return found->second->GetType();
  // A type found in the registry is followed by a read of the value, which puts it in the map, so
  // the next question needs no registry access. A missing value leaves no entry.
  TValPreference::ETypeValPref type = readType(name);
  if (type == TValPreference::eInt) {
    int ignored;
    GetInt(name, ignored);
  } else if (type == TValPreference::eString) {
    CString ignored;
    GetString(name, ignored);
  } else if (type == TValPreference::eBinary) {
    BYTE* copy = nullptr;
    GetBinary(name, &copy, nullptr);
    // The copy was made only to fill the map.
    delete[] copy;
  }
  return type;
}

// The variant must be initialised, since its old content is released first. Binary and missing
// values return 1 and leave it empty.
long TPreferences::Get(LPCSTR name, VARIANT* value, bool cached) {
  VariantClear(value);
  switch (GetType(name, cached)) {
    case TValPreference::eInt: {
      int read = 0;
      GetInt(name, read);
      value->vt = VT_I4;
      value->lVal = read;
      return 0;
    }
    case TValPreference::eString: {
      CString read;
      GetString(name, read);
      value->vt = VT_BSTR;
      // The string now belongs to the variant and is freed when that is cleared.
      value->bstrVal = read.AllocSysString();
      return 0;
    }
    default:
      return 1;
  }
}

// The type already stored decides: the value is converted to it, and the caller's variant is
// changed in the process. Only when nothing is stored does the variant's own type choose between
// number and text.
long TPreferences::Set(LPCSTR name, VARIANT* value) {
  switch (GetType(name)) {
    case TValPreference::eInt: {
      // Noted before the conversion, which overwrites vt. A true boolean converts to -1 and is
      // stored as 1, while a plain integer -1 stays -1.
      const bool wasBool = value->vt == VT_BOOL;
      if (FAILED(VariantChangeType(value, value, 0, VT_I4))) return 1;
      SetInt(name, wasBool ? (value->lVal == -1 ? 1 : 0) : value->lVal);
      return 0;
    }
    case TValPreference::eString: {
      if (FAILED(VariantChangeType(value, value, 0, VT_BSTR))) return 1;
      SetString(name, CString(tomelo::com::toUtf8(value->bstrVal).c_str()));
      return 0;
    }
    // No variant type is accepted for a binary value, so an existing one is not overwritten here.
    case TValPreference::eBinary:
      return 1;
    case TValPreference::eNoValue:
      break;
  }
  switch (value->vt) {
    case VT_I2:
      SetInt(name, value->iVal);
      return 0;
    case VT_I4:
      SetInt(name, value->lVal);
      return 0;
    case VT_BSTR:
      SetString(name, CString(tomelo::com::toUtf8(value->bstrVal).c_str()));
      return 0;
    case VT_BOOL:
      if (FAILED(VariantChangeType(value, value, 0, VT_I2))) return 1;
      SetInt(name, value->iVal != 0 ? 1 : 0);
      return 0;
    // Other types are refused for a new value, although a floating-point 2.0 is accepted where a
    // number is already stored and becomes 2.
    default:
      return 1;
  }
}

bool TPreferences::Remove(LPCSTR name) {
  KeyCloser key{GetSectionKey(m_section, true)};
  if (!key.key) return false;
  bool deleted = RegDeleteValue(key.key, name) == ERROR_SUCCESS;
  // The entry is dropped even if the registry had no such value, so the next read asks the
  // registry again. The result speaks of the registry alone.
  auto found = fValPreferencesCache.find(cacheKey(name));
  if (found != fValPreferencesCache.end()) {
    delete found->second;
    fValPreferencesCache.erase(found);
  }
  return deleted;
}

int TPreferences::SectionExist(bool create) {
  const std::string key((LPCSTR)m_section);
  // Section entries use the bare section name as key. Only a positive answer is remembered, so a
  // section created later is still noticed.
  if (fValPreferencesCache.count(key)) return 1;
  HKEY section = GetSectionKey(m_section, create);
  if (!section) return 0;
  RegCloseKey(section);
  fValPreferencesCache[key] = new TValPreferenceInt(kSectionMark);
  return 1;
}

void TPreferences::Purge() {
  // The map holds plain pointers, so the objects must be deleted before clear() drops them.
  // Section entries go too, and later calls read the registry anew.
  for (auto& [key, value] : fValPreferencesCache) delete value;
  fValPreferencesCache.clear();
}
