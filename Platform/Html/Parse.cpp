// Documents and fragments parsed by gumbo into the tree, in the older browser's forms.
#include <gumbo.h>

#include <memory>

#include "Platform/Html/Dom.h"

namespace tomelo::html {

namespace {

struct GumboOutputDeleter {
  const GumboOptions* options;
  void operator()(GumboOutput* out) const { gumbo_destroy_output(options, out); }
};

std::string tagNameOf(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return upperAscii(gumbo_normalized_tagname(e.tag));
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);  // strips the brackets; the name ends at the first blank or slash
  std::string_view name(piece.data ? piece.data : "", piece.length);
  size_t end = name.find_first_of(" \t\r\n\f/>");
  if (end != std::string_view::npos) name = name.substr(0, end);
  return name.empty() ? std::string("UNKNOWN") : upperAscii(name);
}

class Builder {
 public:
  explicit Builder(Document& d) : doc_(d) {}

  // Appends the converted children of a gumbo node to parent.
  void children(const GumboVector& kids, Node& parent) {
    for (unsigned i = 0; i < kids.length; ++i) node(*static_cast<const GumboNode*>(kids.data[i]), parent);
  }

  void node(const GumboNode& g, Node& parent) {
    switch (g.type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        element(g.v.element, parent);
        break;
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        text(g.v.text.text, parent);
        break;
      case GUMBO_NODE_COMMENT:
        append(parent, doc_.createComment(g.v.text.text));
        break;
      case GUMBO_NODE_DOCUMENT:
        break;
    }
  }

 private:
  // Builds without telling observers: the tree is not shown until parsing ends.
  void append(Node& parent, Ref<Node> n) { parent.appendChild(std::move(n)); }

  void text(const char* t, Node& parent) {
    // Adjacent text (split by gumbo around character references) stays one node.
    if (parent.childCount() && parent.child(parent.childCount() - 1)->isText()) {
      auto* last = static_cast<TextNode*>(parent.child(parent.childCount() - 1));
      last->setData(last->data() + t);
      return;
    }
    append(parent, doc_.createText(t));
  }

  void element(const GumboElement& g, Node& parent) {
    Ref<Element> e = doc_.createElement(tagNameOf(g));
    for (unsigned i = 0; i < g.attributes.length; ++i) {
      auto* a = static_cast<const GumboAttribute*>(g.attributes.data[i]);
      if (!e->hasAttribute(a->name)) e->setAttribute(a->name, a->value);
    }
    append(parent, e);
    if (e->is("NOSCRIPT")) {
      // The block's content follows its start mark as siblings, closed by a mark of its own.
      children(g.children, parent);
      append(parent, doc_.createElement("/NOSCRIPT"));
      return;
    }
    children(g.children, *e);
  }

  Document& doc_;
};

GumboTag contextTag(const Element* context) {
  if (!context || context->is("HTML")) return GUMBO_TAG_BODY;
  GumboTag t = gumbo_tag_enum(lowerAscii(context->tagName()).c_str());
  return t == GUMBO_TAG_UNKNOWN ? GUMBO_TAG_DIV : t;
}

}  // namespace

Ref<Document> Document::parse(std::string_view html, std::string url) {
  Ref<Document> doc = create();
  doc->setUrl(std::move(url));
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  std::unique_ptr<GumboOutput, GumboOutputDeleter> out(gumbo_parse_with_options(&options, html.data(), html.size()),
                                                       GumboOutputDeleter{&options});
  if (!out) return doc;
  Builder(*doc).children(out->document->v.document.children, *doc);
  return doc;
}

std::vector<Ref<Node>> Document::parseFragment(std::string_view html, const Element* context) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.fragment_context = contextTag(context);
  std::unique_ptr<GumboOutput, GumboOutputDeleter> out(gumbo_parse_with_options(&options, html.data(), html.size()),
                                                       GumboOutputDeleter{&options});
  std::vector<Ref<Node>> nodes;
  if (!out || !out->root || out->root->type != GUMBO_NODE_ELEMENT) return nodes;
  // The fragment's nodes are built under a holder that is never placed, then taken out of it.
  Ref<Element> holder = createElement("DIV");
  Builder(*this).children(out->root->v.element.children, *holder);
  while (holder->childCount()) nodes.push_back(holder->removeChild(0));
  return nodes;
}

}  // namespace tomelo::html
