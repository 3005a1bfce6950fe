// The object table, stock objects, pens, brushes, palettes, system colours and the selection of objects into DCs.
#include <cstring>
#include <unordered_map>

#include "Platform/Gui/GdiCore.h"
#include "Platform/Win32/Resources.h"

namespace tomelo::gdi {
namespace {

// Recursive because public functions call one another with the lock already held: SelectObject
// calls SelectPalette, and CreateBrushIndirect's targets and initDcState's calls to GetStockObject
// take it too. A plain mutex would deadlock on the second lock by the same thread.
std::recursive_mutex gMutex;
constexpr int kSysColorCount = 31;

// Owns the layer's objects and DCs, so erasing an entry destroys what it holds. The two maps are
// separate because a DC is not an Object. The stock and sysBrushes arrays and stockBitmap hold
// plain handles to entries of `objects`; they own nothing themselves.
struct Table {
  // The key is the handle. For an object added by enter() that is the object's own address, but a
  // bitmap made from a resource picture is keyed by the picture's handle instead.
  std::unordered_map<void*, std::unique_ptr<Object>> objects;
  std::unordered_map<void*, std::unique_ptr<Dc>> dcs;
  HGDIOBJ stock[DC_PEN + 1] = {};
  HBRUSH sysBrushes[kSysColorCount] = {};
  HBITMAP stockBitmap = nullptr;  // the 1 x 1 monochrome bitmap every memory DC starts with
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles may be used while the program exits
  return *t;
}

HGDIOBJ enterStock(Object* o) {
  o->stock = true;
  return enter(o);
}

Brush* solidBrush(COLORREF c) {
  auto* b = new Brush;
  b->color = c & 0xFFFFFF;
  return b;
}

Pen* pen(int style, int width, COLORREF c) {
  auto* p = new Pen;
  p->style = style;
  p->width = width;
  p->color = c & 0xFFFFFF;
  return p;
}

// A positive height asks for the cell height of the font, a negative one for the character height,
// as in LOGFONT. The face name is cut to LF_FACESIZE - 1 characters; its terminator comes from
// `lf` being zero-initialised.
Font* stockFont(int height, int weight, const char* face, BYTE pitch) {
  auto* f = new Font;
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfPitchAndFamily = pitch;
  strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

void makeStock(Table& t) {
  // The white brush is the first entry filled, so its slot doubles as the "already made" flag.
  // Callers hold the lock, which keeps a second thread from seeing a half-filled table.
  if (t.stock[WHITE_BRUSH]) return;
  t.stock[WHITE_BRUSH] = enterStock(solidBrush(RGB(255, 255, 255)));
  t.stock[LTGRAY_BRUSH] = enterStock(solidBrush(RGB(192, 192, 192)));
  t.stock[GRAY_BRUSH] = enterStock(solidBrush(RGB(128, 128, 128)));
  t.stock[DKGRAY_BRUSH] = enterStock(solidBrush(RGB(64, 64, 64)));
  t.stock[BLACK_BRUSH] = enterStock(solidBrush(RGB(0, 0, 0)));
  auto* hollow = new Brush;
  hollow->style = BS_NULL;
  t.stock[NULL_BRUSH] = enterStock(hollow);
  t.stock[WHITE_PEN] = enterStock(pen(PS_SOLID, 0, RGB(255, 255, 255)));
  t.stock[BLACK_PEN] = enterStock(pen(PS_SOLID, 0, RGB(0, 0, 0)));
  t.stock[NULL_PEN] = enterStock(pen(PS_NULL, 0, 0));
  t.stock[OEM_FIXED_FONT] = enterStock(stockFont(12, FW_NORMAL, "Terminal", FIXED_PITCH | FF_MODERN));
  t.stock[ANSI_FIXED_FONT] = enterStock(stockFont(12, FW_NORMAL, "Courier", FIXED_PITCH | FF_MODERN));
  t.stock[ANSI_VAR_FONT] = enterStock(stockFont(12, FW_NORMAL, "MS Sans Serif", VARIABLE_PITCH | FF_SWISS));
  t.stock[SYSTEM_FONT] = enterStock(stockFont(16, FW_BOLD, "System", VARIABLE_PITCH | FF_SWISS));
  t.stock[DEVICE_DEFAULT_FONT] = enterStock(stockFont(16, FW_NORMAL, "System", VARIABLE_PITCH | FF_SWISS));
  t.stock[SYSTEM_FIXED_FONT] = enterStock(stockFont(16, FW_NORMAL, "Fixedsys", FIXED_PITCH | FF_MODERN));
  t.stock[DEFAULT_GUI_FONT] = enterStock(stockFont(-11, FW_NORMAL, "MS Shell Dlg", VARIABLE_PITCH | FF_SWISS));
  auto* pal = new Palette;
  pal->entries.resize(20);
  static const BYTE kPal[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                   {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                   {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  for (int i = 0; i < 20; ++i) pal->entries[i] = PALETTEENTRY{kPal[i][0], kPal[i][1], kPal[i][2], 0};
  t.stock[DEFAULT_PALETTE] = enterStock(pal);
  t.stock[DC_BRUSH] = enterStock(solidBrush(RGB(255, 255, 255)));
  t.stock[DC_PEN] = enterStock(pen(PS_SOLID, 0, RGB(0, 0, 0)));
}

Bitmap* bitmapOfPicture(const win32::ResourcePicture& pic);

// Erases by the object's address, so it works only for objects entered under their own address.
// Resource bitmaps have another key, and DeleteObject turns them away before they could get here.
void freeObject(Table& t, Object* o) { t.objects.erase(o); }

}  // namespace

// The lock lasts as long as the returned object, so the caller must keep it in a named variable.
// The helpers of the namespace, such as find, enter, retain and release, do not lock for
// themselves and rely on the caller holding it.
GdiLock lockGdi() { return GdiLock(gMutex); }

Region::Region() : Object(Kind::Region), rgn(cairo_region_create()) {}
Region::~Region() { cairo_region_destroy(rgn); }

HGDIOBJ enter(Object* o) {
  table().objects.emplace(o, std::unique_ptr<Object>(o));
  return o;
}

// Looks the handle up by value and reads the object only once it is found. Every kind of handle
// passes through here, so the stock objects are made first if need be. The pointer returned stays
// owned by the table.
Object* find(HGDIOBJ h) {
  if (!h) return nullptr;
  Table& t = table();
  makeStock(t);
  auto it = t.objects.find(h);
  if (it != t.objects.end()) return it->second.get();
  // A bitmap of the resources layer becomes one of ours under the same handle.
  const win32::ResourcePicture* pic = win32::ResourcePictureOf(h);
  // Pictures of another kind, such as icons, are refused, as are those without an image.
  if (!pic || pic->kind != win32::ResourcePicture::Kind::Bitmap || pic->images.empty()) return nullptr;
  Bitmap* b = bitmapOfPicture(*pic);
  if (!b) return nullptr;
  b->resource = true;
  // Entered under the picture's handle, not the bitmap's address, so the next lookup of `h` finds
  // this bitmap at once and does not convert the picture again.
  t.objects.emplace(h, std::unique_ptr<Object>(b));
  return b;
}

void retain(HGDIOBJ h) {
  if (Object* o = find(h)) ++o->selected;
}

// Counterpart of retain. The count is kept from going below zero because initDcState puts stock
// objects into a DC without retaining them, so the first replacement releases something that was
// never counted. That does no harm, as stock objects are never marked for deletion.
void release(HGDIOBJ h) {
  Object* o = find(h);
  if (!o) return;
  if (o->selected > 0) --o->selected;
  if (o->selected == 0 && o->deletePending) freeObject(table(), o);
}

HDC enterDc(Dc* dc) {
  table().dcs.emplace(dc, std::unique_ptr<Dc>(dc));
  return reinterpret_cast<HDC>(dc);
}

Dc* findDc(HDC h) {
  auto& dcs = table().dcs;
  auto it = dcs.find(h);
  return it == dcs.end() ? nullptr : it->second.get();
}

// Destroys the Dc through its owning pointer. False means the handle was not in the table, for
// instance because it was erased before.
bool eraseDc(HDC h) { return table().dcs.erase(h) > 0; }

// Fills the slots directly and without retain: stock objects need no count to stay alive. Handles
// of other objects must go through SelectObject or SelectPalette.
void initDcState(Dc& dc) {
  dc.s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  dc.s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  dc.s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  dc.s.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

// A top byte of 1 marks a palette index in the low 16 bits. With the default palette 0x0100000D is
// entry 13, which gives RGB(255, 0, 0). An index past the end gives black. In any other form the
// top byte is dropped and the low 24 bits are taken as the colour.
COLORREF resolveColor(const Dc& dc, COLORREF c) {
  if ((c >> 24) == 0x01) {
    auto* pal = findAs<Palette>(dc.s.palette, Kind::Palette);
    UINT i = c & 0xFFFF;
    if (!pal || i >= pal->entries.size()) return 0;
    const PALETTEENTRY& e = pal->entries[i];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  return c & 0xFFFFFF;
}

// Works on all 24 colour bits at once. Bit i of `code` is the result for one combination of
// inputs, with i = 4 * pattern + 2 * source + destination. For 0xB8 bits 3, 4, 5 and 7 are set: 4
// and 5 give the pattern where the source is 0, and 3 and 7 give the destination where the source
// is 1.
uint32_t rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {  // the common ones without the general sum
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x55: return ~d & 0xFFFFFF;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // The complements above also set the top byte, which must be cleared to keep pixels in the form
  // 0x00RRGGBB.
  return r & 0xFFFFFF;
}

// The R2_ modes count from 1, and mode - 1 is the truth table, indexed by 2 * pen + destination.
// R2_XORPEN is 7, so the table is 6 (binary 0110): bits 1 and 2 are set, which gives the result
// where exactly one of pen and destination is 1.
uint32_t rop2(int mode, uint32_t pen, uint32_t d) {
  int table = (mode - 1) & 15;
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((table >> i) & 1)) continue;
    r |= ((i & 2) ? pen : ~pen) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

uint32_t Paint::at(int x, int y) const {
  if (type != Pattern || !pattern || pattern->width <= 0 || pattern->height <= 0) return color;
  // The remainder of a negative number is negative or zero in C++, so it is moved back into the
  // tile. With a width of 8 and origin 0, x = -3 gives -3 and then column 5, which keeps the
  // pattern continuous to the left of and above the origin.
  int px = (x - origin.x) % pattern->width;
  int py = (y - origin.y) % pattern->height;
  if (px < 0) px += pattern->width;
  if (py < 0) py += pattern->height;
  uint32_t v = pattern->pixels[size_t(py) * pattern->width + px];
  if (pattern->mono) return v ? back : fore;
  return v;
}

Paint paintOfColor(uint32_t color) {
  Paint p;
  p.type = Paint::Solid;
  p.color = color;
  return p;
}

// An unknown handle or a hollow brush gives a Paint of type None. Colours are resolved against the
// DC now, so a Paint does not follow later changes to its text colour, background colour or
// palette.
Paint paintOfBrush(const Dc& dc, HBRUSH h) {
  Paint p;
  Brush* b = findBrush(h);
  if (!b || b->style == BS_NULL) return p;
  p.origin = dc.s.brushOrg;
  if (b->style == BS_PATTERN || b->style == BS_DIBPATTERN || b->style == BS_HATCHED) {
    p.type = Paint::Pattern;
    p.pattern = b->pattern;
    if (b->style == BS_HATCHED) {  // hatch lines in the brush colour over the background (or the target)
      p.fore = pixelOf(b->color);
      p.back = pixelOf(resolveColor(dc, dc.s.bkColor));
    } else {
      // A monochrome pattern has no colours of its own: 0 bits take the DC's text colour and 1
      // bits its background colour. For a coloured pattern Paint::at ignores both.
      p.fore = pixelOf(resolveColor(dc, dc.s.textColor));
      p.back = pixelOf(resolveColor(dc, dc.s.bkColor));
    }
    return p;
  }
  p.type = Paint::Solid;
  p.color = pixelOf(resolveColor(dc, b->color));
  return p;
}

HBITMAP stockBitmap() {
  Table& t = table();
  if (!t.stockBitmap) {
    Bitmap* b = newBitmap(1, 1, true);
    // The stock mark lets SelectObject put this one bitmap into many memory DCs at the same time,
    // and makes DeleteObject leave it alone.
    b->stock = true;
    t.stockBitmap = static_cast<HBITMAP>(enter(b));
  }
  return t.stockBitmap;
}

Bitmap* selectedBitmap(const Dc& dc) { return dc.kind == DcKind::Memory ? findBitmap(dc.bitmap) : nullptr; }

namespace {

// Gives a bitmap that is not yet in the table, so the failure path below may delete it directly;
// on success find() takes ownership.
Bitmap* bitmapOfPicture(const win32::ResourcePicture& pic) {
  const auto& img = pic.images.front();
  if (!img.data || img.size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  // Copied out because the resource data need not be aligned for the header's fields.
  memcpy(&h, img.data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > img.size) return nullptr;
  // A resource bitmap is a device bitmap: the colours of the DIB on a 32-bit surface.
  Bitmap* b = newBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount == 1);
  if (!b) return nullptr;
  std::vector<BYTE> info(img.data, img.data + img.size);
  const auto* bi = reinterpret_cast<const BITMAPINFO*>(info.data());
  // A colour count of 0 means the full table for depths up to 8 bits: 4 bits per pixel give 16
  // entries, so with a 40-byte header the pixels start at 40 + 16 * 4 = 104. Deeper images have no
  // table unless the header gives a count.
  int colors = h.biClrUsed ? int(h.biClrUsed) : (h.biBitCount <= 8 ? 1 << h.biBitCount : 0);
  // With BI_BITFIELDS three 4-byte channel masks stand where the colour table would be.
  if (h.biCompression == BI_BITFIELDS) colors = 3;
  size_t offset = h.biSize + size_t(colors) * sizeof(RGBQUAD);
  if (offset > img.size) {
    delete b;
    return nullptr;
  }
  setBitsFromDib(b, 0, b->height, info.data() + offset, img.size - offset, bi, DIB_RGB_COLORS);
  return b;
}

}  // namespace
}  // namespace tomelo::gdi

using namespace tomelo::gdi;

HGDIOBJ GetStockObject(int index) {
  auto lock = lockGdi();
  Table& t = table();
  makeStock(t);
  // An index in range can still give null: number 9 lies between the pens and the fonts and is not
  // assigned.
  if (index < 0 || index > DC_PEN) return nullptr;
  return t.stock[index];
}

DWORD GetObjectType(HGDIOBJ h) {
  auto lock = lockGdi();
  // DCs are looked up first, as they are kept in a map of their own and find() would not know
  // them. For other objects the value of Kind is already the OBJ_ constant.
  if (Dc* dc = findDc(static_cast<HDC>(h))) return dc->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  Object* o = find(h);
  return o ? DWORD(o->kind) : 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto lock = lockGdi();
  // Only the style bits count; cap, join and type bits are dropped. Styles beyond PS_INSIDEFRAME,
  // such as user-defined dashes, are refused.
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) return nullptr;
  return static_cast<HPEN>(enter(pen(style & PS_STYLE_MASK, width < 0 ? 0 : width, color)));
}

HPEN CreatePenIndirect(const LOGPEN* p) {
  return p ? CreatePen(int(p->lopnStyle), p->lopnWidth.x, p->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto lock = lockGdi();
  return static_cast<HBRUSH>(enter(solidBrush(color)));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto lock = lockGdi();
  Bitmap* b = findBitmap(bitmap);
  if (!b) return nullptr;
  // The bits of a DIB section may have been changed directly by the program, so they are read into
  // the surface before the pixels are copied.
  b->pull();
  auto pat = std::make_shared<Pattern>();
  pat->width = b->width;
  pat->height = b->height;
  pat->mono = b->mono;
  pat->pixels.resize(size_t(b->width) * b->height);
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      uint32_t v = b->row(y)[x] & 0xFFFFFF;
      // Monochrome pixels are reduced to 0 or 1, the form Paint::at expects when it chooses
      // between the two colours.
      pat->pixels[size_t(y) * b->width + x] = b->mono ? (v ? 1u : 0u) : v;
    }
  auto* br = new Brush;
  br->style = BS_PATTERN;
  br->pattern = pat;
  return static_cast<HBRUSH>(enter(br));
}

// Draws the hatch into an 8 x 8 monochrome tile, so painting treats it like a pattern brush. The
// lines lie on the last row or column or on the diagonals, so they join up when the tile repeats.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  auto lock = lockGdi();
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto pat = std::make_shared<Pattern>();
  pat->width = pat->height = 8;
  pat->mono = true;  // 0: a line in the brush colour, 1: background
  pat->pixels.assign(64, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = y == 7; break;
        case HS_VERTICAL: on = x == 7; break;
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x == 7 - y; break;
        case HS_CROSS: on = x == 7 || y == 7; break;
        case HS_DIAGCROSS: on = x == y || x == 7 - y; break;
      }
      if (on) pat->pixels[y * 8 + x] = 0;
    }
  auto* br = new Brush;
  br->style = BS_HATCHED;
  br->hatch = hatch;
  br->color = color & 0xFFFFFF;
  br->pattern = pat;
  return static_cast<HBRUSH>(enter(br));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    // Hands out the shared stock brush; a later DeleteObject on it succeeds and changes nothing.
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    // For this style lbHatch carries a bitmap handle, not a hatch number.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
  }
  return nullptr;
}

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  auto lock = lockGdi();
  if (!lp || lp->palVersion != 0x300) return nullptr;
  auto* p = new Palette;
  // The caller's structure must really hold palNumEntries entries, as that many are read.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(enter(p));
}

HPALETTE CreateHalftonePalette(HDC) {
  auto lock = lockGdi();
  auto* p = new Palette;
  // Six levels per channel in steps of 51 give 216 entries, and a colour's index is 36 * r + 6 * g
  // + b. Levels 1, 2, 3 give index 51, which is (51, 102, 153).
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p->entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  return static_cast<HPALETTE>(enter(p));
}

// The display has 32 bits per pixel and no palette: selecting and realising change no pixel.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !findAs<Palette>(palette, Kind::Palette)) return nullptr;
  HPALETTE old = dc->s.palette;
  // The new palette is retained before the old one is released. If both are the same and marked
  // for deletion, the other order could bring the count to zero and free the palette while it is
  // being selected.
  retain(palette);
  dc->s.palette = palette;
  release(old);
  return old;
}

