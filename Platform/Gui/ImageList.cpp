// Image lists: images of one size with their masks, drawn with overlays and blends, and the process's one drag image.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Gui/Painting.h"

// Keeps images of one size as plain 32-bit pixels with a transparency mask and draws them with GDI
// raster operations. Bitmaps and icons are read by readBitmap, cut to the list's size by addStrip
// and stored in the list; ImageList_DrawEx hands one of them, and an overlay if the style names
// one, to drawImage. A handle is the address of its list and counts only while that address is in
// the set filled by track, which gMutex guards. The drag image is a separate one-image list, and
// changes to it run through changeDrag, which afterwards repaints the screen areas it covered and
// covers.
struct ImageListData {
  int cx = 16;
  int cy = 16;
  UINT flags = 0;
  int grow = 4;
  struct Image {
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
    std::vector<bool> mask;        // true: transparent
  };
  std::vector<Image> images;
  COLORREF background = CLR_NONE;
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

namespace {

// Recursive because locked calls nest: ImageList_Replace calls ImageList_Add, and the drag
// functions call ImageList_Destroy while changeDrag already holds the lock.
std::recursive_mutex gMutex;
std::set<ImageListData*>& lists() {
  static std::set<ImageListData*> s;
  return s;
}

// The pointer is looked up in the set before it is dereferenced, so a null, foreign or destroyed
// handle gives null. The result is good only while gMutex is held, as another thread may destroy
// the list afterwards.
ImageListData* find(HIMAGELIST h) {
  auto* p = reinterpret_cast<ImageListData*>(h);
  return lists().count(p) ? p : nullptr;
}

HIMAGELIST track(ImageListData* list) {
  lists().insert(list);
  return reinterpret_cast<HIMAGELIST>(list);
}

// Swaps red and blue, since COLORREF keeps red in its low byte: 0x000000FF becomes 0x00FF0000. The
// top byte is dropped.
uint32_t fromColorref(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Copies the bitmap into rows without padding, while the source steps by its stride, counted in
// pixels. The top byte is cleared because the colour key in ImageList_AddMasked is compared with
// the whole value.
bool readBitmap(HBITMAP bitmap, std::vector<uint32_t>& out, int& width, int& height) {
  const uint32_t* pixels = nullptr;
  int stride = 0;
  if (!bitmap || !tomelo::gdi::bitmapPixels(bitmap, pixels, width, height, stride)) return false;
  out.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = pixels[static_cast<size_t>(y) * stride + x] & 0xFFFFFF;
  return true;
}

// Cuts a strip into images of the list's size; `transparent` marks the pixels of the mask.
int addStrip(ImageListData& list, const std::vector<uint32_t>& pixels, int width, int height,
             const std::function<bool(int x, int y, uint32_t pixel)>& transparent) {
  // Whole images only, but at least one: with cx 16 a strip 40 wide gives 2 images and loses its
  // last 8 columns, and a strip 10 wide gives 1 whose other 6 columns keep the zeros assigned
  // below.
  const int count = std::max(1, width / list.cx);
  const int first = static_cast<int>(list.images.size());
  for (int k = 0; k < count; ++k) {
    ImageListData::Image img;
    img.pixels.assign(static_cast<size_t>(list.cx) * list.cy, 0);
    img.mask.assign(img.pixels.size(), false);
    for (int y = 0; y < list.cy && y < height; ++y)
      for (int x = 0; x < list.cx && k * list.cx + x < width; ++x) {
        const int sx = k * list.cx + x;
        const uint32_t p = pixels[static_cast<size_t>(y) * width + sx];
        const size_t at = static_cast<size_t>(y) * list.cx + x;
        const bool clear = (list.flags & ILC_MASK) && transparent(sx, y, p);
        img.mask[at] = clear;
        // Transparent pixels are stored as 0 because drawImage ORs the picture onto the target;
        // another colour here would tint what should show through.
        img.pixels[at] = clear ? 0 : p;
      }
    list.images.push_back(std::move(img));
  }
  return first;
}

HBITMAP makeDib(int width, int height, const std::vector<uint32_t>& pixels) {
  void* bits = nullptr;
  HBITMAP bitmap = tomelo::gui::createDib32(width, height, &bits);
  if (bitmap && bits) memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
  return bitmap;
}

// Combines the upper-left w by h part of a picture with the target by the given raster operation.
// Rows of the picture are `width` long, and w must not exceed that or it would read into the next
// row.
void blit(HDC dc, int x, int y, int w, int h, const std::vector<uint32_t>& pixels, int width, DWORD rop) {
  std::vector<uint32_t> part(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) part[static_cast<size_t>(j) * w + i] = pixels[static_cast<size_t>(j) * width + i];
  HBITMAP bitmap = makeDib(w, h, part);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, y, w, h, mem, 0, 0, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

// Works on one channel at a time so that none carries into the next: 100 mixed with 200 at 25
// percent gives (7500 + 5000) / 100 = 125.
uint32_t blend(uint32_t p, uint32_t with, int percent) {
  auto mix = [&](int shift) {
    const uint32_t a = (p >> shift) & 0xFF, b = (with >> shift) & 0xFF;
    return ((a * (100 - percent) + b * percent) / 100) << shift;
  };
  return mix(16) | mix(8) | mix(0);
}

// Draws one image: the mask keeps what is under the transparent pixels unless a background fills them.
void drawImage(const ImageListData& list, const ImageListData::Image& img, HDC dc, int x, int y, int w, int h,
               COLORREF background, UINT style) {
  // A larger size is cut down to the image rather than stretched; a smaller one shows its
  // upper-left part.
  w = std::min(w, list.cx);
  h = std::min(h, list.cy);
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> pixels = img.pixels;
  const int percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
  if (percent) {
    const uint32_t highlight = fromColorref(GetSysColor(COLOR_HIGHLIGHT));
    // Masked pixels are left out of the blend, because they must stay 0 for the SRCPAINT step at
    // the end.
    for (size_t i = 0; i < pixels.size(); ++i)
      if (!img.mask[i]) pixels[i] = blend(pixels[i], highlight, percent);
  }
  if ((style & 0x00F0) == ILD_MASK) {
    std::vector<uint32_t> m(pixels.size());
    for (size_t i = 0; i < m.size(); ++i) m[i] = img.mask[i] ? 0xFFFFFF : 0;
    blit(dc, x, y, w, h, m, list.cx, SRCCOPY);
    return;
  }
  const bool masked = (list.flags & ILC_MASK) && !(style & ILD_IMAGE);
  const bool fill = background != CLR_NONE && background != CLR_DEFAULT && !(style & ILD_TRANSPARENT);
  // One plain copy is enough when nothing underneath has to show: either there is no mask to
  // honour, or the background colour is written into the masked pixels first.
  if (!masked || fill) {
    if (masked) {
      const uint32_t bk = fromColorref(background);
      for (size_t i = 0; i < pixels.size(); ++i)
        if (img.mask[i]) pixels[i] = bk;
    }
    blit(dc, x, y, w, h, pixels, list.cx, SRCCOPY);
    return;
  }
  std::vector<uint32_t> m(pixels.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = img.mask[i] ? 0xFFFFFF : 0;
  // AND with the white of the mask keeps the target and AND with its black clears it; the OR then
  // puts the picture into the cleared places. In the opposite order the AND would wipe out the
  // picture just drawn.
  blit(dc, x, y, w, h, m, list.cx, SRCAND);
  blit(dc, x, y, w, h, pixels, list.cx, SRCPAINT);
}

struct DragState {
  HIMAGELIST list = nullptr;  // a private one-image copy
  POINT hot{};
  POINT at{};
  // Null when `at` is already in screen coordinates.
  HWND lock = nullptr;
  bool entered = false;
  bool shown = false;
} gDrag;

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  auto* list = new ImageListData;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = std::max(1, grow);
  list->images.reserve(static_cast<size_t>(std::max(0, initial)));
  return track(list);
}

BOOL ImageList_Destroy(HIMAGELIST h) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list) return FALSE;
  lists().erase(list);
  delete list;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST h, UINT count) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list) return FALSE;
  ImageListData::Image blank;
  blank.pixels.assign(static_cast<size_t>(list->cx) * list->cy, 0);
  // Images added by growing a masked list are wholly transparent; in a list without masks they are
  // black.
  blank.mask.assign(blank.pixels.size(), (list->flags & ILC_MASK) != 0);
  list->images.resize(count, blank);
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  std::vector<uint32_t> pixels, maskPixels;
  int w = 0, hgt = 0, mw = 0, mh = 0;
  if (!list || !readBitmap(image, pixels, w, hgt)) return -1;
  const bool haveMask = mask && readBitmap(mask, maskPixels, mw, mh);
  // Any mask pixel other than black means transparent. Pixels beyond a smaller mask, and all
  // pixels when no mask could be read, stay opaque.
  return addStrip(*list, pixels, w, hgt, [&](int x, int y, uint32_t) {
    return haveMask && x < mw && y < mh && maskPixels[static_cast<size_t>(y) * mw + x] != 0;
  });
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF maskColor) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  std::vector<uint32_t> pixels;
  int w = 0, hgt = 0;
  if (!list || !readBitmap(image, pixels, w, hgt)) return -1;
  const uint32_t key = maskColor == CLR_DEFAULT ? pixels[0] : fromColorref(maskColor);
  const UINT flags = list->flags;
  list->flags |= ILC_MASK;  // a masked add always makes a mask, as the colour key asks
  const int first = addStrip(*list, pixels, w, hgt, [&](int, int, uint32_t p) { return p == key; });
  // The flag stays set after the add, because drawImage honours masks only in a list that carries
  // it.
  list->flags = flags | ILC_MASK;
  return first;
}

