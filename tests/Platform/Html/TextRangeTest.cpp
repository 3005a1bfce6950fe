// Text ranges over the body's text stream: unit moves and their round trips, end points, search and edits.
#include <gtest/gtest.h>

#include "Platform/Html/Dom.h"
#include "Platform/Html/Markup.h"
#include "Platform/Html/TextRange.h"

using namespace tomelo::html;
using Unit = TextRange::Unit;
using EP = TextRange::EndPoints;

namespace {

// The double blank, the line break before "para." and the BR are there on purpose: runs of white
// space must shrink to one blank, while block ends and BR each become one position of the stream.
const char* kText =
    "<body><p>Hello  world. This is, a test!  And more</p>"
    "<p>Second <b>bold</b>\n para.</p><div>x<br>y</div></body>";

// Holds the document for as long as the ranges made from it are used. Each call of body() gives a
// new range over the whole text.
struct Page {
  Ref<Document> doc;
  TextRange body() const { return TextRange(Ref<Node>(doc->body())); }
};

Page page(const char* html = kText) { return {Document::parse(html)}; }

// The positions reached from the start by repeated forward moves of one unit.
std::vector<size_t> stops(const TextRange& whole, Unit unit) {
  // The start stays at the beginning and only the end moves, so r.end() is the stop reached. The
  // walk ends when a move can no longer go a full unit.
  std::vector<size_t> out;
  TextRange r = whole;
  r.collapse(true);
  while (r.moveEnd(unit, 1) == 1) out.push_back(r.end());
  return out;
}

}  // namespace

TEST(TextRange, StreamTextAndUnitStops) {
  Page p = page();
  TextRange r = p.body();
  // In the text a break is written as two characters, in the stream it takes one position. This
  // text therefore has 63 characters, while the stream ends at 60.
  EXPECT_EQ(r.text(), "Hello world. This is, a test! And more\r\nSecond bold para.\r\nx\r\ny");
  // Word stops: word with its blanks, punctuation one word, a break one word.
  std::vector<size_t> words = stops(r, Unit::Word);
  // The first stops come from "Hello " at 6, "world" at 11, ". " at 13 and "This " at 18. The
  // break after "more" is the step from 38 to 39.
  std::vector<size_t> expectWords = {6, 11, 13, 18, 20, 22, 24, 28, 30, 34, 38, 39, 46, 51, 55, 56, 57, 58, 59, 60};
  EXPECT_EQ(words, expectWords);
  std::vector<size_t> sentences = stops(r, Unit::Sentence);
  // A sentence takes the blanks behind it, as in 13 and 30, and a break ends one even without a
  // full stop, as in 39.
  std::vector<size_t> expectSentences = {13, 30, 39, 57, 59, 60};
  EXPECT_EQ(sentences, expectSentences);
  EXPECT_EQ(stops(r, Unit::TextEdit), std::vector<size_t>{60});
  EXPECT_EQ(stops(r, Unit::Character).size(), 60u);
}

TEST(TextRange, MovesRoundTripPerUnit) {
  Page p = page();
  for (Unit unit : {Unit::Character, Unit::Word, Unit::Sentence, Unit::TextEdit}) {
    TextRange whole = p.body();
    std::vector<size_t> at = stops(whole, unit);
    // With 0 in front, the index of a stop is also its distance from the start in units, so moving
    // k units from at[i] must arrive at at[i + k].
    at.insert(at.begin(), 0);
    for (size_t i = 0; i < at.size(); ++i) {
      for (long k = 1; i + size_t(k) < at.size() && k <= 3; ++k) {
        TextRange r = whole;
        // Starts from an empty range, so a forward moveStart has to take the end along with it.
        r.set(at[i], at[i]);
        ASSERT_EQ(r.moveStart(unit, k), k);
        EXPECT_EQ(r.start(), at[i + size_t(k)]);
        ASSERT_EQ(r.moveStart(unit, -k), -k) << int(unit) << " from " << at[i];
        EXPECT_EQ(r.start(), at[i]) << int(unit) << " k " << k;
      }
    }
    // Moves stop at the ends and say how far they went.
    TextRange r = whole;
    r.collapse(false);
    EXPECT_EQ(r.move(unit, 5), 0);
    r = whole;
    EXPECT_EQ(r.move(unit, -1), 0);
  }
  TextRange r = p.body();
  // A move longer than the text is cut short and returns the 60 positions it really went, leaving
  // an empty range.
  EXPECT_EQ(r.move(Unit::Character, 1000), 60);
  EXPECT_EQ(r.start(), r.end());
}

// Position of a range as unit moves of a second range from the start of the body, and back: the way stored
// highlights find their text again.
struct Measure {
  // Whole sentences, then words, then characters from the start of the body to the range, and the
  // range's length in stream positions.
  long sentence = 0, word = 0, character = 0, count = 0;
};

