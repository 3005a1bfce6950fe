// The live document tree of the browser component: nodes parsed from HTML, mutated by the DOM interfaces and
// read by the view.
//
// The tree keeps the forms of the browser the program was written for:
// - element tag names are upper case ("FONT", "TD"; unknown tags upper-cased as written);
// - a comment is a node of its own whose tag name is "!" and whose text is the whole comment with delimiters;
// - a NOSCRIPT block is flattened: an empty NOSCRIPT element, its content as following siblings, then an
//   empty element named "/NOSCRIPT" (scripts are on, so the view shows nothing between the two marks);
// - attribute names are lower case and keep their source order; an unset attribute reads as absent (null).
//
// Text is UTF-8 throughout. Every change goes through the mutation members below, which bump the document's
// version and tell its observers (the view, text ranges) which subtree changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tomelo::html {

class Document;
class Element;
class StyleSheet;
class LayoutProvider;

// Intrusively counted pointer: a node stays alive while its parent or any COM wrapper holds it.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p) : p_(p) { if (p_) p_->addRef(); }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& o) : Ref(o.get()) {}
  ~Ref() { if (p_) p_->release(); }
  Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

enum class NodeKind : uint8_t { Document, Element, Text, Comment };

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  virtual ~Node();

  void addRef() { ++refs_; }
  void release() { if (--refs_ == 0) delete this; }

  NodeKind kind() const { return kind_; }
  bool isElement() const { return kind_ == NodeKind::Element; }
  bool isText() const { return kind_ == NodeKind::Text; }
  bool isComment() const { return kind_ == NodeKind::Comment; }
  Element* asElement();
  Node* parent() const { return parent_; }
  Element* parentElement() const;
  Document* document() const { return document_; }
  const std::vector<Ref<Node>>& childNodes() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  // Position among the parent's children; 0 without a parent.
  size_t indexInParent() const;
  Node* nextSibling() const;
  Node* previousSibling() const;
  // True when this node is other or lies inside it.
  bool isInside(const Node* other) const;
  // The next node in document order within root (pre-order), or null.
  Node* nextInTree(const Node* root) const;

  // Mutation; each tells the document. A node moved from another parent is taken out there first.
  void insertChild(size_t index, Ref<Node> node);
  void appendChild(Ref<Node> node) { insertChild(children_.size(), std::move(node)); }
  Ref<Node> removeChild(size_t index);
  // Takes this node out of its parent; the returned reference keeps it alive.
  Ref<Node> detach();

  // The comment text or text node data; empty for elements and the document.
  virtual const std::string& data() const;

  // Opaque slot for the COM object that stands for this node (not counted; the object clears it).
  void* wrapper = nullptr;
  // What that object left when it went (the values hosts and scripts attached to it), taken back by the
  // next one; dropped with the node, or when the document's objects are let go (forgetObjectState).
  std::shared_ptr<void> wrapperState;

 protected:
  Node(NodeKind kind, Document* document) : kind_(kind), document_(document) {}
  friend class Document;
  void adopt(Document* document);

 private:
  int refs_ = 0;
  NodeKind kind_;
  Document* document_;
  Node* parent_ = nullptr;
  std::vector<Ref<Node>> children_;
};

class TextNode : public Node {
 public:
  const std::string& data() const override { return data_; }
  void setData(std::string text);

 private:
  friend class Document;
  TextNode(Document* d, std::string text) : Node(NodeKind::Text, d), data_(std::move(text)) {}
  std::string data_;
};

// Comments hold their text between the delimiters; commentText() gives the whole comment.
class CommentNode : public Node {
 public:
  const std::string& data() const override { return data_; }
  std::string commentText() const { return "<!--" + data_ + "-->"; }

 private:
  friend class Document;
  CommentNode(Document* d, std::string text) : Node(NodeKind::Comment, d), data_(std::move(text)) {}
  std::string data_;
};

struct Attribute {
  std::string name;  // lower case
  std::string value;
};

class Element : public Node {
 public:
  const std::string& tagName() const { return tag_; }
  bool is(std::string_view tag) const { return tag_ == tag; }
  // Elements without content or end tag (BR, IMG, INPUT, META …), and the NOSCRIPT marks.
  bool isVoid() const;

