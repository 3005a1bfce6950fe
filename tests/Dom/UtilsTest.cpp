// The DOM utilities over a frame tree: the walk's visit order, stretching and its element scaling, and links
// into frames.
#include <gtest/gtest.h>

#include <vector>

#include "Dom/TStretchVisitor.h"
#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/ComText.h"
#include "tests/Dom/PageSession.h"
#include "tests/support/TestHome.h"

namespace tldom::test {
namespace {

// Where there is no slash, npos + 1 wraps to 0 and the whole text is returned, so an empty address
// gives an empty name.
std::string leafOf(BSTR href) {
  std::string s = text(href);
  return s.substr(s.rfind('/') + 1);
}

// Each step is checked before the next, so a missing document or location gives an empty name and
// the recorder can still write its line.
std::string documentName(IHTMLDocument2* document) {
  CComPtr<IHTMLLocation> location;
  CComBSTR href;
  if (document && SUCCEEDED(document->get_location(&location)) && location) location->get_href(&href);
  return leafOf(href);
}

// Writes each visit as a line; answers leaf as the walk of the document named so.
class WalkRecorder : public IDomElementVisitor {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDomElementVisitor) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // The recorder lives on the test's stack, so the counts are fixed numbers and Release never
  // deletes it. The test must keep it in scope for as long as the walk uses it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Reads lVal without looking at the type, so the walk must be given a VT_I4 variant, as
  // CComVariant(7) is. The value in the line shows that the caller's parameter reaches the leaf
  // unchanged.
  STDMETHODIMP VisitDocument(IHTMLDocument2* document, VARIANT param) override {
    visits.push_back("document " + documentName(document) + " " + std::to_string(param.lVal));
    return documentName(document) == failing ? E_ABORT : S_OK;
  }
  // phase is 1 on the way into the frame and 2 on the way out. Failing each time shows that only
  // VisitDocument's answer can stop the walk.
  STDMETHODIMP VisitFrame(IHTMLWindow2* frame, long phase, VARIANT) override {
    CComBSTR name;
    frame->get_name(&name);
    visits.push_back("frame " + text(name) + " " + std::to_string(phase));
    return E_FAIL;  // ignored
  }
  STDMETHODIMP VisitFrameset(IHTMLDocument2* document, long phase, VARIANT) override {
    visits.push_back("frameset " + documentName(document) + " " + std::to_string(phase));
    return E_FAIL;  // ignored
  }
  std::vector<std::string> visits;
  // The page whose visit answers E_ABORT. The first walk leaves it unset, which matches none of
  // the fixture's pages.
  std::string failing;
};

class UtilsTest : public PageSession {
 protected:
  UtilsTest() {
    write("top.html",
          "<html><frameset cols='200,*'><frame name=left src=left.html><frame name=main src=main.html></frameset>"
          "</html>");
    write("left.html", "<html><body>left <iframe name=inner src=inner.html></iframe></body></html>");
    write("main.html", "<html><body>main</body></html>");
    write("inner.html", "<html><body>inner</body></html>");
  }
  // Loads a page and gives back a new root that has been told of it. Pages written by a test
  // itself must be written before this call.
  CComPtr<IWebBrowserTreeRoot> tree(const std::string& page) {
    EXPECT_EQ(go(page), S_OK);
    CComPtr<IWebBrowserTreeRoot> root = newRoot();
    report(root, browser);
    return root;
  }
};

TEST_F(UtilsTest, TheWalkVisitsFramesetsAroundTheirFramesInOrder) {
  CComPtr<IWebBrowserTreeRoot> root = tree("top.html");
  WalkRecorder visitor;
  CComVariant param(7);
  EXPECT_EQ(utils()->WalkFrameTree(root, &visitor, param), S_OK);
  // A document with frames is bracketed by two VisitFrameset calls, and one without gets a single
  // VisitDocument. left.html counts as a frameset because of its iframe, though it has no FRAMESET
  // element. The 7 is the parameter passed in.
  const std::vector<std::string> order = {
      "frameset top.html 1", "frame left 1",        "frameset left.html 1", "frame inner 1",
      "document inner.html 7", "frame inner 2",     "frameset left.html 2", "frame left 2",
      "frame main 1",        "document main.html 7", "frame main 2",        "frameset top.html 2"};
  EXPECT_EQ(visitor.visits, order);

  // A failing leaf ends the walk of the frames after it; the framesets still close.
  WalkRecorder stopping;
  stopping.failing = "inner.html";
  EXPECT_EQ(utils()->WalkFrameTree(root, &stopping, param), E_ABORT);
  // Against the full order just main's three lines are gone: inner's E_ABORT skips the frames
  // still to come, but each frame and frameset already entered still gets its phase 2.
  const std::vector<std::string> stopped = {"frameset top.html 1", "frame left 1",         "frameset left.html 1",
                                            "frame inner 1",       "document inner.html 7", "frame inner 2",
                                            "frameset left.html 2", "frame left 2",         "frameset top.html 2"};
  EXPECT_EQ(stopping.visits, stopped);

  EXPECT_EQ(utils()->WalkFrameTree(nullptr, &visitor, param), E_INVALIDARG);
  EXPECT_EQ(utils()->WalkFrameTree(newRoot(), &visitor, param), E_INVALIDARG);  // no document
}

TEST_F(UtilsTest, ScaleElementTable) {
  CComPtr<IHTMLDocument2> document = parse(
      "<html><body><font id=a size='+2'>a</font><font id=b size=5>b</font><font id=c>c</font>"
      "<div id=d style='position:absolute;width:1px;height:40px;left:0px;top:9px'>d</div>"
      "<img id=e width=100 height=31 hspace=8><map><area id=f coords='10,21,30%,41'></map></body></html>");
  CComVariant half(0.5f);
  ASSERT_EQ(half.vt, VT_R4);
  auto byId = [&](const char16_t* id) {
    CComPtr<IHTMLElementCollection> all;
    document->get_all(&all);
    CComPtr<IDispatch> item;
    all->item(CComVariant(id), CComVariant(), &item);
    CComQIPtr<IHTMLElement> e(item.p);
    return CComPtr<IHTMLElement>(e.p);
  };
  // Numbers and strings are both brought to text for comparing. A value that cannot be turned into
  // a string, as for the font without a size, reads as "-".
  auto attribute = [&](const char16_t* id, const char16_t* name) {
    CComVariant value;
    byId(id)->getAttribute(CComBSTR(name), 0, &value);
    value.ChangeType(VT_BSTR);
    return value.vt == VT_BSTR ? text(value.bstrVal) : std::string("-");
  };
  // With the factor 0.5 fractions are dropped: size 5 gives 2.5 and so 2, height 31 gives 15, top
  // 9 gives 4, the coordinate 41 gives 20. A signed font size keeps its sign, a percentage in
  // coords stays as it is, and a font without a size is not given one.
  for (const char16_t* id : {u"a", u"b", u"c", u"d", u"e", u"f"}) EXPECT_EQ(ScaleElement(byId(id), half), S_OK);
  EXPECT_EQ(attribute(u"a", u"size"), "+1");
  EXPECT_EQ(attribute(u"b", u"size"), "2");
  EXPECT_EQ(attribute(u"c", u"size"), "-");
  CComPtr<IHTMLStyle> style;
  byId(u"d")->get_style(&style);
  long width = 0, height = 0, top = 0;
  style->get_pixelWidth(&width);
  style->get_pixelHeight(&height);
  style->get_pixelTop(&top);
  EXPECT_EQ(width, 1);  // never below 1
  EXPECT_EQ(height, 20);
  EXPECT_EQ(top, 4);
  CComQIPtr<IHTMLImgElement> image(byId(u"e").p);
  long w = 0, h = 0, hspace = 0;
  image->get_width(&w);
  image->get_height(&h);
  image->get_hspace(&hspace);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 15);
  EXPECT_EQ(hspace, 4);
  EXPECT_EQ(attribute(u"f", u"coords"), "5,10,30%,20");

