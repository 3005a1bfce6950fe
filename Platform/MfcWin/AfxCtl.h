// COleControl: the class library's ActiveX control, a window object that a container hosts in place through OLE; its property exchange, module and class factories.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/DispatchTable.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Com/Storage.h"
#include "Platform/Com/TypeLib.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/MfcWin/AfxDialog.h"
#include "Platform/MfcWin/AfxWin.h"

// What a control tells its container of itself and of the verbs it is asked for.
#ifndef OLEOBJ_S_INVALIDVERB
#define OLEOBJ_S_INVALIDVERB HRESULT(0x00040180L)
#endif
#ifndef OLE_S_USEREG
#define OLE_S_USEREG HRESULT(0x00040000L)
#endif
#define OLEMISC_RECOMPOSEONRESIZE 0x00000001
#define OLEMISC_CANTLINKINSIDE 0x00000010
#define OLEMISC_INSIDEOUT 0x00000080
#define OLEMISC_ACTIVATEWHENVISIBLE 0x00000100
#define OLEMISC_SETCLIENTSITEFIRST 0x00020000

typedef DWORD OLE_COLOR;

// A part of an interface map whose methods run in the module state of the library that compiles them.
#define METHOD_PROLOGUE_EX(theClass, localClass) \
  METHOD_PROLOGUE(theClass, localClass)          \
  AFX_MANAGE_STATE(AfxGetStaticModuleState());

// The persistent properties of a control, read, written or set to their defaults by DoPropExchange.
// The stream holds named values (a count, then name, type and bytes of each), so a control of another
// version reads the values it knows and takes the defaults of the others.
class CPropExchange {
 public:
  enum Mode { loading, saving, resetting };
  explicit CPropExchange(Mode mode) : m_mode(mode) {}
  BOOL IsLoading() const { return m_mode != saving; }
  Mode GetMode() const { return m_mode; }
  DWORD GetVersion() const { return m_dwVersion; }
  // The version of the stored properties: read (the default when none was stored), or written.
  BOOL ExchangeVersion(DWORD& version, DWORD defaultVersion, BOOL convert = TRUE);

  // One value by name: loading takes the stored bytes of that type (the default when there are none or
  // they do not fit), resetting the default, saving stores the value.
  BOOL ExchangeBytes(LPCSTR name, BYTE type, std::string& bytes, const std::string& defaultBytes);

  // The stream's text of the values saved; false (and nothing kept) for a stream that does not hold them.
  bool read(IStream* stream);
  HRESULT write(IStream* stream) const;
  ULONG size() const;

 private:
  Mode m_mode;
  DWORD m_dwVersion = 0;
  std::map<std::string, std::pair<BYTE, std::string>> m_values;
};

BOOL PX_Bool(CPropExchange* px, LPCSTR name, BOOL& value, BOOL defaultValue = FALSE);
BOOL PX_Short(CPropExchange* px, LPCSTR name, short& value, short defaultValue = 0);
BOOL PX_Long(CPropExchange* px, LPCSTR name, LONG& value, LONG defaultValue = 0);
BOOL PX_ULong(CPropExchange* px, LPCSTR name, ULONG& value, ULONG defaultValue = 0);
BOOL PX_Color(CPropExchange* px, LPCSTR name, OLE_COLOR& value, OLE_COLOR defaultValue = 0);
BOOL PX_String(CPropExchange* px, LPCSTR name, CString& value, LPCSTR defaultValue = "");

// A control answers IUnknown, IOleObject, IOleWindow/IOleInPlaceObject, IOleInPlaceActiveObject,
// IOleControl, IPersistStreamInit, IConnectionPointContainer (its event interface), IProvideClassInfo2,
// ISpecifyPropertyPages and IDispatch. It is made with one reference (its creator's); its container's last
// release reaches OnFinalRelease. In-place activation makes its window a child of the site's window;
// deactivation and Close destroy it. Its interface parts run in the module state of the library that made
// it (its class factory's).
class COleControl : public CWnd {
  DECLARE_DYNAMIC(COleControl)
  DECLARE_INTERFACE_MAP()
 public:
  COleControl() = default;
  ~COleControl() override;

