// litehtml's drawing callbacks on Cairo and Pango: fonts, text, backgrounds, borders, list markers, pictures and clips.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/View/ViewInternals.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/UrlMon.h"
#include "Platform/Net/UrlText.h"

namespace tomelo::html::view {
namespace {

// The face every font uses in the deterministic text mode, as the drawing layer's own text does.
constexpr const char* kFixedFace = "DejaVu Sans";

// The caller destroys the result. The deterministic mode turns off smoothing and hints fully;
// metric hinting is on in both modes, which rounds advances to whole pixels, as the integer widths
// given to litehtml need.
cairo_font_options_t* fontOptions() {
  bool fixed = tomelo::gdi::deterministicText();
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, fixed ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(o, fixed ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
  return o;
}

void setColor(cairo_t* cr, const litehtml::web_color& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// A rectangle with rounded corners (radii as litehtml gives them), as a path.
void roundedRect(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
  double x = p.x, y = p.y, w = p.width, h = p.height;
  // Only the horizontal radii are tested. A corner that lacks just its vertical radius is caught
  // in the lambda below.
  if (!r.top_left_x && !r.top_right_x && !r.bottom_left_x && !r.bottom_right_x) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Adds a quarter ellipse for the box corner (cx, cy), starting at angle from. Angles grow
  // clockwise because y points down. A zero radius gives a sharp corner, and must leave early
  // since scaling by zero would put the context in error.
  auto corner = [&](double cx, double cy, double rx, double ry, double from) {
    if (rx <= 0 || ry <= 0) {
      cairo_line_to(cr, cx, cy);
      return;
    }
    // The centre lies inside the box: to the right for the two left corners, downwards for the two
    // top ones. The exact comparisons hold because the calls below pass the very same expressions.
    double ox = from == M_PI || from == M_PI / 2 ? rx : -rx;
    double oy = from == M_PI || from == 3 * M_PI / 2 ? ry : -ry;
    cairo_save(cr);
    cairo_translate(cr, cx + ox, cy + oy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
    // Restoring undoes the scaling but keeps the path, so a later stroke or fill is not distorted.
    cairo_restore(cr);
  };
  // Without a new sub-path the first arc would be joined by a line to whatever point was current.
  // The corners then go clockwise, and cairo_arc draws the straight edges between them. With
  // radius 10 at the origin the first arc runs from (0, 10) to (10, 0).
  cairo_new_sub_path(cr);
  corner(x, y, r.top_left_x, r.top_left_y, M_PI);
  corner(x + w, y, r.top_right_x, r.top_right_y, 3 * M_PI / 2);
  corner(x + w, y + h, r.bottom_right_x, r.bottom_right_y, 0);
  corner(x, y + h, r.bottom_left_x, r.bottom_left_y, M_PI / 2);
  cairo_close_path(cr);
}

bool drawn(const litehtml::border& b) {
  return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden;
}

// Inset, outset, groove and ridge: the lit and shaded halves of a 3-D border.
litehtml::web_color shade(const litehtml::border& b, bool topOrLeft) {
  bool dark = false;
  switch (b.style) {
    case litehtml::border_style_inset:
    case litehtml::border_style_groove: dark = topOrLeft; break;
    case litehtml::border_style_outset:
    case litehtml::border_style_ridge: dark = !topOrLeft; break;
    default: return b.color;
  }
  // The dark tone is half of each channel and the lit one halfway to white: 100 becomes 50 or 177.
  // Alpha is untouched. Groove and ridge get one tone per side, like inset and outset.
  auto scale = [&](litehtml::byte v) { return litehtml::byte(dark ? v / 2 : v + (255 - v) / 2); };
  return litehtml::web_color(scale(b.color.red), scale(b.color.green), scale(b.color.blue), b.color.alpha);
}

}  // namespace

Font::~Font() {
  if (desc) pango_font_description_free(desc);
}

int fontSizeOfZoom(int level) {
  static const int kSizes[] = {12, 14, 16, 19, 24};
  // Levels outside 0 to 4 take the nearest end; level 2 gives 16.
  return kSizes[std::clamp(level, 0, 4)];
}

Container::Container(ContainerEvents events) : events_(std::move(events)) {
  fontMap_ = pango_cairo_font_map_new();
  context_ = pango_font_map_create_context(fontMap_);
  cairo_font_options_t* o = fontOptions();
  pango_cairo_context_set_font_options(context_, o);
  // The context keeps its own copy of the options, so this one is released here.
  cairo_font_options_destroy(o);
  pango_cairo_context_set_resolution(context_, 96);
}

Container::~Container() {
  // The surfaces in images_ belong to the container from storeImage on.
  for (auto& [url, picture] : images_)
    if (picture.surface) cairo_surface_destroy(picture.surface);
  g_object_unref(context_);
  g_object_unref(fontMap_);
}

// Through the URL monikers' combination, as the browser resolves the page's references: a pluggable
// protocol combines the addresses of its own scheme (the library's internal one wraps a page's address).
std::string Container::resolve(const std::string& reference, const char* base) const {
  // A base given by the caller, such as a style sheet's address, wins over the page's. With
  // neither, the reference stays as written.
  std::string from = base && *base ? std::string(base) : baseUrl_;
  if (from.empty()) return reference;
  if (std::u16string combined; tomelo::net::CombineUrl(tomelo::com::toUtf16(from), tomelo::com::toUtf16(reference), combined))
    return tomelo::com::toUtf8(combined);
  // Second attempt when the monikers cannot combine the two. If this fails too, the raw reference
  // is returned, so callers always get some string to use as a key.
  std::string out;
  if (tomelo::net::resolveUrl(from, reference, true, out)) return out;
  return reference;
}

// Pictures are stored and looked up under the resolved address, so storeImage must be given the
// same string that requestImage received.
std::string Container::imageKey(const char* src, const char* base) const { return resolve(src ? src : "", base); }

// Takes over the surface and destroys the one it replaces. The result tells whether the page has
// asked for this picture through load_image; one stored ahead of that makes an entry, and
// load_image then requests nothing.
bool Container::storeImage(const std::string& url, cairo_surface_t* surface) {
  Picture& p = images_[url];
  if (p.surface) cairo_surface_destroy(p.surface);
  p.surface = surface;
  return p.requested;
}

// The surface is only lent: it stays valid until storeImage replaces it or the container goes.
cairo_surface_t* Container::image(const std::string& url) const {
  auto it = images_.find(url);
  return it == images_.end() ? nullptr : it->second.surface;
}

// The caller must release the layout with g_object_unref.
PangoLayout* Container::layout(const std::string& text, const Font& font) {
  PangoLayout* l = pango_layout_new(context_);
  pango_layout_set_font_description(l, font.desc);
  pango_layout_set_text(l, text.data(), int(text.size()));
  return l;
}

litehtml::uint_ptr Container::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                          litehtml::font_style italic, unsigned int decoration,
                                          litehtml::font_metrics* fm) {
  // litehtml holds this as an opaque number and gives it back to delete_font, which frees it
  // together with its width cache.
  auto* f = new Font;
  f->decoration = decoration;
  f->desc = pango_font_description_new();
  // Pango takes a CSS family list as it stands ("Arial, sans-serif").
  std::string family = tomelo::gdi::deterministicText() ? kFixedFace : (faceName && *faceName ? faceName : "serif");
  pango_font_description_set_family(f->desc, family.c_str());
  // An absolute size is in pixels, not points, so the context's resolution does not scale it
  // again: 16 becomes 16 * PANGO_SCALE. Zero or negative sizes are raised to 1.
  pango_font_description_set_absolute_size(f->desc, std::max(1, size) * double(PANGO_SCALE));
  pango_font_description_set_weight(f->desc, PangoWeight(std::clamp(weight, 100, 1000)));
  pango_font_description_set_style(f->desc, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC
                                                                                  : PANGO_STYLE_NORMAL);
  PangoFontMetrics* m = pango_context_get_metrics(context_, f->desc, nullptr);
  f->ascent = int(std::lround(pango_font_metrics_get_ascent(m) / double(PANGO_SCALE)));
  f->descent = int(std::lround(pango_font_metrics_get_descent(m) / double(PANGO_SCALE)));
  // Pango counts the underline position upwards from the baseline, so it is negated to a distance
  // below it. At least one pixel keeps the line clear of the baseline.
  f->underlinePosition = std::max(1, int(std::lround(-pango_font_metrics_get_underline_position(m) / double(PANGO_SCALE))));
  f->lineThickness = std::max(1, int(std::lround(pango_font_metrics_get_underline_thickness(m) / double(PANGO_SCALE))));
  pango_font_metrics_unref(m);
  if (fm) {
    fm->ascent = f->ascent;
    fm->descent = f->descent;
    fm->height = f->ascent + f->descent;
    // The x-height is the inked height of a real "x", as the font metrics used above do not supply
    // it. A face that draws nothing for it falls back to half the ascent.
    PangoLayout* x = layout("x", *f);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(x, &ink, nullptr);
    g_object_unref(x);
    fm->x_height = ink.height > 0 ? ink.height : f->ascent / 2;
    // With a decoration the blanks must be drawn too, or the underline would break between words.
    fm->draw_spaces = decoration != 0;
  }
  return reinterpret_cast<litehtml::uint_ptr>(f);
}

void Container::delete_font(litehtml::uint_ptr font) { delete reinterpret_cast<Font*>(font); }

int Container::textWidth(const std::string& text, litehtml::uint_ptr font) {
  if (!font || text.empty()) return 0;
  Font& f = *reinterpret_cast<Font*>(font);
  // Measuring means building a layout, so each text is measured once per font. The cached width
  // stays right because a font's description is not changed after create_font.
  if (auto it = f.widths.find(text); it != f.widths.end()) return it->second;
  PangoLayout* l = layout(text, f);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  g_object_unref(l);
  f.widths.emplace(text, w);
  return w;
}

int Container::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
  return textWidth(text ? text : "", font);
}

void Container::drawText(cairo_t* cr, const std::string& text, litehtml::uint_ptr font, litehtml::web_color color,
                         int x, int baseline) {
  if (!font || text.empty()) return;
  const Font& f = *reinterpret_cast<Font*>(font);
  PangoLayout* l = layout(text, f);
  cairo_save(cr);
  applyClips(cr);
  setColor(cr, color);
  // Pango places a layout by its top left corner, while the caller gives the baseline, so the
  // layout's own baseline offset is subtracted.
  cairo_move_to(cr, x, baseline - pango_layout_get_baseline(l) / double(PANGO_SCALE));
  pango_cairo_show_layout(cr, l);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  auto line = [&](int y) { cairo_rectangle(cr, x, y, w, f.lineThickness); };
  // The decorations are bit flags and may be combined. With the baseline at 20 and an ascent of
  // 15, a line-through starts at 15 and an overline at 5. All are gathered in one path and filled
  // in the text's colour.
  if (f.decoration & litehtml::font_decoration_underline) line(baseline + f.underlinePosition - f.lineThickness / 2);
  if (f.decoration & litehtml::font_decoration_linethrough) line(baseline - f.ascent / 3);
  if (f.decoration & litehtml::font_decoration_overline) line(baseline - f.ascent);
  cairo_fill(cr);
  cairo_restore(cr);
  g_object_unref(l);
}

void Container::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                          litehtml::web_color color, const litehtml::position& pos) {
  if (!font) return;
  // The box is as high as ascent plus descent, so its bottom less the descent is the baseline: 40
  // and 4 give 36.
  drawText(reinterpret_cast<cairo_t*>(hdc), text ? text : "", font, color, pos.x,
           pos.bottom() - reinterpret_cast<Font*>(font)->descent);
}

// At 96 pixels to the inch, 12 points make 16 pixels.
int Container::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

int Container::get_default_font_size() const { return fontSizeOfZoom(zoom_); }

const litehtml::tchar_t* Container::get_default_font_name() const {
  return tomelo::gdi::deterministicText() ? kFixedFace : "serif";
}

void Container::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  const litehtml::position& p = marker.pos;
  cairo_save(cr);
  applyClips(cr);
  if (!marker.image.empty()) {
    // While the picture is not there nothing is drawn, not even the marker type as a substitute.
    if (cairo_surface_t* s = image(resolve(marker.image, marker.baseurl))) {
      cairo_set_source_surface(cr, s, p.x, p.y);
      cairo_paint(cr);
    }
    cairo_restore(cr);
    return;
  }
  setColor(cr, marker.color);
  switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
      cairo_set_line_width(cr, 1);
      // The radius is half a pixel short so that the one-pixel outline stays in the box: a width
      // of 8 gives 3.5, with the outer edge at 4.
      cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(1.0, p.width / 2.0 - 0.5), 0, 2 * M_PI);
      cairo_stroke(cr);
      break;
    case litehtml::list_style_type_disc:
      cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
      cairo_fill(cr);
      break;
    case litehtml::list_style_type_square:
      cairo_rectangle(cr, p.x, p.y, p.width, p.height);
      cairo_fill(cr);
      break;
    default:
      // Numbered markers: litehtml lays their text out itself and draws it through draw_text.
      break;
  }
  cairo_restore(cr);
}

