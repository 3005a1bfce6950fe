// Bitmaps: device bitmaps, monochrome bitmaps, DIB sections of 1 to 32 bits per pixel with colour tables, DIB transfers and loading.
#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/Gui/GdiCore.h"
#include "Platform/Win32/Resources.h"

namespace tomelo::gdi {
namespace {

// The common description of a DIB that the pixel readers and writers work from. formatOf fills it
// from a caller's BITMAPINFO and formatOfSection from a live section, so readPixel and writePixel
// need not look at headers or at the row order.
struct DibFormat {
  int width = 0;
  int height = 0;  // rows, always positive
  // When true, the first row in memory is the lowest row of the picture, so loops turn picture row
  // y into memory row height - 1 - y.
  bool bottomUp = true;
  int bitCount = 0;
  DWORD compression = BI_RGB;
  std::vector<uint32_t> colors;  // 0x00RRGGBB
  // Red, green and blue, in that order. They stay zero for depths that use a table or fixed byte
  // positions.
  DWORD masks[3] = {0, 0, 0};
  int rowBytes = 0;
};

// Checks a header and unpacks it into f. The caller must pass a fresh f, because colours are
// appended, and must make sure that the masks and colour table behind the header can be read,
// because no length is known here. A false return comes before f is touched.
bool formatOf(const BITMAPINFO* info, UINT usage, DibFormat& f) {
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return false;
  // The caps also keep the negation of a top-down height and the row size within int: 65536 pixels
  // of 32 bits make 262144 bytes a row.
  if (h.biWidth > 65536 || h.biHeight > 65536 || h.biHeight < -65536) return false;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
    return false;
  f.width = h.biWidth;
  f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  f.bottomUp = h.biHeight > 0;
  f.bitCount = h.biBitCount;
  f.compression = h.biCompression;
  f.rowBytes = dibRowBytes(f.width, f.bitCount);
  // Masks or colours start after biSize bytes, not after sizeof(BITMAPINFOHEADER), since longer
  // header versions are accepted too.
  const BYTE* after = reinterpret_cast<const BYTE*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    memcpy(f.masks, after, sizeof f.masks);
  } else if (h.biBitCount == 16) {
    // 16-bit BI_RGB pixels carry no masks of their own and are defined as 5-5-5 with the top bit
    // unused.
    f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
  }
  int n = dibColorCount(h);
  for (int i = 0; i < n; ++i) {
    if (usage == DIB_PAL_COLORS) {  // indexes into the default palette
      // Table entries are 2-byte indexes here instead of 4-byte RGBQUADs; memcpy avoids relying on
      // their alignment.
      WORD idx;
      memcpy(&idx, after + i * 2, 2);
      static const uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
      f.colors.push_back(kVga[idx & 15]);
    } else {
      RGBQUAD q;
      memcpy(&q, after + i * sizeof(RGBQUAD), sizeof q);
      f.colors.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
    }
  }
  return true;
}

// Number of zero bits below the mask: 0x03E0 gives 5. A zero mask gives 0 instead of looping
// forever.
int shiftOf(DWORD mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// Widens one masked field to 0..255 by scaling with the field's largest value, so a full field
// gives exactly 255. With mask 0x001F the value 16 becomes 16 * 255 / 31 = 131. A zero mask
// returns early, as it would otherwise divide by zero.
uint32_t channel(DWORD v, DWORD mask) {
  if (!mask) return 0;
  DWORD m = mask >> shiftOf(mask);
  return uint32_t(((v & mask) >> shiftOf(mask)) * 255 / m);
}

// Returns pixel x of a row as 0x00RRGGBB. The row pointer must already be the right one for the
// row order, and x must lie within the row, as neither is checked.
uint32_t readPixel(const BYTE* row, int x, const DibFormat& f) {
  // Tables may be shorter than the depth allows, so an index past the end reads as black.
  auto color = [&](unsigned i) { return i < f.colors.size() ? f.colors[i] : 0u; };
  switch (f.bitCount) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
    case 1: return color((row[x >> 3] >> (7 - (x & 7))) & 1);
    // Even x is in the high half of the byte, odd x in the low half.
    case 4: return color((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return color(row[x]);
    case 16: {
      DWORD v = row[x * 2] | (row[x * 2 + 1] << 8);
      return (channel(v, f.masks[0]) << 16) | (channel(v, f.masks[1]) << 8) | channel(v, f.masks[2]);
    }
    // The bytes lie blue, green, red in memory, hence the offsets 2, 1, 0.
    case 24: return (uint32_t(row[x * 3 + 2]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3];
    case 32: {
      if (f.compression == BI_BITFIELDS) {
        DWORD v;
        memcpy(&v, row + x * 4, 4);
        return (channel(v, f.masks[0]) << 16) | (channel(v, f.masks[1]) << 8) | channel(v, f.masks[2]);
      }
      return (uint32_t(row[x * 4 + 2]) << 16) | (uint32_t(row[x * 4 + 1]) << 8) | row[x * 4];
    }
  }
  return 0;
}

// Finds the entry with the smallest squared RGB distance. On a tie the lower index wins, and an
// empty table gives 0. A distance is at most 3 * 255 * 255 = 195075, which fits long on every
// platform.
unsigned nearestIndex(const std::vector<uint32_t>& colors, uint32_t p) {
  unsigned best = 0;
  // Negative means no entry has been measured yet, so the first one is always taken.
  long bestDist = -1;
  for (unsigned i = 0; i < colors.size(); ++i) {
    long dr = long((colors[i] >> 16) & 0xFF) - long((p >> 16) & 0xFF);
    long dg = long((colors[i] >> 8) & 0xFF) - long((p >> 8) & 0xFF);
    long db = long(colors[i] & 0xFF) - long(p & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) best = i, bestDist = d;
    if (d == 0) break;
  }
  return best;
}

// The counterpart of readPixel: stores a 0x00RRGGBB pixel in the row's own depth. With a colour
// table this loses detail, because the pixel becomes its nearest entry.
void writePixel(BYTE* row, int x, const DibFormat& f, uint32_t p) {
  p &= 0xFFFFFF;
  switch (f.bitCount) {
    case 1: {
      // Eight pixels share a byte at this depth, so just the one bit is set or cleared and the
      // neighbours keep theirs.
      BYTE bit = BYTE(0x80 >> (x & 7));
      if (nearestIndex(f.colors, p) & 1) row[x >> 3] |= bit;
      else row[x >> 3] &= BYTE(~bit);
      return;
    }
    case 4: {
      BYTE i = BYTE(nearestIndex(f.colors, p) & 15);
      // Replaces one half of the byte and keeps the other, which belongs to the neighbouring
      // pixel.
      row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | i) : BYTE((row[x >> 1] & 0x0F) | (i << 4));
      return;
    }
    case 8: row[x] = BYTE(nearestIndex(f.colors, p)); return;
    case 16: {
      auto put = [](uint32_t c, DWORD mask) {
        if (!mask) return DWORD(0);
        DWORD m = mask >> shiftOf(mask);
        // Adding 127 rounds to the nearest step, which undoes the truncation in channel: 5-bit 16
        // was read as 131, and (131 * 31 + 127) / 255 gives 16 again. Without it, 131 would come
        // back as 15 and repeated pull and push would darken the picture.
        return DWORD((c * m + 127) / 255) << shiftOf(mask);
      };
      DWORD v = put((p >> 16) & 0xFF, f.masks[0]) | put((p >> 8) & 0xFF, f.masks[1]) | put(p & 0xFF, f.masks[2]);
      row[x * 2] = BYTE(v), row[x * 2 + 1] = BYTE(v >> 8);
      return;
    }
    case 24: row[x * 3] = BYTE(p), row[x * 3 + 1] = BYTE(p >> 8), row[x * 3 + 2] = BYTE(p >> 16); return;
    case 32: row[x * 4] = BYTE(p), row[x * 4 + 1] = BYTE(p >> 8), row[x * 4 + 2] = BYTE(p >> 16), row[x * 4 + 3] = 0; return;
  }
}

// Built anew for each pull and push, so a change made by SetDIBColorTable takes effect at the next
// transfer.
DibFormat formatOfSection(const Bitmap& b) {
  DibFormat f;
  f.width = b.width;
  f.height = b.height;
  f.bottomUp = b.bottomUp;
  f.bitCount = b.bitCount;
  f.compression = b.header.biCompression;
  f.rowBytes = b.dibStride;
  for (const RGBQUAD& q : b.colors) f.colors.push_back((uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
  if (f.bitCount == 16 && f.compression == BI_RGB) f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
  return f;
}

// The colour table GetDIBits gives for a depth of 8 or less when the bitmap has none of its own.
std::vector<uint32_t> defaultColors(int bitCount) {
  std::vector<uint32_t> c;
  if (bitCount == 1) return {0x000000, 0xFFFFFF};
  if (bitCount == 4)
    return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
            0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // A 6 x 6 x 6 colour cube in steps of 51 (0, 51 ... 255) takes 216 entries; the loop after it
  // fills the other 40 with greys from 8 to 242.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) c.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
  for (int i = 0; c.size() < 256; ++i) c.push_back(uint32_t(i * 6 + 8) * 0x010101);
  return c;
}

}  // namespace

// Number of table entries behind the header. Depths above 8 have none, a biClrUsed of 0 stands for
// the full table, and a larger count is cut to it: 20 used colours at 4 bits give 16.
int dibColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  int max = 1 << h.biBitCount;
  return h.biClrUsed && int(h.biClrUsed) < max ? int(h.biClrUsed) : max;
}

Bitmap::~Bitmap() {
  // The surface goes first, because that of a shared section draws directly into bits.
  if (surface) cairo_surface_destroy(surface);
  if (ownBits) free(bits);
}

// Makes a device bitmap, or returns null for a side outside 1..32767 or when cairo fails. A
// monochrome bitmap also gets a 32-bit surface; mono and bitCount are what mark it, and the code
// that stores pixels has to keep them black or white.
Bitmap* newBitmap(int width, int height, bool mono) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  auto* b = new Bitmap;
  b->width = width;
  b->height = height;
  b->mono = mono;
  b->bitCount = mono ? 1 : 32;
  b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
    delete b;
    return nullptr;
  }
  // A new device bitmap is black, as on the display; a monochrome one too.
  memset(cairo_image_surface_get_data(b->surface), 0, size_t(b->stride()) * height);
  cairo_surface_mark_dirty(b->surface);
  return b;
}

// Makes a section with two stores: bits, which the program writes to directly, and a cairo surface
// for drawing. pull copies bits to the surface and push copies it back. The caller's header and
// colours are copied, so info may go away afterwards.
Bitmap* newDibSection(const BITMAPINFO* info, UINT usage, void** bitsOut) {
  DibFormat f;
  if (!formatOf(info, usage, f)) return nullptr;
  auto* b = new Bitmap;
  b->width = f.width;
  b->height = f.height;
  b->dib = true;
  b->bitCount = f.bitCount;
  b->bottomUp = f.bottomUp;
  b->dibStride = f.rowBytes;
  b->header = info->bmiHeader;
  b->header.biSizeImage = DWORD(f.rowBytes) * f.height;
  for (uint32_t c : f.colors) b->colors.push_back(RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0});
  // Widened before multiplying, since the sizes formatOf admits can reach 262144 * 65536 bytes,
  // far beyond 32 bits.
  size_t size = size_t(f.rowBytes) * f.height;
  // This one layout matches cairo's RGB24 rows, top row first and four bytes a pixel, so the
  // surface can lie on the program's bits and no copying is needed. The other layouts get a
  // separate surface.
  if (f.bitCount == 32 && !f.bottomUp && f.compression == BI_RGB) {
    b->bits = static_cast<BYTE*>(calloc(1, size));
    b->ownBits = true;
    b->shared = true;
    b->surface = cairo_image_surface_create_for_data(b->bits, CAIRO_FORMAT_RGB24, f.width, f.height, f.rowBytes);
  } else {
    b->bits = static_cast<BYTE*>(calloc(1, size));
    b->ownBits = true;
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, f.width, f.height);
  }
  // One check covers both branches; the destructor copes with null bits, as free accepts null.
  if (!b->bits || cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) {
    delete b;
    return nullptr;
  }
  // Zeroed bits need not mean black: if entry 0 of the table is white, the new section is white,
  // and the surface has to show that.
  b->pull();
  if (bitsOut) *bitsOut = b->bits;
  return b;
}

