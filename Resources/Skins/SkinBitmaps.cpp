// tomelo_skin_bitmaps: draws the HiTech look's pictures as 8-bit bitmaps with colour tables, or one test picture.
//
//   tomelo_skin_bitmaps <folder> [--icons <theme>]     every picture of the look, named as HiTech.rc names them;
//                                                       with an icon theme's folder, the panel's buttons carry
//                                                       its pictures
//   tomelo_skin_bitmaps --plain <file> <w> <h> <rrggbb> one colour
//   tomelo_skin_bitmaps --quadrants <file> <w> <h>      red, green, blue and white quarters (top left, top right,
//                                                       bottom left, bottom right)
//
// Every picture keeps exact colour-table entries, so that the toolkit's colour filters and transparent keys
// find the colours they look for.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Resources/Skins/HiTechIds.h"

namespace {

struct Picture {
  int width, height;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint8_t> pixels;    // top row first
  Picture(int w, int h, std::vector<uint32_t> colours)
      : width(w), height(h), palette(std::move(colours)), pixels(size_t(w) * size_t(h), 0) {}
  void set(int x, int y, uint8_t index) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = index;
  }
  void fill(int left, int top, int right, int bottom, uint8_t index) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) set(x, y, index);
  }
};

void put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

bool write(const std::string& path, const Picture& p) {
  const uint32_t stride = (uint32_t(p.width) + 3) & ~3u;
  const uint32_t colours = uint32_t(p.palette.size());
  const uint32_t offset = 14 + 40 + 4 * colours;
  std::string out;
  out += "BM";
  put32(out, offset + stride * uint32_t(p.height));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, uint32_t(p.width));
  put32(out, uint32_t(p.height));
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);  // BI_RGB
  put32(out, stride * uint32_t(p.height));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, colours);
  put32(out, colours);
  for (uint32_t c : p.palette) {
    out += char(c & 0xFF);
    out += char((c >> 8) & 0xFF);
    out += char((c >> 16) & 0xFF);
    out += char(0);
  }
  for (int y = p.height - 1; y >= 0; --y) {
    out.append(reinterpret_cast<const char*>(&p.pixels[size_t(y) * size_t(p.width)]), size_t(p.width));
    out.append(stride - uint32_t(p.width), '\0');
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

// A 16 by 16 icon of 32-bit pixels: palette index 0 is transparent, the others opaque.
bool writeIcon(const std::string& path, const Picture& p) {
  const uint32_t w = uint32_t(p.width), h = uint32_t(p.height);
  const uint32_t maskStride = ((w + 31) / 32) * 4;
  const uint32_t image = 40 + 4 * w * h + maskStride * h;
  std::string out;
  put16(out, 0), put16(out, 1), put16(out, 1);
  out += char(w), out += char(h), out += char(0), out += char(0);
  put16(out, 1), put16(out, 32), put32(out, image), put32(out, 22);
  put32(out, 40), put32(out, w), put32(out, h * 2), put16(out, 1), put16(out, 32);
  put32(out, 0), put32(out, 4 * w * h), put32(out, 0), put32(out, 0), put32(out, 0), put32(out, 0);
  for (int y = p.height - 1; y >= 0; --y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t index = p.pixels[size_t(y) * w + size_t(x)];
      const uint32_t c = p.palette[index];
      put32(out, index ? (0xFF000000u | c) : 0);
    }
  for (int y = p.height - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    for (int x = 0; x < p.width; ++x)
      if (!p.pixels[size_t(y) * w + size_t(x)]) row[size_t(x) / 8] = char(row[size_t(x) / 8] | (0x80 >> (x % 8)));
    out += row;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

// ---- the look ----

constexpr uint32_t kKey = 0xFF00FF;  // outside the book: the key colour of the book buttons
constexpr uint32_t kOutline = 0x1C2430;
constexpr uint32_t kPage = 0xF4F1EA;
constexpr uint32_t kFold = 0xB8B2A6;

struct StyleColours {
  uint32_t body, spine;
};

// Styles -4 to 3: the surf, preferences, help and catalog books, then the four user styles.
const StyleColours kStyles[8] = {
    {0x2E8B57, 0x5FB883},  // -4 surf book: green
    {0x6C7A89, 0x98A4B0},  // -3 preferences book: slate grey
    {0xC9A227, 0xE4C65C},  // -2 help book: amber
    {0x6A4C93, 0x9479BA},  // -1 catalog book: violet
    {0x3A6EA5, 0x6F9BC9},  // 0 steel blue
    {0x2A9D8F, 0x5CC2B5},  // 1 teal
    {0x4A4E69, 0x7A7E99},  // 2 graphite
    {0xB5562B, 0xD6845E},  // 3 copper
};

// A book's outline: its rectangle with the corners cut off.
bool inside(int x, int y, int w, int h) {
  const int c = HITECH_BOOK_CORNER;
  const int dx = x < c ? c - x : x >= w - c ? x - (w - c - 1) : 0;
  const int dy = y < c ? c - y : y >= h - c ? y - (h - c - 1) : 0;
  return dx + dy <= c;
}

Picture closedBook(int w, int h, const StyleColours& s) {
  Picture p(w, h, {kKey, s.body, s.spine, kOutline});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y, w, h)) continue;
      const bool edge =
          !inside(x - 1, y, w, h) || !inside(x + 1, y, w, h) || !inside(x, y - 1, w, h) || !inside(x, y + 1, w, h);
      p.set(x, y, edge ? 3 : x < 7 ? 2 : 1);
    }
  return p;
}

