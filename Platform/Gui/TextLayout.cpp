// Fonts and text on Pango: faces through fontconfig, the height sign rule, metrics, TextOut, ExtTextOut and DrawText's layout.
#include <strings.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Platform/Gui/GdiCore.h"

namespace tomelo::gdi {
namespace {

// Turns a DC's LOGFONT into a Pango description with pixel metrics, then measures, breaks and
// draws text with it. Drawing and measuring calls take the GDI lock, let resolveFont fill a
// FontSpec, and work in device pixels, mapping results back to logical units. TextOut and
// ExtTextOut go through textOut, DrawText through drawText, and both end in drawRun. Families,
// height ratios and metrics are cached in one shared state that depends on this flag, so
// setDeterministicText empties the caches whenever it sets it.
bool gDeterministic = false;
constexpr const char* kFixedFace = "DejaVu Sans";

// Whole device pixels, as cached per description; a requested character width is applied to a
// FontSpec's copy, not to the cached entry.
struct Metrics {
  int ascent = 0, descent = 0, em = 0, avgWidth = 0, maxWidth = 0;
};

struct TextState {
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;  // for measuring, in device pixels
  std::map<std::string, Metrics> metrics;
  std::map<std::string, double> cellRatio;  // (ascent + descent) / em of a family
  std::map<std::string, std::string> families;
};

TextState& text() {
  // Allocated once and not deleted, so the caches remain usable by code that runs during static
  // destruction.
  static TextState* t = new TextState;
  return *t;
}

// The caller destroys the result. Metric hinting rounds advances to whole pixels, which suits a
// screen, so it is switched off for vector output.
cairo_font_options_t* fontOptions(bool vector) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, gDeterministic ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, gDeterministic ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(o, vector ? CAIRO_HINT_METRICS_OFF : CAIRO_HINT_METRICS_ON);
  return o;
}

// Creates the font map and context on first use. The context carries font options that depend on
// the deterministic flag, so it has to be dropped when the flag changes; the font map can stay.
PangoContext* measuring() {
  TextState& t = text();
  if (!t.fontMap) t.fontMap = pango_cairo_font_map_new();
  if (!t.context) {
    t.context = pango_font_map_create_context(t.fontMap);
    cairo_font_options_t* o = fontOptions(false);
    pango_cairo_context_set_font_options(t.context, o);
    cairo_font_options_destroy(o);
    pango_cairo_context_set_resolution(t.context, 96);
  }
  return t.context;
}

// Lists the fonts that carry this family name instead of asking for the best match, because a
// match would also return a substitute and so could not tell whether the face exists.
bool installed(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(nullptr, p, os);
  bool found = fs && fs->nfont > 0;
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(p);
  return found;
}

// The installed family that stands for a face name of the Windows world.
std::string familyOf(const LOGFONT& lf) {
  // Returns ahead of the cache, so the fixed face applies to whatever name was asked for.
  if (gDeterministic) return kFixedFace;
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  TextState& t = text();
  // Pitch and family bits belong in the key because they decide the fallback: the same unknown
  // face can end as serif in one font and monospace in another.
  std::string key = face + "|" + std::to_string(lf.lfPitchAndFamily);
  if (auto it = t.families.find(key); it != t.families.end()) return it->second;
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ms sans serif", "sans-serif"}, {"ms shell dlg", "sans-serif"}, {"ms shell dlg 2", "sans-serif"},
      {"arial", "sans-serif"},         {"helvetica", "sans-serif"},    {"tahoma", "sans-serif"},
      {"verdana", "sans-serif"},       {"system", "sans-serif"},       {"microsoft sans serif", "sans-serif"},
      {"times new roman", "serif"},    {"times", "serif"},             {"ms serif", "serif"},
      {"courier new", "monospace"},    {"courier", "monospace"},       {"fixedsys", "monospace"},
      {"terminal", "monospace"},       {"lucida console", "monospace"}};
  std::string lower;
  for (char c : face) lower += char(tolower(static_cast<unsigned char>(c)));
  std::string family;
  // An installed face wins over its alias, so "Arial" is replaced by sans-serif just where it is
  // missing.
  if (!face.empty() && installed(face)) family = face;
  for (const auto& [from, to] : kAliases)
    if (family.empty() && lower == from) family = to;
  if (family.empty()) {
    // With neither a face nor an alias, the high four bits (family) and the low two (pitch)
    // choose. FF_ROMAN is tested first, so it wins even with a fixed pitch.
    int ff = lf.lfPitchAndFamily & 0xF0;
    if (ff == FF_ROMAN) family = "serif";
    else if (ff == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) family = "monospace";
    else family = "sans-serif";
  }
  t.families[key] = family;
  return family;
}