// Refreshes the surface from the program's bits, which may have been written at any moment without
// notice. Call it before reading the surface. It overwrites the whole surface, so anything drawn
// there must have been pushed first or it is lost. Device bitmaps and shared sections have nothing
// to copy.
void Bitmap::pull() {
  if (!dib || shared) return;
  // cairo asks for a flush before its pixels are touched directly and for mark_dirty after they
  // were changed; the other functions here follow the same pairing.
  cairo_surface_flush(surface);
  DibFormat f = formatOfSection(*this);
  for (int y = 0; y < height; ++y) {
    const BYTE* src = bits + size_t(bottomUp ? height - 1 - y : y) * dibStride;
    uint32_t* dst = row(y);
    for (int x = 0; x < width; ++x) dst[x] = readPixel(src, x, f);
  }
  cairo_surface_mark_dirty(surface);
}

// Writes the whole surface back into the program's bits, to be called after drawing or storing
// pixels. At 8 bits or less each pixel turns into its nearest table entry, so the surface may hold
// finer colours than the bits until the next pull.
void Bitmap::push() {
  if (!dib || shared) return;
  cairo_surface_flush(surface);
  DibFormat f = formatOfSection(*this);
  for (int y = 0; y < height; ++y) {
    BYTE* dst = bits + size_t(bottomUp ? height - 1 - y : y) * dibStride;
    const uint32_t* src = row(y);
    for (int x = 0; x < width; ++x) writePixel(dst, x, f, src[x]);
  }
}