  const std::vector<Attribute>& attributes() const { return attrs_; }
  // Case-insensitive look-up; null when the attribute is not set.
  const std::string* attribute(std::string_view name) const;
  bool hasAttribute(std::string_view name) const { return attribute(name) != nullptr; }
  void setAttribute(std::string_view name, std::string value);
  bool removeAttribute(std::string_view name);
  // The attribute's value, or fallback when it is not set.
  std::string attributeOr(std::string_view name, std::string_view fallback = {}) const;

  // The inline style as declarations: parsed from the style attribute, written back into it.
  std::optional<std::string> styleValue(std::string_view property) const;
  void setStyleValue(std::string_view property, std::string_view value);  // empty value removes it
  // The inline style in the browser's text form ("COLOR: red; FONT-WEIGHT: bold"); null without one.
  std::optional<std::string> cssText() const;
  void setCssText(std::string_view text);

  // Class list check (space-separated, case-sensitive as in HTML).
  bool hasClass(std::string_view name) const;

  // The style sheet of a STYLE element (created from its text on first use).
  StyleSheet* styleSheet();

 private:
  friend class Document;
  friend class StyleSheet;
  Element(Document* d, std::string tag);
  ~Element() override;
  std::string tag_;
  std::vector<Attribute> attrs_;
  std::unique_ptr<StyleSheet> sheet_;
};

// Told of every change of a document: the node whose subtree changed (attributes, children or text).
class DomObserver {
 public:
  virtual ~DomObserver() = default;
  virtual void domChanged(Document& document, Node& changed) = 0;
};

class Document : public Node {
 public:
  static Ref<Document> create();
  // A document parsed from HTML text (UTF-8); the url is kept for the location and relative addresses.
  static Ref<Document> parse(std::string_view html, std::string url = {});

  // Nodes of this document, not yet placed.
  Ref<Element> createElement(std::string_view tag);
  Ref<TextNode> createText(std::string text);
  Ref<CommentNode> createComment(std::string text);
  // The nodes an HTML fragment parses into, as if it were the content of context (not placed).
  std::vector<Ref<Node>> parseFragment(std::string_view html, const Element* context);

  Element* documentElement() const;  // HTML
  Element* head() const;
  Element* body() const;  // BODY, or the outermost FRAMESET of a frameset page
  std::string title() const;
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }

  // Elements and comments in document order (the all collection of the browser).
  const std::vector<Node*>& allElements() const;
  // Those of one subtree (its root excluded), in document order.
  static std::vector<Node*> elementsUnder(const Node& root);
  // First element of the document whose id or name is the text, or null.
  Element* elementById(std::string_view id) const;

  // STYLE elements' sheets and sheets created by createStyleSheet, in document order.
  std::vector<StyleSheet*> styleSheets() const;
  // A new sheet in a STYLE element of the HEAD, placed at index among the sheets (-1: last).
  StyleSheet* createStyleSheet(int index = -1);

  // Version of the tree: bumped by every change.
  uint64_t version() const { return version_; }
  void addObserver(DomObserver* o);
  void removeObserver(DomObserver* o);
  // Called by every mutation.
  void changed(Node& node);

  // The user's selection as positions in the body's text stream (TextStream.h).
  struct Selection {
    bool active = false;
    size_t start = 0;
    size_t end = 0;
  } selection;

  // Geometry from the view showing the document (ViewLink.h); null when headless.
  LayoutProvider* layout = nullptr;

  // The element a script gave the focus, while it is still in this document; null otherwise.
  Element* activeElement() const { return active_ && active_->isInside(this) ? active_.get() : nullptr; }
  void setActiveElement(Element* element) { active_ = Ref<Element>(element); }

 private:
  Document() : Node(NodeKind::Document, this) {}
  Ref<Element> active_;
  std::string url_;
  uint64_t version_ = 0;
  std::vector<DomObserver*> observers_;
  mutable std::vector<Node*> all_;
  mutable uint64_t allVersion_ = ~uint64_t(0);
};

inline Element* Node::asElement() { return isElement() ? static_cast<Element*>(this) : nullptr; }

// ASCII helpers shared by the DOM and its interfaces.
std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace tomelo::html