// The caller frees the description. The size is absolute, in device pixels, so the context's 96
// dpi does not scale it again.
PangoFontDescription* describe(const std::string& family, double emPixels, const LOGFONT& lf) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_absolute_size(d, std::max(1.0, emPixels) * PANGO_SCALE);
  // Weight 0 means "don't care" and becomes 400; other values are held within 100 to 1000.
  int weight = lf.lfWeight <= 0 ? 400 : std::clamp(int(lf.lfWeight), 100, 1000);
  pango_font_description_set_weight(d, PangoWeight(weight));
  pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Gives the cell height for one pixel of em, which resolveFont needs to turn a cell height back
// into an em size.
double cellRatio(const std::string& family, const LOGFONT& lf) {
  TextState& t = text();
  std::string key = family + "|" + std::to_string(lf.lfWeight) + "|" + std::to_string(lf.lfItalic);
  if (auto it = t.cellRatio.find(key); it != t.cellRatio.end()) return it->second;
  // Measuring at 1000 pixels keeps the rounding of hinted metrics small against the ratio.
  PangoFontDescription* d = describe(family, 1000, lf);
  PangoFontMetrics* m = pango_context_get_metrics(measuring(), d, nullptr);
  double ratio = double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE / 1000.0;
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  // resolveFont divides by this value, so a font that reports no height must not yield zero.
  if (ratio <= 0) ratio = 1.2;
  t.cellRatio[key] = ratio;
  return ratio;
}

}  // namespace

// A font as a DC draws it: the description in device pixels and its metrics.
struct FontSpec {
  // Owned and freed by the destructor. A plain copy of a FontSpec would free it twice, so specs
  // are passed by reference and a second one needs its own copy of the description.
  PangoFontDescription* desc = nullptr;
  LOGFONT lf{};
  Metrics m;
  double angle = 0;   // radians, counter-clockwise
  double xScale = 1;  // a font given a width is drawn wider or narrower than its own
  ~FontSpec() {
    if (desc) pango_font_description_free(desc);
  }
};