// Copies up to lines rows of a DIB into b at its top left corner, without scaling. bits points at
// row start, not at row 0 of the DIB. The return value counts the rows really stored, and is 0 for
// bad input.
int setBitsFromDib(Bitmap* b, UINT start, UINT lines, const void* bits, size_t bitsSize, const BITMAPINFO* info,
                   UINT usage) {
  DibFormat f;
  if (!b || !bits || !formatOf(info, usage, f)) return 0;
  // push at the end rewrites the entire section, so what the program wrote to the other rows has
  // to be fetched first or it would be overwritten with old pixels.
  b->pull();
  cairo_surface_flush(b->surface);
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    UINT line = start + i;  // in the DIB's own order
    if (line >= UINT(f.height)) break;
    // Stops before a row that is not wholly inside the buffer, so short data give fewer rows.
    if (size_t(i + 1) * f.rowBytes > bitsSize) break;
    const BYTE* src = static_cast<const BYTE*>(bits) + size_t(i) * f.rowBytes;
    int y = f.bottomUp ? f.height - 1 - int(line) : int(line);
    if (y < 0 || y >= b->height) continue;
    uint32_t* dst = b->row(y);
    int w = std::min(f.width, b->width);
    for (int x = 0; x < w; ++x) {
      uint32_t p = readPixel(src, x, f);
      dst[x] = b->mono ? toMono(p) : p;
    }
    ++done;
  }
  cairo_surface_mark_dirty(b->surface);
  b->push();
  return done;
}

