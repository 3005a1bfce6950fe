// A live document shown by the view: geometry per element, hit tests, changes followed, hidden content left out.
#include <gtest/gtest.h>

#include "Platform/Gui/Gdi.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/ViewLink.h"
#include "Platform/Html/View/DomView.h"
#include "Platform/Html/View/HtmlView.h"
#include "tests/support/MessageLog.h"

using tomelo::html::Document;
using tomelo::html::DomView;
using tomelo::html::Element;
using tomelo::html::HtmlLayout;
using tomelo::html::LayoutBox;
using tomelo::html::Ref;

namespace {

// Parses markup into a live document, puts a DomView between it and a 300 by 200 layout, and
// compares what the view answers with geometry worked out by hand. Tests call show first, then
// change the document, selection, caret or scroll position and ask again. Box questions go through
// the view, while painting and scroll offsets are also read from the layout itself. The last test
// does without the fixture and lets a real view window do the connecting.
class LiveDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    tomelo::gdi::setDeterministicText(true);
    page.setViewport(300, 200);
  }
  void show(const char* html) {
    doc = Document::parse(html, "http://example.test/dir/");
    view = std::make_unique<DomView>(page, *doc);
  }
  Element& el(const char* id) {
    Element* e = doc->elementById(id);
    EXPECT_TRUE(e) << id;
    return *e;
  }
  // Asks the view anew at each call, so a test that has just changed the tree reads the new
  // geometry.
  LayoutBox box(const char* id) {
    LayoutBox b;
    EXPECT_TRUE(view->boxOf(el(id), b)) << id;
    return b;
  }
  // The order matters: members are destroyed from the last to the first, so the view goes before
  // the document and the layout it was built on.
  HtmlLayout page;
  Ref<Document> doc;
  std::unique_ptr<DomView> view;
};

}  // namespace

TEST_F(LiveDocument, BoxesAndHitsOfElements) {
  // The first block is 30 high, so the word's line starts at top 30; the relative shift of its
  // parent puts it at left 10.
  show("<body style='margin:0'><div id=a style='height:30px'></div>"
       "<div style='position:relative;left:10px'><span id=s>word</span></div>"
       "<p id=gone style='display:none'>x</p></body>");
  LayoutBox b = box("s");
  EXPECT_EQ(b.left, 10) << "document coordinates, not the offset parent's";
  EXPECT_EQ(b.top, 30);
  EXPECT_GT(b.width, 0);
  LayoutBox hidden;
  EXPECT_FALSE(view->boxOf(el("gone"), hidden));
  LayoutBox body;
  ASSERT_TRUE(view->boxOf(*doc->body(), body));
  EXPECT_EQ(body.width, 300) << "the body is the view";
  // The point is 2 right of the word's left edge and 5 below its top. The next ones fall in the 30
  // pixel block, in the empty part of the view, and beyond its width of 300.
  EXPECT_EQ(view->elementFromPoint(12, 35), &el("s"));
  EXPECT_EQ(view->elementFromPoint(5, 5), &el("a"));
  EXPECT_EQ(view->elementFromPoint(250, 150), doc->body());
  EXPECT_EQ(view->elementFromPoint(400, 5), nullptr);
  // The view registers itself as the document's layout provider while it lives; destroying it must
  // clear the entry, or the document would keep a dangling pointer.
  EXPECT_EQ(tomelo::html::layoutProvider(*doc), view.get());
  view.reset();
  EXPECT_EQ(tomelo::html::layoutProvider(*doc), nullptr);
}

TEST_F(LiveDocument, ChangesOfTheTreeAreFollowed) {
  show("<body style='margin:0'><div id=a style='height:30px'></div><div id=b></div></body>");
  EXPECT_EQ(box("b").top, 30);
  // The view gets no call about this change; the next box question has to show it by itself.
  el("a").setAttribute("style", "height:70px");
  EXPECT_EQ(box("b").top, 70);
  Ref<Element> added = doc->createElement("DIV");
  added->setAttribute("style", "height:5px");
  // Inserted before the first block: 5 + 70 puts the last one at 75.
  doc->body()->insertChild(0, added);
  EXPECT_EQ(box("b").top, 75);
  LayoutBox b;
  EXPECT_TRUE(view->boxOf(*added, b));
  // The returned reference keeps the detached element alive, so the view can still be asked about
  // it below. With its 70 pixels gone, the added 5 remain.
  Ref<tomelo::html::Node> removed = el("a").detach();
  EXPECT_EQ(box("b").top, 5);
  EXPECT_FALSE(view->boxOf(*static_cast<Element*>(removed.get()), b)) << "no longer in the document";
}

