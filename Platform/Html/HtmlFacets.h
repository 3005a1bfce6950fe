// Default members of the DOM interfaces: attribute-backed properties and E_NOTIMPL for the rest; the
// objects of HtmlObjects.cpp override what needs more than an attribute. Written by tools/mshtml_gen.py.
#pragma once

#include "Platform/Html/MsHtml.h"

namespace tomelo::html::facets {

// Self is the class that derives from the facet, which lets a default call that class's helpers
// with no virtual call. Itf is the interface underneath; another one can be given as long as it
// declares the methods below with the same signatures, since each is marked override. For a
// collection only the length has a default source; finding items, filtering by tag and enumerating
// are left to Self.
template <class Self, class Itf = IHTMLElementCollection>
struct HtmlElementCollection : Itf {
  // Casts down to the deriving class without a check at run time, so Self must really derive from
  // this facet. A class built from several facets inherits one self() from each, and an
  // unqualified call in that class would be ambiguous; calls inside a facet find its own.
  Self* self() { return static_cast<Self*>(this); }
  // Methods answered with a bare E_NOTIMPL do not write to their out parameters. A caller has to
  // test the HRESULT before it reads text.
  STDMETHODIMP toString(BSTR* text) override { return E_NOTIMPL; }
  // Setting the length is refused while reading it works, so the collection is read-only at this
  // level. HtmlFormElement differs: there both directions go to the helpers.
  STDMETHODIMP put_length(long length) override { return E_NOTIMPL; }
  // The last letter of a helper tells the type it carries: S a BSTR, L a long, B a VARIANT_BOOL
  // and V a VARIANT. The pointer is passed on unexamined, so what happens on null is decided in
  // Self's helper and not here.
  STDMETHODIMP get_length(long* value) override { return self()->getAttrL("length", value); }
  STDMETHODIMP get__newEnum(IUnknown** enumerator) override { return E_NOTIMPL; }
  // Both VARIANTs come by value and stay the caller's to clear. An override that wants to keep a
  // string or object from them must make its own copy or take its own reference.
  STDMETHODIMP item(VARIANT name, VARIANT index, IDispatch** item) override { return E_NOTIMPL; }
  STDMETHODIMP tags(VARIANT tagName, IDispatch** collection) override { return E_NOTIMPL; }
};

// Simple properties go to Self's attribute helpers under a lowercase key: put_title calls
// putAttrS("title", value), and get_title reads the same key back. Members that return an object,
// and those that act on the tree, have no such source and answer E_NOTIMPL until Self overrides
// them.
template <class Self, class Itf = IHTMLElement>
struct HtmlElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // Access by name is not routed to the helpers used below. Self must override setAttribute,
  // getAttribute and removeAttribute for a caller to reach by name what the properties reach by
  // fixed key.
  STDMETHODIMP setAttribute(BSTR name, VARIANT value, LONG flags) override { return E_NOTIMPL; }
  STDMETHODIMP getAttribute(BSTR name, LONG flags, VARIANT* value) override { return E_NOTIMPL; }
  STDMETHODIMP removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) override { return E_NOTIMPL; }
  // The key is the HTML attribute's name, "class", and not the property's. A key made by
  // lowercasing className would miss the value written in the markup.
  STDMETHODIMP put_className(BSTR value) override { return self()->putAttrS("class", value); }
  STDMETHODIMP get_className(BSTR* value) override { return self()->getAttrS("class", value); }
  STDMETHODIMP put_id(BSTR value) override { return self()->putAttrS("id", value); }
  STDMETHODIMP get_id(BSTR* value) override { return self()->getAttrS("id", value); }
  // There is a getter only. HTML has no attribute called tagname, so the answer depends on what
  // Self's getAttrS does with this key or on an override.
  STDMETHODIMP get_tagName(BSTR* value) override { return self()->getAttrS("tagname", value); }
  // Getters that return an object follow one pattern here: a null out pointer gives E_POINTER;
  // otherwise the pointer is cleared before E_NOTIMPL. A caller that releases whatever it got back
  // therefore finds null and not an uninitialised address.
  STDMETHODIMP get_parentElement(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // The result is typed as IHTMLStyle. The rule facet has a get_style of the same name that
  // returns IHTMLRuleStyle, so an override must repeat the parameter type exactly to replace this
  // one.
  STDMETHODIMP get_style(IHTMLStyle** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Event properties are plain VARIANT values at this level: the setter stores under the event's
  // name, the getter reads it back, and nothing is attached or called. A VARIANT can carry either
  // an object to call or a string of script text, and which of them is accepted is up to putAttrV.
  STDMETHODIMP put_onhelp(VARIANT value) override { return self()->putAttrV("onhelp", value); }
  STDMETHODIMP get_onhelp(VARIANT* value) override { return self()->getAttrV("onhelp", value); }
  STDMETHODIMP put_onclick(VARIANT value) override { return self()->putAttrV("onclick", value); }
  STDMETHODIMP get_onclick(VARIANT* value) override { return self()->getAttrV("onclick", value); }
  STDMETHODIMP put_ondblclick(VARIANT value) override { return self()->putAttrV("ondblclick", value); }
  STDMETHODIMP get_ondblclick(VARIANT* value) override { return self()->getAttrV("ondblclick", value); }
  STDMETHODIMP put_onkeydown(VARIANT value) override { return self()->putAttrV("onkeydown", value); }
  STDMETHODIMP get_onkeydown(VARIANT* value) override { return self()->getAttrV("onkeydown", value); }
  STDMETHODIMP put_onkeyup(VARIANT value) override { return self()->putAttrV("onkeyup", value); }
  STDMETHODIMP get_onkeyup(VARIANT* value) override { return self()->getAttrV("onkeyup", value); }
  STDMETHODIMP put_onkeypress(VARIANT value) override { return self()->putAttrV("onkeypress", value); }
  STDMETHODIMP get_onkeypress(VARIANT* value) override { return self()->getAttrV("onkeypress", value); }
  // The mouse events follow the same route, each under a key of its own. Setting onmouseout
  // therefore leaves onmouseover as it was, and a handler put under one key is not seen through
  // another.
  STDMETHODIMP put_onmouseout(VARIANT value) override { return self()->putAttrV("onmouseout", value); }
  STDMETHODIMP get_onmouseout(VARIANT* value) override { return self()->getAttrV("onmouseout", value); }
  STDMETHODIMP put_onmouseover(VARIANT value) override { return self()->putAttrV("onmouseover", value); }
  STDMETHODIMP get_onmouseover(VARIANT* value) override { return self()->getAttrV("onmouseover", value); }
  STDMETHODIMP put_onmousemove(VARIANT value) override { return self()->putAttrV("onmousemove", value); }
  STDMETHODIMP get_onmousemove(VARIANT* value) override { return self()->getAttrV("onmousemove", value); }
  STDMETHODIMP put_onmousedown(VARIANT value) override { return self()->putAttrV("onmousedown", value); }
  STDMETHODIMP get_onmousedown(VARIANT* value) override { return self()->getAttrV("onmousedown", value); }
  STDMETHODIMP put_onmouseup(VARIANT value) override { return self()->putAttrV("onmouseup", value); }
  STDMETHODIMP get_onmouseup(VARIANT* value) override { return self()->getAttrV("onmouseup", value); }
  // Returns the document as IDispatch, whereas HtmlWindow2 types its get_document as
  // IHTMLDocument2. The two are different signatures, so one override cannot serve both.
  STDMETHODIMP get_document(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_title(BSTR value) override { return self()->putAttrS("title", value); }
  STDMETHODIMP get_title(BSTR* value) override { return self()->getAttrS("title", value); }
  // language and lang, further down, are two separate properties with separate keys. In HTML the
  // first names a script language and the second the human language of the text, so neither may
  // stand in for the other.
  STDMETHODIMP put_language(BSTR value) override { return self()->putAttrS("language", value); }
  STDMETHODIMP get_language(BSTR* value) override { return self()->getAttrS("language", value); }
  STDMETHODIMP put_onselectstart(VARIANT value) override { return self()->putAttrV("onselectstart", value); }
  STDMETHODIMP get_onselectstart(VARIANT* value) override { return self()->getAttrV("onselectstart", value); }
  STDMETHODIMP scrollIntoView(VARIANT atTop) override { return E_NOTIMPL; }
  STDMETHODIMP contains(IHTMLElement* child, VARIANT_BOOL* contained) override { return E_NOTIMPL; }
  // A position in the document is not something markup carries, so the default only passes the key
  // on. An object that is to report its real place has to count it in the tree and override this.
  STDMETHODIMP get_sourceIndex(long* value) override { return self()->getAttrL("sourceindex", value); }
  STDMETHODIMP get_recordNumber(VARIANT* value) override { return self()->getAttrV("recordnumber", value); }
  STDMETHODIMP put_lang(BSTR value) override { return self()->putAttrS("lang", value); }
  STDMETHODIMP get_lang(BSTR* value) override { return self()->getAttrS("lang", value); }
  // The offset values have getters and no setters, as results of layout. The keys are not HTML
  // attributes, so a default that simply looks them up has nothing from the markup to find; real
  // sizes need an override that asks the layout.
  STDMETHODIMP get_offsetLeft(long* value) override { return self()->getAttrL("offsetleft", value); }
  STDMETHODIMP get_offsetTop(long* value) override { return self()->getAttrL("offsettop", value); }
  STDMETHODIMP get_offsetWidth(long* value) override { return self()->getAttrL("offsetwidth", value); }
  STDMETHODIMP get_offsetHeight(long* value) override { return self()->getAttrL("offsetheight", value); }
  // Object result again: cleared, then E_NOTIMPL. An override should hand out a counted reference,
  // as COM expects of an interface pointer that is returned.
  STDMETHODIMP get_offsetParent(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // These four properties are views of one subtree, yet the defaults give each its own key. By
  // default put_innerHTML parses nothing, and get_innerText would not see what it wrote. An
  // element with real content has to override them together, so that every view is taken from the
  // same nodes.
  STDMETHODIMP put_innerHTML(BSTR value) override { return self()->putAttrS("innerhtml", value); }
  STDMETHODIMP get_innerHTML(BSTR* value) override { return self()->getAttrS("innerhtml", value); }
  STDMETHODIMP put_innerText(BSTR value) override { return self()->putAttrS("innertext", value); }
  STDMETHODIMP get_innerText(BSTR* value) override { return self()->getAttrS("innertext", value); }
  STDMETHODIMP put_outerHTML(BSTR value) override { return self()->putAttrS("outerhtml", value); }
  STDMETHODIMP get_outerHTML(BSTR* value) override { return self()->getAttrS("outerhtml", value); }
  STDMETHODIMP put_outerText(BSTR value) override { return self()->putAttrS("outertext", value); }
  STDMETHODIMP get_outerText(BSTR* value) override { return self()->getAttrS("outertext", value); }
  // The insert methods take a position word and a text. There is no attribute that could hold the
  // result, so the default refuses and changes nothing.
  STDMETHODIMP insertAdjacentHTML(BSTR where, BSTR html) override { return E_NOTIMPL; }
  STDMETHODIMP insertAdjacentText(BSTR where, BSTR text) override { return E_NOTIMPL; }
  STDMETHODIMP get_parentTextEdit(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Booleans travel as VARIANT_BOOL, where true is -1 and not 1. Code that overrides such a getter
  // has to write VARIANT_TRUE, because callers may compare with it.
  STDMETHODIMP get_isTextEdit(VARIANT_BOOL* value) override { return self()->getAttrB("istextedit", value); }
  STDMETHODIMP click() override { return E_NOTIMPL; }
  STDMETHODIMP get_filters(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Drag and data-binding events are treated like the mouse and key events above: a value under
  // the event's name. Whether such an event is ever raised is not decided in this facet.
  STDMETHODIMP put_ondragstart(VARIANT value) override { return self()->putAttrV("ondragstart", value); }
  STDMETHODIMP get_ondragstart(VARIANT* value) override { return self()->getAttrV("ondragstart", value); }
  STDMETHODIMP put_onbeforeupdate(VARIANT value) override { return self()->putAttrV("onbeforeupdate", value); }
  STDMETHODIMP get_onbeforeupdate(VARIANT* value) override { return self()->getAttrV("onbeforeupdate", value); }
  STDMETHODIMP put_onafterupdate(VARIANT value) override { return self()->putAttrV("onafterupdate", value); }
  STDMETHODIMP get_onafterupdate(VARIANT* value) override { return self()->getAttrV("onafterupdate", value); }
  STDMETHODIMP put_onerrorupdate(VARIANT value) override { return self()->putAttrV("onerrorupdate", value); }
  STDMETHODIMP get_onerrorupdate(VARIANT* value) override { return self()->getAttrV("onerrorupdate", value); }
  STDMETHODIMP put_onrowexit(VARIANT value) override { return self()->putAttrV("onrowexit", value); }
  STDMETHODIMP get_onrowexit(VARIANT* value) override { return self()->getAttrV("onrowexit", value); }
  STDMETHODIMP put_onrowenter(VARIANT value) override { return self()->putAttrV("onrowenter", value); }
  STDMETHODIMP get_onrowenter(VARIANT* value) override { return self()->getAttrV("onrowenter", value); }
  STDMETHODIMP put_ondatasetchanged(VARIANT value) override { return self()->putAttrV("ondatasetchanged", value); }
  STDMETHODIMP get_ondatasetchanged(VARIANT* value) override { return self()->getAttrV("ondatasetchanged", value); }
  STDMETHODIMP put_ondataavailable(VARIANT value) override { return self()->putAttrV("ondataavailable", value); }
  STDMETHODIMP get_ondataavailable(VARIANT* value) override { return self()->getAttrV("ondataavailable", value); }
  STDMETHODIMP put_ondatasetcomplete(VARIANT value) override { return self()->putAttrV("ondatasetcomplete", value); }
  STDMETHODIMP get_ondatasetcomplete(VARIANT* value) override { return self()->getAttrV("ondatasetcomplete", value); }
  STDMETHODIMP put_onfilterchange(VARIANT value) override { return self()->putAttrV("onfilterchange", value); }
  STDMETHODIMP get_onfilterchange(VARIANT* value) override { return self()->getAttrV("onfilterchange", value); }
  // Unlike the getters that return objects, this one leaves text untouched, so the BSTR may be
  // freed only after a success code.
  STDMETHODIMP toString(BSTR* text) override { return E_NOTIMPL; }
  // children and all both give an IDispatch for a collection. In the DOM the first holds the
  // direct child elements and the second every element below. HtmlDocument2 has a get_all too, but
  // its parameter is an IHTMLElementCollection pointer, so the two do not override each other.
  STDMETHODIMP get_children(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_all(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
};

// Stands on an interface of its own beside HtmlElement's, so an element that offers both derives
// from both facets. Each base then has its own table of methods, and a pointer handed out has to
// be cast to the right base first.
template <class Self, class Itf = IHTMLElement2>
struct HtmlElement2 : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // The type returned is the read-only style, for which HtmlCurrentStyle holds the defaults. The
  // writable inline style comes from get_style in HtmlElement.
  STDMETHODIMP get_currentStyle(IHTMLCurrentStyle** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // The client sizes and the scroll extents after them can only be read. They describe the
  // laid-out box, so storing a value under these keys would not change the element's size.
  STDMETHODIMP get_clientHeight(long* value) override { return self()->getAttrL("clientheight", value); }
  STDMETHODIMP get_clientWidth(long* value) override { return self()->getAttrL("clientwidth", value); }
  STDMETHODIMP get_clientTop(long* value) override { return self()->getAttrL("clienttop", value); }
  STDMETHODIMP get_clientLeft(long* value) override { return self()->getAttrL("clientleft", value); }
  STDMETHODIMP get_scrollHeight(long* value) override { return self()->getAttrL("scrollheight", value); }
  STDMETHODIMP get_scrollWidth(long* value) override { return self()->getAttrL("scrollwidth", value); }
  // Unlike the sizes above, the scroll position can be set. The default only records the number:
  // put_scrollTop(40) calls putAttrL("scrolltop", 40) and moves nothing by itself.
  STDMETHODIMP put_scrollTop(long value) override { return self()->putAttrL("scrolltop", value); }
  STDMETHODIMP get_scrollTop(long* value) override { return self()->getAttrL("scrolltop", value); }
  STDMETHODIMP put_scrollLeft(long value) override { return self()->putAttrL("scrollleft", value); }
  STDMETHODIMP get_scrollLeft(long* value) override { return self()->getAttrL("scrollleft", value); }
  // HtmlDocument3 declares a method with the same name and parameters. There the search covers a
  // document; here it is meant for the element's own descendants.
  STDMETHODIMP getElementsByTagName(BSTR tag, IHTMLElementCollection** elements) override { return E_NOTIMPL; }
};

// The scroll members have the same signatures as those of HtmlElement2. In a class derived from
// both facets one override in Self replaces both versions. Without an override each facet calls
// the same helper with the same key, so both interfaces still agree.
template <class Self, class Itf = IHTMLTextContainer>
struct HtmlTextContainer : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP createControlRange(IDispatch** range) override { return E_NOTIMPL; }
  STDMETHODIMP get_scrollHeight(long* value) override { return self()->getAttrL("scrollheight", value); }
  STDMETHODIMP get_scrollWidth(long* value) override { return self()->getAttrL("scrollwidth", value); }
  STDMETHODIMP put_scrollTop(long value) override { return self()->putAttrL("scrolltop", value); }
  STDMETHODIMP get_scrollTop(long* value) override { return self()->getAttrL("scrolltop", value); }
  STDMETHODIMP put_scrollLeft(long value) override { return self()->putAttrL("scrollleft", value); }
  STDMETHODIMP get_scrollLeft(long* value) override { return self()->getAttrL("scrollleft", value); }
  // onscroll is found only in this facet and not in HtmlElement, so an element offers it through
  // this interface.
  STDMETHODIMP put_onscroll(VARIANT value) override { return self()->putAttrV("onscroll", value); }
  STDMETHODIMP get_onscroll(VARIANT* value) override { return self()->getAttrV("onscroll", value); }
};

// Works on CSS properties and not on attributes, through a second set of helpers: putStyleS and
// getStyleS for strings, putStyleV and getStyleV for VARIANTs, putStylePxL and getStylePxL for
// pixel numbers. The keys are CSS names with hyphens, so fontFamily becomes "font-family". Self
// must supply all three pairs.
template <class Self, class Itf = IHTMLStyle>
struct HtmlStyle : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_fontFamily(BSTR value) override { return self()->putStyleS("font-family", value); }
  STDMETHODIMP get_fontFamily(BSTR* value) override { return self()->getStyleS("font-family", value); }
  STDMETHODIMP put_fontStyle(BSTR value) override { return self()->putStyleS("font-style", value); }
  STDMETHODIMP get_fontStyle(BSTR* value) override { return self()->getStyleS("font-style", value); }
  STDMETHODIMP put_fontWeight(BSTR value) override { return self()->putStyleS("font-weight", value); }
  STDMETHODIMP get_fontWeight(BSTR* value) override { return self()->getStyleS("font-weight", value); }
  // A VARIANT lets the caller pass a number as well as a string such as "12pt", where fontFamily
  // or fontStyle take only a BSTR. Turning either form into CSS text is the work of putStyleV.
  STDMETHODIMP put_fontSize(VARIANT value) override { return self()->putStyleV("font-size", value); }
  STDMETHODIMP get_fontSize(VARIANT* value) override { return self()->getStyleV("font-size", value); }
  STDMETHODIMP put_font(BSTR value) override { return self()->putStyleS("font", value); }
  STDMETHODIMP get_font(BSTR* value) override { return self()->getStyleS("font", value); }
  STDMETHODIMP put_color(VARIANT value) override { return self()->putStyleV("color", value); }
  STDMETHODIMP get_color(VARIANT* value) override { return self()->getStyleV("color", value); }
  // background is a CSS shorthand, and background-color and background-image are parts of it. This
  // level passes each on under its own key and splits nothing, so any link between the shorthand
  // and its parts has to be made behind the helpers.
  STDMETHODIMP put_background(BSTR value) override { return self()->putStyleS("background", value); }
  STDMETHODIMP get_background(BSTR* value) override { return self()->getStyleS("background", value); }
  STDMETHODIMP put_backgroundColor(VARIANT value) override { return self()->putStyleV("background-color", value); }
  STDMETHODIMP get_backgroundColor(VARIANT* value) override { return self()->getStyleV("background-color", value); }
  STDMETHODIMP put_backgroundImage(BSTR value) override { return self()->putStyleS("background-image", value); }
  STDMETHODIMP get_backgroundImage(BSTR* value) override { return self()->getStyleS("background-image", value); }
  STDMETHODIMP put_textAlign(BSTR value) override { return self()->putStyleS("text-align", value); }
  STDMETHODIMP get_textAlign(BSTR* value) override { return self()->getStyleS("text-align", value); }
  STDMETHODIMP put_textDecoration(BSTR value) override { return self()->putStyleS("text-decoration", value); }
  STDMETHODIMP get_textDecoration(BSTR* value) override { return self()->getStyleS("text-decoration", value); }
  // The border group is a shorthand with its parts in the same way. All of them are strings here,
  // borderWidth included, while the frame facets take border as a VARIANT.
  STDMETHODIMP put_border(BSTR value) override { return self()->putStyleS("border", value); }
  STDMETHODIMP get_border(BSTR* value) override { return self()->getStyleS("border", value); }
  STDMETHODIMP put_borderColor(BSTR value) override { return self()->putStyleS("border-color", value); }
  STDMETHODIMP get_borderColor(BSTR* value) override { return self()->getStyleS("border-color", value); }
  STDMETHODIMP put_borderWidth(BSTR value) override { return self()->putStyleS("border-width", value); }
  STDMETHODIMP get_borderWidth(BSTR* value) override { return self()->getStyleS("border-width", value); }
  STDMETHODIMP put_borderStyle(BSTR value) override { return self()->putStyleS("border-style", value); }
  STDMETHODIMP get_borderStyle(BSTR* value) override { return self()->getStyleS("border-style", value); }
  // One string covers all four sides, as in "1px 2px 3px 4px". There are no members for single
  // sides in this facet.
  STDMETHODIMP put_margin(BSTR value) override { return self()->putStyleS("margin", value); }
  STDMETHODIMP get_margin(BSTR* value) override { return self()->getStyleS("margin", value); }
  STDMETHODIMP put_padding(BSTR value) override { return self()->putStyleS("padding", value); }
  STDMETHODIMP get_padding(BSTR* value) override { return self()->getStyleS("padding", value); }
  // Sizes and positions are VARIANTs so that "50%" and "auto" fit as well as plain numbers. The
  // pixel members further down give a numeric view of the same four properties.
  STDMETHODIMP put_width(VARIANT value) override { return self()->putStyleV("width", value); }
  STDMETHODIMP get_width(VARIANT* value) override { return self()->getStyleV("width", value); }
  STDMETHODIMP put_height(VARIANT value) override { return self()->putStyleV("height", value); }
  STDMETHODIMP get_height(VARIANT* value) override { return self()->getStyleV("height", value); }
  STDMETHODIMP put_top(VARIANT value) override { return self()->putStyleV("top", value); }
  STDMETHODIMP get_top(VARIANT* value) override { return self()->getStyleV("top", value); }
  STDMETHODIMP put_left(VARIANT value) override { return self()->putStyleV("left", value); }
  STDMETHODIMP get_left(VARIANT* value) override { return self()->getStyleV("left", value); }
  STDMETHODIMP put_display(BSTR value) override { return self()->putStyleS("display", value); }
  STDMETHODIMP get_display(BSTR* value) override { return self()->getStyleS("display", value); }
  // display and visibility have separate keys and separate effects in CSS: display "none" takes
  // the box out of the layout, while visibility "hidden" keeps its space.
  STDMETHODIMP put_visibility(BSTR value) override { return self()->putStyleS("visibility", value); }
  STDMETHODIMP get_visibility(BSTR* value) override { return self()->getStyleS("visibility", value); }
  STDMETHODIMP put_position(BSTR value) override { return self()->putStyleS("position", value); }
  STDMETHODIMP get_position(BSTR* value) override { return self()->getStyleS("position", value); }
  // The key is "z-index". A VARIANT can hold an integer as well as the CSS word "auto", which a
  // long could not.
  STDMETHODIMP put_zIndex(VARIANT value) override { return self()->putStyleV("z-index", value); }
  STDMETHODIMP get_zIndex(VARIANT* value) override { return self()->getStyleV("z-index", value); }
  STDMETHODIMP put_overflow(BSTR value) override { return self()->putStyleS("overflow", value); }
  STDMETHODIMP get_overflow(BSTR* value) override { return self()->getStyleS("overflow", value); }
  STDMETHODIMP put_cursor(BSTR value) override { return self()->putStyleS("cursor", value); }
  STDMETHODIMP get_cursor(BSTR* value) override { return self()->getStyleS("cursor", value); }
  STDMETHODIMP put_clip(BSTR value) override { return self()->putStyleS("clip", value); }
  STDMETHODIMP get_clip(BSTR* value) override { return self()->getStyleS("clip", value); }
  STDMETHODIMP put_filter(BSTR value) override { return self()->putStyleS("filter", value); }
  STDMETHODIMP get_filter(BSTR* value) override { return self()->getStyleS("filter", value); }
  STDMETHODIMP put_whiteSpace(BSTR value) override { return self()->putStyleS("white-space", value); }
  STDMETHODIMP get_whiteSpace(BSTR* value) override { return self()->getStyleS("white-space", value); }
  STDMETHODIMP put_lineHeight(VARIANT value) override { return self()->putStyleV("line-height", value); }
  STDMETHODIMP get_lineHeight(VARIANT* value) override { return self()->getStyleV("line-height", value); }
  // "css-text" is not a CSS property: cssText stands for the whole declaration text of the style.
  // The helpers must therefore recognise this key and treat it apart from the others.
  // HtmlStyleSheet spells its own key "csstext", without the hyphen.
  STDMETHODIMP put_cssText(BSTR value) override { return self()->putStyleS("css-text", value); }
  STDMETHODIMP get_cssText(BSTR* value) override { return self()->getStyleS("css-text", value); }
  // Shares its key with put_top. put_pixelTop(10) calls putStylePxL("top", 10), so the pixel view
  // and the VARIANT view read and write one property and cannot drift apart. The helper has to
  // convert between a bare number and a CSS length.
  STDMETHODIMP put_pixelTop(long value) override { return self()->putStylePxL("top", value); }
  STDMETHODIMP get_pixelTop(long* value) override { return self()->getStylePxL("top", value); }
  STDMETHODIMP put_pixelLeft(long value) override { return self()->putStylePxL("left", value); }
  STDMETHODIMP get_pixelLeft(long* value) override { return self()->getStylePxL("left", value); }
  // Width and height are paired with put_width and put_height in the same way. Lengths in other
  // units or in percent have to be dealt with by getStylePxL, since a long can carry neither a
  // unit nor a word.
  STDMETHODIMP put_pixelWidth(long value) override { return self()->putStylePxL("width", value); }
  STDMETHODIMP get_pixelWidth(long* value) override { return self()->getStylePxL("width", value); }
  STDMETHODIMP put_pixelHeight(long value) override { return self()->putStylePxL("height", value); }
  STDMETHODIMP get_pixelHeight(long* value) override { return self()->getStylePxL("height", value); }
  // The three methods that work by name are not mapped to the style helpers here. An override has
  // to settle how a script name such as fontFamily and a CSS name such as font-family lead to the
  // same property.
  STDMETHODIMP setAttribute(BSTR name, VARIANT value, LONG flags) override { return E_NOTIMPL; }
  STDMETHODIMP getAttribute(BSTR name, LONG flags, VARIANT* value) override { return E_NOTIMPL; }
  STDMETHODIMP removeAttribute(BSTR name, LONG flags, VARIANT_BOOL* removed) override { return E_NOTIMPL; }
  STDMETHODIMP toString(BSTR* text) override { return E_NOTIMPL; }
};

// The style part of a style sheet rule. It uses the same keys and the same string and VARIANT
// helpers as HtmlStyle up to cssText, so code written for one fits the other. It has no pixel
// members, no access by name and no toString, and so Self needs no pixel helpers.
template <class Self, class Itf = IHTMLRuleStyle>
struct HtmlRuleStyle : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_fontFamily(BSTR value) override { return self()->putStyleS("font-family", value); }
  STDMETHODIMP get_fontFamily(BSTR* value) override { return self()->getStyleS("font-family", value); }
  STDMETHODIMP put_fontStyle(BSTR value) override { return self()->putStyleS("font-style", value); }
  STDMETHODIMP get_fontStyle(BSTR* value) override { return self()->getStyleS("font-style", value); }
  STDMETHODIMP put_fontWeight(BSTR value) override { return self()->putStyleS("font-weight", value); }
  STDMETHODIMP get_fontWeight(BSTR* value) override { return self()->getStyleS("font-weight", value); }
  // String or VARIANT is chosen member by member exactly as in HtmlStyle. If a type changes in one
  // facet while the interfaces stay alike, the other one has to follow.
  STDMETHODIMP put_fontSize(VARIANT value) override { return self()->putStyleV("font-size", value); }
  STDMETHODIMP get_fontSize(VARIANT* value) override { return self()->getStyleV("font-size", value); }
  STDMETHODIMP put_font(BSTR value) override { return self()->putStyleS("font", value); }
  STDMETHODIMP get_font(BSTR* value) override { return self()->getStyleS("font", value); }
  STDMETHODIMP put_color(VARIANT value) override { return self()->putStyleV("color", value); }
  STDMETHODIMP get_color(VARIANT* value) override { return self()->getStyleV("color", value); }
  STDMETHODIMP put_background(BSTR value) override { return self()->putStyleS("background", value); }
  STDMETHODIMP get_background(BSTR* value) override { return self()->getStyleS("background", value); }
  STDMETHODIMP put_backgroundColor(VARIANT value) override { return self()->putStyleV("background-color", value); }
  STDMETHODIMP get_backgroundColor(VARIANT* value) override { return self()->getStyleV("background-color", value); }
  STDMETHODIMP put_backgroundImage(BSTR value) override { return self()->putStyleS("background-image", value); }
  STDMETHODIMP get_backgroundImage(BSTR* value) override { return self()->getStyleS("background-image", value); }
  STDMETHODIMP put_textAlign(BSTR value) override { return self()->putStyleS("text-align", value); }
  STDMETHODIMP get_textAlign(BSTR* value) override { return self()->getStyleS("text-align", value); }
  STDMETHODIMP put_textDecoration(BSTR value) override { return self()->putStyleS("text-decoration", value); }
  STDMETHODIMP get_textDecoration(BSTR* value) override { return self()->getStyleS("text-decoration", value); }
  // A rule's border members only pass strings on. Which elements are affected depends on the
  // selector held by the rule object, not on this style.
  STDMETHODIMP put_border(BSTR value) override { return self()->putStyleS("border", value); }
  STDMETHODIMP get_border(BSTR* value) override { return self()->getStyleS("border", value); }
  STDMETHODIMP put_borderColor(BSTR value) override { return self()->putStyleS("border-color", value); }
  STDMETHODIMP get_borderColor(BSTR* value) override { return self()->getStyleS("border-color", value); }
  STDMETHODIMP put_borderWidth(BSTR value) override { return self()->putStyleS("border-width", value); }
  STDMETHODIMP get_borderWidth(BSTR* value) override { return self()->getStyleS("border-width", value); }
  STDMETHODIMP put_borderStyle(BSTR value) override { return self()->putStyleS("border-style", value); }
  STDMETHODIMP get_borderStyle(BSTR* value) override { return self()->getStyleS("border-style", value); }
  STDMETHODIMP put_margin(BSTR value) override { return self()->putStyleS("margin", value); }
  STDMETHODIMP get_margin(BSTR* value) override { return self()->getStyleS("margin", value); }
  STDMETHODIMP put_padding(BSTR value) override { return self()->putStyleS("padding", value); }
  STDMETHODIMP get_padding(BSTR* value) override { return self()->getStyleS("padding", value); }
  // There is no pixelWidth beside it as there is in HtmlStyle, so a caller who wants a number has
  // to interpret the VARIANT.
  STDMETHODIMP put_width(VARIANT value) override { return self()->putStyleV("width", value); }
  STDMETHODIMP get_width(VARIANT* value) override { return self()->getStyleV("width", value); }
  STDMETHODIMP put_height(VARIANT value) override { return self()->putStyleV("height", value); }
  STDMETHODIMP get_height(VARIANT* value) override { return self()->getStyleV("height", value); }
  STDMETHODIMP put_top(VARIANT value) override { return self()->putStyleV("top", value); }
  STDMETHODIMP get_top(VARIANT* value) override { return self()->getStyleV("top", value); }
  STDMETHODIMP put_left(VARIANT value) override { return self()->putStyleV("left", value); }
  STDMETHODIMP get_left(VARIANT* value) override { return self()->getStyleV("left", value); }
  STDMETHODIMP put_display(BSTR value) override { return self()->putStyleS("display", value); }
  STDMETHODIMP get_display(BSTR* value) override { return self()->getStyleS("display", value); }
  STDMETHODIMP put_visibility(BSTR value) override { return self()->putStyleS("visibility", value); }
  STDMETHODIMP get_visibility(BSTR* value) override { return self()->getStyleS("visibility", value); }
  STDMETHODIMP put_position(BSTR value) override { return self()->putStyleS("position", value); }
  STDMETHODIMP get_position(BSTR* value) override { return self()->getStyleS("position", value); }
  STDMETHODIMP put_zIndex(VARIANT value) override { return self()->putStyleV("z-index", value); }
  STDMETHODIMP get_zIndex(VARIANT* value) override { return self()->getStyleV("z-index", value); }
  STDMETHODIMP put_overflow(BSTR value) override { return self()->putStyleS("overflow", value); }
  STDMETHODIMP get_overflow(BSTR* value) override { return self()->getStyleS("overflow", value); }
  STDMETHODIMP put_cursor(BSTR value) override { return self()->putStyleS("cursor", value); }
  STDMETHODIMP get_cursor(BSTR* value) override { return self()->getStyleS("cursor", value); }
  STDMETHODIMP put_clip(BSTR value) override { return self()->putStyleS("clip", value); }
  STDMETHODIMP get_clip(BSTR* value) override { return self()->getStyleS("clip", value); }
  STDMETHODIMP put_filter(BSTR value) override { return self()->putStyleS("filter", value); }
  STDMETHODIMP get_filter(BSTR* value) override { return self()->getStyleS("filter", value); }
  STDMETHODIMP put_whiteSpace(BSTR value) override { return self()->putStyleS("white-space", value); }
  STDMETHODIMP get_whiteSpace(BSTR* value) override { return self()->getStyleS("white-space", value); }
  STDMETHODIMP put_lineHeight(VARIANT value) override { return self()->putStyleV("line-height", value); }
  STDMETHODIMP get_lineHeight(VARIANT* value) override { return self()->getStyleV("line-height", value); }
  // Covers the declarations of the rule without its selector, which is a property of
  // HtmlStyleSheetRule. The key is the same "css-text" that HtmlStyle uses.
  STDMETHODIMP put_cssText(BSTR value) override { return self()->putStyleS("css-text", value); }
  STDMETHODIMP get_cssText(BSTR* value) override { return self()->getStyleS("css-text", value); }
};

// The read-only style: there are getters and no setters, so Self needs only getStyleS and
// getStyleV. The keys match HtmlStyle's. What makes a value the effective one and not just the
// inline one must therefore come from Self's own helpers. cssText and the pixel members are
// absent.
template <class Self, class Itf = IHTMLCurrentStyle>
struct HtmlCurrentStyle : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP get_fontFamily(BSTR* value) override { return self()->getStyleS("font-family", value); }
  STDMETHODIMP get_fontStyle(BSTR* value) override { return self()->getStyleS("font-style", value); }
  STDMETHODIMP get_fontWeight(BSTR* value) override { return self()->getStyleS("font-weight", value); }
  // The type matches HtmlStyle's fontSize, so a caller can handle inline and current values with
  // the same code.
  STDMETHODIMP get_fontSize(VARIANT* value) override { return self()->getStyleV("font-size", value); }
  STDMETHODIMP get_font(BSTR* value) override { return self()->getStyleS("font", value); }
  STDMETHODIMP get_color(VARIANT* value) override { return self()->getStyleV("color", value); }
  STDMETHODIMP get_background(BSTR* value) override { return self()->getStyleS("background", value); }
  STDMETHODIMP get_backgroundColor(VARIANT* value) override { return self()->getStyleV("background-color", value); }
  STDMETHODIMP get_backgroundImage(BSTR* value) override { return self()->getStyleS("background-image", value); }
  STDMETHODIMP get_textAlign(BSTR* value) override { return self()->getStyleS("text-align", value); }
  STDMETHODIMP get_textDecoration(BSTR* value) override { return self()->getStyleS("text-decoration", value); }
  // The shorthands are asked for under their own names, as in the writable style. Putting one
  // together from its parts, where only the parts are set, is left to getStyleS.
  STDMETHODIMP get_border(BSTR* value) override { return self()->getStyleS("border", value); }
  STDMETHODIMP get_borderColor(BSTR* value) override { return self()->getStyleS("border-color", value); }
  STDMETHODIMP get_borderWidth(BSTR* value) override { return self()->getStyleS("border-width", value); }
  STDMETHODIMP get_borderStyle(BSTR* value) override { return self()->getStyleS("border-style", value); }
  STDMETHODIMP get_margin(BSTR* value) override { return self()->getStyleS("margin", value); }
  STDMETHODIMP get_padding(BSTR* value) override { return self()->getStyleS("padding", value); }
  // Read as a VARIANT, like HtmlStyle's width, so the answer can be a length, a percentage or a
  // word such as "auto".
  STDMETHODIMP get_width(VARIANT* value) override { return self()->getStyleV("width", value); }
  STDMETHODIMP get_height(VARIANT* value) override { return self()->getStyleV("height", value); }
  STDMETHODIMP get_top(VARIANT* value) override { return self()->getStyleV("top", value); }
  STDMETHODIMP get_left(VARIANT* value) override { return self()->getStyleV("left", value); }
  STDMETHODIMP get_display(BSTR* value) override { return self()->getStyleS("display", value); }
  STDMETHODIMP get_visibility(BSTR* value) override { return self()->getStyleS("visibility", value); }
  STDMETHODIMP get_position(BSTR* value) override { return self()->getStyleS("position", value); }
  STDMETHODIMP get_zIndex(VARIANT* value) override { return self()->getStyleV("z-index", value); }
  STDMETHODIMP get_overflow(BSTR* value) override { return self()->getStyleS("overflow", value); }
  STDMETHODIMP get_cursor(BSTR* value) override { return self()->getStyleS("cursor", value); }
  STDMETHODIMP get_clip(BSTR* value) override { return self()->getStyleS("clip", value); }
  STDMETHODIMP get_filter(BSTR* value) override { return self()->getStyleS("filter", value); }
  STDMETHODIMP get_whiteSpace(BSTR* value) override { return self()->getStyleS("white-space", value); }
  STDMETHODIMP get_lineHeight(VARIANT* value) override { return self()->getStyleV("line-height", value); }
  // Only reading by name exists here; setAttribute and removeAttribute have no counterpart on a
  // style that cannot be written.
  STDMETHODIMP getAttribute(BSTR name, LONG flags, VARIANT* value) override { return E_NOTIMPL; }
};

// A rule has two sides. The selector and the read-only flag are values of the rule and go through
// the attribute helpers, while the declarations sit behind a separate style object. Self therefore
// needs no style helpers of its own.
template <class Self, class Itf = IHTMLStyleSheetRule>
struct HtmlStyleSheetRule : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // The selector can be written, but the default only stores the text. Matching elements against
  // the new selector would need an override.
  STDMETHODIMP put_selectorText(BSTR value) override { return self()->putAttrS("selectortext", value); }
  STDMETHODIMP get_selectorText(BSTR* value) override { return self()->getAttrS("selectortext", value); }
  // Self has to supply the object; HtmlRuleStyle holds the defaults for its members. Until it
  // does, the caller gets null and E_NOTIMPL.
  STDMETHODIMP get_style(IHTMLRuleStyle** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // The flag has no setter. Nothing in this facet consults it, so put_selectorText does not refuse
  // on its account.
  STDMETHODIMP get_readOnly(VARIANT_BOOL* value) override { return self()->getAttrB("readonly", value); }
};

// Simpler than the element collection: a rule is found by number alone, and there is no lookup by
// name, no tag filter and no enumerator.
template <class Self, class Itf = IHTMLStyleSheetRulesCollection>
struct HtmlStyleSheetRulesCollection : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP get_length(long* value) override { return self()->getAttrL("length", value); }
  // The index is a plain long and the result a typed pointer, where the collection of sheets uses
  // VARIANTs for both. The default leaves rule unwritten, so it may be used only after a success
  // code.
  STDMETHODIMP item(long index, IHTMLStyleSheetRule** rule) override { return E_NOTIMPL; }
};

// One sheet, with its text, its switches and its links to other objects. Plain values go to the
// attribute helpers. The parent sheet, owning element, imports and rules are objects that Self has
// to supply, and editing the list of rules or imports is refused by default.
template <class Self, class Itf = IHTMLStyleSheet>
struct HtmlStyleSheet : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_title(BSTR value) override { return self()->putAttrS("title", value); }
  STDMETHODIMP get_title(BSTR* value) override { return self()->getAttrS("title", value); }
  // Null is what the DOM gives for a sheet that no other sheet imported. Here it comes with
  // E_NOTIMPL, so the code, and not the null, tells a caller that nothing was answered.
  STDMETHODIMP get_parentStyleSheet(IHTMLStyleSheet** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_owningElement(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // disabled can be switched and readOnly only read. Both are VARIANT_BOOL values under separate
  // keys, and turning a sheet off by default changes only the stored value.
  STDMETHODIMP put_disabled(VARIANT_BOOL value) override { return self()->putAttrB("disabled", value); }
  STDMETHODIMP get_disabled(VARIANT_BOOL* value) override { return self()->getAttrB("disabled", value); }
  STDMETHODIMP get_readOnly(VARIANT_BOOL* value) override { return self()->getAttrB("readonly", value); }
  STDMETHODIMP get_imports(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_href(BSTR value) override { return self()->putAttrS("href", value); }
  STDMETHODIMP get_href(BSTR* value) override { return self()->getAttrS("href", value); }
  // type and id can only be read through the sheet. The elements that bring a sheet in have a
  // writable type of their own in HtmlStyleElement and HtmlLinkElement.
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
  STDMETHODIMP get_id(BSTR* value) override { return self()->getAttrS("id", value); }
  // The add methods report the place of the new entry through newIndex. The default does not write
  // it, so it means nothing after E_NOTIMPL.
  STDMETHODIMP addImport(BSTR url, long index, long* newIndex) override { return E_NOTIMPL; }
  STDMETHODIMP addRule(BSTR selector, BSTR style, long index, long* newIndex) override { return E_NOTIMPL; }
  STDMETHODIMP removeImport(long index) override { return E_NOTIMPL; }
  STDMETHODIMP removeRule(long index) override { return E_NOTIMPL; }
  STDMETHODIMP put_media(BSTR value) override { return self()->putAttrS("media", value); }
  STDMETHODIMP get_media(BSTR* value) override { return self()->getAttrS("media", value); }
  // The whole text of the sheet goes through the attribute helper under "csstext", not through a
  // style helper. By default a new text does not rebuild the rules, so an object that offers both
  // has to keep them in step.
  STDMETHODIMP put_cssText(BSTR value) override { return self()->putAttrS("csstext", value); }
  STDMETHODIMP get_cssText(BSTR* value) override { return self()->getAttrS("csstext", value); }
  // The collection comes typed, while get_imports gives only an IDispatch.
  // HtmlStyleSheetRulesCollection has the defaults for what is returned here.
  STDMETHODIMP get_rules(IHTMLStyleSheetRulesCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
};

// The list of a document's sheets. Like the other collections it leaves only the length to a
// helper.
template <class Self, class Itf = IHTMLStyleSheetsCollection>
struct HtmlStyleSheetsCollection : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP get_length(long* value) override { return self()->getAttrL("length", value); }
  STDMETHODIMP get__newEnum(IUnknown** enumerator) override { return E_NOTIMPL; }
  // Both the index and the answer are VARIANT pointers, so a sheet can be asked for by number or
  // by name and comes back wrapped in a VARIANT. An override has to set the type of sheet as well
  // as its pointer.
  STDMETHODIMP item(VARIANT* index, VARIANT* sheet) override { return E_NOTIMPL; }
};

// A stretch of text with two movable ends. Only its text and its HTML have a default route;
// moving, comparing, searching and editing depend on a position in the tree, which attributes
// cannot hold, so all of that is refused until Self overrides it.
template <class Self, class Itf = IHTMLTxtRange>
struct HtmlTxtRange : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // The HTML of a range can only be read; pasteHTML is the way to write markup. The plain text has
  // both directions, and by default they reach only the stored value.
  STDMETHODIMP get_htmlText(BSTR* value) override { return self()->getAttrS("htmltext", value); }
  STDMETHODIMP put_text(BSTR value) override { return self()->putAttrS("text", value); }
  STDMETHODIMP get_text(BSTR* value) override { return self()->getAttrS("text", value); }
  STDMETHODIMP parentElement(IHTMLElement** parent) override { return E_NOTIMPL; }
  STDMETHODIMP duplicate(IHTMLTxtRange** range) override { return E_NOTIMPL; }
  // The range passed in belongs to the caller and may be of another class, so an override cannot
  // take for granted that it is a Self.
  STDMETHODIMP inRange(IHTMLTxtRange* range, VARIANT_BOOL* inside) override { return E_NOTIMPL; }
  STDMETHODIMP isEqual(IHTMLTxtRange* range, VARIANT_BOOL* equal) override { return E_NOTIMPL; }
  STDMETHODIMP scrollIntoView(VARIANT_BOOL start) override { return E_NOTIMPL; }
  STDMETHODIMP collapse(VARIANT_BOOL start) override { return E_NOTIMPL; }
  STDMETHODIMP expand(BSTR unit, VARIANT_BOOL* expanded) override { return E_NOTIMPL; }
  // The three move methods differ in what they move: the range as a whole, its start or its end.
  // All report through moved how many units were really covered, which can be less than count at
  // the edge of the text, so an override has to write it.
  STDMETHODIMP move(BSTR unit, long count, long* moved) override { return E_NOTIMPL; }
  STDMETHODIMP moveStart(BSTR unit, long count, long* moved) override { return E_NOTIMPL; }
  STDMETHODIMP moveEnd(BSTR unit, long count, long* moved) override { return E_NOTIMPL; }
  STDMETHODIMP select() override { return E_NOTIMPL; }
  STDMETHODIMP pasteHTML(BSTR html) override { return E_NOTIMPL; }
  STDMETHODIMP moveToElementText(IHTMLElement* element) override { return E_NOTIMPL; }
  // how names which end of each range takes part, as in "StartToEnd". compareEndPoints uses the
  // same words, so overrides of the two should read them with the same code.
  STDMETHODIMP setEndPoint(BSTR how, IHTMLTxtRange* source) override { return E_NOTIMPL; }
  STDMETHODIMP compareEndPoints(BSTR how, IHTMLTxtRange* source, long* result) override { return E_NOTIMPL; }
  STDMETHODIMP findText(BSTR text, long count, long flags, VARIANT_BOOL* found) override { return E_NOTIMPL; }
  STDMETHODIMP moveToPoint(long x, long y) override { return E_NOTIMPL; }
  // A bookmark is a string that stands for a range. Its form is a matter between getBookmark and
  // moveToBookmark, so the two have to be overridden together.
  STDMETHODIMP getBookmark(BSTR* bookmark) override { return E_NOTIMPL; }
  STDMETHODIMP moveToBookmark(BSTR bookmark, VARIANT_BOOL* moved) override { return E_NOTIMPL; }
  // The command methods take the command's name as a string. The queries tell whether it is known,
  // usable, switched on or mixed, and execCommand carries it out. HtmlDocument2 has only the
  // supported query and execCommand from this family.
  STDMETHODIMP queryCommandSupported(BSTR command, VARIANT_BOOL* supported) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandEnabled(BSTR command, VARIANT_BOOL* enabled) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandState(BSTR command, VARIANT_BOOL* state) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandIndeterm(BSTR command, VARIANT_BOOL* indeterminate) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandText(BSTR command, BSTR* text) override { return E_NOTIMPL; }
  STDMETHODIMP queryCommandValue(BSTR command, VARIANT* value) override { return E_NOTIMPL; }
  STDMETHODIMP execCommand(BSTR command, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL* done) override { return E_NOTIMPL; }
  STDMETHODIMP execCommandShowHelp(BSTR command, VARIANT_BOOL* done) override { return E_NOTIMPL; }
};

// Only the kind of selection has a helper behind it. The range itself comes from createRange,
// typed as IDispatch, because a selection can be of text or of controls and the two give different
// range objects.
template <class Self, class Itf = IHTMLSelectionObject>
struct HtmlSelectionObject : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP createRange(IDispatch** range) override { return E_NOTIMPL; }
  // In the DOM empty drops the selection and leaves the content, while clear deletes what is
  // selected. An override must not mix them up.
  STDMETHODIMP empty() override { return E_NOTIMPL; }
  STDMETHODIMP clear() override { return E_NOTIMPL; }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
};

// Holds what the body adds to a plain element; the members common to all elements come from
// HtmlElement. The values are mostly presentation attributes from the markup, so the attribute
// helpers answer them directly.
template <class Self, class Itf = IHTMLBodyElement>
struct HtmlBodyElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // The same word names a CSS property in HtmlStyle. Here it is the body's HTML attribute, the
  // address of a picture, and goes to the attribute helper, so setting one does not set the other.
  STDMETHODIMP put_background(BSTR value) override { return self()->putAttrS("background", value); }
  STDMETHODIMP get_background(BSTR* value) override { return self()->getAttrS("background", value); }
  STDMETHODIMP put_bgProperties(BSTR value) override { return self()->putAttrS("bgproperties", value); }
  STDMETHODIMP get_bgProperties(BSTR* value) override { return self()->getAttrS("bgproperties", value); }
  // Margins are VARIANTs, so a number and a string both pass. Each side has its own key, and none
  // of them touches the margin of the style.
  STDMETHODIMP put_leftMargin(VARIANT value) override { return self()->putAttrV("leftmargin", value); }
  STDMETHODIMP get_leftMargin(VARIANT* value) override { return self()->getAttrV("leftmargin", value); }
  STDMETHODIMP put_topMargin(VARIANT value) override { return self()->putAttrV("topmargin", value); }
  STDMETHODIMP get_topMargin(VARIANT* value) override { return self()->getAttrV("topmargin", value); }
  STDMETHODIMP put_rightMargin(VARIANT value) override { return self()->putAttrV("rightmargin", value); }
  STDMETHODIMP get_rightMargin(VARIANT* value) override { return self()->getAttrV("rightmargin", value); }
  STDMETHODIMP put_bottomMargin(VARIANT value) override { return self()->putAttrV("bottommargin", value); }
  STDMETHODIMP get_bottomMargin(VARIANT* value) override { return self()->getAttrV("bottommargin", value); }
  // Written and read as a VARIANT_BOOL, although in HTML nowrap is set by being present and has no
  // value. Turning presence into true is up to getAttrB.
  STDMETHODIMP put_noWrap(VARIANT_BOOL value) override { return self()->putAttrB("nowrap", value); }
  STDMETHODIMP get_noWrap(VARIANT_BOOL* value) override { return self()->getAttrB("nowrap", value); }
  STDMETHODIMP put_bgColor(VARIANT value) override { return self()->putAttrV("bgcolor", value); }
  STDMETHODIMP get_bgColor(VARIANT* value) override { return self()->getAttrV("bgcolor", value); }
  // On the body, text is a colour and therefore a VARIANT, like bgColor and the three link
  // colours. In the title, script and comment facets a property of the same name is the element's
  // text and a BSTR.
  STDMETHODIMP put_text(VARIANT value) override { return self()->putAttrV("text", value); }
  STDMETHODIMP get_text(VARIANT* value) override { return self()->getAttrV("text", value); }
  STDMETHODIMP put_link(VARIANT value) override { return self()->putAttrV("link", value); }
  STDMETHODIMP get_link(VARIANT* value) override { return self()->getAttrV("link", value); }
  STDMETHODIMP put_vLink(VARIANT value) override { return self()->putAttrV("vlink", value); }
  STDMETHODIMP get_vLink(VARIANT* value) override { return self()->getAttrV("vlink", value); }
  STDMETHODIMP put_aLink(VARIANT value) override { return self()->putAttrV("alink", value); }
  STDMETHODIMP get_aLink(VARIANT* value) override { return self()->getAttrV("alink", value); }
  // The same key is used by HtmlWindow2, but on another Self. The two share one handler only if
  // the objects behind them arrange it.
  STDMETHODIMP put_onload(VARIANT value) override { return self()->putAttrV("onload", value); }
  STDMETHODIMP get_onload(VARIANT* value) override { return self()->getAttrV("onload", value); }
  STDMETHODIMP put_onunload(VARIANT value) override { return self()->putAttrV("onunload", value); }
  STDMETHODIMP get_onunload(VARIANT* value) override { return self()->getAttrV("onunload", value); }
  STDMETHODIMP put_scroll(BSTR value) override { return self()->putAttrS("scroll", value); }
  STDMETHODIMP get_scroll(BSTR* value) override { return self()->getAttrS("scroll", value); }
  STDMETHODIMP put_onselect(VARIANT value) override { return self()->putAttrV("onselect", value); }
  STDMETHODIMP get_onselect(VARIANT* value) override { return self()->getAttrV("onselect", value); }
  STDMETHODIMP put_onbeforeunload(VARIANT value) override { return self()->putAttrV("onbeforeunload", value); }
  STDMETHODIMP get_onbeforeunload(VARIANT* value) override { return self()->getAttrV("onbeforeunload", value); }
  // A new range has to be built by Self; HtmlTxtRange has the defaults for the object returned.
  // The out parameter is left unwritten on refusal.
  STDMETHODIMP createTextRange(IHTMLTxtRange** range) override { return E_NOTIMPL; }
};

// The title's text lies between its tags and not in an attribute, so the key "text" has to be
// understood by Self's helpers or the pair overridden. HtmlDocument2 has a title property of its
// own under the key "title".
template <class Self, class Itf = IHTMLTitleElement>
struct HtmlTitleElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_text(BSTR value) override { return self()->putAttrS("text", value); }
  STDMETHODIMP get_text(BSTR* value) override { return self()->getAttrS("text", value); }
};

