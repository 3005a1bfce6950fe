// The browser object: navigation of a document and its frames through the URL-moniker layer, the events the
// program listens to, history, and the host's UI handler.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Com/Dispatch.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Html/MsHtml.h"

enum READYSTATE : int {
  READYSTATE_UNINITIALIZED = 0,
  READYSTATE_LOADING = 1,
  READYSTATE_LOADED = 2,
  READYSTATE_INTERACTIVE = 3,
  READYSTATE_COMPLETE = 4,
};

enum OLECMDID : int {
  OLECMDID_OPEN = 1,
  OLECMDID_NEW = 2,
  OLECMDID_SAVE = 3,
  OLECMDID_SAVEAS = 4,
  OLECMDID_SAVECOPYAS = 5,
  OLECMDID_PRINT = 6,
  OLECMDID_PRINTPREVIEW = 7,
  OLECMDID_PAGESETUP = 8,
  OLECMDID_COPY = 12,
  OLECMDID_CUT = 11,
  OLECMDID_PASTE = 13,
  OLECMDID_SELECTALL = 17,
  OLECMDID_CLEARSELECTION = 18,
  OLECMDID_ZOOM = 19,
  OLECMDID_GETZOOMRANGE = 20,
  OLECMDID_REFRESH = 22,
  OLECMDID_STOP = 23,
  OLECMDID_FIND = 32,
  OLECMDID_OPTICAL_ZOOM = 63,
};

enum OLECMDF : int {
  OLECMDF_SUPPORTED = 1,
  OLECMDF_ENABLED = 2,
  OLECMDF_LATCHED = 4,
  OLECMDF_NINCHED = 8,
};

enum OLECMDEXECOPT : int {
  OLECMDEXECOPT_DODEFAULT = 0,
  OLECMDEXECOPT_PROMPTUSER = 1,
  OLECMDEXECOPT_DONTPROMPTUSER = 2,
  OLECMDEXECOPT_SHOWHELP = 3,
};

// The commands of a document (no command group: the OLECMDID ones, as the browser's ExecWB runs them).
struct OLECMD {
  ULONG cmdID;
  DWORD cmdf;
};
struct OLECMDTEXT {
  DWORD cmdtextf;
  ULONG cwActual;
  ULONG cwBuf;
  OLECHAR rgwz[1];
};
TOMELO_INTERFACE_IID(IOleCommandTarget, "B722BCCB-4E68-101B-A2BC-00AA00404770");
struct IOleCommandTarget : IUnknown {
  STDMETHOD(QueryStatus)(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) PURE;
  STDMETHOD(Exec)(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out) PURE;
};

// Flags of Navigate.
#define navOpenInNewWindow 0x1
#define navNoHistory 0x2
#define navNoReadFromCache 0x4
#define navNoWriteToCache 0x8

// Refresh2 levels.
#define REFRESH_NORMAL 0
#define REFRESH_IFEXPIRED 1
#define REFRESH_COMPLETELY 3

TOMELO_INTERFACE_IID(IWebBrowser2, "D30C1661-CDAF-11D0-8A3E-00C04FC9E26E");
struct IWebBrowser2 : IDispatch {
  STDMETHOD(GoBack)() PURE;
  STDMETHOD(GoForward)() PURE;
  STDMETHOD(GoHome)() PURE;
  STDMETHOD(GoSearch)() PURE;
  STDMETHOD(Navigate)(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers) PURE;
  STDMETHOD(Refresh)() PURE;
  STDMETHOD(Refresh2)(VARIANT* level) PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(get_Application)(IDispatch** value) PURE;
  STDMETHOD(get_Parent)(IDispatch** value) PURE;
  STDMETHOD(get_Container)(IDispatch** value) PURE;
  STDMETHOD(get_Document)(IDispatch** value) PURE;
  STDMETHOD(get_TopLevelContainer)(VARIANT_BOOL* value) PURE;
  STDMETHOD(get_Type)(BSTR* value) PURE;
  STDMETHOD(get_Left)(long* value) PURE;
  STDMETHOD(put_Left)(long value) PURE;
  STDMETHOD(get_Top)(long* value) PURE;
  STDMETHOD(put_Top)(long value) PURE;
  STDMETHOD(get_Width)(long* value) PURE;
  STDMETHOD(put_Width)(long value) PURE;
  STDMETHOD(get_Height)(long* value) PURE;
  STDMETHOD(put_Height)(long value) PURE;
  STDMETHOD(get_LocationName)(BSTR* value) PURE;
  STDMETHOD(get_LocationURL)(BSTR* value) PURE;
  STDMETHOD(get_Busy)(VARIANT_BOOL* value) PURE;
  STDMETHOD(Quit)() PURE;
  STDMETHOD(PutProperty)(BSTR name, VARIANT value) PURE;
  STDMETHOD(GetProperty)(BSTR name, VARIANT* value) PURE;
  STDMETHOD(get_Name)(BSTR* value) PURE;
  STDMETHOD(get_Visible)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_Visible)(VARIANT_BOOL value) PURE;
  STDMETHOD(Navigate2)(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData, VARIANT* headers) PURE;
  STDMETHOD(QueryStatusWB)(OLECMDID command, OLECMDF* status) PURE;
  STDMETHOD(ExecWB)(OLECMDID command, OLECMDEXECOPT option, VARIANT* in, VARIANT* out) PURE;
  STDMETHOD(get_ReadyState)(READYSTATE* value) PURE;
  STDMETHOD(get_Offline)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_Offline)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_Silent)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_Silent)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_RegisterAsBrowser)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_RegisterAsBrowser)(VARIANT_BOOL value) PURE;
  STDMETHOD(get_RegisterAsDropTarget)(VARIANT_BOOL* value) PURE;
  STDMETHOD(put_RegisterAsDropTarget)(VARIANT_BOOL value) PURE;
};

