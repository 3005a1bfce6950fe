// CAlphaBlendWnd, CPostItWnd and the masked buttons: child windows blended over what lies beneath them, and the sticky note.
#pragma once
#include "Os/UserInterface/CDib.h"
#include "Os/UserInterface/CTTFont.h"
#include "Os/UserInterface/TLogicalWindow.h"

// The opacity is the weight of what lies beneath: 255 shows only it, 0 only the back colour or bitmap.
// Both bitmaps are the caller's: their handles are attached, never copied nor deleted here.
class CAlphaBlendWnd : public TWnd {
  DECLARE_DYNAMIC(CAlphaBlendWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CAlphaBlendWnd();
  ~CAlphaBlendWnd() override;

  int SetBackColor(COLORREF color);
  int SetOpacity(BYTE opacity);
  // 0, nothing attached, when the handle is no bitmap or its size differs from the other bitmap's.
  int SetBackBitmap(CBitmap* bitmap);
  int SetMaskBitmap(CBitmap* bitmap);
  // 0: the image keeps its natural size (and caps the window's); else it is stretched to the client area.
  void SetBitMode(int mode) { m_eBitMode = mode; }
  // 0: never blend; 1: blend except while dragged.
  void SetFastDrawingMode(int mode) { m_eFastDrawingMode = mode; }
  void InvalidateRectByParent(const CRect* rect = nullptr);
  void OnDraw(CDC* dc) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnWindowPosChanging(WINDOWPOS* pos);

  COLORREF GetBackColor() const { return m_clrBack; }
  BYTE GetOpacity() const { return m_opacity; }
  bool HasBackBitmap() const { return m_backBitmap.m_hObject != nullptr; }
  bool HasMaskBitmap() const { return m_maskBitmap.m_hObject != nullptr; }
  CSize GetNaturalSize() const { return CSize(m_nWidth, m_nHeight); }
  bool IsDragging() const { return m_bDragging; }
  int GetDisplayBits() const { return m_nBitsPixel; }

 protected:
  int attach(CBitmap& slot, const CBitmap& other, CBitmap* bitmap);
  void paintPlain(CDC* dc, const CRect& dst);
  void blend(CDC* dc, const CRect& dst);

  COLORREF m_clrBack = 0x7F7F7F;
  BYTE m_opacity = 127;
  CBitmap m_backBitmap;
  CBitmap m_maskBitmap;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_eBitMode = 0;
  int m_eFastDrawingMode = 1;
  bool m_bDragging = false;
  CPoint m_dragOffset;
  int m_nBitsPixel = 32;
  int m_nBytesPixel = 4;
};

// A button drawn from a bitmap of the packs with one colour transparent; it tells its parent through WM_NOTIFY.
class CMaskedButton : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  CMaskedButton() = default;
  BOOL LoadBitmap(UINT id, COLORREF mask);
  BOOL Create(LPCSTR name, CWnd* parent, CPoint at, UINT id);
  int GetBitmapWidth() const { return m_nWidth; }
  int GetBitmapHeight() const { return m_nHeight; }
  void OnPaint();

 protected:
  CDib m_dib;
  int m_nWidth = 0;
  int m_nHeight = 0;
  COLORREF m_clrMask = 0xC0C0C0;
  HWND m_hNotify = nullptr;
};

// Pressing it closes the note it sits on.
class CMaskedButtonClose : public CMaskedButton {
  DECLARE_MESSAGE_MAP()
 public:
  void OnLButtonDown(UINT flags, CPoint point);
};

// Dragging it resizes the note, never below 20 by 20; press and release are told as codes 532 and 5.
class CMaskedButtonResize : public CMaskedButton {
  DECLARE_MESSAGE_MAP()
 public:
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);

 protected:
  void notify(UINT code);
  CPoint m_pressPoint;
};

#define POSTIT_CLOSE 2
#define POSTIT_RESIZE 4
#define POSTIT_GRIP_PRESSED 532
#define POSTIT_GRIP_RELEASED 5
#define POSTIT_CLOSED 2
#define IDB_POSTIT_CLOSE 21613
#define IDB_POSTIT_GRIP 21614

// A translucent yellow note with a text; its destruction tells the notify window (the parent when none), code 2.
class CPostItWnd : public CAlphaBlendWnd {
  DECLARE_DYNAMIC(CPostItWnd)
  DECLARE_MESSAGE_MAP()
 public:
  CPostItWnd() = default;
  ~CPostItWnd() override = default;

  BOOL SetText(UINT stringId);
  void SetTextMargin(const CRect& margins) { m_margins = margins; }
  void SetNotifyWnd(CWnd* wnd) { m_pNotify = wnd; }
  // Before the window is created: POSTIT_CLOSE, POSTIT_RESIZE.
  void EnableCapability(unsigned long flags) { m_capabilities |= flags; }
  void SetFontColor(COLORREF color) { m_clrFont = color; }
  void SetFontDesc(LPCSTR description) { m_font.SetFontDesc(description); }
  void OnDraw(CDC* dc) override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();
  void OnGripPressed(NMHDR*, LRESULT* result);
  void OnGripReleased(NMHDR*, LRESULT* result);

  const CString& GetText() const { return m_text; }
  CMaskedButtonClose& GetCloseButton() { return m_close; }
  CMaskedButtonResize& GetGrip() { return m_grip; }

 protected:
  void placeButtons(int cx, int cy);

  CString m_text;
  CRect m_margins;
  CTTFont m_font;
  COLORREF m_clrFont = 0;
  CWnd* m_pNotify = nullptr;
  unsigned long m_capabilities = 0;
  CMaskedButtonClose m_close;
  CMaskedButtonResize m_grip;
};