// Describes a script element and runs nothing: setting src or text only passes a value to the
// helpers.
template <class Self, class Itf = IHTMLScriptElement>
struct HtmlScriptElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_src(BSTR value) override { return self()->putAttrS("src", value); }
  STDMETHODIMP get_src(BSTR* value) override { return self()->getAttrS("src", value); }
  // The property is called htmlFor because for is a reserved word in script, but the key is the
  // HTML attribute's real name. Together with event it says which object and which event a script
  // block serves.
  STDMETHODIMP put_htmlFor(BSTR value) override { return self()->putAttrS("for", value); }
  STDMETHODIMP get_htmlFor(BSTR* value) override { return self()->getAttrS("for", value); }
  STDMETHODIMP put_event(BSTR value) override { return self()->putAttrS("event", value); }
  STDMETHODIMP get_event(BSTR* value) override { return self()->getAttrS("event", value); }
  STDMETHODIMP put_text(BSTR value) override { return self()->putAttrS("text", value); }
  STDMETHODIMP get_text(BSTR* value) override { return self()->getAttrS("text", value); }
  STDMETHODIMP put_defer(VARIANT_BOOL value) override { return self()->putAttrB("defer", value); }
  STDMETHODIMP get_defer(VARIANT_BOOL* value) override { return self()->getAttrB("defer", value); }
  // A string with no setter, as the state is the element's to report. In HtmlObjectElement the
  // property of the same name is a long, so code shared by the two has to keep both forms apart.
  STDMETHODIMP get_readyState(BSTR* value) override { return self()->getAttrS("readystate", value); }
  STDMETHODIMP put_onerror(VARIANT value) override { return self()->putAttrV("onerror", value); }
  STDMETHODIMP get_onerror(VARIANT* value) override { return self()->getAttrV("onerror", value); }
  // type sits beside the language property, which a script gets from HtmlElement. They have
  // separate keys, so a reader who wants the script's language has to look at both.
  STDMETHODIMP put_type(BSTR value) override { return self()->putAttrS("type", value); }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
};

