// The laid-out page: markup to litehtml boxes, node keys both ways, geometry, hit tests, scrolling, clicks and zoom.
#include "Platform/Html/View/HtmlLayout.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "Platform/Gui/Gdi.h"
#include "Platform/Html/View/Frameset.h"
#include "Platform/Html/View/ViewInternals.h"
// After litehtml.h, which it needs before it.
#include <litehtml/el_text.h>

namespace tomelo::html {

using litehtml::element;

namespace {

// Keys the view gives elements of markup that came without them; never a document's key.
constexpr NodeKey kOwnKey = NodeKey(1) << 63;

// Made on first use and kept for the life of the process, so the built-in style sheet is loaded
// once and shared by the documents of all layouts.
litehtml::context& sharedContext() {
  static litehtml::context* ctx = [] {
    auto* c = new litehtml::context;
    c->load_master_stylesheet(view::userAgentStyle());
    return c;
  }();
  return *ctx;
}

// Null becomes an empty string, so a missing attribute can be compared like any other.
std::string upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = char(toupper(static_cast<unsigned char>(c)));
  return out;
}

// Compares without regard to case; an element without a tag name matches nothing.
bool isTag(const element& el, const char* tag) {
  const char* t = el.get_tagName();
  return t && litehtml::t_strcasecmp(t, tag) == 0;
}

// Tells real tags from the text and blank elements litehtml keeps in the same tree.
bool isHtmlTag(const element::ptr& el) { return el && dynamic_cast<litehtml::html_tag*>(el.get()) != nullptr; }

// An empty box adds nothing, so callers can start from a default position and fold boxes into it
// without the origin being drawn in.
litehtml::position unite(const litehtml::position& a, const litehtml::position& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return litehtml::position(x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y);
}

// The border box in document coordinates. Inline elements have no box of their own: theirs
// spans their line boxes; rows and row groups of tables span their cells.
litehtml::position borderBox(element& el) {
  litehtml::style_display d = el.get_display();
  if (d == litehtml::display_inline || d == litehtml::display_inline_text) {
    litehtml::position::vector boxes;
    el.get_inline_boxes(boxes);
    // Line boxes are placed in the content box of the parent.
    litehtml::position origin = el.parent() ? el.parent()->get_placement() : litehtml::position();
    litehtml::position all;
    for (auto b : boxes) {
      b.x += origin.x;
      b.y += origin.y;
      all = unite(all, b);
    }
    // An inline element that has no line boxes falls through to its own placement below.
    if (!boxes.empty()) return all;
  }
  if (d == litehtml::display_table_row || d == litehtml::display_table_row_group ||
      d == litehtml::display_table_header_group || d == litehtml::display_table_footer_group) {
    litehtml::position all;
    // The recursion lets a row group span its rows, which in turn span their cells.
    for (size_t i = 0; i < el.get_children_count(); ++i)
      if (element::ptr c = el.get_child(int(i))) all = unite(all, borderBox(*c));
    return all;
  }
  // The placement is the content box, so paddings and then borders are added around it to reach
  // the border box.
  litehtml::position p = el.get_placement();
  p += el.get_paddings();
  p += el.get_borders();
  return p;
}

}  // namespace

// Holds the page in two stages, each brought up to date when it is needed. A stale page is parsed
// again by rebuild(), which also fills the key maps; ensureLayout() then renders it if it has no
// layout for the current width. Methods that need just elements or the title call
// ensureDocument(), those that need geometry call ensureLayout().
struct HtmlLayout::Impl {
  // The callbacks capture `this`, so an Impl must stay at its address. They look at `host` when
  // they are called, which lets the host be set or removed later.
  Impl()
      : container(view::ContainerEvents{
            [this](const std::string& url) {
              if (host) host->requestImage(url);
            },
            [this](const std::string& url, std::string& text) { return host && host->styleSheet(url, text); },
            [this](const std::string& url, const element::ptr& anchor) { pendingLink = {url, anchor}; },
            [this](const std::string& t) { title = t; }}) {}

  // Host and source are borrowed: nothing here deletes them, so they have to outlive their use or
  // be set to null.
  LayoutHost* host = nullptr;
  DocumentSource* source = nullptr;
  view::Container container;
  // Declared after the container, so it is destroyed first: the document keeps a pointer to the
  // container and may still use it while it goes.
  litehtml::document::ptr doc;
  std::string markup;
  std::string baseUrl;
  std::string title;
  // The markup has changed since `doc` was made; rebuild() clears this.
  bool stale = false;
  // Cleared when the document is made again or a new picture may change sizes; the elements and
  // their keys stay as they are in the second case.
  bool laidOut = false;
  int laidOutWidth = -1;
  int width = 0;
  int height = 0;
  int zoom = kDefaultZoom;
  // View coordinates plus the scroll position give document coordinates.
  int scrollX = 0;
  int scrollY = 0;

  // The two maps and the list are filled together by indexKeys() and cleared together by
  // rebuild(). The list and byKey own references, which keep the bare pointers in keyOf valid.
  std::unordered_map<NodeKey, element::ptr> byKey;
  std::unordered_map<const element*, NodeKey> keyOf;
  std::vector<element::ptr> keyed;  // document order

