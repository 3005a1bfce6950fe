// TWebBrowserPageletCtrl: the creatable web-browser pagelet, and the property pagelet that shows a book's author page through it.
#pragma once
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"

class TSearchPane;
class TWebToolBar;

class TWebBrowserPageletCtrl : public TBaseWebBrowserPageletCtrl {
  DECLARE_DYNCREATE(TWebBrowserPageletCtrl)
  DECLARE_MESSAGE_MAP()
  DECLARE_INTERFACE_MAP()
 public:
  TWebBrowserPageletCtrl();
  ~TWebBrowserPageletCtrl() override;
  void ReportProgress(long size, long total) override { TBaseWebBrowserPageletCtrl::ReportProgress(size, total); }
  void ReportResult(long result) override;
  void OnBrowserNavigate(IDispatch* browser, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) override;
  void Reload(long kind) override;
  HRESULT OnNewBackWnd(HWND background) override;
  HRESULT Load() override { return TBaseWebBrowserPageletCtrl::Load(); }
  void addListeners() override { TBaseWebBrowserPageletCtrl::addListeners(); }
  void removeListeners() override { TBaseWebBrowserPageletCtrl::removeListeners(); }
  void DoPropExchange(CPropExchange* px) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LPUNKNOWN GetInterfaceHook(const void* iid) override;

  // The panes above the browser, made hidden on first demand.
  void createToolBar();
  void createSearchPane();
  TWebToolBar* getToolBar() const { return m_toolBar; }
  TSearchPane* getSearchPane() const { return m_searchPane; }

  // The tool bar's commands.
  HRESULT openPageFile();
  HRESULT editBookProperties();
  HRESULT refreshFromNetwork();
  HRESULT putAnnotationVisibility(bool visible);

  class XPageletSearch : public IPageletSearch {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(put_SearchMode)(LONG mode) override;
    STDMETHOD(get_SearchMode)(LONG* mode) override;
    STDMETHOD(put_UserValue)(LONG value) override;
    STDMETHOD(get_UserValue)(LONG* value) override;
    STDMETHOD(HideSearchPane)() override;
    STDMETHOD(ShowSearchPane)() override;
    STDMETHOD(Find)(BSTR text, LONG* found) override;
    STDMETHOD(FindFirst)(IHTMLDocument2* document, BSTR text, LONG* found) override;
    STDMETHOD(FindPrevious)(IHTMLDocument2* document, BSTR text, LONG* found) override;
    STDMETHOD(FindNext)(IHTMLDocument2* document, BSTR text, LONG* found) override;
    STDMETHOD(FindLast)(IHTMLDocument2* document, BSTR text, LONG* found) override;

    // The range over the body when there is none; false without a body.
    bool makeRange(IHTMLDocument2* document);
    // Finds the text inside the range, which then covers the match.
    VARIANT_BOOL search(BSTR text);
    // The range runs on from the word after the match to the end of the document.
    void stepPast();

    CComPtr<IHTMLTxtRange> m_range;
    CString m_lastText;
    LONG m_userValue = -1;
    LONG m_mode = 3;
    LONG m_matchCount = 0;
  } m_xPageletSearch;

  class XPageletToolBarControl : public IPageletToolBarControl {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(get_ToolBarVisible)(LONG* visible) override;
    STDMETHOD(HideToolBar)() override;
    STDMETHOD(ShowToolBar)() override;
  } m_xPageletToolBarControl;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  LRESULT OnChildGone(WPARAM child, LPARAM);
  LRESULT OnOpenFile(WPARAM, LPARAM) { return openPageFile(); }
  LRESULT OnBookProperties(WPARAM, LPARAM) { return editBookProperties(); }
  LRESULT OnRefresh(WPARAM, LPARAM) { return refreshFromNetwork(); }
  LRESULT OnStopCommand(WPARAM, LPARAM);
  LRESULT OnHideAnnotations(WPARAM, LPARAM) { return putAnnotationVisibility(false); }
  LRESULT OnShowAnnotations(WPARAM, LPARAM) { return putAnnotationVisibility(true); }

  TSearchPane* m_searchPane = nullptr;
  TWebToolBar* m_toolBar = nullptr;
  HWND m_backgroundWnd = nullptr;
};

class TAuthorPropertiesListener;

class TPropertyPageletCtrl : public TWebBrowserPageletCtrl {
  DECLARE_DYNCREATE(TPropertyPageletCtrl)
 public:
  ~TPropertyPageletCtrl() override;
  HRESULT OnNewPageModel() override;
  HRESULT Load() override;
  void addListeners() override;
  void removeListeners() override;
  BOOL isStretchWanted() override { return FALSE; }
  void DoPropExchange(CPropExchange* px) override;

 private:
  TAuthorPropertiesListener* m_authorListener = nullptr;
};

// Reloads the property pagelet when the book is renamed or its author's "Name" changes.
class TAuthorPropertiesListener : public TPropertyChangeListener {
 public:
  explicit TAuthorPropertiesListener(TPropertyPageletCtrl* pagelet) : m_pagelet(pagelet) {}
  void propertyChange(TPropertyChangeEvent* event) override;
  TPropertyPageletCtrl* m_pagelet;  // null once the pagelet let it go
};
