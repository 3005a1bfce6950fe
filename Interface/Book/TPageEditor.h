// TPageEditor: the window of one page of the open book: its title band, number and chapter strip, the page's
// pooled pagelet, selection by click, title editing in place, the zoom of a double click on the title, the page
// dragged out and files dropped on it.
#pragma once
#include <vector>

#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class CPrintingEngine;
class CTTFont;
class TBackGround;
class TBookBrowser;
class TBookModel;
class TInPlaceEdit;
class TPageEditor;
class TPageModel;
class TPageletContainerManager;
class TPageletContainerView;
struct IUnknown;

// Sent or posted to a page editor: its header changed (title, page count).
#define WM_PAGE_HEADER_CHANGED (WM_USER + 351)

// Posts WM_PAGE_HEADER_CHANGED for the page's and its book's events that change the header.
class TPageEditorListener : public TPropertyChangeListener {
 public:
  explicit TPageEditorListener(TPageEditor* editor) : m_pEditor(editor) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TPageEditor* m_pEditor;
};

// The drop source of a page dragged out of its editor: a sound on the first feedback.
class TLGUI_API TPageDropSource : public COleDropSource {
 public:
  static constexpr UINT kDragSound = 103;
  SCODE GiveFeedback(DROPEFFECT effect) override;

 private:
  bool m_played = false;
};

class TLGUI_API TPageEditor : public TWnd {
  DECLARE_DYNAMIC(TPageEditor)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr int kTitleBand = 37;
  static constexpr int kTitleFontHeight = 29;
  static constexpr UINT kTitleFont = 25150;
  static constexpr UINT kNumberFont = 25151;
  static constexpr UINT kEditId = 100;
  static constexpr UINT_PTR kEditTimer = 1;
  static constexpr UINT kEditDelay = 500;
  static constexpr LONG kTitleLocked = 0x101C;
  static constexpr LONG kUserTitle = 0x1000;
  static constexpr UINT kRefusedSound = 122;
  static constexpr int kLowGdiError = 1126;
  // Container creations short of GDI resources since the last warning: one in four warns.
  static int gGdiShortfalls;

  TPageEditor();
  ~TPageEditor() override;

  void setOwner(TBookBrowser* browser) { m_pBrowser = browser; }
  TBookBrowser* getOwner() const { return m_pBrowser; }
  void setSide(int side) { m_side = side; }
  int getSide() const { return m_side; }
  void loadResources(const TBookBrowser& browser);

  bool acceptsPage(TPageModel* page, bool force);
  void setPage(TPageModel* page, bool force);
  TPageModel* getPage() const { return m_page; }
  void setSelected(bool selected);
  bool isSelected() const { return m_selected; }
  void setMode(int mode);
  void reloadPagelet();
  CRect getPageletRect();
  TPageletContainerManager* getContainerManager();
  TPageletContainerView* getContainer() const { return m_pContainer; }
  bool hasExtraControl() const { return m_extraControl; }
  long getExtraControlState() const { return m_extraControlState; }
  IUnknown* GetControlUnknown();
  void printPage(int mode);
  int getPageNumber() const { return m_pageNumber; }
  int getPageCount() const { return m_pageCount; }
  bool showsNumber() const { return m_page && !m_isIndex && !m_beforeSummary; }
  bool isTitleEditable() const;
  TInPlaceEdit* getTitleEdit() const { return m_pTitleEdit; }
  // Rectangles in the editor's logical units.
  CRect getTitleTextRect();
  CRect getTitleHighlightRect() const { return m_titleHighlight; }
  CRect getNumberRect();

  // The chapter strip: shown, and its tab style (-1 for the summary-and-index strip).
  bool showsChapterStrip() const { return m_stripShown; }
  int getChapterStripStyle() const;
  // Warns of GDI resources below the "GDI Minimum" preference, on the first of every four shortfalls.
  void checkGdiResources();
  // Drags the page out as a page, and as its address when it has one; true when it was dropped somewhere.
  bool dragPage();
  // What a drop of the data would do: a copy of files, or nothing.
  DROPEFFECT dropEffect(COleDataObject* data);
  // The files imported before the shown page, which then turns to the page now before it.
  void importDroppedFiles(const std::vector<CString>& paths);

  LPUNKNOWN GetInterfaceHook(const void* iid) override;
  void OnDraw(CDC* dc) override;
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keys, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keys, CPoint point) override;
  void OnDragLeave() override {}
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
  void OnEnKillFocus();
  void EditTitle();
  LRESULT OnHeaderChanged(WPARAM, LPARAM);
  LRESULT OnContainerDestroyed(WPARAM container, LPARAM);

 protected:
  void detachPage();
  void loadPagelet();
  void releaseContainer();
  void eraseBackground(CDC* dc);
  bool inTitleBand(CPoint device);
  void closeTitleEdit();
  void findChapterStrip();
  void drawChapterStrip(CDC* dc);
  int getStripWidth() const;

  TBackGround* m_pTop = nullptr;
  TBackGround* m_pBackground = nullptr;
  COLORREF m_fill = RGB(255, 255, 255);
  TBackGround* m_pSelectedTitle = nullptr;
  CRect m_titleHighlight;
  TModelPtr<TPageModel> m_page;
  TModelPtr<TBookModel> m_book;
  int m_side = 1;
  TBookBrowser* m_pBrowser = nullptr;
  CPrintingEngine* m_pPrintingEngine = nullptr;
  TPageletContainerView* m_pContainer = nullptr;
  TPageEditorListener* m_pPageListener = nullptr;
  TPageEditorListener* m_pBookListener = nullptr;
  LONG m_behaviour = 0;
  int m_pageNumber = -1;
  int m_pageCount = 0;
  bool m_selected = true;
  bool m_isIndex = false;
  bool m_isSummary = false;
  bool m_isChapter = false;
  bool m_beforeSummary = false;
  bool m_stripShown = false;
  int m_stripIndex = -1;
  bool m_extraControl = false;
  long m_extraControlState = 0;
  bool m_buttonDown = false;
  bool m_editJustEnded = false;
  bool m_selectedAtDown = false;
  bool m_doubleClick = false;
  // The selection as a press found it, before the side the press selects has been told.
  bool m_selectedAtActivation = false;
  bool m_activationPending = false;
  CTTFont* m_pTitleFont = nullptr;
  TInPlaceEdit* m_pTitleEdit = nullptr;
  CString m_titleText;
  TOleDropTarget m_dropTarget;
  // The editor takes the rectangle its logical space gives it as it stands.
  struct Constraint : TLogicalSpaceConstraint {
    STDMETHOD(ApplyConstraint)(HDC) override { return m_pWnd ? S_OK : S_FALSE; }
  } m_constraint;
};