  // The element under the last button press, 0 when none is waiting for its release.
  NodeKey pressed = 0;
  // The link litehtml reports while it handles a button release. It is kept here rather than
  // followed at once, because the host and form fields get their say first in click().
  struct {
    std::string href;
    element::ptr anchor;
  } pendingLink;

  // ---- Building ------------------------------------------------------------------------
  void rebuild() {
    // Without a source the markup and base address from setMarkup() stay in use.
    if (source) {
      markup = source->viewMarkup();
      baseUrl = source->viewBaseUrl();
    }
    stale = false;
    laidOut = false;
    byKey.clear();
    keyOf.clear();
    keyed.clear();
    // Parsing sets the title again through the container's callback. The old one is kept so that
    // the host hears of real changes only, including a title that is gone.
    std::string oldTitle = title;
    title.clear();
    // Base address, viewport and zoom must be in place before the document is made, as parsing
    // already asks the container for style sheets and fonts.
    container.setBaseUrl(baseUrl);
    container.setViewport(width, height);
    container.setZoom(zoom);
    doc = litehtml::document::createFromUTF8(markup.c_str(), &container, &sharedContext());
    // With no document the maps stay empty, so lookups by key simply find nothing.
    if (!doc) return;
    view::labelButtons(*doc, doc->root());
    // Own keys count up from the top bit, the first being kOwnKey + 1.
    NodeKey next = kOwnKey;
    indexKeys(doc->root(), next);
    if (host && title != oldTitle) host->titleChanged(title);
  }

  // Walks the tree in document order, giving each tag at most one key; text and other elements
  // that are no tags end the descent.
  void indexKeys(const element::ptr& el, NodeKey& next) {
    if (!isHtmlTag(el)) return;
    NodeKey key = 0;
    if (const char* text = el->get_attr(kNodeKeyAttribute)) {
      std::string_view v(text);
      // Text that is no number leaves the key at 0, and the element then goes without one.
      std::from_chars(v.data(), v.data() + v.size(), key);
    } else if (!source && el->get_tagName() && *el->get_tagName()) {
      key = ++next;
    }
    // The first element with a key keeps it. A duplicate is not indexed, which keeps the two maps
    // exact inverses of each other.
    if (key && !byKey.count(key)) {
      byKey[key] = el;
      keyOf[el.get()] = key;
      keyed.push_back(el);
    }
    // Children are visited even if this element got no key, so keyed elements inside it are still
    // found.
    for (size_t i = 0; i < el->get_children_count(); ++i) indexKeys(el->get_child(int(i)), next);
  }

  void ensureDocument() {
    if (stale) rebuild();
  }

  void ensureLayout() {
    ensureDocument();
    if (!doc) return;
    // A change of width alone asks for a new layout; a new height just moves the scroll limits.
    if (!laidOut || laidOutWidth != width) {
      container.setViewport(width, height);
      // litehtml gets at least one pixel of width, even while the view is still 0 wide.
      doc->render(std::max(width, 1));
      laidOut = true;
      laidOutWidth = width;
    }
    // The content may have become smaller, so the old scroll position has to be checked again.
    clampScroll();
  }

  int contentWidth() const { return doc ? std::max(doc->width(), 0) : 0; }
  int contentHeight() const { return doc ? std::max(doc->height(), 0) : 0; }

  // Content 800 high in a view of 600 can scroll from 0 to 200; content that fits stays at 0. The
  // inner max keeps the upper limit from going below the lower one, which std::clamp does not
  // allow.
  void clampScroll() {
    scrollX = std::clamp(scrollX, 0, std::max(0, contentWidth() - width));
    scrollY = std::clamp(scrollY, 0, std::max(0, contentHeight() - height));
  }

  void invalidateAll() {
    if (host) host->invalidate(0, 0, width, height);
  }

  // The boxes come in document coordinates and the host wants view coordinates, so the scroll
  // position is taken off.
  void invalidate(const litehtml::position::vector& boxes) {
    if (!host) return;
    for (const auto& b : boxes)
      host->invalidate(b.x - scrollX, b.y - scrollY, b.right() - scrollX, b.bottom() - scrollY);
  }

  // ---- Keys and geometry -----------------------------------------------------------------
  NodeKey keyOrAncestor(element::ptr el) const {
    // Starts with the element itself, then climbs. Text and unkeyed tags so count as part of the
    // nearest keyed element around them; 0 means there is none.
    for (; el; el = el->parent())
      if (auto it = keyOf.find(el.get()); it != keyOf.end()) return it->second;
    return 0;
  }

  element::ptr body() const {
    for (const auto& el : keyed)
      if (isTag(*el, "body")) return el;
    return nullptr;
  }

  bool transparentBody() const {
    element::ptr b = body();
    const char* colour = b ? b->get_attr("bgcolor") : nullptr;
    return colour && strcasecmp(colour, "transparent") == 0;
  }

