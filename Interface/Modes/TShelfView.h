// TShelfView: one shelf of a bookcase: its name plate and a book window per medium at the medium's location, kept
// current from the shelf's model, with the drops that move, make and restore books on it.
#pragma once
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TMediaArray.h"
#include "Interface/Modes/TRectFrame.h"
#include "Os/UserInterface/CCoolMenuManager.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CHtmlHelpHook;
class CStringArray;
class TBookIcon;
class TBookModel;
class TBookSelection;
class TChapterModel;
class TMediumModel;
class TOleDataObject;
class TShelfView;

// Hears every event of a shelf model for the window that shows it.
class TShelfModelListener : public TPropertyChangeListener {
 public:
  explicit TShelfModelListener(TShelfView* view) : m_pView(view) {}
  void propertyChange(TPropertyChangeEvent* event) override;

 private:
  TShelfView* m_pView;
};

class TLGUI_API TShelfView : public TWnd {
  DECLARE_DYNAMIC(TShelfView)
  DECLARE_MESSAGE_MAP()
 public:
  static constexpr UINT kBookIconId = 22031;
  static constexpr UINT kEditId = 100;
  static constexpr UINT kFontId = 25155;
  static constexpr UINT kMenuId = 158;
  static constexpr UINT kFirstPlateId = 21580;  // + colour 0 to 6; colour 7 has no plate
  static constexpr UINT kRenameCommand = 15789;
  static constexpr UINT kFirstColorCommand = 15791;  // + colour 0 to 7
  static constexpr UINT WM_CREATE_BOOK_FROM_FILES = WM_USER + 510;
  static constexpr UINT WM_IMPORT_BOOK_FILES = WM_USER + 511;
  static constexpr DWORD kRecordSize = 32;
  static constexpr UINT kPlacedSound = 109;
  static constexpr UINT kMadeSound = 110;

  // "SHELF_RES": four colours and the books area; false after a fatal report.
  static bool initResources(HINSTANCE lookModule);
  static void exitResources() {}
  // Its width is the unit of every location on a shelf; its bottom the line books stand on.
  static CRect getBooksArea() { return gBooksArea; }
  // Colour 1 to 4 of the record; the fourth frames a shelf that takes a drag.
  static COLORREF getRecordColor(int n) { return n >= 1 && n <= 4 ? gColors[n - 1] : 0; }
  // Half the width of the style's picture; 0 without a book or a style of that number.
  static int getBookWidth(TMediumModel* medium);
  static int getStyleWidth(int style);

  TShelfView(int libraryFlag, int index, int placementMode);
  ~TShelfView() override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LPUNKNOWN GetInterfaceHook(const void* iid) override;

  // The medium's window, made unless it has one; null when none was made.
  virtual TBookIcon* createBookIcon(TMediumModel* medium);
  virtual void removeBookIcon(TMediumModel* medium);
  // The first window whose medium stands exactly there.
  virtual void removeBookIconAtLocation(float location);

  void setModel(TMediaContainerModel* shelf);
  TMediaContainerModel* getModel() { return m_shelf; }
  void rebuildBookIcons();
  void detachBookIcons();
  void showBookIcons();
  TBookIcon* findBookIcon(TMediumModel* medium);
  void selectAllBooks(bool emptyFirst);
  void setDropHighlight(bool on);
  void removeBookIconAt(int index);
  // In order of location; null before the first window.
  TSortedBookArray* getBookIcons() { return m_pBookIcons; }
  int getBookIconCount() { return m_pBookIcons ? m_pBookIcons->getSize() : 0; }
  TBookIcon* getBookIconAt(int index);

  void setLibraryFlag(int flag) { m_libraryFlag = flag; }
  int getLibraryFlag() const { return m_libraryFlag; }
  int getIndex() const { return m_index; }
  int getPlacementMode() const { return m_item.getState(); }
  int getFreeWidth() const { return m_freeWidth; }
  const CRect& getNameRect() const { return m_nameRect; }
  const CString& getShelfName() const { return m_shelfName; }
  bool isDropHighlighted() const { return (m_flags & kHighlightBits) != 0; }
  bool doesDragFit() const { return (m_flags & kFitsBits) != 0; }
  CPoint getLastDragPoint() const { return m_lastDragPoint; }
  CTTFont& getFont() { return m_font; }

