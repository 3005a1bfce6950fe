// The tree parsed from HTML: element forms, the all collection, markup out and in, inline and cascaded styles.
#include <gtest/gtest.h>

#include "Platform/Html/Css.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/Markup.h"

using namespace tomelo::html;

namespace {

// Two tests share this page and count on its order: the expected tag list names its elements in
// sequence, and head child 2 and child 1 of the paragraph are reached by index.
const char* kPage =
    "<!DOCTYPE html><!-- top --><html><head><title>T &amp; U</title>"
    "<style>FONT.hl { background-color: #FEFEAB } #x b { color: red }</style>"
    "<noscript><meta name=a></noscript></head>"
    "<body bgcolor=white><p id=x class='one two'>Hello <b>bold</b> world</p>"
    "<custom-tag Data-X=1>c</custom-tag><font class=hl>f</font></body></html>";

// The cast is valid because comments are sorted out first. A space follows every entry, so
// expected lists end with one.
std::string tags(const Document& d) {
  std::string out;
  for (Node* n : d.allElements()) {
    out += n->isComment() ? std::string("!") : static_cast<Element*>(n)->tagName();
    out += ' ';
  }
  return out;
}

}  // namespace

TEST(Dom, ParsesIntoTheOlderBrowsersForms) {
  Ref<Document> d = Document::parse(kPage);
  // The doctype gives no entry, and the closing NOSCRIPT tag gets one of its own.
  EXPECT_EQ(tags(*d),
            "! HTML HEAD TITLE STYLE NOSCRIPT META /NOSCRIPT BODY P B CUSTOM-TAG FONT ");
  EXPECT_EQ(d->title(), "T & U");
  Element* p = d->elementById("x");
  ASSERT_TRUE(p);
  // Names match without regard to case. A missing attribute comes back as a null pointer, so test
  // before dereferencing.
  EXPECT_EQ(*p->attribute("CLASS"), "one two");
  EXPECT_EQ(p->attribute("title"), nullptr);
  EXPECT_TRUE(p->hasClass("two"));
  // "on" begins "one", so a substring match would wrongly succeed here.
  EXPECT_FALSE(p->hasClass("on"));
  EXPECT_EQ(outerHtml(*p), "<P id=\"x\" class=\"one two\">Hello <B>bold</B> world</P>");
  // Head children are TITLE 0, STYLE 1, NOSCRIPT 2. The META is not inside the NOSCRIPT, so its
  // markup is the bare tag.
  EXPECT_EQ(outerHtml(*d->head()->child(2)), "<NOSCRIPT>");
  EXPECT_EQ(innerText(*d->body()), "Hello bold world\r\ncf");
}

TEST(Dom, MarkupChangesTheLiveTree) {
  Ref<Document> d = Document::parse("<body><div id=a>x</div></body>");
  Element* a = d->elementById("a");
  uint64_t v = d->version();
  EXPECT_TRUE(insertAdjacentHtml(*a, "BeforeEnd", "<span id=s>y</span>"));
  EXPECT_TRUE(insertAdjacentHtml(*a, "afterbegin", "<i>z</i>"));
  EXPECT_TRUE(insertAdjacentHtml(*a, "beforeBegin", "<hr>"));
  EXPECT_TRUE(insertAdjacentHtml(*a, "AfterEnd", "tail &lt;"));
  EXPECT_FALSE(insertAdjacentHtml(*a, "inside", "<b>"));
  EXPECT_GT(d->version(), v);
  EXPECT_EQ(innerHtml(*d->body()), "<HR><DIV id=\"a\"><I>z</I>x<SPAN id=\"s\">y</SPAN></DIV>tail &lt;");
  ASSERT_TRUE(d->elementById("s"));
  // The line break becomes a BR, while "<three>" stays text and is escaped on the way out.
  setInnerText(*a, "one\r\ntwo & <three>");
  EXPECT_EQ(innerHtml(*a), "one<BR>two &amp; &lt;three&gt;");
  EXPECT_TRUE(setOuterHtml(*d->elementById("a"), "<p>new</p>"));
  EXPECT_EQ(d->elementById("a"), nullptr);
  EXPECT_EQ(innerText(*d->body()), "new\r\ntail <");
}

TEST(Dom, InlineStyleAndCascade) {
  Ref<Document> d = Document::parse(kPage);
  Element* font = nullptr;
  // The loop keeps the last FONT it meets; the page has one.
  for (Node* n : d->allElements())
    if (n->isElement() && static_cast<Element*>(n)->is("FONT")) font = static_cast<Element*>(n);
  ASSERT_TRUE(font);
  EXPECT_EQ(cascadedValue(*font, "background-color").value_or("-"), "#FEFEAB");
  font->setStyleValue("background-color", "#abcdef");
  EXPECT_EQ(*font->attribute("style"), "BACKGROUND-COLOR: #abcdef");
  EXPECT_EQ(cascadedValue(*font, "background-color").value_or("-"), "#abcdef");
  // An empty value removes the property, and losing the last property removes the style attribute
  // too.
  font->setStyleValue("background-color", "");
  EXPECT_FALSE(font->hasAttribute("style"));
  EXPECT_FALSE(font->cssText());
  // Background colour is not inherited; colour is, and the descendant rule wins over nothing.
  Element* b = d->elementById("x")->child(1)->asElement();
  EXPECT_FALSE(cascadedValue(*b, "background-color"));
  EXPECT_EQ(cascadedValue(*b, "color").value_or("-"), "red");
  // The bgcolor attribute feeds the cascade although no rule names BODY.
  EXPECT_EQ(cascadedValue(*d->body(), "background-color").value_or("-"), "white");

  StyleSheet* sheet = d->createStyleSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->addRule("FONT.hl", "BACKGROUND-COLOR: ''; COLOR: '';"), 0);
  EXPECT_EQ(d->styleSheets().size(), 2u);
  // The two quote characters are a value like any other: the later sheet wins over the page's rule
  // with the same selector.
  EXPECT_EQ(cascadedValue(*font, "background-color").value_or("-"), "''");
  EXPECT_EQ(innerHtml(*sheet->owner()), "FONT.hl { BACKGROUND-COLOR: ''; COLOR: '' }");
  sheet->setRuleValue(0, "background-color", "#ABFEAB");
  EXPECT_EQ(cascadedValue(*font, "background-color").value_or("-"), "#ABFEAB");
}
