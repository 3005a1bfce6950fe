// Matching a query against titles, annotation texts and the text of a loaded document.
#include <algorithm>
#include <string_view>

#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Html/TextStream.h"

namespace tlindex {

namespace {

namespace html = tomelo::html;

// Decides whether a text holds the terms of a query, each of them at the start of a word. Titles
// and annotation texts go through TextMatcher, which judges a term by its first occurrence. A
// document is searched either live through its text ranges, in matchDocument, or as a copy that
// documentText takes and matchShownText searches with ShownRange. The helpers of the copy repeat
// those of the live ranges step by step, so a change to one side has to be made on the other for
// both to give the same answer. All paths share cutTerms and the separator list.
constexpr char32_t kSeparators[] = {
    U' ', U'&', U'"', 0xAB, 0xBB, U'\'', 0x2019, U'(', U'-', U'_', U')', U'=', 0xB0, U'+', U'~', U'#', U'{', U'[', U'|', U'`', U'\\',
    U'^', U'@', U']', U'}', U'$', 0xA3, U'%', U'*', U',', U';', U':', U'!', U'?', U'.', U'/', 0xA7, U'<', U'>', U'\r', U'\t', U'\n'};
// Adding or removing a separator stops the build until this count is changed as well.
static_assert(std::size(kSeparators) == 42);

std::u32string lowered(std::u32string text) {
  for (char32_t& c : text) c = lowerChar(c);
  return text;
}

// Appends the code points of UTF-8 text to out, each lowered when asked; a broken sequence gives U+FFFD.
void decodeInto(std::u32string& out, std::string_view text, bool lower) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char b = *p++;
    if (b < 0x80) {
      out += lower ? lowerChar(b) : char32_t(b);
      continue;
    }
    // The lead byte tells how many bytes follow: 110xxxxx one, 1110xxxx two, 11110xxx three. E2 80
    // 99 starts with 2, becomes 0x80 and then 0x2019.
    int extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out += 0xFFFD;
      continue;
    }
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // Stops before a byte that does not continue the sequence, leaving it for the next round: C3
    // 41 gives U+FFFD and then 'A'.
    for (; extra > 0 && p < end && (*p & 0xC0) == 0x80; --extra) c = (c << 6) | (*p++ & 0x3F);
    out += extra != 0 ? char32_t(0xFFFD) : lower ? lowerChar(c) : c;
  }
}

// Whether the term stands at a word start (and, for a whole word, ends at a word end) where it first occurs.
bool termMatches(std::u32string_view term, std::u32string_view text, bool wholeWord) {
  const size_t at = text.find(term);
  if (at == std::u32string_view::npos) return false;
  if (at > 0 && !isSeparator(text[at - 1])) return false;
  // For "page" in "pages" the end is 4 and 's' follows, so it matches as a word start but not as a
  // whole word.
  const size_t end = at + term.size();
  return !wholeWord || end == text.size() || isSeparator(text[end]);
}

CComBSTR bstrOf(const CString& text) { return CComBSTR(tomelo::com::toUtf16(static_cast<LPCSTR>(text)).c_str()); }

// A range whose text cannot be read counts as empty. Going to code points lets the result be
// tested with isSeparator.
std::u32string rangeText(IHTMLTxtRange* range) {
  CComBSTR text;
  if (FAILED(range->get_text(&text)) || !text) return {};
  return toU32(CString(tomelo::com::toUtf8(text.m_str).c_str()));
}

// findText on the range; when found, whether the occurrence starts a word.
enum class Occurrence { kNone, kInsideWord, kAtWordStart };
// The units ShownRange moves by, matching the unit names the live ranges take as strings.
enum class Unit { kCharacter, kWord, kTextEdit };

