// Layout of pages read back: boxes as golden text, hit tests, scrolling, clicks, zoom, pictures and documents that change.
#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Gui/Gdi.h"
#include "Platform/Html/View/HtmlLayout.h"
#include "tests/Platform/Html/View/Fixture.h"

using tomelo::html::DocumentSource;
using tomelo::html::ElementBox;
using tomelo::html::HtmlLayout;
using tomelo::html::LayoutHost;
using tomelo::html::LinkClick;
using tomelo::html::NodeKey;
using tomelo::test::viewFixture;

namespace {

// Feeds pages to a layout without any window and reads back boxes, hit tests, scroll positions and
// painted pixels. The Page fixture loads a stored page before each test, and many tests then
// replace it with markup of their own. RecordingHost stands on the other side of the layout: it
// notes the pictures, clicks, links and repaints the layout reports, and its answer to a click
// decides whether the layout acts on it. FakeDocument takes the place of fixed markup where the
// layout has to read from a source and notice changes.
struct RecordingHost : LayoutHost {
  std::vector<std::string> images;
  std::vector<NodeKey> clicked;
  std::vector<LinkClick> links;
  bool takeClicks = false;
  int invalidations = 0;
  void requestImage(const std::string& url) override { images.push_back(url); }
  bool elementClicked(NodeKey node, int, int) override {
    // Noted before the answer is given, so clicks the host takes are counted too.
    clicked.push_back(node);
    return takeClicks;
  }
  void linkClicked(const LinkClick& link) override { links.push_back(link); }
  void invalidate(int, int, int, int) override { ++invalidations; }
};

class Page : public ::testing::Test {
 protected:
  void SetUp() override {
    tomelo::gdi::setDeterministicText(true);
    // The host is set before the markup, so it is there for whatever the layout reports while
    // loading.
    page.setHost(&host);
    page.setViewport(640, 480);
    page.setMarkup(viewFixture("boxes.html"), "http://example.test/dir/page.html");
  }
  NodeKey key(const char* id) {
    NodeKey k = page.nodeById(id);
    // Key 0 stands for no element, which is also what a hit test outside the view answers.
    EXPECT_NE(k, 0u) << id;
    return k;
  }
  // A click is a press and a release; here both are at one point and so on one element.
  void click(int x, int y) {
    page.mouseDown(x, y);
    page.mouseUp(x, y);
  }
  RecordingHost host;
  HtmlLayout page;
};

// A minimal PNG of the given size, made with Cairo.
std::vector<unsigned char> png(int width, int height) {
  // Nothing is drawn on it: the tests that use the bytes look at the picture's size alone.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  std::vector<unsigned char> bytes;
  // Cairo may hand over the file in several pieces, so the callback appends each one to the vector
  // passed as its closure.
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<unsigned char>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

}  // namespace

// Offsets, sizes, client and scroll extents of every element of the fixture, against the golden dump:
// margins collapsing, a relative offset parent, a table cell as offset parent, inline boxes, a hidden
// paragraph left out, content wider than the view.
TEST_F(Page, BoxesMatchTheGoldenDump) {
  EXPECT_EQ(page.dumpBoxes(), viewFixture("boxes.txt"));
  EXPECT_EQ(page.title(), "Boxes");
}

TEST_F(Page, ElementBoxOfKeys) {
  ElementBox b;
  ASSERT_TRUE(page.elementBox(key("inner"), b));
  EXPECT_EQ(b.offsetParent, key("rel"));
  EXPECT_EQ(b.offsetLeft, 7);
  // The box still holds the values of "inner" here, so the zeros also prove that the call clears
  // it.
  ASSERT_TRUE(page.elementBox(key("none"), b));  // known but not shown: all zero
  EXPECT_EQ(b.offsetWidth, 0);
  EXPECT_EQ(b.offsetParent, 0u);
  // An unknown key fails, unlike a hidden element, which succeeds with an empty box.
  EXPECT_FALSE(page.elementBox(12345, b));
}

TEST_F(Page, ElementFromPoint) {
  struct Case {
    int x, y;
    const char* id;  // null: no element
  } cases[] = {
      {16, 12, "box"},    // border
      {25, 22, "word"},   // text inside the span
      {200, 60, "box"},   // padding right of the text
      {40, 95, "inner"},  // inside a relatively placed block
      {100, 120, "rel"},  // the block around it
      {11, 130, "pic"},   // picture in a table cell
      {600, 400, "page"}, // empty area of the page: the body
      {-1, 5, nullptr},   // outside the view
      {640, 5, nullptr},
  };
  // A null id expects key 0. The view is 640 wide, so x = 639 is its last column and 640 is
  // already outside.
  for (const Case& c : cases)
    EXPECT_EQ(page.elementFromPoint(c.x, c.y), c.id ? key(c.id) : 0) << c.x << "," << c.y << " " << (c.id ? c.id : "");
}

TEST_F(Page, ScrollingIsClampedAndMovesHitTests) {
  // Smaller than the page both ways, so there is something to scroll: 910 - 300 = 610 is the
  // furthest to the right.
  page.setViewport(300, 100);
  EXPECT_EQ(page.contentWidth(), 910);
  page.scrollTo(5000, 5000);
  EXPECT_EQ(page.scrollLeft(), 910 - 300);
  EXPECT_EQ(page.scrollTop(), page.contentHeight() - 100);
  page.scrollTo(-20, -20);
  EXPECT_EQ(page.scrollLeft(), 0);
  EXPECT_EQ(page.scrollTop(), 0);
  page.scrollBy(0, 80);
  EXPECT_EQ(page.scrollTop(), 80);
  // The relatively placed block at 30..130, 90..130 now shows at y 10..50.
  EXPECT_EQ(page.elementFromPoint(100, 30), key("rel"));
  ElementBox body;
  ASSERT_TRUE(page.elementBox(key("page"), body));
  // The body's box carries the scroll position of the whole page.
  EXPECT_EQ(body.scrollTop, 80);
  // Offsets are the document's, whatever the scroll position.
  ElementBox b;
  page.elementBox(key("rel"), b);
  EXPECT_EQ(b.offsetTop, 90);
  // A wider view leaves less to scroll: the position follows.
  page.setViewport(910, 100);
  EXPECT_EQ(page.scrollLeft(), 0);
}

TEST_F(Page, ClickOnLinkReportsResolvedAddress) {
  click(15, 165);
  ASSERT_EQ(host.links.size(), 1u);
  // "next.html" replaces the last part of the page's address, while href below keeps the text as
  // written.
  EXPECT_EQ(host.links[0].url, "http://example.test/dir/next.html");
  EXPECT_EQ(host.links[0].href, "next.html");
  EXPECT_EQ(host.links[0].target, "main");
  EXPECT_EQ(host.links[0].node, key("link"));
  // The host hears of the click on the element as well as of the link.
  EXPECT_EQ(host.clicked, std::vector<NodeKey>{key("link")});
}

TEST_F(Page, ClickTakenByHostFollowsNoLink) {
  host.takeClicks = true;
  click(15, 165);
  EXPECT_TRUE(host.links.empty());
  // The host was asked once, and its answer kept the link from being followed.
  EXPECT_EQ(host.clicked.size(), 1u);
}

TEST_F(Page, PressAndReleaseOnDifferentElementsIsNoClick) {
  // Pressed on the link and released on the block around "inner": neither a click nor a link may
  // be reported.
  page.mouseDown(15, 165);
  page.mouseUp(100, 120);
  EXPECT_TRUE(host.links.empty());
  EXPECT_TRUE(host.clicked.empty());
}

TEST_F(Page, BaseElementDecidesWhereLinksLead) {
  page.setMarkup("<html><head><base href='http://other.test/x/'></head><body><a id=a href='y.html'>go</a></body></html>",
                 "http://example.test/page.html");
  click(10, 12);
  ASSERT_EQ(host.links.size(), 1u);
  // The BASE address wins over the page's own, which is on another host.
  EXPECT_EQ(host.links[0].url, "http://other.test/x/y.html");
}

TEST_F(Page, FieldsToggleUnlessTheHostTakesTheClick) {
  page.setMarkup("<body style='margin:0'><input id=c type=checkbox>"
                 "<input id=r1 type=radio name=g checked><input id=r2 type=radio name=g>"
                 "<input id=s type=submit value='Send it'>"
                 "<select id=sel><option>one<option selected>two</select></body>",
                 "");
  ElementBox c, r1, r2, s;
  page.elementBox(key("c"), c);
  page.elementBox(key("r1"), r1);
  page.elementBox(key("r2"), r2);
  page.elementBox(key("s"), s);
  EXPECT_EQ(c.offsetWidth, 15);  // 13 pixels and a border
  EXPECT_GT(s.offsetWidth, 40) << "a button is as wide as its label";
  // The state shows in what the page draws: dark pixels of a mark inside the field's border.
  auto marked = [&](const ElementBox& b) {
    // A fresh painting for each question, so the answer is the field's state at that moment.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 60);
    cairo_t* cr = cairo_create(s);
    page.paint(cr, 0, 0, 400, 60);
    cairo_destroy(cr);
    int dark = 0;
    // Two pixels are left off on each side, so a dark border is not taken for a mark.
    for (int y = b.offsetTop + 2; y < b.offsetTop + b.offsetHeight - 2; ++y)
      for (int x = b.offsetLeft + 2; x < b.offsetLeft + b.offsetWidth - 2; ++x) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        if ((row[x] & 0xFFFFFF) < 0x404040) ++dark;
      }
    cairo_surface_destroy(s);
    return dark > 0;
  };
  auto clickOn = [&](const ElementBox& b) { click(b.offsetLeft + b.offsetWidth / 2, b.offsetTop + b.offsetHeight / 2); };
  EXPECT_FALSE(marked(c));
  EXPECT_TRUE(marked(r1));
  ElementBox sel;
  page.elementBox(key("sel"), sel);
  // The painted surface is 400 wide; a select reaching beyond it would have its pixels read
  // outside their row.
  ASSERT_LE(sel.offsetLeft + sel.offsetWidth, 400);
  EXPECT_TRUE(marked(sel)) << "a select shows its chosen option";
  clickOn(c);
  EXPECT_TRUE(marked(c));
  clickOn(r2);
  EXPECT_TRUE(marked(r2));
  EXPECT_FALSE(marked(r1)) << "one radio button of a name is on";
  clickOn(r2);
  EXPECT_TRUE(marked(r2)) << "a radio button that is on stays on";
  // One click on the checkbox and two on the second radio button, the last of which changed
  // nothing.
  EXPECT_EQ(host.clicked.size(), 3u);
  host.takeClicks = true;
  clickOn(c);
  // The box was on before this click and must still be on: a taken click is reported but toggles
  // nothing.
  EXPECT_TRUE(marked(c)) << "the host took the click";
  EXPECT_EQ(host.clicked.size(), 4u);
}

