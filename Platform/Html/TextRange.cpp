// Text ranges: unit moves over the text stream, end points, search and the edits of a range.
#include "Platform/Html/TextRange.h"

#include <algorithm>

#include "Platform/Html/Markup.h"
#include "Platform/Html/TextStream.h"

namespace tomelo::html {

namespace {

constexpr char32_t kBreak = TextStream::kBreak;

bool isTerminator(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

// Turns UTF-8 search text into code points that findText can compare with the stream position by
// position. CR, LF and CR LF each become one kBreak, so "a\r\nb" gives three characters.
std::u32string decodeNeedle(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    if (c == '\r') {
      out += kBreak;
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\n') {
      out += kBreak;
      ++i;
      continue;
    }
    // n is the number of bytes after the lead byte, or -1 for a stray continuation byte. A stray
    // byte, or a sequence cut short by the end of the text, gives one U+FFFD and decoding resumes
    // at the next byte.
    int n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0 || i + size_t(n) >= s.size()) {
      out += 0xFFFD;
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For E2 82 AC, n is 2 and the mask 0x0F, so cp
    // goes from 0x2 to 0x82 to 0x20AC.
    char32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) cp = (cp << 6) | ((unsigned char)s[i + size_t(k)] & 0x3F);
    out += cp;
    i += size_t(n) + 1;
  }
  return out;
}

}  // namespace

TextRange::TextRange(Ref<Node> root) : root_(std::move(root)) {
  // The range starts out reaching to the end of the content; root_ must be set by now because
  // stream() builds from it.
  end_ = stream().size();
}

// On an unknown name unit keeps its old value, so callers must test the result.
bool TextRange::parseUnit(std::string_view text, Unit& unit) {
  if (equalsNoCase(text, "character")) unit = Unit::Character;
  else if (equalsNoCase(text, "word")) unit = Unit::Word;
  else if (equalsNoCase(text, "sentence")) unit = Unit::Sentence;
  else if (equalsNoCase(text, "textedit")) unit = Unit::TextEdit;
  else return false;
  return true;
}

bool TextRange::parseEndPoints(std::string_view text, EndPoints& how) {
  if (equalsNoCase(text, "StartToStart")) how = EndPoints::StartToStart;
  else if (equalsNoCase(text, "StartToEnd")) how = EndPoints::StartToEnd;
  else if (equalsNoCase(text, "EndToStart")) how = EndPoints::EndToStart;
  else if (equalsNoCase(text, "EndToEnd")) how = EndPoints::EndToEnd;
  else return false;
  return true;
}

// Builds the stream on first use and again once the document's version has changed, so calls
// between edits share one. A rebuild may free the old stream, so a reference taken before an edit
// must not be used after the next call; the editing methods therefore collect their pieces from it
// first.
const TextStream& TextRange::stream() const {
  Document* d = root_->document();
  uint64_t v = d ? d->version() : 0;
  if (!stream_ || streamVersion_ != v) {
    stream_ = std::make_shared<const TextStream>(*root_);
    streamVersion_ = v;
  }
  return *stream_;
}

size_t TextRange::clamp(size_t pos) const { return std::min(pos, stream().size()); }
size_t TextRange::start() const { return clamp(start_); }
// Stored offsets can lie past the end once the document has shrunk, so they are clamped on each
// read. On a stream of 10, a stored 8 and 12 read as 8 and 10.
size_t TextRange::end() const { return std::max(start(), clamp(end_)); }

void TextRange::set(size_t start, size_t end) {
  start_ = clamp(start);
  end_ = std::max(start_, clamp(end));
}