// A successful findText narrows the range to the occurrence; the callers go on from there.
Occurrence occurrence(IHTMLTxtRange* range, const CComBSTR& word, WORD options) {
  long flags = 0;
  if (options & kIndexMatchCase) flags |= 4;
  if (options & kIndexWholeWord) flags |= 2;
  VARIANT_BOOL found = VARIANT_FALSE;
  if (FAILED(range->findText(word, 0, flags, &found)) || found != VARIANT_TRUE) return Occurrence::kNone;
  CComPtr<IHTMLTxtRange> before;
  if (FAILED(range->duplicate(&before)) || !before) return Occurrence::kNone;
  long moved = 0;
  // Widens a copy by one character to see what stands before the occurrence. "art" in "smart"
  // gives "mart", whose 'm' is no separator; at the very start of the text nothing is added and
  // the word start holds.
  before->moveStart(CComBSTR("character"), -1, &moved);
  const std::u32string wider = lowered(rangeText(before));
  const std::u32string found_ = lowered(rangeText(range));
  const size_t at = wider.find(found_);
  if (at == std::u32string::npos) return Occurrence::kInsideWord;
  // A line break in front is two characters in the text, so all that precedes the occurrence is
  // tested, not just one.
  for (size_t i = 0; i < at; ++i)
    if (!isSeparator(wider[i])) return Occurrence::kInsideWord;
  return Occurrence::kAtWordStart;
}

// Moves the range past its first word, to the end of the text; false when it cannot move on.
bool moveOn(IHTMLTxtRange* range) {
  long moved = 0;
  // No movement means the end of the text; without this test the search loops would not end.
  if (FAILED(range->moveStart(CComBSTR("word"), 1, &moved)) || moved == 0) return false;
  // The search had narrowed the range to its occurrence, so the end has to go back to the end of
  // the text.
  range->moveEnd(CComBSTR("textedit"), 1, &moved);
  return true;
}

// Finds the word at a word start from the range's start on; the range then covers it.
bool findWord(IHTMLTxtRange* range, const CComBSTR& word, WORD options) {
  for (;;) {
    switch (occurrence(range, word, options)) {
      case Occurrence::kNone: return false;
      case Occurrence::kAtWordStart: return true;
      case Occurrence::kInsideWord:
        if (!moveOn(range)) return false;
    }
  }
}

// Finds the first word, then walks a copy of the range over the following words, each of which
// must hold its term at a word start. Needs at least one word. On success the range covers the
// first word alone.
bool findPhrase(IHTMLTxtRange* range, const std::vector<CString>& words, WORD options) {
  const CComBSTR first = bstrOf(words.front());
  for (;;) {
    if (!findWord(range, first, options)) return false;
    CComPtr<IHTMLTxtRange> next;
    if (FAILED(range->duplicate(&next)) || !next) return false;
    bool all = true;
    for (size_t i = 1; all && i < words.size(); ++i) {
      long moved = 0;
      next->moveStart(CComBSTR("word"), 1, &moved);
      next->moveEnd(CComBSTR("word"), 1, &moved);
      all = occurrence(next, bstrOf(words[i]), options) == Occurrence::kAtWordStart;
    }
    if (all) return true;
    // The phrase may still begin at a later occurrence of its first word.
    if (!moveOn(range)) return false;
  }
}

// Null when the document has no body or its body is not a body element, as with a frameset.
CComPtr<IHTMLTxtRange> bodyRange(IHTMLDocument2* document) {
  CComPtr<IHTMLElement> body;
  if (FAILED(document->get_body(&body)) || !body) return nullptr;
  CComQIPtr<IHTMLBodyElement> element(body);
  CComPtr<IHTMLTxtRange> range;
  if (!element || FAILED(element->createTextRange(&range))) return nullptr;
  return range;
}

// The text ranges' search over a text kept apart from its document: the same moves, search and texts, on the
// characters of the body's text stream, a line break as '\r'.
class ShownRange {
 public:
  explicit ShownRange(std::u32string_view text) : m_text(text), m_end(text.size()) {}

  // The range's text as the ranges give it, lowered: a line break as "\r\n".
  std::u32string loweredText() const {
    std::u32string out;
    out.reserve(m_end - m_start);
    for (size_t i = m_start; i < m_end; ++i) {
      if (m_text[i] == kBreak) {
        // A break is one position in m_text but two characters here, so offsets into this text are
        // not positions of the range.
        out += U"\r\n";
        continue;
      }
      // A no-break space is not in the separator list; as a plain space it does separate words.
      out += lowerChar(m_text[i] == 0xA0 ? U' ' : m_text[i]);
    }
    return out;
  }

  // A start that passes the end takes the end along, leaving an empty range. Returns the units
  // really moved, negative when going back.
  long moveStart(Unit unit, long count) {
    size_t at = m_start;
    const size_t end = m_end;
    const long moved = moveBy(at, unit, count);
    m_start = at;
    m_end = std::max(at, end);
    return moved;
  }