namespace {

// The height sign rule: negative heights give the em size, positive ones the cell height
// (ascent plus descent), zero a cell of 16 pixels. Heights are in the DC's logical units.
void resolveFont(const Dc& dc, FontSpec& spec) {
  Font* f = findFont(dc.s.font);
  // Without a font the zeroed LOGFONT still resolves: no face name, a cell of 16 pixels and normal
  // weight.
  spec.lf = f ? f->lf : LOGFONT{};
  std::string family = familyOf(spec.lf);
  LONG h = spec.lf.lfHeight;
  double em;
  if (h < 0) {
    em = lengthToDeviceY(dc.s, -h);
  } else {
    double cell = h == 0 ? 16 : lengthToDeviceY(dc.s, h);
    // A cell of 16 pixels with a ratio of 1.2 gives 13.33, so an em of 13.
    em = std::round(cell / cellRatio(family, spec.lf));
  }
  if (em < 1) em = 1;
  // "MS Sans Serif" is a bitmap face whose smallest size is 8 points: smaller requests get that size.
  if (strncasecmp(spec.lf.lfFaceName, "MS Sans Serif", LF_FACESIZE) == 0) {
    // The minimum is in the device's own pixels: 8 points are 11 pixels at 96 dpi and 67 on a 600
    // dpi printer.
    const int dpi = dc.kind == DcKind::Printer || dc.kind == DcKind::Info ? dc.logPixels : 96;
    em = std::max(em, std::round(8.0 * dpi / 72.0));
  }
  spec.desc = describe(family, em, spec.lf);
  // Escapement counts tenths of a degree, so 900 is a quarter turn counter-clockwise.
  spec.angle = spec.lf.lfEscapement / 10.0 * M_PI / 180.0;
  TextState& t = text();
  // The description's text form names family, style, weight and size, all that the measured
  // metrics depend on besides the deterministic flag.
  char* s = pango_font_description_to_string(spec.desc);
  std::string key = s;
  g_free(s);
  // The average character width a LOGFONT asks for stretches the glyphs horizontally.
  auto widen = [&] {
    // The sign of lfWidth is ignored and 0 keeps the font's own width. With an average width of 6
    // and a request for 9, xScale becomes 1.5 and a maximum of 14 becomes 21.
    LONG want = spec.lf.lfWidth ? lengthToDeviceX(dc.s, std::abs(spec.lf.lfWidth)) : 0;
    if (want <= 0 || spec.m.avgWidth <= 0) return;
    spec.xScale = double(want) / spec.m.avgWidth;
    spec.m.avgWidth = want;
    spec.m.maxWidth = int(std::lround(spec.m.maxWidth * spec.xScale));
  };
  if (auto it = t.metrics.find(key); it != t.metrics.end()) {
    // The cached metrics are unstretched because the key does not contain lfWidth, so a hit has to
    // be widened as well.
    spec.m = it->second;
    widen();
    return;
  }
  PangoFontMetrics* m = pango_context_get_metrics(measuring(), spec.desc, nullptr);
  Metrics out;
  // Ascent and descent are rounded up separately, so the cell is a whole number of pixels and not
  // smaller than the font's own measure.
  out.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
  out.descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
  out.em = int(em);
  out.avgWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
  pango_font_metrics_unref(m);
  PangoLayout* l = pango_layout_new(measuring());
  pango_layout_set_font_description(l, spec.desc);
  // The width of "W" stands in for the widest character, a figure the Pango metrics do not offer.
  pango_layout_set_text(l, "W", 1);
  int w, hh;
  pango_layout_get_pixel_size(l, &w, &hh);
  g_object_unref(l);
  out.maxWidth = w;
  // Stored before widen() runs, otherwise one font's stretching would leak into others that share
  // the description.
  t.metrics[key] = out;
  spec.m = out;
  widen();
}

// The caller unrefs the layout. underlineAt is a byte offset into s, and -1 asks for no single
// underlined character.
PangoLayout* layoutOf(PangoContext* ctx, const FontSpec& spec, const std::string& s, int underlineAt = -1) {
  PangoLayout* l = pango_layout_new(ctx);
  pango_layout_set_font_description(l, spec.desc);
  pango_layout_set_text(l, s.data(), int(s.size()));
  // Keeps line breaks inside the text from starting new lines, since a run is one line to the
  // callers.
  pango_layout_set_single_paragraph_mode(l, TRUE);
  PangoAttrList* attrs = pango_attr_list_new();
  if (spec.lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (spec.lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  if (underlineAt >= 0 && size_t(underlineAt) < s.size()) {
    PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    a->start_index = guint(underlineAt);
    // The range ends at the next character, not the next byte, so a two-byte letter is underlined
    // whole.
    const char* next = g_utf8_next_char(s.data() + underlineAt);
    a->end_index = guint(next - s.data());
    pango_attr_list_insert(attrs, a);
  }
  pango_layout_set_attributes(l, attrs);
  pango_attr_list_unref(attrs);
  return l;
}

int widthOf(const FontSpec& spec, const std::string& s) {
  if (s.empty()) return 0;
  PangoLayout* l = layoutOf(measuring(), spec, s);
  int w, h;
  pango_layout_get_pixel_size(l, &w, &h);
  g_object_unref(l);
  // The layout is measured unstretched and then scaled, matching drawRun, which stretches the same
  // layout with cairo_scale.
  return spec.xScale == 1 ? w : int(std::lround(w * spec.xScale));
}

// A negative length means the text ends at its NUL. Invalid sequences are replaced, because Pango
// and the character stepping in this code require valid UTF-8.
std::string validUtf8(const char* text, int length) {
  std::string s(text, length < 0 ? strlen(text) : size_t(length));
  if (g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return s;
  gchar* fixed = g_utf8_make_valid(s.data(), gssize(s.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// Draws one run with its top-left corner (before rotation) at device (x, y).
void drawRun(Dc& dc, const FontSpec& spec, double x, double y, const std::string& s, int underlineAt, bool opaque) {
  int width = widthOf(spec, s);
  int height = spec.m.ascent + spec.m.descent;
  // Device y grows downwards, so the sine terms turn the cell counter-clockwise: at 90 degrees the
  // right end of the run lies above its start.
  double c = std::cos(spec.angle), sn = std::sin(spec.angle);
  // Bounds of the rotated cell, with room for overhangs.
  double xs[4] = {0, double(width), double(width), 0}, ys[4] = {0, 0, double(height), double(height)};
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (int i = 0; i < 4; ++i) {
    double px = x + xs[i] * c + ys[i] * sn, py = y - xs[i] * sn + ys[i] * c;
    minX = std::min(minX, px), maxX = std::max(maxX, px), minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  // Slanted or overhanging glyphs can leave the cell; an em of 11 gives a margin of 5 + 2 = 7
  // pixels on each side.
  int pad = spec.m.em / 2 + 2;
  RECT bounds{int(std::floor(minX)) - pad, int(std::floor(minY)) - pad, int(std::ceil(maxX)) + pad, int(std::ceil(maxY)) + pad};
  auto frame = [&](cairo_t* cr) {
    cairo_translate(cr, x, y);
    // Cairo turns clockwise for positive angles when y points down, hence the minus sign.
    cairo_rotate(cr, -spec.angle);
  };
  // The background goes first, since painted later it would cover the glyphs.
  if (opaque) {
    Paint bk = paintOfColor(pixelOf(resolveColor(dc, dc.s.bkColor)));
    paintShape(dc, bounds, bk, R2_COPYPEN, [&](cairo_t* cr) {
      frame(cr);
      cairo_rectangle(cr, 0, 0, width, height);
      cairo_fill(cr);
    });
  }
  if (s.empty()) return;
  Paint ink = paintOfColor(pixelOf(resolveColor(dc, dc.s.textColor)));
  bool vector = isVector(dc);
  paintShape(
      dc, bounds, ink, R2_COPYPEN,
      [&](cairo_t* cr) {
        frame(cr);
        cairo_font_options_t* o = fontOptions(vector);
        // Drawing uses a context of its own, so options meant for this target do not reach the
        // shared measuring context. The font map exists by now, as widthOf has measured this run.
        PangoContext* ctx = pango_font_map_create_context(text().fontMap);
        pango_cairo_context_set_font_options(ctx, o);
        pango_cairo_context_set_resolution(ctx, 96);
        cairo_font_options_destroy(o);
        pango_cairo_update_context(cr, ctx);
        PangoLayout* l = layoutOf(ctx, spec, s, underlineAt);
        // The layout's baseline goes where the font's ascent puts it.
        double baseline = double(pango_layout_get_baseline(l)) / PANGO_SCALE;
        // Applied after the rotation, so the stretch follows the baseline and leaves heights
        // alone.
        cairo_scale(cr, spec.xScale, 1);
        // A substitute font for some characters can give the layout another baseline. With an
        // ascent of 12 and a baseline at 14.5 the layout starts at -2.5, so neighbouring runs
        // still share one line.
        cairo_move_to(cr, 0, spec.m.ascent - baseline);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
        g_object_unref(ctx);
      },
      !gDeterministic);
}

// The top-left corner of a run drawn at the reference point (x, y) with the DC's alignment.
void alignRun(const Dc& dc, const FontSpec& spec, int width, double& x, double& y) {
  UINT a = dc.s.textAlign;
  double dx = 0, dy = 0;
  // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider masks
  // are compared whole and tested first.
  if ((a & TA_CENTER) == TA_CENTER) dx = -width / 2.0;
  else if (a & TA_RIGHT) dx = -width;
  if ((a & TA_BASELINE) == TA_BASELINE) dy = -spec.m.ascent;
  else if (a & TA_BOTTOM) dy = -(spec.m.ascent + spec.m.descent);
  // The shift is turned with the text, so right alignment moves back along a slanted baseline, not
  // along the screen's x axis.
  double c = std::cos(spec.angle), s = std::sin(spec.angle);
  x += dx * c + dy * s;
  y += -dx * s + dy * c;
}

// Callers hold the GDI lock. It returns false for an unknown DC, or for null text with a positive
// length; null text with no length can still fill the rectangle.
bool textOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, int length, const INT* dx) {
  Dc* dc = findDc(hdc);
  if (!dc || (!text && length > 0)) return false;
  FontSpec spec;
  resolveFont(*dc, spec);
  std::string s = text ? validUtf8(text, length) : std::string();
  // With TA_UPDATECP the x and y arguments are ignored and the DC's current position is the
  // reference point.
  POINT ref = (dc->s.textAlign & TA_UPDATECP) ? dc->s.position : POINT{x, y};
  POINT d = toDevice(dc->s, ref);
  cairo_region_t* savedClip = nullptr;
  bool clipped = false;
  if (rect) {
    RECT r = rectToDevice(dc->s, *rect);
    if (options & ETO_OPAQUE) {
      Paint bk = paintOfColor(pixelOf(resolveColor(*dc, dc->s.bkColor)));
      paintShape(*dc, r, bk, R2_COPYPEN, [&](cairo_t* cr) {
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr);
      });
    }
    if (options & ETO_CLIPPED) {
      // Intersecting changes the region in place, so a copy is kept to put back after drawing;
      // null records that the DC had no clip.
      savedClip = dc->s.clip ? cairo_region_copy(dc->s.clip) : nullptr;
      cairo_rectangle_int_t cr = cairoRect(r);
      cairo_region_t* box = cairo_region_create_rectangle(&cr);
      if (dc->s.clip) cairo_region_intersect(dc->s.clip, box), cairo_region_destroy(box);
      else dc->s.clip = box;
      clipped = true;
    }
  }
  int width = widthOf(spec, s);
  if (dx) {  // explicit advances: the run's width is their sum
    width = 0;
    // The advances are indexed by byte offset: a two-byte character at the start uses dx[0], and
    // the one after it dx[2].
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p)) width += lengthToDeviceX(dc->s, dx[p - s.c_str()]);
  }
  double px = d.x, py = d.y;
  alignRun(*dc, spec, width, px, py);
  // When ETO_OPAQUE has filled the rectangle, the runs do not paint a background of their own.
  bool opaque = dc->s.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE));
  if (!dx) {
    drawRun(*dc, spec, px, py, s, -1, opaque);
  } else {
    double c = std::cos(spec.angle), sn = std::sin(spec.angle), at = 0;
    int i = 0;
    for (const char* p = s.c_str(); *p; ++i) {
      const char* next = g_utf8_next_char(p);
      // Each character is a run of its own, set off by the advances so far along the turned
      // baseline, so the given spacing replaces the font's own.
      drawRun(*dc, spec, px + at * c, py - at * sn, std::string(p, next), -1, opaque);
      at += lengthToDeviceX(dc->s, dx[p - s.c_str()]);
      p = next;
    }
  }
  if (clipped) {
    if (dc->s.clip) cairo_region_destroy(dc->s.clip);
    dc->s.clip = savedClip;
  }
  if (dc->s.textAlign & TA_UPDATECP) {
    // The width is in device pixels, so the end is found there and mapped back; just the x of the
    // position moves.
    POINT end = toLogical(dc->s, POINT{d.x + width, d.y});
    dc->s.position.x = end.x;
  }
  return true;
}

// ---- DrawText ---------------------------------------------------------------------------

struct Line {
  std::string text;
  int underlineAt = -1;  // byte offset of the prefixed character
  int width = 0;
};

// Takes '&' prefixes out: "&x" underlines x, "&&" is one '&'.
std::string stripPrefixes(const std::string& s, int& underlineAt, bool hide) {
  std::string out;
  underlineAt = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    // A final '&' has no character to mark and stays in the text.
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      // The offset counts in the stripped text, and the first mark wins: "Save && &Quit" becomes
      // "Save & Quit" with offset 7. With hide the prefixes still go, but the offset stays -1.
      if (s[i] != '&' && underlineAt < 0 && !hide) underlineAt = int(out.size());
    }
    out += s[i];
  }
  return out;
}

