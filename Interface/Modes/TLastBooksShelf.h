// TLastBooksShelf and TBookAliasView: the panel's shelf of shortcuts to books (the aliases of the library's user
// shelf) and the window of one shortcut.
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Modes/TSystemShelfView.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CHtmlHelpHook;
class TBookIcon;
class TBookSelection;
class TLastBooksShelf;

// What a dragged shortcut carries inside the process: the shelf's pressed aliases (not owned).
class TLGUI_API TDragAndDropBookAliasData {
 public:
  // "Book alias data", registered at the first call.
  static CLIPFORMAT format();
  // The data a drag offers under that format; null when it offers none or a block too short for it.
  static TDragAndDropBookAliasData* getSafeDragAndDropBookAliasData(COleDataObject* data, CLIPFORMAT format);
  static TDragAndDropBookAliasData* fromBlock(HGLOBAL block);
  TPtrArray m_aliases;
};

class TLGUI_API TBookAliasView : public TBookImageWnd {
  DECLARE_DYNAMIC(TBookAliasView)
 public:
  static constexpr UINT kId = 22027;
  static constexpr UINT kMenuId = 162;
  static constexpr UINT kRemoveCommand = 15850;
  // The module of the system's icons and the small icon of a shortcut in it.
  static constexpr char kSystemIcons[] = "shell32.dll";
  static constexpr int kArrowIcon = 29;

  TBookAliasView() = default;
  ~TBookAliasView() override;
  // Shows that alias; false (nothing kept) when its book stands on no shelf.
  bool setAlias(TBookAliasModel* alias);
  TBookAliasModel* getAlias() { return m_alias; }
  TBookModel* getBook() { return m_book; }
  void setShelf(TLastBooksShelf* shelf) { m_pShelf = shelf; }
  // Takes the alias off its container (the user shelf when it has none); the shelf then destroys the view.
  void removeAlias();
  // Stands the window on the shelf's bottom at its logical x.
  void updatePosition(CDC* shelfDC);
  void onLocationChanged(float location);
  void onStyleChanged();
  void onNameChanged();
  void onCurrentBookChanged(TBookModel* now);

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override { delete this; }
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // A move-only drag of the pressed shortcuts; dropped where nothing takes it, the shortcut goes.
  void beginDrag();
  // Drops are the book's: its first window takes them, or a hidden one made here for the drag.
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  TBookIcon* getProxy() { return m_pProxy; }

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnContextMenu(CWnd* wnd, CPoint point);
  DECLARE_MESSAGE_MAP()

 protected:
  void releaseListeners();
  void drawArrow(CDC* dc);
  void destroyProxy();
  CPoint toProxy(CPoint point);

  TModelPtr<TMediaContainerModel> m_bookShelf;
  TModelPtr<TBookAliasModel> m_alias;
  TModelPtr<TBookModel> m_book;
  TPropertyChangeListener* m_pAliasListener = nullptr;
  TPropertyChangeListener* m_pBookListener = nullptr;
  TLastBooksShelf* m_pShelf = nullptr;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  CRect m_pressRect;
  int m_dragPending = 0;
  bool m_hasToolTip = false;
  bool m_inWindowMenu = false;
  TOleDropTarget m_dropTarget;
  TBookIcon* m_pProxy = nullptr;
  bool m_ownsProxy = false;
};

// The shelf of shortcuts: books dragged from a library shelf become aliases (the books stay where they are).
class TLGUI_API TLastBooksShelf : public TSystemShelfView {
  DECLARE_DYNAMIC(TLastBooksShelf)
 public:
  static constexpr UINT kBackgroundId = 21399;
  static constexpr UINT kToolTipId = 258;
  static constexpr UINT kDropSound = 109;

  TLastBooksShelf();
  ~TLastBooksShelf() override;

  void fill() override;
  bool addAliasView(TBookAliasModel* alias);
  void removeAliasView(TBookAliasModel* alias);
  TBookAliasView* findAliasView(TMediumModel* alias);
  bool isAliased(TBookModel* book);
  // The dragged books' half widths together fit in the shelf.
  bool canTakeBooks(COleDataObject* data);
  bool addAliases(TBookSelection* selection, CPoint point);
  bool moveAliases(TDragAndDropBookAliasData* aliases, CPoint point);
  void pressAlias(TBookAliasModel* alias);
  TBookAliasModel* getPressedAlias() { return m_pressed; }

  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 protected:
  TModelPtr<TMediaShelfModel> userShelf();

  TPropertyChangeListener* m_pShelfListener = nullptr;
  TModelPtr<TBookAliasModel> m_pressed;
  int m_dragEffect = 0;
  bool m_hasToolTip = false;
};
