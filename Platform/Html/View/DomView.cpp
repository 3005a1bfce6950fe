// The page of a live document: its tree written as keyed markup, change notices passed on, geometry read back per element.
#include "Platform/Html/View/DomView.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Gui/WinUser.h"
#include "Platform/Html/Markup.h"
#include "Platform/Html/TextStream.h"

namespace tomelo::html {
namespace {

// Turns a live document into numbered markup and turns the page's answers back into elements. When
// the page reads again, viewMarkup rebuilds elements_, keys_, texts_ and selected_ together, and a
// key or text offset has meaning only against the read that produced it. Tree, caret and selection
// changes merely tell the page that its copy is stale. Queries about an element go through keyOf,
// which brings the page up to date first, while queries about a point start from the page and come
// back through elementOf.
bool rawText(const Element* e) {
  return e && (e->is("SCRIPT") || e->is("STYLE") || e->is("XMP") || e->is("PLAINTEXT") || e->is("NOEMBED"));
}

// On the highlight of the selected text.
constexpr const char* kSelectionAttribute = "data-tomelo-selected";

// The buffer fits exactly: a hash, six digits and the terminator. Each component is one byte, so
// red 0, green 120, blue 215 gives #0078d7.
std::string cssColor(int index) {
  COLORREF c = GetSysColor(index);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

}  // namespace

DomView::DomView(HtmlLayout& page, Document& document) : page_(page), document_(&document) {
  document.addObserver(this);
  setLayoutProvider(document, this);
  page_.setSource(this);
}

DomView::~DomView() {
  page_.setSource(nullptr);
  // Cleared only if this view is still the provider, so that another one set in the meantime keeps
  // its link.
  if (layoutProvider(*document_) == this) setLayoutProvider(*document_, nullptr);
  document_->removeObserver(this);
}

Element* DomView::elementOf(NodeKey key) const {
  return key >= 1 && key <= elements_.size() ? elements_[key - 1].get() : nullptr;
}

// Gives 0 for an element the last read did not write, such as one between NOSCRIPT marks or
// outside the tree.
NodeKey DomView::keyOf(const Element& element) {
  page_.update();  // a stale page reads the tree again, which gives the keys anew
  auto it = keys_.find(&element);
  return it == keys_.end() ? 0 : it->second;
}

// Comments are not shown, nor what lies between the NOSCRIPT marks (scripts are on).
void DomView::write(const Node& node, std::string& out) {
  // The flag covers one child list: the marks are looked for among siblings, and a hidden sibling
  // is skipped with its whole subtree.
  bool hidden = false;
  for (const auto& child : node.childNodes()) {
    Node* n = child.get();
    if (n->isComment()) continue;
    Element* e = n->asElement();
    if (e && e->is("NOSCRIPT")) hidden = true;
    else if (e && e->is("/NOSCRIPT")) hidden = false;
    if (hidden || (e && e->is("/NOSCRIPT"))) continue;
    if (n->isText()) {
      const std::string& text = n->data();
      if (rawText(node.isElement() ? static_cast<const Element*>(&node) : nullptr)) {
        out += text;
        continue;
      }
      if (node.isElement()) {
        auto& runs = texts_[static_cast<const Element*>(&node)];
        // Offsets count unescaped bytes of the element's own text, leaving out text in child
        // elements: nodes of 5 and 3 bytes start at 0 and 5, and a third would start at 8.
        runs.emplace_back(n, runs.empty() ? 0 : runs.back().second + runs.back().first->data().size());
      }
      auto selected = selected_.find(n);
      if (selected == selected_.end()) {
        out += escapeText(text);
        continue;
      }
      // The selected part shows in the system's highlight colours.
      auto [from, to] = selected->second;
      // Cut before escaping, because from and to are offsets into the raw data. The span gets no
      // key, so it does not shift the numbering of real elements.
      out += escapeText(text.substr(0, from));
      out += "<span " + std::string(kSelectionAttribute) + " style=\"background-color:" + cssColor(COLOR_HIGHLIGHT) +
             ";color:" + cssColor(COLOR_HIGHLIGHTTEXT) + "\">";
      out += escapeText(text.substr(from, to - from)) + "</span>";
      out += escapeText(text.substr(to));
      continue;
    }
    if (!e) continue;
    elements_.emplace_back(e);
    keys_[e] = elements_.size();
    out += '<' + e->tagName();
    // Attributes in the tree with the view's own names are dropped, or they would precede the ones
    // written below and could be taken for them.
    for (const auto& a : e->attributes())
      if (a.name != kNodeKeyAttribute && a.name != kCaretAttribute)
        out += ' ' + a.name + "=\"" + escapeAttribute(a.value) + '"';
    if (e == caretField_.get()) out += std::string(" ") + kCaretAttribute + "=\"" + std::to_string(caret_) + '"';
    // The size is still this element's key, since its children are appended only by the recursive
    // write further down.
    out += std::string(" ") + kNodeKeyAttribute + "=\"" + std::to_string(elements_.size()) + "\">";
    if (e->isVoid()) continue;
    write(*e, out);
    out += "</" + e->tagName() + '>';
  }
}

void DomView::setCaret(const Element* field, size_t caret) {
  if (field == caretField_.get() && caret == caret_) return;
  caretField_ = Ref<Element>(const_cast<Element*>(field));
  caret_ = caret;
  page_.documentChanged();
}

// A range selected (by a find, a script or the mouse) is scrolled into view, as the older browser did.
void DomView::selectionChanged() {
  // The highlight span exists only in markup written after the change, so the page must be told
  // before it is asked to scroll there.
  page_.documentChanged();
  if (document_->selection.active && scrollToSelection) page_.scrollToMarked(kSelectionAttribute);
}

// Translates the half-open range of stream positions into one byte range per text node. Entries
// for bytes 2-3, 3-4 and 4-5 of a node merge into 2 to 5. The end is capped at the stream's size,
// as the text may be shorter than the selection says.
void DomView::markSelection() {
  selected_.clear();
  const Document::Selection& s = document_->selection;
  Element* body = document_->body();
  if (!s.active || s.end <= s.start || !body) return;
  TextStream stream(*body);
  for (size_t i = s.start; i < std::min(s.end, stream.size()); ++i) {
    const TextStream::Entry& e = stream.entries()[i];
    if (e.ch == TextStream::kBreak || !e.node || !e.node->isText()) continue;
    auto [it, fresh] = selected_.try_emplace(e.node, e.from, e.to);
    if (fresh) continue;
    it->second.first = std::min<size_t>(it->second.first, e.from);
    it->second.second = std::max<size_t>(it->second.second, e.to);
  }
}

std::string DomView::viewMarkup() {
  // Keys are positions in elements_, so numbering must restart from empty. This also drops the
  // references from the last read, so a pointer got from elementOf should not be kept across a
  // read without a Ref.
  elements_.clear();
  keys_.clear();
  texts_.clear();
  markSelection();
  std::string out;
  write(*document_, out);
  return out;
}

bool DomView::streamPositionAt(int x, int y, size_t& position) {
  HtmlLayout::TextPoint at = page_.textAt(x, y);
  Element* e = elementOf(at.node);
  Element* body = document_->body();
  if (!e || !body) return false;
  TextStream stream(*body);
  auto runs = texts_.find(e);
  if (runs == texts_.end() || runs->second.empty()) {
    // No text of its own: before or after the element, by the half the point is in. The body's empty
    // areas lie above or below the page's content.
    LayoutBox b;
    // For the body, y 100 scrolled by 300 is 400, which is before the middle of a page 1000 high.
    // For other elements the horizontal middle decides, and one without a box counts as before.
    bool after = false;
    if (e == body || e->is("HTML")) after = y + page_.scrollTop() >= page_.contentHeight() / 2;
    else if (boxOf(*e, b)) after = x + page_.scrollLeft() >= b.left + b.width / 2;
    position = stream.positionOfNode(*e, after);
    return true;
  }
  // The text node that holds the offset, and the stream entry of that byte.
  const auto* run = &runs->second.front();
  // Takes the last run starting at or before the offset: with starts 0 and 5, offset 4 is byte 4
  // of the first node and offset 5 is byte 0 of the second.
  for (const auto& r : runs->second)
    if (r.second <= at.offset) run = &r;
  size_t byte = at.offset - run->second;
  position = stream.positionOfNode(*run->first, false);
  const auto& entries = stream.entries();
  // Stops at the first entry ending beyond the byte, so a byte without an entry goes to the next
  // one kept. If none is left, the position is just after the node's last entry that is not a
  // break.
  for (size_t i = position; i < entries.size() && entries[i].node == run->first; ++i) {
    if (entries[i].ch == TextStream::kBreak) continue;
    if (byte < entries[i].to) return true;
    position = i + 1;
  }
  return true;
}

std::string DomView::viewBaseUrl() { return document_->url(); }

void DomView::domChanged(Document&, Node&) { page_.documentChanged(); }

bool DomView::boxOf(const Element& element, LayoutBox& box) {
  // Reset first, so a false return leaves default values and not those of an earlier call.
  box = LayoutBox{};
  NodeKey key = keyOf(element);
  ElementBox b;
  if (!key || !page_.elementBox(key, b) || !b.shown) return false;
  box.left = b.left;
  box.top = b.top;
  box.width = b.offsetWidth;
  box.height = b.offsetHeight;
  box.offsetParent = elementOf(b.offsetParent);
  box.offsetLeft = b.offsetLeft;
  box.offsetTop = b.offsetTop;
  box.clientWidth = b.clientWidth;
  box.clientHeight = b.clientHeight;
  box.scrollWidth = b.scrollWidth;
  box.scrollHeight = b.scrollHeight;
  return true;
}

// The page answers before elementOf looks at elements_, so a read made during the call has already
// renumbered the list.
Element* DomView::elementFromPoint(int32_t x, int32_t y) { return elementOf(page_.elementFromPoint(x, y)); }

// Never smaller than the viewport: content 200 high in a viewport of 600 reports 600.
void DomView::documentSize(int32_t& width, int32_t& height) {
  width = std::max(page_.contentWidth(), page_.viewportWidth());
  height = std::max(page_.contentHeight(), page_.viewportHeight());
}

void DomView::clientSize(int32_t& width, int32_t& height) {
  width = page_.viewportWidth();
  height = page_.viewportHeight();
}

void DomView::scrollPosition(int32_t& x, int32_t& y) {
  x = page_.scrollLeft();
  y = page_.scrollTop();
}

void DomView::scrollTo(int32_t x, int32_t y) { page_.scrollTo(x, y); }

}  // namespace tomelo::html
