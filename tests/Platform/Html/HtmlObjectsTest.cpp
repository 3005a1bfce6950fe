// The document, element, collection, style and range objects read and changed as the program's callers do.
#include <gtest/gtest.h>

#include <functional>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/DispatchEx.h"
#include "Platform/Html/Dom.h"
#include "Platform/Html/HtmlObjects.h"

using namespace tomelo::html;

namespace {

// The ids are the handles by which the tests find elements. Some gaps are deliberate cases: t1 has
// no type, p1 no class, and "dup" is the name of a P but the id of a DIV. A new element changes
// the tag list expected from the all collection.
const char* kFixture =
    "<html lang=en><head><title>Fixture</title><base href='http://example.org/dir/' target=main>"
    "<meta name=Tomelo content=keep><!-- head note --><noscript><link rel=x href=a.css></noscript>"
    "<style>FONT.tl-highlight-yellow { BACKGROUND-COLOR: #FEFEAB }</style>"
    "<script src=s.js defer></script></head>"
    "<body id=b class=page onload=\"init()\"><p id=p1 title=tip style='color: red; font-weight: bold'>One <b>two</b>"
    "</p><font id=f1 size=+2 class=tl-highlight-yellow>hl</font><img id=i1 src=a.gif width=40 height=30 hspace=2>"
    "<map><area id=a1 shape=rect coords='0,0,10,10' href=x.html></map><a id=l1 href=y.html target=_top name=n>y</a>"
    "<form id=f action=/go method=post><input id=t1 name=q value=v><input id=b1 type=submit value=Go></form>"
    "<iframe id=fr src=inner.html vspace=3 name=inner></iframe><p id=p2 name=dup></p><div id=dup></div></body></html>";

// Holds the parsed tree together with its COM object. The tree is declared first, so it exists
// when the constructor asks for the object. The constructor uses EXPECT because the ASSERT macros
// return from the function, which a constructor does not allow.
struct Fixture {
  Ref<Document> doc = Document::parse(kFixture, "http://example.org/dir/page.html");
  CComPtr<IHTMLDocument2> document;
  Fixture() { EXPECT_EQ(getDocumentObject(*doc, &document), S_OK); }

  // The lookup result is not checked; the pointer stays empty if nothing is handed out, so callers
  // test it where an absent element is possible.
  CComPtr<IHTMLElement> byId(const char* id) {
    CComQIPtr<IHTMLDocument3> d3(document.p);
    CComPtr<IHTMLElement> e;
    d3->getElementById(CComBSTR(id), &e);
    return e;
  }
  CComPtr<IHTMLElementCollection> all() {
    CComPtr<IHTMLElementCollection> c;
    document->get_all(&c);
    return c;
  }
};

// Keeps a null string apart from an empty one, a difference COM code often ignores but the tables
// below depend on.
std::string text(BSTR b) { return b ? tomelo::com::toUtf8(std::u16string_view(b, SysStringLen(b))) : "<null>"; }

// Reads a string property of an interface of the element, "<no interface>" when it lacks it.
template <class Itf>
std::function<std::string(IHTMLElement*)> prop(HRESULT (STDMETHODCALLTYPE Itf::*get)(BSTR*)) {
  // The interface is deduced from the getter: passing the get_face of IHTMLFontElement makes the
  // reader query for that interface. The getter is captured by value, so the reader can be stored
  // in a table and called later.
  return [get](IHTMLElement* e) -> std::string {
    CComQIPtr<Itf> i(e);
    if (!i) return "<no interface>";
    CComBSTR v;
    // A failing getter gives its own marker, so it cannot pass for a null string.
    if (FAILED((i.p->*get)(&v))) return "<failed>";
    return text(v);
  };
}

// The same reader for long properties, turned into decimal text so that one table can hold all
// kinds.
template <class Itf>
std::function<std::string(IHTMLElement*)> num(HRESULT (STDMETHODCALLTYPE Itf::*get)(long*)) {
  return [get](IHTMLElement* e) -> std::string {
    CComQIPtr<Itf> i(e);
    if (!i) return "<no interface>";
    long v = 0;
    if (FAILED((i.p->*get)(&v))) return "<failed>";
    return std::to_string(v);
  };
}

// A type other than null or string is reported by its number, so an empty variant shows as "<vt
// 0>" in the failure message.
std::string variantString(const VARIANT& v) {
  if (v.vt == VT_NULL) return "<null>";
  if (v.vt == VT_BSTR) return text(v.bstrVal);
  return "<vt " + std::to_string(v.vt) + ">";
}

// The same reader for VARIANT properties, which can tell an unset value from a string.
template <class Itf>
std::function<std::string(IHTMLElement*)> var(HRESULT (STDMETHODCALLTYPE Itf::*get)(VARIANT*)) {
  return [get](IHTMLElement* e) -> std::string {
    CComQIPtr<Itf> i(e);
    if (!i) return "<no interface>";
    CComVariant v;
    if (FAILED((i.p->*get)(&v))) return "<failed>";
    return variantString(v);
  };
}

// The call's result is not checked: if it leaves the variant untouched, the text is "<vt 0>",
// which matches neither a value nor "<null>".
std::string attribute(IHTMLElement* e, const char* name) {
  CComVariant v;
  e->getAttribute(CComBSTR(name), 0, &v);
  return variantString(v);
}

}  // namespace