TEST_F(LiveDocument, CommentsAndNoscriptContentAreNotShownStyleTextStaysRaw) {
  // Were NOSCRIPT shown, its 50 pixels would add to the 40 of the B element, which gets its height
  // from the sheet alone.
  show("<head><style>#a > b { display: block; height: 40px }</style></head><body style='margin:0'>"
       "<!-- a comment --><noscript><div style='height:50px'>no script</div></noscript>"
       "<div id=a><b>x</b></div><div id=after>&lt;tag&gt; &amp; text</div></body>");
  EXPECT_EQ(box("after").top, 40) << "nothing of NOSCRIPT, and the child selector of the sheet applies";
  std::string markup = view->viewMarkup();
  // The sheet's ">" must not be escaped, or the selector would no longer match. Ordinary text is
  // the opposite case: its "<" must be escaped again, or the layout would read a tag.
  EXPECT_NE(markup.find("#a > b"), std::string::npos);
  EXPECT_NE(markup.find("&lt;tag&gt; &amp; text"), std::string::npos);
  EXPECT_EQ(markup.find("a comment"), std::string::npos);
}

// The element interfaces measure from the offset parent, which the view finds.
TEST_F(LiveDocument, OffsetsThroughTheElementInterfaceAreFromTheOffsetParent) {
  // The offsets follow from these styles. "inrel" is 4 in because of the padding, and "deep" is 4
  // + 6 = 10 in because its margin adds to that. The cell is an offset parent although it is not
  // positioned, and with no padding or spacing its content starts at 0.
  show("<body style='margin:0'><div id=pad style='height:30px'></div>"
       "<div id=rel style='position:relative;left:10px;border:3px solid;padding:4px'>"
       "<span id=inrel>word</span><div id=deep style='margin-left:6px'>x</div></div>"
       "<table id=t style='margin-left:20px' cellspacing=0><tr><td id=cell style='padding:0'>"
       "<b id=incell>y</b></td></tr></table>"
       "<div id=wide style='width:80px;height:20px;overflow:hidden;padding:5px;border:2px solid'>"
       "<div style='width:200px;height:10px'></div></div></body>");
  struct Case {
    const char* id;
    const char* parent;  // id of the offset parent, "BODY", or null
    long left, top;
  } cases[] = {
      {"pad", "BODY", 0, 0},
      {"rel", "BODY", 10, 30},
      {"inrel", "rel", 4, 4},  // inside the padding, from the border's inner edge
      {"deep", "rel", 10, -1},
      {"cell", "t", 0, 0},
      {"incell", "cell", 0, 0},
  };
  for (const auto& c : cases) {
    CComPtr<IHTMLElement> e;
    ASSERT_EQ(tomelo::html::getElementObject(el(c.id), &e), S_OK) << c.id;
    // Values no case expects, so a getter that writes nothing cannot pass for an offset of 0.
    long left = -99, top = -99;
    e->get_offsetLeft(&left);
    e->get_offsetTop(&top);
    EXPECT_EQ(left, c.left) << c.id;
    // A negative top in the table means unchecked: "deep" lies below a line of text, whose height
    // depends on the font.
    if (c.top >= 0) {
      EXPECT_EQ(top, c.top) << c.id;
    }
    CComPtr<IHTMLElement> parent;
    ASSERT_EQ(e->get_offsetParent(&parent), S_OK);
    // The body has no id in this page, so the table names it by a word of its own.
    Element* expected = std::string(c.parent) == "BODY" ? doc->body() : &el(c.parent);
    EXPECT_EQ(tomelo::html::nodeOf(parent), expected) << c.id;
  }
  CComPtr<IHTMLElement> body;
  ASSERT_EQ(tomelo::html::getElementObject(*doc->body(), &body), S_OK);
  CComPtr<IHTMLElement> none;
  EXPECT_EQ(body->get_offsetParent(&none), S_OK);
  EXPECT_EQ(none, nullptr) << "the body has no offset parent";

  CComPtr<IHTMLElement> wide;
  ASSERT_EQ(tomelo::html::getElementObject(el("wide"), &wide), S_OK);
  CComQIPtr<IHTMLElement2> wide2(wide.p);
  ASSERT_TRUE(wide2);
  long offsetWidth = 0, clientWidth = 0, scrollWidth = 0;
  wide->get_offsetWidth(&offsetWidth);
  wide2->get_clientWidth(&clientWidth);
  wide2->get_scrollWidth(&scrollWidth);
  // 80 of content + 2 * 5 of padding + 2 * 2 of border = 94. Without the borders it is 90. The
  // scroll width is the left padding and the inner block, 5 + 200 = 205.
  EXPECT_EQ(offsetWidth, 94);
  EXPECT_EQ(clientWidth, 90) << "the padding box, without the borders";
  EXPECT_EQ(scrollWidth, 205) << "the content beyond the box, from the padding edge";
}

