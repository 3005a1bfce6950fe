// The older markup's presentational attributes (align, bgcolor, border, hspace …) as style of the lowest author rank.
//
// litehtml maps a few of them itself (width and align of cells, bgcolor of tables and rows, FONT); these elements
// add the rest as the older browser shows them. A hint goes into the element's style before the page's sheets are
// applied, so every rule of a sheet and every style attribute wins over it.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Html/View/ViewInternals.h"
// After litehtml.h, which they need before them.
#include <litehtml/el_body.h>
#include <litehtml/el_image.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>

namespace tomelo::html::view {
namespace {

using litehtml::element;

bool same(const char* a, const char* b) { return a && b && litehtml::t_strcasecmp(a, b) == 0; }

// A length attribute: "20" is pixels, "50%" stays a percentage; anything else is no length.
std::string length(const char* value) {
  if (!value) return {};
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  if (end == value || n < 0 || n > 100000) return {};
  return std::to_string(n) + (*end == '%' ? "%" : "px");
}

std::string pixels(const char* value) {
  std::string l = length(value);
  return l.empty() || l.back() == '%' ? std::string() : l;
}

// A colour attribute as the older browser reads it: a name, "#rgb", "#rrggbb" or the hex digits without "#".
std::string colour(const char* value) {
  if (!value || !*value) return {};
  std::string v = value;
  bool hex = v.size() == 6 || v.size() == 3;
  for (char c : v) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (hex) return "#" + v;
  for (char c : v)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '#')) return {};
  return v;
}

// The hints an element's attributes give, added to its style at the lowest rank.
template <class Base>
class Hinted : public Base {
 public:
  explicit Hinted(const std::shared_ptr<litehtml::document>& doc) : Base(doc) {}

  void parse_attributes() override {
    hint();
    Base::parse_attributes();
  }

 private:
  void set(const char* name, const std::string& value) {
    // Over the view's own sheet, which is already in the style; under the page's sheets, which come after.
    if (!value.empty()) this->m_style.add_property(name, value.c_str(), nullptr, false, this);
  }
  const char* attr(const char* name) const { return this->get_attr(name); }
  bool is(const char* tag) const { return same(this->get_tagName(), tag); }

  void hint() {
    if (is("body")) {
      set("background-color", colour(attr("bgcolor")));
      set("color", colour(attr("text")));
      if (const char* bg = attr("background"); bg && *bg) set("background-image", std::string("url(") + bg + ")");
      return;
    }
    if (is("table")) {
      hintTable();
      return;
    }
    if (is("td") || is("th")) {
      hintCell();
      return;
    }
    if (is("img")) {
      hintPicture();
      return;
    }
    if (is("hr")) {
      hintRule();
      return;
    }
    if (is("ul") || is("ol") || is("li")) {
      hintList();
      return;
    }
    // Headings and the other blocks that take an alignment.
    const char* align = attr("align");
    if (align && (same(align, "left") || same(align, "right") || same(align, "center") || same(align, "justify")))
      set("text-align", align);
  }

  void hintTable() {
    const char* align = attr("align");
    if (same(align, "center")) {
      set("margin-left", "auto");
      set("margin-right", "auto");
    } else if (same(align, "left") || same(align, "right")) {
      set("float", align);
    }
    set("height", length(attr("height")));
    set("background-color", colour(attr("bgcolor")));
    if (const char* bg = attr("background"); bg && *bg) set("background-image", std::string("url(") + bg + ")");
    if (const char* border = attr("border")) {
      std::string width = pixels(*border ? border : "1");
      if (width == "0px") {
        set("border-style", "none");
      } else if (!width.empty()) {
        set("border-width", width);
        set("border-style", "outset");
      }
    }
  }

  // The table a cell belongs to (through its row and row group).
  element::ptr table() const {
    for (element::ptr p = this->parent(); p; p = p->parent())
      if (same(p->get_tagName(), "table")) return p;
    return nullptr;
  }

  void hintCell() {
    set("height", length(attr("height")));
    if (attr("nowrap")) set("white-space", "nowrap");
    if (const char* bg = attr("background"); bg && *bg) set("background-image", std::string("url(") + bg + ")");
    element::ptr t = table();
    if (!t) return;
    if (const char* padding = t->get_attr("cellpadding")) set("padding", pixels(padding));
    if (const char* border = t->get_attr("border")) {
      std::string width = pixels(*border ? border : "1");
      if (width == "0px") set("border-style", "none");
    }
  }

  void hintPicture() {
    if (const char* border = attr("border")) {
      std::string width = pixels(border);
      if (!width.empty()) {
        set("border-width", width);
        set("border-style", "solid");
      }
    }
    std::string h = pixels(attr("hspace")), v = pixels(attr("vspace"));
    set("margin-left", h);
    set("margin-right", h);
    set("margin-top", v);
    set("margin-bottom", v);
    const char* align = attr("align");
    if (same(align, "left") || same(align, "right")) set("float", align);
    else if (same(align, "middle") || same(align, "absmiddle")) set("vertical-align", "middle");
    else if (same(align, "top") || same(align, "texttop")) set("vertical-align", "top");
    else if (same(align, "bottom") || same(align, "baseline")) set("vertical-align", "baseline");
  }

  void hintRule() {
    set("width", length(attr("width")));
    const char* align = attr("align");
    if (same(align, "left")) {
      set("margin-left", "0");
      set("margin-right", "auto");
    } else if (same(align, "right")) {
      set("margin-left", "auto");
      set("margin-right", "0");
    }
    std::string c = colour(attr("color"));
    if (!c.empty()) {
      set("border-color", c);
      set("background-color", c);
      set("border-style", "solid");
    }
    if (attr("noshade")) {
      set("border-style", "solid");
      set("background-color", "#808080");
    }
    if (const char* size = attr("size")) {
      long n = std::strtol(size, nullptr, 10);
      if (n >= 2 && n < 1000) set("height", std::to_string(n - 2) + "px");
    }
  }

  void hintList() {
    const char* type = attr("type");
    if (!type || !*type) return;
    static const std::pair<const char*, const char*> kTypes[] = {
        {"1", "decimal"}, {"a", "lower-alpha"}, {"A", "upper-alpha"}, {"i", "lower-roman"}, {"I", "upper-roman"}};
    for (auto [letter, style] : kTypes)
      if (std::strcmp(type, letter) == 0) return set("list-style-type", style);
    if (same(type, "disc") || same(type, "circle") || same(type, "square"))
      set("list-style-type", std::string(type, std::strlen(type)));
  }
};

const char* const kHintedBlocks[] = {"h1", "h2", "h3", "h4", "h5", "h6", "caption", "legend", "hr", "ul", "ol", "li"};

}  // namespace

std::shared_ptr<element> makeHintedElement(const char* tag, const std::shared_ptr<litehtml::document>& doc) {
  if (!tag) return nullptr;
  if (same(tag, "body")) return std::make_shared<Hinted<litehtml::el_body>>(doc);
  if (same(tag, "table")) return std::make_shared<Hinted<litehtml::el_table>>(doc);
  if (same(tag, "td") || same(tag, "th")) return std::make_shared<Hinted<litehtml::el_td>>(doc);
  if (same(tag, "img")) return std::make_shared<Hinted<litehtml::el_image>>(doc);
  for (const char* block : kHintedBlocks)
    if (same(tag, block)) return std::make_shared<Hinted<litehtml::html_tag>>(doc);
  return nullptr;
}

}  // namespace tomelo::html::view
