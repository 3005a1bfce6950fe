// Controls hosted in windows of the class library: the control-container manager, a window's container and the site of each control.
#pragma once
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Com/ComText.h"
#include "Platform/Com/OleControl.h"
#include "Platform/MfcWin/AfxWin.h"

class COleControlContainer;
class COleControlSite;

// One event a hosted control fired, as its site hands it to the container window's handlers.
struct AFX_EVENT {
  enum { event, propRequest, propChanged, propDSCNotify };
  AFX_EVENT(int kind, DISPID dispid, DISPPARAMS* params = nullptr, EXCEPINFO* excepInfo = nullptr,
            UINT* argError = nullptr)
      : m_eventKind(kind), m_dispid(dispid), m_pDispParams(params), m_pExcepInfo(excepInfo), m_puArgError(argError) {}
  int m_eventKind;
  DISPID m_dispid;
  DISPPARAMS* m_pDispParams;
  EXCEPINFO* m_pExcepInfo;
  UINT* m_puArgError;
  HRESULT m_hResult = S_OK;
};

// An entry of an event-sink map: the control's id, the event's DISPID and a thunk that calls the
// handler with the event's arguments; false when the handler declined (answered FALSE).
struct AFX_EVENTSINKMAP_ENTRY {
  UINT nCtlID;
  DISPID dispid;
  bool (*thunk)(CCmdTarget* target, AFX_EVENT* event);
};
struct AFX_EVENTSINKMAP {
  const AFX_EVENTSINKMAP* (*pfnGetBaseMap)();
  const AFX_EVENTSINKMAP_ENTRY* lpEntries;  // ends with an entry whose thunk is null
};

// Calls the handler of that event in the target's event-sink maps (most derived first); TRUE when one took it.
BOOL AfxDispatchEvent(CCmdTarget* target, UINT idCtrl, AFX_EVENT* event);

namespace tomelo::mfc {

// One argument of an event as its handler's parameter type asks for it: by value, or a pointer into the
// argument (by-reference arguments written back after the call).
inline VARIANT* eventTarget(VARIANT& arg) { return arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal ? arg.pvarVal : &arg; }

template <class T>
struct EventArg;

template <class T>
  requires std::is_integral_v<T>
struct EventArg<T> {
  explicit EventArg(VARIANT& arg) {
    VARIANT number;
    VariantInit(&number);
    if (SUCCEEDED(VariantChangeType(&number, eventTarget(arg), 0, VT_I4))) value = T(number.lVal);
  }
  T get() { return value; }
  void done() {}
  T value{};
};

template <>
struct EventArg<VARIANT*> {
  explicit EventArg(VARIANT& arg) : value(eventTarget(arg)) {}
  VARIANT* get() { return value; }
  void done() {}
  VARIANT* value;
};

template <>
struct EventArg<BSTR> {
  explicit EventArg(VARIANT& arg) {
    VARIANT* v = eventTarget(arg);
    if (v->vt == VT_BSTR) value = v->bstrVal;
    else if (v->vt == (VT_BYREF | VT_BSTR) && v->pbstrVal) value = *v->pbstrVal;
  }
  BSTR get() { return value; }
  void done() {}
  BSTR value = nullptr;
};

// Texts reach narrow handlers as UTF-8, as every narrow text of the program is.
template <>
struct EventArg<LPCSTR> {
  explicit EventArg(VARIANT& arg) {
    EventArg<BSTR> wide(arg);
    if (wide.value) text = tomelo::com::toUtf8(std::u16string_view(wide.value, SysStringLen(wide.value)));
  }
  LPCSTR get() { return text.c_str(); }
  void done() {}
  std::string text;
};

template <>
struct EventArg<IDispatch*> {
  explicit EventArg(VARIANT& arg) {
    VARIANT* v = eventTarget(arg);
    if (v->vt == VT_DISPATCH) value = v->pdispVal;
    else if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal) value = *v->ppdispVal;
  }
  IDispatch* get() { return value; }
  void done() {}
  IDispatch* value = nullptr;
};

template <>
struct EventArg<IDispatch**> {
  explicit EventArg(VARIANT& arg) {
    VARIANT* v = eventTarget(arg);
    if (v->vt == (VT_BYREF | VT_DISPATCH)) value = v->ppdispVal;
  }
  IDispatch** get() { return value; }
  void done() {}
  IDispatch** value = nullptr;
};