// The field being typed into shows its caret after the text before it, and no other field shows one.
TEST_F(LiveDocument, CaretShowsInTheFieldItIsIn) {
  show("<body style='margin:0'><input id=f value='' style='display:block;color:#000000'>"
       "<input id=g value='' style='display:block;color:#000000'></body>");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 200);
  // Paints the whole page again at each call, so the colour is that of the present caret state.
  // The surface is flushed before its memory is read, and the mask drops the unused top byte of an
  // RGB24 pixel.
  auto pixel = [&](int x, int y) {
    cairo_t* cr = cairo_create(surface);
    page.paint(cr, 0, 0, 300, 200);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  };
  LayoutBox f = box("f"), g = box("g");
  int x = f.left + 2 + 2, fy = f.top + f.height / 2, gy = g.top + g.height / 2;  // border, then the text's inset
  EXPECT_EQ(pixel(x, fy), 0xFFFFFFu);
  // The caret goes before the first character of an empty field, so it stands right at the text's
  // inset.
  view->setCaret(&el("f"), 0);
  EXPECT_EQ(pixel(x, fy), 0x000000u);
  EXPECT_EQ(pixel(x + 2, fy), 0xFFFFFFu) << "one pixel wide";
  EXPECT_EQ(pixel(x, gy), 0xFFFFFFu);
  // The caret reaches the layout through the markup, as an attribute holding its position.
  EXPECT_EQ(view->viewMarkup().find("data-tomelo-caret=\"0\"") != std::string::npos, true);
  view->setCaret(nullptr, 0);
  EXPECT_EQ(pixel(x, fy), 0xFFFFFFu);
  cairo_surface_destroy(surface);
}

// The document's selection shows in the highlight colours, and points of the page find their places in
// the text stream the selection is made of.
TEST_F(LiveDocument, SelectionShowsAndPointsFindTheirTextPositions) {
  show("<body style='margin:0'><div id=a>hello <b id=w>world</b> again</div><div id=b>next line</div></body>");
  tomelo::html::setDocumentSelection(*doc, true, 2, 8);  // "llo wo"
  std::string markup = view->viewMarkup();
  // The range crosses into the B element, so it is shown as two spans, one in each text: positions
  // 2 to 5 are "llo " and 6 to 7 are "wo". The end, 8, is not included.
  EXPECT_NE(markup.find("\">llo </span>"), std::string::npos) << markup;
  EXPECT_NE(markup.find("\">wo</span>rld"), std::string::npos) << markup;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 300, 200);
  cairo_t* cr = cairo_create(surface);
  page.paint(cr, 0, 0, 300, 200);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  LayoutBox w = box("w");
  // One row below the word's top edge, read near both its ends: "wo" is highlighted and "rld" is
  // not.
  auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                          (w.top + 1) * cairo_image_surface_get_stride(surface));
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // A COLORREF has red in its lowest byte and Cairo's pixel has it in the third, so the colour is
  // put together again.
  uint32_t expected = (uint32_t(GetRValue(highlight)) << 16) | (uint32_t(GetGValue(highlight)) << 8) | GetBValue(highlight);
  EXPECT_EQ(row[w.left] & 0xFFFFFF, expected) << "the selected start of the word";
  EXPECT_EQ(row[w.left + w.width - 2] & 0xFFFFFF, 0xFFFFFFu) << "the rest of it";
  cairo_surface_destroy(surface);

  tomelo::html::setDocumentSelection(*doc, false, 0, 0);
  EXPECT_EQ(view->viewMarkup().find("<span"), std::string::npos);

  LayoutBox a = box("a"), b = box("b");
  struct Case {
    int x, y;
    // The line break counts as one position although it is written as two characters. The second
    // line therefore starts at 18, and its nine characters end at 27.
    size_t position;  // "hello world again\r\nnext line": 0 h, 6 w, 12 a, 17 break, 18 n
  } cases[] = {
      {0, a.top + 2, 0},
      {w.left + 1, a.top + 2, 6},                // the start of a word's first character
      {w.left + w.width - 1, a.top + 2, 11},     // past the middle of its last
      {299, a.top + 2, 17},                      // right of the line: its end
      {1, b.top + 2, 18},
      {299, b.top + 2, 27},
      {5, 190, 27},                              // below everything: the end
  };
  for (const Case& c : cases) {
    // Beyond the end of the text, so a position that was never written shows up as a failure.
    size_t at = 99;
    EXPECT_TRUE(view->streamPositionAt(c.x, c.y, at)) << c.x << "," << c.y;
    EXPECT_EQ(at, c.position) << c.x << "," << c.y;
  }
}

