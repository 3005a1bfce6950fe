// What a document core and its view tell each other: node keys in the markup, change notices, geometry read back.
//
// The document hands its view the whole document as HTML text in which every element carries
// its key in the attribute kNodeKeyAttribute (a decimal number, never 0), and the current state
// of form fields as attributes (value, checked, selected). After any change of the tree, of an
// attribute or of a style it calls DocumentView::documentChanged; the view reads the markup again
// before it next lays out, paints or answers a geometry question, so several changes in a row
// cost one layout. Geometry comes back per key, in CSS pixels of the document (before zoom of
// text, which changes only font sizes); a key the view does not know answers false / 0.
//
// Neither side links the other: the document holds a DocumentView* (null while headless, when
// every geometry read answers 0) and the view holds a DocumentSource*.
#pragma once
#include <cstdint>
#include <string>

namespace tomelo::html {

using NodeKey = std::uint64_t;  // 0: no node
inline constexpr const char* kNodeKeyAttribute = "data-tomelo-node";
// On the field being typed into: where its caret stands (a byte offset into its value).
inline constexpr const char* kCaretAttribute = "data-tomelo-caret";

// The box of an element as the DOM's geometry properties read it.
struct ElementBox {
  bool shown = false;  // false for elements not laid out (display none or inside such)
  int left = 0;        // border box in document coordinates
  int top = 0;
  NodeKey offsetParent = 0;  // 0 for the root, BODY and elements not shown
  int offsetLeft = 0;        // border edge relative to the offset parent's padding edge
  int offsetTop = 0;
  int offsetWidth = 0;  // border box
  int offsetHeight = 0;
  int clientWidth = 0;  // padding box; the viewport for BODY
  int clientHeight = 0;
  int scrollWidth = 0;  // content extent, at least the client size
  int scrollHeight = 0;
  int scrollLeft = 0;  // only BODY scrolls (the document's scroll position)
  int scrollTop = 0;
};

// What the view reads of its document.
class DocumentSource {
 public:
  virtual std::string viewMarkup() = 0;   // the document as HTML, every element keyed
  virtual std::string viewBaseUrl() = 0;  // against which relative addresses resolve

 protected:
  ~DocumentSource() = default;
};

// What the document may ask of its view.
class DocumentView {
 public:
  virtual void documentChanged() = 0;
  virtual bool elementBox(NodeKey node, ElementBox& out) = 0;
  // The element under a point in client coordinates of the view's window; 0 outside the page.
  virtual NodeKey elementFromPoint(int x, int y) = 0;
  // Scrolls the document (the only thing that scrolls); values are clamped to the page.
  virtual void scrollTo(int left, int top) = 0;

 protected:
  ~DocumentView() = default;
};

}  // namespace tomelo::html