TEST(HtmlObjects, ReadsOfTheFixturePage) {
  Fixture f;
  // One row is one read: the element's id, a label for messages, the reader and the expected text.
  // A further property needs just a further row. Rows expecting "<no interface>" check that an
  // element refuses interfaces of other kinds.
  struct Case {
    const char* id;
    const char* what;
    std::function<std::string(IHTMLElement*)> read;
    const char* expected;
  } cases[] = {
      {"p1", "tagName", prop(&IHTMLElement::get_tagName), "P"},
      {"p1", "title", prop(&IHTMLElement::get_title), "tip"},
      {"p1", "unset className is null", prop(&IHTMLElement::get_className), "<null>"},
      {"p1", "unset lang is null", prop(&IHTMLElement::get_lang), "<null>"},
      {"b", "className", prop(&IHTMLElement::get_className), "page"},
      {"b", "handler text", var(&IHTMLElement::get_onclick), "<null>"},
      {"p1", "outerHTML", prop(&IHTMLElement::get_outerHTML),
       "<P id=\"p1\" title=\"tip\" style=\"color: red; font-weight: bold\">One <B>two</B></P>"},
      {"p1", "innerText", prop(&IHTMLElement::get_innerText), "One two"},
      {"p1", "innerHTML", prop(&IHTMLElement::get_innerHTML), "One <B>two</B>"},
      {"f1", "FONT size", var(&IHTMLFontElement::get_size), "+2"},
      {"f1", "FONT face unset", prop(&IHTMLFontElement::get_face), "<null>"},
      {"i1", "IMG src", prop(&IHTMLImgElement::get_src), "a.gif"},
      {"i1", "IMG width", num(&IHTMLImgElement::get_width), "40"},
      {"i1", "IMG hspace", num(&IHTMLImgElement::get_hspace), "2"},
      {"a1", "AREA coords", prop(&IHTMLAreaElement::get_coords), "0,0,10,10"},
      {"l1", "A href", prop(&IHTMLAnchorElement::get_href), "y.html"},
      {"l1", "A target", prop(&IHTMLAnchorElement::get_target), "_top"},
      {"f", "FORM action", prop(&IHTMLFormElement::get_action), "/go"},
      {"f", "FORM method", prop(&IHTMLFormElement::get_method), "post"},
      {"t1", "INPUT type default", prop(&IHTMLInputElement::get_type), "text"},
      {"t1", "INPUT value", prop(&IHTMLInputElement::get_value), "v"},
      {"t1", "text INPUT is no button", prop(&IHTMLInputButtonElement::get_value), "<no interface>"},
      {"b1", "submit INPUT is a button", prop(&IHTMLInputButtonElement::get_value), "Go"},
      {"fr", "IFRAME src", prop(&IHTMLFrameBase::get_src), "inner.html"},
      {"fr", "IFRAME name", prop(&IHTMLFrameBase::get_name), "inner"},
      {"fr", "IFRAME vspace", num(&IHTMLIFrameElement::get_vspace), "3"},
      {"fr", "IFRAME scrolling unset", prop(&IHTMLFrameBase::get_scrolling), "<null>"},
      {"fr", "IFRAME is no FRAME", var(&IHTMLFrameElement::get_borderColor), "<no interface>"},
      {"p1", "P is no body", prop(&IHTMLBodyElement::get_background), "<no interface>"},
      {"b", "BODY background unset", prop(&IHTMLBodyElement::get_background), "<null>"},
  };
  for (const auto& c : cases) {
    CComPtr<IHTMLElement> e = f.byId(c.id);
    // A missing element ends the test, since the reader would work on null; a wrong value is
    // reported and the remaining rows still run.
    ASSERT_TRUE(e) << c.id;
    EXPECT_EQ(c.read(e), c.expected) << c.id << ": " << c.what;
  }
  CComPtr<IHTMLElement> p1 = f.byId("p1");
  EXPECT_EQ(attribute(p1, "TITLE"), "tip");
  EXPECT_EQ(attribute(p1, "nothing"), "<null>");
  // The property name className reaches the class attribute.
  EXPECT_EQ(attribute(f.byId("b"), "className"), "page");
  // The same node gives the same object.
  CComPtr<IHTMLElement> again = f.byId("p1");
  // Compares COM identity, not the interface pointers. The first object is still held here, so
  // this proves sharing during its lifetime and says nothing of a lookup after the last release.
  EXPECT_TRUE(p1.IsEqualObject(again));
}

