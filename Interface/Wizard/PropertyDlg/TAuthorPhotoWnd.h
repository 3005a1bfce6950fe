// TAuthorPhotoWnd: the author's photo on the author page: a picture window in the place of a dialog control that
// takes a picture file dropped on it and opens a file dialog on a double click.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"
#include "Os/UserInterface/TOleDropTarget.h"

class TMultiFormatBitmapViewer;

class TLGUI_API TAuthorPhotoWnd : public TWnd {
  DECLARE_DYNAMIC(TAuthorPhotoWnd)
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDS_FILTER = 108 };

  TAuthorPhotoWnd();
  ~TAuthorPhotoWnd() override;

  // The file dialog's filter for pictures; nothing when out is null.
  static void GetFilter(CString* out);
  // The first file a drop names, whole; empty when it names none.
  static CString FirstDroppedFile(HDROP drop);

  // The program's default photo; false (and no photo) when there is none.
  bool LoadDefault();
  // A picture file (.bmp, .gif, .jpg or .jpeg in any case); false, the photo unchanged, when it is none or cannot be
  // read.
  bool Load(LPCSTR path);
  CString GetPhoto() const { return m_strPhoto; }
  // The file dialog for a photo, opened in the folder chosen last during this run: the chosen picture, else the
  // default photo. False when the dialog was cancelled.
  bool ChoosePhoto();

  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;

  TOleDropTarget m_dropTarget;
  TMultiFormatBitmapViewer* m_pViewer = nullptr;
  CString m_strPhoto;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnLButtonDblClk(UINT flags, CPoint point);

 private:
  bool makeViewer();
};
