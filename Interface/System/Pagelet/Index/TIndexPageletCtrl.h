// TIndexPageletCtrl and TThesaurusPageletCtrl: the pagelets of a book's index and of the thesaurus: the search form, a running search's progress, the found pages and the reports under them.
#pragma once
#include "Interface/System/Pagelet/Index/TIndexReportViews.h"
#include "Interface/System/Pagelet/TPageletCtrl.h"

// Declares a pagelet control that owns a search form, status and report views, a tree and one
// search thread, together with a variant for the thesaurus. The base class holds all the state and
// handles the thread's messages; the variant only overrides the factory methods and the tree's id.
// The info report view reads the unsearchable pages back through the TIndexPageletLists interface.
class CTlTreeTocWnd;
class TIndexSearchThread;
class TIndexSearchView;
class TIndexStatusView;
class TPtrArray;

class TIndexPageletCtrl : public TPageletCtrl, public TIndexPageletLists {
  DECLARE_DYNCREATE(TIndexPageletCtrl)
  DECLARE_MESSAGE_MAP()

 public:
  TIndexPageletCtrl() = default;
  ~TIndexPageletCtrl() override;

  HRESULT Load() override;
  HRESULT OnNewPageModel() override { return S_OK; }
  BOOL PreTranslateMessage(MSG* msg) override;
  void DoPropExchange(CPropExchange* px) override;
  // May be null, and OnSearchRequest deletes the list when a new search begins, so callers must
  // not keep the pointer.
  TPtrArray* getUnsearchablePages() override { return m_unsearchablePages; }
  TPtrArray* getSearchablePages() { return m_searchablePages; }

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();

  TIndexSearchView* searchView() const { return m_searchView; }
  TIndexStatusView* statusView() const { return m_statusView; }
  TIndexResultReportView* resultReportView() const { return m_resultReportView; }
  TIndexInfoReportView* infoReportView() const { return m_infoReportView; }
  CTlTreeTocWnd* tree() const { return m_tree; }
  TIndexSearchThread* searchThread() const { return m_searchThread; }

 protected:
  // buildViews calls the three view factories and OnSearchRequest calls makeThread once per
  // accepted request. An override returns a new object that has no window or thread yet; the
  // caller creates that.
  virtual TIndexSearchView* makeSearchView();
  virtual TIndexStatusView* makeStatusView();
  virtual TIndexSearchThread* makeThread();
  virtual CTlTreeTocWnd* makeTree();
  virtual UINT treeId() const { return 1; }

  void buildViews();
  CRect placeChild(TWnd* child, const CRect& logical);
  bool addView(TWnd* view, const CRect& logical, LPCSTR title, UINT id);
  static void clearList(TPtrArray*& list);
  void listPage(TPtrArray*& list, TPageModel* page);

  LRESULT OnSearchStarted(WPARAM, LPARAM);
  LRESULT OnNothing(WPARAM, LPARAM) { return 0; }
  LRESULT OnSearchStatus(WPARAM, LPARAM);
  LRESULT OnSearchProgress(WPARAM, LPARAM);
  LRESULT OnSearchRequest(WPARAM, LPARAM);
  LRESULT OnSearchCancel(WPARAM, LPARAM);
  LRESULT OnSearchClear(WPARAM, LPARAM);
  LRESULT OnPageFound(WPARAM, LPARAM);
  LRESULT OnSearchEnded(WPARAM, LPARAM);
  LRESULT OnPageState(WPARAM, LPARAM);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // The view pointers are null until buildViews has created their windows, and stay null where
  // that failed.
  TIndexSearchView* m_searchView = nullptr;
  TIndexStatusView* m_statusView = nullptr;
  TIndexResultReportView* m_resultReportView = nullptr;
  TIndexInfoReportView* m_infoReportView = nullptr;
  CTlTreeTocWnd* m_tree = nullptr;
  // Set from a successful start until OnSearchEnded or OnDestroy takes it out.
  TIndexSearchThread* m_searchThread = nullptr;
  bool m_viewsCreated = false;
  // Null until the first page of its kind is reported; every entry holds a reference, so empty it
  // through clearList.
  TPtrArray* m_searchablePages = nullptr;
  TPtrArray* m_unsearchablePages = nullptr;
};

class TThesaurusPageletCtrl : public TIndexPageletCtrl {
  DECLARE_DYNCREATE(TThesaurusPageletCtrl)

 protected:
  TIndexSearchView* makeSearchView() override;
  TIndexStatusView* makeStatusView() override;
  TIndexSearchThread* makeThread() override;
  CTlTreeTocWnd* makeTree() override;
  // Id 0: no notification of the tree reaches the control.
  UINT treeId() const override { return 0; }
};
