// The note a table of contents shows over an empty chapter as its hint, in the look's colours.
#include "Interface/System/Pagelet/CTlStickerWnd.h"

#include <cstring>

#include "Interface/Utils/CResInfo.h"
#include "Os/Utils/TGlobalResource.h"

namespace {

// The record, little-endian: back colour, back bitmap, opacity, (unused), mask bitmap, font text, four margins,
// font colour.
constexpr DWORD kRecordSize = 32;

// Built byte by byte, so the record needs no alignment: 10 27 00 00 gives 0x2710, or 10000. The
// casts come before the shifts to keep the top byte out of a sign bit.
DWORD read32(const BYTE* at) { return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24; }
WORD read16(const BYTE* at) { return WORD(at[0] | at[1] << 8); }

bool loadBitmap(CBitmap& bitmap, UINT id) {
  LPCSTR name = MAKEINTRESOURCE(id);
  // The bitmap is loaded from the module that holds the resource; once attached, the CBitmap owns
  // the handle and deletes it.
  HBITMAP loaded = ::LoadBitmap(TLFindResourceHandle(name, RT_BITMAP), name);
  return loaded && bitmap.Attach(loaded);
}

}  // namespace

BOOL CTlStickerWnd::Create(const RECT& rect, CWnd* parent, UINT id) {
  EnableCapability(POSTIT_CLOSE);
  if (!CreateEx(0, AfxRegisterWndClass(0), "CTlStickerWnd", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
    return FALSE;
  CResDataInfo record("STICKER_TOC");
  record.LoadInfo();
  const BYTE* data = record.GetData(kRecordSize);
  BYTE bytes[kRecordSize] = {};
  // Without a record the bytes stay zero: no bitmaps, colour 0, opacity 0 and no font text. The
  // copy lets the record be freed before its values are used.
  if (data) std::memcpy(bytes, data, kRecordSize);
  record.FreeInfo();

  // Id 0 or a failed load falls back to the plain colour; the mask below falls back to the opacity
  // byte in the same way.
  if (WORD back = read16(bytes + 4); back && loadBitmap(m_background, back))
    SetBackBitmap(&m_background);
  else
    SetBackColor(read32(bytes));
  if (WORD mask = read16(bytes + 8); mask && loadBitmap(m_mask, mask))
    SetMaskBitmap(&m_mask);
  else
    SetOpacity(bytes[6]);
  SetText(m_textId);
  // Margins are read as signed values, in the order left, top, right, bottom.
  SetTextMargin(CRect(LONG(read32(bytes + 12)), LONG(read32(bytes + 16)), LONG(read32(bytes + 20)),
                      LONG(read32(bytes + 24))));
  CString font;
  if (WORD fontText = read16(bytes + 10)) TLLoadString(fontText, font);
  SetFontDesc(font);
  SetFontColor(read32(bytes + 28));
  SetFastDrawingMode(0);
  SetBitMode(0);
  CenterWindow(parent);
  return TRUE;
}
