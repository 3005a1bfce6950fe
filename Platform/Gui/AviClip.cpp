// AVI clips: the RIFF walk over the header and movie lists, and the 8-bit frame decoders.
#include "Platform/Gui/AviClip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tomelo::gui {
namespace {

constexpr int kMaxSide = 4096;
constexpr size_t kMaxPixels = size_t(64) << 20;  // over every frame of the clip
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;

uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
bool is(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

struct Chunk {
  const uint8_t* id;
  const uint8_t* data;
  uint32_t size;
};

// The chunks of [begin, end), each padded to an even size; false when one runs past the end.
bool chunks(const uint8_t* begin, const uint8_t* end, std::vector<Chunk>* out) {
  const uint8_t* p = begin;
  while (end - p >= 8) {
    const uint32_t size = u32(p + 4);
    if (size > size_t(end - p) - 8) return false;
    out->push_back(Chunk{p, p + 8, size});
    p += 8 + size + (size & 1);
    if (p > end) p = end;  // a pad byte missing at the very end is tolerated
  }
  return true;
}

const Chunk* find(const std::vector<Chunk>& list, const char* id, const char* listType = nullptr) {
  for (const Chunk& c : list) {
    if (!is(c.id, id)) continue;
    if (!listType) return &c;
    if (c.size >= 4 && is(c.data, listType)) return &c;
  }
  return nullptr;
}

struct Format {
  int width = 0, height = 0;
  bool bottomUp = true;
  uint32_t compression = 0;
};

// Draws one BI_RGB frame: rows of `width` bytes padded to four, bottom row first unless top-down.
bool decodeRgb(const Format& f, const uint8_t* p, uint32_t size, std::vector<uint8_t>& frame) {
  const size_t stride = (size_t(f.width) + 3) & ~size_t(3);
  if (size < stride * size_t(f.height)) return false;
  for (int y = 0; y < f.height; ++y) {
    const int row = f.bottomUp ? f.height - 1 - y : y;
    std::memcpy(&frame[size_t(row) * f.width], p + stride * y, size_t(f.width));
  }
  return true;
}

// Draws one BI_RLE8 frame over the previous one; runs are clipped to the frame, a truncated frame
// keeps what it drew.
void decodeRle8(const Format& f, const uint8_t* p, uint32_t size, std::vector<uint8_t>& frame) {
  const uint8_t* end = p + size;
  int x = 0, y = 0;  // y counts from the bottom row
  auto put = [&](uint8_t index) {
    if (x < f.width && y < f.height) frame[size_t(f.height - 1 - y) * f.width + x] = index;
    ++x;
  };
  while (end - p >= 2) {
    const uint8_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of frame
      return;
    } else if (value == 2) {  // move
      if (end - p < 2) return;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // a literal run, padded to an even length
      const size_t padded = size_t(value) + (value & 1);
      if (size_t(end - p) < size_t(value)) return;
      for (int i = 0; i < value; ++i) put(p[i]);
      p += std::min(padded, size_t(end - p));
    }
    if (y >= f.height) return;
  }
}

bool fail(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

bool parseAviClip(const uint8_t* data, size_t size, AviClip* clip, std::string* why) {
  *clip = AviClip{};
  if (!data || size < 12 || !is(data, "RIFF") || !is(data + 8, "AVI ")) return fail(why, "not an AVI file");
  const uint32_t riffSize = u32(data + 4);
  if (riffSize < 4 || riffSize > size - 8) return fail(why, "the RIFF chunk runs past the file");
  std::vector<Chunk> top;
  if (!chunks(data + 12, data + 8 + riffSize, &top)) return fail(why, "a chunk runs past its list");
  const Chunk* hdrl = find(top, "LIST", "hdrl");
  const Chunk* movi = find(top, "LIST", "movi");
  if (!hdrl || !movi) return fail(why, "no header or movie list");
  std::vector<Chunk> headers;
  if (!chunks(hdrl->data + 4, hdrl->data + hdrl->size, &headers)) return fail(why, "a header chunk runs past its list");
  const Chunk* avih = find(headers, "avih");
  if (!avih || avih->size < 56) return fail(why, "no main header");
  clip->microsecondsPerFrame = u32(avih->data);

  // The first video stream's format, copied: the list of a stream's chunks goes at the end of its turn.
  Chunk format{};
  int stream = 0, videoStream = -1;
  for (const Chunk& c : headers) {
    if (!is(c.id, "LIST") || c.size < 4 || !is(c.data, "strl")) continue;
    std::vector<Chunk> parts;
    if (!chunks(c.data + 4, c.data + c.size, &parts)) return fail(why, "a stream chunk runs past its list");
    const Chunk* strh = find(parts, "strh");
    const Chunk* strf = find(parts, "strf");
    if (strh && strh->size >= 4 && is(strh->data, "vids") && strf) {
      format = *strf;
      videoStream = stream;
      break;
    }
    ++stream;
  }
  if (!format.data || format.size < 40) return fail(why, "no video stream");
  const uint8_t* bih = format.data;
  const uint32_t headerSize = u32(bih);
  const int32_t width = int32_t(u32(bih + 4));
  const int32_t height = int32_t(u32(bih + 8));
  const uint16_t bits = u16(bih + 14);
  Format f;
  f.compression = u32(bih + 16);
  uint32_t colours = u32(bih + 32);
  if (headerSize < 40 || headerSize > format.size) return fail(why, "a bad frame format");
  if (bits != 8 || (f.compression != kRgb && f.compression != kRle8)) return fail(why, "frames are not 8-bit RGB or RLE8");
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
    return fail(why, "a bad frame size");
  if (height < 0 && f.compression == kRle8) return fail(why, "a top-down RLE frame");
  f.width = width;
  f.height = height < 0 ? -height : height;
  f.bottomUp = height > 0;
  if (colours == 0 || colours > 256) colours = 256;
  colours = std::min<uint32_t>(colours, (format.size - headerSize) / 4);
  clip->palette.assign(256, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* q = bih + headerSize + 4 * i;
    clip->palette[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
  }
  clip->width = f.width;
  clip->height = f.height;

  // The stream's frames in the order of the movie list (a "rec " list holds chunks of its own).
  char dib[5], compressed[5];
  std::snprintf(dib, sizeof dib, "%02ddb", videoStream % 100);
  std::snprintf(compressed, sizeof compressed, "%02ddc", videoStream % 100);
  std::vector<Chunk> movie;
  if (!chunks(movi->data + 4, movi->data + movi->size, &movie)) return fail(why, "a frame runs past the movie list");
  std::vector<Chunk> frames;
  for (const Chunk& c : movie) {
    if (is(c.id, "LIST") && c.size >= 4 && is(c.data, "rec ")) {
      if (!chunks(c.data + 4, c.data + c.size, &frames)) return fail(why, "a frame runs past its record");
    } else {
      frames.push_back(c);
    }
  }
  const size_t pixels = size_t(f.width) * f.height;
  std::vector<uint8_t> current(pixels, 0);
  for (const Chunk& c : frames) {
    if (!is(c.id, dib) && !is(c.id, compressed)) continue;
    if ((clip->frames.size() + 1) * pixels > kMaxPixels) return fail(why, "too many frames");
    if (f.compression == kRle8) decodeRle8(f, c.data, c.size, current);
    else if (!decodeRgb(f, c.data, c.size, current)) return fail(why, "a frame is shorter than its size");
    clip->frames.push_back(current);
  }
  if (clip->frames.empty()) return fail(why, "no frame");
  return true;
}

}  // namespace tomelo::gui