int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
  int cx = 0, cy = 0;
  if (!ImageList_GetIconSize(h, &cx, &cy) || !icon) return -1;
  // The icon drawn at the list's size: its mask from DI_MASK, its colours on black.
  std::vector<uint32_t> colour(static_cast<size_t>(cx) * cy, 0), mask(colour.size(), 0);
  HBITMAP colourBitmap = makeDib(cx, cy, colour);
  HBITMAP maskBitmap = makeDib(cx, cy, mask);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, colourBitmap);
  DrawIconEx(mem, 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
  SelectObject(mem, maskBitmap);
  DrawIconEx(mem, 0, 0, icon, cx, cy, 0, nullptr, DI_MASK);
  SelectObject(mem, old);
  DeleteDC(mem);
  int result = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    // Looked up again, since the icon was drawn without the lock and the list may have been
    // destroyed in the meantime.
    ImageListData* list = find(h);
    int w = 0, hh = 0, mw = 0, mh = 0;
    if (list && readBitmap(colourBitmap, colour, w, hh) && readBitmap(maskBitmap, mask, mw, mh)) {
      const UINT flags = list->flags;
      list->flags |= ILC_MASK;
      ImageListData scratch = *list;
      scratch.images.clear();
      addStrip(scratch, colour, w, hh, [&](int x, int y, uint32_t) { return mask[static_cast<size_t>(y) * mw + x] != 0; });
      list->flags = flags;
      if (index < 0) {
        list->images.push_back(scratch.images[0]);
        result = static_cast<int>(list->images.size()) - 1;
      } else if (index < static_cast<int>(list->images.size())) {
        list->images[static_cast<size_t>(index)] = scratch.images[0];
        result = index;
      }
    }
  }
  DeleteObject(colourBitmap);
  DeleteObject(maskBitmap);
  return result;
}

