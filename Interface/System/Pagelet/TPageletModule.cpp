// The Pagelet library's module: its start (the browser-site container manager), its type library and the COM entry points.
#include "Interface/System/Pagelet/PageletIds.h"
#include "Interface/System/Pagelet/PageletLib.h"
#include "Interface/System/Pagelet/Index/TIndexPageletCtrl.h"
#include "Interface/System/Pagelet/TChapterPageletCtrl.h"
#include "Interface/System/Pagelet/TIEControlSite.h"
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Platform/MfcWin/AfxCtl.h"

namespace {

// Starts the control library, defines the factories for its five pagelet controls and forwards the
// DLL's COM entry points to MFC. The module object and the file-scope factories are constructed
// when the DLL loads, before MFC calls InitInstance. The container manager lives from a successful
// MFC start until just before MFC's own exit. Class-object requests and unload queries switch to
// this DLL's module state first.
class TPageletModule : public COleControlModule {
 public:
  BOOL InitInstance() override {
    if (!COleControlModule::InitInstance()) return FALSE;
    m_pOccManager = new TPageletOccManager;
    // MFC keeps only the pointer. The module still owns the manager and deletes it in
    // ExitInstance.
    AfxEnableControlContainer(m_pOccManager);
    return TRUE;
  }
  int ExitInstance() override {
    // The module state must not keep a pointer to the manager deleted on the next line. A
    // different manager installed there is left alone.
    if (AfxGetModuleState()->m_pOccManager == m_pOccManager) AfxGetModuleState()->m_pOccManager = nullptr;
    delete std::exchange(m_pOccManager, nullptr);
    return COleControlModule::ExitInstance();
  }

 private:
  TPageletOccManager* m_pOccManager = nullptr;
};

TPageletModule theModule;

// A pagelet class registered as an apartment-threaded control of the library's type library.
class TPageletFactory : public COleObjectFactory {
 public:
  TPageletFactory(REFCLSID clsid, CRuntimeClass* runtimeClass, LPCSTR progId, UINT typeName, UINT bitmap)
      : COleObjectFactory(clsid, runtimeClass, TRUE, progId), m_typeName(typeName), m_bitmap(bitmap) {}
  BOOL UpdateRegistry(BOOL bRegister) override {
    // Unregistering needs only the class id and the ProgID; the type name and bitmap ids matter
    // for registering alone.
    if (!bRegister) return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
    return AfxOleRegisterControlClass(AfxGetInstanceHandle(), m_clsid, m_lpszProgID, m_typeName, m_bitmap,
                                      afxRegApartmentThreading, 0x20191, LIBID_PageletLib, 1, 0);
  }

 private:
  UINT m_typeName, m_bitmap;
};

TPageletFactory chapterFactory(CLSID_ChapterPagelet, RUNTIME_CLASS(TChapterPageletCtrl), "Tomelo.Pagelet.Chapter.1",
                               IDS_CHAPTER_PAGELET_TYPE, 0);
TPageletFactory webBrowserFactory(CLSID_WebBrowserPagelet, RUNTIME_CLASS(TWebBrowserPageletCtrl),
                                  "Tomelo.Pagelet.WebBrowser.1", IDS_PAGELET_TYPE, 2);
TPageletFactory propertyFactory(CLSID_PropertyPagelet, RUNTIME_CLASS(TPropertyPageletCtrl), "Tomelo.Pagelet.Property.1",
                                IDS_PROPERTY_PAGELET_TYPE, 4);
TPageletFactory indexFactory(CLSID_IndexPagelet, RUNTIME_CLASS(TIndexPageletCtrl), "Tomelo.Pagelet.Index.1",
                             IDS_INDEX_PAGELET_TYPE, IDB_INDEX_PAGELET_TOOLBOX);
TPageletFactory thesaurusFactory(CLSID_ThesaurusPagelet, RUNTIME_CLASS(TThesaurusPageletCtrl), "Tomelo.Pagelet.Thesaurus.1",
                                 IDS_THESAURUS_PAGELET_TYPE, IDB_THESAURUS_PAGELET_TOOLBOX);
// The library id and version 1.0 are repeated in UpdateRegistry and in both registration entry
// points, so a new version has to be entered in all of them.
const tomelo::com::TypeLibDescription pageletLibrary(LIBID_PageletLib, 1, 0, "PageletLib");

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  // Without this switch MFC would search the caller's module state instead of this DLL's own
  // factories. The former state returns when the function ends.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllGetClassObject(clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxDllCanUnloadNow();
}

STDAPI DllRegisterServer() { return AfxDllUpdateRegistry(LIBID_PageletLib, 1, 0, TRUE); }

STDAPI DllUnregisterServer() { return AfxDllUpdateRegistry(LIBID_PageletLib, 1, 0, FALSE); }
