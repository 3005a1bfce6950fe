// Activation of classes: ProgIDs and class objects through the registry, and the cache of loaded server modules.
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/Threads.h"

using namespace tomelo::com;

namespace {

// ---- Registry reads ----

// The default value (or the named one) of HKCR\<path> as text; nothing when the key or value is missing.
std::optional<std::string> readClassesText(const std::string& path, const char* valueName = nullptr) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> out;
  if (RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::string text(size, '\0');
    if (RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS) {
      text.resize(std::min<size_t>(size, text.size()));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      out = text;
    }
  }
  RegCloseKey(key);
  return out;
}

bool classesKeyExists(const std::string& path) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// ---- Paths ----

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// A registered path is loaded only when it is absolute and, symbolic links and ".." resolved, lies in
// the program folder or below it: the registry is shared, and must not make the program run code from
// anywhere else.
HRESULT checkServerPath(const std::string& path, std::string& resolved) {
  if (path.empty() || path[0] != '/') return E_ACCESSDENIED;
  std::string folder = realPath(programFolder());
  if (folder.empty()) return E_ACCESSDENIED;
  resolved = realPath(path);
  if (resolved.empty()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  if (folder != "/") folder += '/';
  if (resolved.compare(0, folder.size(), folder) != 0) return E_ACCESSDENIED;
  return S_OK;
}

// ---- Where classes are served ----

// The checked server path of each class activated, for as long as the classes root is unchanged and the program
// folder the same: activations repeat a few classes (a protocol and a cache per resource a page reads), and each
// registry read is a query of its database. Only found servers are kept, so a class registered later is seen.
struct ServedClasses {
  std::mutex lock;
  HANDLE changed = nullptr;  // set by the registry when the classes root changes
  bool watched = false;
  std::string folder;
  std::map<std::string, std::string> paths;  // by the CLSID's text
};

ServedClasses& servedClasses() {
  static ServedClasses* s = new ServedClasses;  // activations run to the end of the process
  return *s;
}

// The kept path of the class, after dropping the table when the root or the folder changed; the caller holds
// the lock.
const std::string* keptPath(ServedClasses& s, const std::string& key, const std::string& folder) {
  if (!s.changed) s.changed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!s.changed) return nullptr;
  if (!s.watched || WaitForSingleObject(s.changed, 0) != WAIT_TIMEOUT || s.folder != folder) {
    s.paths.clear();
    s.folder = folder;
    ResetEvent(s.changed);
    s.watched = RegNotifyChangeKeyValue(HKEY_CLASSES_ROOT, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                        s.changed, TRUE) == ERROR_SUCCESS;
  }
  auto it = s.paths.find(key);
  return it == s.paths.end() ? nullptr : &it->second;
}

// ---- Loaded servers ----

// Modules are loaded as LoadLibrary loads them, so that their handles serve GetProcAddress and the
// resource calls alike.
HMODULE loadModule(const std::string& path) { return LoadLibraryEx(path.c_str(), nullptr, 0); }
void* moduleSymbol(HMODULE module, const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); }
void freeModule(HMODULE module) { FreeLibrary(module); }

struct Server {
  HMODULE module = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
  int busy = 0;  // calls into the module under way; it is not freed meanwhile
};

struct ServerCache {
  // Recursive: loading a module runs its constructors, which may activate other classes.
  std::recursive_mutex lock;
  std::map<std::string, Server> byPath;  // servers loaded for activation, by resolved path
  std::map<HMODULE, int> autoFree;      // CoLoadLibrary loads left to CoFreeUnusedLibraries
};

ServerCache& cache() {
  static ServerCache* c = new ServerCache;  // never destroyed: modules stay loaded to the end of the process
  return *c;
}

HRESULT loadServer(const std::string& path, Server*& out) {
  ServerCache& c = cache();
  auto it = c.byPath.find(path);
  if (it != c.byPath.end()) {
    out = &it->second;
    return S_OK;
  }
  HMODULE module = loadModule(path);
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  Server s;
  s.module = module;
  s.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(moduleSymbol(module, "DllGetClassObject"));
  s.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(moduleSymbol(module, "DllCanUnloadNow"));
  if (!s.getClassObject) {
    freeModule(module);
    return CO_E_ERRORINDLL;
  }
  out = &c.byPath.emplace(path, s).first->second;
  return S_OK;
}

std::string clsidKey(REFCLSID clsid) { return "CLSID\\" + guidToString(clsid); }

// The server path of the class as checked against the program folder: read from the registry, or kept from the
// last activation while nothing changed.
HRESULT serverPathOf(REFCLSID clsid, std::string& resolved) {
  const std::string key = clsidKey(clsid);
  const std::string folder = programFolder();
  ServedClasses& s = servedClasses();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (const std::string* kept = keptPath(s, key, folder)) {
      resolved = *kept;
      return S_OK;
    }
  }
  std::optional<std::string> path = readClassesText(key + "\\InprocServer32");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  HRESULT hr = checkServerPath(*path, resolved);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> g(s.lock);
  // Kept only when nothing changed since the table was last checked: a change meanwhile may be this class's.
  if (s.watched && s.folder == folder && WaitForSingleObject(s.changed, 0) == WAIT_TIMEOUT) s.paths[key] = resolved;
  return S_OK;
}

struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
};

struct ClassTable {
  std::mutex lock;
  DWORD nextCookie = 1;
  std::vector<RegisteredClass> rows;  // newest last
};

ClassTable& classTable() {
  static ClassTable* t = new ClassTable;  // filled by static constructors of other libraries: never destroyed
  return *t;
}

// The newest registered class object of clsid with a reference, or null.
IUnknown* findRegisteredClass(REFCLSID clsid) {
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto it = t.rows.rbegin(); it != t.rows.rend(); ++it)
    if (IsEqualGUID(it->clsid, clsid)) {
      it->object->AddRef();
      return it->object;
    }
  return nullptr;
}

}  // namespace

namespace tomelo::com {

std::string programFolder() { return tomelo::win32::ProgramFolder(); }

HRESULT registerServerModule(const std::string& path, bool doRegister) {
  HMODULE module = loadModule(path);
  if (!module) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  auto entry = reinterpret_cast<LPFNREGISTERSERVER>(
      moduleSymbol(module, doRegister ? "DllRegisterServer" : "DllUnregisterServer"));
  HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  freeModule(module);
  return hr;
}

}  // namespace tomelo::com

STDAPI CoGetClassObject(REFCLSID clsid, DWORD clsContext, LPVOID, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!comUsableOnThisThread()) return CO_E_NOTINITIALIZED;
  if (!(clsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  if (IUnknown* registered = findRegisteredClass(clsid)) {
    HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }
  std::string resolved;
  HRESULT hr = serverPathOf(clsid, resolved);
  if (FAILED(hr)) return hr;

  ServerCache& c = cache();
  Server* server;
  {
    std::lock_guard<std::recursive_mutex> g(c.lock);
    hr = loadServer(resolved, server);
    if (FAILED(hr)) return hr;
    ++server->busy;
  }
  hr = server->getClassObject(clsid, riid, ppv);  // outside the lock: the server may activate other classes
  std::lock_guard<std::recursive_mutex> g(c.lock);
  --server->busy;
  return hr;
}

STDAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD clsContext, DWORD, LPDWORD cookie) {
  if (!classObject || !cookie) return E_INVALIDARG;
  *cookie = 0;
  if (!(clsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return E_INVALIDARG;
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> g(t.lock);
  classObject->AddRef();
  *cookie = t.nextCookie++;
  t.rows.push_back({*cookie, clsid, classObject});
  return S_OK;
}

STDAPI CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    ClassTable& t = classTable();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.rows.begin(); it != t.rows.end(); ++it)
      if (it->cookie == cookie) {
        object = it->object;
        t.rows.erase(it);
        break;
      }
  }
  if (!object) return E_INVALIDARG;
  object->Release();  // outside the lock: the last release may run any code
  return S_OK;
}

STDAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, clsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

STDAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::string name = toUtf8(progId);
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  // CurVer leads from a version-independent ProgID to the current one; a few steps at most, since the
  // registry may hold a loop.
  for (int step = 0; step < 8; ++step) {
    std::optional<std::string> next = readClassesText(name + "\\CurVer");
    if (!next || next->empty() || next->find('\\') != std::string::npos || !classesKeyExists(*next + "\\CLSID")) break;
    name = *next;
  }
  std::optional<std::string> text = readClassesText(name + "\\CLSID");
  std::optional<GUID> g = text ? guidFromString(*text) : std::nullopt;
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

STDAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  std::optional<std::string> text = readClassesText(clsidKey(clsid) + "\\ProgID");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  std::u16string wide = toUtf16(*text);
  *progId = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!*progId) return E_OUTOFMEMORY;
  std::copy(wide.begin(), wide.end(), *progId);
  (*progId)[wide.size()] = 0;
  return S_OK;
}

STDAPI_(HINSTANCE) CoLoadLibrary(LPOLESTR name, BOOL autoFree) {
  if (!name) return nullptr;
  HMODULE module = loadModule(toUtf8(name));
  if (module && autoFree) {
    std::lock_guard<std::recursive_mutex> g(cache().lock);
    ++cache().autoFree[module];
  }
  return module;
}

STDAPI_(void) CoFreeLibrary(HINSTANCE module) {
  if (!module) return;
  {
    std::lock_guard<std::recursive_mutex> g(cache().lock);
    auto it = cache().autoFree.find(module);
    if (it != cache().autoFree.end() && --it->second == 0) cache().autoFree.erase(it);
  }
  freeModule(module);
}

STDAPI_(void) CoFreeUnusedLibraries() {
  ServerCache& c = cache();
  std::lock_guard<std::recursive_mutex> g(c.lock);
  for (auto it = c.byPath.begin(); it != c.byPath.end();) {
    Server& s = it->second;
    if (s.busy == 0 && s.canUnloadNow && s.canUnloadNow() == S_OK) {
      freeModule(s.module);
      it = c.byPath.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = c.autoFree.begin(); it != c.autoFree.end();) {
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(moduleSymbol(it->first, "DllCanUnloadNow"));
    if (canUnload && canUnload() == S_OK) {
      for (int i = 0; i < it->second; ++i) freeModule(it->first);
      it = c.autoFree.erase(it);
    } else {
      ++it;
    }
  }
}

STDAPI_(void) CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }
