// Module state of the class library: the application, resource handles, extension modules and string loading.
#pragma once
#include "Platform/Mfc/Object.h"
#include "Platform/Win32/WinTypes.h"

class CWinApp;
class CDynLinkLibrary;
class COccManager;

struct AFX_MODULE_STATE {
  CWinApp* m_pCurrentWinApp = nullptr;
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  LPCSTR m_lpszCurrentAppName = nullptr;
  BOOL m_bDLL = FALSE;
  BOOL m_bSystem = FALSE;
  // The application's language resource library, searched after the extension modules.
  HINSTANCE m_appLangDLL = nullptr;
  // Makes the containers and sites of controls in the module's windows; null until
  // AfxEnableControlContainer.
  COccManager* m_pOccManager = nullptr;
  // A control library's class factories (the first; each names the next), the objects they made that
  // are alive, the locks its clients hold, and whether its application object was started.
  class COleObjectFactory* m_pFactoryFirst = nullptr;
  long m_nObjectCount = 0;
  long m_nLockCount = 0;
  BOOL m_bModuleStarted = FALSE;
};

// The state of the whole application; every extension module registers with it.
AFX_MODULE_STATE* AfxGetAppModuleState();
// The state the calling thread works in: the application's unless AFX_MANAGE_STATE chose another.
AFX_MODULE_STATE* AfxGetModuleState();

namespace tomelo::mfc {
AFX_MODULE_STATE* SetThreadModuleState(AFX_MODULE_STATE* state);
AFX_MODULE_STATE* MakeModuleState(const void* addressInModule);
}  // namespace tomelo::mfc

// The state of the library (or program) that calls it. Hidden, so that each shared library
// keeps its own copy and its own record: its instance and resource handles are its own file.
[[gnu::visibility("hidden")]] inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE* const state = tomelo::mfc::MakeModuleState(reinterpret_cast<const void*>(&AfxGetStaticModuleState));
  return state;
}

// Switches the thread to a module state for the rest of the scope.
struct AFX_MAINTAIN_STATE2 {
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_pPrevious(tomelo::mfc::SetThreadModuleState(state)) {}
  ~AFX_MAINTAIN_STATE2() { tomelo::mfc::SetThreadModuleState(m_pPrevious); }
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MODULE_STATE* m_pPrevious;
};
#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 _ctlState(state)

// Null while the program has no application object: callers must cope.
CWinApp* AfxGetApp();
LPCSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resource);

struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Deletes the CDynLinkLibrary objects made for that module (all of them with `all`).
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// A library registered with the application: constructing one adds it at the head of the
// application's list, so the most recently registered library is searched first.
class CDynLinkLibrary : public CObject {
  DECLARE_DYNAMIC(CDynLinkLibrary)
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL system = FALSE);
  CDynLinkLibrary(HINSTANCE module, HINSTANCE resource);
  ~CDynLinkLibrary() override;
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

  HMODULE m_hModule;
  HMODULE m_hResource;
  BOOL m_bSystem;
};

// String loading of the class library: the current resource handle first, then the
// registered libraries from the most recent, then the language library. Copies at most
// max - 1 bytes, terminated, and returns the length; 0 and an empty buffer when no module
// has a non-empty string of that id.
int AfxLoadString(UINT id, LPSTR buffer, UINT max);
// The module whose resources hold a string of that id, or null.
HINSTANCE AfxFindStringResourceHandle(UINT id);
// The first module in the same order that holds a resource of that name and type; the
// current resource handle when none does.
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);

// The class library's pointer checks: a text or block is valid when it is not null.
BOOL AfxIsValidString(LPCSTR text, int length = -1);
BOOL AfxIsValidString(LPCWSTR text, int length = -1);
BOOL AfxIsValidAddress(const void* address, UINT_PTR bytes, BOOL readWrite = TRUE);