  // An element's own display says nothing about a hidden ancestor, so the whole chain up to the
  // root is checked.
  bool shown(const element& el) const {
    for (const element* e = &el; e; e = e->parent().get())
      if (e->get_display() == litehtml::display_none) return false;
    return true;
  }

  // Finds the element that offsets are measured from: the nearest keyed ancestor that is
  // positioned, a table, a table cell or the body.
  element::ptr offsetParent(const element& el) const {
    if (isTag(el, "body") || isTag(el, "html") || el.get_element_position() == litehtml::element_position_fixed)
      return nullptr;
    for (element::ptr p = el.parent(); p; p = p->parent()) {
      // Unkeyed ancestors are passed over because box() reports the result by its key and looks it
      // up with at().
      if (!keyOf.count(p.get())) continue;
      if (p->is_positioned() || isTag(*p, "td") || isTag(*p, "th") || isTag(*p, "table") || isTag(*p, "body"))
        return p;
    }
    return nullptr;
  }

  // The cell a FRAME or nested FRAMESET gets from its FRAMESET; the outermost frameset fills the
  // view. False for other elements; an empty cell for frames beyond the cells there are.
  bool frameCell(const element& el, litehtml::position& out) const {
    if (!isTag(el, "frame") && !isTag(el, "frameset")) return false;
    element::ptr parent = el.parent();
    // The outermost frameset ends the recursion; a FRAME outside any frameset gets no cell.
    if (!parent || !isTag(*parent, "frameset")) {
      if (!isTag(el, "frameset")) return false;
      out = litehtml::position(0, 0, width, height);
      return true;
    }
    litehtml::position area;
    // The parent's own cell is worked out first, so nested framesets divide the area from the
    // outside in.
    if (!frameCell(*parent, area)) return false;
    RECT r{area.x, area.y, area.right(), area.bottom()};
    std::vector<RECT> cells = framesetCells(parent->get_attr("rows", ""), parent->get_attr("cols", ""), r);
    size_t index = 0;
    for (size_t i = 0; i < parent->get_children_count(); ++i) {
      element::ptr c = parent->get_child(int(i));
      if (c.get() == &el) break;
      // Just frames and framesets use up cells, so blanks or other elements between them do not
      // shift the count. With two columns, the third such child lands first in the second row.
      if (c && (isTag(*c, "frame") || isTag(*c, "frameset"))) ++index;
    }
    out = index < cells.size() ? litehtml::position(cells[index].left, cells[index].top,
                                                    cells[index].right - cells[index].left,
                                                    cells[index].bottom - cells[index].top)
                               : litehtml::position();
    return true;
  }

  // Right and bottom edges of everything inside `el`, in document coordinates.
  void extent(element& el, int& right, int& bottom) const {
    // Goes through all descendants, since a child may reach out beyond its parent's box. The
    // caller sets the starting edges, and they can only move outwards.
    for (size_t i = 0; i < el.get_children_count(); ++i) {
      element::ptr c = el.get_child(int(i));
      // A hidden element is skipped together with everything inside it.
      if (!c || c->get_display() == litehtml::display_none) continue;
      litehtml::position b = borderBox(*c);
      // An empty box does not push the edges, but its children are still looked at below.
      if (b.width > 0 || b.height > 0) {
        right = std::max(right, b.right() + c->margin_right());
        bottom = std::max(bottom, b.bottom() + c->margin_bottom());
      }
      extent(*c, right, bottom);
    }
  }

  // Returns false for an unknown key only. A hidden element gives true with `shown` false and the
  // other fields at their defaults.
  bool box(NodeKey key, ElementBox& out) {
    out = ElementBox{};
    ensureLayout();
    auto it = byKey.find(key);
    if (it == byKey.end()) return false;
    element& el = *it->second;
    if (!shown(el)) return true;
    out.shown = true;
    if (isTag(el, "body")) {
      // The body stands for the viewport, as in the older browser: its size is the view's and
      // it scrolls the document.
      out.offsetWidth = out.clientWidth = width;
      out.offsetHeight = out.clientHeight = height;
      out.scrollWidth = std::max(contentWidth(), width);
      out.scrollHeight = std::max(contentHeight(), height);
      out.scrollLeft = scrollX;
      out.scrollTop = scrollY;
      return true;
    }
    // Frames are handled before borderBox() is asked, as their place comes from the rows and cols
    // lists and not from litehtml's layout.
    if (litehtml::position cell; frameCell(el, cell)) {
      // Frames are windows of their own: their boxes are the cells, whatever the page scrolls.
      out.left = out.offsetLeft = cell.x;
      out.top = out.offsetTop = cell.y;
      out.offsetWidth = out.clientWidth = out.scrollWidth = cell.width;
      out.offsetHeight = out.clientHeight = out.scrollHeight = cell.height;
      return true;
    }
    litehtml::position b = borderBox(el);
    out.left = b.x;
    out.top = b.y;
    // A negative length of a style is no size: nothing measures less than nothing.
    b.width = std::max(b.width, 0);
    b.height = std::max(b.height, 0);
    out.offsetWidth = b.width;
    out.offsetHeight = b.height;
    bool inlineBox = el.get_display() == litehtml::display_inline;
    // The client size is the border box less the borders: 100 wide with borders of 2 gives 96.
    // Inline elements report 0.
    out.clientWidth = inlineBox ? 0 : std::max(0, b.width - el.border_left() - el.border_right());
    out.clientHeight = inlineBox ? 0 : std::max(0, b.height - el.border_top() - el.border_bottom());
    // The corner inside the borders, from which the client and scroll sizes are measured.
    int paddingLeft = b.x + el.border_left(), paddingTop = b.y + el.border_top();
    element::ptr parent = offsetParent(el);
    // Offsets count from inside the parent's border. For the body, or with no parent, they are
    // plain document coordinates.
    if (parent && !isTag(*parent, "body")) {
      litehtml::position pb = borderBox(*parent);
      out.offsetLeft = b.x - (pb.x + parent->border_left());
      out.offsetTop = b.y - (pb.y + parent->border_top());
    } else {
      out.offsetLeft = b.x;
      out.offsetTop = b.y;
    }
    out.offsetParent = parent ? keyOf.at(parent.get()) : 0;
    // Measuring starts at the client box's far edges, so content that fits leaves the scroll size
    // equal to the client size.
    int right = paddingLeft + out.clientWidth, bottom = paddingTop + out.clientHeight;
    extent(el, right, bottom);
    out.scrollWidth = std::max(out.clientWidth, right - paddingLeft);
    out.scrollHeight = std::max(out.clientHeight, bottom - paddingTop);
    return true;
  }