  // Flags a control gives of its drawing (GetControlFlags).
  enum ControlFlags {
    fastBeginPaint = 0x0001,
    clipPaintDC = 0x0002,
    pointerInactive = 0x0004,
    noFlickerActivate = 0x0008,
    windowlessActivate = 0x0010,
    canOptimizeDraw = 0x0020,
  };

  IOleClientSite* GetClientSite() const { return m_pClientSite; }
  // Called after the container gave (or took back) the client site.
  virtual void OnSetClientSite() {}
  // Creates the control's window as a child of `parent` at `position`; FALSE when it cannot.
  virtual BOOL CreateControlWindow(HWND parent, const CRect& position, LPCRECT clip = nullptr);
  virtual BOOL OnSetObjectRects(LPCRECT position, LPCRECT clip);
  BOOL IsInPlaceActive() const { return m_bInPlaceActive; }
  // Leaves in-place activation: the window goes, the site hears OnInPlaceDeactivate.
  void InPlaceDeactivate();
  // The last reference went: the window (if any) is destroyed and the object deleted.
  void OnFinalRelease() override;
  // The window is gone; the object lives on its references.
  void PostNcDestroy() override {}

  // The event and dispatch interfaces of the class, given by its constructor.
  void InitializeIIDs(const IID* primary, const IID* events);
  const IID* GetEventIID() const { return m_piidEvents; }
  // The class of the control, given by its class factory (CLSID_NULL when made otherwise).
  virtual HRESULT GetClassID(LPCLSID clsid);
  // OLEMISC flags the container asks of the control.
  virtual DWORD GetMiscStatus();
  // The resource string naming the control's type for users; 0: the registry's.
  virtual UINT GetUserTypeNameID() { return 0; }
  virtual DWORD GetControlFlags() { return clipPaintDC; }

  // Persistence: the properties, their defaults (a new control: the container's InitNew), their version.
  virtual void DoPropExchange(CPropExchange* px) {}
  virtual void OnResetState();
  void ExchangeVersion(CPropExchange* px, DWORD versionDefault, BOOL convert = TRUE);
  void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
  BOOL IsModified() const { return m_bModified; }

  // The keyboard and ambient side (IOleControl).
  virtual void OnGetControlInfo(LPCONTROLINFO info);
  virtual void OnMnemonic(LPMSG) {}
  virtual void OnAmbientPropertyChange(DISPID) {}
  // An ambient property of the site, converted to vt and written to value (BOOL*, short*, LONG*, DWORD*,
  // CString*, VARIANT*, or a counted IDispatch* / IUnknown*); FALSE when the site does not answer it.
  BOOL GetAmbientProperty(DISPID dispid, VARTYPE vt, void* value);

  // Events: sinks advised on the event interface hear FireEvent; OnEventAdvise tells of each (un)advise.
  virtual void OnEventAdvise(BOOL advise) {}
  void FireEvent(DISPID dispid, DISPPARAMS* params = nullptr);
  size_t EventSinkCount() const { return m_eventSinks.size(); }

  // The "Properties" verb: the site's property frame.
  virtual BOOL OnProperties(LPMSG msg, HWND parent, LPCRECT position);
  // The class ids of the control's property pages (ISpecifyPropertyPages); none by default.
  virtual const CLSID* GetPropPageIDs(ULONG& count) {
    count = 0;
    return nullptr;
  }

  // The stock Refresh method: repaints the control at once.
  STDMETHODIMP Refresh();