BOOL ImageList_Replace(HIMAGELIST h, int index, HBITMAP image, HBITMAP mask) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const size_t count = list->images.size();
  // The new image is built at the end and then copied into place. In a list of 5 it arrives at
  // index 5, is copied to `index`, and the resize back to 5 drops it with any further images a
  // wider strip gave. A failed add changes nothing.
  if (ImageList_Add(h, image, mask) < 0) return FALSE;
  list->images[static_cast<size_t>(index)] = list->images[count];
  list->images.resize(count);
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST h, int index) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list) return FALSE;
  if (index == -1) {
    list->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  list->images.erase(list->images.begin() + index);
  return TRUE;
}

BOOL ImageList_DrawEx(HIMAGELIST h, int index, HDC dc, int x, int y, int dx, int dy, COLORREF background, COLORREF,
                      UINT style) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const int w = dx > 0 ? dx : list->cx, hh = dy > 0 ? dy : list->cy;
  const COLORREF bk = background == CLR_DEFAULT ? list->background : background;
  drawImage(*list, list->images[static_cast<size_t>(index)], dc, x, y, w, hh, bk, style);
  // The overlay number sits in bits 8 to 11 of the style, so 0x0300 picks overlays[3]; 0 means no
  // overlay.
  const int overlay = static_cast<int>((style & ILD_OVERLAYMASK) >> 8);
  if (overlay > 0 && overlay < 16) {
    // The index is checked at drawing time, because ImageList_SetOverlayImage stores any number
    // and the list may have shrunk since.
    const int o = list->overlays[overlay];
    if (o >= 0 && o < static_cast<int>(list->images.size()))
      drawImage(*list, list->images[static_cast<size_t>(o)], dc, x, y, w, hh, CLR_NONE, ILD_TRANSPARENT);
  }
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(h, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF color) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list) return CLR_NONE;
  const COLORREF old = list->background;
  list->background = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  return list ? list->background : CLR_NONE;
}