// The element that holds a sheet in the page itself. The sheet is a separate object reached by
// get_styleSheet, and the values kept here are those of the element.
template <class Self, class Itf = IHTMLStyleElement>
struct HtmlStyleElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_type(BSTR value) override { return self()->putAttrS("type", value); }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
  STDMETHODIMP get_readyState(BSTR* value) override { return self()->getAttrS("readystate", value); }
  STDMETHODIMP put_onreadystatechange(VARIANT value) override { return self()->putAttrV("onreadystatechange", value); }
  STDMETHODIMP get_onreadystatechange(VARIANT* value) override { return self()->getAttrV("onreadystatechange", value); }
  STDMETHODIMP put_onload(VARIANT value) override { return self()->putAttrV("onload", value); }
  STDMETHODIMP get_onload(VARIANT* value) override { return self()->getAttrV("onload", value); }
  STDMETHODIMP put_onerror(VARIANT value) override { return self()->putAttrV("onerror", value); }
  STDMETHODIMP get_onerror(VARIANT* value) override { return self()->getAttrV("onerror", value); }
  // Until Self overrides this, a style element gives no way to its rules: the caller gets null and
  // E_NOTIMPL.
  STDMETHODIMP get_styleSheet(IHTMLStyleSheet** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // HtmlStyleSheet has a disabled and a media as well. By default the element and its sheet store
  // them apart, so an object model where both exist has to join them in an override or in the
  // helpers.
  STDMETHODIMP put_disabled(VARIANT_BOOL value) override { return self()->putAttrB("disabled", value); }
  STDMETHODIMP get_disabled(VARIANT_BOOL* value) override { return self()->getAttrB("disabled", value); }
  STDMETHODIMP put_media(BSTR value) override { return self()->putAttrS("media", value); }
  STDMETHODIMP get_media(BSTR* value) override { return self()->getAttrS("media", value); }
};

