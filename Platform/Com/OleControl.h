// The embedding interfaces of OLE controls: the object and its in-place parts, the client, in-place and control sites.
#pragma once
#include "Platform/Com/DataObject.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/Unknown.h"

// These types are used here through pointers only, so their names suffice; code that looks inside
// them needs their definitions. IOleInPlaceUIWindow must be named early because it and
// IOleInPlaceActiveObject refer to each other.
struct MSG;
struct IMoniker;
struct IEnumOLEVERB;
struct IEnumSTATDATA;
struct LOGPALETTE;
struct IOleContainer;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
typedef SIZE SIZEL;
typedef MSG* LPMSG;

struct POINTF {
  float x;
  float y;
};

// Values for the verb of IOleObject::DoVerb. Zero and the negative numbers have fixed meanings;
// positive ones are left to each object.
#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)
#define OLEIVERB_DISCARDUNDOSTATE (-6)

// Values for the saveOption of IOleObject::Close.
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

// The top bit is set in each of these, so FAILED holds for them.
#define OLEOBJ_E_NOVERBS HRESULT(0x80040180L)
#define OLEOBJ_E_INVALIDVERB HRESULT(0x80040181L)
#define OLE_E_NOT_INPLACEACTIVE HRESULT(0x80040010L)
#define OLE_E_NOCONNECTION HRESULT(0x80040004L)

// Ambient properties a control asks its site's IDispatch for.
#define DISPID_AMBIENT_BACKCOLOR (-701)
// The same ids come back through IOleControl::OnAmbientPropertyChange when the site changes a
// value.
#define DISPID_AMBIENT_DISPLAYNAME (-702)
#define DISPID_AMBIENT_FORECOLOR (-704)
#define DISPID_AMBIENT_LOCALEID (-705)
#define DISPID_AMBIENT_MESSAGEREFLECT (-706)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_UIDEAD (-710)
#define DISPID_AMBIENT_SHOWGRABHANDLES (-711)
#define DISPID_AMBIENT_SHOWHATCHING (-712)
#define DISPID_AMBIENT_SILENT (-5502)
#define DISPID_AMBIENT_OFFLINEIFNOTCONNECTED (-5501)

// Filled by IOleInPlaceSite::GetWindowContext: the frame's window and its accelerator table, with
// cAccelEntries counting the entries of haccel.
struct OLEINPLACEFRAMEINFO {
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HANDLE haccel;
  UINT cAccelEntries;
};
typedef OLEINPLACEFRAMEINFO* LPOLEINPLACEFRAMEINFO;

TOMELO_GUID(CLSID_WebBrowser, "8856F961-340A-11D0-A96B-00C04FD705A2");

TOMELO_INTERFACE_IID(IOleWindow, "00000114-0000-0000-C000-000000000046");
// Methods are called by their place in the table, so their order here and in every interface below
// is part of the binary contract: after the three of IUnknown, GetWindow is the fourth. Adding or
// moving one breaks callers built against the old order.
struct IOleWindow : IUnknown {
  STDMETHOD(GetWindow)(HWND* window) PURE;
  STDMETHOD(ContextSensitiveHelp)(BOOL enterMode) PURE;
};

TOMELO_INTERFACE_IID(IOleClientSite, "00000118-0000-0000-C000-000000000046");
// The container's side of an embedding; the object receives it through IOleObject::SetClientSite.
struct IOleClientSite : IUnknown {
  STDMETHOD(SaveObject)() PURE;
  STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) PURE;
  STDMETHOD(GetContainer)(IOleContainer** container) PURE;
  STDMETHOD(ShowObject)() PURE;
  STDMETHOD(OnShowWindow)(BOOL show) PURE;
  STDMETHOD(RequestNewObjectLayout)() PURE;
};

