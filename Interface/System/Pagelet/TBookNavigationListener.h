// TBookNavigationListener: the listener of browser windows that are not a pagelet, which turns their navigations into pages of the bound page's book.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Interface/System/Pagelet/THtmlView.h"
#include "Platform/Com/AtlBase.h"

class TPageModel;

class TBookNavigationListener : public THtmlViewListener {
 public:
  TBookNavigationListener(TPageModel* page, long value);
  ~TBookNavigationListener() override;

  void OnProgressChange(long, long) override {}
  void OnDownloadBegin() override {}
  void OnDownloadComplete() override {}
  void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* targetFrame, VARIANT* postData,
                         VARIANT* headers, VARIANT_BOOL* cancel) override;
  void OnNavigateComplete2(IDispatch*, VARIANT*) override {}
  void OnDocumentComplete(IDispatch*, VARIANT*) override {}
  void OnStatusTextChange(LPCSTR) override {}
  void OnCommandStateChange(long, BOOL) override {}
  void OnTitleChange(LPCSTR) override {}
  void OnPropertyChange(LPCSTR) override {}
  void OnNewWindow2(IDispatch**, VARIANT_BOOL*) override {}
  void OnQuit() override {}
  void OnVisible(BOOL) override {}
  void OnToolBar(BOOL) override {}
  void OnMenuBar(BOOL) override {}
  void OnStatusBar(BOOL) override {}
  void OnFullScreen(BOOL) override {}
  void OnTheaterMode(BOOL) override {}

  // Finds the page of the bound page's book for url (with the same post data) or adds one after the selected
  // page; *added 1 when it was added. The page carries one reference for the caller.
  virtual HRESULT navigateInBook(IDispatch* browser, BSTR url, long flags, BSTR targetFrame, VARIANT* postData,
                                 BSTR headers, TPageModel** page, int* added);

 protected:
  CString m_text1;
  CString m_text2;
  TModelPtr<TPageModel> m_page;
  long m_value;
  CComPtr<IWebBrowser2> m_firstBrowser;
  CComPtr<IUnknown> m_parentHolder;
};