  // A double makes a VT_R8 variant, and ScaleElement takes only VT_R4. A factor of 0 has the right
  // type but is answered with S_FALSE, and the element keeps its earlier size.
  CComVariant wrongType(0.5);
  EXPECT_EQ(ScaleElement(byId(u"a"), wrongType), E_INVALIDARG);
  EXPECT_EQ(ScaleElement(byId(u"a"), CComVariant(0.0f)), S_FALSE);
  EXPECT_EQ(attribute(u"a", u"size"), "+1");

  // Each entry is scaled by itself: 120 becomes 60, 3* becomes 1*, while a bare * and percentages
  // stay. Fractions are cut towards zero, so -9 becomes -4 and not -5. Signs and the blanks around
  // an entry are kept.
  struct List {
    const char* in;
    const char* out;
  } lists[] = {{"120,*,20%", "60,*,20%"}, {"", ""}, {" 7 , 3*", " 3 , 1*"}, {"-9,+4", "-4,+2"}, {"50%", "50%"}};
  for (const auto& c : lists) EXPECT_STREQ(ScaleLengthList(CString(c.in), 0.5f), c.out) << c.in;
}

TEST_F(UtilsTest, AFramesetsListsAreScaled) {
  CComPtr<IHTMLDocument2> document = parse("<html><frameset rows='120,*,20%' cols='30,30'></frameset></html>");
  CComPtr<IHTMLElement> frameset = element(document, "FRAMESET");
  ASSERT_TRUE(frameset);
  // A frameset has its rows and cols both put through the list rule, so 30,30 becomes 15,15 and
  // the 20% row stays relative.
  EXPECT_EQ(ScaleElement(frameset, CComVariant(0.5f)), S_OK);
  CComQIPtr<IHTMLFrameSetElement> set(frameset.p);
  CComBSTR rows, cols;
  set->get_rows(&rows);
  set->get_cols(&cols);
  EXPECT_EQ(text(rows), "60,*,20%");
  EXPECT_EQ(text(cols), "15,15");
}