  // The counterpart of moveStart: an end that falls before the start pulls the start back.
  long moveEnd(Unit unit, long count) {
    size_t at = m_end;
    const size_t start = m_start;
    const long moved = moveBy(at, unit, count);
    m_end = at;
    m_start = std::min(at, start);
    return moved;
  }

  // findText over the range (from its start to the end of the text when it is empty); the needle folded as
  // the search folds the text.
  bool find(const std::u32string& needle, const std::u32string& folded, bool matchCase, bool wholeWord) {
    if (needle.empty()) return false;
    size_t from = m_start, to = m_end;
    if (from == to) to = m_text.size();
    // Also keeps the unsigned subtraction below from wrapping when the needle is longer than the
    // stretch searched.
    if (to < from || to - from < needle.size()) return false;
    const size_t last = to - needle.size();
    for (size_t p = from; p <= last; ++p) {
      if (!matchesAt(p, folded, matchCase)) continue;
      if (wholeWord) {
        // A border is missing only where word characters meet on both sides of it. Whole-word
        // "art" in "smart art" is refused at 2, after 'm', and found at 6.
        if (p > 0 && html::isWordChar(m_text[p - 1]) && html::isWordChar(needle.front())) continue;
        const size_t q = p + needle.size();
        if (q < m_text.size() && html::isWordChar(m_text[q]) && html::isWordChar(needle.back())) continue;
      }
      m_start = p;
      m_end = p + needle.size();
      return true;
    }
    // The range is left as it was when nothing is found.
    return false;
  }

 private:
  static constexpr char32_t kBreak = html::TextStream::kBreak;

  // Folds the text's side of the comparison; ShownNeedle folds the term's side, and both must
  // follow the same rules.
  static char32_t searchForm(char32_t c, bool matchCase) {
    if (c < 0x80) return matchCase || c < 'A' || c > 'Z' ? c : c + 32;  // foldCase's own rule for ASCII
    if (c == 0xA0) return U' ';
    return matchCase ? c : html::foldCase(c);
  }

  // Has no bounds test: the caller keeps p + folded.size() within the text.
  bool matchesAt(size_t p, const std::u32string& folded, bool matchCase) const {
    for (size_t k = 0; k < folded.size(); ++k)
      if (searchForm(m_text[p + k], matchCase) != folded[k]) return false;
    return true;
  }

  // One step from `at`, which comes back unchanged where no step is possible. A word is a run of
  // word characters, or one other character, with the blanks after it: "red, book" is stepped 0,
  // 3, 5, 9.
  size_t step(Unit unit, size_t at, bool forward) const {
    const size_t n = m_text.size();
    auto blank = [&](size_t i) { return html::isBlankChar(m_text[i]); };
    auto word = [&](size_t i) { return html::isWordChar(m_text[i]); };
    switch (unit) {
      case Unit::kCharacter: return forward ? std::min(at + 1, n) : (at ? at - 1 : 0);
      case Unit::kTextEdit: return forward ? n : 0;
      case Unit::kWord:
        // Words are stepped forwards only; a backward word move counts as no movement.
        if (!forward) break;
        if (at >= n) return n;
        if (word(at)) {
          while (at < n && word(at)) ++at;
        } else {
          ++at;
        }
        while (at < n && blank(at)) ++at;
        return at;
    }
    return at;
  }

  // At most one of the two loops runs, by the sign of count; it stops early at the border of the
  // text, so the result can be smaller than asked for.
  long moveBy(size_t& at, Unit unit, long count) const {
    long moved = 0;
    for (; count > 0; --count, ++moved) {
      const size_t next = step(unit, at, true);
      if (next == at) break;
      at = next;
    }
    for (; count < 0; ++count, --moved) {
      const size_t next = step(unit, at, false);
      if (next == at) break;
      at = next;
    }
    return moved;
  }

  // A view, so the text must outlive the range and stay unchanged.
  std::u32string_view m_text;
  // The moves and find keep m_start <= m_end <= the text's length.
  size_t m_start = 0;
  size_t m_end;
};

