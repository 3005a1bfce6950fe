// TSystemShelfView and TSystemShelf: the panel's shelf base and the shelf of the system books (here a plain window with
// the shelf's logical geometry and its fill).
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TLGUI_API TSystemShelfView : public TWnd {
  DECLARE_DYNAMIC(TSystemShelfView)
 public:
  TSystemShelfView() = default;
  ~TSystemShelfView() override = default;
  // Puts the shelf's books on it; the base has none.
  virtual void fill() {}
  int getFillCount() const { return m_fillCount; }

 protected:
  int m_fillCount = 0;
};

class TLGUI_API TSystemShelf : public TSystemShelfView {
  DECLARE_DYNAMIC(TSystemShelf)
 public:
  void fill() override { ++m_fillCount; }
};

class TLGUI_API TLastBooksShelf : public TSystemShelfView {
  DECLARE_DYNAMIC(TLastBooksShelf)
 public:
  void fill() override { ++m_fillCount; }
};