// The browser's events, called on each advised sink's IDispatch::Invoke (DISPATCH_METHOD) with these ids;
// arguments in reverse order as DISPPARAMS carries them.
TOMELO_GUID(DIID_DWebBrowserEvents2, "34A715A0-6587-11D0-924A-0020AFC7AC4D");
#define DISPID_STATUSTEXTCHANGE 102
#define DISPID_DOWNLOADCOMPLETE 104
#define DISPID_COMMANDSTATECHANGE 105
#define DISPID_DOWNLOADBEGIN 106
#define DISPID_PROGRESSCHANGE 108
#define DISPID_TITLECHANGE 113
#define DISPID_BEFORENAVIGATE2 250      // (pDisp, URL*, Flags*, TargetFrameName*, PostData*, Headers*, Cancel*)
#define DISPID_NEWWINDOW2 251           // (ppDisp*, Cancel*)
#define DISPID_NAVIGATECOMPLETE2 252    // (pDisp, URL*)
#define DISPID_ONQUIT 253
#define DISPID_DOCUMENTCOMPLETE 259     // (pDisp, URL*)
#define DISPID_NAVIGATEERROR 271        // (pDisp, URL*, TargetFrameName*, StatusCode*, Cancel*)

// What the host of a browser answers for it (the parts the program uses).
// What a host tells the browser of itself (GetHostInfo); the caller sets cbSize.
struct DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  OLECHAR* pchHostCss;
  OLECHAR* pchHostNS;
};
#define DOCHOSTUIFLAG_DIALOG 0x00000001
#define DOCHOSTUIFLAG_DISABLE_HELP_MENU 0x00000002
#define DOCHOSTUIFLAG_NO3DBORDER 0x00000004
#define DOCHOSTUIFLAG_SCROLL_NO 0x00000008
#define DOCHOSTUIFLAG_ACTIVATE_CLIENTHIT_ONLY 0x00000200
#define DOCHOSTUIDBLCLK_DEFAULT 0
struct IOleInPlaceActiveObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct IDropTarget;
struct IDataObject;
struct MSG;
TOMELO_INTERFACE_IID(IDocHostUIHandler, "BD3F23C0-D43E-11CF-893B-00AA00BDCE1A");
struct IDocHostUIHandler : IUnknown {
  STDMETHOD(ShowContextMenu)(DWORD id, POINT* point, IUnknown* commandTarget, IDispatch* object) PURE;
  STDMETHOD(GetHostInfo)(DOCHOSTUIINFO* info) PURE;
  STDMETHOD(ShowUI)(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target, IOleInPlaceFrame* frame,
                    IOleInPlaceUIWindow* doc) PURE;
  STDMETHOD(HideUI)() PURE;
  STDMETHOD(UpdateUI)() PURE;
  STDMETHOD(EnableModeless)(BOOL enable) PURE;
  STDMETHOD(OnDocWindowActivate)(BOOL activate) PURE;
  STDMETHOD(OnFrameWindowActivate)(BOOL activate) PURE;
  STDMETHOD(ResizeBorder)(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) PURE;
  STDMETHOD(TranslateAccelerator)(MSG* msg, const GUID* group, DWORD id) PURE;
  STDMETHOD(GetOptionKeyPath)(LPOLESTR* key, DWORD reserved) PURE;
  STDMETHOD(GetDropTarget)(IDropTarget* target, IDropTarget** replacement) PURE;
  STDMETHOD(GetExternal)(IDispatch** external) PURE;
  // out: a new URL in memory of CoTaskMemAlloc, answered with S_OK; S_FALSE keeps the URL.
  STDMETHOD(TranslateUrl)(DWORD translate, LPWSTR url, LPWSTR* out) PURE;
  STDMETHOD(FilterDataObject)(IDataObject* data, IDataObject** replacement) PURE;
};

// What a host answers before the browser shows a page's message box or help: S_OK when the host showed it
// (result: the button chosen), anything else lets the browser show its own.
TOMELO_INTERFACE_IID(IDocHostShowUI, "C4D244B0-D43E-11CF-893B-00AA00BDCE1A");
struct IDocHostShowUI : IUnknown {
  STDMETHOD(ShowMessage)(HWND window, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR helpFile,
                         DWORD helpContext, LRESULT* result) PURE;
  STDMETHOD(ShowHelp)(HWND window, LPOLESTR helpFile, UINT command, DWORD data, POINT mouse, IDispatch* hit) PURE;
};