TEST_F(Page, FramesetPageGivesFramesTheirCells) {
  // The expected cells follow from this size: rows of 100 and 300 - 100 = 200, and in the second
  // row columns of 25% of 400 = 100 and the remaining 300. The outer frameset has two rows for
  // three children, so the last child gets none.
  page.setViewport(400, 300);
  page.setMarkup("<frameset rows='100,*'><frame id=top src=a>"
                 "<frameset cols='25%,*'><frame id=left src=b><frame id=main src=c></frameset>"
                 "<frame id=extra src=d></frameset>",
                 "");
  struct Case {
    const char* id;
    int left, top, width, height;
  } cases[] = {{"top", 0, 0, 400, 100}, {"left", 0, 100, 100, 200}, {"main", 100, 100, 300, 200},
               {"extra", 0, 0, 0, 0}};  // more frames than cells: not shown
  for (const Case& c : cases) {
    ElementBox b;
    ASSERT_TRUE(page.elementBox(key(c.id), b));
    EXPECT_EQ(b.left, c.left) << c.id;
    EXPECT_EQ(b.top, c.top) << c.id;
    EXPECT_EQ(b.offsetWidth, c.width) << c.id;
    EXPECT_EQ(b.offsetHeight, c.height) << c.id;
  }
  // Left and top edges belong to a cell, right and bottom ones to the next.
  EXPECT_EQ(page.elementFromPoint(99, 100), key("left"));
  // "left" covers x from 0 to 99, so x = 100 is the first column of "main".
  EXPECT_EQ(page.elementFromPoint(100, 100), key("main"));
  EXPECT_EQ(page.elementFromPoint(399, 99), key("top"));
}