// A comment is given an element's face here, with its text as a property. The text lies in the
// markup itself and not in an attribute, so the key "text" needs special handling by Self.
template <class Self, class Itf = IHTMLCommentElement>
struct HtmlCommentElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_text(BSTR value) override { return self()->putAttrS("text", value); }
  STDMETHODIMP get_text(BSTR* value) override { return self()->getAttrS("text", value); }
  // A long and not a VARIANT_BOOL, so it goes through the L helpers even where a caller treats it
  // as a flag.
  STDMETHODIMP put_atomic(long value) override { return self()->putAttrL("atomic", value); }
  STDMETHODIMP get_atomic(long* value) override { return self()->getAttrL("atomic", value); }
};

// href is the address against which a page's relative links are resolved, and target the frame its
// links open in. This facet only stores both; code that resolves links has to read them.
template <class Self, class Itf = IHTMLBaseElement>
struct HtmlBaseElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_href(BSTR value) override { return self()->putAttrS("href", value); }
  STDMETHODIMP get_href(BSTR* value) override { return self()->getAttrS("href", value); }
  STDMETHODIMP put_target(BSTR value) override { return self()->putAttrS("target", value); }
  STDMETHODIMP get_target(BSTR* value) override { return self()->getAttrS("target", value); }
};

