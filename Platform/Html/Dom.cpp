// The document tree: nodes, attributes, inline styles, the all collection and change notification.
#include "Platform/Html/Dom.h"

#include <algorithm>

#include "Platform/Html/Css.h"
#include "Platform/Html/ViewLink.h"

namespace tomelo::html {

// Implements a reference-counted document tree and the look-ups over it. Parents own their
// children through Ref while children point back with plain pointers, so structure changes go
// through insertChild and removeChild, which keep both directions in step. Edits to children, text
// and attributes end in Document::changed, which raises the version and then tells the observers.
// allElements caches its list against that version, and title, elementById and styleSheets walk
// that list. Inline style has no storage of its own: the style members parse the style attribute
// and write it back.
std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

// ---- Node ---------------------------------------------------------------------------------------------------

Node::~Node() {
  // A child can outlive this node when someone else holds a Ref to it; clearing the back pointer
  // keeps it from pointing at freed memory.
  for (auto& c : children_) c->parent_ = nullptr;
}

Element* Node::parentElement() const {
  return parent_ && parent_->isElement() ? static_cast<Element*>(parent_) : nullptr;
}

size_t Node::indexInParent() const {
  if (!parent_) return 0;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return i;
  return 0;
}

Node* Node::nextSibling() const {
  if (!parent_) return nullptr;
  return parent_->child(indexInParent() + 1);
}

Node* Node::previousSibling() const {
  if (!parent_) return nullptr;
  size_t i = indexInParent();
  return i ? parent_->child(i - 1) : nullptr;
}

bool Node::isInside(const Node* other) const {
  for (const Node* n = this; n; n = n->parent_)
    if (n == other) return true;
  return false;
}

// Goes to the first child if there is one, otherwise climbs until an ancestor has a following
// sibling. With root A holding B and C, and B holding D, the walk from A gives B, D, C and then
// null. The climb stops at root, so its siblings are never reached.
Node* Node::nextInTree(const Node* root) const {
  if (!children_.empty()) return children_.front().get();
  for (const Node* n = this; n && n != root; n = n->parent_) {
    if (Node* s = n->nextSibling()) return s;
  }
  return nullptr;
}

const std::string& Node::data() const {
  static const std::string empty;
  return empty;
}

// Repoints the whole subtree, so that later edits inside it notify the document it now lives in.
void Node::adopt(Document* document) {
  document_ = document;
  for (auto& c : children_) c->adopt(document);
}

void Node::insertChild(size_t index, Ref<Node> node) {
  if (!node || node.get() == this || isInside(node.get())) return;  // a node cannot hold its own ancestor
  // The by-value reference keeps the node alive while its old parent lets go. Detaching reports a
  // change of its own, so a move is told once for each parent.
  if (node->parent_) node->detach();
  if (node->document_ != document_) node->adopt(document_);
  index = std::min(index, children_.size());
  node->parent_ = this;
  children_.insert(children_.begin() + ptrdiff_t(index), std::move(node));
  if (document_) document_->changed(*this);
}

Ref<Node> Node::removeChild(size_t index) {
  if (index >= children_.size()) return {};
  // Moved out before the erase, so the caller receives the parent's reference and the node is not
  // deleted in between.
  Ref<Node> node = std::move(children_[index]);
  children_.erase(children_.begin() + ptrdiff_t(index));
  // Cleared before the notification, so observers see the node already out of the tree.
  node->parent_ = nullptr;
  if (document_) document_->changed(*this);
  return node;
}

Ref<Node> Node::detach() {
  // No change is reported here. If nobody else holds a Ref, dropping the result deletes the node.
  if (!parent_) return Ref<Node>(this);
  return parent_->removeChild(indexInParent());
}

void TextNode::setData(std::string text) {
  data_ = std::move(text);
  if (document()) document()->changed(*this);
}

// ---- Element ------------------------------------------------------------------------------------------------

Element::Element(Document* d, std::string tag) : Node(NodeKind::Element, d), tag_(std::move(tag)) {}

Element::~Element() = default;

bool Element::isVoid() const {
  static const char* const kVoid[] = {"AREA",  "BASE", "BASEFONT", "BGSOUND", "BR",   "COL",   "EMBED",
                                      "FRAME", "HR",   "IMG",      "INPUT",   "LINK", "META",  "PARAM",
                                      "SOURCE", "TRACK", "WBR", "KEYGEN", "NOSCRIPT", "/NOSCRIPT"};
  for (const char* t : kVoid)
    if (tag_ == t) return true;
  return false;
}

// The result points into attrs_, so do not keep it across adding or removing an attribute.
const std::string* Element::attribute(std::string_view name) const {
  for (const auto& a : attrs_)
    if (equalsNoCase(a.name, name)) return &a.value;
  return nullptr;
}

void Element::setAttribute(std::string_view name, std::string value) {
  // Set once an existing entry has taken the value, which keeps its place in the order; otherwise
  // a new entry is appended. The value is moved in only one of the two places.
  bool sheetText = false;
  for (auto& a : attrs_) {
    if (equalsNoCase(a.name, name)) {
      a.value = std::move(value);
      sheetText = true;
      break;
    }
  }
  if (!sheetText) attrs_.push_back({lowerAscii(name), std::move(value)});
  if (document()) document()->changed(*this);
}

bool Element::removeAttribute(std::string_view name) {
  for (size_t i = 0; i < attrs_.size(); ++i) {
    if (equalsNoCase(attrs_[i].name, name)) {
      attrs_.erase(attrs_.begin() + ptrdiff_t(i));
      // Only a real removal is reported; a missing name leaves the version alone.
      if (document()) document()->changed(*this);
      return true;
    }
  }
  return false;
}

std::string Element::attributeOr(std::string_view name, std::string_view fallback) const {
  const std::string* v = attribute(name);
  return v ? *v : std::string(fallback);
}

std::optional<std::string> Element::styleValue(std::string_view property) const {
  const std::string* text = attribute("style");
  if (!text) return std::nullopt;
  // Parsed afresh on each read, so direct edits of the attribute show at once.
  auto decls = parseDeclarations(*text);
  const Declaration* d = findDeclaration(decls, property);
  if (!d) return std::nullopt;
  return d->value;
}

void Element::setStyleValue(std::string_view property, std::string_view value) {
  const std::string* text = attribute("style");
  auto decls = text ? parseDeclarations(*text) : std::vector<Declaration>{};
  setDeclaration(decls, property, value);
  // An attribute left without declarations is removed rather than stored empty, so
  // hasAttribute("style") turns false.
  if (decls.empty()) {
    if (text) removeAttribute("style");
    return;
  }
  setAttribute("style", formatDeclarations(decls));
}

std::optional<std::string> Element::cssText() const {
  const std::string* text = attribute("style");
  if (!text) return std::nullopt;
  auto decls = parseDeclarations(*text);
  if (decls.empty()) return std::nullopt;
  return formatDeclarations(decls);
}

void Element::setCssText(std::string_view text) {
  auto decls = parseDeclarations(text);
  if (decls.empty()) {
    removeAttribute("style");
    return;
  }
  setAttribute("style", formatDeclarations(decls));
}

// Cuts the value at white space and compares whole words. For " big red" and the name "red", i
// skips to 1, j stops at 4, "big" fails, and the next round cuts 5 to 8 and matches. A name
// containing a space never matches.
bool Element::hasClass(std::string_view name) const {
  const std::string* cls = attribute("class");
  if (!cls || name.empty()) return false;
  std::string_view s = *cls;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) ++i;
    size_t j = i;
    while (j < s.size() && !(s[j] == ' ' || s[j] == '\t' || s[j] == '\n' || s[j] == '\r' || s[j] == '\f')) ++j;
    if (j > i && s.substr(i, j - i) == name) return true;
    i = j;
  }
  return false;
}

