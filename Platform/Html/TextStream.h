// The text-stream model that innerText, text ranges and the selection share.
//
// The stream of a subtree is the text a reader sees, one entry per character (a Unicode code point):
// - text nodes contribute their characters with every run of white space collapsed to one blank; a blank
//   is dropped at the start of the stream, after a line break and after another blank (PRE, XMP, LISTING,
//   PLAINTEXT and TEXTAREA keep their white space, their line feeds becoming line breaks);
// - a line break is one entry (written "\r\n" in texts): at the start and the end of a block element
//   (P, DIV, H1…H6, LI, TR, TABLE, BLOCKQUOTE, …) unless the stream is empty or already ends in one, and
//   for every BR; a blank before a break is dropped; a table cell after the first of its row starts with
//   a blank;
// - HEAD, TITLE, SCRIPT, STYLE, comments and everything between the NOSCRIPT marks contribute nothing;
// - breaks and blanks at the end of the stream are dropped; U+00A0 stays (and reads as a blank).
// A position is an index between entries (0 … size). Ranges keep positions, so a change that wraps text
// in elements (highlighting) leaves them where they were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tomelo::html {

class Node;
class TextNode;

class TextStream {
 public:
  static constexpr char32_t kBreak = U'\r';

  struct Entry {
    Node* node;      // the text node, or for a break the node it stands before (null at the subtree's end)
    uint32_t from;   // byte range of the character in the text node's data (a collapsed run: all of it)
    uint32_t to;
    char32_t ch;     // the character; kBreak for a line break
    bool soft;       // a collapsed blank, dropped before a break
  };

  explicit TextStream(const Node& root);

  size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  char32_t at(size_t i) const { return entries_[i].ch; }
  // UTF-8 text of [from, to), breaks as "\r\n" and U+00A0 as a blank.
  std::string text(size_t from, size_t to) const;
  std::string text() const { return text(0, size()); }
  const Node& root() const { return *root_; }

  // Where position i lies in the tree, as a text node and byte offset inside it when it lies in text, or as
  // a parent and child index otherwise.
  struct Point {
    Node* node;
    size_t offset;
    bool inText;
  };
  Point point(size_t i) const;
  // The stream position of the start of node's content (for a node not in the stream: where it would be).
  size_t positionOfNode(const Node& node, bool atEnd) const;

 private:
  void walk(const Node& n, bool pre);
  void push(Node* node, uint32_t from, uint32_t to, char32_t ch, bool soft = false) {
    entries_.push_back({node, from, to, ch, soft});
  }
  void lineBreak(Node* before);
  const Node* root_;
  std::vector<Entry> entries_;
  // The text nodes met, with the stream position where each starts and ends, for positionOfNode.
  struct Span {
    const Node* node;
    size_t begin;
    size_t end;
  };
  std::vector<Span> spans_;
  bool skipping_ = false;
};

// Word, sentence and character classes of the stream, shared by range moves and findText.
bool isWordChar(char32_t c);
bool isBlankChar(char32_t c);
char32_t foldCase(char32_t c);
// A code point's UTF-8 bytes, for any code point up to U+10FFFF.
void appendUtf8(std::string& out, char32_t c);

}  // namespace tomelo::html