// Nearly the same members as the style element, because both can bring in a sheet, with the
// address and the relation added. rel tells what the linked file is, so a sheet is to be expected
// only for a relation such as "stylesheet".
template <class Self, class Itf = IHTMLLinkElement>
struct HtmlLinkElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // Writing a new address only changes the stored value by default. Fetching the file and raising
  // onload or onerror would be the work of an override.
  STDMETHODIMP put_href(BSTR value) override { return self()->putAttrS("href", value); }
  STDMETHODIMP get_href(BSTR* value) override { return self()->getAttrS("href", value); }
  STDMETHODIMP put_rel(BSTR value) override { return self()->putAttrS("rel", value); }
  STDMETHODIMP get_rel(BSTR* value) override { return self()->getAttrS("rel", value); }
  STDMETHODIMP put_rev(BSTR value) override { return self()->putAttrS("rev", value); }
  STDMETHODIMP get_rev(BSTR* value) override { return self()->getAttrS("rev", value); }
  STDMETHODIMP put_type(BSTR value) override { return self()->putAttrS("type", value); }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
  STDMETHODIMP get_readyState(BSTR* value) override { return self()->getAttrS("readystate", value); }
  STDMETHODIMP put_onreadystatechange(VARIANT value) override { return self()->putAttrV("onreadystatechange", value); }
  STDMETHODIMP get_onreadystatechange(VARIANT* value) override { return self()->getAttrV("onreadystatechange", value); }
  STDMETHODIMP put_onload(VARIANT value) override { return self()->putAttrV("onload", value); }
  STDMETHODIMP get_onload(VARIANT* value) override { return self()->getAttrV("onload", value); }
  STDMETHODIMP put_onerror(VARIANT value) override { return self()->putAttrV("onerror", value); }
  STDMETHODIMP get_onerror(VARIANT* value) override { return self()->getAttrV("onerror", value); }
  // For a link that is not a style sheet there is no sheet to give. By default every link answers
  // in this way, with null and E_NOTIMPL.
  STDMETHODIMP get_styleSheet(IHTMLStyleSheet** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_disabled(VARIANT_BOOL value) override { return self()->putAttrB("disabled", value); }
  STDMETHODIMP get_disabled(VARIANT_BOOL* value) override { return self()->getAttrB("disabled", value); }
  STDMETHODIMP put_media(BSTR value) override { return self()->putAttrS("media", value); }
  STDMETHODIMP get_media(BSTR* value) override { return self()->getAttrS("media", value); }
};

// A meta element is a pair of a name and a content, where the name is in either name or
// http-equiv. The facet keeps the two under separate keys, so a reader has to check which one is
// set.
template <class Self, class Itf = IHTMLMetaElement>
struct HtmlMetaElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // The key keeps the hyphen of the HTML attribute, since "httpequiv" would not match what the
  // markup says.
  STDMETHODIMP put_httpEquiv(BSTR value) override { return self()->putAttrS("http-equiv", value); }
  STDMETHODIMP get_httpEquiv(BSTR* value) override { return self()->getAttrS("http-equiv", value); }
  STDMETHODIMP put_content(BSTR value) override { return self()->putAttrS("content", value); }
  STDMETHODIMP get_content(BSTR* value) override { return self()->getAttrS("content", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  STDMETHODIMP put_url(BSTR value) override { return self()->putAttrS("url", value); }
  STDMETHODIMP get_url(BSTR* value) override { return self()->getAttrS("url", value); }
  // Records what the element declares. The document has a charset of its own in HtmlDocument2, and
  // setting this one does not by itself set that.
  STDMETHODIMP put_charset(BSTR value) override { return self()->putAttrS("charset", value); }
  STDMETHODIMP get_charset(BSTR* value) override { return self()->getAttrS("charset", value); }
};

// Background sound settings. Except for the address they are VARIANTs, which lets loop be a count
// or a word. Storing them plays nothing.
template <class Self, class Itf = IHTMLBGsound>
struct HtmlBGsound : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_src(BSTR value) override { return self()->putAttrS("src", value); }
  STDMETHODIMP get_src(BSTR* value) override { return self()->getAttrS("src", value); }
  STDMETHODIMP put_loop(VARIANT value) override { return self()->putAttrV("loop", value); }
  STDMETHODIMP get_loop(VARIANT* value) override { return self()->getAttrV("loop", value); }
  STDMETHODIMP put_volume(VARIANT value) override { return self()->putAttrV("volume", value); }
  STDMETHODIMP get_volume(VARIANT* value) override { return self()->getAttrV("volume", value); }
  STDMETHODIMP put_balance(VARIANT value) override { return self()->putAttrV("balance", value); }
  STDMETHODIMP get_balance(VARIANT* value) override { return self()->getAttrV("balance", value); }
};

// Sets a default font for the text that follows it. Its size is a long, a fixed number, unlike the
// size in HtmlFontElement.
template <class Self, class Itf = IHTMLBaseFontElement>
struct HtmlBaseFontElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_color(VARIANT value) override { return self()->putAttrV("color", value); }
  STDMETHODIMP get_color(VARIANT* value) override { return self()->getAttrV("color", value); }
  STDMETHODIMP put_face(BSTR value) override { return self()->putAttrS("face", value); }
  STDMETHODIMP get_face(BSTR* value) override { return self()->getAttrS("face", value); }
  STDMETHODIMP put_size(long value) override { return self()->putAttrL("size", value); }
  STDMETHODIMP get_size(long* value) override { return self()->getAttrL("size", value); }
};

// size is a VARIANT here because HTML lets a font element give a relative size such as "+1", which
// a long could not tell apart from a plain 1.
template <class Self, class Itf = IHTMLFontElement>
struct HtmlFontElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_color(VARIANT value) override { return self()->putAttrV("color", value); }
  STDMETHODIMP get_color(VARIANT* value) override { return self()->getAttrV("color", value); }
  STDMETHODIMP put_face(BSTR value) override { return self()->putAttrS("face", value); }
  STDMETHODIMP get_face(BSTR* value) override { return self()->getAttrS("face", value); }
  STDMETHODIMP put_size(VARIANT value) override { return self()->putAttrV("size", value); }
  STDMETHODIMP get_size(VARIANT* value) override { return self()->getAttrV("size", value); }
};

