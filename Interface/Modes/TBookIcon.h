// TBookIcon: the window of one book standing on a shelf (here its frame, book, library flag and wizard mark).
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
  // A window that was never created is the caller's to delete.
  void PostNcDestroy() override {}
  TBookModel* getModel() { return m_book; }
  // The selection mark: state 1 selected, 0 not.
  TRectFrame& getFrame() { return m_frame; }
  int getLibraryFlag() const { return m_libraryFlag; }
  // The mark of the book a wizard places.
  int getWizardMark() const { return m_wizardMark; }
  void setWizardMark(int mark);

 protected:
  TRectFrame m_frame;
  TModelPtr<TBookModel> m_book;
  int m_libraryFlag;
  int m_wizardMark = 0;
};
