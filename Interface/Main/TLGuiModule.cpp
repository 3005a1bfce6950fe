// TLGui's module: its start and stop, its object map and its COM entry points, and the window-class names.
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Main/TWizardFactory.h"
#include "Interface/Modes/TSimpleImgVwrCtrl.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/Module.h"

CComModule _Module;

namespace {

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TWizardFactory, TWizardFactory)
  OBJECT_ENTRY(CLSID_TLibraryGUI, TLibraryGUI)
END_OBJECT_MAP()

AFX_EXTENSION_MODULE extensionModule;
bool started = false;
bool startedByLoad = false;  // by DllMain: the matching detach stops it

HMODULE ownModule() {
  HMODULE module = nullptr;
  GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCSTR>(&ownModule), &module);
  return module;
}

}  // namespace

bool TLGuiStart() {
  if (started) return true;
  HMODULE module = ownModule();
  if (!module || !AfxInitExtensionModule(extensionModule, module)) return false;
  new CDynLinkLibrary(extensionModule);  // owned by the class library's list
  _Module.Init(ObjectMap, module);
  RegisterTLGuiClipboardFormats();
  TSimpleImgVwrCtrl::registerClass();  // the picture windows' control, served in process
  started = true;
  return true;
}

void TLGuiStop() {
  if (!started) return;
  started = false;
  TSimpleImgVwrCtrl::revokeClass();
  // The record may be gone already: ending another registration of this module (the resource
  // chain's) deletes every record of it. Ending ours deletes whatever is left.
  AfxTermExtensionModule(extensionModule);
  _Module.Term();
}

bool TLGuiStarted() { return started; }

const char* GetAppClassName() { return "TomeloAppClassName"; }
const char* GetPopClassName() { return "TomeloPopClassName"; }

// Called only when COM (or any LoadLibrary) brings TLGui into the process; a program that links
// it starts it itself.
extern "C" TLGUI_API BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (started) return TRUE;
    startedByLoad = TLGuiStart();
    return startedByLoad ? TRUE : FALSE;
  }
  if (reason == DLL_PROCESS_DETACH && startedByLoad) {
    startedByLoad = false;
    TLGuiStop();
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return _Module.GetLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }

// Keys already gone are no failure: unregistering twice is as good as once.
STDAPI DllUnregisterServer() {
  _Module.UnregisterServer();
  return S_OK;
}
