// TWebToolBar: the web-browser pagelet's tool bar (annotation visibility, refresh, the page's file or the book's properties, stop) and the listener that keeps its buttons current.
#pragma once
#include "Data/Models/TModelPtr.h"
#include "Interface/System/Pagelet/TPageletToolbar.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class TBaseWebBrowserPageletCtrl;
class TPageModel;
class TWebToolBar;

// Commands the tool bar's buttons post to the pagelet (WM_USER based).
#define WM_WBTOOLBAR_OPENFILE (WM_USER + 71)
#define WM_WBTOOLBAR_BOOKPROPERTIES (WM_USER + 72)
#define WM_WBTOOLBAR_REFRESH (WM_USER + 73)
#define WM_WBTOOLBAR_STOP (WM_USER + 74)
#define WM_WBTOOLBAR_HIDEANNOTATIONS (WM_USER + 75)
#define WM_WBTOOLBAR_SHOWANNOTATIONS (WM_USER + 76)

// Control ids of the buttons.
enum : UINT { kAnnotationButtonId = 22019, kRefreshButtonId = 22021, kStopButtonId = 22022, kFileButtonId = 22023 };

// It only posts, so the buttons change after the model operation that fired.
class TWebToolBarListener : public TPropertyChangeListener {
 public:
  explicit TWebToolBarListener(TWebToolBar* owner) : m_owner(owner) {}
  void propertyChange(TPropertyChangeEvent* event) override;
  TWebToolBar* m_owner;
};

class TWebToolBar : public TPageletToolbar {
  DECLARE_MESSAGE_MAP()
 public:
  TWebToolBar();
  ~TWebToolBar() override;

  void setPagelet(TBaseWebBrowserPageletCtrl* pagelet);
  void showStopButton();
  void hideStopButton();
  void updateAnnotationButton(BOOL enabled);
  void updateFileButton();

  TPageletButton* getAnnotationButton() const { return m_annotationButton; }
  TPageletButton* getRefreshButton() const { return m_refreshButton; }
  TPageletButton* getStopButton() const { return m_stopButton; }
  TPageletIconButton* getFileButton() const { return m_fileButton; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  LRESULT OnContentChanged(WPARAM, LPARAM);
  LRESULT OnAnnotationsChanged(WPARAM, LPARAM);
  LRESULT OnAnnotationRemoved(WPARAM, LPARAM);

 protected:
  HRESULT createButtons();
  // Creates, places and registers one button; false when its window could not be made.
  bool makeButton(TPageletButton* button, UINT id, bool visible, int side, TPageletButton* neighbour);

  TBaseWebBrowserPageletCtrl* m_pagelet = nullptr;
  TPageletIconButton* m_fileButton = nullptr;
  TPageletButton* m_refreshButton = nullptr;
  TPageletButton* m_stopButton = nullptr;
  TPageletButton* m_annotationButton = nullptr;
  TModelPtr<TPageModel> m_pageModel;
  TWebToolBarListener* m_listener;
};
