// TPictureWnd: a child window showing one picture scaled to fit, its proportions kept, centred.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

class TBackGround;

class TLGUI_API TPictureWnd : public TWnd {
  DECLARE_DYNAMIC(TPictureWnd)
 public:
  TPictureWnd() = default;
  explicit TPictureWnd(UINT bitmapId);
  explicit TPictureWnd(CBitmap* bitmap);  // the caller's
  explicit TPictureWnd(HICON icon);
  ~TPictureWnd() override;

  // Each replaces the picture; the previous one is deleted first.
  void SetPicture(UINT bitmapId);
  void SetPicture(CBitmap* bitmap);
  void SetPicture(HICON icon);
  TBackGround* GetPicture() const { return m_pPicture; }

  // Where a picture of that size goes in a window of that size, both in the window's logical units.
  static CRect FitRect(CSize window, CSize picture);
  void OnDraw(CDC* dc) override;

 protected:
  // Deletes the picture, then makes the new one.
  template <class Source>
  void replace(Source source);
  TBackGround* m_pPicture = nullptr;
};