  // Takes view coordinates and gives 0 for points outside the view. Since it may rebuild the page,
  // elements fetched before the call may no longer be the current ones.
  NodeKey hit(int x, int y) {
    ensureLayout();
    if (!doc || x < 0 || y < 0 || x >= width || y >= height) return 0;
    // On a frameset page the point lies in a frame's cell.
    for (const auto& f : keyed)
      if (litehtml::position cell; isTag(*f, "frame") && frameCell(*f, cell) && x >= cell.x && x < cell.right() &&
                                   y >= cell.y && y < cell.bottom())
        return keyOf.at(f.get());
    // litehtml wants the point twice, in document and in view coordinates; the latter serve fixed
    // elements, which do not scroll.
    element::ptr el = doc->root()->get_element_by_point(x + scrollX, y + scrollY, x, y);
    NodeKey key = keyOrAncestor(el);
    // The body covers the whole view, as in the older browser: empty areas below it are its.
    bool root = !key || isTag(*byKey.at(key), "html");
    // A page without a body keeps the key found, be it that of the HTML element or 0.
    if (root)
      if (element::ptr b = body()) key = keyOf.at(b.get());
    return key;
  }

  // ---- Text under a point ----------------------------------------------------------------
  struct TextItem {
    element::ptr el;
    litehtml::position box;
    size_t offset;  // into the element's own text
    std::string text;
  };

  // The words and blanks of el's own text in document order (keyed elements inside hold their own).
  void textItems(const element& el, std::vector<TextItem>& items, size_t& offset) const {
    // `offset` runs on through the recursion, so the items carry their byte positions in the
    // joined text.
    for (size_t i = 0; i < el.get_children_count(); ++i) {
      element::ptr c = el.get_child(int(i));
      // Keyed children are left out with their text, as a hit on them counts offsets from their
      // own start.
      if (!c || keyOf.count(c.get())) continue;
      if (auto* t = dynamic_cast<litehtml::el_text*>(c.get())) {
        std::string text;
        t->get_text(text);
        items.push_back({c, c->get_placement(), offset, text});
        offset += text.size();
      } else {
        // Unkeyed tags are looked through: their words belong to the keyed element around them.
        textItems(*c, items, offset);
      }
    }
  }

  // The byte of a word nearest to x (document coordinates): a character counts from its middle.
  size_t offsetInWord(TextItem& item, int x) {
    int dx = x - item.box.x;
    size_t at = 0;
    int before = 0;
    while (at < item.text.size()) {
      // Steps over UTF-8 continuation bytes, so the result falls between characters and not inside
      // one.
      size_t next = at + 1;
      while (next < item.text.size() && (static_cast<unsigned char>(item.text[next]) & 0xC0) == 0x80) ++next;
      int width = container.text_width(item.text.substr(0, next).c_str(), item.el->get_font());
      // With characters spanning 0 to 10 and 10 to 18, a dx of 4 gives the first character, 5 to
      // 13 the second, and 14 or more the end.
      if (dx < (before + width) / 2) break;
      before = width;
      at = next;
    }
    return at;
  }

