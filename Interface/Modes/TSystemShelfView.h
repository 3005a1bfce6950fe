// TSystemShelfView, TSystemShelf and their book windows: the panel's small shelves with a stretched background,
// the shelf of the four system books, and the window that draws one book's style closed or opened.
#pragma once
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TMediaArray.h"
#include "Interface/Modes/TRectFrame.h"
#include "Interface/Modes/TShelfView.h"
#include "Os/UserInterface/CAlphaBlendWnd.h"

class CHtmlHelpHook;
class TBackGround;

// A panel shelf: its media side by side from the left, over a background stretched across the whole shelf.
class TLGUI_API TSystemShelfView : public TShelfView {
  DECLARE_DYNAMIC(TSystemShelfView)
 public:
  static constexpr DWORD kRecordSize = 16;

  TSystemShelfView();
  ~TSystemShelfView() override;

  // "SYSTEM_SHELF_VIEW": the panel shelves' height and the bottom margin of a moved alias.
  static bool loadResources(HINSTANCE lookModule);
  static void freeResources() {}
  static CSize getRecordSize() { return gSize; }
  static CRect getRecordRect() { return gRect; }
  static int getAliasBottomMargin() { return gAliasBottomMargin; }

  // Puts the shelf's books on it; the base has none.
  virtual void fill() {}
  int getFillCount() const { return m_fillCount; }
  // A panel shelf keeps the place its holder gives it: none of a bookcase shelf's constraint.
  LPUNKNOWN GetInterfaceHook(const void* iid) override;
  TMediaArray& getBooks() { return m_books; }
  // The logical width still free.
  int getRoom() const { return m_room; }

  void OnDraw(CDC* dc) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnContextMenu(CWnd*, CPoint) {}
  DECLARE_MESSAGE_MAP()

 protected:
  TMediaArray m_books{0};
  int m_room = 0;
  int m_fillCount = 0;
  TBackGround* m_pBackground = nullptr;

 private:
  static CSize gSize;
  static CRect gRect;
  static int gAliasBottomMargin;
};

// An alpha-blended window showing a book's style, closed or (for the current book) opened.
class TLGUI_API TBookImageWnd : public CAlphaBlendWnd {
  DECLARE_DYNAMIC(TBookImageWnd)
 public:
  TBookImageWnd() : m_frame(this) {}
  void drawBook(CDC* dc, TBookModel* book);
  void setOpened(int opened) { m_opened = opened; }
  TRectFrame& getFrame() { return m_frame; }
  int getOpened() const { return m_opened; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()

 protected:
  TRectFrame m_frame;
  TContextListenerHolder m_contextListener;
  int m_opened = 0;
};

class TLGUI_API TSystemBookIcon : public TBookImageWnd {
  DECLARE_DYNAMIC(TSystemBookIcon)
 public:
  explicit TSystemBookIcon(TBookModel* book) : m_book(book) {}
  TBookModel* getModel() { return m_book; }
  // Stands the window on the shelf's bottom, right after the window before it.
  void updatePosition(CDC* shelfDC);
  // The current book changed to now (may be null).
  void onCurrentBookChanged(TBookModel* now);

  void OnDraw(CDC* dc) override;
  void PostNcDestroy() override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 protected:
  TModelPtr<TBookModel> m_book;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  bool m_hasToolTip = false;
};

// The shelf of the library's system books: surf, catalog, preferences and help, in that order; it takes no drop.
class TLGUI_API TSystemShelf : public TSystemShelfView {
  DECLARE_DYNAMIC(TSystemShelf)
 public:
  // The first window id; the others follow in the table's order.
  static constexpr UINT kFirstWindowId = 22015;
  static constexpr UINT kBackgroundId = 21398;

  TSystemShelf();
  void fill() override { updateSystemBooks(); }
  // Names and styles the system books in the user's language (in one update of the library) and shows them.
  void updateSystemBooks();
  TSystemBookIcon* previousBookWindow(TSystemBookIcon* window);
  const std::vector<TSystemBookIcon*>& getBookWindows() const { return m_windows; }

  DROPEFFECT OnDragEnter(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  DROPEFFECT OnDragOver(COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_NONE; }
  void OnDragLeave() override {}
  BOOL OnDrop(COleDataObject*, DROPEFFECT, CPoint) override { return FALSE; }

 protected:
  void setupSystemBooks();
  void addSystemBook(TBookModel* book, UINT id);
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 protected:
  int m_nextLeft = 0;
  std::vector<TSystemBookIcon*> m_windows;
};
