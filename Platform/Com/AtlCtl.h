// CComControl: the base of a windowed ActiveX control of the template library, activated in place in its site's
// window, with a view object that draws nothing, persistence without properties, object safety and class info.
//
//   class CThing : public CComObjectRoot, public CComCoClass<CThing, &CLSID_Thing>, public CComControl<CThing>, ... {
//     BEGIN_COM_MAP(CThing) ... COM_CONTROL_ENTRIES() END_COM_MAP()
//     // The window's messages; handled ones set result and answer true.
//     bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result);
//   };
//
// The control's window is a child of the site's window, made at the first in-place activation (WM_CREATE
// answering -1 makes the activation fail) and destroyed by InPlaceDeactivate, Close and the object's release.
// Header only: a control's module links the window core (PlatformGui).
#pragma once

#include <string>
#include <typeinfo>
#include <utility>

#include "Platform/Com/AtlCom.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Com/Storage.h"
#include "Platform/Gui/WinUser.h"

#ifndef OLEMISC_RECOMPOSEONRESIZE
// Bits for a control's kMiscStatus, which GetMiscStatus hands out. The guard tests this name for
// the whole group, so a header that defines it first has to define the other four as well.
#define OLEMISC_RECOMPOSEONRESIZE 0x00000001
#define OLEMISC_CANTLINKINSIDE 0x00000010
#define OLEMISC_INSIDEOUT 0x00000080
#define OLEMISC_ACTIVATEWHENVISIBLE 0x00000100
#define OLEMISC_SETCLIENTSITEFIRST 0x00020000
#endif

struct DVTARGETDEVICE;
// An alias rather than a second struct, so RECT pointers pass as LPCRECTL without a cast, and
// overloads cannot tell the two apart.
typedef RECT RECTL;
typedef const RECTL* LPCRECTL;

TOMELO_INTERFACE_IID(IViewObject, "0000010D-0000-0000-C000-000000000046");
// Callers reach these methods by their position in the vtable, so order and signatures must stay
// as declared; the same holds for IObjectSafety below.
struct IViewObject : IUnknown {
  STDMETHOD(Draw)(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice, HDC draw,
                  LPCRECTL bounds, LPCRECTL windowBounds, BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR),
                  ULONG_PTR contArg) PURE;
  STDMETHOD(GetColorSet)(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target, HDC targetDevice,
                         LOGPALETTE** colors) PURE;
  STDMETHOD(Freeze)(DWORD aspect, LONG index, void* aspectInfo, DWORD* freeze) PURE;
  STDMETHOD(Unfreeze)(DWORD freeze) PURE;
  STDMETHOD(SetAdvise)(DWORD aspects, DWORD flags, IAdviseSink* sink) PURE;
  STDMETHOD(GetAdvise)(DWORD* aspects, DWORD* flags, IAdviseSink** sink) PURE;
};

#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002
TOMELO_INTERFACE_IID(IObjectSafety, "CB5BDC81-93C1-11CF-8F20-00805F2CD064");
struct IObjectSafety : IUnknown {
  STDMETHOD(GetInterfaceSafetyOptions)(REFIID riid, DWORD* supported, DWORD* enabled) PURE;
  STDMETHOD(SetInterfaceSafetyOptions)(REFIID riid, DWORD mask, DWORD enabled) PURE;
};

// The component categories of a control safe for scripting and for initialisation.
TOMELO_GUID(CATID_SafeForScripting, "7DD95801-9882-11CF-9FA9-00AA006C42C4");
TOMELO_GUID(CATID_SafeForInitializing, "7DD95802-9882-11CF-9FA9-00AA006C42C4");

// Goes between BEGIN_COM_MAP and END_COM_MAP. If it comes first there, IOleObject also answers for
// IUnknown. The three base interfaces go through a named derived one, so the cast stays
// unambiguous when the control inherits, say, a second IPersist-based interface.
#define COM_CONTROL_ENTRIES()                                  \
  COM_INTERFACE_ENTRY(IOleObject)                              \
  COM_INTERFACE_ENTRY(IOleInPlaceObject)                       \
  COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObject)          \
  COM_INTERFACE_ENTRY(IViewObject)                             \
  COM_INTERFACE_ENTRY(IPersistStreamInit)                      \
  COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)           \
  COM_INTERFACE_ENTRY(IObjectSafety)                           \
  COM_INTERFACE_ENTRY(IProvideClassInfo2)                      \
  COM_INTERFACE_ENTRY2(IProvideClassInfo, IProvideClassInfo2)