// Asks for each element and answers as told; counts the questions.
class Continue : public IDomContinueCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = (riid == IID_IUnknown || riid == IID_IDomContinueCallback) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Expects each thing asked about to be an HTML element. The answer goes out through goOn; the
  // return value is S_OK either way, so a stop is not reported as an error.
  STDMETHODIMP ShouldContinue(IUnknown* element, BOOL* goOn) override {
    CComQIPtr<IHTMLElement> e(element);
    EXPECT_TRUE(e);
    ++asked;
    *goOn = goOn_;
    return S_OK;
  }
  int asked = 0;
  BOOL goOn_ = TRUE;
};

TEST_F(UtilsTest, StretchShrinksAPageWiderThanItsView) {
  // The view is narrower than every page, so that the body's scroll width is the page's own.
  struct Case {
    int content;
    long width;
    long expected;  // the DIV's width afterwards
  } cases[] = {
      {1000, 800, long(double(1000) * double(800.0f / 1149.0f))},  // content 1149
      {1000, 0, long(double(1000) * double(500.0f / 1149.0f))},    // the body's own 500 pixels
      {600, 800, 600},                                               // content 689 fits
      {10000, 800, 2000},                                            // never below 0.2
  };
  show(500, 300);
  for (const auto& c : cases) {
    write("wide.html", "<html><body style='margin:0'><div id=w style='width:" + std::to_string(c.content) +
                           "px;height:10px'>w</div></body></html>");
    CComPtr<IWebBrowserTreeRoot> root = tree("wide.html");
    pump();
    CComPtr<IHTMLDocument2> document = documentOf(root);
    CComPtr<IHTMLElement> body;
    document->get_body(&body);
    CComQIPtr<IHTMLTextContainer> container(body.p);
    long scrollWidth = 0;
    container->get_scrollWidth(&scrollWidth);
    // The expected widths are all worked out from this number, so a view as wide as the page would
    // make them meaningless. The zero margin in the page keeps the scroll width equal to the
    // DIV's.
    ASSERT_EQ(scrollWidth, c.content);
    EXPECT_EQ(utils()->Stretch(root, c.width, nullptr), S_OK);
    CComPtr<IHTMLStyle> style;
    element(document, "DIV")->get_style(&style);
    long width = 0;
    style->get_pixelWidth(&width);
    EXPECT_EQ(width, c.expected) << c.content << " in " << c.width;
  }
  // Checks the table's own arithmetic: 1.15f is slightly less than 1.15, so the products fall just
  // short of 1150 and 690 and are cut to 1149 and 689.
  EXPECT_EQ(long(double(1000) * double(1.15f)), 1149);
  EXPECT_EQ(long(double(600) * double(1.15f)), 689);
}

