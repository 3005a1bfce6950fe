// Form fields: INPUT draws its value, check mark or picture inside the box its style gives; buttons get their label.
#include <cmath>
#include <cstdlib>

#include "Platform/Html/View/DocumentView.h"
#include "Platform/Html/View/ViewInternals.h"

namespace tomelo::html::view {
namespace {

// Draws what INPUT and SELECT show inside their boxes in a litehtml tree. The make functions
// supply the element classes; FieldElement::draw lets the style paint the box, then passes the
// placed rectangle to drawContent, where each class paints its own content. Values, carets and
// choices are read from attributes at every draw, while a check mark can also be overridden
// through setChecked. Button labels take another path: labelButtons adds them as child text to a
// tree that must already be built, and drawContent paints nothing for those types.
std::string lowerAscii(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A missing type counts as text. Lower case lets the comparisons elsewhere match markup such as
// CHECKBOX.
std::string typeOf(const litehtml::element& el) {
  const char* t = el.get_attr("type");
  return t ? lowerAscii(t) : "text";
}

// Quotes stay as they are because the result is used as element text, not inside an attribute.
std::string escapeText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

// A form field: its style draws the box, the field draws what it shows inside.
class FieldElement : public litehtml::html_tag {
 public:
  FieldElement(const std::shared_ptr<litehtml::document>& doc, Container& container)
      : html_tag(doc), container_(container) {}

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    // The box goes first, since its background would otherwise cover the content.
    html_tag::draw(hdc, x, y, clip);
    // The element's position is relative to the offset passed in, so x and y are added before the
    // clip test. A null clip means no limit.
    litehtml::position box = m_pos;
    box.x += x;
    box.y += y;
    if (!is_visible() || (clip && !box.does_intersect(clip))) return;
    drawContent(reinterpret_cast<cairo_t*>(hdc), box);
  }

 protected:
  virtual void drawContent(cairo_t* cr, const litehtml::position& box) = 0;

  // One line of text, centred in height and clipped to the box.
  void drawLine(cairo_t* cr, const litehtml::position& b, const std::string& text) {
    if (text.empty()) return;
    litehtml::font_metrics fm;
    litehtml::uint_ptr font = get_font(&fm);
    // With b.y 10, height 20, ascent 12 and descent 4 the baseline is 24, so the glyphs span 12 to
    // 28 and leave 2 pixels on either side.
    int baseline = b.y + (b.height + fm.ascent - fm.descent) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_clip(cr);
    container_.drawText(cr, text, font, get_color("color", true), b.x + 2, baseline);
    cairo_restore(cr);
  }

  Container& container_;
};

class InputElement final : public FieldElement {
 public:
  using FieldElement::FieldElement;

  void setChecked(bool on) { checked_ = on ? 1 : 0; }

  // Once setChecked has been called, its state wins over the markup: on answers "checked", off
  // answers def as if the attribute were absent. The drawing code asks through here and so needs
  // no case of its own.
  const litehtml::tchar_t* get_attr(const litehtml::tchar_t* name, const litehtml::tchar_t* def = nullptr) const override {
    if (checked_ >= 0 && name && litehtml::t_strcasecmp(name, "checked") == 0) return checked_ ? "checked" : def;
    return html_tag::get_attr(name, def);
  }

  void parse_attributes() override {
    html_tag::parse_attributes();
    // The picture is requested while attributes are parsed, as get_content_size asks for its
    // dimensions during layout.
    if (typeOf(*this) == "image")
      if (const char* src = get_attr("src")) container_.load_image(src, nullptr, true);
  }

  void get_content_size(litehtml::size& sz, int max_width) override {
    if (typeOf(*this) != "image") return html_tag::get_content_size(sz, max_width);
    const char* src = get_attr("src");
    container_.get_image_size(src ? src : "", nullptr, sz);
  }

  void drawContent(cairo_t* cr, const litehtml::position& box) override {
    std::string type = typeOf(*this);
    litehtml::web_color color = get_color("color", true);
    if (type == "checkbox") return drawCheck(cr, box, color);
    if (type == "radio") return drawRadio(cr, box, color);
    if (type == "image") return drawPicture(cr, box);
    if (type == "text" || type == "password" || type == "search" || type == "email" || type == "url" ||
        type == "tel" || type == "number" || type == "file")
      drawValue(cr, box, type == "password");
  }