  TextPoint textAt(int x, int y) {
    // hit() also brings the layout up to date, so the key is sure to be in byKey afterwards.
    NodeKey key = hit(x, y);
    if (!key) return {};
    int docX = x + scrollX, docY = y + scrollY;
    std::vector<TextItem> items;
    size_t total = 0;
    textItems(*byKey.at(key), items, total);
    TextPoint out{key, 0};
    // True until a word on or above the point's line has been seen. A point above the first line
    // then gets the start of that line's first word.
    bool above = true;
    for (auto& item : items) {
      const litehtml::position& b = item.box;
      if (docY >= b.bottom()) {  // a line above the point: the point comes after it
        out.offset = item.offset + item.text.size();
        above = false;
        continue;
      }
      if (docY < b.y) return above ? TextPoint{key, item.offset} : out;  // between lines: the end of the one above
      above = false;
      // A point in front of a word on its line gives the start of that word.
      if (docX < b.x) return TextPoint{key, item.offset};
      if (docX < b.right()) return TextPoint{key, item.offset + offsetInWord(item, docX)};
      // The word lies left of the point. Its end is the answer unless a later word on the same
      // line is nearer.
      out.offset = item.offset + item.text.size();
    }
    return out;
  }

  // ---- Clicks ----------------------------------------------------------------------------
  // The default action of a click on a check box or radio button: flip it (radio buttons clear
  // the others of their name).
  bool toggleField(const element::ptr& el) {
    // Returns true when the state was changed, which tells click() that the click is used up.
    if (!el || !isTag(*el, "input")) return false;
    std::string type = upper(el->get_attr("type"));
    if (type != "CHECKBOX" && type != "RADIO") return false;
    bool on = el->get_attr("checked") != nullptr;
    if (type == "RADIO") {
      // Clicking a radio button that is on leaves it on, and the click goes on to any link around
      // it.
      if (on) return false;
      std::string name = el->get_attr("name", "");
      for (const auto& other : keyed)
        if (other != el && isTag(*other, "input") && upper(other->get_attr("type")) == "RADIO" &&
            name == other->get_attr("name", ""))
          view::setChecked(*other, false);
    }
    view::setChecked(*el, !on);
    return true;
  }

  void click(NodeKey key, int x, int y) {
    // The host hears of the click first, in document coordinates; a true answer cancels the
    // default action, be it a field or a link.
    bool handled = host && host->elementClicked(key, x + scrollX, y + scrollY);
    // The link is moved into a local so that nothing stays pending, whichever way this method is
    // left.
    auto link = std::move(pendingLink);
    pendingLink = {};
    if (handled) return;
    // The key is looked up after the host's call, because its handler may have caused the page to
    // be built again.
    auto it = byKey.find(key);
    if (it != byKey.end() && toggleField(it->second)) {
      invalidateAll();
      return;
    }
    // A link is followed only if no field took the click, so a check box inside a link flips
    // without leaving the page.
    if (link.anchor && host) {
      LinkClick lc;
      lc.href = link.href;
      lc.url = container.resolve(link.href);
      lc.target = link.anchor->get_attr("target", "");
      lc.node = keyOrAncestor(link.anchor);
      host->linkClicked(lc);
    }
  }

  // ---- Dump ------------------------------------------------------------------------------
  std::string label(const element& el) const {
    // Gives for example "DIV#main", or just "DIV" without an id.
    std::string s = upper(el.get_tagName());
    if (const char* id = el.get_attr("id")) s += std::string("#") + id;
    return s;
  }

  int depth(const element& el) const {
    // Counts keyed ancestors alone, so the dump's indentation matches the elements it lists.
    int d = 0;
    for (element::ptr p = el.parent(); p; p = p->parent())
      if (keyOf.count(p.get())) ++d;
    return d;
  }
};

HtmlLayout::HtmlLayout() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
HtmlLayout::~HtmlLayout() = default;

void HtmlLayout::setHost(LayoutHost* host) { impl_->host = host; }

// Nothing is read from the source yet; that waits for the next call that needs the document. Null
// detaches it and leaves the present page standing.
void HtmlLayout::setSource(DocumentSource* source) {
  impl_->source = source;
  if (source) impl_->stale = true;
}

// Drops the source, so documentChanged() has no effect from here on. The new page starts at its
// top left, and it is parsed when first needed.
void HtmlLayout::setMarkup(std::string markup, std::string baseUrl) {
  impl_->source = nullptr;
  impl_->markup = std::move(markup);
  impl_->baseUrl = std::move(baseUrl);
  impl_->stale = true;
  impl_->scrollX = impl_->scrollY = 0;
  impl_->invalidateAll();
}

void HtmlLayout::update() { impl_->ensureLayout(); }

// Does not lay out again at once: the next ensureLayout() notices the new width. Until then
// scrolling is limited by the content size of the last layout.
void HtmlLayout::setViewport(int width, int height) {
  impl_->width = std::max(0, width);
  impl_->height = std::max(0, height);
  impl_->clampScroll();
}

int HtmlLayout::viewportWidth() const { return impl_->width; }
int HtmlLayout::viewportHeight() const { return impl_->height; }