Picture openedBook(int w, int h, const StyleColours& s) {
  Picture p(w, h, {kKey, s.body, kPage, kFold, kOutline});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!inside(x, y, w, h)) continue;
      const bool edge =
          !inside(x - 1, y, w, h) || !inside(x + 1, y, w, h) || !inside(x, y - 1, w, h) || !inside(x, y + 1, w, h);
      const bool cover = x < 4 || x >= w - 4 || y < 4 || y >= h - 4;
      const bool fold = x == w / 2 || x == w / 2 - 1;
      p.set(x, y, edge ? 4 : cover ? 1 : fold ? 3 : 2);
    }
  return p;
}

std::vector<uint32_t> greys() {
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) table[i] = i << 16 | i << 8 | i;
  return table;
}

Picture mask(int w, int h) {
  Picture p(w, h, greys());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.set(x, y, inside(x, y, w, h) ? 0 : 255);
  return p;
}

// A colour button's picture: a panel grey square with a round mark of the colour.
Picture colourMark(uint32_t colour) {
  const int n = HITECH_FILTER_SIZE;
  Picture p(n, n, {0xE8ECF0, colour, kOutline});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int dx = 2 * x + 1 - n, dy = 2 * y + 1 - n, r2 = dx * dx + dy * dy;
      if (r2 <= 22 * 22) p.set(x, y, r2 >= 19 * 19 ? 2 : 1);
    }
  return p;
}

// The empty bookcase, as large as a case's logical space (the library view and the cover stretch it; a case
// window draws it at its size): a grey-blue gradient from top to bottom.
Picture scrollingBackground() {
  const int width = 600, height = 1000;
  Picture p(width, height, {});
  for (int i = 0; i < 64; ++i) {
    const uint32_t g = 0x30 + uint32_t(i) / 2;
    p.palette.push_back(g << 16 | (g + 8) << 8 | (g + 18));
  }
  for (int y = 0; y < height; ++y) p.fill(0, y, width, y + 1, uint8_t(y * 64 / height));
  return p;
}

// The sticky note's buttons, grey 0xC0C0C0 where the note shows through: a close cross and a resize grip.
Picture closeCross() {
  Picture p(11, 11, {0xC0C0C0, 0x404040});
  for (int i = 1; i <= 9; ++i) {
    p.set(i, i, 1);
    p.set(10 - i, i, 1);
  }
  return p;
}

Picture resizeGrip() {
  Picture p(12, 12, {0xC0C0C0, 0x606000});
  for (int y = 1; y < 12; ++y)
    for (int x = 1; x < 12; ++x)
      if (x + y >= 12 && (x + y) % 3 == 0) p.set(x, y, 1);
  return p;
}

// The library: a dark wall, three lit lamps above the cases, and the cases' floor line.
Picture library() {
  Picture p(HITECH_LIBRARY_WIDTH, HITECH_LIBRARY_HEIGHT, {0x283040, 0xFFE680, 0x3A4458});
  p.fill(0, 700, HITECH_LIBRARY_WIDTH, 712, 2);
  for (int left : {HITECH_LIGHT_LEFT_0, HITECH_LIGHT_LEFT_1, HITECH_LIGHT_LEFT_2}) {
    const int n = HITECH_LIGHT_SIZE;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int dx = 2 * x + 1 - n, dy = 2 * y + 1 - n;
        if (dx * dx + dy * dy <= n * n) p.set(left + x, HITECH_LIGHTS_TOP + y, 1);
      }
  }
  return p;
}

Picture plain(int w, int h, uint32_t colour) {
  Picture p(w, h, {colour});
  return p;
}

// The case plates and buttons: one colour per case.
const uint32_t kPlates[3] = {0xC8A060, 0xA0C860, 0x60A0C8};
const uint32_t kCaseButtons[3] = {0xE07050, 0x50E070, 0x5070E0};
// The shelf plates: red, orange, yellow, green, blue, violet, grey.
const uint32_t kShelfPlates[HITECH_SHELF_PLATES] = {0xD06050, 0xE09040, 0xE0D050, 0x60B060,
                                                    0x5080D0, 0x9060C0, 0xA0A0A0};

const uint32_t kHighlighters[5] = {0xFFF200, 0x7CF27C, 0xFF8AC8, 0x7FE8FF, 0xFFB347};
const uint32_t kStickers[5] = {0xFFF5A0, 0xA8D4FF, 0xB4F0B4, 0xFFC4E2, 0xFFFFFF};