std::string cutToWidth(const FontSpec& spec, std::string s, int width, bool words) {
  const std::string dots = "...";
  if (widthOf(spec, s) <= width) return s;
  // Whole words are dropped from the end first; if not even the first word fits with the dots, the
  // loop below cuts the untouched text by characters.
  if (words) {
    std::string w = s;
    while (true) {
      size_t sp = w.find_last_of(' ');
      if (sp == std::string::npos) break;
      w.erase(sp);
      while (!w.empty() && w.back() == ' ') w.pop_back();
      if (!w.empty() && widthOf(spec, w + dots) <= width) return w + dots;
    }
  }
  while (!s.empty()) {
    const char* end = s.c_str() + s.size();
    // Steps back one whole UTF-8 character, so a cut cannot leave half of one behind.
    const char* prev = g_utf8_find_prev_char(s.c_str(), end);
    s.erase(prev ? size_t(prev - s.c_str()) : 0);
    if (widthOf(spec, s + dots) <= width) return s + dots;
  }
  // Reached when no text fits beside the dots, or the text was empty; a width too small even for
  // the dots gives an empty line.
  return widthOf(spec, dots) <= width ? dots : std::string();
}

// Greedy breaking at spaces; a word wider than the line stays whole on a line of its own.
void wrap(const FontSpec& spec, const std::string& para, int width, std::vector<std::string>& out) {
  std::string line;
  size_t i = 0;
  // An empty paragraph still yields one line, so blank lines keep their height.
  if (para.empty()) {
    out.push_back("");
    return;
  }
  while (i < para.size()) {
    size_t end = para.find(' ', i);
    if (end == std::string::npos) end = para.size();
    std::string word = para.substr(i, end - i);
    std::string candidate = line.empty() ? word : line + " " + word;
    // The whole candidate is measured, not the sum of its words. The line.empty() test puts an
    // overlong first word on its line without a break before it.
    if (!line.empty() && widthOf(spec, candidate) > width) {
      out.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    // Skips the space, so the one at a break belongs to neither line.
    i = end + 1;
  }
  out.push_back(line);
}

int drawText(HDC hdc, const char* text, int length, LPRECT rect, UINT format) {
  Dc* dc = findDc(hdc);
  if (!dc || !rect || !text) return 0;
  FontSpec spec;
  resolveFont(*dc, spec);
  std::string s = validUtf8(text, length);
  RECT r = rectToDevice(dc->s, *rect);
  int lineHeight = spec.m.ascent + spec.m.descent;
  int boxWidth = r.right - r.left;
  // Paragraphs, then lines.
  std::vector<std::string> raw;
  if (format & DT_SINGLELINE) {
    std::string one;
    // Each CR and LF becomes a space of its own, so a CR LF pair leaves two.
    for (char c : s) one += (c == '\r' || c == '\n') ? ' ' : c;
    raw.push_back(one);
  } else {
    size_t start = 0;
    while (true) {
      size_t nl = s.find('\n', start);
      std::string para = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
      // The CR of a CR LF pair is removed here, after the split at LF.
      if (!para.empty() && para.back() == '\r') para.pop_back();
      raw.push_back(para);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  std::vector<Line> lines;
  for (const std::string& para : raw) {
    Line probe;
    // Prefixes go before breaking and measuring, so the '&' signs take no width; the offset found
    // counts from the start of the paragraph.
    std::string plain = (format & DT_NOPREFIX) ? para : stripPrefixes(para, probe.underlineAt, format & DT_HIDEPREFIX);
    std::vector<std::string> pieces;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) wrap(spec, plain, boxWidth, pieces);
    else pieces.push_back(plain);
    // The search resumes behind the previous piece, so a line that repeats earlier text finds its
    // own place in the paragraph.
    size_t offset = 0;
    for (std::string& piece : pieces) {
      Line line;
      size_t at = plain.find(piece, offset);
      if (probe.underlineAt >= 0 && at != std::string::npos && size_t(probe.underlineAt) >= at &&
          size_t(probe.underlineAt) < at + piece.size())
        line.underlineAt = probe.underlineAt - int(at);
      if (at != std::string::npos) offset = at + piece.size();
      if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        std::string cut = cutToWidth(spec, piece, boxWidth, format & DT_WORD_ELLIPSIS);
        // An underline that falls on or after the dots is dropped: in "Sav..." offsets from 3 on
        // no longer point at the original letter.
        if (cut != piece && line.underlineAt >= int(cut.size()) - 3) line.underlineAt = -1;
        piece = cut;
      }
      line.text = piece;
      line.width = widthOf(spec, piece);
      lines.push_back(line);
    }
  }
  int total = lineHeight * int(lines.size());
  int y = r.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = r.top + (r.bottom - r.top - total) / 2;
    else if (format & DT_BOTTOM) y = r.bottom - total;
  }
  // Returns before the clip is touched, so measuring draws nothing and has nothing to restore.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    // Only the right and bottom edges move, whatever the alignment.
    *rect = rectToLogical(dc->s, RECT{r.left, r.top, r.left + widest, r.top + total});
    return total;
  }
  cairo_region_t* savedClip = nullptr;
  bool clipped = !(format & DT_NOCLIP);
  if (clipped) {
    savedClip = dc->s.clip ? cairo_region_copy(dc->s.clip) : nullptr;
    cairo_rectangle_int_t cr = cairoRect(r);
    // An empty rectangle becomes an empty region, so with clipping on nothing is painted.
    cairo_region_t* box = emptyRect(r) ? cairo_region_create() : cairo_region_create_rectangle(&cr);
    if (dc->s.clip) cairo_region_intersect(dc->s.clip, box), cairo_region_destroy(box);
    else dc->s.clip = box;
  }
  FontSpec flat;  // DrawText ignores escapement
  // Each spec frees its own description, hence the copy; angle keeps its default of 0.
  flat.desc = pango_font_description_copy(spec.desc);
  flat.lf = spec.lf;
  flat.m = spec.m;
  flat.xScale = spec.xScale;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    int x = r.left;
    if (format & DT_CENTER) x = r.left + (boxWidth - l.width) / 2;
    else if (format & DT_RIGHT) x = r.right - l.width;
    drawRun(*dc, flat, x, y + int(i) * lineHeight, l.text, l.underlineAt, dc->s.bkMode == OPAQUE);
  }
  if (clipped) {
    if (dc->s.clip) cairo_region_destroy(dc->s.clip);
    dc->s.clip = savedClip;
  }
  // For a centred or bottom-aligned single line the result runs from the box's top to the text's
  // lower edge: 8 + 13 = 21 in the case above, not 13.
  return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? y - r.top + total : total;
}