template <>
struct EventArg<VARIANT_BOOL*> {
  explicit EventArg(VARIANT& arg) {
    VARIANT* v = eventTarget(arg);
    if (v->vt == (VT_BYREF | VT_BOOL)) value = v->pboolVal;
    else if (v->vt == VT_BOOL) value = &v->boolVal;
  }
  VARIANT_BOOL* get() { return value; }
  void done() {}
  VARIANT_BOOL* value = nullptr;
};

// A BOOL* handler (cancel flags) works on a copy that goes back as a VARIANT_BOOL.
template <>
struct EventArg<BOOL*> {
  explicit EventArg(VARIANT& arg) : target(arg) {
    if (target.value) copy = *target.value ? TRUE : FALSE;
  }
  BOOL* get() { return target.value ? &copy : nullptr; }
  void done() {
    if (target.value) *target.value = copy ? VARIANT_TRUE : VARIANT_FALSE;
  }
  EventArg<VARIANT_BOOL*> target;
  BOOL copy = FALSE;
};

template <class C, class R, class... A, size_t... I>
bool callEvent(C* self, R (C::*handler)(A...), AFX_EVENT* event, std::index_sequence<I...>) {
  DISPPARAMS* params = event->m_pDispParams;
  const UINT count = params ? params->cArgs : 0;
  if (count < sizeof...(A)) {
    event->m_hResult = DISP_E_BADPARAMCOUNT;
    return true;
  }
  // The arguments come last first.
  std::tuple<EventArg<std::remove_cv_t<A>>...> args(params->rgvarg[count - 1 - I]...);
  bool taken = true;
  if constexpr (std::is_void_v<R>) (self->*handler)(std::get<I>(args).get()...);
  else taken = (self->*handler)(std::get<I>(args).get()...) != FALSE;
  (std::get<I>(args).done(), ...);
  return taken;
}

template <class C, class R, class... A>
bool callEvent(C* self, R (C::*handler)(A...), AFX_EVENT* event) {
  return callEvent(self, handler, event, std::index_sequence_for<A...>{});
}

}  // namespace tomelo::mfc

// The parameter lists of ON_EVENT: they document the event's arguments; the handler's own parameter
// types decide how each argument is read.
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R8 "\x05"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_PI4 "\x43"
#define VTS_PBSTR "\x48"
#define VTS_PDISPATCH "\x49"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"

#define DECLARE_EVENTSINK_MAP()                                          \
 public:                                                                 \
  static const AFX_EVENTSINKMAP* GetThisEventSinkMap();                  \
  const AFX_EVENTSINKMAP* GetEventSinkMap() const override;              \
                                                                         \
 private:

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                                    \
  const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const { return GetThisEventSinkMap(); }       \
  const AFX_EVENTSINKMAP* theClass::GetThisEventSinkMap() {                                         \
    typedef baseClass TheBaseClass;                                                                 \
    static const AFX_EVENTSINKMAP_ENTRY _eventEntries[] = {
#define END_EVENTSINK_MAP()                                                                         \
  {0, 0, nullptr}};                                                                                 \
  static const AFX_EVENTSINKMAP eventMap = {&TheBaseClass::GetThisEventSinkMap, &_eventEntries[0]}; \
  return &eventMap;                                                                                 \
  }
#define ON_EVENT(theClass, id, dispid, pfnHandler, vtsParams)                                   \
  {static_cast<UINT>(id), static_cast<DISPID>(dispid), [](CCmdTarget* target_, AFX_EVENT* event_) -> bool { \
     return tomelo::mfc::callEvent(static_cast<theClass*>(target_), &theClass::pfnHandler, event_);      \
   }},

// Makes the containers and sites of the module's controls; a program derives from it to give some
// controls sites of its own. AfxEnableControlContainer hands it to the module state.
class COccManager {
 public:
  COccManager() = default;
  virtual ~COccManager() = default;
  COccManager(const COccManager&) = delete;
  COccManager& operator=(const COccManager&) = delete;

  virtual COleControlContainer* CreateContainer(CWnd* wnd);
  virtual COleControlSite* CreateSite(COleControlContainer* container);
  // An event of the control `idCtrl` for the window holding it: by default its event-sink maps.
  virtual BOOL OnEvent(CCmdTarget* target, UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO* handlerInfo);
};

// Controls can be created in windows of the calling module from now on, their containers and sites made
// by `manager` (null: the class library's own). The manager is never deleted by the class library.
void AfxEnableControlContainer(COccManager* manager = nullptr);

