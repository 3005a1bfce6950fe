// TWebBrowserPageletCtrl: the creatable web-browser pagelet, and the property pagelet that shows a book's author page through it.
#pragma once
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"

class TWebBrowserPageletCtrl : public TBaseWebBrowserPageletCtrl {
  DECLARE_DYNCREATE(TWebBrowserPageletCtrl)
 public:
  TWebBrowserPageletCtrl();
  void ReportProgress(long size, long total) override { TBaseWebBrowserPageletCtrl::ReportProgress(size, total); }
  void ReportResult(long result) override { TBaseWebBrowserPageletCtrl::ReportResult(result); }
  HRESULT OnNewBackWnd(HWND background) override;
  HRESULT Load() override { return TBaseWebBrowserPageletCtrl::Load(); }
  void addListeners() override { TBaseWebBrowserPageletCtrl::addListeners(); }
  void removeListeners() override { TBaseWebBrowserPageletCtrl::removeListeners(); }
  void DoPropExchange(CPropExchange* px) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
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