TEST_F(UtilsTest, AContinueCallbackThatSaysStopScalesNothing) {
  show(800, 300);
  write("wide.html", "<html><body style='margin:0'><div style='width:1000px;height:10px'>w</div></body></html>");
  CComPtr<IWebBrowserTreeRoot> root = tree("wide.html");
  pump();
  Continue stop;
  stop.goOn_ = FALSE;
  // The page does need shrinking, 1149 against 800, so S_FALSE comes from the callback and not
  // from a page that fits. The first refusal ends the work: one question, and the DIV still has
  // its 1000 pixels.
  EXPECT_EQ(utils()->Stretch(root, 800, &stop), S_FALSE);
  EXPECT_EQ(stop.asked, 1);
  CComPtr<IHTMLStyle> style;
  element(documentOf(root), "DIV")->get_style(&style);
  long width = 0;
  style->get_pixelWidth(&width);
  EXPECT_EQ(width, 1000);

  Continue go;
  EXPECT_EQ(utils()->Stretch(root, 800, &go), S_OK);
  EXPECT_GT(go.asked, 3);
  // The style object still belongs to the same DIV, so reading it again shows what the second run
  // changed.
  style->get_pixelWidth(&width);
  EXPECT_LT(width, 1000);
  EXPECT_EQ(utils()->Stretch(nullptr, 800, nullptr), E_INVALIDARG);
}

TEST_F(UtilsTest, LinksToTheTopOrToNoFrameAreFollowed) {
  CComPtr<IWebBrowserTreeRoot> root = tree("top.html");
  CComBSTR current(tomelo::com::toUtf16(url("top.html")).c_str());
  CComBSTR link(tomelo::com::toUtf16(url("other.html")).c_str());
  // Neither the two reserved targets nor a name that no frame bears leads into a frame. S_FALSE
  // then tells the caller to follow the link itself, which comes back in out unchanged.
  for (const char16_t* target : {u"_top", u"_blank", u"nowhere"}) {
    CComBSTR out;
    EXPECT_EQ(utils()->ResolveFrameTargets(root, current, link, CComBSTR(target), &out), S_FALSE);
    EXPECT_EQ(text(out), text(link));
  }
  CComBSTR out;
  EXPECT_EQ(utils()->ResolveFrameTargets(root, current, link, CComBSTR(u"_top"), nullptr), E_INVALIDARG);
  EXPECT_EQ(utils()->ResolveFrameTargets(nullptr, current, link, CComBSTR(u"_top"), &out), E_INVALIDARG);
  // A root that has had no document reported is refused just like a null one.
  EXPECT_EQ(utils()->ResolveFrameTargets(newRoot(), current, link, CComBSTR(u"_top"), &out), E_INVALIDARG);
}

}  // namespace
}  // namespace tldom::test

namespace tldom::test {
namespace {

class StoredFramesetTest : public UtilsTest {
 protected:
  StoredFramesetTest() {
    // A failure here is recorded but the constructor runs on, since gtest's ASSERT macros cannot
    // be used in constructors.
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true), S_OK);
    // The stored page names its own internal address; its frames are where the store keeps them.
    write("stored.html", "<html><head><base href='pelinor:(id=5)" + url("stored.html") +
                             "'></head><frameset cols='200,*'><frame name=left src='" + url("left.html") +
                             "'><frame name=main src='" + url("main.html") + "'></frameset></html>");
  }
  static std::string cached(const std::string& address) {
    CComPtr<IPelinorCacheEntry> entry;
    if (FAILED(CacheGetEntry(tomelo::com::toUtf16(address).c_str(), u"Network", &entry, 1)) || !entry) return "<none>";
    CComBSTR file;
    entry->GetLocalFile(&file);
    return readFile(text(file));
  }
};

