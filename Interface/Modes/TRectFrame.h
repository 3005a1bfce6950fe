// TRectFrame: the frame painter embedded in book, case and shelf windows, with their 2-bit selection state.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class TLGUI_API TRectFrame {
 public:
  // No rectangle: the frame goes round the owner's client area.
  explicit TRectFrame(CWnd* owner = nullptr, const CRect* rect = nullptr);
  void setOwner(CWnd* owner) { m_pOwner = owner; }
  int getState() const { return m_state; }
  // Replaces the two bits; a redraw invalidates the frame's rectangle (the client area without one) of a
  // visible owner.
  void setState(int state, bool redraw = false);
  void setRect(const CRect* rect) {
    m_hasRect = rect != nullptr;
    m_rect = rect ? *rect : CRect();
  }

  // An inside-frame pen of that colour and width (device pixels) and a hollow brush, in text units.
  void draw(CDC* dc, COLORREF color, int penWidth);
  // The frame of a skin frame record, read afresh; nothing when the record is missing or short.
  bool drawRecord(CDC* dc, LPCSTR recordName);

 private:
  CWnd* m_pOwner;
  CRect m_rect;
  bool m_hasRect;
  int m_state = 0;
};