void Container::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  std::string url = imageKey(src, baseurl);
  if (url.empty()) return;
  Picture& p = images_[url];
  if (p.requested || p.surface) return;
  // Set before the callback, so that a handler that stores the picture at once is told it was
  // requested, and a nested load does not ask a second time.
  p.requested = true;
  if (events_.requestImage) events_.requestImage(url);
}

void Container::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
  cairo_surface_t* s = image(imageKey(src, baseurl));
  // A picture that has not arrived measures 0 by 0, so a layout made before storeImage reserves no
  // natural size for it.
  sz.width = s ? cairo_image_surface_get_width(s) : 0;
  sz.height = s ? cairo_image_surface_get_height(s) : 0;
}

void Container::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  cairo_save(cr);
  applyClips(cr);
  // The two clips intersect: the rounded border box cuts the corners and clip_box limits the
  // painted area. The cairo_restore at the end lifts both.
  roundedRect(cr, bg.border_box, bg.border_radius);
  cairo_clip(cr);
  cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
  cairo_clip(cr);
  if (bg.color.alpha) {
    setColor(cr, bg.color);
    cairo_paint(cr);
  }
  cairo_surface_t* s = bg.image.empty() ? nullptr : image(resolve(bg.image, bg.baseurl.c_str()));
  if (s && bg.image_size.width > 0 && bg.image_size.height > 0) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
    cairo_matrix_t m;
    // A pattern matrix maps the page to the picture, so the scale is the inverse of the drawn one.
    // A 200 pixel picture shown 100 wide has sx 2; with position_x 30, page x 80 reads picture x
    // (80 - 30) * 2 = 100.
    double sx = double(cairo_image_surface_get_width(s)) / bg.image_size.width;
    double sy = double(cairo_image_surface_get_height(s)) / bg.image_size.height;
    cairo_matrix_init_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -bg.position_x, -bg.position_y);
    cairo_pattern_set_matrix(pattern, &m);
    double x = bg.clip_box.x, y = bg.clip_box.y, w = bg.clip_box.width, h = bg.clip_box.height;
    // The extend mode repeats in both directions, so repeating along one axis is done by narrowing
    // the filled rectangle to one picture's size on the other. Without repeat it covers a single
    // picture.
    switch (bg.repeat) {
      case litehtml::background_repeat_no_repeat:
        x = bg.position_x, y = bg.position_y, w = bg.image_size.width, h = bg.image_size.height;
        break;
      case litehtml::background_repeat_repeat_x:
        y = bg.position_y, h = bg.image_size.height;
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        break;
      case litehtml::background_repeat_repeat_y:
        x = bg.position_x, w = bg.image_size.width;
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        break;
      default: cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT); break;
    }
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
  }
  cairo_restore(cr);
}