// A panel button: a framed square of its colour with a mark of white dots that tells the buttons apart (the
// index's bits on a 3 x 3 grid); checked ones are darker with a light frame, the disabled one grey.
constexpr uint32_t kPanelColours[4] = {0x5B8DB8, 0x4FA383, 0xC08A3E, 0x8A6BB0};

Picture panelButton(int size, int index, bool checked) {
  const uint32_t base = kPanelColours[index % 4];
  const uint32_t body = checked ? ((base >> 1) & 0x7F7F7F) : base;
  Picture p(size, size, {PANEL_BACKGROUND_COLOUR, body, checked ? 0xF0E070u : kOutline, 0xFFFFFF});
  p.fill(1, 1, size - 1, size - 1, 2);
  p.fill(2, 2, size - 2, size - 2, 1);
  const int cell = (size - 4) / 3, dot = cell > 4 ? cell / 2 : 2;
  const int code = index + 1;
  for (int bit = 0; bit < 9; ++bit) {
    if (!(code >> bit & 1)) continue;
    const int x = 2 + (bit % 3) * cell + (cell - dot) / 2, y = 2 + (bit / 3) * cell + (cell - dot) / 2;
    p.fill(x, y, x + dot, y + dot, 3);
  }
  return p;
}

// ---- the panel's buttons drawn with the pictures of an icon theme ----

// The theme's folder, empty without one.
std::string gIconTheme;

// A theme picture of its size (16 or 32 pixels) by name, looked for in the theme's folders; none: an empty surface.
struct ThemeIcon {
  cairo_surface_t* surface = nullptr;
  explicit ThemeIcon(const std::string& name, int size) {
    if (gIconTheme.empty()) return;
    for (const char* kind : {"actions", "apps", "places", "status", "mimetypes", "devices", "categories", "emblems"}) {
      const std::string path = gIconTheme + "/" + std::to_string(size) + "x" + std::to_string(size) + "/" + kind + "/" +
                               name + ".png";
      FILE* f = fopen(path.c_str(), "rb");
      if (!f) continue;
      fclose(f);
      surface = cairo_image_surface_create_from_png(path.c_str());
      if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(surface) == size)
        return;
      cairo_surface_destroy(surface);
      surface = nullptr;
    }
    fprintf(stderr, "tomelo_skin_bitmaps: the icon %s of %d pixels is not in %s\n", name.c_str(), size, gIconTheme.c_str());
  }
  ~ThemeIcon() {
    if (surface) cairo_surface_destroy(surface);
  }
  ThemeIcon(const ThemeIcon&) = delete;
  ThemeIcon& operator=(const ThemeIcon&) = delete;
};

// Which theme picture each panel button shows, unchecked and checked, by the button's place among the look's
// small and page buttons.
struct ButtonIcons {
  const char* normal;
  const char* checked;
};
const ButtonIcons kSmallIcons[PANEL_SMALL_BUTTONS] = {
    {"go-previous", "go-previous"},            // previous page
    {"go-next", "go-next"},                    // next page
    {"network-offline", "network-idle"},       // online or offline
    {"network-offline", "network-idle"},       // online or offline
    {"go-down", "go-up"},                      // fold or unfold the panel
    {"help-browser", "help-browser"},          // what's this?
    {"process-stop", "process-stop"},          // hide the panel
    {"user-home", "user-home"},                // library
    {"x-office-address-book", "x-office-address-book"},  // book stand
    {"x-office-document", "x-office-document"},          // open book
    {"text-html", "text-html"},                          // page on its own
};
const ButtonIcons kPageIcons[PANEL_PAGE_BUTTONS] = {
    {"document-new", "document-new"},                    // new book
    {"document-open", "document-open"},                  // import
    {"document-save-as", "document-save-as"},            // export
    {"internet-web-browser", "internet-web-browser"},    // add a Web page
    {"applications-office", "applications-office"},      // new document
    {"document-print", "document-print"},                // print
    {"user-trash", "user-trash"},                        // trash
    {"system-search", "system-search"},                  // index
    {"applications-graphics", "applications-graphics"},  // highlighter
    {"accessories-text-editor", "accessories-text-editor"},  // sticker
    {"emblem-favorite", "emblem-favorite"},                  // keyword sticker
    {"network-offline", "network-idle"},                     // online or offline
    {"network-offline", "network-idle"},                     // online or offline
    {"user-home", "user-home"},                              // library
    {"x-office-address-book", "x-office-address-book"},      // book stand
    {"x-office-document", "x-office-document"},              // open book
    {"text-html", "text-html"},                              // page on its own
    {"mail-message-new", "mail-message-new"},                // send
    {"network-server", "network-server"},                    // publish
};

