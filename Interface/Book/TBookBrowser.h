// TBookBrowser: the open book's window, a spread of two page editors between their chapter tab columns with the
// binder in the middle; it follows the pages the book controller sets and pools the pages' pagelets.
#pragma once
#include <vector>

#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Utils/CResInfo.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class CPrintingEngine;
class TBinderView;
class TBookBrowser;
class TBookModel;
class TIndexModel;
class TPageEditor;
class TPageModel;
class TPageletContainerManager;
class TSummaryModel;
class TTabsViewer;
struct IBookControler;

// The browser's private messages; a model in wParam carries a reference that the handler gives back.
#define WM_BROWSER_SHOW_BOOK (WM_USER + 240)
#define WM_BROWSER_CHECK_SPREAD (WM_USER + 260)
#define WM_BROWSER_SHOW_CHILDREN (WM_USER + 261)
#define WM_BROWSER_VIEW_MODE (WM_USER + 480)

// Posts the book's events to its browser.
class TLGUI_API TBookBrowserListener : public TPropertyChangeListener {
 public:
  explicit TBookBrowserListener(TBookBrowser* browser) : m_pBrowser(browser) {}
  void propertyChange(TPropertyChangeEvent* event) override;
  // The message an event becomes, 0 for none; for page events carriesPage and takesOld tell which value goes.
  static UINT messageOf(const char* name, bool& carriesPage, bool& takesOld);

 private:
  TBookBrowser* m_pBrowser;
};

class TLGUI_API TBookBrowser : public TWnd {
  DECLARE_DYNAMIC(TBookBrowser)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr DWORD kRecordSize = 40;
  enum Side { kLeft = 0, kRight = 1, kNone = 2 };

  TBookBrowser();
  ~TBookBrowser() override;

  // The record's word i, 0 when the record is missing or short.
  WORD recordWord(int i) const;
  const CResDataInfo& getRecord() const { return m_record; }

  void setBookControler(IBookControler* controler);
  // The controller with a reference for the caller, or null.
  void getBookControler(IBookControler** out);
  IBookControler* bookControler() const { return m_pControler; }
  void setBook(TBookModel* book);
  TBookModel* getBook() const { return m_book; }
  // The left page editor when it is selected, else the right one.
  TPageEditor* getPageEditor();
  TPageEditor* getPageEditor(int side) const { return side == kLeft ? m_pLeft : side == kRight ? m_pRight : nullptr; }
  TBinderView* getBinder() const { return m_pBinder; }
  TTabsViewer* getTabsViewer(int side) const {
    return side == kLeft ? m_pLeftTabs : side == kRight ? m_pRightTabs : nullptr;
  }
  TPageletContainerManager* getContainerManager() const { return m_pPool; }
  // The pool knows a parked container by its page, uncounted: the browser holds each such page until the pool goes.
  void keepPooledPage(TPageModel* page);
  CPrintingEngine* getPrintingEngine() const { return m_pPrintingEngine; }
  int getViewMode() const { return m_viewMode; }
  int getSelectedSide() const { return m_selectedSide; }
  bool isWritable() const { return m_writable; }

  // Rectangles of the geometry in the browser's logical units, for the current mode.
  CRect getPageRect(int side) const;
  CRect getTabsRect(int side) const;
  CRect getBinderRect(int layout) const;

  // The right-hand page that belongs with a left page of the book (with a reference), or null.
  static void getRightPartner(TBookModel* book, TPageModel* left, TPageModel** partner);

  void refreshSpread(bool retry);
  // Splits the summary, the book's first-level chapters and the index between the two tab columns.
  void buildTabs();
  // The chapters of a side's tab column.
  const std::vector<TModelPtr<TPageModel>>& getTabs(int side) const;
  int getTabCount() const { return m_tabCount; }
  void layoutPageMode(int layout, bool showHide);
  void showChildren(bool show);
  void closeGaps();
  void selectSide(int side);
  void updateToolbarButton(int side);
  void showPageletToolBar(int side);
  void hidePageletToolBar(int side);

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnShowBook(WPARAM book, LPARAM);
  LRESULT OnPageAdded(WPARAM page, LPARAM);
  LRESULT OnPageRemoved(WPARAM page, LPARAM);
  LRESULT OnIgnored(WPARAM model, LPARAM);
  LRESULT OnWantToBeDestroyed(WPARAM, LPARAM);
  LRESULT OnCheckSpread(WPARAM, LPARAM);
  LRESULT OnShowChildrenMessage(WPARAM, LPARAM);
  LRESULT OnPrimaryPageChanged(WPARAM page, LPARAM);
  LRESULT OnSecondaryPageChanged(WPARAM page, LPARAM);
  LRESULT OnSelectedPageChanged(WPARAM page, LPARAM);
  LRESULT OnViewMode(WPARAM mode, LPARAM);

 protected:
  void attachBook(TBookModel* book);
  void detachBook();
  void releasePool();
  bool createSide(int side);
  bool createHiddenChild(TWnd* child, const CRect& rect, LPCSTR name);
  bool createPageEditor(int side);
  bool createTabsViewer(int side);
  void createBinder();
  void layoutChild(TWnd* child, const CRect& rect, bool halfSpace);

  CResDataInfo m_record;
  CRect m_client;
  TPageEditor* m_pLeft = nullptr;
  TPageEditor* m_pRight = nullptr;
  TTabsViewer* m_pLeftTabs = nullptr;
  TTabsViewer* m_pRightTabs = nullptr;
  int m_selectedSide = kNone;
  TBinderView* m_pBinder = nullptr;
  int m_viewMode = 0;
  TPageletContainerManager* m_pPool = nullptr;
  TModelPtr<TBookModel> m_book;
  TModelPtr<TSummaryModel> m_summary;
  TModelPtr<TIndexModel> m_index;
  IBookControler* m_pControler = nullptr;
  TBookBrowserListener* m_pListener = nullptr;
  CPrintingEngine* m_pPrintingEngine = nullptr;
  std::vector<TModelPtr<TPageModel>> m_pooledPages;
  int m_tabCount = 0;
  bool m_writable = false;
  bool m_noBookBefore = false;
  bool m_shown = false;
  bool m_everShown = false;
};