TEST_F(StoredFramesetTest, ALinkIntoAFrameStoresANewVersionOfTheFrameset) {
  CComPtr<IWebBrowserTreeRoot> root = tree("stored.html");
  long frames = 0;
  root->GetFrameCount(&frames);
  ASSERT_EQ(frames, 2);
  const std::string current = "pelinor:(id=5)" + url("stored.html");
  const std::string link = "pelinor:(id=5)" + url("other.html");
  CComBSTR out;
  EXPECT_EQ(utils()->ResolveFrameTargets(root, CComBSTR(tomelo::com::toUtf16(current).c_str()),
                                         CComBSTR(tomelo::com::toUtf16(link).c_str()), CComBSTR(u"main"), &out),
            S_OK);
  // The frameset's address with the new id; the new version holds the link, with that id, in "main".
  const std::string framesetAddress = text(out);
  ASSERT_EQ(framesetAddress.rfind("pelinor:(id=", 0), 0u) << framesetAddress;
  // The prefix "pelinor:(id=" is 12 characters long, so the id runs from position 12 up to the
  // closing bracket. In "pelinor:(id=17)" the bracket is at 14, and 14 - 12 gives the two digits.
  // The prefix must be checked first, or the cut would return unrelated text.
  const std::string id = framesetAddress.substr(12, framesetAddress.find(')') - 12);
  EXPECT_NE(id, "5");
  EXPECT_EQ(framesetAddress, "pelinor:(id=" + id + ")" + url("stored.html"));
  const std::string stored = cached(framesetAddress);
  // Only the target frame is changed, and it carries the same new id as the frameset's address.
  // left keeps the plain address it had in the page.
  EXPECT_NE(stored.find("<FRAME src=\"pelinor:(id=" + id + ")" + url("other.html") + "\" name=\"main\" >"), std::string::npos)
      << stored;
  EXPECT_NE(stored.find("<FRAME src=\"" + url("left.html") + "\" name=\"left\" >"), std::string::npos) << stored;

  // A name no frame bears: the link with the new id is followed, nothing stored for it.
  CComBSTR followed;
  EXPECT_EQ(utils()->ResolveFrameTargets(root, CComBSTR(tomelo::com::toUtf16(current).c_str()),
                                         CComBSTR(tomelo::com::toUtf16(link).c_str()), CComBSTR(u"nowhere"),
                                         &followed),
            S_FALSE);
  const std::string next = text(followed);
  EXPECT_EQ(next.rfind("pelinor:(id=", 0), 0u) << next;
  // Only the id differs from the link passed in: what follows the bracket is still the same
  // address.
  EXPECT_NE(next, link);
  EXPECT_EQ(next.substr(next.find(')') + 1), url("other.html"));
}

TEST_F(StoredFramesetTest, AFramesetThatCannotBeSavedLeavesNoEntry) {
  CComPtr<IWebBrowserTreeRoot> root = tree("stored.html");
  // A block after the frameset: the serializer refuses the document.
  CComPtr<IHTMLElement> html = element(documentOf(root), "HTML");
  // The block is added to the loaded document after the tree is built, so the frames are in place
  // and "main" can be found. Only the saving of the frameset fails.
  ASSERT_EQ(html->insertAdjacentHTML(CComBSTR(u"BeforeEnd"), CComBSTR(u"<div>late</div>")), S_OK);
  CComBSTR out;
  EXPECT_EQ(utils()->ResolveFrameTargets(root, CComBSTR(tomelo::com::toUtf16("pelinor:(id=5)" + url("stored.html")).c_str()),
                                         CComBSTR(tomelo::com::toUtf16("pelinor:(id=5)" + url("other.html")).c_str()),
                                         CComBSTR(u"main"), &out),
            S_FALSE);
  const std::string link = text(out);
  // The link still comes back with a new id. A stored frameset would bear that same id, so asking
  // for the page's address under it shows whether an entry was left behind.
  const std::string id = link.substr(12, link.find(')') - 12);
  EXPECT_NE(id, "5");
  EXPECT_EQ(cached("pelinor:(id=" + id + ")" + url("stored.html")), "<none>");
}

}  // namespace
}  // namespace tldom::test