// Converts a whole DIB to a new surface that the caller must destroy. Unlike setBitsFromDib it
// takes no partial data: null is returned unless all rows are in the buffer.
cairo_surface_t* surfaceOfDib(const BITMAPINFO* info, const void* bits, size_t bitsSize, UINT usage) {
  DibFormat f;
  if (!bits || !formatOf(info, usage, f)) return nullptr;
  if (size_t(f.rowBytes) * f.height > bitsSize) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, f.width, f.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  BYTE* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < f.height; ++y) {
    const BYTE* src = static_cast<const BYTE*>(bits) + size_t(f.bottomUp ? f.height - 1 - y : y) * f.rowBytes;
    auto* dst = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < f.width; ++x) dst[x] = readPixel(src, x, f);
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Lends out the bitmap's own pixels, top row first, without a copy. The pointer outlives the lock
// taken here, so the caller must keep the bitmap alive and unchanged while using it.
bool bitmapPixels(HBITMAP h, const uint32_t*& pixels, int& width, int& height, int& stride) {
  auto lock = lockGdi();
  Bitmap* b = findBitmap(h);
  if (!b) return false;
  b->pull();
  cairo_surface_flush(b->surface);
  pixels = b->row(0);
  width = b->width;
  height = b->height;
  // Counted in pixels, not bytes, to suit the uint32_t pointer.
  stride = b->stride() / 4;
  return true;
}