Measure measure(const TextRange& body, const TextRange& range) {
  Measure m;
  TextRange b = body;
  long* slots[] = {&m.sentence, &m.word, &m.character};
  Unit units[] = {Unit::Sentence, Unit::Word, Unit::Character};
  for (int u = 0; u < 3; ++u) {
    long n = 0;
    // The end of b stays at the end of the body, so the range falls out of b once b's start has
    // passed the range's start. One step back then gives the last stop before it. For "bold" at 46
    // the sentence steps go 13, 30, 39, 57 and back to 39, which is 3; one word leads to 46, and
    // no characters remain.
    while (b.inRange(range)) {
      if (b.moveStart(units[u], 1) != 1) {
        ++n;
        break;
      }
      ++n;
    }
    b.moveStart(units[u], -1);
    *slots[u] = n - 1;
  }
  // Setting b's end to its own start empties it at the place found, ready to be stretched to the
  // range's length.
  b.setEndPoint(EP::EndToStart, b);
  long c = long(range.text().size());
  // The text's length is a first guess, which the two loops correct. For "more\r\nSecond" it is
  // 12, one too many because of the break, and the count ends as 11.
  b.moveEnd(Unit::Character, c);
  // The text may count line breaks as two characters where the stream counts one.
  while (c > 0 && b.compareEndPoints(EP::EndToEnd, range) > 0) {
    b.moveEnd(Unit::Character, -1);
    --c;
  }
  while (b.compareEndPoints(EP::EndToEnd, range) < 0 && b.moveEnd(Unit::Character, 1) == 1) ++c;
  m.count = c;
  return m;
}

// The units must be applied from large to small as they were measured, because the words are
// counted from the sentence's start and the characters from the word's. The collapse comes before
// the last move, since b's end is still at the end of the body.
TextRange rebuild(const TextRange& body, const Measure& m) {
  TextRange b = body;
  b.moveStart(Unit::Sentence, m.sentence);
  b.moveStart(Unit::Word, m.word);
  b.moveStart(Unit::Character, m.character);
  b.collapse(true);
  b.moveEnd(Unit::Character, m.count);
  return b;
}

TEST(TextRange, MeasuredRangesRebuildTheSameText) {
  Page p = page();
  TextRange body = p.body();
  for (const char* text : {"Hello", "world. This", "is, a", "more\r\nSecond", "bold", "para.", "y", "o", "a test! And"}) {
    TextRange r = body;
    ASSERT_TRUE(r.findText(text, 0, 4)) << text;
    Measure m = measure(body, r);
    TextRange again = rebuild(body, m);
    // Positions are compared as well as text, so finding the same letters at another place would
    // not pass.
    EXPECT_TRUE(again.isEqual(r)) << text << ": " << again.start() << "-" << again.end() << " vs " << r.start() << "-"
                                  << r.end();
    EXPECT_EQ(again.text(), text);
  }
}

TEST(TextRange, EndPointsAndContainment) {
  Page p = page();
  TextRange whole = p.body();
  TextRange a = whole;
  ASSERT_TRUE(a.findText("world", 0, 0));
  TextRange b = whole;
  ASSERT_TRUE(b.findText("this is", 0, 0));
  EXPECT_EQ(b.text(), "This is");
  EXPECT_TRUE(whole.inRange(a));
  EXPECT_FALSE(a.inRange(whole));
  EXPECT_EQ(a.compareEndPoints(EP::EndToStart, b), -1);
  EXPECT_EQ(b.compareEndPoints(EP::StartToEnd, a), 1);
  EXPECT_EQ(a.compareEndPoints(EP::StartToStart, a), 0);
  TextRange c = a;
  c.setEndPoint(EP::EndToEnd, b);
  EXPECT_EQ(c.text(), "world. This is");
  // An end set before the start drags the start along.
  c.setEndPoint(EP::EndToStart, a);
  EXPECT_EQ(c.start(), a.start());
  EXPECT_EQ(c.end(), a.start());
  c = b;
  c.setEndPoint(EP::StartToEnd, whole);
  EXPECT_EQ(c.start(), whole.end());
  EXPECT_EQ(c.end(), whole.end());
  // This range is rooted in the HTML element and the other in BODY. Ranges of different roots are
  // neither contained in each other nor able to lend end points.
  TextRange other(Ref<Node>(p.doc->documentElement()));
  EXPECT_FALSE(other.inRange(a));
  EXPECT_FALSE(other.setEndPoint(EP::StartToStart, a));
}