// A light framed square (warm when checked) with the theme picture in its middle, blended onto it. The colours are
// the four frame colours, then a cube of 6 x 6 x 6 colours the picture is matched to.
// A disabled button is flat grey with its picture in light greys, so the user still sees which command it is.
Picture iconButton(int size, const char* icon, bool checked, bool disabled = false) {
  const uint32_t body = disabled ? 0xC4C9CEu : checked ? 0xF2D98Cu : 0xDCE3EBu;
  std::vector<uint32_t> colours = {PANEL_BACKGROUND_COLOUR, body, disabled ? 0x8C939Au : checked ? 0x8A6A20u : kOutline,
                                   0xFFFFFF};
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) colours.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
  Picture p(size, size, colours);
  p.fill(1, 1, size - 1, size - 1, 2);
  p.fill(2, 2, size - 2, size - 2, 1);
  const int iconSize = size >= 32 ? 32 : 16;
  ThemeIcon theme(icon, iconSize);
  if (!theme.surface) return panelButton(size, 0, checked);
  cairo_surface_flush(theme.surface);
  const unsigned char* data = cairo_image_surface_get_data(theme.surface);
  const int stride = cairo_image_surface_get_stride(theme.surface);
  const int left = (size - iconSize) / 2, top = (size - iconSize) / 2;
  const int br = int(body >> 16 & 0xFF), bg = int(body >> 8 & 0xFF), bb = int(body & 0xFF);
  for (int y = 0; y < iconSize; ++y)
    for (int x = 0; x < iconSize; ++x) {
      uint32_t argb;
      memcpy(&argb, data + y * stride + x * 4, 4);
      const int a = int(argb >> 24);
      if (a < 24) continue;
      // Premultiplied: the picture's colour plus the body's share of what it lets through.
      const int r = int(argb >> 16 & 0xFF) + br * (255 - a) / 255, g = int(argb >> 8 & 0xFF) + bg * (255 - a) / 255,
                b = int(argb & 0xFF) + bb * (255 - a) / 255;
      auto level = [](int v) { return (std::min(v, 255) + 25) / 51; };
      if (disabled) {
        // Its brightness only, raised halfway to the body's.
        const int grey = ((r * 30 + g * 59 + b * 11) / 100 + 0xC4) / 2;
        p.set(left + x, top + y, uint8_t(4 + level(grey) * 43));
        continue;
      }
      p.set(left + x, top + y, uint8_t(4 + level(r) * 36 + level(g) * 6 + level(b)));
    }
  return p;
}

Picture smallButton(int index, bool checked) {
  if (gIconTheme.empty()) return panelButton(PANEL_SMALL_SIZE, index, checked);
  return iconButton(PANEL_SMALL_SIZE, checked ? kSmallIcons[index].checked : kSmallIcons[index].normal, checked);
}
Picture pageButton(int index, bool checked) {
  if (gIconTheme.empty()) return panelButton(PANEL_PAGE_SIZE, index, checked);
  return iconButton(PANEL_PAGE_SIZE, checked ? kPageIcons[index].checked : kPageIcons[index].normal, checked);
}

Picture panelDisabled(int size) {
  Picture p(size, size, {PANEL_BACKGROUND_COLOUR, 0x8C939A, 0x5A6068});
  p.fill(1, 1, size - 1, size - 1, 2);
  p.fill(2, 2, size - 2, size - 2, 1);
  return p;
}

Picture smallDisabled(int index) {
  if (gIconTheme.empty()) return panelDisabled(PANEL_SMALL_SIZE);
  return iconButton(PANEL_SMALL_SIZE, kSmallIcons[index].normal, false, true);
}
Picture pageDisabled(int index) {
  if (gIconTheme.empty()) return panelDisabled(PANEL_PAGE_SIZE);
  return iconButton(PANEL_PAGE_SIZE, kPageIcons[index].normal, false, true);
}

// The full trash: the trash button's picture with a white band across it.
Picture trashFull(int size) {
  if (!gIconTheme.empty()) return iconButton(size, "user-trash-full", false);
  Picture p = panelButton(size, 6, false);
  p.fill(2, size / 2 - 3, size - 2, size / 2 + 3, 3);
  return p;
}

// The index pagelets' option boxes: a white square in a dark frame, a dark tick in it when checked.
Picture checkBox(int size, bool checked) {
  Picture p(size, size, {0xFFFFFF, kOutline});
  p.fill(0, 0, size, 1, 1), p.fill(0, size - 1, size, size, 1), p.fill(0, 0, 1, size, 1), p.fill(size - 1, 0, size, size, 1);
  if (!checked) return p;
  // The tick: down from the left third to the bottom third, then up to the top right.
  const int low = size - 4, turn = size / 3 + 1;
  for (int x = 3; x <= turn; ++x) p.fill(x, low - (turn - x) - 1, x + 1, low - (turn - x) + 1, 1);
  for (int x = turn + 1; x < size - 3; ++x) p.fill(x, low - (x - turn) - 1, x + 1, low - (x - turn) + 1, 1);
  return p;
}

