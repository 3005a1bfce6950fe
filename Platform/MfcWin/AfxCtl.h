// COleControl: the class library's ActiveX control, a window object that a container hosts in place through OLE.
#pragma once
#include "Platform/Com/DispatchTable.h"
#include "Platform/Com/OleControl.h"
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

// A control answers IUnknown, IOleObject, IOleWindow/IOleInPlaceObject and IDispatch. It is made with one
// reference (its creator's); its container's last release reaches OnFinalRelease. In-place activation
// makes its window a child of the site's window; deactivation and Close destroy it. Events, property
// persistence and property pages are not part of it.
class COleControl : public CWnd {
  DECLARE_DYNAMIC(COleControl)
  DECLARE_INTERFACE_MAP()
 public:
  COleControl() = default;
  ~COleControl() override;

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

  IOleClientSite* m_pClientSite = nullptr;
  IOleInPlaceSite* m_pInPlaceSite = nullptr;
  BOOL m_bInPlaceActive = FALSE;
};