StyleSheet* Element::styleSheet() {
  if (!is("STYLE")) return nullptr;
  if (!sheet_) {
    sheet_ = std::make_unique<StyleSheet>(this);
    std::string text;
    for (const auto& c : childNodes())
      if (c->isText()) text += c->data();
    sheet_->parse(text);
  }
  return sheet_.get();
}

// ---- Document -----------------------------------------------------------------------------------------------

Ref<Document> Document::create() { return Ref<Document>(new Document()); }

// Upper-cases the tag because is() compares exactly.
Ref<Element> Document::createElement(std::string_view tag) { return Ref<Element>(new Element(this, upperAscii(tag))); }

Ref<TextNode> Document::createText(std::string text) { return Ref<TextNode>(new TextNode(this, std::move(text))); }

Ref<CommentNode> Document::createComment(std::string text) {
  return Ref<CommentNode>(new CommentNode(this, std::move(text)));
}

// Looks at direct children only and takes the first match. A null parent gives null, which lets
// head() and body() pass on a missing HTML element unchecked.
static Element* childElement(const Node* parent, std::string_view tag) {
  if (!parent) return nullptr;
  for (const auto& c : parent->childNodes())
    if (c->isElement() && static_cast<Element*>(c.get())->is(tag)) return static_cast<Element*>(c.get());
  return nullptr;
}

