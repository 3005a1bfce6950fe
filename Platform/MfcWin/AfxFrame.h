// Frames, views and documents: CFrameWnd, CView, CScrollView, CDocument and the single-document template.
#pragma once
#include <vector>

// Included by AfxWin.h after CWnd.

class CDocument;
class CView;
class CDocTemplate;

// What a view's printing steps share: the pages asked for, the page being printed and where to draw it.
// The print dialog itself is the printing engine's; here only its page range is kept.
struct CPrintInfo {
  void* m_pPD = nullptr;  // the print dialog of the job, when the job has one
  BOOL m_bDirect = FALSE;
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  CString m_strPageDesc;
  LPVOID m_lpUserData = nullptr;
  CRect m_rectDraw;
  void SetMinPage(UINT page) { m_nMinPage = page; }
  void SetMaxPage(UINT page) { m_nMaxPage = page; }
  UINT GetMinPage() const { return m_nMinPage; }
  UINT GetMaxPage() const { return m_nMaxPage; }
  void SetFromPage(UINT page) { m_nFromPage = page; }
  void SetToPage(UINT page) { m_nToPage = page; }
  UINT GetFromPage() const { return m_nFromPage; }
  UINT GetToPage() const { return m_nToPage; }
  UINT GetOffsetPage() const { return 0; }

 private:
  UINT m_nMinPage = 1, m_nMaxPage = 0xFFFF, m_nFromPage = 1, m_nToPage = 0xFFFF;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  static const RECT rectDefault;
  // The frame with the menu, icon and title (the first line of the string) of one resource id.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
              CWnd* parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0, CCreateContext* context = nullptr);
  // The client: the view of the context at AFX_IDW_PANE_FIRST.
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  virtual CFrameWnd* GetActiveFrame() { return this; }
  // Lays the first pane over the client area less the control bars (children answering WM_SIZEPARENT).
  virtual void RecalcLayout(BOOL notify = TRUE);
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void ActivateFrame(int cmdShow = -1);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  void SetMessageText(LPCSTR text);
  void SetMessageText(UINT id);
  void BeginModalState() {}
  void EndModalState() {}
  BOOL IsFrameWnd() const { return TRUE; }

  // Context help: the cursor asks for a window, the next click sends it WM_HELPHITTEST.
  void OnContextHelp();
  BOOL m_bHelpMode = FALSE;
  // The help context the last help mode found (0 when cancelled).
  DWORD m_dwLastHelpContext = 0;

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  HMENU m_hMenuDefault = nullptr;
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;
  BOOL m_bAutoMenuEnable = TRUE;
  CString m_strTitle;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnClose();
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  // The active view erases and paints its own area: the frame's background would only cover it.
  BOOL OnEraseBkgnd(CDC* dc);
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  LRESULT OnHelpHitTestAnswer(WPARAM, LPARAM) { return 0; }

 protected:
  CView* m_pViewActive = nullptr;
  CCreateContext* m_pCreatingContext = nullptr;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
  DECLARE_MESSAGE_MAP()
 public:
  CView() = default;
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
  virtual void OnActivateFrame(UINT, CFrameWnd*) {}
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;

  // Printing. There is no printer here: a job is a PDF document, the print dialog asks for its file
  // and the preview is a temporary PDF that the desktop's viewer opens. The job is the class library's
  // loop: OnPreparePrinting, OnBeginPrinting, then for each page OnPrepareDC and OnPrint, OnEndPrinting.
  // A page range left open (maximum 0xFFFF) prints the first page only.
  virtual BOOL OnPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
  // The print dialog of the job (none for a preview or a direct job) and the printer DC of its choice.
  BOOL DoPreparePrinting(CPrintInfo* info);
  void OnFilePrint();
  void OnFilePrintPreview();

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnPaint();
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  LRESULT OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
  }

  CDocument* m_pDocument = nullptr;

 private:
  // The document written, its file in `pdf`; false when the job was refused, cancelled or failed.
  bool runPrintJob(CPrintInfo& info, CString& pdf);
};

// A view whose contents are larger than its window: scroll positions in logical units.
class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
  DECLARE_MESSAGE_MAP()
 public:
  static const SIZE sizeDefault;
  void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
  CPoint GetScrollPosition() const { return m_pos; }
  CPoint GetDeviceScrollPosition() const { return m_pos; }
  CSize GetTotalSize() const { return m_total; }
  void ScrollToPosition(POINT point);
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnSize(UINT type, int cx, int cy);

 protected:
  void Scroll(int bar, UINT code, UINT pos);
  void UpdateBars();
  int m_nMapMode = MM_TEXT;
  bool m_bSized = false;  // SetScrollSizes was called: the bars follow the sizes
  bool m_bInsideUpdate = false;
  CSize m_total{0, 0};
  CSize m_page{0, 0};
  CSize m_line{0, 0};
  CPoint m_pos{0, 0};
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument() = default;
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCSTR title);
  const CString& GetPathName() const { return m_strPathName; }
  virtual void SetPathName(LPCSTR path, BOOL addToRecent = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& position) const;
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(LPCSTR path);
  virtual BOOL OnSaveDocument(LPCSTR path);
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  // Tells the user that opening or saving path failed: the prompt's text (its string
  // resource, else the class library's English text) with the path, in a message box.
  virtual void ReportSaveLoadException(LPCSTR path, CException* e, BOOL saving, UINT defaultPromptId);
  virtual void OnChangedViewList();
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bModified = FALSE;
  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;
  BOOL m_bClosing = FALSE;

 protected:
  std::vector<CView*> m_views;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
  virtual CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) = 0;
  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& position) const = 0;
  virtual void SetDefaultTitle(CDocument* doc);

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
};

class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  CSingleDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
  ~CSingleDocTemplate() override;
  // The one document: made with its frame and view the first time, reused (emptied) after.
  CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override;
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& position) const override;
  CDocument* m_pOnlyDoc = nullptr;
};

// Runs the application: InitInstance, then Run (the message loop) or ExitInstance when it refused.
int AfxWinMain(int argc, char** argv);
