// CPanelView: the base of the tool panel's pages: buttons from a look record, commands to the main window, the
// context and book listener, drags over the page, moving the panel by the background and context help.
#pragma once
#include <map>

#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/CCoolMenuManager.h"
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"
#include "Os/Utils/TPropertyChangeSupport.h"

class CHtmlHelpHook;
class CIconView;
class CResButtonInfo;
class CPanelView;
class TBookModel;
class TOleDataObject;
class TPageModel;

// Hands the context's and the current book's events to its page.
class TLGUI_API CPanelViewListener : public TPropertyChangeListener {
 public:
  explicit CPanelViewListener(CPanelView* page) : m_pPage(page) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  CPanelView* m_pPage;
};

class TLGUI_API CPanelView : public TWnd {
  DECLARE_DYNAMIC(CPanelView)
  DECLARE_MESSAGE_MAP()
 public:
  CPanelView(int width = 0, int height = 0, int backgroundId = 0);
  ~CPanelView() override;

  // OLE drags over the page (its own id) or one of its buttons (the button's id).
  virtual DROPEFFECT OnPanelDragEnter(int controlId, TOleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnPanelDragOver(int controlId, TOleDataObject* data, DWORD keyState, CPoint point);
  virtual bool OnPanelDrop(int controlId, TOleDataObject* data, DROPEFFECT effect, CPoint point);
  // The user drags one of the page's buttons.
  virtual void OnBeginButtonDrag(int controlId, HWND button);
  virtual void OnOnlineChanged(bool online);
  virtual void OnNextPagePresent(bool present);
  virtual void OnPrevPagePresent(bool present);
  // Moves the listener from the old book to the new one; overrides end with it.
  virtual void OnBookChanged(TBookModel* oldBook, TBookModel* newBook);
  virtual void OnSelectedPageChanged(TPageModel* page);
  virtual void OnViewModeChanged(int mode);
  virtual void UpdateTrashButton();
  virtual void OnBookSelectionChanged(int count);

  // A button's click and the command the main window gets for it.
  struct Forward {
    WORD button;
    WORD command;
  };

  const CSize& GetExtent() const { return m_extent; }
  int GetButtonCount() const { return m_nButtonCount; }
  bool IsMovable() const { return m_bMovable; }
  // The page's button of that control id, null when it has none.
  CIconView* GetButton(int controlId);

  void OnDraw(CDC* dc) override;
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override {}
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  LRESULT OnHelpHitTest(WPARAM, LPARAM lParam);

 protected:
  // The command of a button click sent as WM_COMMAND (lParam 0) to the main window.
  static void forward(UINT command);
  // Forwards the command of a click (BN_CLICKED from a child) found in the table ended by {0, 0}.
  static bool forwardClick(const Forward* table, WPARAM wParam, LPARAM lParam);
  // Loads the record and makes its buttons; the reader stays with the page.
  void makeButtons(CResButtonInfo& reader);
  void enable(int controlId, bool on);
  void check(int controlId, bool on);
  // The four view-mode buttons 22045 to 22048, one checked by the mode.
  void checkModeButtons(int mode);
  // The context's current book with a reference, null when none.
  static TBookModel* currentBook();
  static int viewMode();
  static bool isSystemBook(TBookModel* book);
  // The number of book windows selected in the library.
  static int selectionCount();

  int m_nBackgroundId;
  int m_nButtonCount = 0;
  CSize m_extent;
  CPanelViewListener* m_pListener = nullptr;
  CPoint m_dragStart;
  bool m_bDragging = false;
  HCURSOR m_hMoveCursor = nullptr;
  HCURSOR m_hArrowCursor = nullptr;
  CDib m_background;
  CCoolMenuManager m_menuManager;
  bool m_bMovable = true;
  std::map<WORD, const char*> m_colorProperties;
  DWORD m_helpTable[14] = {};
  TOleDropTarget m_dropTarget;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  // The book the listener follows.
  TBookModel* m_pBook = nullptr;
};

// The pages' handling of a frame move: the frame of `wnd` moves by the pointer's way since `start`.
namespace panel {
CPoint frameClientPoint(CWnd* wnd, CPoint point);
void moveFrameBy(CWnd* wnd, CPoint from, CPoint to);
}  // namespace panel