namespace {

// Greys of a bitmap resource drawn in the 3-D colours of the system.
uint32_t map3d(uint32_t p) {
  switch (p) {
    case 0x808080: return pixelOf(GetSysColor(COLOR_3DSHADOW));
    case 0xC0C0C0: return pixelOf(GetSysColor(COLOR_3DFACE));
    case 0xDFDFDF: return pixelOf(GetSysColor(COLOR_3DLIGHT));
  }
  return p;
}

// Builds a bitmap from a packed DIB: header, then masks or colours, then the bits with no gap.
// LoadImage uses it for resources and, after repacking, for files.
HBITMAP bitmapOfDibData(const BYTE* data, size_t size, UINT flags) {
  if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize >= size) return nullptr;
  // A copy, because the colour table may be rewritten below and data is const.
  std::vector<BYTE> info(data, data + size);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  int colors = dibColorCount(h);
  // The 12 bytes are the three channel masks. An 8-bit DIB with a 40-byte header and a full table
  // has its bits at 40 + 256 * 4 = 1064.
  size_t offset = h.biSize + size_t(colors) * sizeof(RGBQUAD) + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  // Has to come before the table is mapped and before formatOf, as both read the table without
  // knowing the size.
  if (offset > size) return nullptr;
  if (flags & LR_LOADMAP3DCOLORS) {
    // With a table it is enough to change its entries; the pixels follow through their indexes.
    auto* table = reinterpret_cast<RGBQUAD*>(info.data() + h.biSize);
    for (int i = 0; i < colors; ++i) {
      uint32_t p = map3d((uint32_t(table[i].rgbRed) << 16) | (uint32_t(table[i].rgbGreen) << 8) | table[i].rgbBlue);
      table[i] = RGBQUAD{BYTE(p), BYTE(p >> 8), BYTE(p >> 16), 0};
    }
  }
  DibFormat f;
  if (!formatOf(bi, DIB_RGB_COLORS, f)) return nullptr;
  Bitmap* b = nullptr;
  if (flags & LR_CREATEDIBSECTION) {
    void* bits = nullptr;
    b = newDibSection(bi, DIB_RGB_COLORS, &bits);
    if (!b) return nullptr;
    // Missing rows at the end of short data stay zero, as the section was allocated zeroed.
    size_t n = std::min(size - offset, size_t(b->dibStride) * b->height);
    memcpy(bits, info.data() + offset, n);
    // The bits were filled behind the surface's back, so the surface must be brought up to date.
    b->pull();
  } else {
    b = newBitmap(f.width, f.height, f.bitCount == 1 || (flags & LR_MONOCHROME));
    if (!b) return nullptr;
    setBitsFromDib(b, 0, f.height, info.data() + offset, size - offset, bi, DIB_RGB_COLORS);
  }
  // Without a colour table each pixel has to be mapped by itself, then pushed so that a section's
  // bits agree with its surface.
  if ((flags & LR_LOADMAP3DCOLORS) && f.bitCount > 8) {
    for (int y = 0; y < b->height; ++y)
      for (int x = 0; x < b->width; ++x) b->row(y)[x] = map3d(b->row(y)[x] & 0xFFFFFF);
    cairo_surface_mark_dirty(b->surface);
    b->push();
  }
  return static_cast<HBITMAP>(enter(b));
}

}  // namespace
}  // namespace tomelo::gdi

using namespace tomelo::gdi;

