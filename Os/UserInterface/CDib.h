// CDib, PxLib, CMemDC and TBackGround: device-independent bitmaps with filtered colour tables, drawing helpers, off-screen drawing and window backgrounds.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "Platform/MfcWin/AfxWin.h"

// A filter word: low byte the filter, high byte its value.
#define FILTER_NONE ((WORD)0)
#define FILTER_HUE 1
#define FILTER_BRIGHTNESS 2
#define FILTER_SATURATION 3
#define HLSMAX 252
#define RGBMAX 255

// A DIB section with its colour count (2^bits per pixel up to 8 bits; 0 above, where there is no colour
// table: no palette of its own, filters change nothing, and a transparent draw keys on equal pixels).
class CDib : public CBitmap {
  DECLARE_DYNAMIC(CDib)
 public:
  CDib() = default;
  ~CDib() override;
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;

  BOOL Load(LPCSTR name, UINT flags = 0);
  BOOL Load(UINT id, UINT flags = 0) { return Load(MAKEINTRESOURCE(id), flags); }
  BOOL LoadFromFile(LPCSTR path);
  BOOL Attach(HBITMAP bitmap);
  BOOL DeleteObject();
  CSize GetSize() const;
  int GetColorCount() const { return m_nColors; }
  void SetColorBlackSource(COLORREF color) { m_clrTransparent = color; }
  BOOL CreatePalette(CPalette* palette);
  CPalette* GetPalette() { return &m_palette; }
  // The colour table for that filter word, owned by the cache.
  RGBQUAD* CreateColorTable(WORD filter);
  BOOL GdiDraw(CDC* dc, const CRect* dst = nullptr, const CRect* src = nullptr, WORD filter = FILTER_NONE,
               BOOL transparent = FALSE);

  static void RGB2HLS(BYTE red, BYTE green, BYTE blue, BYTE& hue, BYTE& lightness, BYTE& saturation);
  static void HLS2RGB(BYTE hue, BYTE lightness, BYTE saturation, BYTE& red, BYTE& green, BYTE& blue);
  static int Hue2RGB(int x, int y, int hue);

 private:
  BOOL attachLoaded(HBITMAP bitmap);
  BOOL stretch(CDC* dc, const CRect& dst, const CRect& src, const RGBQUAD* colors, DWORD rop, const void* bits);
  BOOL drawTransparentTrueColor(CDC* dc, const CRect& dst, const CRect& src, COLORREF key);

  std::unique_ptr<DIBSECTION> m_pInfo;
  int m_nColors = 0;
  CPalette m_palette;
  std::map<WORD, std::vector<RGBQUAD>> m_colorTables;
  COLORREF m_clrTransparent = 0;
};

namespace PxLib {
// The header of 32-bit rows, top row first (blue, green, red, unused), for reading and writing a bitmap's pixels.
BITMAPINFO TrueColorRows(int width, int height);
void FillRect(CDC* dc, const CRect& rect, COLORREF color);
// The image as a disabled one: its dark pixels in the button highlight one pixel down and right, then in
// the button shadow at the point.
void DrawEmbossed(CDC* dc, CDib& dib, CPoint point, UINT flags = 0);
HBITMAP LoadSysColorBitmap(LPCSTR name, BOOL unused = FALSE);
inline HBITMAP LoadSysColorBitmap(UINT id, BOOL unused = FALSE) { return LoadSysColorBitmap(MAKEINTRESOURCE(id), unused); }
}  // namespace PxLib

// Off-screen drawing of one rectangle of a target DC (in the target's logical coordinates): the caller
// draws into the CMemDC with the target's mapping, and the rectangle is copied back at destruction.
class CMemDC : public CDC {
 public:
  CMemDC(CDC* target, const CRect& rect, CPalette* palette = nullptr, BOOL copyBackground = FALSE);
  ~CMemDC() override;
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

 private:
  CDC* m_pTarget;
  CRect m_device;  // the rectangle in the target's device pixels
  CBitmap m_bitmap;
  int m_saved = 0;
  CPalette* m_pOldPalette = nullptr;
  bool m_hasPalette = false;
};

// A background image: a bitmap (a resource, or the caller's) or an icon, drawn at its size or stretched.
// Mode words: 1 natural size; else stretched, bit 4 mirroring left-right and bit 2 top-bottom about the
// destination's top-left corner.
class TBackGround {
 public:
  TBackGround();
  explicit TBackGround(UINT bitmapId);
  explicit TBackGround(CBitmap* bitmap);  // the caller's, never deleted here
  TBackGround(HICON icon, BOOL owned);
  virtual ~TBackGround();
  TBackGround(const TBackGround&) = delete;
  TBackGround& operator=(const TBackGround&) = delete;

  static TBackGround* Create(UINT iconId, int unused = 0);
  void setMask(UINT bitmapId);
  // Makes the pixels of that colour transparent: they go into a mask of their own and turn black in the
  // picture, so that the masked draws leave the target unchanged there.
  void setTransparentColor(COLORREF transparent);
  void setIcon(HICON icon);
  int getWidth() const;
  int getHeight() const;
  // The picture itself (its handle is null when it did not load); still this object's.
  CBitmap* getBitmap() const { return m_pBitmap; }
  void bit(CDC* dc, const CRect& dst, const CRect& src, WORD mode);
  void stretch(CDC* dc, const CRect& dst, const CRect& src, WORD mode);
  void stretchImage(CDC* dc, const CRect& dst, WORD mode) { stretch(dc, dst, CRect(0, 0, getWidth(), getHeight()), mode); }
  // View modes 1 and 2 only: the whole image at (x, y), at its size.
  void draw(CDC* dc, int x, int y, int viewMode, WORD mode);

 private:
  void readBitmap();
  void renderIcon(CDC* dc, const CRect& dst);

  CBitmap* m_pBitmap;
  BITMAP m_bm{};
  CBitmap* m_pMask = nullptr;
  bool m_hasMask = false;
  bool m_callerOwned = false;
  HICON m_hIcon = nullptr;
  bool m_ownsIcon = false;
};