  // Automation. A control with members answers them from its dispatch table:
  //   const DispatchNames* GetDispatchNames() const override { return &table(); }
  //   HRESULT InvokeDispatch(...) override { return table().invoke(this, ...); }
  virtual const tomelo::com::DispatchNames* GetDispatchNames() const { return nullptr; }
  virtual HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                 UINT* argErr);
  LPDISPATCH GetIDispatch(BOOL addRef);

  // Set once the control's asynchronous data-path properties have been read (or need not be).
  BOOL m_bDataPathPropertiesLoaded = FALSE;
  CSize m_extent{2540, 2540};  // HIMETRIC, as the container last set it
  // The state its interface parts switch to: the library that compiled the control's construction, or its
  // class factory's.
  AFX_MODULE_STATE* m_pModuleState = AfxGetStaticModuleState();
  CLSID m_clsidControl{};
  BOOL m_bCountedByModule = FALSE;  // the factory's module counts the control until it goes

  class XOleObject : public IOleObject {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(SetClientSite)(IOleClientSite* site) override;
    STDMETHOD(GetClientSite)(IOleClientSite** site) override;
    STDMETHOD(SetHostNames)(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHOD(Close)(DWORD saveOption) override;
    STDMETHOD(SetMoniker)(DWORD, IMoniker*) override { return E_FAIL; }
    STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHOD(InitFromData)(IDataObject*, BOOL, DWORD) override { return E_FAIL; }
    STDMETHOD(GetClipboardData)(DWORD, IDataObject** data) override;
    STDMETHOD(DoVerb)(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                      LPCRECT position) override;
    STDMETHOD(EnumVerbs)(IEnumOLEVERB** verbs) override;
    STDMETHOD(Update)() override { return S_OK; }
    STDMETHOD(IsUpToDate)() override { return S_OK; }
    STDMETHOD(GetUserClassID)(CLSID* clsid) override;
    STDMETHOD(GetUserType)(DWORD, LPOLESTR* userType) override;
    STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) override;
    STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) override;
    STDMETHOD(Advise)(IAdviseSink*, DWORD* connection) override;
    STDMETHOD(Unadvise)(DWORD) override { return OLE_E_NOCONNECTION; }
    STDMETHOD(EnumAdvise)(IEnumSTATDATA** advise) override;
    STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) override;
    STDMETHOD(SetColorScheme)(LOGPALETTE*) override { return S_OK; }
  } m_xOleObject;

  class XOleInPlaceObject : public IOleInPlaceObject {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetWindow)(HWND* window) override;
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return S_OK; }
    STDMETHOD(InPlaceDeactivate)() override;
    STDMETHOD(UIDeactivate)() override { return S_OK; }
    STDMETHOD(SetObjectRects)(LPCRECT position, LPCRECT clip) override;
    STDMETHOD(ReactivateAndUndo)() override { return E_FAIL; }
  } m_xOleInPlaceObject;

  // Keys go to the control's PreTranslateMessage first, then to the site's TranslateAccelerator.
  class XOleInPlaceActiveObject : public IOleInPlaceActiveObject {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetWindow)(HWND* window) override;
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return E_NOTIMPL; }
    STDMETHOD(TranslateAccelerator)(LPMSG msg) override;
    STDMETHOD(OnFrameWindowActivate)(BOOL) override { return S_OK; }
    STDMETHOD(OnDocWindowActivate)(BOOL) override { return S_OK; }
    STDMETHOD(ResizeBorder)(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHOD(EnableModeless)(BOOL) override { return S_OK; }
  } m_xOleInPlaceActiveObject;

  class XOleControl : public IOleControl {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetControlInfo)(CONTROLINFO* info) override;
    STDMETHOD(OnMnemonic)(LPMSG msg) override;
    STDMETHOD(OnAmbientPropertyChange)(DISPID dispid) override;
    STDMETHOD(FreezeEvents)(BOOL freeze) override;
  } m_xOleControl;

  class XPersistStreamInit : public IPersistStreamInit {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(IsDirty)() override;
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override;
    STDMETHOD(InitNew)() override;
  } m_xPersistStreamInit;

  class XConnPtContainer : public IConnectionPointContainer {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) override;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** point) override;
  } m_xConnPtContainer;

  class XEventConnPt : public IConnectionPoint {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetConnectionInterface)(IID* iid) override;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) override;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
    STDMETHOD(EnumConnections)(IEnumConnections** connections) override;
  } m_xEventConnPt;

  class XProvideClassInfo : public IProvideClassInfo2 {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetClassInfo)(ITypeInfo** info) override;
    STDMETHOD(GetGUID)(DWORD kind, GUID* guid) override;
  } m_xProvideClassInfo;

  class XSpecifyPropertyPages : public ISpecifyPropertyPages {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetPages)(CAUUID* pages) override;
  } m_xSpecifyPropertyPages;

  class XDispatch : public IDispatch {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT* count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo** info) override;
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                      UINT* argErr) override;
  } m_xDispatch;

 protected:
  HRESULT activateInPlace(IOleClientSite* site, HWND parent, LPCRECT position);
  void releaseSite();
  void releaseEventSinks();

  IOleClientSite* m_pClientSite = nullptr;
  IOleInPlaceSite* m_pInPlaceSite = nullptr;
  BOOL m_bInPlaceActive = FALSE;
  BOOL m_bModified = FALSE;
  const IID* m_piidPrimary = nullptr;
  const IID* m_piidEvents = nullptr;
  std::vector<std::pair<DWORD, IUnknown*>> m_eventSinks;  // counted
  DWORD m_dwNextCookie = 1;
  int m_nFreezeEvents = 0;
};

