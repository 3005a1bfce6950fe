// TBookIcon: the window of one book standing on a shelf (here its frame, book, library flag, wizard mark, the
// windows of each book and the fitting of its title).
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Modes/TRectFrame.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TLGUI_API TBookIcon : public TWnd {
  DECLARE_DYNAMIC(TBookIcon)
 public:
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

 protected:
  void forgetModel();

  TRectFrame m_frame;
  TModelPtr<TBookModel> m_book;
  int m_libraryFlag;
  int m_wizardMark = 0;
};
