// TMultiFormatBitmapViewer: a child window showing one picture through the hosted image viewer control, with a
// size mode, an alignment, an optional one-pixel border and a background colour.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Os/UserInterface/TLogicalWindow.h"

// The window of the image viewer control, reached by dispatch id.
class TLGUI_API TSimpleImageViewerWrapper : public CWnd {
  DECLARE_DYNCREATE(TSimpleImageViewerWrapper)
 public:
  BOOL Create(LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  CString GetPicture();
  // False when the control could not read the picture (or does not answer).
  bool SetPicture(LPCSTR picture);
  long GetBackgroundColor() { return getLong(2); }
  void SetBackgroundColor(long color) { setLong(2, color); }
  long GetPictureSizeMode() { return getLong(3); }
  void SetPictureSizeMode(long mode) { setLong(3, mode); }
  long GetPictureAlignment() { return getLong(4); }
  void SetPictureAlignment(long alignment) { setLong(4, alignment); }

 private:
  long getLong(DISPID id);
  void setLong(DISPID id, long value);
  // The property by dispatch id; false when the control does not answer.
  bool getProperty(DISPID id, VARTYPE type, VARIANT* value);
  HRESULT setProperty(DISPID id, const VARIANT& value);
};

class TLGUI_API TMultiFormatBitmapViewer : public TWnd {
  DECLARE_DYNAMIC(TMultiFormatBitmapViewer)
  DECLARE_MESSAGE_MAP()
 public:
  TMultiFormatBitmapViewer();
  ~TMultiFormatBitmapViewer() override;

  // ".bmp", ".gif", ".jpg" or ".jpeg" (with or without the dot, any case); false for a name with a dot inside.
  static bool isSupportedImageFileExtension(CString extension);

  void SetPictureSizeMode(long mode);
  long GetPictureSizeMode() const { return m_sizeMode; }
  void SetPictureAlignment(long alignment);
  long GetPictureAlignment() const { return m_alignment; }
  // Takes effect at the next paint.
  void SetBorderStyle(long style) { m_borderStyle = style; }
  long GetBorderStyle() const { return m_borderStyle; }
  // Repaints at once.
  void SetBorderColor(COLORREF color);
  COLORREF GetBorderColor() const { return m_borderColor; }
  void SetBackgroundColor(COLORREF color);
  COLORREF GetBackgroundColor() const { return m_backgroundColor; }
  // True when the picture loaded.
  bool SetPictureFromResourceUrl(const char* address);
  bool SetPictureFromFile(const char* path);
  // The control's window; null before creation or when the control could not be made.
  TSimpleImageViewerWrapper* getWrapper() { return m_pWrapper; }

  void OnDraw(CDC* dc) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);

 private:
  TSimpleImageViewerWrapper* m_pWrapper = nullptr;
  long m_sizeMode = 1;
  long m_alignment = 2;
  long m_borderStyle = 1;
  COLORREF m_borderColor = 0;
  COLORREF m_backgroundColor = 0;
};