TOMELO_INTERFACE_IID(IOleObject, "00000112-0000-0000-C000-000000000046");
// The object's side of an embedding. The container gives it a site, runs it through DoVerb and
// ends it with Close.
struct IOleObject : IUnknown {
  STDMETHOD(SetClientSite)(IOleClientSite* site) PURE;
  STDMETHOD(GetClientSite)(IOleClientSite** site) PURE;
  STDMETHOD(SetHostNames)(LPCOLESTR containerApp, LPCOLESTR containerObject) PURE;
  STDMETHOD(Close)(DWORD saveOption) PURE;
  STDMETHOD(SetMoniker)(DWORD which, IMoniker* moniker) PURE;
  STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** moniker) PURE;
  STDMETHOD(InitFromData)(IDataObject* data, BOOL creation, DWORD reserved) PURE;
  STDMETHOD(GetClipboardData)(DWORD reserved, IDataObject** data) PURE;
  STDMETHOD(DoVerb)(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent, LPCRECT position) PURE;
  STDMETHOD(EnumVerbs)(IEnumOLEVERB** verbs) PURE;
  STDMETHOD(Update)() PURE;
  STDMETHOD(IsUpToDate)() PURE;
  STDMETHOD(GetUserClassID)(CLSID* clsid) PURE;
  // The text is allocated with CoTaskMemAlloc and is the caller's to free.
  STDMETHOD(GetUserType)(DWORD form, LPOLESTR* userType) PURE;
  // For the content aspect, sizes are in hundredths of a millimetre, not pixels: 2540 is one inch,
  // or 96 pixels at 96 dpi.
  STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) PURE;
  STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) PURE;
  // The number given in *connection is what Unadvise takes to end this connection.
  STDMETHOD(Advise)(IAdviseSink* sink, DWORD* connection) PURE;
  STDMETHOD(Unadvise)(DWORD connection) PURE;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** advise) PURE;
  STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) PURE;
  STDMETHOD(SetColorScheme)(LOGPALETTE* palette) PURE;
};

TOMELO_INTERFACE_IID(IOleInPlaceObject, "00000113-0000-0000-C000-000000000046");
// Deactivation has two depths: UIDeactivate gives up menus and focus but leaves the object's
// window in place, while InPlaceDeactivate ends the in-place state altogether.
struct IOleInPlaceObject : IOleWindow {
  STDMETHOD(InPlaceDeactivate)() PURE;
  STDMETHOD(UIDeactivate)() PURE;
  // position is the object's whole rectangle, clip the part that may show; the object displays
  // their intersection.
  STDMETHOD(SetObjectRects)(LPCRECT position, LPCRECT clip) PURE;
  STDMETHOD(ReactivateAndUndo)() PURE;
};

TOMELO_INTERFACE_IID(IOleInPlaceActiveObject, "00000117-0000-0000-C000-000000000046");
struct IOleInPlaceActiveObject : IOleWindow {
  // S_OK: the object used the message; S_FALSE: the caller goes on with it.
  STDMETHOD(TranslateAccelerator)(LPMSG msg) PURE;
  STDMETHOD(OnFrameWindowActivate)(BOOL activate) PURE;
  STDMETHOD(OnDocWindowActivate)(BOOL activate) PURE;
  STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) PURE;
  STDMETHOD(EnableModeless)(BOOL enable) PURE;
};

TOMELO_INTERFACE_IID(IOleInPlaceUIWindow, "00000115-0000-0000-C000-000000000046");
// Lets an active object negotiate room for its tools: it asks with RequestBorderSpace, then claims
// with SetBorderSpace.
struct IOleInPlaceUIWindow : IOleWindow {
  STDMETHOD(GetBorder)(LPRECT border) PURE;
  // The rectangle holds four thicknesses, not corners: left 0, top 30, right 0, bottom 0 asks for
  // a strip 30 pixels high along the top.
  STDMETHOD(RequestBorderSpace)(LPCRECT widths) PURE;
  STDMETHOD(SetBorderSpace)(LPCRECT widths) PURE;
  STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject* active, LPCOLESTR name) PURE;
};

// Counts of menus per group in the shared menu bar. The container fills elements 0, 2 and 4, the
// object 1, 3 and 5, so their menus interleave.
struct OLEMENUGROUPWIDTHS {
  LONG width[6];
};
typedef HANDLE HOLEMENU;