// T must be the class deriving from this one, because this is cast to T* without a check. T
// supplies kMiscStatus, GetObjectCLSID and ProcessWindowMessage, and its interface map settles
// which QueryInterface is meant.
template <class T>
class CComControl : public IOleObject,
                    public IOleInPlaceObject,
                    public IViewObject,
                    public IPersistStreamInit,
                    public IObjectSafety,
                    public IProvideClassInfo2 {
 public:
  // Non-null means a window exists, even if hidden. windowProc sets it on WM_NCCREATE, so handlers
  // can use it before CreateWindowEx has returned.
  HWND m_hWnd = nullptr;
  // The site for DoVerb when the caller passes none. The reference is kept until SetClientSite
  // replaces it, null included; Close does not drop it.
  CComPtr<IOleClientSite> m_spClientSite;
  // Set once activation has succeeded; while it is set, the site is still owed an
  // OnInPlaceDeactivate.
  CComPtr<IOleInPlaceSite> m_spInPlaceSite;

  // The object is past its own handlers by now: its window, if any is left, goes without reaching them.
  ~CComControl() {
    if (m_hWnd && IsWindow(m_hWnd)) {
      // With the user data zeroed, windowProc finds no object and passes the closing messages
      // straight to DefWindowProc. Otherwise it would call ProcessWindowMessage on a T that is
      // already destroyed.
      SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
      DestroyWindow(m_hWnd);
    }
  }

  // ---- IOleObject ----
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    m_spClientSite = site;
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    if (!site) return E_POINTER;
    *site = m_spClientSite;
    // The caller gets a reference of its own to release. Having no site is still a success, with
    // null returned.
    if (*site) (*site)->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // The save option is ignored, as there are no properties to save.
  STDMETHODIMP Close(DWORD) override { return InPlaceDeactivate(); }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    // Methods that fail with an out pointer still clear it, so a caller that releases whatever it
    // got does not touch a stale value.
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override {
    if (data) *data = nullptr;
    return E_NOTIMPL;
  }
  // The show verbs all end in activate, which prefers the site passed in over the stored one.
  // Among the verbs not listed, positive numbers, the range for an object's own verbs, are
  // reported as invalid, and the remaining negative ones as not implemented.
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* active, LONG, HWND parent, LPCRECT position) override {
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_SHOW:
      case OLEIVERB_INPLACEACTIVATE:
      case OLEIVERB_UIACTIVATE:
        return activate(active ? active : m_spClientSite.p, parent, position);
      case OLEIVERB_HIDE:
        // Hiding keeps the window and the in-place site, so a later show verb only has to make the
        // window visible again.
        if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
        return S_OK;
      case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
      default:
        return verb > 0 ? OLEOBJ_E_INVALIDVERB : E_NOTIMPL;
    }
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override {
    if (verbs) *verbs = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR* userType) override {
    if (userType) *userType = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override {
    if (advise) *advise = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    if (!status) return E_POINTER;
    *status = T::kMiscStatus;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // ---- IOleWindow, IOleInPlaceObject ----
  STDMETHODIMP GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = m_hWnd;
    return m_hWnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // The window goes first, while the site is still held, and then the site is told. Taking the
  // site out of the member before the callback means a nested or repeated call does not notify it
  // twice.
  STDMETHODIMP InPlaceDeactivate() override {
    destroyWindow();
    if (CComPtr<IOleInPlaceSite> site = std::move(m_spInPlaceSite)) site->OnInPlaceDeactivate();
    return S_OK;
  }
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
    if (!position) return E_POINTER;
    if (!m_hWnd) return OLE_E_NOT_INPLACEACTIVE;
    // Turns edges into a size: left 10, top 20, right 110, bottom 70 gives a window at (10, 20)
    // that is 100 wide and 50 high. The clipping rectangle is not used.
    MoveWindow(m_hWnd, position->left, position->top, position->right - position->left,
               position->bottom - position->top, TRUE);
    return S_OK;
  }
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  // ---- IViewObject: the window paints itself ----
  STDMETHODIMP Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECTL, LPCRECTL,
                    BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    return S_OK;
  }
  STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) override {
    if (colors) *colors = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
  STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink** sink) override {
    if (sink) *sink = nullptr;
    return S_OK;
  }

  // ---- IPersistStreamInit: no saved properties ----
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = T::GetObjectCLSID();
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream*) override { return S_OK; }
  STDMETHODIMP Save(IStream*, BOOL) override { return S_OK; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    // Matches Save, which writes nothing, and Load, which leaves the stream where it was.
    size->QuadPart = 0;
    return S_OK;
  }
  STDMETHODIMP InitNew() override { return S_OK; }

  // ---- IObjectSafety: safe for scripting and initialisation on every interface it has ----
  STDMETHODIMP GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override {
    if (!supported || !enabled) return E_POINTER;
    CComPtr<IUnknown> probe;
    // The probe asks the control's own map whether it has the interface; its reference is released
    // on return.
    if (FAILED(static_cast<T*>(this)->QueryInterface(riid, reinterpret_cast<void**>(&probe)))) {
      *supported = *enabled = 0;
      return E_NOINTERFACE;
    }
    *supported = kSafety;
    *enabled = m_safety;
    return S_OK;
  }
  STDMETHODIMP SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) override {
    CComPtr<IUnknown> probe;
    if (FAILED(static_cast<T*>(this)->QueryInterface(riid, reinterpret_cast<void**>(&probe)))) return E_NOINTERFACE;
    // Refuses the whole request if the mask names a bit outside kSafety: mask 4 fails, while 1, 2
    // and 3 pass.
    if (mask & ~kSafety) return E_FAIL;
    // Changes only the bits in mask. From m_safety 1, mask 2 with enabled 2 gives 3; then mask 1
    // with enabled 0 gives 2. Bits of enabled outside the mask are ignored.
    m_safety = (m_safety & ~mask) | (enabled & mask);
    return S_OK;
  }

  // ---- IProvideClassInfo2: no type information and no event source ----
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG;
  }

 protected:
  void destroyWindow() {
    // If the handle no longer names a window, for instance because the parent took it along,
    // m_hWnd simply stays null.
    if (HWND window = std::exchange(m_hWnd, nullptr); window && IsWindow(window)) {
      m_hWnd = window;  // the window's own handlers still see it while it goes
      DestroyWindow(window);
      m_hWnd = nullptr;
    }
  }

 private:
  static constexpr DWORD kSafety = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

  // Shows the existing window or makes a new one in the site's window. With a window already
  // there, the site, parent and position passed in are ignored.
  HRESULT activate(IOleClientSite* client, HWND parent, LPCRECT position) {
    if (m_hWnd) {
      ShowWindow(m_hWnd, SW_SHOW);
      return S_OK;
    }
    CComQIPtr<IOleInPlaceSite> site(client);
    if (!site) return E_UNEXPECTED;
    // Compared with S_OK because S_FALSE, the site's way of saying no, would pass a SUCCEEDED
    // test.
    if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
    // Overwrites the caller's parent: the window the site reports is the one used.
    if (FAILED(site->GetWindow(&parent)) || !parent) return E_FAIL;
    RECT place{}, clip{};
    OLEINPLACEFRAMEINFO info{sizeof(OLEINPLACEFRAMEINFO), FALSE, nullptr, nullptr, 0};
    CComPtr<IOleInPlaceFrame> frame;
    CComPtr<IOleInPlaceUIWindow> document;
    site->GetWindowContext(&frame, &document, &place, &clip, &info);
    // A position from the caller wins over the one the site's context gave.
    if (position) place = *position;
    // Announced before the window is made, so the failure path below has to take it back with
    // OnInPlaceDeactivate.
    site->OnInPlaceActivate();
    // The last argument reaches windowProc as lpCreateParams. It travels as void*, so it must be
    // exactly the T* that is cast back there.
    HWND made = CreateWindowEx(0, className(), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place.left, place.top,
                               place.right - place.left, place.bottom - place.top, parent, nullptr, nullptr,
                               static_cast<T*>(this));
    if (!made) {
      site->OnInPlaceDeactivate();
      return E_FAIL;
    }
    m_spInPlaceSite = site;
    return S_OK;
  }

  // One window class per control class, named after it; a module loaded again (its procedure elsewhere)
  // registers it anew.
  static const char* className() {
    // Static, so the returned pointer stays valid after the call.
    static const std::string name = std::string("ATL:") + typeid(T).name();
    WNDCLASSA wc{};
    // The global function needs its :: because the GetClassInfo member hides it. A class of this
    // name with another procedure does not count and is replaced below.
    if (::GetClassInfo(nullptr, name.c_str(), &wc) && wc.lpfnWndProc == &CComControl::windowProc) return name.c_str();
    UnregisterClass(name.c_str(), nullptr);
    // Clears what GetClassInfo may have filled in from the earlier registration.
    wc = WNDCLASSA{};
    wc.lpfnWndProc = &CComControl::windowProc;
    wc.lpszClassName = name.c_str();
    RegisterClass(&wc);
    return name.c_str();
  }

  // Each window finds its object in its user data.
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
      // Stored as CComControl*, the type read back below. With several bases its address can
      // differ from that of T, so storing the T* instead would give a wrong pointer.
      SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(static_cast<CComControl*>(self)));
      self->m_hWnd = window;
    }
    // Null for messages sent before WM_NCCREATE and after the object has been detached; those get
    // default handling.
    auto* base = reinterpret_cast<CComControl*>(GetWindowLongPtr(window, GWLP_USERDATA));
    LRESULT result = 0;
    if (base && static_cast<T*>(base)->ProcessWindowMessage(window, message, wParam, lParam, result)) return result;
    // The window's last message: unlinks both sides, also when the window was destroyed from
    // outside. It is reached only if ProcessWindowMessage answers false for WM_NCDESTROY.
    if (message == WM_NCDESTROY && base) {
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      if (base->m_hWnd == window) base->m_hWnd = nullptr;
    }
    return DefWindowProc(window, message, wParam, lParam);
  }

  // The options switched on so far, none at first. One value serves all interfaces, so setting it
  // through one riid shows up for the others.
  DWORD m_safety = 0;
};