// A term of the query as the ranges' search receives it: through UTF-16 and back, a line break as '\r'.
struct ShownNeedle {
  ShownNeedle(const CString& term, bool matchCase) {
    const std::string bytes = tomelo::com::toUtf8(tomelo::com::toUtf16(static_cast<LPCSTR>(term)));
    std::u32string decoded;
    decodeInto(decoded, bytes, false);
    for (size_t i = 0; i < decoded.size(); ++i) {
      // Skipping to the '\n' of a "\r\n" pair makes the pair a single '\r', just as a break takes
      // one position in the text.
      if (decoded[i] == U'\r' && i + 1 < decoded.size() && decoded[i + 1] == U'\n') ++i;
      text += decoded[i] == U'\n' ? U'\r' : decoded[i];
    }
    // One character for each of `text`: find takes its length from `text` and compares `folded`.
    for (char32_t c : text) folded += c == 0xA0 ? U' ' : matchCase ? c : html::foldCase(c);
  }
  std::u32string text, folded;
};

// The counterpart of occurrence on the copied text; range is moved to what was found.
Occurrence shownOccurrence(ShownRange& range, const ShownNeedle& word, WORD options) {
  const bool matchCase = options & kIndexMatchCase, wholeWord = options & kIndexWholeWord;
  if (!range.find(word.text, word.folded, matchCase, wholeWord)) return Occurrence::kNone;
  ShownRange before = range;
  before.moveStart(Unit::kCharacter, -1);
  const std::u32string wider = before.loweredText();
  const size_t at = wider.find(range.loweredText());
  if (at == std::u32string::npos) return Occurrence::kInsideWord;
  for (size_t i = 0; i < at; ++i)
    if (!isSeparator(wider[i])) return Occurrence::kInsideWord;
  return Occurrence::kAtWordStart;
}

// After "art" at 2 to 5 in "smart art", the start goes to 6 and the end back to 9, so the next
// search finds the second word.
bool shownMoveOn(ShownRange& range) {
  if (range.moveStart(Unit::kWord, 1) == 0) return false;
  range.moveEnd(Unit::kTextEdit, 1);
  return true;
}

// Each occurrence inside a word moves the start forward, so the loop ends at the latest with the
// text.
bool shownFindWord(ShownRange& range, const ShownNeedle& word, WORD options) {
  for (;;) {
    switch (shownOccurrence(range, word, options)) {
      case Occurrence::kNone: return false;
      case Occurrence::kAtWordStart: return true;
      case Occurrence::kInsideWord:
        if (!shownMoveOn(range)) return false;
    }
  }
}

// Needs at least one word. A punctuation mark is a word of its own here, so "red book" as a phrase
// is not found in "red, book".
bool shownFindPhrase(ShownRange& range, const std::vector<ShownNeedle>& words, WORD options) {
  for (;;) {
    if (!shownFindWord(range, words.front(), options)) return false;
    ShownRange next = range;
    bool all = true;
    for (size_t i = 1; all && i < words.size(); ++i) {
      // The start goes first and pushes the end along, then the end takes in the word. In the
      // reverse order the range could end up empty, and find would search an empty range to the
      // end of the text.
      next.moveStart(Unit::kWord, 1);
      next.moveEnd(Unit::kWord, 1);
      all = shownOccurrence(next, words[i], options) == Occurrence::kAtWordStart;
    }
    if (all) return true;
    if (!shownMoveOn(range)) return false;
  }
}

}  // namespace

// Whatever is not listed counts as part of a word, digits and the no-break space included.
bool isSeparator(char32_t c) { return std::find(std::begin(kSeparators), std::end(kSeparators), c) != std::end(kSeparators); }

// Maps one code point to one code point, so a lowered text keeps its length and positions.
char32_t lowerChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // 0xD7 is the multiplication sign and has no lower case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  // Latin Extended-A: pairs, upper case first, with the three runs that start on an odd code point.
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return U'i';
    if (c == 0x178) return 0xFF;
    const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // In these runs the capitals are odd, so 0x139 gives 0x13A; elsewhere they are even, so 0x100
    // gives 0x101.
    if (oddRun) return (c % 2 == 1) ? c + 1 : c;
    // Lower-case letters without a capital in this block; 0x138 would otherwise be taken for one,
    // being even.
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                 // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

void appendCodePoints(std::u32string& out, std::string_view utf8) { decodeInto(out, utf8, false); }

std::u32string toU32(const CString& text) {
  std::u32string out;
  // The length is passed along, so a zero inside the text does not end it.
  decodeInto(out, std::string_view(text, size_t(text.GetLength())), false);
  return out;
}