// Creates a device bitmap, optionally filled from bits. Only depth 1 gives a monochrome one; the
// other depths are all widened to 32 bits while copying. Null bits leave it black.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  auto lock = lockGdi();
  if (planes != 1 || (bitCount != 1 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
    return nullptr;
  Bitmap* b = newBitmap(width, height, bitCount == 1);
  if (!b) return nullptr;
  if (bits) {
    // Device bitmap rows are padded to 16 bits, top row first.
    int rowBytes = ((width * int(bitCount) + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const BYTE* src = static_cast<const BYTE*>(bits) + size_t(y) * rowBytes;
      uint32_t* dst = b->row(y);
      for (int x = 0; x < width; ++x) {
        switch (bitCount) {
          case 1: dst[x] = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFF : 0; break;
          // No table comes with the bits, so the byte is taken as a grey: 0x80 becomes 0x808080.
          case 8: dst[x] = src[x] * 0x010101u; break;
          case 16: {
            unsigned v = src[x * 2] | (src[x * 2 + 1] << 8);
            dst[x] = (((v >> 10) & 31) * 255 / 31) << 16 | (((v >> 5) & 31) * 255 / 31) << 8 | ((v & 31) * 255 / 31);
            break;
          }
          case 24: dst[x] = uint32_t(src[x * 3 + 2]) << 16 | uint32_t(src[x * 3 + 1]) << 8 | src[x * 3]; break;
          case 32: dst[x] = uint32_t(src[x * 4 + 2]) << 16 | uint32_t(src[x * 4 + 1]) << 8 | src[x * 4]; break;
        }
      }
    }
    cairo_surface_mark_dirty(b->surface);
  }
  return static_cast<HBITMAP>(enter(b));
}

// Follows the device context: a memory one gives a monochrome bitmap when its selected bitmap is
// monochrome or missing, any other context a colour one. Sizes below 1 are raised to 1 instead of
// failing.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc) return nullptr;
  bool mono = false;
  if (dc->kind == DcKind::Memory) {
    Bitmap* sel = selectedBitmap(*dc);
    mono = !sel || sel->mono;
  }
  Bitmap* b = newBitmap(width < 1 ? 1 : width, height < 1 ? 1 : height, mono);
  return b ? static_cast<HBITMAP>(enter(b)) : nullptr;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  auto lock = lockGdi();
  // Cleared first so that the caller finds null there on each failure after this point.
  if (bits) *bits = nullptr;
  if (section) return nullptr;  // file mappings as section storage are not offered
  Bitmap* b = newDibSection(info, usage, bits);
  return b ? static_cast<HBITMAP>(enter(b)) : nullptr;
}

// Makes a device bitmap, not a section, sized by header. The pixels come from bits, laid out as
// info says, and are stored only when CBM_INIT is set; otherwise the bitmap stays black.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  auto lock = lockGdi();
  if (!header) return nullptr;
  int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  Dc* dc = findDc(hdc);
  bool mono = dc && dc->kind == DcKind::Memory && (!selectedBitmap(*dc) || selectedBitmap(*dc)->mono);
  Bitmap* b = newBitmap(header->biWidth, h, mono);
  if (!b) return nullptr;
  if ((init & CBM_INIT) && bits && info) {
    size_t size = size_t(dibRowBytes(info->bmiHeader.biWidth, info->bmiHeader.biBitCount)) * h;
    setBitsFromDib(b, 0, UINT(h), bits, size, info, usage);
  }
  return static_cast<HBITMAP>(enter(b));
}

// Copies whole rows, top row first, and returns the bytes written. A row that does not fit in size
// is left out, so a buffer smaller than one row gives 0.
LONG GetBitmapBits(HBITMAP h, LONG size, LPVOID out) {
  auto lock = lockGdi();
  Bitmap* b = findBitmap(h);
  if (!b || size <= 0 || !out) return 0;
  b->pull();
  cairo_surface_flush(b->surface);
  if (b->mono) {
    // Rows are padded to 16 bits: a width of 17 takes 4 bytes.
    int rowBytes = ((b->width + 15) / 16) * 2;
    LONG total = 0;
    auto* dst = static_cast<BYTE*>(out);
    for (int y = 0; y < b->height && total + rowBytes <= size; ++y, total += rowBytes) {
      memset(dst + total, 0, size_t(rowBytes));
      for (int x = 0; x < b->width; ++x)
        if (b->row(y)[x] & 0xFFFFFF) dst[total + (x >> 3)] |= BYTE(0x80 >> (x & 7));
    }
    return total;
  }
  LONG rowBytes = b->width * 4;
  LONG total = 0;
  for (int y = 0; y < b->height && total + rowBytes <= size; ++y, total += rowBytes)
    memcpy(static_cast<BYTE*>(out) + total, b->row(y), size_t(rowBytes));
  return total;
}

// The reverse of GetBitmapBits with the same row layout; input that ends inside a row stops at the
// last whole one.
LONG SetBitmapBits(HBITMAP h, DWORD size, const void* in) {
  auto lock = lockGdi();
  Bitmap* b = findBitmap(h);
  if (!b || !in) return 0;
  b->pull();
  cairo_surface_flush(b->surface);
  LONG total = 0;
  if (b->mono) {
    LONG rowBytes = ((b->width + 15) / 16) * 2;
    const auto* src = static_cast<const BYTE*>(in);
    for (int y = 0; y < b->height && DWORD(total + rowBytes) <= size; ++y, total += rowBytes)
      for (int x = 0; x < b->width; ++x) b->row(y)[x] = ((src[total + (x >> 3)] >> (7 - (x & 7))) & 1) ? 0xFFFFFF : 0;
  } else {
    LONG rowBytes = b->width * 4;
    for (int y = 0; y < b->height && DWORD(total + rowBytes) <= size; ++y, total += rowBytes) {
      memcpy(b->row(y), static_cast<const BYTE*>(in) + total, size_t(rowBytes));
      // The fourth byte is unused, and clearing it lets pixels be compared as plain 0x00RRGGBB
      // values.
      for (int x = 0; x < b->width; ++x) b->row(y)[x] &= 0xFFFFFF;
    }
  }
  cairo_surface_mark_dirty(b->surface);
  b->push();
  return total;
}