// A property page of a control: a child dialog on its template that a property frame places (IPropertyPage).
// The page's caption is the resource string captionId; its size is the template's. The objects the frame
// hands it are kept (counted) for the page's data exchange. Its parts run in the module state of the
// library that made it.
class COlePropertyPage : public CDialog {
  DECLARE_DYNAMIC(COlePropertyPage)
 public:
  COlePropertyPage(UINT templateId, UINT captionId);
  ~COlePropertyPage() override;
  void OnFinalRelease() override;
  LPUNKNOWN GetInterfaceHook(const void* iid) override;

  IUnknown* const* GetObjectArray(ULONG* count) const {
    *count = static_cast<ULONG>(m_objects.size());
    return m_objects.data();
  }
  void SetModifiedFlag(BOOL modified = TRUE);
  BOOL IsModified() const { return m_bModified; }
  IPropertyPageSite* GetPageSite() const { return m_pPageSite; }
  // The page as a child of the frame's window; FALSE when the template cannot be made.
  virtual BOOL OnActivate(HWND parent, LPCRECT rect);

  UINT m_nTemplateId;
  UINT m_nCaptionId;
  AFX_MODULE_STATE* m_pModuleState = AfxGetStaticModuleState();
  BOOL m_bCountedByModule = FALSE;  // the factory's module counts the page until it goes

  class XPropertyPage : public IPropertyPage {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(SetPageSite)(IPropertyPageSite* site) override;
    STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHOD(Deactivate)() override;
    STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) override;
    STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) override;
    STDMETHOD(Show)(UINT cmdShow) override;
    STDMETHOD(Move)(LPCRECT rect) override;
    STDMETHOD(IsPageDirty)() override;
    STDMETHOD(Apply)() override;
    STDMETHOD(Help)(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHOD(TranslateAccelerator)(MSG*) override { return S_FALSE; }
  } m_xPropertyPage;

 private:
  void releaseObjects();
  IPropertyPageSite* m_pPageSite = nullptr;
  std::vector<IUnknown*> m_objects;  // counted
  BOOL m_bModified = FALSE;
};

// ---- the module and the class factories of a control library ----

// One class a library serves: each CreateInstance makes a new object of the runtime class (for a control,
// with the factory's class id and module). The library's factories are listed in its own module state, so
// each library registers and serves only its own. A static object: its references count nothing.
class COleObjectFactory : public CCmdTarget {
  DECLARE_INTERFACE_MAP()
 public:
  // A factory listed nowhere (a document's template server).
  COleObjectFactory() = default;
  // A factory of the calling library.
  COleObjectFactory(REFCLSID clsid, CRuntimeClass* runtimeClass, BOOL multiInstance, LPCSTR progId)
      : COleObjectFactory(AfxGetStaticModuleState(), clsid, runtimeClass, multiInstance, progId) {}
  COleObjectFactory(AFX_MODULE_STATE* module, REFCLSID clsid, CRuntimeClass* runtimeClass, BOOL multiInstance,
                    LPCSTR progId);
  ~COleObjectFactory() override;
  void OnFinalRelease() override {}

  REFCLSID GetClassID() const { return m_clsid; }
  LPCSTR GetProgID() const { return m_lpszProgID; }
  // The new object (one reference, its creator's), or null.
  virtual CCmdTarget* OnCreateObject();
  // Writes (or removes) the class's registry entries; FALSE when that failed. By default a plain
  // in-process class under its ProgID.
  virtual BOOL UpdateRegistry(BOOL bRegister);