// Callers hold the GDI lock. The name's last byte is forced to zero because a caller's LOGFONT may
// fill the field completely.
HFONT newFont(const LOGFONT& lf) {
  auto* f = new Font;
  f->lf = lf;
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(enter(f));
}

}  // namespace

void setDeterministicText(bool on) {
  auto lock = lockGdi();
  gDeterministic = on;
  TextState& t = text();
  if (t.context) g_object_unref(t.context);
  // measuring() builds a new context with the new options on its next call. The caches go too, as
  // their entries were computed under the old setting.
  t.context = nullptr;
  t.metrics.clear();
  t.cellRatio.clear();
  t.families.clear();
}

bool deterministicText() { return gDeterministic; }

HFONT defaultFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

}  // namespace tomelo::gdi

using namespace tomelo::gdi;

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  // Reduced to 0 or 1 before narrowing, since a value such as 0x100 would become 0 as a BYTE.
  lf.lfItalic = BYTE(italic ? 1 : 0);
  lf.lfUnderline = BYTE(underline ? 1 : 0);
  lf.lfStrikeOut = BYTE(strikeOut ? 1 : 0);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  auto lock = lockGdi();
  // Weights outside 0 to 1000 are refused with a null handle; CreateFont is bound by this too, as
  // it ends here.
  if (!lf || lf->lfWeight < 0 || lf->lfWeight > 1000) return nullptr;
  return newFont(*lf);
}

