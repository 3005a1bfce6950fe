// Module states, the registered extension libraries and the class library's string loading.
#include "Platform/Mfc/ModuleState.h"

#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Decides which module a resource or string comes from. Each thread works in a module state of its
// own choosing or in the application's, and that state supplies the application object and the
// handles. Extension libraries add and remove themselves in one process-wide list guarded by a
// lock. Lookups copy that list, build a search order from the thread's state, the libraries and
// the language library, and probe the modules in turn; CString::LoadString sits on top and grows
// its buffer until the text fits.
IMPLEMENT_DYNAMIC(CDynLinkLibrary, CObject)

namespace {

// Null means the thread has chosen no state, and AfxGetModuleState then falls back to the
// application's.
thread_local AFX_MODULE_STATE* tCurrentState = nullptr;

std::mutex& LibraryLock() {
  static std::mutex m;
  return m;
}
// Registered libraries, the most recently registered first.
std::vector<CDynLinkLibrary*>& Libraries() {
  static std::vector<CDynLinkLibrary*> list;
  return list;
}

// Callers walk a copy, so the lock is not held while they load resources or delete libraries. The
// copy holds plain pointers and does not keep a library alive.
std::vector<CDynLinkLibrary*> LibrariesSnapshot() {
  std::lock_guard<std::mutex> lock(LibraryLock());
  return Libraries();
}

}  // namespace

AFX_MODULE_STATE* AfxGetAppModuleState() {
  // Built once, on first use, and held by pointer, so no static destructor takes it away while
  // other modules shut down.
  static AFX_MODULE_STATE* const state = [] {
    auto* s = new AFX_MODULE_STATE;
    s->m_hCurrentInstanceHandle = GetModuleHandle(nullptr);
    s->m_hCurrentResourceHandle = s->m_hCurrentInstanceHandle;
    return s;
  }();
  return state;
}

AFX_MODULE_STATE* AfxGetModuleState() { return tCurrentState ? tCurrentState : AfxGetAppModuleState(); }

namespace tomelo::mfc {

// Returns the raw previous pointer, null included, so that nested switches can each put back
// exactly what they found.
AFX_MODULE_STATE* SetThreadModuleState(AFX_MODULE_STATE* state) {
  AFX_MODULE_STATE* previous = tCurrentState;
  tCurrentState = state;
  return previous;
}

AFX_MODULE_STATE* MakeModuleState(const void* addressInModule) {
  auto* s = new AFX_MODULE_STATE;
  HMODULE module = nullptr;
  // The address identifies the shared library that contains it. The lookup leaves the reference
  // count alone, so holding a state does not keep that library loaded.
  if (GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                        static_cast<LPCSTR>(addressInModule), &module))
    s->m_hCurrentInstanceHandle = module;
  s->m_hCurrentResourceHandle = s->m_hCurrentInstanceHandle;
  s->m_bDLL = s->m_hCurrentInstanceHandle != GetModuleHandle(nullptr);
  return s;
}

}  // namespace tomelo::mfc

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

LPCSTR AfxGetAppName() {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  if (s->m_lpszCurrentAppName) return s->m_lpszCurrentAppName;
  return s->m_pCurrentWinApp ? s->m_pCurrentWinApp->m_pszAppName : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }

HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

void AfxSetResourceHandle(HINSTANCE resource) { AfxGetModuleState()->m_hCurrentResourceHandle = resource; }

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  // A repeated call succeeds but keeps the handles of the first; only AfxTermExtensionModule lets
  // new ones in.
  if (state.bInitialized) return TRUE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all) {
  // Each delete runs a destructor that takes the lock and erases from the live list, so this loop
  // must use the snapshot and must not hold the lock.
  for (CDynLinkLibrary* library : LibrariesSnapshot())
    if (all || library->m_hModule == state.hModule) delete library;
  state.bInitialized = FALSE;
}

// The handles are copied here, so the state has to be initialized before the library is
// constructed.
CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system) {
  std::lock_guard<std::mutex> lock(LibraryLock());
  Libraries().insert(Libraries().begin(), this);
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE module, HINSTANCE resource)
    : m_hModule(module), m_hResource(resource), m_bSystem(FALSE) {
  std::lock_guard<std::mutex> lock(LibraryLock());
  Libraries().insert(Libraries().begin(), this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard<std::mutex> lock(LibraryLock());
  auto& list = Libraries();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

namespace {

// The modules in the order the class library searches them for a resource.
std::vector<HINSTANCE> SearchOrder() {
  std::vector<HINSTANCE> order;
  if (HINSTANCE own = AfxGetResourceHandle()) order.push_back(own);
  const auto libraries = LibrariesSnapshot();
  // Two passes put ordinary libraries ahead of system ones, each group keeping its newest-first
  // order. The negations make any nonzero m_bSystem count as true.
  for (bool system : {false, true})
    for (CDynLinkLibrary* library : libraries)
      if (!library->m_bSystem == !system && library->m_hResource) order.push_back(library->m_hResource);
  if (HINSTANCE lang = AfxGetAppModuleState()->m_appLangDLL) order.push_back(lang);
  return order;
}

}  // namespace

HINSTANCE AfxFindStringResourceHandle(UINT id) {
  // Room for one character and the terminator is enough to tell a non-empty string from a missing
  // one.
  char probe[2];
  for (HINSTANCE module : SearchOrder())
    if (LoadString(module, id, probe, sizeof probe) > 0) return module;
  return nullptr;
}

int AfxLoadString(UINT id, LPSTR buffer, UINT max) {
  if (!buffer || max == 0) return 0;
  buffer[0] = '\0';
  HINSTANCE module = AfxFindStringResourceHandle(id);
  if (!module) return 0;
  return LoadString(module, id, buffer, static_cast<int>(std::min<UINT>(max, INT32_MAX)));
}

// A string cut by the buffer fills it to the last byte, so a result leaving two or fewer
// bytes free is read again into a larger buffer until it is whole.
BOOL CString::LoadString(UINT id) {
  char small[256];
  int length = AfxLoadString(id, small, sizeof small);
  // A length of 253 leaves 3 bytes and is accepted; 254 leaves 2 and is read again. An id that is
  // not found gives length 0, so the string becomes empty and the result is FALSE.
  if (static_cast<int>(sizeof small) - length > 2) {
    *this = small;
    return length > 0;
  }
  for (int size = 512;; size += 256) {
    length = AfxLoadString(id, GetBuffer(size - 1), static_cast<UINT>(size));
    if (size - length > 2) break;
  }
  ReleaseBuffer(-1);
  return length > 0;
}

HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type) {
  for (HINSTANCE module : SearchOrder())
    if (FindResource(module, name, type)) return module;
  return AfxGetResourceHandle();
}

BOOL AfxIsValidString(LPCSTR text, int) { return text != nullptr; }
BOOL AfxIsValidString(LPCWSTR text, int) { return text != nullptr; }
BOOL AfxIsValidAddress(const void* address, UINT_PTR, BOOL) { return address != nullptr; }