 private:
  void drawCheck(cairo_t* cr, const litehtml::position& b, litehtml::web_color c) {
    if (!get_attr("checked")) return;
    cairo_save(cr);
    container_.applyClips(cr);
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    // The stroke grows with the box but stays at least 1.5 wide: a width of 12 gives 2, a width of
    // 6 gives 1.5.
    cairo_set_line_width(cr, std::max(1.5, b.width / 6.0));
    // The points are fractions of the box, so the mark scales with it: in a 10 by 10 box at the
    // origin it runs from (2, 5) through (4.2, 7.5) to (8, 2.2).
    cairo_move_to(cr, b.x + b.width * 0.2, b.y + b.height * 0.5);
    cairo_line_to(cr, b.x + b.width * 0.42, b.y + b.height * 0.75);
    cairo_line_to(cr, b.x + b.width * 0.8, b.y + b.height * 0.22);
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  void drawRadio(cairo_t* cr, const litehtml::position& b, litehtml::web_color c) {
    cairo_save(cr);
    container_.applyClips(cr);
    // The smaller side sets the radius, which keeps the ring round in an oblong box. For a 13 by
    // 13 box r is 6.5, the ring is drawn at 6 so that its 1 pixel line stays inside, and the dot
    // has radius 2.6.
    double cx = b.x + b.width / 2.0, cy = b.y + b.height / 2.0, r = std::min(b.width, b.height) / 2.0;
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_arc(cr, cx, cy, std::max(1.0, r - 0.5), 0, 2 * M_PI);
    cairo_stroke(cr);
    if (get_attr("checked")) {
      cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
      cairo_arc(cr, cx, cy, std::max(1.0, r / 2.5), 0, 2 * M_PI);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }

  void drawPicture(cairo_t* cr, const litehtml::position& b) {
    const char* src = get_attr("src");
    cairo_surface_t* s = src ? container_.image(container_.resolve(src)) : nullptr;
    // An empty box must stop here, because a scale of zero puts the cairo context into an error
    // state that outlasts this element.
    if (!s || b.width <= 0 || b.height <= 0) return;
    cairo_save(cr);
    container_.applyClips(cr);
    // Moving before scaling keeps b.x and b.y in unscaled units. A 200 by 100 picture in a 100 by
    // 100 box is then scaled by 0.5 and 1.
    cairo_translate(cr, b.x, b.y);
    cairo_scale(cr, double(b.width) / cairo_image_surface_get_width(s),
                double(b.height) / cairo_image_surface_get_height(s));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  void drawValue(cairo_t* cr, const litehtml::position& b, bool hidden) {
    const char* value = get_attr("value");
    std::string text = value ? value : "";
    const char* caretText = get_attr(kCaretAttribute);
    // The caret is capped at the value's length, so the substr below cannot start or end beyond
    // the text.
    size_t caret = caretText ? std::min<size_t>(std::strtoul(caretText, nullptr, 10), text.size()) : 0;
    // Bullets are counted per character, not per byte, and each takes 3 bytes in UTF-8, so the
    // caret is converted too. A 4-byte value of three characters whose second takes 2 bytes, with
    // the caret at byte 3, has two characters before it and becomes byte 6 of 9.
    if (hidden) {
      glong before = g_utf8_strlen(text.c_str(), glong(caret));
      glong n = g_utf8_strlen(text.c_str(), -1);
      text.clear();
      for (glong i = 0; i < n; ++i) text += "\xE2\x80\xA2";  // a bullet per character
      caret = size_t(before) * 3;
    }
    drawLine(cr, b, text);
    // Drawn apart from the text, because drawLine returns early on an empty value while an empty
    // field still has to show its caret.
    if (caretText) drawCaret(cr, b, text.substr(0, caret));
  }
  // A thin bar after the text before the caret, in the text's colour.
  void drawCaret(cairo_t* cr, const litehtml::position& b, const std::string& before) {
    litehtml::font_metrics fm;
    litehtml::uint_ptr font = get_font(&fm);
    litehtml::web_color c = get_color("color", true);
    // The 2 pixel inset must match the one in drawLine, or the bar drifts away from the glyphs.
    int x = b.x + 2 + (before.empty() ? 0 : container_.textWidth(before, font));
    cairo_save(cr);
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    int top = b.y + (b.height - fm.height) / 2;
    cairo_rectangle(cr, x, top, 1, fm.height);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  int checked_ = -1;  // -1: as the markup says
};

class SelectElement final : public FieldElement {
 public:
  using FieldElement::FieldElement;

  void drawContent(cairo_t* cr, const litehtml::position& box) override { drawLine(cr, box, chosenText()); }

 private:
  // The first option is the fallback and the first one marked selected replaces it and ends the
  // search: of A, B selected and C, B is shown. Without options the text is empty and drawLine
  // paints nothing.
  std::string chosenText() {
    litehtml::element::ptr chosen;
    for (size_t i = 0; i < get_children_count(); ++i) {
      litehtml::element::ptr c = get_child(int(i));
      const char* tag = c ? c->get_tagName() : nullptr;
      if (!tag || litehtml::t_strcasecmp(tag, "option") != 0) continue;
      if (!chosen || c->get_attr("selected")) chosen = c;
      if (c->get_attr("selected")) break;
    }
    std::string text;
    if (chosen) chosen->get_text(text);
    return text;
  }
};

void labelButtonsBelow(litehtml::document& doc, const litehtml::element::ptr& el) {
  if (!el) return;
  const char* tag = el->get_tagName();
  // Only an input without children gets a label, so a second pass over the same tree does not add
  // it twice.
  if (tag && litehtml::t_strcasecmp(tag, "input") == 0 && el->get_children_count() == 0) {
    std::string type = typeOf(*el);
    const char* value = el->get_attr("value");
    std::string label;
    // The default words stand in only for a missing value attribute; one that is present but empty
    // leaves the button blank.
    if (type == "submit") label = value ? value : "Submit Query";
    else if (type == "reset") label = value ? value : "Reset";
    else if (type == "button") label = value ? value : "";
    // The label is parsed as HTML when appended, so it is escaped first: a value of a<b must show
    // as those three characters and not open a tag.
    if (!label.empty()) doc.append_children_from_utf8(*el, escapeText(label).c_str());
    return;
  }
  for (size_t i = 0; i < el->get_children_count(); ++i) labelButtonsBelow(doc, el->get_child(int(i)));
}

}  // namespace

std::shared_ptr<litehtml::element> makeInputElement(const std::shared_ptr<litehtml::document>& doc,
                                                    Container& container) {
  return std::make_shared<InputElement>(doc, container);
}

std::shared_ptr<litehtml::element> makeSelectElement(const std::shared_ptr<litehtml::document>& doc,
                                                     Container& container) {
  return std::make_shared<SelectElement>(doc, container);
}

void setChecked(litehtml::element& input, bool checked) {
  // The cast makes this a no-op for elements that makeInputElement did not create.
  if (auto* field = dynamic_cast<InputElement*>(&input)) field->setChecked(checked);
}

void labelButtons(litehtml::document& doc, const litehtml::element::ptr& root) { labelButtonsBelow(doc, root); }

}  // namespace tomelo::html::view
