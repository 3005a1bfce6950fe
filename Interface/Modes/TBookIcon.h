// TBookIcon: the window of one book standing on a shelf: its drawing, placement, selection, drags and the drops
// of pages, files and addresses onto its chapters.
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOleDataObject.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TRectFrame.h"
#include "Os/UserInterface/CAlphaBlendWnd.h"
#include "Os/UserInterface/TOleDropTarget.h"

class CHtmlHelpHook;
class TChapterModel;
class TShelfView;
class TSortedBookArray;

class TLGUI_API TBookIcon : public CAlphaBlendWnd {
  DECLARE_DYNAMIC(TBookIcon)
 public:
  explicit TBookIcon(TBookModel* book = nullptr, int libraryFlag = 0);
  ~TBookIcon() override;

  // The chapter menu's first entry (the book's first level) and the first chapter's; one id per chapter on.
  static constexpr UINT kFirstLevelCommand = 1000;
  static constexpr UINT kFirstChapterCommand = 1010;
  // The single-click timer, run for the double-click time after a release.
  static constexpr UINT_PTR kClickTimer = 123;
  // The sound of pages added to a book, and the one of a copy or insertion that follows it.
  static constexpr UINT kDropSound = 106;
  static constexpr UINT kAddedSound = 110;

  // Binds the created window to its book: listeners on the book and its default property object, and the
  // selection kept from a window of the same library flag. The object then deletes itself with its window.
  void attachModel(TBookModel* book);
  TBookModel* getModel() { return m_book; }
  // Shows that book and joins the windows that show it.
  void setModel(TBookModel* book);
  // The first window that shows the model; null when none does.
  static TBookIcon* findIcon(TMediumModel* model);
  // Shortens a text wider than limit to its longest prefix that fits less one character, then ".".
  static void fitTitle(CDC* dc, CString& text, int limit);

  // Stands the window on the books area's bottom line of its shelf (dc: the shelf's, in its mapping): never left
  // of the area, never over the book before it while the keep-clear rule holds, the last one cut at the right edge.
  void updatePosition(CDC* shelfDC);
  // The rule that the window may not overlap the book before it; the shelf lifts it while it moves books.
  void setKeepClear(bool keep) { m_keepClear = keep; }
  bool getKeepClear() const { return m_keepClear; }
  void onLocationChanged(float oldLocation, float newLocation);
  void onStyleChanged(int oldStyle, int newStyle);
  void onNameChanged();
  // The current book changed from old to new (either may be null).
  void onCurrentBookChanged(TBookModel* old, TBookModel* now);
  // The wizard finished the book: it shows on every shelf.
  void leaveWizardState();

  // The selection mark: state 1 selected, 0 not.
  TRectFrame& getFrame() { return m_frame; }
  bool isSelected() { return m_frame.getState() != 0; }
  int getLibraryFlag() const { return m_libraryFlag; }
  void setLibraryFlag(int flag) { m_libraryFlag = flag; }
  // 1 for a book the wizard still creates: invisible on normal shelves, framed on the placing one.
  int getWizardMark() const { return m_wizardMark; }
  void setWizardMark(int mark);
  // Not 0 on a shelf shown for placing a book: clicks are ignored there and only the wizard frame is drawn.
  void setPlacementMode(int mode) { m_placementMode = mode; }
  int getPlacementMode() const { return m_placementMode; }
  // The shelf the window stands on, when its parent is one.
  TShelfView* getShelf();

  // What a drag over the window may do with its data (none, copy or move).
  DROPEFFECT dropEffectFor(TOleDataObject* data, DWORD keyState);
  // The kind of the drop being handled and the effect it was given.
  eDragAndDropDataType getDropKind() const { return m_dropKind; }
  int getChosenEffect() const { return m_chosenEffect; }
  UINT getLastCommand() const { return m_lastCommand; }

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override;
  void OnDraw(CDC* dc) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  void OnDragLeave() override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

 protected:
  void forgetModel();
  void releaseModelListeners();
  void drawTitle(CDC* dc, int fontId, COLORREF color, const CRect& box);
  void beginDrag(UINT keyFlags);
  bool dropOnBook(int effect, CPoint point);
  void showChapterMenu(CPoint point);
  void performDrop(int effect, TChapterModel* chapter);
  void removeDroppedPages();
  void movePagesInto(TChapterModel* chapter);
  void copyPagesInto(TChapterModel* chapter);
  // Releases the page models, frees the copied file list and address.
  void emptyDroppedItems();
  // Redraws the window and the shelf under its rectangle.
  void invalidateInShelf(const CRect* rect = nullptr);

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnContextMenu(CWnd*, CPoint) {}
  DECLARE_MESSAGE_MAP()

  TRectFrame m_frame;
  int m_placementMode = 0;
  // Selects the window while its book is the current book.
  TContextListenerHolder m_contextListener;
  TModelPtr<TBookModel> m_book;
  TPropertyChangeListener* m_pModelListener = nullptr;
  TModelPtr<TPropertyObjectModel> m_defaultProperty;
  TPropertyChangeListener* m_pPropertyListener = nullptr;
  bool m_keepClear = true;
  int m_wizardMark = 0;
  bool m_dragLeft = false;
  bool m_pressed = false;
  CPoint m_pressPoint;
  UINT m_lastCommand = 0;
  int m_chosenEffect = 0;
  TOleDropTarget m_dropTarget;
  // Page models (one reference each), or one copied file list, or one address (a strdup'ed text).
  TPtrArray* m_pDroppedItems;
  eDragAndDropDataType m_dropKind = eOnePage;
  UINT_PTR m_clickTimer = 0;
  UINT m_firstClickFlags = 0;
  int m_libraryFlag;
  CHtmlHelpHook* m_pHelpHook = nullptr;
  bool m_hasToolTip = false;
  bool m_ownedByWindow = false;
};
