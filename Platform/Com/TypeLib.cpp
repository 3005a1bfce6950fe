// Type libraries: the descriptions servers declare, their registration under HKCR "TypeLib" and LoadRegTypeLib.
#include "Platform/Com/TypeLib.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/Guid.h"
#include "Platform/Win32/Registry.h"

namespace tomelo::com {
namespace {

// Keeps a process-wide list of the type library descriptions a server declares, and maintains the
// registry keys that record a library by id and version. A description enters the list in its
// constructor and leaves it in its destructor; both, like the search in FindTypeLib, hold the same
// mutex. The registry functions do not consult that list: RegisterTypeLib writes from the
// description it is handed, while loading and unregistering go by id and version. They share the
// path builders, so they address the same keys.
std::mutex& tableLock() {
  static std::mutex lock;
  return lock;
}
std::vector<const TypeLibDescription*>& table() {
  // Built on first use, so a description that is a static object of another source file can add
  // itself whatever the initialization order. Being complete before that description's constructor
  // ends, the list is also destroyed after it.
  static std::vector<const TypeLibDescription*> descriptions;
  return descriptions;
}

std::string libraryKey(REFGUID libid) { return "TypeLib\\" + guidToString(libid); }
std::string versionKey(REFGUID libid, WORD major, WORD minor) {
  return libraryKey(libid) + "\\" + std::to_string(major) + "." + std::to_string(minor);
}

bool setDefault(const std::string& path, const char* text) {
  // The size counts the terminating null: "0" is written as 2 bytes.
  return RegSetValue(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, text, DWORD(strlen(text) + 1)) == ERROR_SUCCESS;
}

// A key already gone is no failure.
bool deleteTree(const std::string& path) {
  const LSTATUS rc = RegDeleteTree(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool hasSubkeys(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  // A key that cannot be opened counts as having no subkeys.
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char name[512];
  const bool any = RegEnumKey(key, 0, name, sizeof name) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

// Created with one reference, which LoadRegTypeLib passes to its caller. The last Release deletes
// the object, so it has to come from new.
struct RegisteredLibrary final : ITypeLib {
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_ITypeLib) return E_NOINTERFACE;
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  ULONG refs = 1;
};

}  // namespace

// Keeps the pointer to the text, not a copy, so the text must outlive the description.
TypeLibDescription::TypeLibDescription(REFGUID id, WORD mj, WORD mn, const char* text)
    : libid(id), major(mj), minor(mn), name(text) {
  std::lock_guard<std::mutex> guard(tableLock());
  table().push_back(this);
}

TypeLibDescription::~TypeLibDescription() {
  std::lock_guard<std::mutex> guard(tableLock());
  std::erase(table(), this);
}

const TypeLibDescription* FindTypeLib(REFGUID libid) {
  std::lock_guard<std::mutex> guard(tableLock());
  // The version plays no part: of two descriptions with one id, the first constructed is returned.
  for (const TypeLibDescription* d : table())
    if (d->libid == libid) return d;
  return nullptr;
}

HRESULT RegisterTypeLib(const TypeLibDescription& library, const char* modulePath, const char* helpDir) {
  const std::string version = versionKey(library.libid, library.major, library.minor);
  // Stops at the first value that fails; keys written before it stay in place.
  const bool written = setDefault(version, library.name ? library.name : "") &&
                       setDefault(version + "\\FLAGS", "0") &&
                       setDefault(version + "\\0\\linux64", modulePath ? modulePath : "") &&
                       (!helpDir || setDefault(version + "\\HELPDIR", helpDir));
  return written ? S_OK : TYPE_E_REGISTRYACCESS;
}

}  // namespace tomelo::com

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib** library) {
  if (!library) return E_POINTER;
  *library = nullptr;
  HKEY key = nullptr;
  // Opened just to learn whether the version is registered; nothing is read from it.
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, tomelo::com::versionKey(libid, major, minor).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return TYPE_E_LIBNOTREGISTERED;
  RegCloseKey(key);
  *library = new tomelo::com::RegisteredLibrary;
  return S_OK;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, int) {
  using namespace tomelo::com;
  HKEY key = nullptr;
  const std::string version = versionKey(libid, major, minor);
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return TYPE_E_LIBNOTREGISTERED;
  RegCloseKey(key);
  if (!deleteTree(version)) return TYPE_E_REGISTRYACCESS;
  const std::string library = libraryKey(libid);
  // Tested after the version is gone. With 1.0 and 2.0 registered, removing 1.0 still finds 2.0
  // and keeps the library's key; removing 2.0 then takes it away too.
  if (!hasSubkeys(HKEY_CLASSES_ROOT, library) && !deleteTree(library)) return TYPE_E_REGISTRYACCESS;
  return S_OK;
}