// Cuts at spaces outside quotes and at the quotes themselves: red "blue sky" green gives red, blue
// sky and green. A quote left open runs to the end. Applied again to a term, which has lost its
// quotes, it yields the single words of a phrase.
std::vector<CString> cutTerms(const CString& query) {
  std::vector<CString> terms;
  CString text = query;
  text.Trim();
  CString current;
  bool quoted = false;
  auto flush = [&] {
    current.Trim();
    if (!current.IsEmpty()) terms.push_back(current);
    current.Empty();
  };
  for (int i = 0; i < text.GetLength(); ++i) {
    // Going by bytes is enough: in UTF-8 neither a quote nor a space occurs inside a longer
    // sequence.
    const char c = text[i];
    if (c == '"') {
      flush();
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return terms;
}

// Decodes the terms once, so one matcher can be used on many texts. Terms and texts are lowered
// under the same condition, or they would not compare.
TextMatcher::TextMatcher(const CString& query, WORD options)
    : m_noQuery(query.IsEmpty()), m_matchCase(options & kIndexMatchCase), m_wholeWord(options & kIndexWholeWord) {
  for (const CString& term : cutTerms(query)) {
    m_terms.emplace_back();
    decodeInto(m_terms.back(), std::string_view(term, size_t(term.GetLength())), !m_matchCase);
  }
}

bool TextMatcher::matches(std::string_view text) {
  if (m_noQuery || text.empty()) return false;
  // The buffer is kept between calls to save allocations, so one matcher cannot serve two threads
  // at once.
  m_text.clear();
  decodeInto(m_text, text, !m_matchCase);
  for (const std::u32string& term : m_terms)
    if (!termMatches(term, m_text, m_wholeWord)) return false;
  return true;
}

bool matchText(const CString& query, const CString& text, WORD options) {
  return TextMatcher(query, options).matches(std::string_view(text, size_t(text.GetLength())));
}

// Each term must be found, in whatever order, since each search starts from a new copy of the
// whole body's range.
bool matchDocument(const CString& query, IHTMLDocument2* document, WORD options) {
  if (query.IsEmpty() || !document) return false;
  // Each term searches a copy of one body range: the document's text is streamed once for the query.
  CComPtr<IHTMLTxtRange> body;
  for (const CString& term : cutTerms(query)) {
    if (!body) body = bodyRange(document);
    CComPtr<IHTMLTxtRange> range;
    if (!body || FAILED(body->duplicate(&range)) || !range) return false;
    // A quoted term can hold several words, which must then follow each other.
    const std::vector<CString> words = cutTerms(term);
    if (words.empty()) continue;
    const bool found = words.size() == 1 ? findWord(range, bstrOf(words.front()), options) : findPhrase(range, words, options);
    if (!found) return false;
  }
  return true;
}

// Clears the text first, so it is empty when the answer is false. Each stream entry gives one
// character, a break included.
bool documentText(IHTMLDocument2* document, std::u32string& text) {
  text.clear();
  CComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(&body)) || !body) return false;
  CComQIPtr<IHTMLBodyElement> element(body);
  html::Node* node = element ? html::nodeOf(body) : nullptr;
  if (!node) return false;
  // The stream the body's text range would read, taken as it stands.
  const html::TextStream stream(*node);
  text.reserve(stream.size());
  for (const html::TextStream::Entry& entry : stream.entries()) text += entry.ch;
  return true;
}

bool matchShownText(const CString& query, const std::u32string* text, WORD options) {
  if (query.IsEmpty()) return false;
  const bool matchCase = options & kIndexMatchCase;
  for (const CString& term : cutTerms(query)) {
    // Tested inside the loop as matchDocument does with the body: a query that yields no term is
    // answered true without needing the text.
    if (!text) return false;
    const std::vector<CString> words = cutTerms(term);
    if (words.empty()) continue;
    std::vector<ShownNeedle> needles;
    for (const CString& word : words) needles.emplace_back(word, matchCase);
    // A new range over the whole text for each term, so one term's position does not limit the
    // next.
    ShownRange range(*text);
    const bool found = needles.size() == 1 ? shownFindWord(range, needles.front(), options)
                                           : shownFindPhrase(range, needles, options);
    if (!found) return false;
  }
  return true;
}

}  // namespace tlindex
