// The note a table of contents shows over an empty chapter as its hint, in the look's colours.
#pragma once

#include "Os/UserInterface/CAlphaBlendWnd.h"

class CTlStickerWnd : public CPostItWnd {
 public:
  explicit CTlStickerWnd(UINT textId) : m_textId(textId) {}
  // A visible child centred in `parent`, dressed by the look's "STICKER_TOC" record; false when the window fails.
  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  UINT GetTextId() const { return m_textId; }

 private:
  UINT m_textId;
  CBitmap m_background;
  CBitmap m_mask;
};
