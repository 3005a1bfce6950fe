// The contract between a host window and its pagelet: the pagelet's control, load, window, search and tool-bar interfaces, and the host's sink.
#pragma once
#include "Platform/Com/Dispatch.h"

struct IHTMLDocument2;
struct MSG;

// The dispatch ids of IPageletControl, as its dispatch table names them.
enum : DISPID {
  DISPID_PAGELET_PAGEMODEL = 1,
  DISPID_PAGELET_SELECTED = 5,
  DISPID_PAGELET_CURRENT = 6,
  DISPID_PAGELET_MODE = 10,
  DISPID_PAGELET_HIDE = 20,
  DISPID_PAGELET_SHOW = 21,
  DISPID_PAGELET_PRINTPAGE = 30,
  DISPID_PAGELET_LOAD = 40,
  DISPID_PAGELET_UNLOAD = 41,
};

TOMELO_INTERFACE_IID(IPageletControl, "DD81A4E4-F556-11D1-8304-0060979B3BF2");
struct IPageletControl : IDispatch {
  // A page model pointer, checked by the pagelet before use.
  STDMETHOD(put_PageModel)(LONG_PTR page) PURE;
  // The page shown, with a model reference for the caller; 0 and S_FALSE when none.
  STDMETHOD(get_PageModel)(LONG_PTR* page) PURE;
  STDMETHOD(put_Selected)(LONG selected) PURE;
  STDMETHOD(put_Current)(LONG current) PURE;
  // The display mode (2, 4, 8 … as the host gives them).
  STDMETHOD(put_Mode)(LONG mode) PURE;
  STDMETHOD(Hide)() PURE;
  STDMETHOD(Show)() PURE;
  STDMETHOD(PrintPage)(LONG command) PURE;
  // Starts loading; the result comes later through IPageletSink::ReportResult.
  STDMETHOD(Load)() PURE;
  STDMETHOD(Unload)() PURE;
};

TOMELO_INTERFACE_IID(IPageletLoadControl, "DD81A4E6-F556-11D1-8304-0060979B3BF2");
struct IPageletLoadControl : IUnknown {
  // Non-zero once the pagelet reported a successful load.
  STDMETHOD(get_IsLoaded)(LONG* loaded) PURE;
  STDMETHOD(Stop)() PURE;
};

TOMELO_INTERFACE_IID(IPageletDestroyCallback, "DD81A4FF-F556-11D1-8304-0060979B3BF2");
struct IPageletDestroyCallback : IUnknown {
  // The container of the page goes; S_FALSE keeps the callback registered.
  STDMETHOD(OnDestroyPage)() PURE;
  // The book's host lets go of its callbacks; the callback is released after it.
  STDMETHOD(OnDestroyBook)() PURE;
};

TOMELO_INTERFACE_IID(IPageletWindow, "18031999-B00F-11D1-8304-0060979B3BF2");
struct IPageletWindow : IUnknown {
  STDMETHOD(Destroy)() PURE;
  // S_OK with `handled` set when the pagelet used the message.
  STDMETHOD(PreTranslate)(MSG* msg, BOOL* handled) PURE;
  // The window painted behind the pagelet; null for none.
  STDMETHOD(NewBackWnd)(HWND background) PURE;
};

// The host's side, answered by the control site the pagelet is given.
TOMELO_INTERFACE_IID(IPageletSink, "DD81A4E5-F556-11D1-8304-0060979B3BF2");
struct IPageletSink : IUnknown {
  STDMETHOD(get_Context)(IDispatch** context) PURE;
  // The pagelet's status text; the host may ignore it.
  STDMETHOD(put_Status)(BSTR status) PURE;
  STDMETHOD(CreateLoadTab)(IUnknown* loadControl) PURE;
  STDMETHOD(ReportProgress)(LONG size, LONG total) PURE;
  // The load's outcome: S_OK once the page is shown completely.
  STDMETHOD(ReportResult)(HRESULT result) PURE;
  STDMETHOD(SetDestroyCallback)(IPageletDestroyCallback* callback) PURE;
};

// Find in page and its search pane (web-browser pagelets).
TOMELO_INTERFACE_IID(IPageletSearch, "DD81A4E7-F556-11D1-8304-0060979B3BF2");
struct IPageletSearch : IUnknown {
  STDMETHOD(put_SearchMode)(LONG mode) PURE;  // 1 to 4
  STDMETHOD(get_SearchMode)(LONG* mode) PURE;
  STDMETHOD(put_UserValue)(LONG value) PURE;
  STDMETHOD(get_UserValue)(LONG* value) PURE;
  // S_OK when the pane was hidden, S_FALSE when there was nothing to hide.
  STDMETHOD(HideSearchPane)() PURE;
  // Creates the pane when missing.
  STDMETHOD(ShowSearchPane)() PURE;
  // An empty text finds nothing and answers S_OK.
  STDMETHOD(Find)(BSTR text, LONG* found) PURE;
  STDMETHOD(FindFirst)(IHTMLDocument2* document, BSTR text, LONG* found) PURE;
  STDMETHOD(FindPrevious)(IHTMLDocument2* document, BSTR text, LONG* found) PURE;
  STDMETHOD(FindNext)(IHTMLDocument2* document, BSTR text, LONG* found) PURE;
  STDMETHOD(FindLast)(IHTMLDocument2* document, BSTR text, LONG* found) PURE;
};

TOMELO_INTERFACE_IID(IPageletToolBarControl, "18031999-B00E-11D1-8304-0060979B3BF2");
struct IPageletToolBarControl : IUnknown {
  // 1 when the tool bar exists and was created visible.
  STDMETHOD(get_ToolBarVisible)(LONG* visible) PURE;
  STDMETHOD(HideToolBar)() PURE;
  // Creates the tool bar when missing.
  STDMETHOD(ShowToolBar)() PURE;
};

// How the browser site handles editing keys, and the navigation a user starts inside the page (web-browser
// pagelets).
TOMELO_INTERFACE_IID(IPageletEditSupport, "DD81A499-F556-11D1-8304-0060979B3BF2");
struct IPageletEditSupport : IUnknown {
  // 0 nobody handles the key, 1 the main window, 2 the browser, 3 nobody.
  STDMETHOD(get_EditKeyPolicy)(LONG* policy) PURE;
  STDMETHOD(GetSelectedText)(BSTR* text) PURE;
  // The next navigation starts from inside the page shown.
  STDMETHOD(EnableBookNavigation)() PURE;
};

TOMELO_INTERFACE_IID(IPageletHighlighter, "DD81A500-F556-11D1-8304-0060979B3BF2");
struct IPageletHighlighter : IUnknown {
  // The selection in a colour number; 255 erases.
  STDMETHOD(Highlight)(LONG color) PURE;
  STDMETHOD(HighlightDefault)() PURE;
};

TOMELO_INTERFACE_IID(IPageletSticker, "DD81A501-F556-11D1-8304-0060979B3BF2");
struct IPageletSticker : IUnknown {
  STDMETHOD(NewSticker)(LONG color) PURE;
};

TOMELO_INTERFACE_IID(IChapterPageletExtension, "DD81A499-F656-11D1-8304-0060979B3BF2");
struct IChapterPageletExtension : IUnknown {
  STDMETHOD(Extend)() PURE;
};
