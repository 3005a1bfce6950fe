// Pictures converted by the picture library in process: the decoder is always the one of the identified format.
#include <magick/api.h>

#include <cstring>
#include <mutex>

#include "Platform/Convert/KitParts.h"
#include "Platform/Convert/MagickStart.h"

namespace tomelo::convert {
namespace {

// Larger pictures are refused rather than decoded, as the browser view refuses them.
constexpr double kMaxPixels = 64.0 * 1024 * 1024;

// Reads the most significant byte first. The caller must have checked that at + 4 stays within s.
// The step through uint8_t keeps a byte above 127 from spreading its sign over the higher bits.
uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}
uint16_t be16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) << 8 | uint8_t(s[at + 1])); }

// The composite picture of a layered picture file (8-bit grey or RGB, raw or run-length packed), as RGB bytes.
// The picture library has no reader for these files here.
bool decodeLayeredFile(const std::string& s, bool headerOnly, uint32_t& width, uint32_t& height, std::string& rgb) {
  if (s.size() < 26 || s.compare(0, 4, "8BPS") != 0 || be16(s, 4) != 1) return false;
  uint16_t channels = be16(s, 12), depth = be16(s, 22), mode = be16(s, 24);
  height = be32(s, 14);
  width = be32(s, 18);
  if (depth != 8 || (mode != 1 && mode != 3) || channels < (mode == 3 ? 3 : 1) || channels > 56) return false;
  // The product is taken in double, because in 32 bits a size such as 65536 by 65536 would wrap to
  // 0.
  if (width == 0 || height == 0 || double(width) * height > kMaxPixels) return false;
  if (headerOnly) return true;
  size_t pos = 26;
  for (int section = 0; section < 3; ++section) {  // colour data, resources, layers
    if (pos + 4 > s.size()) return false;
    uint32_t length = be32(s, pos);
    if (length > s.size() - pos - 4) return false;
    pos += 4 + length;
  }
  if (pos + 2 > s.size()) return false;
  uint16_t compression = be16(s, pos);
  pos += 2;
  size_t plane = size_t(width) * height;
  int used = mode == 3 ? 3 : 1;
  std::vector<std::string> planes(used);
  if (compression == 0) {
    if (s.size() - pos < plane * used) return false;
    for (int c = 0; c < used; ++c) planes[c] = s.substr(pos + plane * c, plane);
  } else if (compression == 1) {
    // One 16-bit count per row comes first, for every channel, also those not used: 4 channels of
    // 10 rows make 80 bytes. The count for c = 2, y = 3 is number 23, counted from 0.
    size_t counts = pos;
    size_t rows = size_t(height) * channels;
    if (s.size() - pos < rows * 2) return false;
    pos += rows * 2;
    for (int c = 0; c < used; ++c) {
      std::string& out = planes[c];
      for (uint32_t y = 0; y < height; ++y) {
        size_t rowBytes = be16(s, counts + (size_t(c) * height + y) * 2);
        if (s.size() - pos < rowBytes) return false;
        std::string row;
        for (size_t i = pos; i < pos + rowBytes && row.size() < width;) {
          // A control byte n of 0 to 127 copies the next n + 1 bytes, a negative one repeats the
          // next byte 1 - n times (-3 gives 4), and -128 does nothing. Copies are cut at the
          // packed end of the row.
          int8_t n = int8_t(s[i++]);
          if (n >= 0) {
            size_t take = std::min<size_t>(size_t(n) + 1, pos + rowBytes - i);
            row.append(s, i, take);
            i += take;
          } else if (n != -128 && i < pos + rowBytes) {
            row.append(size_t(1 - n), s[i++]);
          }
        }
        // A short row is filled with zeros and a long one cut, so each plane gets exactly width *
        // height bytes and the loop that builds rgb stays in range.
        row.resize(width, '\0');
        out += row;
        // Advances by the stated count, whatever the row used of it, so a damaged row does not
        // shift the ones after it.
        pos += rowBytes;
      }
    }
  } else {
    return false;
  }
  rgb.resize(plane * 3);
  for (size_t i = 0; i < plane; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = planes[used == 3 ? c : 0][i];
  return true;
}

// Owns the image list and frees it on each way out of the scope; a copy of the holder would free
// it twice.
struct ImageHolder {
  Image* image = nullptr;
  ~ImageHolder() {
    if (image) DestroyImageList(image);
  }
};

// Answers an image the caller must destroy, or null. picture.decoder must not be null. Layered
// files are decoded in full here, whatever pingOnly says; checkPicture handles their header
// itself.
Image* readForced(const Picture& picture, bool pingOnly, ExceptionInfo* error) {
  if (std::strcmp(picture.decoder, "PSD") == 0) {
    uint32_t w = 0, h = 0;
    std::string rgb;
    if (!decodeLayeredFile(picture.bytes, false, w, h, rgb)) return nullptr;
    return ConstituteImage(w, h, "RGB", CharPixel, rgb.data(), error);
  }
  ImageInfo* info = CloneImageInfo(nullptr);
  std::strncpy(info->magick, picture.decoder, sizeof(info->magick) - 1);
  info->affirm = 1;  // the decoder named, never the library's guess
  info->subimage = 0;
  info->subrange = 1;  // the first page or frame only
  Image* image = pingOnly ? PingBlob(info, picture.bytes.data(), picture.bytes.size(), error)
                          : BlobToImage(info, picture.bytes.data(), picture.bytes.size(), error);
  DestroyImageInfo(info);
  return image;
}

bool withinBound(const Image* image) {
  return image && image->columns > 0 && image->rows > 0 && double(image->columns) * double(image->rows) <= kMaxPixels;
}

}  // namespace

// For a layered file only the header is examined, without the library, so true does not promise
// that its planes decode.
bool checkPicture(const Picture& picture) {
  if (!picture.decoder) return false;
  if (std::strcmp(picture.decoder, "PSD") == 0) {
    uint32_t w, h;
    std::string unused;
    return decodeLayeredFile(picture.bytes, true, w, h, unused);
  }
  startPictureLibrary();
  ExceptionInfo error;
  GetExceptionInfo(&error);
  ImageHolder held{readForced(picture, true, &error)};
  DestroyExceptionInfo(&error);
  return withinBound(held.image);
}

bool convertPicture(const Picture& picture, const char* outFormat, int quality, std::string& out) {
  // Bounds the size from the header before memory is spent on pixels; the decoded image is
  // measured again below, since it need not agree.
  if (!picture.decoder || !checkPicture(picture)) return false;
  startPictureLibrary();
  ExceptionInfo error;
  GetExceptionInfo(&error);
  ImageHolder held{readForced(picture, false, &error)};
  bool ok = withinBound(held.image);
  if (ok) {
    if (held.image->next) {
      DestroyImageList(held.image->next);
      held.image->next = nullptr;
    }
    ImageInfo* info = CloneImageInfo(nullptr);
    std::strncpy(info->magick, outFormat, sizeof(info->magick) - 1);
    // The image still carries the format it was read as, so the output format is set on it as
    // well.
    std::strncpy(held.image->magick, outFormat, sizeof(held.image->magick) - 1);
    info->quality = quality >= 1 && quality <= 100 ? quality : 90;
    size_t length = 0;
    void* blob = ImageToBlob(info, held.image, &length, &error);
    ok = blob && length > 0;
    if (ok) out.assign(static_cast<const char*>(blob), length);
    if (blob) MagickFree(blob);
    DestroyImageInfo(info);
  }
  DestroyExceptionInfo(&error);
  return ok;
}

}  // namespace tomelo::convert