// Returns the position one unit away. An unchanged position means there is nowhere left to go,
// which is how moveOne knows to stop.
size_t TextRange::step(Unit unit, size_t pos, bool forward) const {
  const TextStream& s = stream();
  size_t n = s.size();
  auto ch = [&](size_t i) { return s.at(i); };
  auto blank = [&](size_t i) { return isBlankChar(ch(i)); };
  switch (unit) {
    case Unit::Character:
      return forward ? std::min(pos + 1, n) : (pos ? pos - 1 : 0);
    case Unit::TextEdit:
      return forward ? n : 0;
    case Unit::Word:
      // A word step takes a run of word characters, or one other character, with the blanks behind
      // it: "foo, bar" steps 0, 3, 5, 8. Backward skips blanks first and so lands on the same
      // places.
      if (forward) {
        if (pos >= n) return n;
        if (isWordChar(ch(pos))) {
          while (pos < n && isWordChar(ch(pos))) ++pos;
        } else {
          ++pos;
        }
        while (pos < n && blank(pos)) ++pos;
        return pos;
      } else {
        while (pos > 0 && blank(pos - 1)) --pos;
        if (pos == 0) return 0;
        if (isWordChar(ch(pos - 1))) {
          while (pos > 0 && isWordChar(ch(pos - 1))) --pos;
        } else {
          --pos;
        }
        return pos;
      }
    case Unit::Sentence: {
      if (forward) {
        while (pos < n) {
          char32_t c = ch(pos++);
          if (c == kBreak) break;
          // A terminator ends the sentence only if a blank, a break or the end follows it and its
          // closing quotes or brackets. In "3.5 m. Go" the first point is passed over, and a step
          // from 0 gives 7.
          if (isTerminator(c)) {
            while (pos < n && (isTerminator(ch(pos)) || ch(pos) == U'"' || ch(pos) == U'\'' || ch(pos) == U')')) ++pos;
            if (pos >= n || blank(pos) || ch(pos) == kBreak) {
              while (pos < n && blank(pos)) ++pos;
              if (pos < n && ch(pos) == kBreak) ++pos;  // a break right after the end belongs to the sentence
              break;
            }
          }
        }
        return pos;
      }
      if (pos == 0) return 0;
      // The start of the sentence holding the character before the position.
      size_t k = pos - 1;
      // k begins at pos - 1, so a position already at a sentence start still moves to the one
      // before: in "Hi. Go", 6 gives 4 and 4 gives 0.
      while (k > 0) {
        char32_t c = ch(k - 1);
        if (c == kBreak) break;
        if (blank(k - 1)) {
          size_t m = k - 1;
          while (m > 0 && blank(m - 1)) --m;
          // Blanks alone separate only words. They mark a sentence start when a terminator stands
          // before them, looked for behind any closing quotes or brackets.
          size_t t = m;
          while (t > 0 && (ch(t - 1) == U'"' || ch(t - 1) == U'\'' || ch(t - 1) == U')')) --t;
          if (t > 0 && isTerminator(ch(t - 1))) break;
        }
        --k;
      }
      return k;
    }
  }
  return pos;
}

// Moves pos by up to count units and returns the signed number really moved, which is smaller at
// either edge: from 5 in a stream of 6, three characters forward gives 6 and returns 1.
long TextRange::moveOne(size_t& pos, Unit unit, long count) const {
  long moved = 0;
  pos = clamp(pos);
  while (count > 0) {
    size_t next = step(unit, pos, true);
    if (next == pos) break;
    pos = next;
    ++moved;
    --count;
  }
  while (count < 0) {
    size_t next = step(unit, pos, false);
    if (next == pos) break;
    pos = next;
    --moved;
    ++count;
  }
  return moved;
}

// Movement begins at the start of the range, even for a positive count, and leaves the range
// collapsed.
long TextRange::move(Unit unit, long count) {
  size_t pos = start();
  long moved = moveOne(pos, unit, count);
  start_ = end_ = pos;
  return moved;
}

// A start pushed past the end takes the end along: 2..4 with the start moved five characters on
// becomes 7..7. moveEnd mirrors this.
long TextRange::moveStart(Unit unit, long count) {
  size_t pos = start();
  size_t e = end();
  long moved = moveOne(pos, unit, count);
  start_ = pos;
  end_ = std::max(pos, e);
  return moved;
}

long TextRange::moveEnd(Unit unit, long count) {
  size_t pos = end();
  size_t s = start();
  long moved = moveOne(pos, unit, count);
  end_ = pos;
  start_ = std::min(pos, s);
  return moved;
}

void TextRange::collapse(bool toStart) {
  if (toStart) end_ = start();
  else start_ = end_ = end();
}

bool TextRange::setEndPoint(EndPoints how, const TextRange& other) {
  if (!sameContainer(other)) return false;
  // The first word of the name picks this range's point, the second the other range's. StartToEnd
  // on 2..5 with another range ending at 8 gives 8..8, since the opposite point is dragged along.
  bool fromStart = how == EndPoints::StartToStart || how == EndPoints::EndToStart;
  size_t value = fromStart ? other.start() : other.end();
  size_t s = start(), e = end();
  if (how == EndPoints::StartToStart || how == EndPoints::StartToEnd) {
    s = value;
    if (e < s) e = s;
  } else {
    e = value;
    if (s > e) s = e;
  }
  start_ = s;
  end_ = e;
  return true;
}