BOOL ImageList_SetOverlayImage(HIMAGELIST h, int image, int overlay) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || overlay < 1 || overlay > 15) return FALSE;
  list->overlays[overlay] = image;
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL ImageList_SetIconSize(HIMAGELIST h, int cx, int cy) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || cx <= 0 || cy <= 0) return FALSE;
  list->cx = cx;
  list->cy = cy;
  // The old images hold pixels for the old size, while drawing computes rows from the list's
  // current one, so they cannot stay.
  list->images.clear();
  return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST h, int index, IMAGEINFO* info) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || !info || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  *info = IMAGEINFO{};
  // Answers as if the images stood side by side in one row: index 2 of a list 16 wide gives left
  // 32 and right 48. The bitmap handles stay null.
  info->rcImage = RECT{index * list->cx, 0, (index + 1) * list->cx, list->cy};
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST, int, UINT) { return nullptr; }

HIMAGELIST ImageList_Duplicate(HIMAGELIST h) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  return list ? track(new ImageListData(*list)) : nullptr;
}

HIMAGELIST ImageList_LoadImage(HINSTANCE module, LPCSTR name, int cx, int grow, COLORREF mask, UINT type, UINT flags) {
  if (type != IMAGE_BITMAP) return nullptr;
  auto bitmap = static_cast<HBITMAP>(LoadImage(module, name, IMAGE_BITMAP, 0, 0, flags));
  if (!bitmap) return nullptr;
  BITMAP bm{};
  GetObject(bitmap, sizeof bm, &bm);
  // Without a width, the images are squares as high as the bitmap.
  HIMAGELIST list = ImageList_Create(cx > 0 ? cx : bm.bmHeight, bm.bmHeight, mask == CLR_NONE ? ILC_COLOR24 : ILC_COLOR24 | ILC_MASK,
                                     bm.bmWidth / std::max(1, cx), grow);
  if (list) {
    if (mask == CLR_NONE) ImageList_Add(list, bitmap, nullptr);
    else ImageList_AddMasked(list, bitmap, mask);
  }
  DeleteObject(bitmap);
  return list;
}

// ---- the drag image ----

namespace {

// Where the drag image covers the screen now; empty while it is hidden. Lock held.
RECT dragAreaLocked() {
  if (!gDrag.list || !gDrag.shown) return RECT{};
  ImageListData* list = find(gDrag.list);
  if (!list) return RECT{};
  // With the position at 50,40, the hot spot at 8,8 and the lock window's corner at 100,200, the
  // image starts at 142,232.
  POINT p{gDrag.at.x - gDrag.hot.x, gDrag.at.y - gDrag.hot.y};
  // The coordinates of DragEnter and DragMove are the lock window's, from its upper-left corner.
  RECT window{};
  if (gDrag.lock && GetWindowRect(gDrag.lock, &window)) {
    p.x += window.left;
    p.y += window.top;
  }
  return RECT{p.x, p.y, p.x + list->cx, p.y + list->cy};
}

// Runs a change of the drag state, then shows again what the image covered before and covers now.
template <typename Change>
BOOL changeDrag(Change change) {
  RECT before, after;
  BOOL ok;
  {
    std::lock_guard<std::recursive_mutex> lock(gMutex);
    before = dragAreaLocked();
    ok = change();
    after = dragAreaLocked();
  }
  // Presenting waits until gMutex is released. A move while the image is hidden leaves both
  // rectangles empty and equal, so nothing is repainted.
  if (!EqualRect(&before, &after)) {
    tomelo::gdi::presentArea(before);
    tomelo::gdi::presentArea(after);
  }
  return ok;
}

}  // namespace

