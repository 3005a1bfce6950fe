// TRectFrame: the frame painter embedded in book, case and shelf windows (here the frame drawn round its owner's client
// area).
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/MfcWin/AfxWin.h"

class TLGUI_API TRectFrame {
 public:
  // No rectangle: the frame goes round the owner's client area.
  explicit TRectFrame(CWnd* owner = nullptr, const CRect* rect = nullptr);
  void setOwner(CWnd* owner) { m_pOwner = owner; }
  int getState() const { return m_state; }
  void setState(int state, bool redraw = false);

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