int TextRange::compareEndPoints(EndPoints how, const TextRange& other) const {
  size_t mine = (how == EndPoints::StartToStart || how == EndPoints::StartToEnd) ? start() : end();
  size_t theirs = (how == EndPoints::StartToStart || how == EndPoints::EndToStart) ? other.start() : other.end();
  return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

bool TextRange::inRange(const TextRange& other) const {
  return sameContainer(other) && start() <= other.start() && other.end() <= end();
}

bool TextRange::isEqual(const TextRange& other) const {
  return sameContainer(other) && start() == other.start() && end() == other.end();
}

// Selects the first match in the search window, or the last one when count is negative, and leaves
// the range alone on failure. A match must lie wholly inside the window.
bool TextRange::findText(std::string_view text, long count, long flags) {
  std::u32string needle = decodeNeedle(text);
  if (needle.empty()) return false;
  const TextStream& s = stream();
  bool matchCase = (flags & 4) != 0;
  bool wholeWord = (flags & 2) != 0;
  size_t from = start(), to = end();
  bool backward = false;
  // Zero searches the range itself, or on to the end of the content if it is collapsed. A positive
  // count reaches that far from the start, whatever the range's end; a negative one reaches back
  // from the end, so 10..10 with -4 searches 6..10.
  if (count == 0) {
    if (from == to) to = s.size();
  } else if (count > 0) {
    to = std::min(s.size(), from + size_t(count));
  } else {
    backward = true;
    size_t back = size_t(-count);
    from = to > back ? to - back : 0;
  }
  // Besides rejecting hopeless windows, this keeps the subtraction for last from wrapping below
  // zero.
  if (to < from || to - from < needle.size()) return false;
  auto same = [&](char32_t a, char32_t b) {
    // A no-break space matches an ordinary one, in the content as in the needle.
    if (a == 0xA0) a = U' ';
    if (b == 0xA0) b = U' ';
    return matchCase ? a == b : foldCase(a) == foldCase(b);
  };
  auto matchAt = [&](size_t p) {
    for (size_t k = 0; k < needle.size(); ++k)
      if (!same(s.at(p + k), needle[k])) return false;
    if (wholeWord) {
      // The neighbour matters only where the needle's own edge is a word character; an edge of
      // punctuation needs no word boundary.
      if (p > 0 && isWordChar(s.at(p - 1)) && isWordChar(needle.front())) return false;
      size_t q = p + needle.size();
      if (q < s.size() && isWordChar(s.at(q)) && isWordChar(needle.back())) return false;
    }
    return true;
  };
  size_t last = to - needle.size();
  if (!backward) {
    for (size_t p = from; p <= last; ++p) {
      if (matchAt(p)) {
        set(p, p + needle.size());
        return true;
      }
    }
  } else {
    // Testing before the decrement lets p reach from even when that is 0, without an unsigned
    // wrap.
    for (size_t p = last + 1; p-- > from;) {
      if (matchAt(p)) {
        set(p, p + needle.size());
        return true;
      }
    }
  }
  return false;
}

std::string TextRange::text() const { return stream().text(start(), end()); }

// Finds the innermost element around everything in the range by climbing from the first node until
// each later one lies inside. A collapsed range uses the node at its point.
Element* TextRange::parentElement() const {
  const TextStream& s = stream();
  size_t a = start(), b = end();
  Node* common = nullptr;
  auto widen = [&](Node* n) {
    if (!n) return;
    if (!common) {
      common = n->isText() ? n->parent() : n;
      return;
    }
    while (common && !n->isInside(common)) common = common->parent();
  };
  if (a == b) {
    TextStream::Point p = s.point(a);
    widen(p.node);
  } else {
    for (size_t i = a; i < b; ++i) widen(s.entries()[i].node);
  }
  for (Node* n = common; n; n = n->parent())
    if (n->isElement() && n->isInside(root_.get())) return static_cast<Element*>(n);
  return root_->isElement() ? static_cast<Element*>(root_.get()) : nullptr;
}

bool TextRange::moveToElementText(const Element& element) {
  if (!element.isInside(root_.get())) return false;
  const TextStream& s = stream();
  set(s.positionOfNode(element, false), s.positionOfNode(element, true));
  return true;
}

// Removes text only: elements stay in place even when emptied. Neighbouring entries of one text
// node merge into one byte span, so positions 2 to 4 of "abcdef" become a single erase that leaves
// "abef".
void TextRange::deleteText() {
  const TextStream& s = stream();
  size_t a = start(), b = end();
  // Pieces of text nodes, last first so that earlier byte offsets stay valid.
  struct Piece {
    TextNode* node;
    uint32_t from, to;
  };
  std::vector<Piece> pieces;
  for (size_t i = a; i < b; ++i) {
    const auto& e = s.entries()[i];
    if (!e.node || !e.node->isText()) continue;
    if (!pieces.empty() && pieces.back().node == e.node) pieces.back().to = e.to;
    else pieces.push_back({static_cast<TextNode*>(e.node), e.from, e.to});
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    std::string d = it->node->data();
    d.erase(it->from, it->to - it->from);
    it->node->setData(std::move(d));
  }
  end_ = start_ = a;
}

// Inserts nodes at p and returns the position behind the last. Inside a text node the text is
// split around them: "abcd" at offset 2 becomes "ab", the nodes, "cd". Otherwise p.offset is
// already a child index.
size_t TextRange::insertAt(TextStream::Point p, std::vector<Ref<Node>> nodes) {
  Node* parent = p.node;
  size_t index = p.offset;
  if (p.inText) {
    auto* t = static_cast<TextNode*>(p.node);
    parent = t->parent();
    if (!parent) return start();
    index = t->indexInParent() + 1;
    std::string d = t->data();
    if (p.offset == 0) {
      index = t->indexInParent();
    } else if (p.offset < d.size()) {
      t->setData(d.substr(0, p.offset));
      parent->insertChild(index, t->document()->createText(d.substr(p.offset)));
    }
  }
  // The loop moves the references out of nodes, so the last one is held separately to look up its
  // position afterwards.
  Ref<Node> last = nodes.empty() ? Ref<Node>() : nodes.back();
  for (auto& n : nodes) parent->insertChild(index++, std::move(n));
  // The range ends up after what was inserted.
  return last ? stream().positionOfNode(*last, true) : start();
}

void TextRange::setText(std::string_view text) {
  // The point is taken before the deletion and stays usable because deleteText removes no nodes.
  TextStream::Point p = stream().point(start());
  deleteText();
  std::vector<Ref<Node>> nodes;
  if (!text.empty()) nodes.push_back(root_->document()->createText(std::string(text)));
  start_ = end_ = insertAt(p, std::move(nodes));
}

void TextRange::pasteHtml(std::string_view html) {
  TextStream::Point p = stream().point(start());
  // The fragment is parsed in the context of the element that will receive it, which for a point
  // in text is the text's parent.
  Node* context = p.inText ? p.node->parent() : p.node;
  const Element* contextElement = context && context->isElement() ? static_cast<const Element*>(context) : nullptr;
  auto nodes = root_->document()->parseFragment(html, contextElement);
  deleteText();
  start_ = end_ = insertAt(p, std::move(nodes));
}

bool TextRange::commandSupported(std::string_view command) { return equalsNoCase(command, "BackColor"); }

bool TextRange::execCommand(std::string_view command, std::string_view value) {
  if (!equalsNoCase(command, "BackColor")) return false;
  backColor(value);
  return true;
}

void TextRange::backColor(std::string_view color) {
  const TextStream& s = stream();
  size_t a = start(), b = end();
  struct Piece {
    // An owning reference, since removeChild below may drop the tree's own hold on the node.
    Ref<TextNode> node;
    uint32_t from, to;
  };
  std::vector<Piece> pieces;
  for (size_t i = a; i < b; ++i) {
    const auto& e = s.entries()[i];
    if (!e.node || !e.node->isText()) continue;
    if (!pieces.empty() && pieces.back().node.get() == e.node) pieces.back().to = e.to;
    else pieces.push_back({Ref<TextNode>(static_cast<TextNode*>(e.node)), e.from, e.to});
  }
  Document* d = root_->document();
  for (auto& piece : pieces) {
    TextNode* t = piece.node.get();
    Node* parent = t->parent();
    if (!parent) continue;
    const std::string data = t->data();
    Element* pe = t->parentElement();
    // Text that already fills a FONT alone is recoloured there, so repeated commands do not nest
    // further elements.
    if (pe && pe->is("FONT") && pe->childCount() == 1 && piece.from == 0 && piece.to == data.size()) {
      pe->setStyleValue("background-color", color);
      continue;
    }
    Ref<Element> font = d->createElement("FONT");
    font->setStyleValue("background-color", color);
    font->appendChild(d->createText(data.substr(piece.from, piece.to - piece.from)));
    size_t index = t->indexInParent();
    // The tail goes in first and the FONT then takes the same index, pushing it right. For bytes 2
    // to 4 of "abcdef" the result is "ab", FONT with "cd", "ef"; when the piece starts at 0 the
    // old node has nothing left to hold and is removed.
    if (piece.to < data.size()) parent->insertChild(index + 1, d->createText(data.substr(piece.to)));
    parent->insertChild(index + 1, font);
    if (piece.from == 0) parent->removeChild(index);
    else t->setData(data.substr(0, piece.from));
  }
}

}  // namespace tomelo::html