// A found text selected (as the page's find does) is scrolled into view.
TEST_F(LiveDocument, SelectedRangeIsScrolledIntoView) {
  // The tall blocks put the word outside the 200 pixel view and leave room to scroll on both sides
  // of it.
  show("<body style='margin:0'><div style='height:1000px'></div><p id=n style='margin:0'>needle</p>"
       "<div style='height:1000px'></div></body>");
  CComPtr<IHTMLElement> body;
  ASSERT_EQ(tomelo::html::getElementObject(*doc->body(), &body), S_OK);
  CComQIPtr<IHTMLBodyElement> bodyElement(body.p);
  ASSERT_TRUE(bodyElement);
  CComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(bodyElement->createTextRange(&range), S_OK);
  VARIANT_BOOL found = VARIANT_FALSE;
  ASSERT_EQ(range->findText(CComBSTR(u"needle"), 0, 0, &found), S_OK);
  ASSERT_TRUE(found);
  ASSERT_EQ(range->select(), S_OK);
  LayoutBox n = box("n");
  // The word's bottom edge lands on the view's bottom edge. Its top is at 1000, so the scroll
  // position is 800 plus the height of its line.
  EXPECT_EQ(page.scrollTop(), n.top + n.height - 200) << "the least scroll that shows it";
  // Back at the top before the selection is cleared, so a scroll caused by the clearing would
  // show.
  view->scrollTo(0, 0);
  tomelo::html::setDocumentSelection(*doc, false, 0, 0);
  EXPECT_EQ(page.scrollTop(), 0) << "no selection, no scroll";
}

TEST_F(LiveDocument, SizesAndScrollOfTheDocument) {
  show("<body style='margin:0'><div style='width:500px;height:900px'></div></body>");
  int32_t w = 0, h = 0;
  view->documentSize(w, h);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 900);
  view->clientSize(w, h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  // The horizontal 50 is within the 500 - 300 = 200 there is to scroll. The vertical 10000 is cut
  // to 900 - 200 = 700.
  view->scrollTo(50, 10000);
  int32_t x = 0, y = 0;
  view->scrollPosition(x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 700);
}

TEST(LiveDocumentInWindow, ViewWindowShowsTheDocument) {
  tomelo::gdi::setDeterministicText(true);
  HWND top = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                            nullptr, nullptr, nullptr, nullptr);
  HWND v = tomelo::html::createHtmlView(top, 0, 0, 100, 100, 1);
  Ref<Document> doc = Document::parse("<body style='margin:0'><div id=d style='height:20px'></div></body>");
  // Nothing else connects the two here: the window has to provide the document's layout itself.
  tomelo::html::setHtmlViewDocument(v, doc.get());
  ASSERT_NE(tomelo::html::layoutProvider(*doc), nullptr);
  LayoutBox b;
  EXPECT_TRUE(tomelo::html::layoutProvider(*doc)->boxOf(*doc->elementById("d"), b));
  EXPECT_EQ(b.height, 20);
  DestroyWindow(top);
  // The reference held by the test keeps the document alive after its window, so it can still be
  // asked for its provider.
  EXPECT_EQ(tomelo::html::layoutProvider(*doc), nullptr) << "the window let go of the document";
}