// The ambient property a browser asks its host's IDispatch for before each navigation, and its flags (the
// others have no meaning here). Without an answer: DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS.
#define DISPID_AMBIENT_DLCONTROL (-5512)
#define DLCTL_DLIMAGES 0x00000010
#define DLCTL_VIDEOS 0x00000020
#define DLCTL_BGSOUNDS 0x00000040
#define DLCTL_NO_SCRIPTS 0x00000080
#define DLCTL_NO_JAVA 0x00000100
#define DLCTL_NO_RUNACTIVEXCTLS 0x00000200
#define DLCTL_NO_DLACTIVEXCTLS 0x00000400
#define DLCTL_DOWNLOADONLY 0x00000800
#define DLCTL_SILENT 0x40000000

// What ShowContextMenu is asked for: the kind of thing under the pointer.
#define CONTEXT_MENU_DEFAULT 0
#define CONTEXT_MENU_IMAGE 1
#define CONTEXT_MENU_CONTROL 2
#define CONTEXT_MENU_TABLE 3
#define CONTEXT_MENU_TEXTSELECT 4
#define CONTEXT_MENU_ANCHOR 5

namespace tomelo::html {

// A browser object without a window: documents are fetched through the URL-moniker layer, parsed and shown
// to nobody (the view attaches to them). host may be null; the browser keeps a reference.
HRESULT CreateWebBrowser(IDocHostUIHandler* host, IWebBrowser2** browser);

// The browser's page setup under HKEY_CURRENT_USER: string values header, footer (texts with "&" codes,
// sections split at "&b") and margin_top, margin_bottom, margin_left, margin_right (inches). Made with the
// browser's defaults where a value is missing, whenever a browser object is made.
inline constexpr const char* kPageSetupKey = "Software\\Tomelo\\Browser\\PageSetup";
void EnsurePageSetupKey();

// A navigation the user started (a link followed, an address typed): the host's TranslateUrl may replace
// the address first; every other navigation (scripts, META refresh, frames, history) goes without it.
// A submitted form brings its POST body (a byte array) and headers.
HRESULT NavigateFromUser(IWebBrowser2* browser, BSTR url, BSTR targetFrame, VARIANT* postData = nullptr,
                         BSTR headers = nullptr);

// A picture of the page shown, for its view (the address resolved against the page): show gets its bytes.
// The page's pictures were read with it (through the URL-moniker layer, their IMG elements firing load or
// error before the window's load); one it did not have is read now and its IMG elements hear of it then.
// INET_E_DOWNLOAD_FAILURE when it cannot be read, E_INVALIDARG for other objects, E_UNEXPECTED without a page.
HRESULT LoadPageImage(IWebBrowser2* browser, const std::string& url,
                      const std::function<void(const std::string& bytes)>& show);

// A style sheet of the page shown, for its view (an absolute address, as the view resolved it): the sheets the
// page links were read with it through the URL-moniker layer; one it did not have (an import) is read now and
// kept with the page. INET_E_DOWNLOAD_FAILURE when it cannot be read or there is no page, E_INVALIDARG for
// other objects.
HRESULT LoadPageStyleSheet(IWebBrowser2* browser, const std::string& url, std::string* text);

// The window of the view that shows a browser object's page, which its IOleWindow answers (null: none, and
// GetWindow fails); set by the view.
HRESULT SetBrowserWindow(IWebBrowser2* browser, HWND window);
// Sent to that window when the browser's RegisterAsDropTarget is set: the view registers its drop target
// anew (the host's answer to GetDropTarget, else its own) or, when it is off, revokes it.
UINT BrowserDropTargetMessage();
// The browser object of a page's frame by its index (FRAME and IFRAME elements in document order), counted;
// E_INVALIDARG past the last.
HRESULT GetFrameBrowser(IWebBrowser2* browser, long index, IWebBrowser2** frame);

// The host a browser object of this component was made with (counted): S_OK, or S_FALSE and null when it
// has none; E_INVALIDARG for other objects.
HRESULT GetBrowserHost(IWebBrowser2* browser, IDocHostUIHandler** host);

// The object a browser is embedded in (a control site): its IDocHostUIHandler becomes the browser's host,
// its IDispatch answers the ambient properties and its IServiceProvider the services; null lets go of it.
// E_INVALIDARG for other objects.
HRESULT SetBrowserSite(IWebBrowser2* browser, IUnknown* site);

// Interfaces another layer adds to a browser object (its embedding as a control): QueryInterface answers
// what find gives (not counted; the browser adds the reference), with the browser's own IUnknown. The
// browser deletes the part when it goes, before its document.
class BrowserPart {
 public:
  virtual ~BrowserPart() = default;
  virtual void* find(REFIID riid) = 0;
};
HRESULT AttachBrowserPart(IWebBrowser2* browser, std::unique_ptr<BrowserPart> part);

// While a host's GetExternal runs: the URL of the document (a frame's own) that asks for its external object;
// empty at any other time.
std::u16string ExternalCallerUrl();

}  // namespace tomelo::html
