// Typed preferences in named sections of the application's registry key, with one program-wide cache.
#pragma once
#include <map>
#include <string>

#include "Platform/Com/Variant.h"
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/Registry.h"

// A cached value of one kind; Get and Set of another kind leave everything as it was.
class TValPreference {
 public:
  enum ETypeValPref { eNoValue = 0, eInt = 1, eString = 2, eBinary = 3 };

  explicit TValPreference(ETypeValPref type) : m_type(type) {}
  virtual ~TValPreference() = default;
  ETypeValPref GetType() const { return m_type; }

  virtual void Get(BYTE** data, UINT* length) {}
  virtual void Get(CString& value) {}
  virtual void Get(int& value) {}
  virtual void Set(const BYTE* data, UINT length) {}
  virtual void Set(const CString& value) {}
  virtual void Set(int value) {}
  virtual void Set(short value) {}

 private:
  ETypeValPref m_type;
};

class TValPreferenceInt : public TValPreference {
 public:
  explicit TValPreferenceInt(int value) : TValPreference(eInt), m_value(value) {}
  void Get(int& value) override { value = m_value; }
  void Set(int value) override { m_value = value; }

 private:
  int m_value;
};

class TValPreferenceString : public TValPreference {
 public:
  explicit TValPreferenceString(const CString& value) : TValPreference(eString), m_value(value) {}
  void Get(CString& value) override { value = m_value; }
  void Set(const CString& value) override { m_value = value; }

 private:
  CString m_value;
};

class TValPreferenceBin : public TValPreference {
 public:
  TValPreferenceBin(const BYTE* data, UINT length) : TValPreference(eBinary) { Set(data, length); }
  ~TValPreferenceBin() override { delete[] m_data; }
  TValPreferenceBin(const TValPreferenceBin&) = delete;
  TValPreferenceBin& operator=(const TValPreferenceBin&) = delete;
  void Get(BYTE** data, UINT* length) override;
  void Set(const BYTE* data, UINT length) override;

 private:
  BYTE* m_data = nullptr;
  UINT m_length = 0;
};

class TPreferences {
 public:
  TPreferences(LPCSTR section, bool readOnly = false) : m_section(section), m_readOnly(readOnly) {}
  TPreferences(const TPreferences&) = default;
  TPreferences& operator=(const TPreferences&) = default;
  virtual ~TPreferences() = default;

  // 0: found or written; 1: absent, section unavailable or write refused.
  long GetInt(LPCSTR name, int& value, bool cached = true);
  long GetString(LPCSTR name, CString& value, bool cached = true);
  // The buffer is allocated with new[] for the caller, who frees it with delete[].
  long GetBinary(LPCSTR name, BYTE** data, UINT* length, bool cached = true);
  long SetInt(LPCSTR name, int value);
  long SetString(LPCSTR name, const CString& value);
  long SetBinary(LPCSTR name, const BYTE* data, UINT length);
  long Get(LPCSTR name, VARIANT* value, bool cached = true);
  long Set(LPCSTR name, VARIANT* value);
  bool Remove(LPCSTR name);
  int SectionExist(bool create);
  static void Purge();

 protected:
  TValPreference::ETypeValPref GetType(LPCSTR name, bool cached = true);

 private:
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCSTR section, bool create);
  std::string cacheKey(LPCSTR name) const;

  long readInt(LPCSTR name, int& value);
  long readString(LPCSTR name, CString& value);
  long readBinary(LPCSTR name, BYTE** data, UINT* length);
  TValPreference::ETypeValPref readType(LPCSTR name);

  CString m_section;
  bool m_readOnly;

  // Keys are compared byte by byte, unlike the registry's names.
  static std::map<std::string, TValPreference*> fValPreferencesCache;
};