UINT RealizePalette(HDC hdc) {
  auto lock = lockGdi();
  return findDc(hdc) ? 0 : GDI_ERROR;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY out) {
  auto lock = lockGdi();
  auto* p = findAs<Palette>(palette, Kind::Palette);
  if (!p) return 0;
  // Without a buffer the call asks for the number of entries, whatever `start` and `count` are.
  if (!out) return UINT(p->entries.size());
  UINT n = 0;
  for (; n < count && start + n < p->entries.size(); ++n) out[n] = p->entries[start + n];
  return n;
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, LPPALETTEENTRY) { return 0; }

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF c = resolveColor(*dc, color);
  // On a monochrome bitmap only black and white exist. RGB(128, 128, 128) sums to 384, which
  // reaches the limit of 383 and becomes white; RGB(127, 127, 127) sums to 381 and becomes black.
  if (Bitmap* b = selectedBitmap(*dc); b && b->mono) return colorOf(toMono(pixelOf(c)));
  return c;
}

HBRUSH GetSysColorBrush(int index) {
  auto lock = lockGdi();
  if (index < 0 || index >= kSysColorCount) return nullptr;
  Table& t = table();
  makeStock(t);
  // Made on first use and then kept, with the colour read at that moment. Entering it as stock
  // means a caller's DeleteObject cannot free a brush that others share.
  if (!t.sysBrushes[index]) t.sysBrushes[index] = static_cast<HBRUSH>(enterStock(solidBrush(GetSysColor(index))));
  return t.sysBrushes[index];
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.pen;
    case OBJ_BRUSH: return dc->s.brush;
    case OBJ_FONT: return dc->s.font;
    case OBJ_PAL: return dc->s.palette;
    case OBJ_BITMAP: return dc->bitmap;
  }
  return nullptr;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  Object* o = find(h);
  // An object waiting for deletion can't be selected again; it stays alive just for the DCs that
  // already hold it.
  if (!dc || !o || o->deletePending) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case Kind::Pen: slot = reinterpret_cast<HGDIOBJ*>(&dc->s.pen); break;
    case Kind::Brush: slot = reinterpret_cast<HGDIOBJ*>(&dc->s.brush); break;
    case Kind::Font: slot = reinterpret_cast<HGDIOBJ*>(&dc->s.font); break;
    case Kind::Region:
      // A region has no slot in the DC. The result is SelectClipRgn's integer code in the shape of
      // a handle, so it must not be selected back or deleted.
      return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    case Kind::Palette: return SelectPalette(hdc, static_cast<HPALETTE>(h), FALSE);
    case Kind::Bitmap: {
      if (dc->kind != DcKind::Memory) return nullptr;
      // Must come before the next test: the bitmap already in this DC has a count above zero and
      // would otherwise be refused.
      if (h == dc->bitmap) return h;
      if (o->selected > 0 && !o->stock) return nullptr;  // a bitmap lives in one memory DC at a time
      HGDIOBJ old = dc->bitmap;
      retain(h);
      dc->bitmap = static_cast<HBITMAP>(h);
      // A new bitmap starts with the whole of itself visible.
      if (dc->visible) cairo_region_destroy(dc->visible), dc->visible = nullptr;
      release(old);
      return old;
    }
  }
  HGDIOBJ old = *slot;
  // Selecting the same object again leaves its count unchanged.
  if (old == h) return old;
  retain(h);
  *slot = h;
  // Last, once the slot no longer refers to the old object, because this may free it if its
  // deletion was waiting.
  release(old);
  return old;
}

