// TTavuView: the main view of the main document and the base of the four mode views.
#pragma once
#include <list>
#include <memory>

#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/Utils/TLocker.h"

class CColorPaletteHook;
class CHtmlHelpHook;
class CPrintingEngine;
struct IUnknown;
class TBookModel;
class TObjectModel;

// A book file to import, its path in a BSTR that the view frees (sent by the shell's open command).
#define WM_TAVU_IMPORT_PATH (WM_USER + 470)

class TLGUI_API TTavuView : public TView {
  DECLARE_DYNCREATE(TTavuView)
  DECLARE_MESSAGE_MAP()
 public:
  TTavuView();
  ~TTavuView() override;

  int getViewMode() const { return m_nViewMode; }
  int getViewID() const { return m_nViewID; }
  int getTitleID() const { return m_nTitleID; }

  virtual void stickerCommand(WORD colour);
  virtual void highlighterCommand(WORD colour);
  // Called by the frame on the new view before it has a window.
  virtual void takeOverFrom(TTavuView* previous);
  virtual void insertOsFiles(TObjectModel* chapterOrPage);
  virtual void insertUrlPage(TObjectModel* chapterOrPage);

  // The book views' highlighter and sticker commands handed to the pagelet a page editor hosts;
  // nothing happens when the pagelet has no such interface.
  static void forwardHighlighterToPagelet(IUnknown* pagelet, WORD command);
  static void forwardStickerToPagelet(IUnknown* pagelet, WORD command);

  // The content URL of the current book's selected page; empty without one.
  static CString getCurrentPageUrl();
  // Whether the address may go to the desktop's browser; on success url becomes its simple form.
  static bool isViewableInBrowser(CString& url);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnDraw(CDC*) override {}
  BOOL OnPreparePrinting(CPrintInfo* info) override { return DoPreparePrinting(info); }
  void OnBeginPrinting(CDC*, CPrintInfo*) override {}
  void OnEndPrinting(CDC*, CPrintInfo*) override {}

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSizing(UINT side, LPRECT rect);
  LRESULT OnImportPath(WPARAM, LPARAM path);

  void OnNewBook();
  void OnImportBook();
  void OnExport();
  void OnSend();
  void OnPublish();
  void OnPrintBooks();
  void OnRemove();
  void OnEditPage();
  void OnOpenSystemBook(UINT id);
  void OnPaste();
  void OnUpdatePaste(CCmdUI* ui);
  void OnDeactivateUI();
  void OnInsertFiles();
  void OnShowTrash();
  void OnEmptyTrash();
  void OnRunScript();
  void OnViewInBrowser();
  void OnUpdateViewInBrowser(CCmdUI* ui);
  void OnUpdateInsertUrl(CCmdUI* ui);
  // Routed here by the mode views' message maps.
  void OnNewDocument();
  void OnCloseBook();
  void OnHighlight();
  void OnSticker();
  void OnInsertUrl();

  // The printing engine of the print command that runs, else null.
  CPrintingEngine* getPrintingEngine() const { return m_pPrintingEngine; }

 protected:
  // The book's author page then its summary; false when either print failed or was cancelled.
  bool printBook(TBookModel* book, int mode);

  int m_nViewID = 0;
  int m_nTitleID = 0;
  int m_nViewMode = 0;
  DWORD* m_pHelpIDs = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  CColorPaletteHook* m_pPaletteHook = nullptr;
  TLocker m_queueLock;
  std::unique_ptr<std::list<CString>> m_pPathQueue;
  CPrintingEngine* m_pPrintingEngine = nullptr;
};