TEST_F(Page, OddStylesGiveSoundBoxes) {
  page.setMarkup("<body style='margin:0'><div id=neg style='width:-5px;height:10px'></div>"
                 "<iframe id=f src=x></iframe></body>",
                 "");
  ElementBox b;
  page.elementBox(key("neg"), b);
  EXPECT_EQ(b.offsetWidth, 0) << "a negative width is no width";
  page.elementBox(key("f"), b);
  EXPECT_EQ(b.clientWidth, 300) << "a frame in the page has the older browser's size";
  EXPECT_EQ(b.clientHeight, 150);
}

// A document core stand-in: markup with keys, changed between reads.
struct FakeDocument : DocumentSource {
  std::string markup;
  int reads = 0;
  std::string viewMarkup() override {
    // Counts how often the layout really fetches the markup, which is what the test is after.
    ++reads;
    return markup;
  }
  std::string viewBaseUrl() override { return "http://example.test/"; }
};

TEST(LayoutOfDocument, KeysComeFromTheDocumentAndChangesAreReadOnce) {
  tomelo::gdi::setDeterministicText(true);
  FakeDocument doc;
  doc.markup =
      "<html data-tomelo-node=1><body data-tomelo-node=2 style='margin:0'>"
      "<div data-tomelo-node=3 style='height:30px'><b>unkeyed</b></div>"
      "<div data-tomelo-node=4 style='height:20px'></div></body></html>";
  HtmlLayout page;
  page.setViewport(200, 200);
  page.setSource(&doc);
  ElementBox b;
  // The key is the number in the document's own attribute, not one the layout gave out.
  ASSERT_TRUE(page.elementBox(4, b));
  EXPECT_EQ(b.offsetTop, 30);
  EXPECT_EQ(page.elementFromPoint(5, 5), 3u) << "an unkeyed element answers with its keyed ancestor";
  // The box and the hit test were both answered from a single read.
  EXPECT_EQ(doc.reads, 1);

  // Changed without telling the page: the first block grows from 30 to 50 and a paragraph with key
  // 9 is added.
  doc.markup =
      "<html data-tomelo-node=1><body data-tomelo-node=2 style='margin:0'>"
      "<div data-tomelo-node=3 style='height:50px'></div>"
      "<div data-tomelo-node=4 style='height:20px'></div><p data-tomelo-node=9>new</p></body></html>";
  page.elementBox(4, b);
  EXPECT_EQ(b.offsetTop, 30) << "without a change notice the page keeps what it read";
  // The notice marks the page as out of date, and the reading waits for the next question; two in
  // a row therefore cost one read.
  page.documentChanged();
  page.documentChanged();
  ASSERT_TRUE(page.elementBox(4, b));
  EXPECT_EQ(b.offsetTop, 50);
  EXPECT_TRUE(page.elementBox(9, b));
  EXPECT_EQ(doc.reads, 2) << "two notices, one read";
}