bool HtmlLayout::setZoom(int level) {
  // A level out of range is refused and changes nothing; the present level counts as success
  // without any work.
  if (level < 0 || level >= kZoomLevels) return false;
  if (level == impl_->zoom) return true;
  impl_->zoom = level;
  // Font sizes are taken when the document is made: make it again from the same markup.
  if (impl_->doc || impl_->stale) {
    DocumentSource* source = impl_->source;
    impl_->source = nullptr;
    impl_->rebuild();
    impl_->source = source;
  }
  impl_->invalidateAll();
  return true;
}

int HtmlLayout::zoom() const { return impl_->zoom; }

// The result tells whether the bytes could be decoded, not whether the page made use of the
// picture.
bool HtmlLayout::setImage(const std::string& url, const void* bytes, size_t size) {
  cairo_surface_t* s = view::decodePicture(bytes, size);
  if (!s) return false;
  if (impl_->container.storeImage(url, s)) {
    // The picture's size may move everything around it, so a new layout is due, but the document
    // need not be parsed again.
    impl_->laidOut = false;
    impl_->invalidateAll();
  }
  return true;
}

void HtmlLayout::paint(cairo_t* cr, int left, int top, int right, int bottom) {
  impl_->ensureLayout();
  cairo_save(cr);
  // The clip is set before the shift because the rectangle is in view coordinates. After the shift
  // the same area has to be named in document coordinates: scrolled down by 50, a top of 10
  // becomes 60.
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  cairo_translate(cr, -impl_->scrollX, -impl_->scrollY);
  paintDocument(cr, left + impl_->scrollX, top + impl_->scrollY, right - left, bottom - top);
  cairo_restore(cr);
}

// Works in document coordinates and takes no notice of the scroll position, so any part of the
// page can be drawn.
void HtmlLayout::paintDocument(cairo_t* cr, int left, int top, int width, int height) {
  impl_->ensureLayout();
  cairo_save(cr);
  cairo_rectangle(cr, left, top, width, height);
  cairo_clip(cr);
  // White as 0xRRGGBB, unless a transparent body lets the host's backdrop show. It is painted even
  // when there is no document.
  uint32_t canvas = 0xFFFFFF;
  if (impl_->host && impl_->transparentBody()) impl_->host->backdrop(&canvas);
  cairo_set_source_rgb(cr, ((canvas >> 16) & 0xFF) / 255.0, ((canvas >> 8) & 0xFF) / 255.0, (canvas & 0xFF) / 255.0);
  cairo_paint(cr);
  // Without smoothing shapes land on whole pixels, as text does in the deterministic mode.
  if (tomelo::gdi::deterministicText()) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (impl_->doc) {
    litehtml::position clip(left, top, width, height);
    // litehtml hands the drawing context on to the container as an opaque number, hence the cast.
    impl_->doc->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
  }
  cairo_restore(cr);
}

int HtmlLayout::contentWidth() {
  impl_->ensureLayout();
  return impl_->contentWidth();
}

int HtmlLayout::contentHeight() {
  impl_->ensureLayout();
  return impl_->contentHeight();
}

int HtmlLayout::scrollLeft() const { return impl_->scrollX; }
int HtmlLayout::scrollTop() const { return impl_->scrollY; }

void HtmlLayout::scrollBy(int dx, int dy) { scrollTo(impl_->scrollX + dx, impl_->scrollY + dy); }

void HtmlLayout::scrollTo(int left, int top) {
  // The limits depend on the content size, so the layout comes first. It may move the scroll
  // position itself, which is why the old one is read after it.
  impl_->ensureLayout();
  int x = impl_->scrollX, y = impl_->scrollY;
  impl_->scrollX = left;
  impl_->scrollY = top;
  impl_->clampScroll();
  // The host is told only of a real move; scrolling on at the end of the page ends here.
  if (x == impl_->scrollX && y == impl_->scrollY) return;
  impl_->invalidateAll();
  if (impl_->host) impl_->host->scrolled(impl_->scrollX, impl_->scrollY);
}

void HtmlLayout::mouseMove(int x, int y) {
  impl_->ensureLayout();
  if (!impl_->doc) return;
  litehtml::position::vector redraw;
  // Only the boxes whose look changes under the pointer are redrawn.
  if (impl_->doc->on_mouse_over(x + impl_->scrollX, y + impl_->scrollY, x, y, redraw)) impl_->invalidate(redraw);
}

void HtmlLayout::mouseDown(int x, int y) {
  // Moving first updates the layout and the hover state for this very point, even if no move event
  // came before the press.
  mouseMove(x, y);
  if (!impl_->doc) return;
  litehtml::position::vector redraw;
  if (impl_->doc->on_lbutton_down(x + impl_->scrollX, y + impl_->scrollY, x, y, redraw)) impl_->invalidate(redraw);
  impl_->pressed = impl_->hit(x, y);
}

void HtmlLayout::mouseUp(int x, int y) {
  mouseMove(x, y);
  if (!impl_->doc) return;
  // Forgets any earlier link, so that the one found below can only come from this release.
  impl_->pendingLink = {};
  litehtml::position::vector redraw;
  if (impl_->doc->on_lbutton_up(x + impl_->scrollX, y + impl_->scrollY, x, y, redraw)) impl_->invalidate(redraw);
  NodeKey released = impl_->hit(x, y);
  NodeKey pressed = impl_->pressed;
  // Cleared before click(), whose handlers may press or load something new.
  impl_->pressed = 0;
  // A click needs press and release on the same keyed element; releasing over another one does
  // nothing.
  if (released && released == pressed) impl_->click(released, x, y);
  // Drops the link of a release that was no click, along with its hold on the anchor element.
  impl_->pendingLink = {};
}