// The controls of one window (the parent given to CreateControl); it goes with that window.
class COleControlContainer : public CCmdTarget {
 public:
  // The container belongs to the manager of the module that makes it: its controls' events go there.
  explicit COleControlContainer(CWnd* wnd) : m_pWnd(wnd), m_pOccManager(AfxGetModuleState()->m_pOccManager) {}
  ~COleControlContainer() override;

  // A site from the module's manager, the control made in it; FALSE (and no site) when either fails.
  virtual BOOL CreateControl(CWnd* wndCtrl, REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, UINT id,
                             COleControlSite** site = nullptr);
  // The standard ambient properties: TRUE with `value` set when this container knows the property.
  virtual BOOL GetAmbientProp(COleControlSite* site, DISPID dispid, VARIANT* value);
  // The site whose control has this id, or null.
  COleControlSite* FindItem(UINT id) const;

  CWnd* m_pWnd;
  COccManager* m_pOccManager;
  std::vector<COleControlSite*> m_sites;  // owned

 private:
  friend class COleControlSite;
  void removeSite(COleControlSite* site);
};

// The container's side of one control: the client, in-place and control sites and the ambient
// properties (IDispatch), which ask the container's window first (CWnd::OnAmbientProperty). A program's
// site answers more interfaces through its interface map, asked before the site's own interfaces (its
// parts count with the site's AddRef and Release), or by overriding QueryInterface.
class COleControlSite : public CCmdTarget,
                        public IOleClientSite,
                        public IOleInPlaceSite,
                        public IOleControlSite,
                        public IDispatch {
 public:
  explicit COleControlSite(COleControlContainer* container) : m_pCtrlCont(container) {}
  ~COleControlSite() override;

  // Creates the control, gives it this site and activates it in place at `rect` of the container's window;
  // the control's window then belongs to `wndCtrl` and carries `id`.
  virtual HRESULT CreateControl(CWnd* wndCtrl, REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect,
                                UINT id);
  // Closes the control and deletes this site.
  virtual BOOL DestroyControl();
  // Moves the control: its in-place object places its window (SetObjectRects); order and show flags
  // go to the window.
  virtual BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);

  // The site's own IUnknown, which objects answering interfaces for the site hold.
  IUnknown* GetControllingUnknown() { return static_cast<IOleClientSite*>(this); }
  // IUnknown of every interface of the site. The site's life is its container's, not its count's.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_dwRef; }
  STDMETHODIMP_(ULONG) Release() override { return --m_dwRef; }

  // IOleClientSite.
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleWindow / IOleInPlaceSite.
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override;
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return S_FALSE; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override;
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT position) override;
  // IOleControlSite.
  STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
  STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
  STDMETHODIMP GetExtendedControl(IDispatch** control) override;
  STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP TranslateAccelerator(LPMSG, DWORD) override { return S_FALSE; }
  STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
  STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }
  // IDispatch: the ambient properties (property gets by DISPID).
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override;

  COleControlContainer* m_pCtrlCont;
  CWnd* m_pWndCtrl = nullptr;  // the program's object of the control's window
  HWND m_hWnd = nullptr;       // the control's window
  UINT m_nID = 0;
  DWORD m_dwStyle = 0;
  CRect m_rect;                // in the container window's client coordinates
  CLSID m_clsid{};
  BOOL m_bInPlaceActive = FALSE;
  IOleObject* m_pObject = nullptr;                       // counted
  IOleInPlaceObject* m_pInPlaceObject = nullptr;         // counted
  IOleInPlaceActiveObject* m_pActiveObject = nullptr;    // counted; set by the program, released with the control

 private:
  friend class COleControlContainer;
  void releaseControl();
  void connectEvents();
  ULONG m_dwRef = 0;

  // The sink the control's events come to (its IUnknown is the site's): they go to the container
  // window's event-sink maps through the module's manager.
  struct XEventSink : IDispatch {
    explicit XEventSink(COleControlSite* owner) : m_site(owner) {}
    COleControlSite* site() { return m_site; }
    COleControlSite* m_site;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return site()->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return site()->Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO* excepInfo,
                        UINT* argError) override;
  } m_xEventSink{this};
  IID m_iidEvents{};
  IConnectionPoint* m_pEventPoint = nullptr;  // counted while connected
  DWORD m_dwEventSink = 0;
};
