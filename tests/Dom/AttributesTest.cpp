// The attribute texts of rebuilt start tags: every kind of item against elements of the browser core and
// against stub elements that give the forms the core never answers (numbers, failing calls).
#include <map>
#include <string>
#include <vector>

#include "Dom/DomAttributes.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "tests/Dom/DomSession.h"
#include "tests/Dom/StubElement.h"

namespace tldom::test {
namespace {

// A visitor that gives one src by frame name, with the answer it is told to give.
class SrcVisitor final : public IDomFrameVisitor {
 public:
  // The pointer is kept as given, without a copy, so the text must outlive the visitor. The cases
  // below pass string literals, or null for a visitor that hands back no string.
  SrcVisitor(HRESULT answer, const char16_t* src) : answer_(answer), src_(src) {}
  // The visitor lives on the test's stack, so it offers no other interface and its two counts are
  // constants: a Release by the code under test can't destroy it.
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP WriteHeadPart(IHTMLElement*, long, ISequentialStream*, VARIANT) override { return S_OK; }
  // The string is set before the answer is returned, even when the answer is a failure. That lets
  // a test tell a builder that checks the answer from one that takes whatever string it finds. A
  // new string is allocated per call and belongs to the caller, as COM has it for out parameters.
  STDMETHODIMP GetFrameSrc(IHTMLElement*, BSTR* src, VARIANT) override {
    *src = src_ ? SysAllocString(src_) : nullptr;
    return answer_;
  }

