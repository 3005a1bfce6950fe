// CPrintingEngine: the window that owns one print job of book pages and chapters, its browser, print containers, progress pane and contents pages.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Platform/MfcWin/AfxOcc.h"

class CProgressPane;
class TBrowserPageSetup;
class TChapterModelToHtmlTocExporter;
class TPageModel;
class TPageletContainerView;
class TPrintContainerManager;

// A chapter prints its contents page through the engine's own browser, then its pages; a page prints
// through its pagelet in a hidden print container. Waits pump the thread's messages. Like every TWnd it
// deletes itself when its window is gone.
class TLGUI_API CPrintingEngine : public TWnd {
  DECLARE_DYNAMIC(CPrintingEngine)
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()
 public:
  enum { kBrowserId = 0xE900 };
  // How long a wait lasts without an answer: the contents page, a print container's report.
  static constexpr DWORD kContentsWait = 30000, kContainerWait = 60000;

  CPrintingEngine();
  ~CPrintingEngine() override;

  // A tiny child of parent at (-10, -10, 0, 0), named "CPrintingEngine".
  virtual BOOL Create(CWnd* parent, UINT id);
  void setUpper(int upper);
  void step(int position);
  // Mode 2 shows the print dialog, 1 prints without it; false when the job is to stop.
  bool print(TPageModel* item, int mode);
  // The page of a container, alone in its job.
  bool printPage(TPageletContainerView* container, int mode);

  void showProgress();
  void hideProgress();
  void setComment(const CString& text);
  void setPrintingComment(const CString& title);
  bool isCancelled();

  virtual void OnBeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* target, VARIANT* post,
                                 VARIANT* headers, BOOL* cancel);
  virtual void OnDocumentComplete(IDispatch* browser, VARIANT* url);

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  LRESULT OnDestroyBrowser(WPARAM, LPARAM);

  int getUpper() const { return m_nUpper; }
  int getPosition() const { return m_nPosition; }
  CProgressPane* getProgressPane() const { return m_pProgress; }
  TPrintContainerManager* getContainerManager() const { return m_pManager; }
  int getExporterCount() const { return int(m_exporters.size()); }
  const TChapterModelToHtmlTocExporter* getExporter(int i) const { return m_exporters[size_t(i)]; }

  // For the tests of the commands that run jobs: with an answerer installed, each step is recorded
  // ("create", "upper", "step", "print" with item and mode, "destroy") and print answers what it says
  // without printing.
  struct Call {
    std::string what;
    TPageModel* item = nullptr;
    int value = 0;
  };
  using Answerer = std::function<bool(TPageModel* item, int mode)>;
  static void setAnswerer(Answerer answerer);
  static const std::vector<Call>& calls();
  static void clearCalls();

 protected:
  bool printChapter(TPageModel* chapter, int mode);
  bool printOnePage(TPageModel* page, int mode);
  bool printThroughBrowser(TPageModel* chapter, int mode);
  bool waitForResources();
  // Until done: true when done, false at WM_QUIT (posted again, cancelled) or when the time ran out.
  bool pumpMessages(DWORD timeout);
  void destroyBrowser();

  TPrintContainerManager* m_pManager = nullptr;
  CProgressPane* m_pProgress = nullptr;
  int m_nUpper = 0;
  int m_nPosition = 0;
  CString m_strStepFormat;
  CString m_strCommentFormat;
  CString m_strResourcesComment;
  int m_nGdiMinimum = 0;
  std::vector<TChapterModelToHtmlTocExporter*> m_exporters;
  CString m_strExpectedUrl;
  CWnd* m_pBrowser = nullptr;
  int m_nBrowserNumber = 0;
  bool m_bDone = false;
  bool m_bCancelled = false;
  bool m_bQuit = false;
  TBrowserPageSetup* m_pPageSetup = nullptr;
  int m_nMode = 1;
};