// The tables of contents' icons: a chapter closed and open, a page, a page's annotations, an unused one, the
// overlay of deleted or hidden rows, a group of pages closed and open.
Picture tocIcon(int id) {
  Picture p(16, 16, {0, kOutline, 0xE8C35A, 0xFFFFFF, 0xF2D64B, 0xC83232, 0x5A8FC8});
  switch (id) {
    case IDI_TOC_CHAPTER:
    case IDI_TOC_GROUP:
      p.fill(1, 4, 15, 14, 1), p.fill(2, 5, 14, 13, id == IDI_TOC_GROUP ? 6 : 2), p.fill(1, 2, 7, 4, 1);
      break;
    case IDI_TOC_CHAPTER_OPEN:
    case IDI_TOC_GROUP_OPEN:
      p.fill(1, 4, 15, 14, 1), p.fill(2, 5, 14, 13, 3), p.fill(3, 8, 15, 14, id == IDI_TOC_GROUP_OPEN ? 6 : 2);
      break;
    case IDI_TOC_PAGE:
    case IDI_TOC_UNUSED:
      p.fill(3, 1, 13, 15, 1), p.fill(4, 2, 12, 14, 3);
      for (int y = 4; y < 13; y += 2) p.fill(5, y, 11, y + 1, 1);
      break;
    case IDI_TOC_ANNOTATIONS: p.fill(2, 2, 14, 14, 1), p.fill(3, 3, 13, 13, 4); break;
    case IDI_TOC_OVERLAY:
      for (int i = 0; i < 6; ++i) p.fill(i, 10 + i, i + 1, 11 + i, 5), p.fill(5 - i, 10 + i, 6 - i, 11 + i, 5);
      break;
    default: break;
  }
  return p;
}

// A chapter tab's end: its colour with the outer top corner cut off in the key colour; drawn mirrored for the
// right column and for the bottom end.
Picture tabCap(uint32_t colour, uint32_t key) {
  Picture p(HITECH_TAB_WIDTH, HITECH_TAB_CAP_HEIGHT, {colour, key});
  for (int y = 0; y < HITECH_TAB_CAP_HEIGHT; ++y)
    for (int x = 0; x + y < HITECH_TAB_CAP_HEIGHT - 1; ++x) p.set(x, y, 1);
  return p;
}

const uint32_t kTabColours[HITECH_TAB_STYLES] = {0xC84040, 0x40A050, 0x4070C8, 0xD8A030};
constexpr uint32_t kSummaryTabColour = 0x404858;

bool writeTabs(const std::string& folder) {
  auto name = [&](int id) { return folder + "/" + std::to_string(id) + ".bmp"; };
  bool ok = true;
  for (int k = 0; k < HITECH_TAB_STYLES; ++k) {
    const int base = IDB_HITECH_TAB_BASE + 3 * k;
    ok &= write(name(base), tabCap(kTabColours[k], HITECH_TAB_KEY));
    ok &= write(name(base + 1), plain(HITECH_TAB_WIDTH, 16, kTabColours[k]));
    ok &= write(name(base + 2), plain(HITECH_TAB_STRIP_WIDTH, 64, kTabColours[k]));
  }
  ok &= write(name(IDB_HITECH_TABS_CAP), tabCap(kSummaryTabColour, HITECH_TABS_KEY));
  ok &= write(name(IDB_HITECH_TABS_BODY), plain(HITECH_TAB_WIDTH, 16, kSummaryTabColour));
  ok &= write(name(IDB_HITECH_TABS_STRIP), plain(HITECH_TAB_STRIP_WIDTH, 64, kSummaryTabColour));
  return ok;
}

// The wizards' band: a dark blue column lightening downwards, with a row of book spines standing on a shelf.
Picture wizardPage() {
  std::vector<uint32_t> colours;
  for (int i = 0; i < 8; ++i) colours.push_back(0x203050 + 0x080808 * uint32_t(i));
  for (const StyleColours& style : kStyles) colours.push_back(style.body);
  colours.push_back(0xC8A060);  // the shelf
  Picture p(WIZARD_PAGE_WIDTH, WIZARD_PAGE_HEIGHT, colours);
  for (int y = 0; y < WIZARD_PAGE_HEIGHT; ++y) p.fill(0, y, WIZARD_PAGE_WIDTH, y + 1, uint8_t(y * 8 / WIZARD_PAGE_HEIGHT));
  const int shelf = WIZARD_PAGE_HEIGHT - 40;
  p.fill(8, shelf, WIZARD_PAGE_WIDTH - 8, shelf + 6, 16);
  int x = 14;
  for (int i = 0; i < 8 && x < WIZARD_PAGE_WIDTH - 20; ++i) {
    const int width = 9 + (i * 5) % 6, height = 50 + (i * 17) % 30;
    p.fill(x, shelf - height, x + width, shelf, uint8_t(8 + (i + 4) % 8));
    x += width + 2;
  }
  return p;
}