TOMELO_INTERFACE_IID(IOleInPlaceFrame, "00000116-0000-0000-C000-000000000046");
// Menu sharing has an order: InsertMenus adds the container's menus, the object adds its own,
// SetMenu installs the result, and RemoveMenus takes the container's out again before the menu is
// destroyed.
struct IOleInPlaceFrame : IOleInPlaceUIWindow {
  STDMETHOD(InsertMenus)(HMENU shared, OLEMENUGROUPWIDTHS* widths) PURE;
  STDMETHOD(SetMenu)(HMENU shared, HOLEMENU descriptor, HWND activeObject) PURE;
  STDMETHOD(RemoveMenus)(HMENU shared) PURE;
  STDMETHOD(SetStatusText)(LPCOLESTR text) PURE;
  STDMETHOD(EnableModeless)(BOOL enable) PURE;
  STDMETHOD(TranslateAccelerator)(LPMSG msg, WORD id) PURE;
};

TOMELO_INTERFACE_IID(IOleInPlaceSite, "00000119-0000-0000-C000-000000000046");
// Activation is reported from the outside in: CanInPlaceActivate, OnInPlaceActivate, OnUIActivate.
// Leaving reverses it, with OnUIDeactivate before OnInPlaceDeactivate.
struct IOleInPlaceSite : IOleWindow {
  STDMETHOD(CanInPlaceActivate)() PURE;
  STDMETHOD(OnInPlaceActivate)() PURE;
  STDMETHOD(OnUIActivate)() PURE;
  // The frame and document pointers come with references that the caller releases. The document is
  // null when it shares the frame's window.
  STDMETHOD(GetWindowContext)(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                              LPRECT clip, LPOLEINPLACEFRAMEINFO info) PURE;
  STDMETHOD(Scroll)(SIZE extent) PURE;
  STDMETHOD(OnUIDeactivate)(BOOL undoable) PURE;
  STDMETHOD(OnInPlaceDeactivate)() PURE;
  STDMETHOD(DiscardUndoState)() PURE;
  STDMETHOD(DeactivateAndUndo)() PURE;
  // The object only asks here; its rectangle changes when the site calls
  // IOleInPlaceObject::SetObjectRects.
  STDMETHOD(OnPosRectChange)(LPCRECT position) PURE;
};

TOMELO_INTERFACE_IID(IOleControlSite, "B196B289-BAB4-101A-B69C-00AA00341D07");
struct IOleControlSite : IUnknown {
  STDMETHOD(OnControlInfoChanged)() PURE;
  STDMETHOD(LockInPlaceActive)(BOOL lock) PURE;
  STDMETHOD(GetExtendedControl)(IDispatch** control) PURE;
  // Either point may be the input: flags choose the direction, and whether a position or a size is
  // converted.
  STDMETHOD(TransformCoords)(POINTL* himetric, POINTF* container, DWORD flags) PURE;
  STDMETHOD(TranslateAccelerator)(LPMSG msg, DWORD modifiers) PURE;
  STDMETHOD(OnFocus)(BOOL gotFocus) PURE;
  STDMETHOD(ShowPropertyFrame)() PURE;
};

