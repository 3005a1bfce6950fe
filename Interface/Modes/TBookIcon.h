// TBookIcon: the window of one book standing on a shelf (here its frame, book, library flag, wizard mark, the
// windows of each book and the fitting of its title).
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Modes/TRectFrame.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TLGUI_API TBookIcon : public TWnd {
  DECLARE_DYNAMIC(TBookIcon)
 public:
  // The current book changed from old to new (either may be null).
  void onCurrentBookChanged(TBookModel* old, TBookModel* now);
  explicit TBookIcon(TBookModel* book = nullptr, int libraryFlag = 0);
  ~TBookIcon() override;
  // A window that was never created is the caller's to delete; a destroyed one no longer shows its book.
  void PostNcDestroy() override { forgetModel(); }
  TBookModel* getModel() { return m_book; }
  // Shows that book and joins the windows that show it.
  void setModel(TBookModel* book);
  // The first window that shows the model; null when none does.
  static TBookIcon* findIcon(TMediumModel* model);
  // Shortens a text wider than limit to its longest prefix that fits less one character, then ".".
  static void fitTitle(CDC* dc, CString& text, int limit);
  // The selection mark: state 1 selected, 0 not.
  TRectFrame& getFrame() { return m_frame; }
  int getLibraryFlag() const { return m_libraryFlag; }
  // The mark of the book a wizard places.
  int getWizardMark() const { return m_wizardMark; }
  void setWizardMark(int mark);
  // Not 0 on a shelf shown for placing a book: clicks are ignored there.
  void setPlacementMode(int mode) { m_placementMode = mode; }
  int getPlacementMode() const { return m_placementMode; }

  // The single-click timer, run for the double-click time after a release.
  static constexpr UINT_PTR kClickTimer = 123;

 protected:
  void forgetModel();
  bool isSelected() { return m_frame.getState() != 0; }
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

  TRectFrame m_frame;
  TModelPtr<TBookModel> m_book;
  int m_libraryFlag;
  int m_wizardMark = 0;
  int m_placementMode = 0;
  // Selects the window while its book is the current book.
  TContextListenerHolder m_contextListener;
  bool m_pressed = false;
  bool m_dragLeft = false;
  CPoint m_pressPoint;
  UINT_PTR m_clickTimer = 0;
  UINT m_firstClickFlags = 0;
};