// A wizard kind's badge: a round mark of the kind's colour with a white sign (arrow in, arrow out, a square, an
// envelope's fold, a globe's rings).
Picture wizardBadge(uint32_t colour, int sign) {
  const int n = WIZARD_BADGE_SIZE;
  Picture p(n, n, {0x203050, colour, 0xFFFFFF});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int dx = 2 * x + 1 - n, dy = 2 * y + 1 - n;
      if (dx * dx + dy * dy <= (n - 4) * (n - 4)) p.set(x, y, 1);
    }
  const int c = n / 2;
  switch (sign) {
    case 0:  // import: an arrow down
    case 1:  // export: an arrow up
      p.fill(c - 3, 12, c + 3, n - 12, 2);
      for (int i = 0; i < 8; ++i) {
        const int y = sign == 0 ? n - 14 - i : 14 + i;
        p.fill(c - 8 + i, y, c + 8 - i, y + 1, 2);
      }
      break;
    case 2: p.fill(c - 10, c - 10, c + 10, c + 10, 2); p.fill(c - 7, c - 7, c + 7, c + 7, 1); break;
    case 3:
      p.fill(c - 12, c - 8, c + 12, c + 9, 2);
      for (int i = 0; i < 9; ++i) p.fill(c - 12 + i, c - 8 + i, c + 12 - i, c - 7 + i, 1);
      break;
    default:
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const int dx = x - c, dy = y - c, r = dx * dx + dy * dy;
          if ((r >= 120 && r <= 150) || (dx >= -1 && dx <= 0 && r <= 150) || (dy >= -1 && dy <= 0 && r <= 150)) p.set(x, y, 2);
        }
  }
  return p;
}