  void onNameChanged();
  void onColorChanged();

  // Drops (pixels are the shelf's logical units).
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  // Pixels between the end of p (the area's left without p) and the start of q (its right without q), less
  // the books standing between them; may be negative.
  int freeSpaceBetween(TBookIcon* p, TBookIcon* q);
  // Pushes right of right first, then left of left, for that many pixels.
  void makeRoom(int amount, TBookIcon* left, TBookIcon* right);
  BOOL dropSelectionAt(TBookSelection* selection, int x);
  void placeSelection(TBookSelection* selection, int x, int size, TBookIcon* left, TBookIcon* right);
  TBookIcon* nextBookLeft(float x, TPtrArray* excluded = nullptr);
  TBookIcon* nextBookRight(float x, TPtrArray* excluded = nullptr);
  float toLocation(int pixels) const;
  int toPixels(float location) const;
  // The book a trashed chapter stands for, back on this shelf at x.
  bool restoreTrashedBook(TChapterModel* chapter, int x);

  void OnDraw(CDC* dc) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnContextMenu(CWnd* wnd, CPoint point);
  void OnShelfCommand(UINT id);
  void OnNameEdited();
  void OnNameEditedNow();
  LRESULT OnCreateBookFromFiles(WPARAM paths, LPARAM);
  LRESULT OnImportBookFiles(WPARAM paths, LPARAM);

 protected:
  static constexpr int kHighlightBits = 0x0C;
  static constexpr int kFitsBits = 0x30;

  // The shelf spans its case and starts where the shelf above ends; the last one reaches the case's bottom.
  struct Constraint : TLogicalSpaceConstraint {
    STDMETHOD(ApplyConstraint)(HDC dc) override;
    TShelfView* m_pView = nullptr;
  };

  TMediaShelfModel* shelfModel();
  void unlistenModel();
  void updateNameAndTip();
  void invalidateName();
  void setFits(bool fits);
  // The windows with the greatest location in [0.00001, l] and the smallest in [l, 0.99999].
  TBookIcon* bookAtOrLeft(float l);
  TBookIcon* bookAtOrRight(float l);
  // Moves the book's medium without the keep-clear rule; its window follows the location event.
  void moveBook(TBookIcon* icon, float location);
  int clampToArea(int x) const;
  int toLogicalX(CPoint devicePoint);
  void placementClick(CPoint point);
  void nameClick(UINT flags);
  BOOL dropBookSelection(COleDataObject* data, CPoint point);
  BOOL dropFiles(TOleDataObject* data);
  BOOL dropUrl(TOleDataObject* data);
  BOOL dropPages(TOleDataObject* data, DROPEFFECT effect, CPoint point);
  DROPEFFECT pagesEffect(TOleDataObject* data, DWORD keyState);
  // The single dragged page when it is a trashed book's chapter (one reference), else null.
  TChapterModel* trashedBook(TOleDataObject* data);

  static CRect gBooksArea;
  static COLORREF gColors[4];

  TContextListenerHolder m_contextListener;
  TRectFrame m_item;
  TModelPtr<TMediaContainerModel> m_shelf;
  TShelfModelListener* m_pModelListener = nullptr;
  int m_libraryFlag;
  TOleDropTarget m_dropTarget;
  TSortedBookArray* m_pBookIcons = nullptr;
  CRect m_nameRect;
  CPoint m_lastDragPoint{-1, -1};
  int m_freeWidth;
  int m_index;
  int m_flags = 0;
  Constraint m_constraint;
  CCoolMenuManager m_menuManager;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  CTTFont m_font;
  CString m_shelfName;
  CString m_editedName;
};