TEST(TextRange, FindText) {
  Page p = page("<body>Cat catalogue, cat. CAT</body>");
  TextRange whole = p.body();
  // A negative count searches backwards from the end, so -1000 finds the last match at 20. Flag 4
  // respects case and flag 2 wants whole words: with both, "cat" skips "Cat" and "catalogue" and
  // is found at 15. A count of 3 covers just "Cat", which does not match with case.
  struct Case {
    const char* text;
    long count;
    long flags;
    bool found;
    size_t at;
  } cases[] = {
      {"cat", 0, 0, true, 0},       {"cat", 0, 4, true, 4},    {"cat", 0, 6, true, 15},
      {"cat", -1000, 0, true, 20},  {"CAT", -1000, 4, true, 20}, {"catalogue,", 0, 2, true, 4},
      {"dog", 0, 0, false, 0},      {"cat", 3, 4, false, 0},   {"", 0, 0, false, 0},
  };
  for (const auto& c : cases) {
    TextRange r = whole;
    EXPECT_EQ(r.findText(c.text, c.count, c.flags), c.found) << c.text << " " << c.flags;
    // A failed search must leave the range as it was.
    EXPECT_EQ(r.start(), c.found ? c.at : whole.start()) << c.text << " " << c.flags;
    EXPECT_EQ(r.isEqual(whole), !c.found);
  }
  // Successive occurrences: past each match, to the end of the text.
  TextRange r = whole;
  std::vector<size_t> at;
  while (r.findText("cat", 0, 0)) {
    at.push_back(r.start());
    // After a match the range is the match alone, so the start steps one character on and the end
    // goes back to the end of the text; otherwise the next search would have nowhere to look.
    r.moveStart(Unit::Character, 1);
    r.moveEnd(Unit::TextEdit, 1);
  }
  EXPECT_EQ(at, (std::vector<size_t>{0, 4, 15, 20}));
}

TEST(TextRange, BackColorAcrossABoldBoundary) {
  Page p = page("<body><p>ab<b>cd</b>ef</p></body>");
  TextRange r = p.body();
  r.set(1, 5);
  EXPECT_EQ(r.text(), "bcde");
  ASSERT_TRUE(r.execCommand("BackColor", "#FEFEAB"));
  // Positions 1 to 5 cross both edges of the B element. A FONT cannot overlap B, so each stretch
  // of text gets one of its own, the middle one inside the B.
  EXPECT_EQ(innerHtml(*p.doc->body()),
            "<P>a<FONT style=\"BACKGROUND-COLOR: #FEFEAB\">b</FONT><B><FONT style=\"BACKGROUND-COLOR: #FEFEAB\">cd</FONT>"
            "</B><FONT style=\"BACKGROUND-COLOR: #FEFEAB\">e</FONT>f</P>");
  // The range still covers the same text, and colouring it again changes the FONT runs in place.
  EXPECT_EQ(r.text(), "bcde");
  ASSERT_TRUE(r.execCommand("backcolor", "red"));
  EXPECT_EQ(innerText(*p.doc->body()), "abcdef");
  EXPECT_EQ(outerHtml(*p.doc->body()->child(0)->child(1)), "<FONT style=\"BACKGROUND-COLOR: red\">b</FONT>");
  EXPECT_FALSE(r.execCommand("Bold", ""));
}

TEST(TextRange, PasteHtmlAndTextReplaceTheRange) {
  Page p = page("<body><p>one two three</p></body>");
  TextRange r = p.body();
  ASSERT_TRUE(r.findText("two", 0, 0));
  r.pasteHtml("<i>2</i>");
  EXPECT_EQ(innerHtml(*p.doc->body()), "<P>one <I>2</I> three</P>");
  EXPECT_EQ(r.start(), r.end());
  // The range ends up empty behind what was pasted: "one " is four positions and the "2" makes
  // five. The tags take up none.
  EXPECT_EQ(r.start(), 5u);
  TextRange w = p.body();
  ASSERT_TRUE(w.findText("three", 0, 0));
  // Plain text, so the ampersand stays a character and is not read as markup. The caret lands at
  // 11, six positions of "one 2 " plus the five new ones.
  w.setText("3 & 4");
  EXPECT_EQ(innerText(*p.doc->body()), "one 2 3 & 4");
  EXPECT_EQ(w.start(), 11u);
  EXPECT_EQ(w.start(), w.end());
  TextRange e = p.body();
  ASSERT_TRUE(e.moveToElementText(*p.doc->body()->child(0)->child(1)->asElement()));
  EXPECT_EQ(e.text(), "2");
  EXPECT_TRUE(e.parentElement()->is("I"));
  // The range covers the body's whole text, yet its parent is the P, the innermost element that
  // holds all of it.
  EXPECT_TRUE(p.body().parentElement()->is("P"));
}
