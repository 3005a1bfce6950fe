// The drawing layer's own state: the object table, bitmaps over Cairo image surfaces, device contexts and their transforms.
//
// Invariants:
// 1. Every handle the layer gives out is the address of its object, entered in one table;
//    a handle not in the table is refused (a picture handle of the resources layer is turned
//    into a bitmap of the table on first use and lives as long as its module).
// 2. Every call runs under one recursive lock (lockGdi), so threads of their own (dialogs,
//    the progress pane) may draw at the same time without sharing state unguarded.
// 3. An object selected into a DC is never freed: DeleteObject then only marks it, and it
//    goes when the last DC lets go of it. Stock objects are never freed.
// 4. Every bitmap draws through a 32-bit top-down image surface (pixels 0x00RRGGBB). A DIB
//    section whose bits have another layout keeps its bits as the truth: they are read into
//    the surface before GDI touches it and written back after GDI changed it.
// 5. Device coordinates of a DC are relative to its origin on the target surface; clipping
//    is kept in device coordinates.
#pragma once
#include <cairo.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Gui/Gdi.h"

namespace tomelo::gdi {

using GdiLock = std::unique_lock<std::recursive_mutex>;
GdiLock lockGdi();

enum class Kind { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION, Palette = OBJ_PAL };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  bool resource = false;  // made from a resource picture: lives with its module
  int selected = 0;       // DCs holding it
  bool deletePending = false;
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

// A pattern copied from a bitmap when the brush is made (the bitmap may go afterwards).
struct Pattern {
  int width = 0;
  int height = 0;
  bool mono = false;
  std::vector<uint32_t> pixels;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<Pattern> pattern;
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONT lf{};
};

struct Palette : Object {
  Palette() : Object(Kind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

struct Region : Object {
  Region();
  ~Region() override;
  cairo_region_t* rgn;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  ~Bitmap() override;
  int width = 0;
  int height = 0;
  bool mono = false;
  int bitCount = 32;  // as reported by GetObject
  cairo_surface_t* surface = nullptr;
  // DIB section.
  bool dib = false;
  BYTE* bits = nullptr;
  bool ownBits = false;
  bool shared = false;  // bits are the surface's own memory
  bool bottomUp = true;
  int dibStride = 0;
  BITMAPINFOHEADER header{};
  std::vector<RGBQUAD> colors;

  uint32_t* row(int y) const {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + size_t(y) * stride());
  }
  int stride() const { return cairo_image_surface_get_stride(surface); }
  void pull();  // DIB bits into the surface
  void push();  // the surface into the DIB bits
};

// Makes a bitmap of the table: colour (32-bit) or monochrome; null when the size is unusable.
Bitmap* newBitmap(int width, int height, bool mono);
// A DIB section over a header and colour table; `bitsOut` gets its bits.
Bitmap* newDibSection(const BITMAPINFO* info, UINT usage, void** bitsOut);
// Rows of a DIB (any depth the layer reads) into a bitmap; `bitsSize` bounds what is read.
int setBitsFromDib(Bitmap* b, UINT start, UINT lines, const void* bits, size_t bitsSize, const BITMAPINFO* info,
                   UINT usage);
// Bytes of one DIB row, and of the colour table that follows a header.
inline int dibRowBytes(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }
int dibColorCount(const BITMAPINFOHEADER& h);
// A DIB read from memory (header, colours, bits) as a surface of its own: null when malformed.
cairo_surface_t* surfaceOfDib(const BITMAPINFO* info, const void* bits, size_t bitsSize, UINT usage);

struct DcState {
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0};
  SIZE windowExt{1, 1};
  POINT viewportOrg{0, 0};
  SIZE viewportExt{1, 1};
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HPALETTE palette = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  UINT textAlign = TA_LEFT | TA_TOP;
  POINT position{0, 0};
  POINT brushOrg{0, 0};
  cairo_region_t* clip = nullptr;  // device units; null: no clip
};

enum class DcKind { Memory, Display, Window, Printer, Info };

// States: idle (no document) -> document (StartDoc, PDF file open) -> page (StartPage, drawing
// lands on the page) -> document (EndPage, page shown) ... -> idle (EndDoc, file complete, or
// AbortDoc, file removed). Drawing outside a page reaches nothing.
struct PrintJob {
  std::string device;
  std::string output;  // from CreateDC; a document's own output replaces it
  std::string file;    // the file being written
  cairo_surface_t* pdf = nullptr;
  bool inPage = false;
  int pages = 0;
  // Where a complete document goes on from its file (a printer's queue): called after each EndDoc, outside
  // the lock, with whether the file was written; its answer is EndDoc's. Once more with false as the DC goes.
  std::function<bool(bool written)> deliver;
  ~PrintJob() {
    if (deliver) deliver(false);
  }
};
// Sets what becomes of the documents a printing DC completes; false for any other DC.
bool setPrintDelivery(HDC printer, std::function<bool(bool written)> deliver);

struct Dc {
  DcKind kind = DcKind::Memory;
  HBITMAP bitmap = nullptr;                // memory DC: the selected bitmap
  cairo_surface_t* surface = nullptr;      // other DCs: the target (owned by whoever made the DC)
  bool ownsSurface = false;
  POINT origin{0, 0};                      // where device (0, 0) lies on the target
  SIZE extent{0, 0};                       // device area the DC may reach (window client size)
  cairo_region_t* visible = nullptr;       // device units; null: all of the extent
  int logPixels = 96;
  DcState s;
  std::vector<DcState> saved;
  std::unique_ptr<PrintJob> print;
  HWND hwnd = nullptr;
  HWND root = nullptr;                     // window DCs: the top-level window whose back surface this is
  ~Dc();
};

// ---- Table ------------------------------------------------------------------------------
HGDIOBJ enter(Object* object);  // takes ownership
Object* find(HGDIOBJ handle);   // also turns resource pictures into bitmaps
template <class T>
T* findAs(HGDIOBJ handle, Kind kind) {
  Object* o = find(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
inline Bitmap* findBitmap(HGDIOBJ h) { return findAs<Bitmap>(h, Kind::Bitmap); }
inline Region* findRegion(HGDIOBJ h) { return findAs<Region>(h, Kind::Region); }
inline Brush* findBrush(HGDIOBJ h) { return findAs<Brush>(h, Kind::Brush); }
inline Pen* findPen(HGDIOBJ h) { return findAs<Pen>(h, Kind::Pen); }
inline Font* findFont(HGDIOBJ h) { return findAs<Font>(h, Kind::Font); }
void retain(HGDIOBJ handle);   // a DC selects it
void release(HGDIOBJ handle);  // a DC lets it go; frees an object whose deletion waited

HBITMAP stockBitmap();  // shared by every memory DC that has no bitmap of its own
HDC enterDc(Dc* dc);
Dc* findDc(HDC dc);
void initDcState(Dc& dc);  // stock pen, brush, font and palette selected

// ---- Colours ----------------------------------------------------------------------------
inline uint32_t pixelOf(COLORREF c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colorOf(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }
COLORREF resolveColor(const Dc& dc, COLORREF c);  // palette-relative forms to plain RGB
inline uint32_t toMono(uint32_t p) {  // the nearer of black and white
  unsigned sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
  return sum >= 383 ? 0xFFFFFF : 0;
}
uint32_t rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d);
uint32_t rop2(int mode, uint32_t pen, uint32_t d);

// ---- Mapping ----------------------------------------------------------------------------
// One rounding rule everywhere: to the nearest integer, halves away from zero.
LONG divRound(int64_t num, int64_t den);
POINT toDevice(const DcState& s, POINT p);
POINT toLogical(const DcState& s, POINT p);
LONG lengthToDeviceX(const DcState& s, LONG n);
LONG lengthToDeviceY(const DcState& s, LONG n);
RECT rectToDevice(const DcState& s, const RECT& r);  // normalised: left <= right, top <= bottom
RECT rectToLogical(const DcState& s, const RECT& r);

// ---- Targets ----------------------------------------------------------------------------
// What "DISPLAY" device contexts draw on: a screen-sized XOR mask, black while nothing is drawn, that the
// presenter XORs into the picture of every top-level window it covers. False until a display DC was made.
cairo_surface_t* displayMask();
bool displayMaskUsed();
bool isVector(const Dc& dc);                   // a printing DC
cairo_surface_t* targetSurface(const Dc& dc);  // image surface or PDF surface; null for an information DC
SIZE targetSize(const Dc& dc);                 // device size reachable
// Device area where drawing lands: target bounds, visible region and clip; caller destroys.
cairo_region_t* effectiveClip(const Dc& dc);
Bitmap* selectedBitmap(const Dc& dc);

// Keeps DIB bits and the surface in step around one drawing operation.
class Access {
 public:
  Access(Dc& dc, bool writes);
  ~Access();
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;

 private:
  Bitmap* bitmap_;
  bool writes_;
};

// A Cairo context on the target in device units (a printing DC's scaled to points), with the
// DC's origin and `clip` (device units) applied; the caller destroys it.
cairo_t* deviceCairo(const Dc& dc, const cairo_region_t* clip);

// Pixel `x, y` (device) of an image target, or null outside it.
uint32_t* pixelAt(const Dc& dc, int x, int y);

// The pixels of a DC's image target, looked up once for a loop over many of them.
class PixelView {
 public:
  explicit PixelView(const Dc& dc);
  uint32_t* at(int x, int y) const {
    const int sx = x + originX_, sy = y + originY_;
    if (!data_ || sx < 0 || sy < 0 || sx >= width_ || sy >= height_) return nullptr;
    return reinterpret_cast<uint32_t*>(data_ + size_t(sy) * size_t(stride_)) + sx;
  }

 private:
  unsigned char* data_ = nullptr;
  int stride_ = 0, width_ = 0, height_ = 0, originX_ = 0, originY_ = 0;
};

// What fills a shape: a pen's colour, a brush (solid or pattern), or a plain colour.
struct Paint {
  enum Type { None, Solid, Pattern } type = None;
  uint32_t color = 0;
  std::shared_ptr<tomelo::gdi::Pattern> pattern;
  uint32_t fore = 0;  // colours of a monochrome pattern: 0 bits, 1 bits
  uint32_t back = 0xFFFFFF;
  POINT origin{0, 0};
  uint32_t at(int x, int y) const;
};
Paint paintOfBrush(const Dc& dc, HBRUSH brush);
Paint paintOfColor(uint32_t color);

// Draws a shape given as device-unit Cairo drawing (`draw` fills, strokes or shows text with
// the current source) with `paint`, through the DC's clip and raster operation. On image
// targets coverage is taken without antialiasing unless `smooth` (text) is set.
void paintShape(Dc& dc, const RECT& bounds, const Paint& paint, int rop, const std::function<void(cairo_t*)>& draw,
                bool smooth = false);
// Applies a raster operation of three operands to a device rectangle of an image target.
void applyRop3(Dc& dc, const RECT& area, uint8_t code, const Paint& pattern,
               const std::function<uint32_t(int x, int y)>* source);

// ---- Rectangles -------------------------------------------------------------------------
inline bool emptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (emptyRect(r)) r = RECT{0, 0, 0, 0};
  return r;
}
inline cairo_rectangle_int_t cairoRect(const RECT& r) {
  return cairo_rectangle_int_t{r.left, r.top, r.right - r.left, r.bottom - r.top};
}
inline RECT rectOf(const cairo_rectangle_int_t& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

// ---- Fonts ------------------------------------------------------------------------------
// Selected font's logical description scaled to device pixels.
struct FontSpec;
HFONT defaultFont();

// ---- Printing ---------------------------------------------------------------------------
HDC createPrinterDc(LPCSTR device, LPCSTR output, bool informationOnly);
int printerCaps(const Dc& dc, int index);

}  // namespace tomelo::gdi