TEST(HtmlObjects, AllChildrenAndTags) {
  Fixture f;
  CComPtr<IHTMLElementCollection> all = f.all();
  long length = 0;
  ASSERT_EQ(all->get_length(&length), S_OK);
  std::string tags;
  for (long i = 0; i < length; ++i) {
    CComPtr<IDispatch> d;
    ASSERT_EQ(all->item(CComVariant(i), CComVariant(), &d), S_OK);
    // Comments answer to IHTMLElement too, with "!" as tag name, so the loop needs no special
    // case.
    CComQIPtr<IHTMLElement> e(d);
    CComBSTR t;
    e->get_tagName(&t);
    tags += text(t) + " ";
  }
  // Text is not listed. The noscript's closing tag is an item of its own, and its LINK stands
  // between the two.
  EXPECT_EQ(tags,
            "HTML HEAD TITLE BASE META ! NOSCRIPT LINK /NOSCRIPT STYLE SCRIPT BODY P B FONT IMG MAP AREA A FORM INPUT "
            "INPUT IFRAME P DIV ");
  // Out of range: no item, no failure. By name: one element, or a collection of all that bear it.
  CComPtr<IDispatch> none;
  // The index equal to the length is the first one past the end.
  EXPECT_EQ(all->item(CComVariant(length), CComVariant(), &none), S_OK);
  EXPECT_FALSE(none);
  CComPtr<IDispatch> one, many, second;
  all->item(CComVariant(u"p1"), CComVariant(), &one);
  // A name borne by one element gives that element, not a collection of one.
  EXPECT_TRUE(CComQIPtr<IHTMLElement>(one));
  // Matches the P by its name and the DIV by its id.
  all->item(CComVariant(u"dup"), CComVariant(), &many);
  CComQIPtr<IHTMLElementCollection> dups(many);
  ASSERT_TRUE(dups);
  long n = 0;
  dups->get_length(&n);
  EXPECT_EQ(n, 2);
  // With a name first, the second argument picks among the matches: 0 is the P, 1 the DIV.
  all->item(CComVariant(u"dup"), CComVariant(1), &second);
  CComBSTR tag;
  CComQIPtr<IHTMLElement>(second)->get_tagName(&tag);
  EXPECT_EQ(text(tag), "DIV");

  CComPtr<IDispatch> basesD;
  // The tag is asked for in lower case and found all the same.
  ASSERT_EQ(all->tags(CComVariant(u"base"), &basesD), S_OK);
  CComQIPtr<IHTMLElementCollection> bases(basesD);
  CComPtr<IDispatch> base0;
  bases->item(CComVariant(0), CComVariant(0), &base0);
  CComQIPtr<IHTMLBaseElement> base(base0);
  ASSERT_TRUE(base);
  CComBSTR href;
  base->get_href(&href);
  EXPECT_EQ(text(href), "http://example.org/dir/");

  // Children are elements and comments only, live as the tree changes.
  CComPtr<IHTMLElement> p1 = f.byId("p1");
  CComPtr<IDispatch> kidsD;
  p1->get_children(&kidsD);
  CComQIPtr<IHTMLElementCollection> kids(kidsD);
  kids->get_length(&n);
  // p1 holds the text "One " and a B; the text is not counted.
  EXPECT_EQ(n, 1);
  ASSERT_EQ(p1->insertAdjacentHTML(CComBSTR("beforeEnd"), CComBSTR("<i>3</i><!--c-->")), S_OK);
  kids->get_length(&n);
  EXPECT_EQ(n, 3);
  // An unknown position is refused as an invalid argument.
  EXPECT_EQ(p1->insertAdjacentHTML(CComBSTR("nowhere"), CComBSTR("x")), E_INVALIDARG);
  CComPtr<IDispatch> comment;
  // The order is B 0, I 1, comment 2.
  kids->item(CComVariant(2), CComVariant(), &comment);
  CComQIPtr<IHTMLCommentElement> ce(comment);
  ASSERT_TRUE(ce);
  CComBSTR ctext;
  ce->get_text(&ctext);
  // The comment's text includes its delimiters.
  EXPECT_EQ(text(ctext), "<!--c-->");
}

