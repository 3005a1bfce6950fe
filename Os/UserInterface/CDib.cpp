// CDib: loading, colour tables and their HLS filters, stretched and transparent drawing; PxLib's helpers.
#include "Os/UserInterface/CDib.h"

#include <algorithm>
#include <cstring>

#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TGlobalResource.h"

// Loads device-independent bitmaps and draws them stretched, recoloured or with one colour left
// out. Each load ends in Attach, which caches the section's description and colour count; the
// drawing code works from these until DeleteObject clears them. GdiDraw chooses the way to draw by
// transparency and colour count, and takes its colours from CreateColorTable, which passes them
// through HLS when a filter is given. The PxLib functions at the end are separate helpers, of
// which DrawEmbossed draws through GdiDraw.
IMPLEMENT_DYNAMIC(CDib, CBitmap)

namespace {

COLORREF colorOf(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
RGBQUAD quadOf(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

}  // namespace

CDib::~CDib() { DeleteObject(); }

BOOL CDib::Load(LPCSTR name, UINT flags) {
  HINSTANCE module = TLFindResourceHandle(name, RT_BITMAP);
  // LR_CREATEDIBSECTION is required: without it LoadImage gives a device-dependent bitmap, which
  // Attach refuses.
  return attachLoaded(static_cast<HBITMAP>(::LoadImage(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | flags)));
}

BOOL CDib::LoadFromFile(LPCSTR path) {
  return attachLoaded(
      static_cast<HBITMAP>(::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
}

// A bitmap this object loaded is its own: attached, or deleted when it cannot be.
BOOL CDib::attachLoaded(HBITMAP bitmap) {
  if (!bitmap) return FALSE;
  if (Attach(bitmap)) return TRUE;
  ::DeleteObject(bitmap);
  return FALSE;
}

BOOL CDib::Attach(HBITMAP bitmap) {
  if (!bitmap) return FALSE;
  auto info = std::make_unique<DIBSECTION>();
  // GetObject fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
  // smaller size. The test comes before DeleteObject, so a refused bitmap leaves the present image
  // untouched and still belongs to the caller.
  if (::GetObject(bitmap, sizeof(DIBSECTION), info.get()) != int(sizeof(DIBSECTION)) || !info->dsBm.bmBits) {
    TL_TRACE(TErr::D_LOG, TErr::G_FAT, TErr::NO_ID, "Unable to get info about bitmap");
    return FALSE;
  }
  // This also resets m_pInfo, so the new description may be moved in only afterwards. The
  // transparent colour is not reset and carries over to the new bitmap.
  DeleteObject();
  m_pInfo = std::move(info);
  const int bits = m_pInfo->dsBmih.biBitCount;
  // 1, 4 and 8 bits give 2, 16 and 256 colours; 24 bits give 0.
  m_nColors = bits <= 8 ? 1 << bits : 0;
  CGdiObject::Attach(bitmap);
  // Must follow the attaching of the handle, because CreateColorTable reads the colours through
  // m_hObject.
  CreatePalette(&m_palette);
  return TRUE;
}

// Pointers returned by CreateColorTable end here, as their tables are freed.
BOOL CDib::DeleteObject() {
  m_palette.DeleteObject();
  m_pInfo.reset();
  m_nColors = 0;
  for (auto& [filter, table] : m_colorTables) std::fill(table.begin(), table.end(), RGBQUAD{});
  m_colorTables.clear();
  return m_hObject ? CBitmap::DeleteObject() : FALSE;
}

CSize CDib::GetSize() const {
  return m_pInfo ? CSize(m_pInfo->dsBm.bmWidth, m_pInfo->dsBm.bmHeight) : CSize(0, 0);
}

BOOL CDib::CreatePalette(CPalette* palette) {
  if (!palette) return FALSE;
  palette->DeleteObject();
  // Without a colour table the palette is a halftone one made for the screen.
  if (!m_nColors) {
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    const BOOL made = palette->CreateHalftonePalette(&screen);
    ::ReleaseDC(nullptr, screen.Detach());
    return made;
  }
  const RGBQUAD* colors = CreateColorTable(FILTER_NONE);
  // LOGPALETTE already holds one entry, so the buffer has room for one more than is used.
  std::vector<BYTE> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(m_nColors));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(m_nColors);
  for (int i = 0; i < m_nColors; ++i)
    log->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  return palette->CreatePalette(log);
}

// The colours are read from the bitmap again at each call, so the map provides lasting storage and
// saves no work. A second call with the same filter word rewrites the table that an earlier
// pointer refers to; other words have tables of their own.
RGBQUAD* CDib::CreateColorTable(WORD filter) {
  std::vector<RGBQUAD>& table = m_colorTables[filter];
  // At least one entry, so that the returned pointer refers to an element even when there is no
  // colour table.
  table.assign(size_t(std::max(m_nColors, 1)), RGBQUAD{});
  if (!m_nColors || !m_hObject) return table.data();
  HDC mem = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(mem, m_hObject);
  ::GetDIBColorTable(mem, 0, UINT(m_nColors), table.data());
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  // Example: the word 0x7E02 has low byte 2, brightness, and high byte 126, so each filtered
  // colour gets lightness 126 of 252 and keeps its hue and saturation.
  const int kind = LOBYTE(filter);
  const BYTE value = HIBYTE(filter);
  if (filter == FILTER_NONE) return table.data();
  for (int i = 0; i + 1 < m_nColors; ++i) {  // the last colour keeps its own
    RGBQUAD& q = table[size_t(i)];
    BYTE h, l, s;
    RGB2HLS(q.rgbRed, q.rgbGreen, q.rgbBlue, h, l, s);
    if (kind == FILTER_HUE) h = value;
    else if (kind == FILTER_BRIGHTNESS) l = value;
    else if (kind == FILTER_SATURATION) s = value;
    HLS2RGB(h, l, s, q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  return table.data();
}

BOOL CDib::stretch(CDC* dc, const CRect& dst, const CRect& src, const RGBQUAD* colors, DWORD rop, const void* bits) {
  // BITMAPINFO has room for one colour only, so the header and the full table share a larger
  // buffer.
  std::vector<BYTE> buffer(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(std::max(m_nColors, 1)));
  auto* info = reinterpret_cast<BITMAPINFO*>(buffer.data());
  info->bmiHeader = m_pInfo->dsBmih;
  if (m_nColors) std::memcpy(info->bmiColors, colors, sizeof(RGBQUAD) * size_t(m_nColors));
  // A bottom-up image counts its source rows from the bottom.
  const int height = std::abs(m_pInfo->dsBmih.biHeight);
  // In a bottom-up image of 100 rows, a source from top 10 to bottom 30 starts at row 100 - 30 =
  // 70.
  const int srcY = m_pInfo->dsBmih.biHeight > 0 ? height - src.bottom : src.top;
  return ::StretchDIBits(*dc, dst.left, dst.top, dst.Width(), dst.Height(), src.left, srcY, src.Width(), src.Height(),
                         bits, info, DIB_RGB_COLORS, rop) != 0;
}

BOOL CDib::drawTransparentTrueColor(CDC* dc, const CRect& dst, const CRect& src, COLORREF key) {
  const int width = m_pInfo->dsBm.bmWidth, height = std::abs(m_pInfo->dsBm.bmHeight);
  const int bpp = m_pInfo->dsBmih.biBitCount;
  // The loop below reads whole bytes per channel, which fits 24 and 32 bits only; other depths are
  // drawn opaque.
  if (bpp != 24 && bpp != 32) return stretch(dc, dst, src, nullptr, SRCCOPY, m_pInfo->dsBm.bmBits);
  // Two 32-bit copies: the mask (key pixels white, others black) and the image with its key pixels black.
  std::vector<uint32_t> mask(size_t(width) * height), image(size_t(width) * height);
  const auto* bits = static_cast<const BYTE*>(m_pInfo->dsBm.bmBits);
  // The stride includes the padding to four bytes: a 24-bit row of 3 pixels takes 12 bytes, not 9.
  const int stride = m_pInfo->dsBm.bmWidthBytes;
  // COLORREF has red in its low byte, the pixels have blue there. RGB(255, 0, 128) therefore
  // becomes 0xFF0080 for the comparison.
  const uint32_t keyPixel = (uint32_t(GetRValue(key)) << 16) | (uint32_t(GetGValue(key)) << 8) | GetBValue(key);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const BYTE* p = bits + size_t(y) * stride + size_t(x) * (bpp / 8);
      const uint32_t pixel = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      const bool transparent = pixel == keyPixel;
      mask[size_t(y) * width + x] = transparent ? 0xFFFFFF : 0;
      image[size_t(y) * width + x] = transparent ? 0 : pixel;
    }
  BITMAPINFO info{};
  // The copied header keeps the sign of the height. The two copies have the same row order as the
  // original, so they come out the same way up.
  info.bmiHeader = m_pInfo->dsBmih;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = 0;
  const int srcY = info.bmiHeader.biHeight > 0 ? height - src.bottom : src.top;
  ::StretchDIBits(*dc, dst.left, dst.top, dst.Width(), dst.Height(), src.left, srcY, src.Width(), src.Height(),
                  mask.data(), &info, DIB_RGB_COLORS, SRCAND);
  // Depends on the mask having been drawn first: it blackened the target except under key pixels.
  // ORing now puts the image into the black area, and key pixels, being 0, leave the target as it
  // is.
  return ::StretchDIBits(*dc, dst.left, dst.top, dst.Width(), dst.Height(), src.left, srcY, src.Width(), src.Height(),
                         image.data(), &info, DIB_RGB_COLORS, SRCPAINT) != 0;
}

BOOL CDib::GdiDraw(CDC* dc, const CRect* dstRect, const CRect* srcRect, WORD filter, BOOL transparent) {
  if (!m_hObject || !m_pInfo || !dc) return 0;
  const CSize size = GetSize();
  // With no source the whole image is taken; with no destination it is drawn unscaled at the
  // source rectangle's own coordinates.
  const CRect src = srcRect ? *srcRect : CRect(0, 0, size.cx, size.cy);
  const CRect dst = dstRect ? *dstRect : src;
  const int saved = dc->SaveDC();
  BOOL done = FALSE;
  {
    TProgramPaletteScope palette(dc);
    // Zero counts as no colour set, and the system's button face is then the key.
    const COLORREF key = m_clrTransparent ? m_clrTransparent : ::GetSysColor(COLOR_BTNFACE);
    // Shrinking drops rows and columns instead of combining their pixels, so key pixels do not mix
    // with their neighbours.
    dc->SetStretchBltMode(COLORONCOLOR);
    if (!transparent) {
      done = stretch(dc, dst, src, CreateColorTable(filter), SRCCOPY, m_pInfo->dsBm.bmBits);
    } else if (!m_nColors) {
      done = drawTransparentTrueColor(dc, dst, src, key);
    } else {
      const RGBQUAD* filtered = CreateColorTable(filter);
      std::vector<RGBQUAD> saved(filtered, filtered + m_nColors), work(saved.size());
      const RGBQUAD white = quadOf(RGB(255, 255, 255)), black{};
      // The pixels stay as they are and only the colour table changes between the two passes. Here
      // key entries are white and others black, so SRCAND clears the target just where the image
      // will go. The key is compared with the filtered colours, not the bitmap's original ones.
      for (size_t i = 0; i < work.size(); ++i) work[i] = colorOf(saved[i]) == key ? white : black;
      stretch(dc, dst, src, work.data(), SRCAND, m_pInfo->dsBm.bmBits);
      // White still marks the key entries from the first pass. They turn black, which SRCPAINT
      // leaves without effect, and the others get their colours back.
      for (size_t i = 0; i < work.size(); ++i) work[i] = colorOf(work[i]) == RGB(255, 255, 255) ? black : saved[i];
      done = stretch(dc, dst, src, work.data(), SRCPAINT, m_pInfo->dsBm.bmBits);
    }
  }
  dc->RestoreDC(saved);
  return done;
}

// ---- HLS ----

void CDib::RGB2HLS(BYTE red, BYTE green, BYTE blue, BYTE& hue, BYTE& lightness, BYTE& saturation) {
  const int r = red, g = green, b = blue;
  const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
  // All three results run from 0 to 252, which fits a byte and divides evenly by 6. Pure red gives
  // hue 0, lightness 126 and saturation 252; pure green has hue 84.
  const int l = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
  lightness = BYTE(l);
  if (cMax == cMin) {
    saturation = 0;
    // A grey has no hue, and HLS2RGB ignores this one while saturation is 0. If a filter raises
    // the saturation, the value counts: 168 is blue, so greys turn bluish.
    hue = BYTE(HLSMAX * 2 / 3);
    return;
  }
  const int d = cMax - cMin;
  // Never zero here, since the largest and smallest channels differ.
  const int m = l <= HLSMAX / 2 ? cMax + cMin : 2 * RGBMAX - cMax - cMin;
  saturation = BYTE((d * HLSMAX + m / 2) / m);
  const int rd = ((cMax - r) * (HLSMAX / 6) + d / 2) / d;
  const int gd = ((cMax - g) * (HLSMAX / 6) + d / 2) / d;
  const int bd = ((cMax - b) * (HLSMAX / 6) + d / 2) / d;
  int h;
  if (r == cMax) h = bd - gd;
  else if (g == cMax) h = HLSMAX / 3 + rd - bd;
  else h = 2 * HLSMAX / 3 + gd - rd;
  // Reds with more blue than green fall below zero: RGB(255, 0, 128) gives 21 - 42 = -21, which
  // wraps to 231.
  if (h < 0) h += HLSMAX;
  if (h > HLSMAX) h -= HLSMAX;
  hue = BYTE(h);
}

// One channel's level along the hue circle: it rises from x to y over the first 42 steps, stays at
// y up to 126, falls back by 168 and rests at x. The added 21 rounds the division by 42.
int CDib::Hue2RGB(int x, int y, int hue) {
  if (hue < 0) hue += HLSMAX;
  if (hue > HLSMAX) hue -= HLSMAX;
  if (hue < HLSMAX / 6) return x + ((y - x) * hue + HLSMAX / 12) / (HLSMAX / 6);
  if (hue < HLSMAX / 2) return y;
  if (hue < HLSMAX * 2 / 3) return x + ((y - x) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6);
  return x;
}

void CDib::HLS2RGB(BYTE hue, BYTE lightness, BYTE saturation, BYTE& red, BYTE& green, BYTE& blue) {
  const int h = hue, l = lightness, s = saturation;
  if (s == 0) {
    // The division truncates, so a round trip is not exact: grey 128 becomes lightness 126 and
    // returns as 127.
    red = green = blue = BYTE(l * RGBMAX / HLSMAX);
    return;
  }
  const int m2 = l <= HLSMAX / 2 ? (l * (HLSMAX + s) + HLSMAX / 2) / HLSMAX : l + s - (l * s + HLSMAX / 2) / HLSMAX;
  // The low and high levels lie evenly about the lightness. For pure red they are 0 and 252, and
  // the three channels read the same curve a third of the circle apart, giving 255, 0, 0.
  const int m1 = 2 * l - m2;
  red = BYTE((Hue2RGB(m1, m2, h + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX);
  green = BYTE((Hue2RGB(m1, m2, h) * RGBMAX + HLSMAX / 2) / HLSMAX);
  blue = BYTE((Hue2RGB(m1, m2, h - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX);
}

// ---- PxLib ----

void PxLib::FillRect(CDC* dc, const CRect& rect, COLORREF color) {
  CBrush brush;
  brush.CreateSolidBrush(color);
  CBrush* old = dc->SelectObject(&brush);
  dc->PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATCOPY);
  // The brush has to leave the DC before its destructor deletes it.
  dc->SelectObject(old);
}

void PxLib::DrawEmbossed(CDC* dc, CDib& dib, CPoint point, UINT) {
  const CSize size = dib.GetSize();
  CDC mono;
  mono.CreateCompatibleDC(dc);
  CBitmap bits;
  bits.CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
  CBitmap* oldBits = mono.SelectObject(&bits);
  // Starting from white means that an image that fails to draw embosses nothing.
  mono.PatBlt(0, 0, size.cx, size.cy, WHITENESS);
  dib.GdiDraw(&mono, nullptr, nullptr, FILTER_NONE, FALSE);
  // When a monochrome bitmap is copied to a colour DC, its 0 bits take the text colour and its 1
  // bits the background colour. Black and white must be set for the raster operation to see the
  // mask unchanged.
  const COLORREF oldBack = dc->SetBkColor(RGB(255, 255, 255));
  const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
  CBrush highlight, shadow;
  highlight.CreateSolidBrush(::GetSysColor(COLOR_BTNHIGHLIGHT));
  shadow.CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
  // Where the source is black the brush is painted; where it is white the target stays.
  constexpr DWORD kBrushWhereBlack = 0x00B8074A;
  CBrush* oldBrush = dc->SelectObject(&highlight);
  // The highlight goes first, so that the shadow drawn next covers it where they overlap.
  dc->BitBlt(point.x + 1, point.y + 1, size.cx, size.cy, &mono, 0, 0, kBrushWhereBlack);
  dc->SelectObject(&shadow);
  dc->BitBlt(point.x, point.y, size.cx, size.cy, &mono, 0, 0, kBrushWhereBlack);
  dc->SelectObject(oldBrush);
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBack);
  mono.SelectObject(oldBits);
}

HBITMAP PxLib::LoadSysColorBitmap(LPCSTR name, BOOL) {
  HINSTANCE module = AfxFindResourceHandle(name, RT_BITMAP);
  // The greys are mapped to the system colours at load time, so a later colour change needs a new
  // load. The caller has to delete the handle.
  return static_cast<HBITMAP>(::LoadImage(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADMAP3DCOLORS));
}

BITMAPINFO PxLib::TrueColorRows(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // The negative height makes the rows run from the top. Rows of 32-bit pixels need no padding, so
  // pixel (x, y) is at index y * width + x.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