  // Out-of-process registration of running objects: there are none here.
  static BOOL RegisterAll() { return TRUE; }
  static void RevokeAll() {}
  // Every factory of the calling library; FALSE when one failed (the others are still asked).
  static BOOL UpdateRegistryAll(BOOL bRegister = TRUE) { return UpdateRegistryAll(AfxGetStaticModuleState(), bRegister); }
  static BOOL UpdateRegistryAll(AFX_MODULE_STATE* module, BOOL bRegister);
  // The factory of that class in the module's list, or null.
  static COleObjectFactory* Find(AFX_MODULE_STATE* module, REFCLSID clsid);

  CLSID m_clsid{};
  CRuntimeClass* m_pRuntimeClass = nullptr;
  BOOL m_bMultiInstance = TRUE;
  LPCSTR m_lpszProgID = nullptr;
  AFX_MODULE_STATE* m_pModuleState = nullptr;
  COleObjectFactory* m_pNextFactory = nullptr;

  class XClassFactory : public IClassFactory {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHOD(LockServer)(BOOL lock) override;
  } m_xClassFactory;
};

// The application object of a control library: its InitInstance runs at the library's first class-object
// or registration request, its ExitInstance when the library is unloaded. It is the library's application,
// never the program's.
class COleControlModule : public CWinApp {
 public:
  explicit COleControlModule(LPCSTR appName = nullptr) : CWinApp(AfxGetStaticModuleState(), appName) {}
  ~COleControlModule() override;
  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override { return 0; }
};

namespace tomelo::mfc {
// Runs the module's InitInstance once (in its state); false when it failed (asked again next time).
bool StartControlModule(AFX_MODULE_STATE* module);
HRESULT DllGetClassObject(AFX_MODULE_STATE* module, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT DllCanUnloadNow(AFX_MODULE_STATE* module);
}  // namespace tomelo::mfc

// The class-factory entry points of the calling library, from its factories.
inline HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return tomelo::mfc::DllGetClassObject(AfxGetStaticModuleState(), clsid, riid, ppv);
}
inline HRESULT AfxDllCanUnloadNow() { return tomelo::mfc::DllCanUnloadNow(AfxGetStaticModuleState()); }

// Registration of controls and type libraries (HKEY_CLASSES_ROOT).
#define afxRegDefault 0x0000
#define afxRegInsertable 0x0001
#define afxRegApartmentThreading 0x0002
#define afxRegFreeThreading 0x0004

// CLSID\{clsid}: the type name (string typeNameId of the module), InprocServer32 (the module's file,
// ThreadingModel "Apartment" with afxRegApartmentThreading), ProgID, Control, MiscStatus\1 (the decimal
// flags), ToolboxBitmap32 ("<file>, <bitmapId>"), TypeLib and Version; and the ProgID's CLSID.
BOOL AfxOleRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCSTR progId, UINT typeNameId, UINT bitmapId,
                                int regFlags, DWORD miscStatus, REFGUID tlid, WORD verMajor, WORD verMinor);
// CLSID\{clsid}: the page's name (string nameId of the module) and InprocServer32 (the module's file,
// ThreadingModel "Apartment" with afxRegApartmentThreading).
BOOL AfxOleRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, UINT nameId, int regFlags = afxRegDefault);
// Removes the class's keys and its ProgID; keys already gone are no failure.
BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCSTR progId);


// TypeLib\{tlid}\<major>.<minor>: the library's name, FLAGS "0", 0\linux64 the module's file, HELPDIR.
// FALSE when the library is not declared by a description or the registry refuses.
BOOL AfxOleRegisterTypeLib(HINSTANCE module, REFGUID tlid, LPCSTR fileName = nullptr, LPCSTR helpDir = nullptr);
BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD verMajor = 0, WORD verMinor = 0, LCID lcid = 0);

// DllRegisterServer and DllUnregisterServer of the calling library: its type library (that version is
// removed), then every class factory of the library; SELFREG_E_TYPELIB or SELFREG_E_CLASS when one fails.
inline HRESULT AfxDllUpdateRegistry(REFGUID libid, WORD verMajor, WORD verMinor, BOOL bRegister) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (bRegister ? !AfxOleRegisterTypeLib(AfxGetInstanceHandle(), libid, nullptr, nullptr)
                : !AfxOleUnregisterTypeLib(libid, verMajor, verMinor, 0))
    return SELFREG_E_TYPELIB;
  return COleObjectFactory::UpdateRegistryAll(bRegister) ? S_OK : SELFREG_E_CLASS;
}