bool writeLook(const std::string& folder) {
  bool ok = true;
  for (int id : {IDI_TOC_CHAPTER, IDI_TOC_CHAPTER_OPEN, IDI_TOC_PAGE, IDI_TOC_ANNOTATIONS, IDI_TOC_UNUSED,
                 IDI_TOC_OVERLAY, IDI_TOC_GROUP, IDI_TOC_GROUP_OPEN})
    ok &= writeIcon(folder + "/" + std::to_string(id) + ".ico", tocIcon(id));
  auto name = [&](int id) { return folder + "/" + std::to_string(id) + ".bmp"; };
  for (int i = 0; i < HITECH_USER_STYLES + HITECH_SYSTEM_STYLES; ++i) {
    const int closedWidth = i < HITECH_SYSTEM_STYLES ? HITECH_SYSTEM_CLOSED_WIDTH : HITECH_CLOSED_WIDTH;
    ok &= write(name(IDB_HITECH_CLOSED_BASE + i), closedBook(closedWidth, HITECH_CLOSED_HEIGHT, kStyles[i]));
    ok &= write(name(IDB_HITECH_CLOSED_MASK_BASE + i), mask(closedWidth, HITECH_CLOSED_HEIGHT));
    ok &= write(name(IDB_HITECH_OPENED_BASE + i), openedBook(HITECH_OPENED_WIDTH, HITECH_OPENED_HEIGHT, kStyles[i]));
    ok &= write(name(IDB_HITECH_OPENED_MASK_BASE + i), mask(HITECH_OPENED_WIDTH, HITECH_OPENED_HEIGHT));
  }
  for (int c = 0; c < 5; ++c) {
    ok &= write(name(IDB_HITECH_HIGHLIGHTER_BASE + c), colourMark(kHighlighters[c]));
    ok &= write(name(IDB_HITECH_STICKER_BASE + c), colourMark(kStickers[c]));
  }
  ok &= write(name(IDB_SCROLLING_BACKGROUND), scrollingBackground());
  ok &= write(name(IDB_PANEL_BACKGROUND),
              Picture(PANEL_BACKGROUND_WIDTH, PANEL_BACKGROUND_HEIGHT, {PANEL_BACKGROUND_COLOUR}));
  for (int i = 0; i < PANEL_SMALL_BUTTONS; ++i) {
    ok &= write(name(IDB_PANEL_SMALL_BASE + i), smallButton(i, false));
    ok &= write(name(IDB_PANEL_SMALL_CHECKED_BASE + i), smallButton(i, true));
    ok &= write(name(IDB_PANEL_SMALL_DISABLED_BASE + i), smallDisabled(i));
  }
  ok &= write(name(IDB_PANEL_SMALL_DISABLED), panelDisabled(PANEL_SMALL_SIZE));
  for (int i = 0; i < PANEL_PAGE_BUTTONS; ++i) {
    ok &= write(name(IDB_PANEL_PAGE_BASE + i), pageButton(i, false));
    ok &= write(name(IDB_PANEL_PAGE_CHECKED_BASE + i), pageButton(i, true));
    ok &= write(name(IDB_PANEL_PAGE_DISABLED_BASE + i), pageDisabled(i));
  }
  ok &= write(name(IDB_PANEL_PAGE_DISABLED), panelDisabled(PANEL_PAGE_SIZE));
  ok &= write(name(IDB_PANEL_TRASH_FULL), trashFull(PANEL_PAGE_SIZE));
  ok &= write(name(IDB_TOC_NO_ANNOTATIONS), panelDisabled(PANEL_PAGE_SIZE));
  ok &= write(name(IDB_TOC_NO_ANNOTATIONS_2), panelDisabled(PANEL_PAGE_SIZE));
  ok &= write(name(IDB_HITECH_SYSTEM_SHELF),
              plain(HITECH_PANEL_SHELF_WIDTH, HITECH_PANEL_SHELF_HEIGHT, HITECH_SYSTEM_SHELF_COLOUR));
  ok &= write(name(IDB_HITECH_LAST_BOOKS_SHELF),
              plain(HITECH_PANEL_SHELF_WIDTH, HITECH_PANEL_SHELF_HEIGHT, HITECH_LAST_BOOKS_SHELF_COLOUR));
  ok &= write(name(IDB_HITECH_POSTIT_CLOSE), closeCross());
  ok &= write(name(IDB_HITECH_POSTIT_GRIP), resizeGrip());
  ok &= write(name(IDB_HITECH_LIBRARY), library());
  ok &= write(name(IDB_HITECH_SELECTOR), plain(HITECH_SELECTOR_WIDTH, HITECH_SELECTOR_HEIGHT, 0x404858));
  for (int i = 0; i < 3; ++i) {
    ok &= write(name(IDB_HITECH_PLATE_BASE + i), plain(HITECH_PLATE_WIDTH, HITECH_PLATE_HEIGHT, kPlates[i]));
    ok &= write(name(IDB_HITECH_CASE_BUTTON_BASE + i),
                plain(HITECH_CASE_BUTTON_WIDTH, HITECH_CASE_BUTTON_HEIGHT, kCaseButtons[i]));
  }
  for (int i = 0; i < HITECH_SHELF_PLATES; ++i)
    ok &= write(name(IDB_HITECH_SHELF_PLATE_BASE + i),
                plain(HITECH_SHELF_PLATE_WIDTH, HITECH_SHELF_PLATE_HEIGHT, kShelfPlates[i]));
  // The web pagelet's tool-bar pictures, its sticker drag images with their mask and the search pane's buttons.
  for (int id : {21526, 21527, 21528, 21529, 21530, 21531, 21566, 21567, 21568, 21569, 21587, 21588})
    ok &= write(name(id), panelButton(PANEL_PAGE_SIZE, id % PANEL_PAGE_BUTTONS, id % 2 == 1));
  for (int hue = 0; hue < 4; ++hue) ok &= write(name(21392 + hue), colourMark(kStickers[hue]));
  ok &= write(name(21396), mask(HITECH_FILTER_SIZE, HITECH_FILTER_SIZE));
  // The wizards' band and the badges of their kinds.
  ok &= write(name(IDB_WIZARD_PAGE), wizardPage());
  ok &= write(name(IDB_WIZARD_IMPORT), wizardBadge(0x2A9D8F, 0));
  ok &= write(name(IDB_WIZARD_EXPORT), wizardBadge(0xB5562B, 1));
  ok &= write(name(IDB_WIZARD_PROPERTIES), wizardBadge(0x3A6EA5, 2));
  ok &= write(name(IDB_WIZARD_SEND), wizardBadge(0xC9A227, 3));
  ok &= write(name(IDB_WIZARD_PUBLISH), wizardBadge(0x6A4C93, 4));
  ok &= write(name(IDB_PUBLISH_LINK), gIconTheme.empty() ? wizardBadge(0x3A6EA5, 4)
                                                         : iconButton(WIZARD_BADGE_SIZE, "internet-web-browser", false));
  for (int i = 0; i < 5; ++i) ok &= write(name(21620 + i), panelButton(PANEL_SMALL_SIZE, i, false));
  // The index pagelets' option boxes, unchecked and checked.
  ok &= write(name(21625), checkBox(INDEX_SEARCH_BOX_SIZE, false));
  ok &= write(name(21626), checkBox(INDEX_SEARCH_BOX_SIZE, true));
  ok &= write(name(IDB_HITECH_BOOK_BACKGROUND), plain(HITECH_BOOK_WIDTH, HITECH_BOOK_BAND_HEIGHT, 0x3A3026));
  ok &= write(name(IDB_HITECH_BOOKSTAND_BACKGROUND), plain(HITECH_BOOK_WIDTH, HITECH_BOOK_HEIGHT, 0x2E3440));
  ok &= write(name(IDB_HITECH_ARROW_PREVIOUS), plain(HITECH_ARROW_WIDTH, HITECH_ARROW_HEIGHT, 0x7090B0));
  ok &= write(name(IDB_HITECH_ARROW_NEXT), plain(HITECH_ARROW_WIDTH, HITECH_ARROW_HEIGHT, 0xB09070));
  ok &= write(name(IDB_HITECH_PAGE_TOP), plain(64, HITECH_PAGE_TOP_HEIGHT, 0xD8D0C0));
  ok &= write(name(IDB_HITECH_PAGE_BACKGROUND), plain(64, 64, 0xF4F0E8));
  ok &= write(name(IDB_HITECH_PAGE_SELECTED_TITLE), plain(64, 28, 0xF0C850));
  ok &= write(name(IDB_HITECH_BINDER_WRITABLE), plain(HITECH_BINDER_WIDTH, 64, 0x508040));
  ok &= write(name(IDB_HITECH_BINDER_PROTECTED), plain(HITECH_BINDER_WIDTH, 64, 0x904040));
  ok &= write(name(IDB_HITECH_BINDER_OTHER), plain(HITECH_BINDER_WIDTH, 64, 0x606060));
  ok &= write(name(IDB_HITECH_BINDER_BUTTON_ON),
              plain(HITECH_BINDER_BUTTON_SIZE, HITECH_BINDER_BUTTON_SIZE, 0xE0E0E0));
  ok &= write(name(IDB_HITECH_BINDER_BUTTON_OFF),
              plain(HITECH_BINDER_BUTTON_SIZE, HITECH_BINDER_BUTTON_SIZE, 0x808080));
  ok &= writeTabs(folder);
  return ok;
}

