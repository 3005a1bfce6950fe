// The text stream of a subtree: collapsed text with line breaks, mapped back to the text nodes.
#include "Platform/Html/TextStream.h"

#include <algorithm>
#include <cwctype>

#include "Platform/Html/Dom.h"

namespace tomelo::html {

namespace {

// Tags are compared exactly, so tagName must be upper case. walk puts a break before and after
// these elements. TD and TH are absent because a cell is set off by a soft blank instead.
bool isBlockTag(const std::string& t) {
  static const char* const kBlocks[] = {"ADDRESS", "BLOCKQUOTE", "BODY", "CAPTION", "CENTER", "DD", "DIR", "DIV",
                                        "DL", "DT", "FIELDSET", "FORM", "FRAMESET", "H1", "H2", "H3", "H4", "H5",
                                        "H6", "HR", "LI", "LISTING", "MENU", "OL", "P", "PLAINTEXT", "PRE", "TABLE",
                                        "TBODY", "TFOOT", "THEAD", "TR", "UL", "XMP", "NOFRAMES", "ARTICLE", "SECTION",
                                        "HEADER", "FOOTER", "NAV", "ASIDE", "MAIN", "FIGURE", "FIGCAPTION"};
  for (const char* b : kBlocks)
    if (t == b) return true;
  return false;
}

// walk passes this state down to all descendants, so a B inside a PRE keeps its blanks too.
bool isPreTag(const std::string& t) {
  return t == "PRE" || t == "XMP" || t == "LISTING" || t == "PLAINTEXT" || t == "TEXTAREA";
}

// The children of these are never walked, but walk still records an empty span, so positionOfNode
// can place the element itself.
bool isHiddenTag(const std::string& t) {
  return t == "HEAD" || t == "TITLE" || t == "SCRIPT" || t == "STYLE" || t == "SELECT" || t == "OBJECT" ||
         t == "APPLET" || t == "IFRAME" || t == "FRAME" || t == "NOEMBED";
}

// Decodes one UTF-8 code point at i, advancing i; ill-formed bytes read as U+FFFD one at a time.
char32_t decode(const std::string& s, size_t& i) {
  unsigned char c = (unsigned char)s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  // n is the number of continuation bytes, or -1 for a byte that cannot start a character. The
  // size check below keeps the loop from reading past the end of a cut-off sequence.
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (n < 0 || i + size_t(n) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 2 and the mask 0x0F, so
  // cp goes 0x2, 0x82, 0x20AC.
  char32_t cp = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    unsigned char d = (unsigned char)s[i + size_t(k)];
    if ((d & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the byte that broke the sequence is read again as a
      // possible start of its own.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += size_t(n) + 1;
  return cp;
}


bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

bool isBlankChar(char32_t c) { return c == U' ' || c == 0xA0 || c == U'\t'; }

bool isWordChar(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  // Outside ASCII everything counts as a word character except the blanks and punctuation listed
  // here, so accented letters and ideographs form words.
  if (c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F) ||
      c == 0xAB || c == 0xBB || c == 0xBF || c == 0xA1 || c == 0xB7)
    return false;
  return true;
}

char32_t foldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // A no-break space folds to a plain blank, so the two compare equal once folded.
  if (c == 0xA0) return U' ';
  return char32_t(std::towlower(wint_t(c)));
}

TextStream::TextStream(const Node& root) : root_(&root) {
  walk(root, false);
  while (!entries_.empty() && (entries_.back().ch == kBreak || entries_.back().soft)) entries_.pop_back();
  // Spans were recorded before the trailing breaks and blanks were dropped. For "ab" and a final
  // BR the BR's span is 2 to 3 and becomes 2 to 2.
  for (auto& s : spans_) {
    s.begin = std::min(s.begin, entries_.size());
    s.end = std::min(s.end, entries_.size());
  }
}

void TextStream::lineBreak(Node* before) {
  if (!entries_.empty() && entries_.back().soft) entries_.pop_back();
  // No break opens the stream or follows another one, so the end of one block and the start of the
  // next share a single entry. BR does not come through here and so can stack breaks.
  if (entries_.empty() || entries_.back().ch == kBreak) return;
  Node* parent = before ? before->parent() : nullptr;
  // The entry holds the parent and the child index, not the node itself, which is the form point()
  // hands out for places outside text.
  push(parent, uint32_t(before ? before->indexInParent() : 0), 0, kBreak);
}

void TextStream::walk(const Node& n, bool pre) {
  if (n.isComment()) return;
  if (n.isText()) {
    if (skipping_) return;
    size_t begin = entries_.size();
    const std::string& s = n.data();
    Node* self = const_cast<Node*>(&n);
    size_t i = 0;
    while (i < s.size()) {
      size_t at = i;
      if (!pre && asciiSpace(s[i])) {
        while (i < s.size() && asciiSpace(s[i])) ++i;
        // The test looks at the whole stream, not this node, so "a " followed by " b" in another
        // text node yields one blank. The run is already skipped when it is dropped.
        if (entries_.empty() || entries_.back().ch == kBreak || entries_.back().ch == U' ') continue;
        push(self, uint32_t(at), uint32_t(i), U' ', true);
        continue;
      }
      // A carriage return is swallowed and only the line feed makes a break, so CR LF counts once.
      // Pushed as a character, CR would equal kBreak.
      if (pre && (s[i] == '\r' || s[i] == '\n')) {
        ++i;
        if (s[at] == '\n') push(self, uint32_t(at), uint32_t(i), kBreak);
        continue;
      }
      char32_t c = decode(s, i);
      push(self, uint32_t(at), uint32_t(i), c);
    }
    spans_.push_back({&n, begin, entries_.size()});
    return;
  }
  if (n.isElement()) {
    const auto& e = static_cast<const Element&>(n);
    const std::string& tag = e.tagName();
    // The marks are separate elements, not a parent with children, so the state lives in skipping_
    // across calls. Both tests must precede the skipping_ check, or the closing mark would never
    // be seen.
    if (tag == "NOSCRIPT") {
      skipping_ = true;
      return;
    }
    if (tag == "/NOSCRIPT") {
      skipping_ = false;
      return;
    }
    if (skipping_) return;
    size_t begin = entries_.size();
    if (isHiddenTag(tag)) {
      spans_.push_back({&n, begin, begin});
      return;
    }
    if (tag == "BR") {
      if (!entries_.empty() && entries_.back().soft) entries_.pop_back();
      push(n.parent(), uint32_t(n.indexInParent()), 0, kBreak);
      spans_.push_back({&n, begin, entries_.size()});
      return;
    }
    bool block = isBlockTag(tag) && &n != root_;
    if (block) lineBreak(const_cast<Node*>(&n));
    // The blank is soft, so a break that follows an empty cell removes it. None is added where a
    // break or blank already separates the cells.
    if ((tag == "TD" || tag == "TH") && n.previousSibling() && !entries_.empty() && entries_.back().ch != kBreak &&
        entries_.back().ch != U' ')
      push(n.parent(), uint32_t(n.indexInParent()), 0, U' ', true);
    // Taken again after the opening break, while end is taken before the closing one, so the span
    // covers the content without its own breaks.
    begin = entries_.size();
    bool innerPre = pre || isPreTag(tag);
    for (const auto& c : n.childNodes()) walk(*c, innerPre);
    size_t end = entries_.size();
    if (block) {
      Node* next = n.nextSibling();
      if (next) lineBreak(next);
      else if (!entries_.empty() && entries_.back().ch != kBreak) {
        // The last child of its parent: the break stands at the end of the parent's content.
        push(n.parent(), uint32_t(n.parent() ? n.parent()->childCount() : 0), 0, kBreak);
      }
    }
    spans_.push_back({&n, begin, end});
    return;
  }
  for (const auto& c : n.childNodes()) walk(*c, pre);
}

std::string TextStream::text(size_t from, size_t to) const {
  std::string out;
  to = std::min(to, entries_.size());
  // A break is one entry but two bytes here, so lengths of this string are not stream positions. A
  // from at or past to gives an empty string.
  for (size_t i = from; i < to; ++i) {
    char32_t c = entries_[i].ch;
    if (c == kBreak) out += "\r\n";
    else if (c == 0xA0) out += ' ';
    else appendUtf8(out, c);
  }
  return out;
}

TextStream::Point TextStream::point(size_t i) const {
  if (i < entries_.size()) {
    const Entry& e = entries_[i];
    if (e.node && e.node->isText()) return {e.node, e.from, true};
    if (e.node) return {e.node, e.from, false};
  }
  // The end: after the last character of text, else the end of the root's content.
  for (size_t k = entries_.size(); k-- > 0;) {
    const Entry& e = entries_[k];
    if (e.node && e.node->isText()) return {e.node, e.to, true};
    // When the stream ends in something other than text, the end is the end of the root's
    // children.
    if (e.node) break;
  }
  Node* root = const_cast<Node*>(root_);
  return {root, root->childCount(), false};
}

size_t TextStream::positionOfNode(const Node& node, bool atEnd) const {
  for (const auto& s : spans_)
    if (s.node == &node) return atEnd ? s.end : s.begin;
  // A node without a span, such as text between the NOSCRIPT marks, gets the start or end of the
  // whole stream.
  return atEnd ? entries_.size() : 0;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // For U+00E9 the top bits are 3 and the low six 0x29, giving C3 A9.
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace tomelo::html
