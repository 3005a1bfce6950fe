// outerHTML, innerHTML, innerText and the adjacent inserts over the tree.
#include "Platform/Html/Markup.h"

#include "Platform/Html/Dom.h"
#include "Platform/Html/TextStream.h"

namespace tomelo::html {

namespace {

// Text directly under one of these is written back unescaped, because HTML reads such content
// literally: a<b stays a<b under SCRIPT but becomes a&lt;b under P. A null element counts as
// ordinary, so text without a parent element is escaped.
bool rawTextTag(const Element* e) {
  return e && (e->is("SCRIPT") || e->is("STYLE") || e->is("XMP") || e->is("PLAINTEXT") || e->is("NOEMBED"));
}

void write(std::string& out, const Node& n);

void writeChildren(std::string& out, const Node& n) {
  for (const auto& c : n.childNodes()) write(out, *c);
}

void write(std::string& out, const Node& n) {
  switch (n.kind()) {
    case NodeKind::Text: {
      const Element* parent = n.parentElement();
      out += rawTextTag(parent) ? n.data() : escapeText(n.data());
      break;
    }
    case NodeKind::Comment:
      out += "<!--";
      out += n.data();
      out += "-->";
      break;
    case NodeKind::Document:
      writeChildren(out, n);
      break;
    case NodeKind::Element: {
      const auto& e = static_cast<const Element&>(n);
      // The tag name already holds the slash, so this node is an end tag standing alone. The
      // general path below would write a start and an end around it, with a doubled slash in the
      // second.
      if (e.is("/NOSCRIPT")) {
        out += "</NOSCRIPT>";
        break;
      }
      out += '<';
      out += e.tagName();
      for (const auto& a : e.attributes()) {
        out += ' ';
        out += a.name;
        out += "=\"";
        out += escapeAttribute(a.value);
        out += '"';
      }
      out += '>';
      // A void element has no end tag, and children it might hold are left out of the markup.
      if (e.isVoid()) break;
      writeChildren(out, e);
      out += "</";
      out += e.tagName();
      out += '>';
      break;
    }
  }
}

enum class Where { BeforeBegin, AfterBegin, BeforeEnd, AfterEnd, Bad };

Where whereOf(std::string_view w) {
  if (equalsNoCase(w, "beforeBegin")) return Where::BeforeBegin;
  if (equalsNoCase(w, "afterBegin")) return Where::AfterBegin;
  if (equalsNoCase(w, "beforeEnd")) return Where::BeforeEnd;
  if (equalsNoCase(w, "afterEnd")) return Where::AfterEnd;
  return Where::Bad;
}

// Takes over the nodes and puts them in at one position, keeping their order. The two outer
// positions need a parent; without one nothing is inserted and the nodes are released on return.
bool insertNodes(Element& e, Where where, std::vector<Ref<Node>> nodes) {
  Node* parent = e.parent();
  size_t at = 0;
  Node* into = &e;
  switch (where) {
    case Where::BeforeBegin:
    case Where::AfterEnd:
      if (!parent) return false;
      into = parent;
      // For an element at index 2, two nodes put after its end land at 3 and 4.
      at = e.indexInParent() + (where == Where::AfterEnd ? 1 : 0);
      break;
    case Where::AfterBegin:
      at = 0;
      break;
    case Where::BeforeEnd:
      at = e.childCount();
      break;
    case Where::Bad:
      return false;
  }
  for (auto& n : nodes) into->insertChild(at++, std::move(n));
  return true;
}

}  // namespace

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      // A no-break space is the two bytes C2 A0 in UTF-8, so the second is skipped as well. A C2
      // followed by anything else, or ending the text, is copied as it is.
      out += "&nbsp;";
      ++i;
    } else out += c;
  }
  return out;
}

// Only the ampersand and the double quote need escaping, since write() puts every value between
// double quotes.
std::string escapeAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string outerHtml(const Node& node) {
  std::string out;
  write(out, node);
  return out;
}

std::string innerHtml(const Node& node) {
  std::string out;
  if (node.isElement() && static_cast<const Element&>(node).isVoid()) return out;
  writeChildren(out, node);
  return out;
}

void setInnerHtml(Element& element, std::string_view html) {
  Document* d = element.document();
  // The new markup is parsed in full, with the element as context, before the old children are
  // removed.
  auto nodes = d->parseFragment(html, &element);
  while (element.childCount()) element.removeChild(element.childCount() - 1);
  for (auto& n : nodes) element.appendChild(std::move(n));
}

bool setOuterHtml(Element& element, std::string_view html) {
  Node* parent = element.parent();
  if (!parent) return false;
  Document* d = element.document();
  // Null when the parent is the document node; the parent itself is still used for the insertion.
  const Element* context = element.parentElement();
  auto nodes = d->parseFragment(html, context);
  // The index must be read while the element is still attached. Detaching closes the gap, so the
  // new nodes start in the same slot: replacing index 1 of three children with two nodes fills 1
  // and 2 and moves the last child to 3. Empty markup just removes the element.
  size_t at = element.indexInParent();
  // This reference keeps the element alive until the function returns, even if the tree held the
  // last one.
  Ref<Node> keep = element.detach();
  for (auto& n : nodes) parent->insertChild(at++, std::move(n));
  return true;
}

bool insertAdjacentHtml(Element& element, std::string_view where, std::string_view html) {
  Where w = whereOf(where);
  if (w == Where::Bad) return false;
  // Markup placed outside the element becomes its sibling and is parsed in the parent's context;
  // markup placed inside is parsed in its own.
  const Element* context = (w == Where::BeforeBegin || w == Where::AfterEnd) ? element.parentElement() : &element;
  return insertNodes(element, w, element.document()->parseFragment(html, context));
}

bool insertAdjacentText(Element& element, std::string_view where, std::string_view text) {
  Where w = whereOf(where);
  if (w == Where::Bad) return false;
  std::vector<Ref<Node>> nodes;
  // The text goes in as one node with its line breaks unchanged, unlike setInnerText, which turns
  // them into BR elements.
  nodes.push_back(element.document()->createText(std::string(text)));
  return insertNodes(element, w, std::move(nodes));
}

std::string innerText(const Node& node) { return TextStream(node).text(); }

void setInnerText(Element& element, std::string_view text) {
  Document* d = element.document();
  while (element.childCount()) element.removeChild(element.childCount() - 1);
  size_t i = 0;
  // Runs once per line, and the last line leaves through the break. "a\r\n\nb" gives the text a,
  // two BR elements and the text b; empty text leaves the element without children.
  while (i <= text.size()) {
    size_t nl = text.find('\n', i);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) element.appendChild(d->createText(std::string(line)));
    if (nl == std::string_view::npos) break;
    element.appendChild(d->createElement("BR"));
    i = nl + 1;
  }
}

}  // namespace tomelo::html