BOOL DeleteObject(HGDIOBJ h) {
  auto lock = lockGdi();
  Object* o = find(h);
  if (!o) return FALSE;
  // Reports success without doing anything, since programs commonly delete whatever handle they
  // were given.
  if (o->stock || o->resource) return TRUE;
  if (o->selected > 0) {
    // The handle stays valid for the DCs that hold the object; release() frees it when the count
    // reaches zero.
    o->deletePending = true;
    return TRUE;
  }
  freeObject(table(), o);
  return TRUE;
}

int GetObject(HGDIOBJ h, int size, LPVOID out) {
  auto lock = lockGdi();
  Object* o = find(h);
  if (!o) return 0;
  // Without a buffer gives the size needed; otherwise copies as much as fits and returns the
  // number of bytes written, or 0 for a size of zero or less.
  auto copy = [&](const void* data, int n) {
    if (!out) return n;
    int m = size < n ? size : n;
    if (m <= 0) return 0;
    memcpy(out, data, size_t(m));
    return m;
  };
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp{UINT(p->style), POINT{p->width, 0}, p->color};
      return copy(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb{b->style, b->color, ULONG_PTR(b->hatch)};
      return copy(&lb, sizeof lb);
    }
    case Kind::Font: return copy(&static_cast<Font*>(o)->lf, sizeof(LOGFONT));
    case Kind::Palette: {
      // For a palette the answer is just its number of entries as a 16-bit value; the entries
      // themselves come from GetPaletteEntries.
      WORD n = WORD(static_cast<Palette*>(o)->entries.size());
      return copy(&n, sizeof n);
    }
    case Kind::Region: return 0;
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bitCount);
      if (b->dib) {
        ds.dsBm.bmWidthBytes = b->dibStride;
        ds.dsBm.bmBits = b->bits;
        ds.dsBmih = b->header;
        if (!out) return sizeof(DIBSECTION);
        // DIBSECTION begins with a BITMAP, so a caller with room for only the smaller structure
        // gets exactly that part, including the pointer to the bits.
        return copy(&ds, size >= int(sizeof(DIBSECTION)) ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP)));
      }
      // Rows of a device bitmap are reported padded to 16 bits: 17 monochrome pixels need (17 +
      // 15) / 16 = 2 words, or 4 bytes. bmBits stays null, as only DIB sections give out their
      // bits.
      ds.dsBm.bmWidthBytes = b->mono ? ((b->width + 15) / 16) * 2 : b->width * 4;
      return copy(&ds.dsBm, sizeof(BITMAP));
    }
  }
  return 0;
}