void Container::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) {
  auto* cr = reinterpret_cast<cairo_t*>(hdc);
  cairo_save(cr);
  applyClips(cr);
  // Each side a trapezoid, so that corners join on the diagonal.
  double x0 = p.x, y0 = p.y, x1 = p.right(), y1 = p.bottom();
  // topOrLeft picks the tone of a 3-D style. A side that is not drawn is skipped, yet its width
  // still shapes the slanted ends of its neighbours.
  auto side = [&](const litehtml::border& s, bool topOrLeft, std::initializer_list<std::pair<double, double>> pts) {
    if (!drawn(s)) return;
    setColor(cr, shade(s, topOrLeft));
    bool first = true;
    for (auto [x, y] : pts) {
      if (first) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
      first = false;
    }
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  double l = b.left.width, t = b.top.width, r = b.right.width, bt = b.bottom.width;
  // Outer edge first, then the inner one. For a box 100 wide at the origin with a top of 4 and
  // sides of 2, the points are (0, 0), (100, 0), (98, 4), (2, 4).
  side(b.top, true, {{x0, y0}, {x1, y0}, {x1 - r, y0 + t}, {x0 + l, y0 + t}});
  side(b.bottom, false, {{x0, y1}, {x1, y1}, {x1 - r, y1 - bt}, {x0 + l, y1 - bt}});
  side(b.left, true, {{x0, y0}, {x0 + l, y0 + t}, {x0 + l, y1 - bt}, {x0, y1}});
  side(b.right, false, {{x1, y0}, {x1 - r, y0 + t}, {x1 - r, y1 - bt}, {x1, y1}});
  cairo_restore(cr);
}

void Container::set_caption(const litehtml::tchar_t* caption) {
  if (events_.caption) events_.caption(caption ? caption : "");
}

void Container::set_base_url(const litehtml::tchar_t* base_url) {
  // An empty or null address leaves the earlier base in place.
  if (base_url && *base_url) baseUrl_ = resolve(base_url);
}

// litehtml reads only a LINK whose rel is exactly "stylesheet"; rel is a list of tokens in any case
// ("StyleSheet", "stylesheet prefetch"), and an alternate sheet is not applied until chosen.
void Container::link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) {
  const char* rel = el ? el->get_attr("rel") : nullptr;
  const char* href = el ? el->get_attr("href") : nullptr;
  // The exact spelling is left to litehtml, since adding it here as well would apply the sheet
  // twice.
  if (!rel || !href || !*href || std::strcmp(rel, "stylesheet") == 0) return;
  // Blanks at both ends, with all white space turned into blanks below, let a plain search match
  // whole tokens only.
  std::string tokens = " " + std::string(rel) + " ";
  for (char& c : tokens) c = std::isspace(static_cast<unsigned char>(c)) ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
  if (tokens.find(" stylesheet ") == std::string::npos || tokens.find(" alternate ") != std::string::npos) return;
  litehtml::tstring text, baseurl;
  // baseurl goes in empty, so href resolves against the page, and comes back as the sheet's own
  // address, against which the references in the sheet are resolved.
  import_css(text, href, baseurl);
  if (!text.empty()) doc->add_stylesheet(text.c_str(), baseurl.c_str(), el->get_attr("media"));
}

void Container::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) {
  if (events_.anchorClicked) events_.anchorClicked(url ? url : "", el);
}

void Container::set_cursor(const litehtml::tchar_t* cursor) { cursor_ = cursor ? cursor : "auto"; }

void Container::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  if (tt == litehtml::text_transform_none || text.empty()) return;
  gchar* out = nullptr;
  if (tt == litehtml::text_transform_uppercase) out = g_utf8_strup(text.c_str(), gssize(text.size()));
  else if (tt == litehtml::text_transform_lowercase) out = g_utf8_strdown(text.c_str(), gssize(text.size()));
  else {
    // Capitalize: the first letter of the word (litehtml hands words one at a time).
    const char* next = g_utf8_next_char(text.c_str());
    gchar* head = g_utf8_strup(text.c_str(), next - text.c_str());
    text = std::string(head) + std::string(next);
    g_free(head);
    return;
  }
  text = out;
  g_free(out);
}

void Container::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
  // baseurl is the base on the way in and, only on success, the sheet's address on the way out, so
  // nested imports resolve against their own sheet. On failure text is emptied, whatever the
  // callback left in it.
  std::string absolute = resolve(url, baseurl.c_str());
  text.clear();
  if (events_.styleSheet && events_.styleSheet(absolute, text)) baseurl = absolute;
  else text.clear();
}