TEST(HtmlObjects, StylesAndSheets) {
  Fixture f;
  CComPtr<IHTMLElement> font = f.byId("f1");
  CComQIPtr<IHTMLElement2> font2(font);
  CComPtr<IHTMLCurrentStyle> current;
  // This object is fetched once and read again after each change below, so it must compute its
  // answers on demand and not keep a copy.
  ASSERT_EQ(font2->get_currentStyle(&current), S_OK);
  CComVariant bg;
  current->get_backgroundColor(&bg);
  // With no inline style yet, the value comes from the page's own STYLE element.
  EXPECT_EQ(variantString(bg), "#FEFEAB");
  CComPtr<IHTMLStyle> style;
  font->get_style(&style);
  CComBSTR css;
  style->get_cssText(&css);
  // Without a style attribute the text is null, not empty.
  EXPECT_EQ(text(css), "<null>");
  ASSERT_EQ(style->put_backgroundColor(CComVariant(u"#abdffe")), S_OK);
  // The number is stored as a length with its unit, 12 as "LEFT: 12px", and get_pixelLeft turns it
  // back into 12.
  style->put_pixelLeft(12);
  // Freed before it is passed again, because an out parameter is written over without regard to
  // what it held.
  css.Empty();
  style->get_cssText(&css);
  EXPECT_EQ(text(css), "BACKGROUND-COLOR: #abdffe; LEFT: 12px");
  long left = 0;
  style->get_pixelLeft(&left);
  EXPECT_EQ(left, 12);
  CComVariant bg2;
  current->get_backgroundColor(&bg2);
  // The inline value now beats the sheet's.
  EXPECT_EQ(variantString(bg2), "#abdffe");
  // The empty value takes out the background and the empty text below takes out the rest, the left
  // offset. With nothing remaining, the style attribute itself is gone.
  style->put_backgroundColor(CComVariant(u""));
  style->put_cssText(CComBSTR(""));
  EXPECT_EQ(attribute(font, "style"), "<null>");

  CComPtr<IHTMLStyleSheet> sheet;
  // The index -1 appends the sheet, so its rules come after the page's and win at equal weight.
  ASSERT_EQ(f.document->createStyleSheet(CComBSTR(""), -1, &sheet), S_OK);
  // Starts at a value that is no valid index, so an unwritten result would be noticed.
  long index = -2;
  // The rule is appended too; the returned index counts within this sheet and not across the
  // document, hence 0 and then 1.
  ASSERT_EQ(sheet->addRule(CComBSTR("FONT.tl-highlight-yellow"), CComBSTR("BACKGROUND-COLOR: ''; COLOR: '';"), -1, &index),
            S_OK);
  EXPECT_EQ(index, 0);
  sheet->addRule(CComBSTR("FONT.tl-highlight-green"), CComBSTR("BACKGROUND-COLOR: #ABFEAB; COLOR: black;"), -1, &index);
  EXPECT_EQ(index, 1);
  CComVariant hidden;
  current->get_backgroundColor(&hidden);
  // The quoted empty value overrides the page's yellow, so a rule can switch a highlight off
  // without touching the marked text.
  EXPECT_EQ(variantString(hidden), "''");
  CComPtr<IHTMLStyleSheetRulesCollection> rules;
  sheet->get_rules(&rules);
  long count = 0;
  rules->get_length(&count);
  ASSERT_EQ(count, 2);
  CComPtr<IHTMLStyleSheetRule> rule;
  rules->item(0, &rule);
  CComBSTR selector;
  rule->get_selectorText(&selector);
  EXPECT_EQ(text(selector), "FONT.tl-highlight-yellow");
  CComPtr<IHTMLRuleStyle> ruleStyle;
  rule->get_style(&ruleStyle);
  // Writes through to the rule in the sheet. The element's current style shows the colour at once,
  // though nothing was changed on the element.
  ruleStyle->put_backgroundColor(CComVariant(u"#FEFEAB"));
  ruleStyle->put_color(CComVariant(u"black"));
  CComVariant shown;
  current->get_backgroundColor(&shown);
  EXPECT_EQ(variantString(shown), "#FEFEAB");
  CComBSTR sheetText;
  sheet->get_cssText(&sheetText);
  // The text is built from the rules as they stand now, one to a line. Changed values keep their
  // place, so black replaces the quoted value after the background.
  EXPECT_EQ(text(sheetText),
            "FONT.tl-highlight-yellow { BACKGROUND-COLOR: #FEFEAB; COLOR: black }\n"
            "FONT.tl-highlight-green { BACKGROUND-COLOR: #ABFEAB; COLOR: black }");
}

