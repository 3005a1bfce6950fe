// Pictures of pages decoded by GraphicsMagick into Cairo surfaces, only in the formats pages show.
#include <magick/api.h>

#include <cstring>
#include <mutex>

#include "Platform/Html/View/ViewInternals.h"
#include "Platform/Convert/MagickStart.h"

namespace tomelo::html::view {
namespace {

// Pages come from anywhere: the decoder is chosen by the bytes' signature among the picture
// formats of the Web, never by the picture library's own guess (which would also run the
// decoders of documents and scripts it knows).
const char* webFormatOf(const unsigned char* b, size_t n) {
  auto starts = [&](const char* sig, size_t len) { return n >= len && memcmp(b, sig, len) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "GIF";
  if (starts("\xFF\xD8\xFF", 3)) return "JPEG";
  if (starts("BM", 2)) return "BMP";
  if (starts("\0\0\1\0", 4)) return "ICO";
  return nullptr;
}

// Larger pictures are refused rather than decoded (64 million pixels is 256 MB of surface).
constexpr double kMaxPixels = 64.0 * 1024 * 1024;

}  // namespace

cairo_surface_t* decodePicture(const void* bytes, size_t size) {
  const char* format = webFormatOf(static_cast<const unsigned char*>(bytes), size);
  if (!format) return nullptr;
  static std::once_flag once;
  // A page's pictures are small and decoded one at a time: the library's worker threads would only spin
  // between them, taking the processors from the page's load.
  std::call_once(once, [] {
    tomelo::convert::startPictureLibrary();
    SetMagickResourceLimit(ThreadsResource, 1);
  });
  ExceptionInfo error;
  GetExceptionInfo(&error);
  ImageInfo* info = CloneImageInfo(nullptr);
  strncpy(info->magick, format, sizeof(info->magick) - 1);
  info->affirm = 1;
  Image* picture = BlobToImage(info, bytes, size, &error);
  cairo_surface_t* surface = nullptr;
  if (picture && picture->columns > 0 && picture->rows > 0 &&
      double(picture->columns) * double(picture->rows) <= kMaxPixels) {
    int w = int(picture->columns), h = int(picture->rows);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> row(size_t(w) * 4);
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    for (int y = 0; ok && y < h; ++y) {
      ok = DispatchImage(picture, 0, y, w, 1, "BGRA", CharPixel, row.data(), &error) == MagickPass;
      unsigned char* out = data + size_t(y) * stride;
      for (int x = 0; ok && x < w; ++x) {
        // Cairo wants premultiplied alpha.
        unsigned a = row[x * 4 + 3];
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = static_cast<unsigned char>((row[x * 4 + c] * a + 127) / 255);
        out[x * 4 + 3] = static_cast<unsigned char>(a);
      }
    }
    if (ok) cairo_surface_mark_dirty(surface);
    else {
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
  }
  if (picture) DestroyImageList(picture);
  DestroyImageInfo(info);
  DestroyExceptionInfo(&error);
  return surface;
}

}  // namespace tomelo::html::view