// What a control tells about its class: the interface of its default event source.
struct ITypeInfo;
#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1
TOMELO_INTERFACE_IID(IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07");
struct IProvideClassInfo : IUnknown {
  STDMETHOD(GetClassInfo)(ITypeInfo** info) PURE;
};
TOMELO_INTERFACE_IID(IProvideClassInfo2, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
// GetGUID spares a caller that needs only the event interface's id from reading type information;
// kind is GUIDKIND_DEFAULT_SOURCE_DISP_IID for that.
struct IProvideClassInfo2 : IProvideClassInfo {
  STDMETHOD(GetGUID)(DWORD kind, GUID* guid) PURE;
};

// What a control tells its site of its keyboard mnemonics (GetControlInfo).
struct CONTROLINFO {
  ULONG cb;
  HACCEL hAccel;
  // The number of entries in hAccel.
  USHORT cAccel;
  DWORD dwFlags;
};
typedef CONTROLINFO* LPCONTROLINFO;
// Bits of dwFlags, which combine: 3 means the control keeps both Return and Escape for itself
// while it has the focus.
#define CTRLINFO_EATS_RETURN 1
#define CTRLINFO_EATS_ESCAPE 2

TOMELO_INTERFACE_IID(IOleControl, "B196B288-BAB4-101A-B69C-00AA00341D07");
// A site keeps what GetControlInfo gave it and asks again after
// IOleControlSite::OnControlInfoChanged.
struct IOleControl : IUnknown {
  STDMETHOD(GetControlInfo)(CONTROLINFO* info) PURE;
  STDMETHOD(OnMnemonic)(LPMSG msg) PURE;
  STDMETHOD(OnAmbientPropertyChange)(DISPID dispid) PURE;
  // Calls nest: each TRUE needs its own FALSE before events flow again.
  STDMETHOD(FreezeEvents)(BOOL freeze) PURE;
};

// The property pages of an object: a counted array of their class ids in CoTaskMemAlloc memory.
struct CAUUID {
  // The length of pElems; the caller frees that array.
  ULONG cElems;
  GUID* pElems;
};
TOMELO_INTERFACE_IID(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07");
struct ISpecifyPropertyPages : IUnknown {
  STDMETHOD(GetPages)(CAUUID* pages) PURE;
};

// A property page as its frame sees it, and the frame as the page sees it. Texts of PROPPAGEINFO are in
// CoTaskMemAlloc memory, the caller's to free.
struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};
// Bits for IPropertyPageSite::OnStatusChange; dirty and validate together are 3.
#define PROPPAGESTATUS_DIRTY 0x01
#define PROPPAGESTATUS_VALIDATE 0x02
#define PROPPAGESTATUS_CLEAN 0x04
TOMELO_INTERFACE_IID(IPropertyPageSite, "B196B28C-BAB4-101A-B69C-00AA00341D07");
struct IPropertyPageSite : IUnknown {
  STDMETHOD(OnStatusChange)(DWORD flags) PURE;
  STDMETHOD(GetLocaleID)(LCID* locale) PURE;
  STDMETHOD(GetPageContainer)(IUnknown** container) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* msg) PURE;
};
TOMELO_INTERFACE_IID(IPropertyPage, "B196B28D-BAB4-101A-B69C-00AA00341D07");
// The frame gives a page its site and objects before Activate creates its window. Edits stay in
// the page until Apply writes them to the objects, and SetObjects with count 0 makes it release
// them.
struct IPropertyPage : IUnknown {
  STDMETHOD(SetPageSite)(IPropertyPageSite* site) PURE;
  STDMETHOD(Activate)(HWND parent, LPCRECT rect, BOOL modal) PURE;
  STDMETHOD(Deactivate)() PURE;
  STDMETHOD(GetPageInfo)(PROPPAGEINFO* info) PURE;
  STDMETHOD(SetObjects)(ULONG count, IUnknown** objects) PURE;
  STDMETHOD(Show)(UINT cmdShow) PURE;
  STDMETHOD(Move)(LPCRECT rect) PURE;
  // S_OK means changed and S_FALSE unchanged; both pass SUCCEEDED, so compare with S_OK.
  STDMETHOD(IsPageDirty)() PURE;
  STDMETHOD(Apply)() PURE;
  STDMETHOD(Help)(LPCOLESTR helpDir) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* msg) PURE;
};

// One more value for IOleObject::DoVerb, following those at the top.
#define OLEIVERB_PROPERTIES (-7)
// The stock method every control may offer through its dispatch interface.
#define DISPID_REFRESH (-550)

// The advised sinks of a connection point, enumerated as the point held them.
struct CONNECTDATA {
  // Carries a reference that whoever called Next must release.
  IUnknown* pUnk;
  // The number Advise gave for this sink, which Unadvise takes back.
  DWORD dwCookie;
};
TOMELO_INTERFACE_IID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");
struct IEnumConnections : IUnknown {
  STDMETHOD(Next)(ULONG count, CONNECTDATA* items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumConnections** clone) PURE;
};