TEST(HtmlObjects, HighlightThroughRangesAndSelection) {
  // The text lies in three nodes, "ab", "cd" and "ef", so that a match can cross the edges of the
  // B.
  Ref<Document> doc = Document::parse("<body><p>ab<b>cd</b>ef</p></body>");
  CComPtr<IHTMLDocument2> d;
  getDocumentObject(*doc, &d);
  CComPtr<IHTMLSelectionObject> selection;
  ASSERT_EQ(d->get_selection(&selection), S_OK);
  CComBSTR type;
  selection->get_type(&type);
  EXPECT_EQ(text(type), "None");

  CComPtr<IHTMLElement> body;
  d->get_body(&body);
  CComQIPtr<IHTMLBodyElement> bodyElement(body);
  CComPtr<IHTMLTxtRange> range;
  ASSERT_EQ(bodyElement->createTextRange(&range), S_OK);
  VARIANT_BOOL found = VARIANT_FALSE;
  // The match narrows the range to "b", "cd" and "e", pieces of three text nodes under two
  // parents.
  ASSERT_EQ(range->findText(CComBSTR("bcde"), 0, 0, &found), S_OK);
  ASSERT_EQ(found, VARIANT_TRUE);
  // The range becomes the document's selection, which then reports "Text" instead of "None".
  ASSERT_EQ(range->select(), S_OK);
  type.Empty();
  selection->get_type(&type);
  EXPECT_EQ(text(type), "Text");

  CComPtr<IDispatch> selectedD;
  selection->createRange(&selectedD);
  CComQIPtr<IHTMLTxtRange> selected(selectedD);
  ASSERT_TRUE(selected);
  VARIANT_BOOL same = VARIANT_FALSE;
  // createRange gives a range object to compare with the first; equality means the same end
  // points.
  selected->isEqual(range, &same);
  EXPECT_EQ(same, VARIANT_TRUE);
  VARIANT_BOOL done = VARIANT_FALSE;
  // The colour is put on by wrapping the covered part of each text node in a FONT of its own,
  // since one FONT could not span the edge of the B.
  ASSERT_EQ(selected->execCommand(CComBSTR("BackColor"), VARIANT_FALSE, CComVariant(u"#FEFEAB"), &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  // An unsupported command is told by its error code, not by a quiet false.
  EXPECT_EQ(selected->execCommand(CComBSTR("Bold"), VARIANT_FALSE, CComVariant(), &done), OLECMDERR_E_NOTSUPPORTED);

  // Classify the marks as the highlighter does: every FONT whose background is the colour gets the class.
  CComPtr<IHTMLElementCollection> all;
  d->get_all(&all);
  long length = 0, marked = 0;
  all->get_length(&length);
  // The length is read once. That holds because the loop changes attributes and adds or removes no
  // elements.
  for (long i = 0; i < length; ++i) {
    CComPtr<IDispatch> item;
    all->item(CComVariant(i), CComVariant(), &item);
    CComQIPtr<IHTMLElement> e(item);
    CComBSTR tag;
    e->get_tagName(&tag);
    if (text(tag) != "FONT") continue;
    CComPtr<IHTMLCurrentStyle> cs;
    CComQIPtr<IHTMLElement2>(e)->get_currentStyle(&cs);
    CComVariant color;
    cs->get_backgroundColor(&color);
    // The colour is compared as text, so its spelling and case must be those given to the command.
    if (color.vt != VT_BSTR || text(color.bstrVal) != "#FEFEAB") continue;
    CComPtr<IHTMLStyle> style;
    e->get_style(&style);
    // The inline colour is replaced by the class. This page has no style sheet, so a second pass
    // would no longer recognise these elements.
    style->put_backgroundColor(CComVariant(u""));
    e->put_className(CComBSTR("tl-highlight-yellow"));
    ++marked;
  }
  // One each for "b", "cd" and "e".
  EXPECT_EQ(marked, 3);
  CComBSTR html;
  body->get_innerHTML(&html);
  EXPECT_EQ(text(html),
            "<P>a<FONT class=\"tl-highlight-yellow\">b</FONT><B><FONT class=\"tl-highlight-yellow\">cd</FONT></B>"
            "<FONT class=\"tl-highlight-yellow\">e</FONT>f</P>");
  CComBSTR rangeText;
  range->get_text(&rangeText);
  // The range still covers the same text although its nodes were split and wrapped under it.
  EXPECT_EQ(text(rangeText), "bcde");

  long moved = 0;
  // Unknown unit and comparison names are refused as invalid arguments.
  EXPECT_EQ(range->move(CComBSTR("lines"), 1, &moved), E_INVALIDARG);
  EXPECT_EQ(range->compareEndPoints(CComBSTR("StartToMiddle"), selected, &moved), E_INVALIDARG);
  selection->empty();
  type.Empty();
  selection->get_type(&type);
  EXPECT_EQ(text(type), "None");
}

TEST(HtmlObjects, ObjectsOutliveTheirCallersDocument) {
  CComPtr<IHTMLElement> kept;
  CComPtr<IHTMLTxtRange> range;
  {
    // The tree and its document object live in this scope alone; the element and the range
    // declared outside it must keep working after both references go.
    Ref<Document> doc = Document::parse("<body><p id=x>text</p></body>");
    CComPtr<IHTMLDocument2> d;
    getDocumentObject(*doc, &d);
    CComQIPtr<IHTMLDocument3>(d)->getElementById(CComBSTR("x"), &kept);
    CComPtr<IHTMLElement> body;
    d->get_body(&body);
    CComQIPtr<IHTMLBodyElement>(body)->createTextRange(&range);
    // The element is taken out of the tree and the document's last outside reference goes.
    kept->put_outerHTML(CComBSTR(""));
  }
  CComBSTR t;
  // The element keeps its content after leaving the tree, but has no parent any more.
  ASSERT_EQ(kept->get_innerText(&t), S_OK);
  EXPECT_EQ(text(t), "text");
  CComPtr<IHTMLElement> parent;
  kept->get_parentElement(&parent);
  EXPECT_FALSE(parent);
  CComBSTR r;
  range->get_text(&r);
  // The range was made over the body, whose one paragraph was taken out, so it is left with no
  // text.
  EXPECT_EQ(text(r), "");
}

TEST(HtmlObjects, ValuesGivenToAnElementStayWhenItsObjectGoes) {
  Ref<Document> doc(Document::parse("<body><div id=d>x</div></body>", "http://example.org/"));
  CComPtr<IHTMLDocument2> document;
  ASSERT_EQ(getDocumentObject(*doc, &document), S_OK);
  // Fetches the element anew at each use and holds it no longer than the caller does, so values
  // have to be kept somewhere other than in the caller's pointer.
  auto element = [&] {
    CComPtr<IHTMLElement> e;
    CComQIPtr<IHTMLDocument3>(document.p)->getElementById(CComBSTR(u"d"), &e);
    return e;
  };
  // Goes the late-bound way, from name to id to value. An unknown name gives "(none)", which
  // differs from a member that exists but is empty, shown by its type number.
  auto read = [&](const char16_t* name) -> std::string {
    CComPtr<IHTMLElement> e = element();
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    DISPID id;
    if (FAILED(e->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return "(none)";
    CComVariant v;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    e->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    return v.vt == VT_I4 ? std::to_string(v.lVal) : v.vt == VT_DISPATCH ? "object" : "vt " + std::to_string(v.vt);
  };
  {
    // As a host gives them: a new member through IDispatchEx, a handler object through the interface.
    CComPtr<IHTMLElement> e = element();
    CComQIPtr<IDispatchEx> ex(e.p);
    DISPID id;
    // The flag creates the member if the element has none of that name, and the id then serves for
    // the put.
    ASSERT_EQ(ex->GetDispID(CComBSTR(u"mark"), fdexNameEnsure, &id), S_OK);
    CComVariant five(5);
    DISPID put = DISPID_PROPERTYPUT;
    // A property put must name its value argument with DISPID_PROPERTYPUT, hence one argument and
    // one named argument.
    DISPPARAMS params{&five, &put, 1, 1};
    ASSERT_EQ(ex->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
    // The document stands in as a handler object because it is an IDispatch at hand; the test
    // checks the type that comes back and fires no event.
    CComVariant handler(static_cast<IDispatch*>(document.p));
    ASSERT_EQ(e->put_onclick(handler), S_OK);
  }
  // The pointers of the block above are gone, so this reads through a fresh lookup.
  EXPECT_EQ(read(u"mark"), "5");
  CComVariant onclick;
  element()->get_onclick(&onclick);
  EXPECT_EQ(onclick.vt, VT_DISPATCH);
  // Ends the life of the added values while the tree stays. The element is still found afterwards,
  // but the name is no longer known to it.
  forgetObjectState(*doc);
  EXPECT_EQ(read(u"mark"), "(none)") << "dropped when the document's objects are let go";
}