// The program's small system icons: a shortcut's arrow (a white box, a black arrow pointing up right) and an empty
// one standing for the icons nobody draws.
Picture shortcutArrow() {
  Picture p(16, 16, {0, 0xFFFFFF, 0x000000});
  p.fill(0, 6, 10, 16, 1);
  p.fill(2, 8, 8, 14, 2);
  p.fill(3, 9, 7, 13, 1);
  p.fill(4, 10, 8, 12, 2);
  p.fill(6, 8, 8, 12, 2);
  return p;
}

bool writeSystemIcons(const std::string& folder) {
  return writeIcon(folder + "/ShortcutArrow.ico", shortcutArrow()) && writeIcon(folder + "/Empty.ico", Picture(16, 16, {0}));
}

// The tool-box pictures of the index and thesaurus pagelet classes, 16 x 15 on grey: a magnifier over a page of
// lines, and over three book spines.
void magnifier(Picture& p) {
  for (int y = 1; y <= 7; ++y)
    for (int x = 6; x <= 12; ++x) {
      const int dx = x - 9, dy = y - 4, d = dx * dx + dy * dy;
      if (d <= 9 && d >= 5) p.set(x, y, 1);
      else if (d < 5) p.set(x, y, 4);
    }
  for (int i = 0; i < 4; ++i) p.fill(11 + i, 7 + i, 13 + i, 8 + i, 1);
}

Picture indexToolbox() {
  Picture p(16, 15, {0xC0C0C0, 0x000000, 0xFFFFFF, 0x808080, 0xE0F0FF});
  p.fill(1, 1, 10, 14, 1), p.fill(2, 2, 9, 13, 2);
  for (int y = 4; y < 12; y += 2) p.fill(3, y, 8, y + 1, 3);
  magnifier(p);
  return p;
}

Picture thesaurusToolbox() {
  Picture p(16, 15, {0xC0C0C0, 0x000000, 0x3A6EA5, 0x2A9D8F, 0xE0F0FF, 0xB5562B});
  p.fill(1, 3, 4, 14, 2), p.fill(4, 2, 7, 14, 3), p.fill(7, 4, 10, 14, 5);
  magnifier(p);
  return p;
}

bool writePageletToolbox(const std::string& folder) {
  return write(folder + "/Index.bmp", indexToolbox()) && write(folder + "/Thesaurus.bmp", thesaurusToolbox());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return writeLook(argv[1]) ? 0 : 1;
  if (argc == 4 && !strcmp(argv[2], "--icons")) {
    gIconTheme = argv[3];
    return writeLook(argv[1]) ? 0 : 1;
  }
  if (argc == 3 && !strcmp(argv[1], "--system-icons")) return writeSystemIcons(argv[2]) ? 0 : 1;
  if (argc == 3 && !strcmp(argv[1], "--pagelet-toolbox")) return writePageletToolbox(argv[2]) ? 0 : 1;
  if (argc == 6 && !strcmp(argv[1], "--plain")) {
    Picture p(atoi(argv[3]), atoi(argv[4]), {uint32_t(strtoul(argv[5], nullptr, 16))});
    return write(argv[2], p) ? 0 : 1;
  }
  if (argc == 5 && !strcmp(argv[1], "--quadrants")) {
    const int w = atoi(argv[3]), h = atoi(argv[4]);
    Picture p(w, h, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    p.fill(w / 2, 0, w, h / 2, 1);
    p.fill(0, h / 2, w / 2, h, 2);
    p.fill(w / 2, h / 2, w, h, 3);
    return write(argv[2], p) ? 0 : 1;
  }
  fprintf(stderr, "usage: %s <folder> [--icons <theme>] | --system-icons <folder> | --pagelet-toolbox <folder> | --plain <file> <w> <h> <rrggbb> | --quadrants <file> <w> <h>\n", argv[0]);
  return 2;
}