TEST_F(Page, ZoomStepsChangeTextNotBoxes) {
  page.setMarkup("<body><span id=word>Hello</span><div id=wide style='width:900px'></div>"
                 "<span id=fixed style='font-size:20px'>Hello</span></body>", "");
  auto fixedWidth = [&] {
    ElementBox b;
    page.elementBox(key("fixed"), b);
    return b.offsetWidth;
  };
  // Measured at the default zoom, before any step, to compare with later.
  int fixed = fixedWidth();
  auto wordWidth = [&] {
    ElementBox b;
    page.elementBox(key("word"), b);
    return b.offsetWidth;
  };
  auto boxWidth = [&] {
    ElementBox b;
    page.elementBox(key("wide"), b);
    return b.offsetWidth;
  };
  int medium = wordWidth();
  EXPECT_EQ(page.zoom(), HtmlLayout::kDefaultZoom);
  ASSERT_TRUE(page.setZoom(4));
  int largest = wordWidth();
  // From the largest step straight to the smallest; both are compared with the default width.
  ASSERT_TRUE(page.setZoom(0));
  int smallest = wordWidth();
  EXPECT_LT(smallest, medium);
  EXPECT_GT(largest, medium);
  EXPECT_EQ(boxWidth(), 900) << "lengths in pixels stay";
  EXPECT_EQ(fixedWidth(), fixed) << "so do fonts sized in pixels";
  // The steps run from 0 to 4. A value outside them is refused and leaves the zoom where it was,
  // at 0.
  EXPECT_FALSE(page.setZoom(5));
  EXPECT_FALSE(page.setZoom(-1));
  EXPECT_EQ(page.zoom(), 0);
}

TEST_F(Page, PicturesArriveThroughTheHost) {
  page.setMarkup("<body style='margin:0'><img id=i src='pics/a.png'><img id=j src='pics/a.png'></body>",
                 "http://example.test/dir/");
  ElementBox b;
  page.elementBox(key("i"), b);
  // Two images share one address, so the host gets one request, already resolved against the
  // page's address.
  EXPECT_EQ(host.images, std::vector<std::string>{"http://example.test/dir/pics/a.png"}) << "asked for once";
  // The markup gives no size, so the image takes no width until its picture has arrived.
  EXPECT_EQ(b.offsetWidth, 0);
  auto bytes = png(30, 12);
  // Set back to zero so that only repaints caused by the arriving picture are counted.
  host.invalidations = 0;
  ASSERT_TRUE(page.setImage("http://example.test/dir/pics/a.png", bytes.data(), bytes.size()));
  EXPECT_GT(host.invalidations, 0);
  // The second image gets the same picture without another delivery. It follows the first on the
  // line, so its left offset is the first one's width, 30.
  page.elementBox(key("j"), b);
  EXPECT_EQ(b.offsetWidth, 30);
  EXPECT_EQ(b.offsetHeight, 12);
  EXPECT_EQ(b.offsetLeft, 30);
}

TEST(Pictures, OnlyPicturesOfTheWebAreDecoded) {
  HtmlLayout page;
  struct Case {
    const char* what;
    // A string rather than a char pointer, because the cut-off PNG contains zero bytes; its length
    // of 10 is given explicitly so they are kept.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "hello"},
      {"PostScript", "%!PS-Adobe-3.0\n"},
      {"SVG", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
      {"truncated PNG", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
  };
  for (const Case& c : cases) EXPECT_FALSE(page.setImage("x", c.bytes.data(), c.bytes.size())) << c.what;
}