HFONT CreatePointFont(int pointSize, LPCSTR face, HDC hdc) {
  auto lock = lockGdi();
  Dc* dc = hdc ? findDc(hdc) : nullptr;
  // Printer and information DCs use their own resolution, the others and a missing DC 96 dpi: a
  // size of 80 (8 points) is 10.67 pixels there before rounding.
  int dpi = dc ? (dc->kind == DcKind::Printer || dc->kind == DcKind::Info ? dc->logPixels : 96) : 96;
  LOGFONT lf{};
  // Tenths of a point to a character height in pixels, then into the DC's logical units.
  LONG pixels = divRound(int64_t(pointSize) * dpi, 720);
  if (dc) {
    // Mapping two points and taking their distance cancels the DC's origin, leaving the scale
    // alone.
    POINT a = toLogical(dc->s, POINT{0, 0}), b = toLogical(dc->s, POINT{0, pixels});
    pixels = std::abs(b.y - a.y);
  }
  // Negative, so resolveFont takes it as the em size and not as the cell height.
  lf.lfHeight = -pixels;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return newFont(lf);
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
  auto lock = lockGdi();
  return textOut(hdc, x, y, 0, nullptr, text, length, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) {
  auto lock = lockGdi();
  return textOut(hdc, x, y, options, rect, text, int(length), dx) ? TRUE : FALSE;
}

int DrawText(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  auto lock = lockGdi();
  return drawText(hdc, text, length, rect, format);
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !size || (!text && length > 0)) return FALSE;
  FontSpec spec;
  resolveFont(*dc, spec);
  std::string s = text ? validUtf8(text, length) : std::string();
  int w = widthOf(spec, s), h = spec.m.ascent + spec.m.descent;
  // The difference of two mapped points drops the origin, and the absolute value keeps sizes
  // positive when an axis is flipped.
  POINT a = toLogical(dc->s, POINT{0, 0}), b = toLogical(dc->s, POINT{w, h});
  *size = SIZE{std::abs(b.x - a.x), std::abs(b.y - a.y)};
  return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  return GetTextExtentPoint32(hdc, text, length, size);
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  if (!dc || !tm) return FALSE;
  FontSpec spec;
  resolveFont(*dc, spec);
  auto toY = [&](int v) {
    POINT a = toLogical(dc->s, POINT{0, 0}), b = toLogical(dc->s, POINT{0, v});
    return LONG(std::abs(b.y - a.y));
  };
  auto toX = [&](int v) {
    POINT a = toLogical(dc->s, POINT{0, 0}), b = toLogical(dc->s, POINT{v, 0});
    return LONG(std::abs(b.x - a.x));
  };
  *tm = TEXTMETRIC{};
  tm->tmAscent = toY(spec.m.ascent);
  tm->tmDescent = toY(spec.m.descent);
  // The sum is mapped as a whole, so after rounding it can differ by a unit from tmAscent plus
  // tmDescent.
  tm->tmHeight = toY(spec.m.ascent + spec.m.descent);
  // The part of the cell beyond the em: a cell of 14 with an em of 11 gives 3. Fonts whose cell is
  // smaller than the em report 0.
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - toY(spec.m.em));
  tm->tmAveCharWidth = toX(spec.m.avgWidth);
  tm->tmMaxCharWidth = toX(spec.m.maxWidth);
  tm->tmWeight = spec.lf.lfWeight ? spec.lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = spec.lf.lfItalic;
  tm->tmUnderlined = spec.lf.lfUnderline;
  tm->tmStruckOut = spec.lf.lfStrikeOut;
  // The bit is set for variable pitch, as the classic API has it backwards.
  bool fixed = (spec.lf.lfPitchAndFamily & 3) == FIXED_PITCH;
  tm->tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | (spec.lf.lfPitchAndFamily & 0xF0));
  tm->tmCharSet = spec.lf.lfCharSet;
  return TRUE;
}

int GetTextFace(HDC hdc, int size, LPSTR out) {
  auto lock = lockGdi();
  Dc* dc = findDc(hdc);
  Font* f = dc ? findFont(dc->s.font) : nullptr;
  if (!f) return 0;
  // Reports the name the font was created with, not the family that familyOf put in its place.
  std::string face(f->lf.lfFaceName, strnlen(f->lf.lfFaceName, LF_FACESIZE));
  // Without a buffer the answer is the size needed, terminator included: 6 for "Arial". With a
  // buffer of 4 it copies "Ari" and returns 3, not counting the terminator.
  if (!out) return int(face.size()) + 1;
  if (size <= 0) return 0;
  size_t n = std::min(face.size(), size_t(size - 1));
  memcpy(out, face.data(), n);
  out[n] = 0;
  return int(n);
}