void Container::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x, bool valid_y) {
  litehtml::position p = pos;
  // An axis without a limit gets a span from -2^28 to 2^28, wide enough for a page and still
  // within an int when the right edge is added up.
  if (!valid_x) p.x = -(1 << 28), p.width = 1 << 29;
  if (!valid_y) p.y = -(1 << 28), p.height = 1 << 29;
  clips_.push_back(p);
}

void Container::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

// cairo_clip intersects with the clip in force and consumes the path. Callers therefore save
// first, so that their restore lifts the clips, and build their own path only afterwards.
void Container::applyClips(cairo_t* cr) const {
  for (const auto& c : clips_) {
    cairo_rectangle(cr, c.x, c.y, c.width, c.height);
    cairo_clip(cr);
  }
}

void Container::get_client_rect(litehtml::position& client) const { client = litehtml::position(0, 0, width_, height_); }

std::shared_ptr<litehtml::element> Container::create_element(const litehtml::tchar_t* tag_name,
                                                             const litehtml::string_map&,
                                                             const std::shared_ptr<litehtml::document>& doc) {
  // Form fields need elements of their own that work with this container; other tags, and a null
  // name, go to makeHintedElement.
  if (tag_name && litehtml::t_strcasecmp(tag_name, "input") == 0) return makeInputElement(doc, *this);
  if (tag_name && litehtml::t_strcasecmp(tag_name, "select") == 0) return makeSelectElement(doc, *this);
  return makeHintedElement(tag_name, doc);
}

void Container::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  // Width and height are those of the view, which get_client_rect reports too, while the device
  // sizes are the screen's. The resolution agrees with the 96 used in pt_to_px.
  media.width = width_;
  media.height = height_;
  SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  media.device_width = screen.cx;
  media.device_height = screen.cy;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void Container::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture.clear();
}

}  // namespace tomelo::html::view
