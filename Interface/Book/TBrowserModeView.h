// TBrowserModeView: the base of the book-stand, book and page mode views: the one book browser handed from view
// to view, the arrow band below it, the book controller of the navigation commands and the current book.
#pragma once
#include "Interface/Main/TTavuView.h"
#include "Os/Utils/TPropertyChangeSupport.h"
#include "Platform/MfcWin/AfxOle.h"

class TArrowBand;
class TBackGround;
class TBookBrowser;
class TBookModel;
class TBrowserModeView;
class TPageEditor;
struct IBookControler;
struct IContextControler;

class TBrowserModeContextListener : public TPropertyChangeListener {
 public:
  explicit TBrowserModeContextListener(TBrowserModeView* view) : m_pView(view) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TBrowserModeView* m_pView;
};

class TLGUI_API TBrowserModeView : public TTavuView {
  DECLARE_DYNAMIC(TBrowserModeView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr DWORD kRecordSize = 38;

  TBrowserModeView();
  ~TBrowserModeView() override;

  void takeOverFrom(TTavuView* previous) override;
  void stickerCommand(WORD colour) override;
  void highlighterCommand(WORD colour) override;
  virtual void createModeChildren();
  virtual TPageEditor* getPageEditor();
  // 1 without a browser; else 0 once the book went to the browser.
  int showBook(TBookModel* book);
  void showCurrentBook();

  TBookBrowser* getBookBrowser() const { return m_pBrowser; }
  // Hands the browser to the view that replaces this one.
  TBookBrowser* releaseBookBrowser();
  TArrowBand* getArrowBand() const { return m_pArrowBand; }
  IBookControler* getBookControler() const { return m_pBookControler; }
  CRect getBrowserArea() const { return m_browserArea; }
  CSize getBandSize() const { return m_bandSize; }
  CRect getArrowRect(int arrow) const { return m_arrows[arrow & 1]; }
  bool hasLayout() const { return m_hasLayout; }

  // Drops on the view itself: refused unless a mode takes them.
  virtual DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
  virtual void OnDragLeave() {}

  void OnDraw(CDC* dc) override;
  void OnActivateView(BOOL, CView*, CView*) override {}
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSetFocus(CWnd* old);
  void OnNavigate(UINT id);
  void OnScroll(UINT) {}
  void OnSearch();
  void OnPrintPage();

 protected:
  // The mode's record ("BOOK_MODE" or "BOOKSTAND_MODE"): backgrounds, browser area, band and arrows.
  void loadResources(const char* record);
  void createBookBrowser(CDC* dc);
  void createArrowBand(CDC* dc);
  void execute(LONG command, LONG side);

  IContextControler* m_pContextControler = nullptr;
  IBookControler* m_pBookControler = nullptr;
  TBookBrowser* m_pBrowser = nullptr;
  TArrowBand* m_pArrowBand = nullptr;
  CRect m_browserArea;
  CSize m_bandSize;
  TBackGround* m_pBackground = nullptr;
  CRect m_arrows[2];
  TBackGround* m_pArrowImages[2] = {};
  // The class library's drop target knows no views: this one hands the drag to the view.
  class DropTarget : public COleDropTarget {
   public:
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
  } m_dropTarget;
  TBrowserModeContextListener* m_pListener = nullptr;
  bool m_constructedBrowser = false;
  bool m_hasLayout = false;
};
