// TSimpleImgVwrCtrl: the image viewer control that picture windows host: one BMP, GIF or JPEG picture from a file
// or a "res:" address, sized and aligned in its window over a background colour.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Com/Unknown.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/MfcWin/AfxGdi.h"

TOMELO_GUID(CLSID_TSimpleImgVwrCtrl, "3BBADF55-6732-11D2-B5BF-0060979B3B2D");
inline constexpr char kSimpleImgVwrProgId[] = "TSIMPLEIMGVWR.TSimpleImgVwrCtrl.1";

class TLGUI_API TSimpleImgVwrCtrl : public COleControl {
  DECLARE_DYNAMIC(TSimpleImgVwrCtrl)
  DECLARE_MESSAGE_MAP()
 public:
  // The properties, by dispatch id.
  enum { kPicture = 1, kBackgroundColor = 2, kSizeMode = 3, kAlignment = 4 };
  // Size modes: the picture's own size, stretched to the window, scaled to fit with its proportions.
  enum { kNaturalSize = 1, kStretched = 2, kFitted = 3 };
  // Alignments of a picture smaller than the window.
  enum { kTopLeft = 1, kCentred = 2, kBottomRight = 3 };

  // The class object of the process, registered under its class id and ProgID; revoking it makes new controls
  // fail (their creation says so).
  static bool registerClass();
  static void revokeClass();

  TSimpleImgVwrCtrl();
  ~TSimpleImgVwrCtrl() override;

  // Where the picture goes in a client area of that size (empty without a picture).
  CRect pictureRect(const CRect& client) const;
  CSize pictureSize() const { return m_size; }
  const CString& getPicture() const { return m_picture; }
  // False when a picture is named but cannot be read: the control then shows its background alone.
  bool setPicture(const CString& source);
  // The background over the client area, then the picture.
  void paint(CDC* dc, const CRect& client);

  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                         UINT* argErr) override;

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }

 private:
  CString m_picture;
  COLORREF m_background = RGB(255, 255, 255);
  long m_sizeMode = kNaturalSize;
  long m_alignment = kTopLeft;
  CBitmap m_bitmap;  // the decoded picture; no handle when it could not be read
  CSize m_size;
};