BOOL ImageList_BeginDrag(HIMAGELIST h, int index, int hotX, int hotY) {
  return changeDrag([&] {
    ImageListData* list = find(h);
    // Checked before the old drag is dropped, so a bad index leaves a running drag as it was.
    if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    if (gDrag.list) ImageList_Destroy(gDrag.list);
    // The drag owns a copy, so the caller may change or destroy the source list while dragging.
    auto* copy = new ImageListData(*list);
    copy->images = {list->images[static_cast<size_t>(index)]};
    gDrag = DragState{};
    gDrag.list = track(copy);
    gDrag.hot = POINT{hotX, hotY};
    return TRUE;
  });
}

void ImageList_EndDrag() {
  changeDrag([] {
    if (gDrag.list) ImageList_Destroy(gDrag.list);
    gDrag = DragState{};
    return TRUE;
  });
}

BOOL ImageList_DragEnter(HWND lockWindow, int x, int y) {
  return changeDrag([&] {
    if (!gDrag.list) return FALSE;
    // The desktop becomes null so that dragAreaLocked adds no window offset to the coordinates.
    gDrag.lock = lockWindow == GetDesktopWindow() ? nullptr : lockWindow;
    gDrag.entered = true;
    gDrag.shown = true;
    gDrag.at = POINT{x, y};
    return TRUE;
  });
}

BOOL ImageList_DragLeave(HWND) {
  return changeDrag([] {
    // The list and the position are kept, so ImageList_DragEnter or ImageList_DragShowNolock can
    // show the image again.
    gDrag.entered = false;
    gDrag.shown = false;
    return TRUE;
  });
}

BOOL ImageList_DragMove(int x, int y) {
  return changeDrag([&] {
    if (!gDrag.list) return FALSE;
    gDrag.at = POINT{x, y};
    return TRUE;
  });
}

BOOL ImageList_DragShowNolock(BOOL show) {
  return changeDrag([&] {
    if (!gDrag.list) return FALSE;
    gDrag.shown = show != FALSE;
    return TRUE;
  });
}

HIMAGELIST ImageList_GetDragImage(POINT* position, POINT* hotSpot) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  if (position) *position = gDrag.at;
  if (hotSpot) *hotSpot = gDrag.hot;
  // The handle still belongs to the drag state, which destroys it in ImageList_EndDrag or the next
  // ImageList_BeginDrag; the caller must not.
  return gDrag.list;
}

namespace tomelo::gui {

bool imageListPixels(HIMAGELIST h, int index, std::vector<uint32_t>& pixels, std::vector<bool>& mask) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  ImageListData* list = find(h);
  if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return false;
  pixels = list->images[static_cast<size_t>(index)].pixels;
  mask = list->images[static_cast<size_t>(index)].mask;
  return true;
}

bool dragImageShown(POINT* topLeft) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  const RECT area = dragAreaLocked();
  if (IsRectEmpty(&area)) return false;
  if (topLeft) *topLeft = POINT{area.left, area.top};
  return true;
}

bool dragImagePicture(RECT& screen, std::vector<uint32_t>& pixels, std::vector<bool>& mask) {
  std::lock_guard<std::recursive_mutex> lock(gMutex);
  // One lock spans the area and the pixels, so both describe the same moment. The find below needs
  // no null test, because an area that is not empty means the list was found under this same lock.
  screen = dragAreaLocked();
  if (IsRectEmpty(&screen)) return false;
  const ImageListData::Image& image = find(gDrag.list)->images.front();
  pixels = image.pixels;
  mask = image.mask;
  return true;
}

}  // namespace tomelo::gui