// Works in three ways: a biBitCount of 0 asks for the description only, a null out gives header
// and colour table, and otherwise rows are converted to the requested depth as well. The first two
// return the bitmap's height, the last the number of rows written.
int GetDIBits(HDC hdc, HBITMAP h, UINT start, UINT lines, LPVOID out, LPBITMAPINFO info, UINT usage) {
  auto lock = lockGdi();
  Bitmap* b = findBitmap(h);
  if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || !findDc(hdc)) return 0;
  BITMAPINFOHEADER& hd = info->bmiHeader;
  if (hd.biBitCount == 0) {  // only the description is asked for
    hd.biWidth = b->width;
    hd.biHeight = b->height;
    hd.biPlanes = 1;
    hd.biBitCount = WORD(b->bitCount);
    hd.biCompression = BI_RGB;
    hd.biSizeImage = DWORD(dibRowBytes(b->width, b->bitCount)) * b->height;
    hd.biClrUsed = 0;
    return b->height;
  }
  // Read before biHeight is overwritten, since its sign is the caller's choice of row order.
  bool topDown = hd.biHeight < 0;
  hd.biWidth = b->width;
  hd.biHeight = topDown ? -b->height : b->height;
  hd.biPlanes = 1;
  hd.biSizeImage = DWORD(dibRowBytes(b->width, hd.biBitCount)) * b->height;
  // The colour table: the section's own at its own depth, the standard one otherwise.
  std::vector<uint32_t> colors;
  if (hd.biBitCount <= 8) {
    if (b->dib && b->bitCount == hd.biBitCount) {
      for (const RGBQUAD& q : b->colors) colors.push_back(uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
    } else {
      colors = defaultColors(hd.biBitCount);
    }
    if (usage == DIB_RGB_COLORS) {
      for (size_t i = 0; i < colors.size(); ++i)
        info->bmiColors[i] = RGBQUAD{BYTE(colors[i]), BYTE(colors[i] >> 8), BYTE(colors[i] >> 16), 0};
    }
    hd.biClrUsed = 0;
  }
  if (!out) return b->height;
  DibFormat f;
  f.width = b->width;
  f.height = b->height;
  f.bitCount = hd.biBitCount;
  f.compression = hd.biCompression;
  f.rowBytes = dibRowBytes(b->width, hd.biBitCount);
  f.colors = colors;
  if (hd.biBitCount == 16) f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
  // Placed after the 5-5-5 default so that the caller's own masks replace it.
  if (hd.biCompression == BI_BITFIELDS) memcpy(f.masks, info->bmiColors, sizeof f.masks);
  else if (hd.biCompression != BI_RGB) return 0;
  b->pull();
  cairo_surface_flush(b->surface);
  int done = 0;
  for (UINT i = 0; i < lines; ++i) {
    UINT line = start + i;
    if (line >= UINT(b->height)) break;
    int y = topDown ? int(line) : b->height - 1 - int(line);
    BYTE* dst = static_cast<BYTE*>(out) + size_t(i) * f.rowBytes;
    // Gives the padding bytes a fixed value, and the depths below 8 bits a clean byte to combine
    // pixels into.
    memset(dst, 0, size_t(f.rowBytes));
    for (int x = 0; x < b->width; ++x) writePixel(dst, x, f, b->row(y)[x]);
    ++done;
  }
  return done;
}

// The caller gives no buffer length, so the size is worked out from the header and lines; bits
// must really hold that many rows.
int SetDIBits(HDC, HBITMAP h, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  auto lock = lockGdi();
  Bitmap* b = findBitmap(h);
  if (!b || !info) return 0;
  size_t size = size_t(dibRowBytes(info->bmiHeader.biWidth, info->bmiHeader.biBitCount)) * lines;
  return setBitsFromDib(b, start, lines, bits, size, info, usage);
}

