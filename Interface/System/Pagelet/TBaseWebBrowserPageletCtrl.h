// TBaseWebBrowserPageletCtrl: the web-browser pagelet proper: its browser window, loading and reloading, the page listener and private messages, navigation filtering, document completion and the page's annotations in the document.
#pragma once
#include "Interface/System/Pagelet/THtmlView.h"
#include "Interface/System/Pagelet/TPageletCtrl.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/Com/AtlBase.h"

class TAnnotationModel;
class TBaseWebBrowserPageletCtrl;
class TObjectModel;
class TContentModel;
class TDomContinueCallback;
class TWebBrowser;
struct IAnnotationManager;
struct IAnnotationProperties;
struct IInternetStatus;
struct IWebBrowserTreeRoot;

// Private messages of the web-browser pagelets (WM_USER based).
#define WM_WBPAGELET_RELOAD (WM_USER + 1)
#define WM_WBPAGELET_CONTENTSET (WM_USER + 430)
#define WM_WBPAGELET_ANNOTATIONADDED (WM_USER + 431)
#define WM_WBPAGELET_VISIBILITY (WM_USER + 432)
#define WM_WBPAGELET_NAVIGATE (WM_USER + 461)
#define WM_WBPAGELET_NAVIGATEBROWSER (WM_USER + 462)

// The page listener: it only posts, so the pagelet acts after the model operation that fired.
class TBrowserPageListener : public TPropertyChangeListener {
 public:
  explicit TBrowserPageListener(TBaseWebBrowserPageletCtrl* owner) : m_owner(owner) {}
  void propertyChange(TPropertyChangeEvent* event) override;
  TBaseWebBrowserPageletCtrl* m_owner;  // cleared when the listener is removed
};

// The schemes a page may navigate to and keep in the internal form: all but the listed ones and scripts.
bool isPlainScheme(const CString& scheme);
// Whether the "Flags" of the model's "Network Properties" has a bit of mask set.
bool hasNetworkFlag(TObjectModel* model, LONG mask);
// Binds the page to the content of url when that is a new address (or version) of a plain scheme: S_OK;
// 1 when the page keeps its content (special pages, network flag 2, internal pages, other schemes).
HRESULT rebindPageContent(TPageModel* page, const CString& url);

class TBaseWebBrowserPageletCtrl : public TPageletCtrl, public THtmlViewListener {
  DECLARE_DYNAMIC(TBaseWebBrowserPageletCtrl)
  DECLARE_MESSAGE_MAP()
  DECLARE_INTERFACE_MAP()
 public:
  TBaseWebBrowserPageletCtrl();
  ~TBaseWebBrowserPageletCtrl() override;