// Rows and columns are strings since each holds a list, such as "100,*", and not one number.
// HtmlTextAreaElement has rows and cols too, but as counts of type long.
template <class Self, class Itf = IHTMLFrameSetElement>
struct HtmlFrameSetElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_rows(BSTR value) override { return self()->putAttrS("rows", value); }
  STDMETHODIMP get_rows(BSTR* value) override { return self()->getAttrS("rows", value); }
  STDMETHODIMP put_cols(BSTR value) override { return self()->putAttrS("cols", value); }
  STDMETHODIMP get_cols(BSTR* value) override { return self()->getAttrS("cols", value); }
  // border and frameBorder are different attributes: the first is a thickness and a VARIANT, the
  // second a string that tells whether frames have an edge at all.
  STDMETHODIMP put_border(VARIANT value) override { return self()->putAttrV("border", value); }
  STDMETHODIMP get_border(VARIANT* value) override { return self()->getAttrV("border", value); }
  STDMETHODIMP put_borderColor(VARIANT value) override { return self()->putAttrV("bordercolor", value); }
  STDMETHODIMP get_borderColor(VARIANT* value) override { return self()->getAttrV("bordercolor", value); }
  STDMETHODIMP put_frameBorder(BSTR value) override { return self()->putAttrS("frameborder", value); }
  STDMETHODIMP get_frameBorder(BSTR* value) override { return self()->getAttrS("frameborder", value); }
  STDMETHODIMP put_frameSpacing(VARIANT value) override { return self()->putAttrV("framespacing", value); }
  STDMETHODIMP get_frameSpacing(VARIANT* value) override { return self()->getAttrV("framespacing", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  // The load events of a frameset sit in the same place as the body's, because a page made of
  // frames has a frameset instead of a body.
  STDMETHODIMP put_onload(VARIANT value) override { return self()->putAttrV("onload", value); }
  STDMETHODIMP get_onload(VARIANT* value) override { return self()->getAttrV("onload", value); }
  STDMETHODIMP put_onunload(VARIANT value) override { return self()->putAttrV("onunload", value); }
  STDMETHODIMP get_onunload(VARIANT* value) override { return self()->getAttrV("onunload", value); }
  STDMETHODIMP put_onbeforeunload(VARIANT value) override { return self()->putAttrV("onbeforeunload", value); }
  STDMETHODIMP get_onbeforeunload(VARIANT* value) override { return self()->getAttrV("onbeforeunload", value); }
};

// The part that frame and iframe elements have in common. HtmlFrameElement and HtmlIFrameElement
// add only what is special to each, so an element of either kind derives from this facet and from
// its own.
template <class Self, class Itf = IHTMLFrameBase>
struct HtmlFrameBase : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // By default a new address is only recorded. Loading the page into the frame needs an override,
  // as this facet has no link to a window.
  STDMETHODIMP put_src(BSTR value) override { return self()->putAttrS("src", value); }
  STDMETHODIMP get_src(BSTR* value) override { return self()->getAttrS("src", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  STDMETHODIMP put_border(VARIANT value) override { return self()->putAttrV("border", value); }
  STDMETHODIMP get_border(VARIANT* value) override { return self()->getAttrV("border", value); }
  STDMETHODIMP put_frameBorder(BSTR value) override { return self()->putAttrS("frameborder", value); }
  STDMETHODIMP get_frameBorder(BSTR* value) override { return self()->getAttrS("frameborder", value); }
  STDMETHODIMP put_frameSpacing(VARIANT value) override { return self()->putAttrV("framespacing", value); }
  STDMETHODIMP get_frameSpacing(VARIANT* value) override { return self()->getAttrV("framespacing", value); }
  // The inner margins are VARIANTs and belong to the frame element. The body inside the frame has
  // margins of its own under other keys in HtmlBodyElement.
  STDMETHODIMP put_marginWidth(VARIANT value) override { return self()->putAttrV("marginwidth", value); }
  STDMETHODIMP get_marginWidth(VARIANT* value) override { return self()->getAttrV("marginwidth", value); }
  STDMETHODIMP put_marginHeight(VARIANT value) override { return self()->putAttrV("marginheight", value); }
  STDMETHODIMP get_marginHeight(VARIANT* value) override { return self()->getAttrV("marginheight", value); }
  // Stated in the negative: true means that the user may not move the frame's border, so a missing
  // attribute stands for a frame that can be resized.
  STDMETHODIMP put_noResize(VARIANT_BOOL value) override { return self()->putAttrB("noresize", value); }
  STDMETHODIMP get_noResize(VARIANT_BOOL* value) override { return self()->getAttrB("noresize", value); }
  STDMETHODIMP put_scrolling(BSTR value) override { return self()->putAttrS("scrolling", value); }
  STDMETHODIMP get_scrolling(BSTR* value) override { return self()->getAttrS("scrolling", value); }
};

// Adds only the border colour; the address, name, scrolling and the rest come from HtmlFrameBase,
// the facet to derive from beside this one.
template <class Self, class Itf = IHTMLFrameElement>
struct HtmlFrameElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_borderColor(VARIANT value) override { return self()->putAttrV("bordercolor", value); }
  STDMETHODIMP get_borderColor(VARIANT* value) override { return self()->getAttrV("bordercolor", value); }
};

// An iframe stands in the flow of the text, so it adds the space around it and its alignment,
// which a frame inside a frameset does not have. The spaces are whole pixel numbers.
template <class Self, class Itf = IHTMLIFrameElement>
struct HtmlIFrameElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_vspace(long value) override { return self()->putAttrL("vspace", value); }
  STDMETHODIMP get_vspace(long* value) override { return self()->getAttrL("vspace", value); }
  STDMETHODIMP put_hspace(long value) override { return self()->putAttrL("hspace", value); }
  STDMETHODIMP get_hspace(long* value) override { return self()->getAttrL("hspace", value); }
  STDMETHODIMP put_align(BSTR value) override { return self()->putAttrS("align", value); }
  STDMETHODIMP get_align(BSTR* value) override { return self()->getAttrS("align", value); }
};

// Mixes attributes from the markup, such as src and alt, with facts known only after the picture
// is fetched, such as fileSize and complete. The second kind has getters only and no matching HTML
// attribute, so it needs Self's knowledge of the picture.
template <class Self, class Itf = IHTMLImgElement>
struct HtmlImgElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_isMap(VARIANT_BOOL value) override { return self()->putAttrB("ismap", value); }
  STDMETHODIMP get_isMap(VARIANT_BOOL* value) override { return self()->getAttrB("ismap", value); }
  STDMETHODIMP put_useMap(BSTR value) override { return self()->putAttrS("usemap", value); }
  STDMETHODIMP get_useMap(BSTR* value) override { return self()->getAttrS("usemap", value); }
  STDMETHODIMP get_mimeType(BSTR* value) override { return self()->getAttrS("mimetype", value); }
  // The size comes as a string and not a number, as it does in HtmlDocument2, so a caller has to
  // convert it before counting with it.
  STDMETHODIMP get_fileSize(BSTR* value) override { return self()->getAttrS("filesize", value); }
  STDMETHODIMP put_vspace(long value) override { return self()->putAttrL("vspace", value); }
  STDMETHODIMP get_vspace(long* value) override { return self()->getAttrL("vspace", value); }
  STDMETHODIMP put_hspace(long value) override { return self()->putAttrL("hspace", value); }
  STDMETHODIMP get_hspace(long* value) override { return self()->getAttrL("hspace", value); }
  STDMETHODIMP put_alt(BSTR value) override { return self()->putAttrS("alt", value); }
  STDMETHODIMP get_alt(BSTR* value) override { return self()->getAttrS("alt", value); }
  // src and lowsrc are independent. Setting either one by default starts no fetch and leaves
  // complete as it was.
  STDMETHODIMP put_src(BSTR value) override { return self()->putAttrS("src", value); }
  STDMETHODIMP get_src(BSTR* value) override { return self()->getAttrS("src", value); }
  STDMETHODIMP put_lowsrc(BSTR value) override { return self()->putAttrS("lowsrc", value); }
  STDMETHODIMP get_lowsrc(BSTR* value) override { return self()->getAttrS("lowsrc", value); }
  STDMETHODIMP put_border(VARIANT value) override { return self()->putAttrV("border", value); }
  STDMETHODIMP get_border(VARIANT* value) override { return self()->getAttrV("border", value); }
  // Depends on the state of a fetch. An override has to answer it for a picture without an address
  // too, since scripts poll this value to learn when to go on.
  STDMETHODIMP get_complete(VARIANT_BOOL* value) override { return self()->getAttrB("complete", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  // The size attributes are longs here, while width and height in HtmlStyle are VARIANTs under
  // style keys. The attribute and the style can thus hold different values for the same picture.
  STDMETHODIMP put_width(long value) override { return self()->putAttrL("width", value); }
  STDMETHODIMP get_width(long* value) override { return self()->getAttrL("width", value); }
  STDMETHODIMP put_height(long value) override { return self()->putAttrL("height", value); }
  STDMETHODIMP get_height(long* value) override { return self()->getAttrL("height", value); }
  STDMETHODIMP put_align(BSTR value) override { return self()->putAttrS("align", value); }
  STDMETHODIMP get_align(BSTR* value) override { return self()->getAttrS("align", value); }
};

// A region of an image map that acts as a link. shape says how the numbers in coords are to be
// read, for example three of them for a circle, so the two belong together although they are
// stored apart.
template <class Self, class Itf = IHTMLAreaElement>
struct HtmlAreaElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_shape(BSTR value) override { return self()->putAttrS("shape", value); }
  STDMETHODIMP get_shape(BSTR* value) override { return self()->getAttrS("shape", value); }
  STDMETHODIMP put_coords(BSTR value) override { return self()->putAttrS("coords", value); }
  STDMETHODIMP get_coords(BSTR* value) override { return self()->getAttrS("coords", value); }
  STDMETHODIMP put_href(BSTR value) override { return self()->putAttrS("href", value); }
  STDMETHODIMP get_href(BSTR* value) override { return self()->getAttrS("href", value); }
  STDMETHODIMP put_target(BSTR value) override { return self()->putAttrS("target", value); }
  STDMETHODIMP get_target(BSTR* value) override { return self()->getAttrS("target", value); }
  STDMETHODIMP put_alt(BSTR value) override { return self()->putAttrS("alt", value); }
  STDMETHODIMP get_alt(BSTR* value) override { return self()->getAttrS("alt", value); }
  // True means that the region leads nowhere. It has its own key, so setting it does not remove an
  // href.
  STDMETHODIMP put_noHref(VARIANT_BOOL value) override { return self()->putAttrB("nohref", value); }
  STDMETHODIMP get_noHref(VARIANT_BOOL* value) override { return self()->getAttrB("nohref", value); }
  // host, hostname, pathname and the others are parts of the address in href, but the defaults ask
  // for each under its own key. Nothing here splits href, so the object has to compute the parts
  // from it for them to agree.
  STDMETHODIMP put_host(BSTR value) override { return self()->putAttrS("host", value); }
  STDMETHODIMP get_host(BSTR* value) override { return self()->getAttrS("host", value); }
  STDMETHODIMP put_hostname(BSTR value) override { return self()->putAttrS("hostname", value); }
  STDMETHODIMP get_hostname(BSTR* value) override { return self()->getAttrS("hostname", value); }
  STDMETHODIMP put_pathname(BSTR value) override { return self()->putAttrS("pathname", value); }
  STDMETHODIMP get_pathname(BSTR* value) override { return self()->getAttrS("pathname", value); }
  STDMETHODIMP put_port(BSTR value) override { return self()->putAttrS("port", value); }
  STDMETHODIMP get_port(BSTR* value) override { return self()->getAttrS("port", value); }
  STDMETHODIMP put_protocol(BSTR value) override { return self()->putAttrS("protocol", value); }
  STDMETHODIMP get_protocol(BSTR* value) override { return self()->getAttrS("protocol", value); }
  STDMETHODIMP put_search(BSTR value) override { return self()->putAttrS("search", value); }
  STDMETHODIMP get_search(BSTR* value) override { return self()->getAttrS("search", value); }
  STDMETHODIMP put_hash(BSTR value) override { return self()->putAttrS("hash", value); }
  STDMETHODIMP get_hash(BSTR* value) override { return self()->getAttrS("hash", value); }
};