Element* Document::documentElement() const { return childElement(this, "HTML"); }

Element* Document::head() const { return childElement(documentElement(), "HEAD"); }

Element* Document::body() const {
  Element* html = documentElement();
  if (Element* b = childElement(html, "BODY")) return b;
  return childElement(html, "FRAMESET");
}

std::string Document::title() const {
  // The first TITLE in document order decides, even if it is empty.
  for (Node* n : allElements()) {
    if (n->isElement() && static_cast<Element*>(n)->is("TITLE")) {
      std::string t;
      for (const auto& c : n->childNodes())
        if (c->isText()) t += c->data();
      return t;
    }
  }
  return {};
}

std::vector<Node*> Document::elementsUnder(const Node& root) {
  std::vector<Node*> out;
  // Starting at the successor leaves the root out. Text nodes are stepped through but not
  // collected.
  for (Node* n = root.nextInTree(&root); n; n = n->nextInTree(&root))
    if (n->isElement() || n->isComment()) out.push_back(n);
  return out;
}

const std::vector<Node*>& Document::allElements() const {
  // Equal numbers mean no change was reported since the list was built. allVersion_ starts at the
  // highest value, which forces the first build. The pointers are not counted and the vector is
  // refilled in place, so do not keep either across a change.
  if (allVersion_ != version_) {
    all_ = elementsUnder(*this);
    allVersion_ = version_;
  }
  return all_;
}

Element* Document::elementById(std::string_view id) const {
  for (Node* n : allElements()) {
    if (!n->isElement()) continue;
    auto* e = static_cast<Element*>(n);
    const std::string* v = e->attribute("id");
    // The name counts only when there is no id: an element with id "a" and name "b" is found under
    // "a" but not under "b".
    if (!v) v = e->attribute("name");
    if (v && *v == id) return e;
  }
  return nullptr;
}

std::vector<StyleSheet*> Document::styleSheets() const {
  std::vector<StyleSheet*> out;
  for (Node* n : allElements())
    if (n->isElement() && static_cast<Element*>(n)->is("STYLE")) out.push_back(static_cast<Element*>(n)->styleSheet());
  return out;
}

StyleSheet* Document::createStyleSheet(int index) {
  Element* html = documentElement();
  if (!html) return nullptr;
  Element* h = head();
  if (!h) {
    Ref<Element> created = createElement("HEAD");
    html->insertChild(0, created);
    h = created.get();
  }
  Ref<Element> style = createElement("STYLE");
  style->setAttribute("type", "text/css");
  // Listed before the new element is placed, so index counts only the sheets already there. With
  // three sheets and index 1, the new one goes in front of the second and takes its position.
  auto sheets = styleSheets();
  if (index >= 0 && size_t(index) < sheets.size() && sheets[size_t(index)]->owner()) {
    // Placed before the sheet that holds that index now, wherever that one lives.
    Element* before = sheets[size_t(index)]->owner();
    before->parent()->insertChild(before->indexInParent(), style);
  } else {
    h->appendChild(style);
  }
  return style->styleSheet();
}

void Document::addObserver(DomObserver* o) {
  // Null and repeated observers are ignored. The list does not own its entries, so an observer has
  // to be removed before it is destroyed.
  if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Document::removeObserver(DomObserver* o) { observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end()); }

void Document::changed(Node& node) {
  // Raised first, so an observer that calls allElements gets a list built from the new tree.
  ++version_;
  // Observers may remove themselves while being told.
  auto observers = observers_;
  // Walks the copy but checks each entry against the live list: one removed by an earlier observer
  // is skipped, and one added meanwhile waits for the next change.
  for (DomObserver* o : observers)
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->domChanged(*this, node);
}

void setLayoutProvider(Document& document, LayoutProvider* provider) { document.layout = provider; }

LayoutProvider* layoutProvider(const Document& document) { return document.layout; }

void setDocumentSelection(Document& document, bool active, size_t start, size_t end) {
  if (end < start) std::swap(start, end);
  // An inactive selection is stored as 0 to 0, so clearing it twice with different offsets
  // compares equal and the provider is not told again.
  Document::Selection now{active, active ? start : 0, active ? end : 0};
  Document::Selection& was = document.selection;
  if (was.active == now.active && was.start == now.start && was.end == now.end) return;
  was = now;
  if (document.layout) document.layout->selectionChanged();
}

}  // namespace tomelo::html