void HtmlLayout::mouseLeave() {
  if (!impl_->doc) return;
  litehtml::position::vector redraw;
  if (impl_->doc->on_mouse_leave(redraw)) impl_->invalidate(redraw);
}

std::string HtmlLayout::cursor() const { return impl_->container.cursor(); }

HtmlLayout::TextPoint HtmlLayout::textAt(int x, int y) { return impl_->textAt(x, y); }

namespace {

// Searches depth first, the element before its children, so the first match in document order
// wins. The attribute's value does not matter, even an empty one counts.
element::ptr firstWithAttribute(const element::ptr& el, const char* name) {
  if (!el) return nullptr;
  if (isHtmlTag(el) && el->get_attr(name)) return el;
  for (size_t i = 0; i < el->get_children_count(); ++i)
    if (element::ptr found = firstWithAttribute(el->get_child(int(i)), name)) return found;
  return nullptr;
}

// The least scroll along one axis that shows [from, from + size) in a view of `view`.
int shown(int scroll, int from, int size, int view) {
  // In a view of 100 scrolled to 50, a box from 140 to 160 scrolls to 60 and one starting at 30 to
  // 30. A box larger than the view shows its start.
  if (from < scroll || size > view) return from;
  if (from + size > scroll + view) return from + size - view;
  return scroll;
}

}  // namespace

std::string HtmlLayout::resolve(const std::string& reference) {
  // A stale page still has the old base address in the container, so it is rebuilt first.
  impl_->ensureDocument();
  return impl_->container.resolve(reference);
}

// Measures in the font of the given element, which already includes the zoom. Unknown nodes and
// empty text give 0.
int HtmlLayout::textWidthIn(NodeKey node, const std::string& text) {
  impl_->ensureLayout();
  auto it = impl_->byKey.find(node);
  if (it == impl_->byKey.end() || text.empty()) return 0;
  return impl_->container.text_width(text.c_str(), it->second->get_font());
}

// The left edge of the content box in document coordinates, inside border and padding; 0 for an
// unknown node.
int HtmlLayout::contentLeft(NodeKey node) {
  impl_->ensureLayout();
  auto it = impl_->byKey.find(node);
  return it == impl_->byKey.end() ? 0 : it->second->get_placement().x;
}

// `marker` is the name of an attribute, not a value. True means the element was found, even if it
// was in view already and nothing moved.
bool HtmlLayout::scrollToMarked(const std::string& marker) {
  impl_->ensureLayout();
  element::ptr el = impl_->doc ? firstWithAttribute(impl_->doc->root(), marker.c_str()) : nullptr;
  if (!el) return false;
  litehtml::position b = borderBox(*el);
  scrollTo(shown(impl_->scrollX, b.x, b.width, impl_->width), shown(impl_->scrollY, b.y, b.height, impl_->height));
  return true;
}

// Needs no layout, just the parsed page. Ids are compared with regard to case, and of several
// equal ones the first in document order is taken.
NodeKey HtmlLayout::nodeById(std::string_view id) {
  impl_->ensureDocument();
  for (const auto& el : impl_->keyed)
    if (const char* v = el->get_attr("id"); v && id == v) return impl_->keyOf.at(el.get());
  return 0;
}

std::string HtmlLayout::title() {
  // The title is set while the page is parsed, so a stale page has to be rebuilt before it is
  // read.
  impl_->ensureDocument();
  return impl_->title;
}

std::string HtmlLayout::dumpBoxes() {
  impl_->ensureLayout();
  std::ostringstream out;
  for (const auto& el : impl_->keyed) {
    ElementBox b;
    NodeKey key = impl_->keyOf.at(el.get());
    // Hidden elements and the HTML element get no line, though the latter still counts for the
    // indentation.
    if (!impl_->shown(*el) || isTag(*el, "html")) continue;
    impl_->box(key, b);
    out << std::string(size_t(impl_->depth(*el)) * 2, ' ') << impl_->label(*el) << " offset=" << b.offsetLeft << ","
        << b.offsetTop << " size=" << b.offsetWidth << "x" << b.offsetHeight << " client=" << b.clientWidth << "x"
        << b.clientHeight << " scroll=" << b.scrollWidth << "x" << b.scrollHeight;
    if (b.offsetParent) out << " parent=" << impl_->label(*impl_->byKey.at(b.offsetParent));
    out << "\n";
  }
  return out.str();
}

