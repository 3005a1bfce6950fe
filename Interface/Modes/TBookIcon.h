// TBookIcon: the window of one book standing on a shelf (here only the book it shows).
#pragma once
#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class TLGUI_API TBookIcon : public CWnd {
  DECLARE_DYNAMIC(TBookIcon)
 public:
  explicit TBookIcon(TBookModel* book = nullptr);
  ~TBookIcon() override;
  TBookModel* getModel() { return m_book; }

 protected:
  TModelPtr<TBookModel> m_book;
};