// Reads the table of the section selected into hdc. The count is cut at the end of the table, and
// without a selected section it is 0.
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  Bitmap* b = dc ? selectedBitmap(*dc) : nullptr;
  if (!b || !b->dib || !colors) return 0;
  UINT n = 0;
  for (; n < count && start + n < b->colors.size(); ++n) colors[n] = b->colors[start + n];
  return n;
}

// Replaces table entries without touching the pixel indexes. Entries past the end of the table are
// ignored and not counted.
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  Bitmap* b = dc ? selectedBitmap(*dc) : nullptr;
  if (!b || !b->dib || !colors) return 0;
  UINT n = 0;
  for (; n < count && start + n < b->colors.size(); ++n) b->colors[start + n] = colors[n];
  b->pull();  // the same bits now stand for other colours
  return n;
}

// Icons and cursors go to their own loaders and are not read from files. For bitmaps, both the
// file and the resource path end in bitmapOfDibData.
HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int, int, UINT flags) {
  if (type == IMAGE_ICON) return (flags & LR_LOADFROMFILE) ? nullptr : LoadIcon(module, name);
  if (type == IMAGE_CURSOR) return (flags & LR_LOADFROMFILE) ? nullptr : LoadCursor(module, name);
  if (type != IMAGE_BITMAP || !name) return nullptr;
  auto lock = lockGdi();
  if (flags & LR_LOADFROMFILE) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return nullptr;
    std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M')
      return nullptr;
    BITMAPFILEHEADER fh;
    memcpy(&fh, file.data(), sizeof fh);
    // The bits may sit anywhere after the header: rebuild the packed form the loader reads.
    std::vector<BYTE> packed(file.begin() + sizeof fh, file.end());
    BITMAPINFOHEADER h;
    memcpy(&h, packed.data(), sizeof h);
    if (h.biSize < sizeof h || h.biSize >= packed.size()) return nullptr;
    size_t tableEnd = h.biSize + size_t(dibColorCount(h)) * sizeof(RGBQUAD) + (h.biCompression == BI_BITFIELDS ? 12 : 0);
    // Used when the stated offset lies past the table and inside the file. With a 14-byte file
    // header and 1064 bytes of header and table, an offset of 1080 drops a gap of 2 bytes. Any
    // other offset is ignored and the bits are taken from right behind the table.
    if (fh.bfOffBits >= sizeof fh + tableEnd && fh.bfOffBits < file.size()) {
      packed.resize(tableEnd);
      packed.insert(packed.end(), file.begin() + fh.bfOffBits, file.end());
    }
    return bitmapOfDibData(packed.data(), packed.size(), flags);
  }
  HRSRC res = FindResource(module, name, RT_BITMAP);
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(module, res);
  const void* p = LockResource(data);
  DWORD size = SizeofResource(module, res);
  if (!p || !size) return nullptr;
  return bitmapOfDibData(static_cast<const BYTE*>(p), size, flags);
}

// Copies a bitmap, stretched or shrunk if a size is given; a width or height of 0 or less keeps
// the source's. The result is a section if the source is one or LR_CREATEDIBSECTION asks for it,
// otherwise a device bitmap.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags) {
  auto lock = lockGdi();
  if (type != IMAGE_BITMAP) return nullptr;
  Bitmap* src = findBitmap(image);
  if (!src) return nullptr;
  // The source may be a section with newer bits than its surface, and the copy below reads the
  // surface.
  src->pull();
  int w = width > 0 ? width : src->width;
  int h = height > 0 ? height : src->height;
  Bitmap* b = nullptr;
  if ((flags & LR_CREATEDIBSECTION) || src->dib) {
    // Room for the largest table, 256 entries, so that any source's colours fit behind the header.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = src->dib ? src->header : BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 0, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bi->bmiHeader.biWidth = w;
    bi->bmiHeader.biHeight = src->dib && !src->bottomUp ? -h : h;
    for (size_t i = 0; i < src->colors.size() && i < 256; ++i) bi->bmiColors[i] = src->colors[i];
    b = newDibSection(bi, DIB_RGB_COLORS, nullptr);
  } else {
    b = newBitmap(w, h, src->mono || (flags & LR_MONOCHROME));
  }
  if (!b) return nullptr;
  cairo_surface_flush(src->surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->row(y)[x] = src->row(int(int64_t(y) * src->height / h))[int64_t(x) * src->width / w];
  cairo_surface_mark_dirty(b->surface);
  b->push();
  return static_cast<HBITMAP>(enter(b));
}