 private:
  HRESULT answer_;
  const char16_t* src_;
};

// One value for each attribute builder, so that a row of the case table can name the function it
// wants run.
enum class Builder { Common, Script, Style, Base, Link, BgSound, BaseFont, Meta, FrameSet, Frame, IFrame, Html, Title };

// Maps a table value to its builder. The frame source reaches just the FRAME and IFRAME builders,
// the two that take one; for the others it is dropped.
HRESULT build(Builder builder, IHTMLElement* element, CString& text, const TFrameSrcSource& src = {}) {
  switch (builder) {
    case Builder::Common: return FormatCommonAttributes(element, text);
    case Builder::Script: return FormatScriptAttributes(element, text);
    case Builder::Style: return FormatStyleAttributes(element, text);
    case Builder::Base: return FormatBaseAttributes(element, text);
    case Builder::Link: return FormatLinkAttributes(element, text);
    case Builder::BgSound: return FormatBgSoundAttributes(element, text);
    case Builder::BaseFont: return FormatBaseFontAttributes(element, text);
    case Builder::Meta: return FormatMetaAttributes(element, text);
    case Builder::FrameSet: return FormatFrameSetAttributes(element, text);
    case Builder::Frame: return FormatFrameAttributes(element, text, src);
    case Builder::IFrame: return FormatIFrameAttributes(element, text, src);
    case Builder::Html: return FormatHtmlAttributes(element, text);
    case Builder::Title: return FormatTitleAttributes(element, text);
  }
  // Reached only by a value outside the enumeration, since each named one returns from the switch.
  return E_UNEXPECTED;
}

// One row of the table: the stub's tag and values, the builder to run on it, and the exact text
// and result wanted.
struct StubCase {
  const char* what;
  const char* tag;
  Builder builder;
  // Keyed by attribute name. The map sorts its keys, so the order in which a row lists its values
  // has no influence; the order in the expected text is the builder's own.
  std::map<std::string, StubValue> values;
  const char* expected;
  // Last and with a default, so that a row may leave it out. The rows that give S_FALSE are those
  // where the element isn't of the builder's kind.
  HRESULT status = S_OK;
};

class AttributesTest : public DomSession {};

TEST_F(AttributesTest, EveryKindAgainstStubElements) {
  // The letters before a colon name the kind of item a row is about, and the kinds differ in which
  // value types they write. In the FRAMESET row border is i4(5) and vanishes, bordercolor is
  // uint(7) and gives "7", and framespacing is the text "2" and passes through. The BGSOUND row
  // shows the reverse for numbers: i4(-100) is written and uint(3) is not. Each item ends in a
  // space, the last one too, so the expected texts do as well.
  const std::vector<StubCase> cases = {
      {"nothing set gives an empty text", "FRAME", Builder::Common, {}, ""},
      {"common items in their order, then events in theirs",
       "TITLE",
       Builder::Title,
       {{"language", text("JavaScript")}, {"lang", text("en")}, {"title", text("t")}, {"id", text("i")},
        {"class", text("c")}, {"onfilterchange", text("f()")}, {"onhelp", text("h()")}, {"onclick", text("c()")}},
       "class=\"c\" id=\"i\" title=\"t\" lang=\"en\" language=\"JavaScript\" onhelp=\"h()\" onclick=\"c()\" "
       "onfilterchange=\"f()\" "},
      {"S: an empty string is an item, a string from a failing call too", "META", Builder::Meta,
       {{"class", text("")}, {"name", text("n", true)}}, "class=\"\" name=\"n\" "},
      {"S!: a failing call gives nothing", "FRAME", Builder::Frame,
       {{"scrolling", text("no", true)}, {"name", text("f")}}, "name=\"f\" "},
      {"V: an empty text and a failing call give nothing", "TITLE", Builder::Title,
       {{"onclick", text("")}, {"ondblclick", text("x()", true)}, {"onkeyup", text("k()")}}, "onkeyup=\"k()\" "},
      {"NU: a VT_I4 border of a FRAMESET is not written, VT_UINT and texts are", "FRAMESET", Builder::FrameSet,
       {{"border", i4(5)}, {"bordercolor", uint(7)}, {"framespacing", text("2")}, {"rows", text("50%,*")}},
       "rows=\"50%,*\" bordercolor=\"7\" framespacing=\"2\" "},
      {"NU: frame margins and border", "FRAME", Builder::Frame,
       {{"border", uint(1)}, {"marginwidth", i4(3)}, {"marginheight", uint(4)}, {"bordercolor", text("red")}},
       "border=\"1\" marginheight=\"4\" bordercolor=\"red\" "},
      {"N4: VT_I4 BGSOUND numbers are written, VT_UINT ones not", "BGSOUND", Builder::BgSound,
       {{"balance", i4(-100)}, {"loop", uint(3)}, {"src", text("s.wav")}, {"volume", text("-50")}},
       "balance=\"-100\" src=\"s.wav\" volume=\"-50\" "},
      {"L: a BASEFONT always carries its size, N4 colour as text", "BASEFONT", Builder::BaseFont,
       {{"color", text("#ff0000")}, {"face", text("Arial")}}, "color=\"#ff0000\" face=\"Arial\" size=\"0\" "},
      {"L: a failing call gives nothing", "BASEFONT", Builder::BaseFont, {{"size", failing()}}, ""},
      {"L: an IFRAME always carries vspace and hspace", "IFRAME", Builder::IFrame,
       {{"src", text("in.htm")}, {"hspace", i4(8)}, {"align", text("left")}},
       "src=\"in.htm\" vspace=\"0\" hspace=\"8\" align=\"left\" "},
      {"F: the flag words", "FRAME", Builder::Frame, {{"noresize", flag(true)}}, "NORESIZE "},
      {"F: DEFER, and a false flag gives nothing", "SCRIPT", Builder::Script,
       {{"defer", flag(true)}, {"type", text("text/javascript")}}, "DEFER type=\"text/javascript\" "},
      {"F: STYLE and LINK disabled", "STYLE", Builder::Style, {{"disabled", flag(true)}, {"media", text("print")}},
       "DISABLED media=\"print\" "},
      {"LINK items in their order", "LINK", Builder::Link,
       {{"onload", text("l()")}, {"type", text("text/css")}, {"rel", text("stylesheet")}, {"disabled", flag(false)},
        {"href", text("style.css")}},
       "href=\"style.css\" rel=\"stylesheet\" type=\"text/css\" onload=\"l()\" "},
      {"the builder of another kind leaves the text empty", "META", Builder::Link, {{"class", text("c")}}, "", S_FALSE},
      {"the HTML builder asks for the tag name", "HEAD", Builder::Html, {{"class", text("c")}}, "", S_FALSE},
  };
  // Every row gets its own stub and an empty text, so nothing carries over from one row to the
  // next.
  for (const StubCase& c : cases) {
    StubElement element(c.tag, c.values);
    CString out;
    const HRESULT hr = build(c.builder, &element, out);
    // The checks don't stop the loop; the row's description in the message tells which one failed.
    EXPECT_STREQ(out, c.expected) << c.what;
    EXPECT_EQ(hr, c.status) << c.what;
  }
}

// The frame's src comes from the visitor only when it answers S_OK; a null string is an empty value.
TEST_F(AttributesTest, TheVisitorsSrcOnlyOnSuccess) {
  // S_FALSE counts as success for the SUCCEEDED macro, so its row pins down that the builder wants
  // S_OK itself. The null row shows that S_OK without a string still wins over the element's own
  // src: the result is an empty value, not own.htm.
  struct Case {
    HRESULT answer;
    const char16_t* src;
    const char* expected;
  } cases[] = {
      {S_OK, u"saved/left.htm", "src=\"saved/left.htm\" "},
      {S_OK, nullptr, "src=\"\" "},
      {S_FALSE, u"ignored.htm", "src=\"own.htm\" "},
      {E_FAIL, u"ignored.htm", "src=\"own.htm\" "},
  };
  // The element has a src of its own, which is what must appear whenever the visitor's answer is
  // turned down.
  StubElement frame("FRAME", {{"src", text("own.htm")}});
  for (const Case& c : cases) {
    SrcVisitor visitor(c.answer, c.src);
    TFrameSrcSource source;
    source.visitor = &visitor;
    CString out;
    EXPECT_EQ(FormatFrameAttributes(&frame, out, source), S_OK);
    EXPECT_STREQ(out, c.expected) << std::hex << c.answer;
  }
}

// The forms of the browser core: its style text, a handler held as a function object, the attribute form of
// a SCRIPT's src, an empty class.
TEST_F(AttributesTest, FormsOfTheBrowserCore) {
  // The attributes are written here in another order than the builders use, with relative and
  // unquoted values, so the expected texts below show what the builders and the core make of them
  // rather than an echo of the source.
  CComPtr<IHTMLDocument2> doc = parse(
      "<html><head><script language=JavaScript type=text/javascript src=../lib.js defer></script>"
      "<title class='' style='font-weight:bold;color:red' onclick='go()' ondblclick='x()'>T</title></head>"
      "<body></body></html>");
  CComPtr<IHTMLElement> title = element(doc, "TITLE");
  ASSERT_TRUE(title);
  // The stub serves merely as some object with an IDispatch; its tag and values play no part.
  StubElement handler("X", {});
  // The cast goes by way of IHTMLElement to say which base the IDispatch is taken from.
  CComVariant function(static_cast<IDispatch*>(static_cast<IHTMLElement*>(&handler)));
  // Replaces the handler text x() from the page by an object. Such a value has no text form to
  // write, so ondblclick is absent from the expected text while onclick stays.
  ASSERT_EQ(title->put_ondblclick(function), S_OK);
  CString out;
  EXPECT_EQ(FormatTitleAttributes(title, out), S_OK);
  // The style comes back in the core's own spelling: font-weight:bold;color:red turns into
  // upper-case property names with a space after each colon and semicolon. The empty class is
  // still an item.
  EXPECT_STREQ(out, "class=\"\" style=\"FONT-WEIGHT: bold; COLOR: red\" onclick=\"go()\" ");

  CComPtr<IHTMLElement> script = element(doc, "SCRIPT");
  ASSERT_TRUE(script);
  EXPECT_EQ(FormatScriptAttributes(script, out), S_OK);
  // The src remains ../lib.js and isn't resolved against the document's address. The type stood
  // before src in the page but comes last here, after DEFER.
  EXPECT_STREQ(out, "language=\"JavaScript\" src=\"../lib.js\" DEFER type=\"text/javascript\" ");
}

// Mended: a value holding a quotation mark ended early and its rest became attributes of their own.
TEST_F(AttributesTest, QuotesAndAmpersandsInValuesAreReferences) {
  // The parser decodes the references, so the title's value in the tree is a" onclick="steal()
  // with real quotation marks. Written back raw, the first of them would close the value and the
  // rest would read as an onclick attribute.
  CComPtr<IHTMLDocument2> doc =
      parse("<html><head><title title='a&quot; onclick=&quot;steal()' lang='x&amp;y &lt;z&gt;'>T</title></head></html>");
  CString out;
  EXPECT_EQ(FormatTitleAttributes(element(doc, "TITLE"), out), S_OK);
  // Quotation marks and ampersands turn into references again, while < and > are left as they are,
  // which is allowed inside a quoted value.
  EXPECT_STREQ(out, "title=\"a&quot; onclick=&quot;steal()\" lang=\"x&amp;y <z>\" ");
}

TEST_F(AttributesTest, UrlsOfRegisteredSchemesInCanonicalForm) {
  struct Case {
    const char* href;
    const char* expected;
  } cases[] = {
      {"style.css", "style.css"},
      {"../a%20b/style.css", "../a%20b/style.css"},
      {"http://h/a%20b/c.css", "http://h/a b/c.css"},
      {"pelinor:(id=5)http://h/a%20b/c.css", "pelinor:(id=5)http://h/a b/c.css"},
      {"nohandler://h/a%20b", "nohandler://h/a%20b"},
  };
  for (const Case& c : cases) EXPECT_STREQ(NormalizeAttributeUrl(c.href), c.expected) << c.href;
  // The same conversion seen through a builder: the href of a LINK passes through it before it is
  // written.
  StubElement link("LINK", {{"href", text("http://h/x%20y.css")}});
  CString out;
  EXPECT_EQ(FormatLinkAttributes(&link, out), S_OK);
  EXPECT_STREQ(out, "href=\"http://h/x y.css\" ");
}

}  // namespace
}  // namespace tldom::test