namespace {

// Text counts as "inline", and a value not listed here as "block".
const char* displayName(litehtml::style_display d) {
  switch (d) {
    case litehtml::display_none: return "none";
    case litehtml::display_block: return "block";
    case litehtml::display_inline: return "inline";
    case litehtml::display_inline_block: return "inline-block";
    case litehtml::display_inline_table: return "inline-table";
    case litehtml::display_list_item: return "list-item";
    case litehtml::display_table: return "table";
    case litehtml::display_table_caption: return "table-caption";
    case litehtml::display_table_cell: return "table-cell";
    case litehtml::display_table_column: return "table-column";
    case litehtml::display_table_column_group: return "table-column-group";
    case litehtml::display_table_footer_group: return "table-footer-group";
    case litehtml::display_table_header_group: return "table-header-group";
    case litehtml::display_table_row: return "table-row";
    case litehtml::display_table_row_group: return "table-row-group";
    case litehtml::display_inline_text: return "inline";
    default: return "block";
  }
}

uint32_t argb(const litehtml::web_color& c) {
  // The casts come before the shifts, since an alpha of 128 or more shifted by 24 would not fit a
  // signed int.
  return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

// The numeric weight of a cascaded font-weight ("bold", "600"); bolder and lighter from the parent's.
int weightOf(element& el) {
  const char* w = el.get_style_property("font-weight", true, "normal");
  std::string_view v = w ? w : "normal";
  if (v == "bold") return 700;
  if (v == "normal") return 400;
  // Climbs until an ancestor has an absolute weight; above the root 400 is assumed.
  int parent = el.parent() ? weightOf(*el.parent()) : 400;
  // Under a parent of 400 "bolder" gives 700; under one of 700 "lighter" gives 400.
  if (v == "bolder") return parent < 400 ? 400 : parent < 600 ? 700 : 900;
  if (v == "lighter") return parent < 600 ? 100 : parent < 800 ? 400 : 700;
  int n = 0;
  std::from_chars(v.data(), v.data() + v.size(), n);
  // Text that is no number, or one outside 100 to 900, counts as normal.
  return n >= 100 && n <= 900 ? n : 400;
}

// A margin as the cascade computed it, before the layout collapsed the margins of blocks into each other; an
// automatic one as the layout placed it.
int computedMargin(element& el, const char* property, int used) {
  const char* value = el.get_style_property(property, false, nullptr);
  // No rule sets this margin, so it is 0 whatever the layout reports.
  if (!value) return 0;
  litehtml::css_length length;
  length.fromString(value, "auto");
  // The keyword "auto" has no length to convert, so the placed value stands.
  if (length.is_predefined()) return used;
  element::ptr parent = el.parent();
  // Percentages refer to the width of the parent's content box, for top and bottom margins too:
  // 10% in a parent 300 wide is 30.
  int width = parent ? parent->get_placement().width : 0;
  litehtml::document::ptr doc = el.get_document();
  return doc ? doc->cvt_units(length, el.get_font_size(), width) : used;
}

}  // namespace

std::vector<HtmlLayout::ComputedStyle> HtmlLayout::computedStyles() {
  impl_->ensureLayout();
  std::vector<ComputedStyle> out;
  for (const auto& el : impl_->keyed) {
    ComputedStyle s;
    const char* tag = el->get_tagName();
    s.tag = tag ? tag : "";
    for (char& c : s.tag) c = char(tolower(static_cast<unsigned char>(c)));
    // An element inside a hidden one reports "none" as well, whatever its own display is.
    s.display = impl_->shown(*el) ? displayName(el->get_display()) : "none";
    s.color = argb(el->get_color("color", true, litehtml::web_color(0, 0, 0)));
    if (const litehtml::background* bg = el->get_background(true)) s.background = argb(bg->m_color);
    // A fully transparent colour becomes plain 0, so leftover red, green and blue values make no
    // difference between backgrounds that look the same.
    if (!(s.background >> 24)) s.background = 0;
    const char* family = el->get_style_property("font-family", true, nullptr);
    s.fontFamily = family ? family : impl_->container.get_default_font_name();
    s.fontWeight = weightOf(*el);
    s.fontSize = el->get_font_size();
    const char* align = el->get_style_property("text-align", true, "left");
    s.textAlign = align ? align : "left";
    litehtml::margins m = el->get_margins();
    // The order is that of the CSS shorthand: top, right, bottom, left.
    s.margin[0] = computedMargin(*el, "margin-top", m.top);
    s.margin[1] = computedMargin(*el, "margin-right", m.right);
    s.margin[2] = computedMargin(*el, "margin-bottom", m.bottom);
    s.margin[3] = computedMargin(*el, "margin-left", m.left);
    out.push_back(std::move(s));
  }
  return out;
}

void HtmlLayout::documentChanged() {
  // Markup from setMarkup() changes only through another call of it, so there is nothing to fetch
  // again.
  if (!impl_->source) return;
  // Just marks the page, so a run of changes costs one rebuild when the page is next needed.
  impl_->stale = true;
  impl_->invalidateAll();
}

bool HtmlLayout::elementBox(NodeKey node, ElementBox& out) { return impl_->box(node, out); }

NodeKey HtmlLayout::elementFromPoint(int x, int y) { return impl_->hit(x, y); }

}  // namespace tomelo::html