// Link members of an anchor. The address parts are handled as in HtmlAreaElement, and rel and rev
// tell how the target relates to this page and this page to the target.
template <class Self, class Itf = IHTMLAnchorElement>
struct HtmlAnchorElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_href(BSTR value) override { return self()->putAttrS("href", value); }
  STDMETHODIMP get_href(BSTR* value) override { return self()->getAttrS("href", value); }
  STDMETHODIMP put_target(BSTR value) override { return self()->putAttrS("target", value); }
  STDMETHODIMP get_target(BSTR* value) override { return self()->getAttrS("target", value); }
  STDMETHODIMP put_rel(BSTR value) override { return self()->putAttrS("rel", value); }
  STDMETHODIMP get_rel(BSTR* value) override { return self()->getAttrS("rel", value); }
  STDMETHODIMP put_rev(BSTR value) override { return self()->putAttrS("rev", value); }
  STDMETHODIMP get_rev(BSTR* value) override { return self()->getAttrS("rev", value); }
  STDMETHODIMP put_urn(BSTR value) override { return self()->putAttrS("urn", value); }
  STDMETHODIMP get_urn(BSTR* value) override { return self()->getAttrS("urn", value); }
  // The property begins with a capital letter, and the key is lowercase like the others. The
  // override must keep the interface's spelling exactly.
  STDMETHODIMP put_Methods(BSTR value) override { return self()->putAttrS("methods", value); }
  STDMETHODIMP get_Methods(BSTR* value) override { return self()->getAttrS("methods", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  // host includes the port and hostname does not: for an address on port 8080 the first ends in
  // ":8080". An override that computes one from the other has to keep that difference.
  STDMETHODIMP put_host(BSTR value) override { return self()->putAttrS("host", value); }
  STDMETHODIMP get_host(BSTR* value) override { return self()->getAttrS("host", value); }
  STDMETHODIMP put_hostname(BSTR value) override { return self()->putAttrS("hostname", value); }
  STDMETHODIMP get_hostname(BSTR* value) override { return self()->getAttrS("hostname", value); }
  STDMETHODIMP put_pathname(BSTR value) override { return self()->putAttrS("pathname", value); }
  STDMETHODIMP get_pathname(BSTR* value) override { return self()->getAttrS("pathname", value); }
  STDMETHODIMP put_port(BSTR value) override { return self()->putAttrS("port", value); }
  STDMETHODIMP get_port(BSTR* value) override { return self()->getAttrS("port", value); }
  STDMETHODIMP put_protocol(BSTR value) override { return self()->putAttrS("protocol", value); }
  STDMETHODIMP get_protocol(BSTR* value) override { return self()->getAttrS("protocol", value); }
  // By DOM convention search begins with "?" and hash with "#", and protocol ends with ":". Code
  // that joins the parts again has to expect these signs to be there already.
  STDMETHODIMP put_search(BSTR value) override { return self()->putAttrS("search", value); }
  STDMETHODIMP get_search(BSTR* value) override { return self()->getAttrS("search", value); }
  STDMETHODIMP put_hash(BSTR value) override { return self()->putAttrS("hash", value); }
  STDMETHODIMP get_hash(BSTR* value) override { return self()->getAttrS("hash", value); }
  // The last three members have no setters. They are derived from the address or the target, and
  // HTML has no attributes of these names to read them from.
  STDMETHODIMP get_protocolLong(BSTR* value) override { return self()->getAttrS("protocollong", value); }
  STDMETHODIMP get_mimeType(BSTR* value) override { return self()->getAttrS("mimetype", value); }
  STDMETHODIMP get_nameProp(BSTR* value) override { return self()->getAttrS("nameprop", value); }
};

// Serves as an element and as a collection of its controls at once: besides action and method it
// has length, item and tags like HtmlElementCollection. A call of the form itself by a script with
// an index can thus end in item().
template <class Self, class Itf = IHTMLFormElement>
struct HtmlFormElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_action(BSTR value) override { return self()->putAttrS("action", value); }
  STDMETHODIMP get_action(BSTR* value) override { return self()->getAttrS("action", value); }
  STDMETHODIMP put_dir(BSTR value) override { return self()->putAttrS("dir", value); }
  STDMETHODIMP get_dir(BSTR* value) override { return self()->getAttrS("dir", value); }
  STDMETHODIMP put_encoding(BSTR value) override { return self()->putAttrS("encoding", value); }
  STDMETHODIMP get_encoding(BSTR* value) override { return self()->getAttrS("encoding", value); }
  STDMETHODIMP put_method(BSTR value) override { return self()->putAttrS("method", value); }
  STDMETHODIMP get_method(BSTR* value) override { return self()->getAttrS("method", value); }
  // Typed as IDispatch. Scripts reach the same controls through elements and through the form's
  // own item, so overrides of the two should walk one list.
  STDMETHODIMP get_elements(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_target(BSTR value) override { return self()->putAttrS("target", value); }
  STDMETHODIMP get_target(BSTR* value) override { return self()->getAttrS("target", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  // onsubmit and onreset are stored values. submit() and reset() below do not look at them, since
  // by default they only refuse.
  STDMETHODIMP put_onsubmit(VARIANT value) override { return self()->putAttrV("onsubmit", value); }
  STDMETHODIMP get_onsubmit(VARIANT* value) override { return self()->getAttrV("onsubmit", value); }
  STDMETHODIMP put_onreset(VARIANT value) override { return self()->putAttrV("onreset", value); }
  STDMETHODIMP get_onreset(VARIANT* value) override { return self()->getAttrV("onreset", value); }
  STDMETHODIMP submit() override { return E_NOTIMPL; }
  STDMETHODIMP reset() override { return E_NOTIMPL; }
  // The length can be written here, which HtmlElementCollection refuses. The default stores the
  // number and neither adds nor removes a control, and get_length reads that number back unless it
  // is overridden to count.
  STDMETHODIMP put_length(long value) override { return self()->putAttrL("length", value); }
  STDMETHODIMP get_length(long* value) override { return self()->getAttrL("length", value); }
  // The same parameters as in HtmlElementCollection, so one lookup routine taking a name and an
  // index can serve both classes.
  STDMETHODIMP item(VARIANT name, VARIANT index, IDispatch** item) override { return E_NOTIMPL; }
  STDMETHODIMP tags(VARIANT tagName, IDispatch** collection) override { return E_NOTIMPL; }
};

// One interface for all kinds of input, so much of it has meaning only for some values of type:
// checked for a check box or radio button, maxLength for text, src and alt for a picture. The
// facet does not test the type and passes each member on alike.
template <class Self, class Itf = IHTMLInputElement>
struct HtmlInputElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP put_type(BSTR value) override { return self()->putAttrS("type", value); }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
  // value is the current text and defaultValue, below, the one a reset goes back to. They have
  // separate keys, so typing over a field need not lose its starting value, but the link to the
  // value attribute in the markup has to come from Self.
  STDMETHODIMP put_value(BSTR value) override { return self()->putAttrS("value", value); }
  STDMETHODIMP get_value(BSTR* value) override { return self()->getAttrS("value", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  // A VARIANT_BOOL in this facet but a VARIANT in HtmlInputButtonElement. An object that offers
  // both interfaces has to override the two signatures separately.
  STDMETHODIMP put_status(VARIANT_BOOL value) override { return self()->putAttrB("status", value); }
  STDMETHODIMP get_status(VARIANT_BOOL* value) override { return self()->getAttrB("status", value); }
  STDMETHODIMP put_disabled(VARIANT_BOOL value) override { return self()->putAttrB("disabled", value); }
  STDMETHODIMP get_disabled(VARIANT_BOOL* value) override { return self()->getAttrB("disabled", value); }
  // The form that holds the control, typed, as in HtmlInputButtonElement. For a control outside
  // any form an override would give null with a success code, which a caller can tell from this
  // default by the HRESULT.
  STDMETHODIMP get_form(IHTMLFormElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_size(long value) override { return self()->putAttrL("size", value); }
  STDMETHODIMP get_size(long* value) override { return self()->getAttrL("size", value); }
  STDMETHODIMP put_maxLength(long value) override { return self()->putAttrL("maxlength", value); }
  STDMETHODIMP get_maxLength(long* value) override { return self()->getAttrL("maxlength", value); }
  STDMETHODIMP select() override { return E_NOTIMPL; }
  STDMETHODIMP put_defaultValue(BSTR value) override { return self()->putAttrS("defaultvalue", value); }
  STDMETHODIMP get_defaultValue(BSTR* value) override { return self()->getAttrS("defaultvalue", value); }
  STDMETHODIMP put_readOnly(VARIANT_BOOL value) override { return self()->putAttrB("readonly", value); }
  STDMETHODIMP get_readOnly(VARIANT_BOOL* value) override { return self()->getAttrB("readonly", value); }
  // The third state of a check box, kept apart from checked. Setting one does not change the other
  // here.
  STDMETHODIMP put_indeterminate(VARIANT_BOOL value) override { return self()->putAttrB("indeterminate", value); }
  STDMETHODIMP get_indeterminate(VARIANT_BOOL* value) override { return self()->getAttrB("indeterminate", value); }
  STDMETHODIMP put_defaultChecked(VARIANT_BOOL value) override { return self()->putAttrB("defaultchecked", value); }
  STDMETHODIMP get_defaultChecked(VARIANT_BOOL* value) override { return self()->getAttrB("defaultchecked", value); }
  // Like value and defaultValue, checked and defaultChecked are now and at the start. A user's
  // click should alter only the first, or a reset could not restore the box.
  STDMETHODIMP put_checked(VARIANT_BOOL value) override { return self()->putAttrB("checked", value); }
  STDMETHODIMP get_checked(VARIANT_BOOL* value) override { return self()->getAttrB("checked", value); }
  STDMETHODIMP put_border(VARIANT value) override { return self()->putAttrV("border", value); }
  STDMETHODIMP get_border(VARIANT* value) override { return self()->getAttrV("border", value); }
  STDMETHODIMP put_vspace(long value) override { return self()->putAttrL("vspace", value); }
  STDMETHODIMP get_vspace(long* value) override { return self()->getAttrL("vspace", value); }
  STDMETHODIMP put_hspace(long value) override { return self()->putAttrL("hspace", value); }
  STDMETHODIMP get_hspace(long* value) override { return self()->getAttrL("hspace", value); }
  STDMETHODIMP put_alt(BSTR value) override { return self()->putAttrS("alt", value); }
  STDMETHODIMP get_alt(BSTR* value) override { return self()->getAttrS("alt", value); }
  STDMETHODIMP put_src(BSTR value) override { return self()->putAttrS("src", value); }
  STDMETHODIMP get_src(BSTR* value) override { return self()->getAttrS("src", value); }
  // The pixel size of a picture input, kept under the attribute keys. size, above, is another
  // measure and has its own key.
  STDMETHODIMP put_width(long value) override { return self()->putAttrL("width", value); }
  STDMETHODIMP get_width(long* value) override { return self()->getAttrL("width", value); }
  STDMETHODIMP put_height(long value) override { return self()->putAttrL("height", value); }
  STDMETHODIMP get_height(long* value) override { return self()->getAttrL("height", value); }
};

// A narrower view of an input for buttons. It has no setter for type, so a button cannot be turned
// into another kind of control through it. Members with the same signature as in HtmlInputElement
// share one override in a class that derives from both.
template <class Self, class Itf = IHTMLInputButtonElement>
struct HtmlInputButtonElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
  STDMETHODIMP put_value(BSTR value) override { return self()->putAttrS("value", value); }
  STDMETHODIMP get_value(BSTR* value) override { return self()->getAttrS("value", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  STDMETHODIMP put_status(VARIANT value) override { return self()->putAttrV("status", value); }
  STDMETHODIMP get_status(VARIANT* value) override { return self()->getAttrV("status", value); }
  STDMETHODIMP put_disabled(VARIANT_BOOL value) override { return self()->putAttrB("disabled", value); }
  STDMETHODIMP get_disabled(VARIANT_BOOL* value) override { return self()->getAttrB("disabled", value); }
  STDMETHODIMP get_form(IHTMLFormElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
};

// The text of a textarea lies between its tags, so unlike an input it has no value attribute in
// the markup. Self has to supply the first value, and defaultValue should be taken from the same
// content.
template <class Self, class Itf = IHTMLTextAreaElement>
struct HtmlTextAreaElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP get_type(BSTR* value) override { return self()->getAttrS("type", value); }
  STDMETHODIMP put_value(BSTR value) override { return self()->putAttrS("value", value); }
  STDMETHODIMP get_value(BSTR* value) override { return self()->getAttrS("value", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  STDMETHODIMP put_disabled(VARIANT_BOOL value) override { return self()->putAttrB("disabled", value); }
  STDMETHODIMP get_disabled(VARIANT_BOOL* value) override { return self()->getAttrB("disabled", value); }
  STDMETHODIMP put_defaultValue(BSTR value) override { return self()->putAttrS("defaultvalue", value); }
  STDMETHODIMP get_defaultValue(BSTR* value) override { return self()->getAttrS("defaultvalue", value); }
  STDMETHODIMP put_readOnly(VARIANT_BOOL value) override { return self()->putAttrB("readonly", value); }
  STDMETHODIMP get_readOnly(VARIANT_BOOL* value) override { return self()->getAttrB("readonly", value); }
  // Counts of lines and characters, so plain longs. How a missing attribute is answered is settled
  // in getAttrL.
  STDMETHODIMP put_rows(long value) override { return self()->putAttrL("rows", value); }
  STDMETHODIMP get_rows(long* value) override { return self()->getAttrL("rows", value); }
  STDMETHODIMP put_cols(long value) override { return self()->putAttrL("cols", value); }
  STDMETHODIMP get_cols(long* value) override { return self()->getAttrL("cols", value); }
  // Says how long lines are broken, as a word and not as a boolean, because it has more than two
  // settings.
  STDMETHODIMP put_wrap(BSTR value) override { return self()->putAttrS("wrap", value); }
  STDMETHODIMP get_wrap(BSTR* value) override { return self()->getAttrS("wrap", value); }
};

// Only the names and addresses of an embedded object. Nothing here creates it: writing classid or
// data passes a string to the helpers.
template <class Self, class Itf = IHTMLObjectElement>
struct HtmlObjectElement : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // A number in this facet, while the script, style and link elements give a string. A complete
  // object reads 4 in the numeric form, the value that HtmlDocument.h names for "complete".
  STDMETHODIMP get_readyState(long* value) override { return self()->getAttrL("readystate", value); }
  STDMETHODIMP put_classid(BSTR value) override { return self()->putAttrS("classid", value); }
  STDMETHODIMP get_classid(BSTR* value) override { return self()->getAttrS("classid", value); }
  STDMETHODIMP put_data(BSTR value) override { return self()->putAttrS("data", value); }
  STDMETHODIMP get_data(BSTR* value) override { return self()->getAttrS("data", value); }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
};

// The address of a window, whole and in parts. All members go through the attribute helpers, so
// Self decides that they mean the address shown and not an attribute of some element.
template <class Self, class Itf = IHTMLLocation>
struct HtmlLocation : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // In a browser, writing href goes to a new page. The default only hands the string over, so a
  // location object that is to navigate has to act in putAttrS or override the setter, and the
  // same holds for the parts below.
  STDMETHODIMP put_href(BSTR value) override { return self()->putAttrS("href", value); }
  STDMETHODIMP get_href(BSTR* value) override { return self()->getAttrS("href", value); }
  STDMETHODIMP put_protocol(BSTR value) override { return self()->putAttrS("protocol", value); }
  STDMETHODIMP get_protocol(BSTR* value) override { return self()->getAttrS("protocol", value); }
  STDMETHODIMP put_host(BSTR value) override { return self()->putAttrS("host", value); }
  STDMETHODIMP get_host(BSTR* value) override { return self()->getAttrS("host", value); }
  STDMETHODIMP put_hostname(BSTR value) override { return self()->putAttrS("hostname", value); }
  STDMETHODIMP get_hostname(BSTR* value) override { return self()->getAttrS("hostname", value); }
  STDMETHODIMP put_port(BSTR value) override { return self()->putAttrS("port", value); }
  STDMETHODIMP get_port(BSTR* value) override { return self()->getAttrS("port", value); }
  STDMETHODIMP put_pathname(BSTR value) override { return self()->putAttrS("pathname", value); }
  STDMETHODIMP get_pathname(BSTR* value) override { return self()->getAttrS("pathname", value); }
  STDMETHODIMP put_search(BSTR value) override { return self()->putAttrS("search", value); }
  STDMETHODIMP get_search(BSTR* value) override { return self()->getAttrS("search", value); }
  STDMETHODIMP put_hash(BSTR value) override { return self()->putAttrS("hash", value); }
  STDMETHODIMP get_hash(BSTR* value) override { return self()->getAttrS("hash", value); }
  // force asks for a load that goes past the cache. reload, replace and assign have no default
  // effect; replace differs from assign in that it leaves no new entry in the history.
  STDMETHODIMP reload(VARIANT_BOOL force) override { return E_NOTIMPL; }
  STDMETHODIMP replace(BSTR url) override { return E_NOTIMPL; }
  STDMETHODIMP assign(BSTR url) override { return E_NOTIMPL; }
  // A location used as a string should read as its href. The default refuses, so Self has to give
  // that answer for scripts that join it to text.
  STDMETHODIMP toString(BSTR* text) override { return E_NOTIMPL; }
};

// Frames come back as VARIANTs, as sheets do from HtmlStyleSheetsCollection, and the index may be
// a number or a frame's name. An override has to set both the type and a counted pointer in
// window.
template <class Self, class Itf = IHTMLFramesCollection2>
struct HtmlFramesCollection2 : Itf {
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP item(VARIANT* index, VARIANT* window) override { return E_NOTIMPL; }
  STDMETHODIMP get_length(long* value) override { return self()->getAttrL("length", value); }
};

// The window's values are few: status texts, name, opener and event handlers. The rest are other
// objects or actions on the host, such as timers, dialogs and scrolling, and those stay refused
// until Self takes them over.
template <class Self, class Itf = IHTMLWindow2>
struct HtmlWindow2 : Itf {
  // Not to be confused with get_self below: this is the C++ cast to the deriving class, while
  // get_self is the interface's property that gives a script the window itself.
  Self* self() { return static_cast<Self*>(this); }
  STDMETHODIMP get_frames(IHTMLFramesCollection2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_defaultStatus(BSTR value) override { return self()->putAttrS("defaultstatus", value); }
  STDMETHODIMP get_defaultStatus(BSTR* value) override { return self()->getAttrS("defaultstatus", value); }
  STDMETHODIMP put_status(BSTR value) override { return self()->putAttrS("status", value); }
  STDMETHODIMP get_status(BSTR* value) override { return self()->getAttrS("status", value); }
  // timerID is what clearTimeout later takes. It is not written when the default refuses, so there
  // is no timer to clear after a failure.
  STDMETHODIMP setTimeout(BSTR expression, long msec, VARIANT* language, long* timerID) override { return E_NOTIMPL; }
  STDMETHODIMP clearTimeout(long timerID) override { return E_NOTIMPL; }
  STDMETHODIMP alert(BSTR message) override { return E_NOTIMPL; }
  // An override has to write VARIANT_TRUE or VARIANT_FALSE into confirmed. prompt answers with a
  // VARIANT so that a cancelled dialog can be told from an empty text.
  STDMETHODIMP confirm(BSTR message, VARIANT_BOOL* confirmed) override { return E_NOTIMPL; }
  STDMETHODIMP prompt(BSTR message, BSTR defstr, VARIANT* text) override { return E_NOTIMPL; }
  STDMETHODIMP get_location(IHTMLLocation** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_name(BSTR value) override { return self()->putAttrS("name", value); }
  STDMETHODIMP get_name(BSTR* value) override { return self()->getAttrS("name", value); }
  // In a browser the top window is its own parent, so an override gives the window itself and not
  // null for it. Script loops that climb until parent equals the window depend on that.
  STDMETHODIMP get_parent(IHTMLWindow2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP close() override { return E_NOTIMPL; }
  // opener is a VARIANT that can be written, unlike parent, self and top, which are typed window
  // pointers with getters only. A window that nobody opened can thus hold an empty VARIANT here.
  STDMETHODIMP put_opener(VARIANT value) override { return self()->putAttrV("opener", value); }
  STDMETHODIMP get_opener(VARIANT* value) override { return self()->getAttrV("opener", value); }
  STDMETHODIMP get_self(IHTMLWindow2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_top(IHTMLWindow2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // window and self are two names for the same object in the DOM, so overrides of both should
  // return the same pointer for a script's comparison to hold.
  STDMETHODIMP get_window(IHTMLWindow2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP navigate(BSTR url) override { return E_NOTIMPL; }
  STDMETHODIMP put_onload(VARIANT value) override { return self()->putAttrV("onload", value); }
  STDMETHODIMP get_onload(VARIANT* value) override { return self()->getAttrV("onload", value); }
  STDMETHODIMP put_onunload(VARIANT value) override { return self()->putAttrV("onunload", value); }
  STDMETHODIMP get_onunload(VARIANT* value) override { return self()->getAttrV("onunload", value); }
  STDMETHODIMP put_onerror(VARIANT value) override { return self()->putAttrV("onerror", value); }
  STDMETHODIMP get_onerror(VARIANT* value) override { return self()->getAttrV("onerror", value); }
  STDMETHODIMP get_document(IHTMLDocument2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Gives the event being handled and is typed as IDispatch. DomDispatch.h lists window.event
  // among the script layer's members, which are asked before the interface members, so with such a
  // layer late-bound calls need not arrive here.
  STDMETHODIMP get_event(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP focus() override { return E_NOTIMPL; }
  STDMETHODIMP blur() override { return E_NOTIMPL; }
  STDMETHODIMP scroll(long x, long y) override { return E_NOTIMPL; }
  // Repeats until clearInterval is called with the id it gave. The parameters match setTimeout, so
  // an override of both can share one routine that takes a flag for repeating.
  STDMETHODIMP setInterval(BSTR expression, long msec, VARIANT* language, long* timerID) override { return E_NOTIMPL; }
  STDMETHODIMP clearInterval(long timerID) override { return E_NOTIMPL; }
  STDMETHODIMP execScript(BSTR code, BSTR language, VARIANT* result) override { return E_NOTIMPL; }
  STDMETHODIMP toString(BSTR* text) override { return E_NOTIMPL; }
  // scrollBy moves by a distance and scrollTo goes to a place, with the same two longs. scroll,
  // above, is the older name for going to a place.
  STDMETHODIMP scrollBy(long x, long y) override { return E_NOTIMPL; }
  STDMETHODIMP scrollTo(long x, long y) override { return E_NOTIMPL; }
  STDMETHODIMP get_external(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
};

// The document's texts and colours go to the attribute helpers; its collections, body, selection,
// window and sheets are objects that Self must provide. Loadable in HtmlDocument.cpp adds loading
// to such a document from outside, so nothing of that appears among these members.
template <class Self, class Itf = IHTMLDocument2>
struct HtmlDocument2 : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // The capital S belongs to the interface's spelling. It gives the object on which a host finds
  // the page's script functions, typed as IDispatch because their names are known only at run
  // time.
  STDMETHODIMP get_Script(IDispatch** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // The collections of a document are typed as IHTMLElementCollection. all, images, links, forms
  // and the others differ only in which elements they take in, so overrides can share one
  // collection class with a filter.
  STDMETHODIMP get_all(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Null with a success code would mean that the page has no body yet, as can happen during a
  // load. The default gives null with E_NOTIMPL, so a caller should look at the code as well as
  // the pointer.
  STDMETHODIMP get_body(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_activeElement(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_images(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_applets(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // In the DOM links holds the anchors and areas that have an href, while anchors, below, holds
  // the anchors that have a name. One element can be in both.
  STDMETHODIMP get_links(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_forms(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_anchors(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // The title is a value of the document in this facet. A title element has its text in
  // HtmlTitleElement, so Self has to join the two for a change in one to show in the other.
  STDMETHODIMP put_title(BSTR value) override { return self()->putAttrS("title", value); }
  STDMETHODIMP get_title(BSTR* value) override { return self()->getAttrS("title", value); }
  STDMETHODIMP get_scripts(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP put_designMode(BSTR value) override { return self()->putAttrS("designmode", value); }
  STDMETHODIMP get_designMode(BSTR* value) override { return self()->getAttrS("designmode", value); }
  STDMETHODIMP get_selection(IHTMLSelectionObject** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // The state as a word. HtmlDocument.cpp sets it to "loading" and later to "complete", and tells
  // its sinks with DISPID_READYSTATE each time.
  STDMETHODIMP get_readyState(BSTR* value) override { return self()->getAttrS("readystate", value); }
  // Returns the same collection type as the window's get_frames, so one collection object can
  // answer both.
  STDMETHODIMP get_frames(IHTMLFramesCollection2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_embeds(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP get_plugins(IHTMLElementCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // These colours are the document's names for what the body calls bgColor, text and link. The
  // keys differ in part, "fgcolor" against "text" for example, so the helpers of the two objects
  // do not meet by key alone.
  STDMETHODIMP put_bgColor(VARIANT value) override { return self()->putAttrV("bgcolor", value); }
  STDMETHODIMP get_bgColor(VARIANT* value) override { return self()->getAttrV("bgcolor", value); }
  STDMETHODIMP put_fgColor(VARIANT value) override { return self()->putAttrV("fgcolor", value); }
  STDMETHODIMP get_fgColor(VARIANT* value) override { return self()->getAttrV("fgcolor", value); }
  STDMETHODIMP put_linkColor(VARIANT value) override { return self()->putAttrV("linkcolor", value); }
  STDMETHODIMP get_linkColor(VARIANT* value) override { return self()->getAttrV("linkcolor", value); }
  STDMETHODIMP get_location(IHTMLLocation** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // referrer and lastModified come from the way the page was fetched, so they can be read but not
  // set.
  STDMETHODIMP get_referrer(BSTR* value) override { return self()->getAttrS("referrer", value); }
  STDMETHODIMP get_lastModified(BSTR* value) override { return self()->getAttrS("lastmodified", value); }
  // The property is written in capitals and its key in lowercase. By default setting it stores the
  // string and goes nowhere.
  STDMETHODIMP put_URL(BSTR value) override { return self()->putAttrS("url", value); }
  STDMETHODIMP get_URL(BSTR* value) override { return self()->getAttrS("url", value); }
  STDMETHODIMP put_domain(BSTR value) override { return self()->putAttrS("domain", value); }
  STDMETHODIMP get_domain(BSTR* value) override { return self()->getAttrS("domain", value); }
  // A cookie property is not symmetric in a browser: a write adds or changes one cookie, and a
  // read lists all that apply. A plain stored string would lose the earlier ones, so a document
  // with real cookies has to treat this pair specially.
  STDMETHODIMP put_cookie(BSTR value) override { return self()->putAttrS("cookie", value); }
  STDMETHODIMP get_cookie(BSTR* value) override { return self()->getAttrS("cookie", value); }
  // charset is the encoding in use and defaultCharset the one for pages that do not name any. They
  // have separate keys, and writing either does not decode the text again by default.
  STDMETHODIMP put_charset(BSTR value) override { return self()->putAttrS("charset", value); }
  STDMETHODIMP get_charset(BSTR* value) override { return self()->getAttrS("charset", value); }
  STDMETHODIMP put_defaultCharset(BSTR value) override { return self()->putAttrS("defaultcharset", value); }
  STDMETHODIMP get_defaultCharset(BSTR* value) override { return self()->getAttrS("defaultcharset", value); }
  STDMETHODIMP get_mimeType(BSTR* value) override { return self()->getAttrS("mimetype", value); }
  STDMETHODIMP get_fileSize(BSTR* value) override { return self()->getAttrS("filesize", value); }
  // The texts come in a SAFEARRAY, so one call can carry several pieces, as script calls of write
  // do. The array stays the caller's. writeln differs only in the line break it adds at the end.
  STDMETHODIMP write(SAFEARRAY* texts) override { return E_NOTIMPL; }
  STDMETHODIMP writeln(SAFEARRAY* texts) override { return E_NOTIMPL; }
  STDMETHODIMP close() override { return E_NOTIMPL; }
  STDMETHODIMP clear() override { return E_NOTIMPL; }
  // From the command family that HtmlTxtRange has in full, the document keeps these two. Here a
  // command applies to the current selection and not to a given range.
  STDMETHODIMP queryCommandSupported(BSTR command, VARIANT_BOOL* supported) override { return E_NOTIMPL; }
  STDMETHODIMP execCommand(BSTR command, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL* done) override { return E_NOTIMPL; }
  // The new element belongs to this document but is not in its tree until it is inserted. The
  // default creates nothing and leaves element unwritten.
  STDMETHODIMP createElement(BSTR tag, IHTMLElement** element) override { return E_NOTIMPL; }
  STDMETHODIMP elementFromPoint(long x, long y, IHTMLElement** element) override { return E_NOTIMPL; }
  STDMETHODIMP get_parentWindow(IHTMLWindow2** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Gives the list and createStyleSheet, below, adds to it. An override of that method has to put
  // the new sheet where this collection will find it.
  STDMETHODIMP get_styleSheets(IHTMLStyleSheetsCollection** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP toString(BSTR* text) override { return E_NOTIMPL; }
  STDMETHODIMP createStyleSheet(BSTR href, long index, IHTMLStyleSheet** sheet) override { return E_NOTIMPL; }
};

// A second interface of the same document with the lookups that walk the tree. No member here uses
// an attribute helper, so Self needs none for this facet and has to override every method it wants
// to answer.
template <class Self, class Itf = IHTMLDocument3>
struct HtmlDocument3 : Itf {
  Self* self() { return static_cast<Self*>(this); }
  // Gives the root element, the html tag, where get_body in HtmlDocument2 gives the body inside
  // it.
  STDMETHODIMP get_documentElement(IHTMLElement** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return E_NOTIMPL;
  }
  // Names may repeat, so the result is a collection, which can be empty. A search without a hit is
  // thus a success and differs from the refusal here.
  STDMETHODIMP getElementsByName(BSTR name, IHTMLElementCollection** elements) override { return E_NOTIMPL; }
  // An id should be unique, so one element is returned and not a list. An override has to write
  // null for an unknown id, since this default leaves element as it was.
  STDMETHODIMP getElementById(BSTR id, IHTMLElement** element) override { return E_NOTIMPL; }
  // Takes a tag and gives a collection like the method of the same signature in HtmlElement2, so
  // one search that starts from a given node can serve the document and its elements.
  STDMETHODIMP getElementsByTagName(BSTR tag, IHTMLElementCollection** elements) override { return E_NOTIMPL; }
};

}  // namespace tomelo::html::facets