  // ---- the browser's events ----
  void OnProgressChange(long progress, long maximum) override;
  void OnDownloadBegin() override {}
  void OnDownloadComplete() override {}
  void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* targetFrame, VARIANT* postData,
                         VARIANT* headers, VARIANT_BOOL* cancel) override;
  void OnNavigateComplete2(IDispatch* browser, VARIANT* url) override;
  void OnDocumentComplete(IDispatch* browser, VARIANT* url) override;
  void OnStatusTextChange(LPCSTR text) override;
  void OnCommandStateChange(long, BOOL) override {}
  void OnTitleChange(LPCSTR title) override;
  void OnPropertyChange(LPCSTR) override {}
  // New browser windows are refused until the pagelet serves them.
  void OnNewWindow2(IDispatch** browser, VARIANT_BOOL* cancel) override;
  void OnQuit() override {}
  void OnVisible(BOOL) override {}
  void OnToolBar(BOOL) override {}
  void OnMenuBar(BOOL) override {}
  void OnStatusBar(BOOL) override {}
  void OnFullScreen(BOOL) override {}
  void OnTheaterMode(BOOL) override {}

  // ---- pagelet operations ----
  void OnModeChange(long mode) override;
  HRESULT GetDropTarget(IDropTarget* given, IDropTarget** out) override;
  HRESULT Stop() override;
  HRESULT OnNewPageModel() override;
  HRESULT OnNewBackWnd(HWND background) override;
  HRESULT Hide() override;
  HRESULT Show() override;
  HRESULT PrintPage(long command) override;
  HRESULT Load() override;
  void addListeners() override;
  void removeListeners() override;
  void OnGetControlInfo(LPCONTROLINFO info) override;
  // While a browser event of this pagelet pumps messages (the offline question, a stretch), the window is
  // destroyed only once the event is over: the browser and its view are still below on the stack.
  BOOL DestroyWindow() override;

  virtual BOOL isStretchWanted();
  virtual BOOL isContentAvailable();
  virtual void OnBeforeLoad() {}
  virtual void OnBrowserNavigate(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) {}
  virtual void Reload(long kind);
  virtual HRESULT enableBookNavigation();
  virtual HRESULT GetNavigationUrl(CString* out);
  virtual long GetNavigateFlags();
  virtual long GetEditKeyPolicy();

  // ---- navigation ----
  int filterNavigation(IWebBrowser2* browser, const CString& url, long flags, const CString& target,
                       VARIANT* postData, const CString& headers, VARIANT_BOOL* cancel);
  void navigateInBook(IWebBrowser2* browser, CString url, long flags, const CString& target, VARIANT* postData,
                      const CString& headers);

  // ---- completion ----
  bool renavigateBitmap(IWebBrowser2* browser, const CString& url);
  HRESULT fixBaseElement(IHTMLDocument2* document, const CString& url, int* handled);
  void showTrashBackground(IHTMLDocument2* document);
  void restoreAnnotations(BSTR url);
  HRESULT checkNoCacheMeta();
  HRESULT stretch();
  void followDocumentUrl(const CString& url) { rebindPageContent(m_pageModel, url); }
  void collectPageResources(IWebBrowser2* browser);

  // ---- annotations ----
  HRESULT createAnnotationObject(TAnnotationModel* model, IAnnotationProperties** out);
  HRESULT restoreAnnotation(IWebBrowserTreeRoot* frame, TAnnotationModel* model, BOOL visible);
  void showAnnotations(BOOL force);
  void hideAnnotations(BOOL force);

  // What the tests and the derived pagelets read of the state.
  TWebBrowser* getBrowserWindow() const { return m_browserWnd; }
  const CString& getRootUrl() const { return m_rootUrl; }
  const CString& getCurrentUrl() const { return m_currentUrl; }
  IWebBrowserTreeRoot* getTreeRoot() const { return m_treeRoot; }
  int isOwnNavigation() const { return m_ownNavigation; }
  int isBookNavigation() const { return m_bookNavigation; }
  int isCompleting() const { return m_completing; }
  int isStretched() const { return m_stretched; }
  int isTopDocumentComplete() const { return m_topDocumentComplete; }
  int pendingNavigations() const { return m_pendingNavigations; }
  TDomContinueCallback* getStretchPump() const { return m_stretchPump; }

  class XDropTarget : public IDropTarget {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(DragEnter)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHOD(DragOver)(DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHOD(DragLeave)() override;
    STDMETHOD(Drop)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    // The annotation's drag image, shown from enter to leave or drop.
    void showDragImage(BYTE hue);
    void endDragImage();
    DWORD m_lastEffect = 0;
    int m_dragImage = 0;
    // A drag the pagelet answered at enter (refused ones too) stays with it until the drop: an effect of 0
    // alone cannot tell a refused drag from one passed on to the browser.
    bool m_handled = false;
    CImageList* m_pDragImages = nullptr;
  } m_xDropTarget;

  class XPageletSticker : public IPageletSticker {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(NewSticker)(LONG color) override;
  } m_xPageletSticker;

  class XPageletHighlighter : public IPageletHighlighter {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Highlight)(LONG color) override;
    STDMETHOD(HighlightDefault)() override;
  } m_xPageletHighlighter;

  // Highlights or erases (255) the selection; line names the caller in the not-complete report.
  HRESULT highlightSelection(LONG color, int line);
  // The page's highlight models made to match what the frame's highlighter manager lists.
  HRESULT synchronizeHighlighters(IWebBrowserTreeRoot* frame);

  // A new sticker at a point of the browser window's client area, drawn by the page's sticker manager.
  HRESULT createSticker(long x, long y, long color);
  // Drops: the refusals of a URL or file drag (effect none), and the three kinds the pagelet takes itself.
  bool refusesDrop(COleDataObject* data, bool atEnter);
  HRESULT dropSticker(COleDataObject* data, POINTL point, DWORD* effect);
  HRESULT dropUrl(COleDataObject* data, DWORD* effect);
  HRESULT dropFiles(COleDataObject* data, DWORD* effect);

  class XPageletEditSupport : public IPageletEditSupport {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(get_EditKeyPolicy)(LONG* policy) override;
    STDMETHOD(GetSelectedText)(BSTR* text) override;
    STDMETHOD(EnableBookNavigation)() override;
  } m_xPageletEditSupport;

 protected:
  void createBrowser();
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  LRESULT OnReloadMessage(WPARAM kind, LPARAM);
  LRESULT OnContentSet(WPARAM reload, LPARAM);
  LRESULT OnAnnotationAdded(WPARAM model, LPARAM);
  LRESULT OnVisibilityChanged(WPARAM name, LPARAM);
  LRESULT OnDestroyRequest(WPARAM, LPARAM);
  LRESULT OnNavigateMessage(WPARAM url, LPARAM);
  LRESULT OnNavigateBrowser(WPARAM browser, LPARAM url);
  // Posts the deferred navigation of browser to url (one reference on the browser, the text as a BSTR).
  void postNavigation(IWebBrowser2* browser, const CString& url);
  // A frame of the tree for the URL, else the tree itself (counted); null without a tree.
  CComPtr<IWebBrowserTreeRoot> frameFor(BSTR url);

  // Navigation word: own load, book navigation, completing, stretched (2 bits each).
  int m_ownNavigation : 2;
  int m_bookNavigation : 2;
  int m_completing : 2;
  int m_stretched : 2;
  TWebBrowser* m_browserWnd = nullptr;
  TBrowserPageListener* m_pageListener = nullptr;
  CString m_rootUrl;
  CString m_currentUrl;
  long m_reloadKind = 0;
  unsigned m_newWindowCount = 0;
  int m_pendingNavigations = 0;
  CComPtr<IDropTarget> m_browserDropTarget;
  CComPtr<IInternetStatus> m_internetStatus;
  CComPtr<IDispatch> m_topBrowser;
  CComPtr<IWebBrowserTreeRoot> m_treeRoot;
  TDomContinueCallback* m_stretchPump = nullptr;
  int m_pumping = 0;  // browser events of this pagelet now pumping messages
  // State word: browser created, reloading, bitmap renavigated, top document complete.
  unsigned m_browserCreated : 2;
  unsigned m_reloading : 2;
  unsigned m_bitmapRenavigated : 2;
  unsigned m_topDocumentComplete : 2;

  friend class TBrowserPageListener;
  friend class TDomContinueCallback;
};

namespace tomelo::pagelet {
// The text of an event's VARIANT (unwrapped when by reference); empty when absent or not a text.
CString textOf(const VARIANT* value);
CString textOf(BSTR text);
CComBSTR bstrOf(const CString& text);
// The bytes of a POST body's array as text, with its number of dimensions (0, and no text, for no array).
CString postDataText(const VARIANT* post, UINT* dims);
// The request that made the page's content: "Post-Data" and "Headers" of its "Network Properties".
void keepPostData(TPageModel* page, const CString& post, const CString& headers);
// The deferred navigation message (WM_WBPAGELET_NAVIGATEBROWSER): posted with one reference on the browser and
// the address as a BSTR, which the receiver gives back on every path.
void postNavigation(CWnd* to, IWebBrowser2* browser, const CString& url);
LRESULT navigateDeferred(WPARAM browser, LPARAM url);
}  // namespace tomelo::pagelet
