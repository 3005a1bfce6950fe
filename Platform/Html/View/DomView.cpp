// The page of a live document: its tree written as keyed markup, change notices passed on, geometry read back per element.
#include "Platform/Html/View/DomView.h"

#include <algorithm>

#include "Platform/Html/Markup.h"

namespace tomelo::html {
namespace {

bool rawText(const Element* e) {
  return e && (e->is("SCRIPT") || e->is("STYLE") || e->is("XMP") || e->is("PLAINTEXT") || e->is("NOEMBED"));
}

}  // namespace

DomView::DomView(HtmlLayout& page, Document& document) : page_(page), document_(&document) {
  document.addObserver(this);
  setLayoutProvider(document, this);
  page_.setSource(this);
}

DomView::~DomView() {
  page_.setSource(nullptr);
  if (layoutProvider(*document_) == this) setLayoutProvider(*document_, nullptr);
  document_->removeObserver(this);
}

Element* DomView::elementOf(NodeKey key) const {
  return key >= 1 && key <= elements_.size() ? elements_[key - 1].get() : nullptr;
}

NodeKey DomView::keyOf(const Element& element) {
  page_.update();  // a stale page reads the tree again, which gives the keys anew
  auto it = keys_.find(&element);
  return it == keys_.end() ? 0 : it->second;
}

// Comments are not shown, nor what lies between the NOSCRIPT marks (scripts are on).
void DomView::write(const Node& node, std::string& out) {
  bool hidden = false;
  for (const auto& child : node.childNodes()) {
    Node* n = child.get();
    if (n->isComment()) continue;
    Element* e = n->asElement();
    if (e && e->is("NOSCRIPT")) hidden = true;
    else if (e && e->is("/NOSCRIPT")) hidden = false;
    if (hidden || (e && e->is("/NOSCRIPT"))) continue;
    if (n->isText()) {
      out += rawText(node.isElement() ? static_cast<const Element*>(&node) : nullptr) ? n->data() : escapeText(n->data());
      continue;
    }
    if (!e) continue;
    elements_.emplace_back(e);
    keys_[e] = elements_.size();
    out += '<' + e->tagName();
    for (const auto& a : e->attributes())
      if (a.name != kNodeKeyAttribute && a.name != kCaretAttribute)
        out += ' ' + a.name + "=\"" + escapeAttribute(a.value) + '"';
    if (e == caretField_.get()) out += std::string(" ") + kCaretAttribute + "=\"" + std::to_string(caret_) + '"';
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

std::string DomView::viewMarkup() {
  elements_.clear();
  keys_.clear();
  std::string out;
  write(*document_, out);
  return out;
}

std::string DomView::viewBaseUrl() { return document_->url(); }

void DomView::domChanged(Document&, Node&) { page_.documentChanged(); }

bool DomView::boxOf(const Element& element, LayoutBox& box) {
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

Element* DomView::elementFromPoint(int32_t x, int32_t y) { return elementOf(page_.elementFromPoint(x, y)); }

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
