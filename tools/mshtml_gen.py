#!/usr/bin/env python3
# Writes the browser component's interface header (Platform/Html/MsHtml.h) and the attribute-backed default
# members (Platform/Html/HtmlFacets.h) from one list of interfaces. Run it after changing the list.
import os
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
I = []
def itf(name, iid, base, members):
    I.append((name, iid, base, members))
E = "98B5-11CF-BB82-00AA00BDCE0B"
def g(n): return "3050F%03X-%s" % (n, E)
# member kinds: ('s',name) BSTR prop; ('sr',name) read-only BSTR; ('v',name) VARIANT prop; ('vr',name) read-only VARIANT;
# ('l',name) long prop; ('lr',name); ('b',name) VARIANT_BOOL prop; ('br',name); ('o',name,type) read-only object; ('m', text) method
itf("IHTMLElementCollection", g(0x21F), "IDispatch", [
  ('m', "STDMETHOD(toString)(BSTR* text) PURE;"),
  ('m', "STDMETHOD(put_length)(long length) PURE;"),
  ('lr', "length"),
  ('m', "STDMETHOD(get__newEnum)(IUnknown** enumerator) PURE;"),
  ('m', "STDMETHOD(item)(VARIANT name, VARIANT index, IDispatch** item) PURE;"),
  ('m', "STDMETHOD(tags)(VARIANT tagName, IDispatch** collection) PURE;"),
])
EVENTS = ["onhelp","onclick","ondblclick","onkeydown","onkeyup","onkeypress","onmouseout","onmouseover","onmousemove","onmousedown","onmouseup","onselectstart","ondragstart","onbeforeupdate","onafterupdate","onerrorupdate","onrowexit","onrowenter","ondatasetchanged","ondataavailable","ondatasetcomplete","onfilterchange"]
el = [
  ('m', "STDMETHOD(setAttribute)(BSTR name, VARIANT value, LONG flags) PURE;"),
  ('m', "STDMETHOD(getAttribute)(BSTR name, LONG flags, VARIANT* value) PURE;"),
  ('m', "STDMETHOD(removeAttribute)(BSTR name, LONG flags, VARIANT_BOOL* removed) PURE;"),
  ('s', "className"), ('s', "id"), ('sr', "tagName"),
  ('o', "parentElement", "IHTMLElement"), ('o', "style", "IHTMLStyle"),
]
el += [('v', e) for e in EVENTS[:11]]
el += [('o', "document", "IDispatch"), ('s', "title"), ('s', "language"), ('v', "onselectstart"),
  ('m', "STDMETHOD(scrollIntoView)(VARIANT atTop) PURE;"),
  ('m', "STDMETHOD(contains)(IHTMLElement* child, VARIANT_BOOL* contained) PURE;"),
  ('lr', "sourceIndex"), ('vr', "recordNumber"), ('s', "lang"),
  ('lr', "offsetLeft"), ('lr', "offsetTop"), ('lr', "offsetWidth"), ('lr', "offsetHeight"), ('o', "offsetParent", "IHTMLElement"),
  ('s', "innerHTML"), ('s', "innerText"), ('s', "outerHTML"), ('s', "outerText"),
  ('m', "STDMETHOD(insertAdjacentHTML)(BSTR where, BSTR html) PURE;"),
  ('m', "STDMETHOD(insertAdjacentText)(BSTR where, BSTR text) PURE;"),
  ('o', "parentTextEdit", "IHTMLElement"), ('br', "isTextEdit"),
  ('m', "STDMETHOD(click)() PURE;"),
  ('o', "filters", "IDispatch"),
]
el += [('v', e) for e in EVENTS[12:]]
el += [('m', "STDMETHOD(toString)(BSTR* text) PURE;"), ('o', "children", "IDispatch"), ('o', "all", "IDispatch")]
# Each property once, at its first place.
seen=set(); el2=[]
for m in el:
    if m[0] != 'm' and m[1] in seen: continue
    if m[0] != 'm': seen.add(m[1])
    el2.append(m)
itf("IHTMLElement", g(0x1FF), "IDispatch", el2)
itf("IHTMLElement2", g(0x434), "IDispatch", [
  ('o', "currentStyle", "IHTMLCurrentStyle"),
  ('lr', "clientHeight"), ('lr', "clientWidth"), ('lr', "clientTop"), ('lr', "clientLeft"),
  ('lr', "scrollHeight"), ('lr', "scrollWidth"), ('l', "scrollTop"), ('l', "scrollLeft"),
  ('m', "STDMETHOD(getElementsByTagName)(BSTR tag, IHTMLElementCollection** elements) PURE;"),
])
itf("IHTMLTextContainer", g(0x230), "IDispatch", [
  ('m', "STDMETHOD(createControlRange)(IDispatch** range) PURE;"),
  ('lr', "scrollHeight"), ('lr', "scrollWidth"), ('l', "scrollTop"), ('l', "scrollLeft"), ('v', "onscroll"),
])
def style_members(ro=False):
    names = [("fontFamily",'s'),("fontStyle",'s'),("fontWeight",'s'),("fontSize",'v'),("font",'s'),("color",'v'),
      ("background",'s'),("backgroundColor",'v'),("backgroundImage",'s'),("textAlign",'s'),("textDecoration",'s'),
      ("border",'s'),("borderColor",'s'),("borderWidth",'s'),("borderStyle",'s'),("margin",'s'),("padding",'s'),
      ("width",'v'),("height",'v'),("top",'v'),("left",'v'),("display",'s'),("visibility",'s'),("position",'s'),
      ("zIndex",'v'),("overflow",'s'),("cursor",'s'),("clip",'s'),("filter",'s'),("whiteSpace",'s'),("lineHeight",'v')]
    out=[]
    for n,k in names:
        out.append((k+('r' if ro else ''), n))
    return out
itf("IHTMLStyle", g(0x25E), "IDispatch", style_members() + [
  ('s', "cssText"), ('l', "pixelTop"), ('l', "pixelLeft"), ('l', "pixelWidth"), ('l', "pixelHeight"),
  ('m', "STDMETHOD(setAttribute)(BSTR name, VARIANT value, LONG flags) PURE;"),
  ('m', "STDMETHOD(getAttribute)(BSTR name, LONG flags, VARIANT* value) PURE;"),
  ('m', "STDMETHOD(removeAttribute)(BSTR name, LONG flags, VARIANT_BOOL* removed) PURE;"),
  ('m', "STDMETHOD(toString)(BSTR* text) PURE;"),
])
itf("IHTMLRuleStyle", g(0x3CF), "IDispatch", style_members() + [('s', "cssText")])
itf("IHTMLCurrentStyle", g(0x3DB), "IDispatch", style_members(True) + [
  ('m', "STDMETHOD(getAttribute)(BSTR name, LONG flags, VARIANT* value) PURE;")])
itf("IHTMLStyleSheetRule", g(0x357), "IDispatch", [('s', "selectorText"), ('o', "style", "IHTMLRuleStyle"), ('br', "readOnly")])
itf("IHTMLStyleSheetRulesCollection", g(0x2E5), "IDispatch", [('lr', "length"),
  ('m', "STDMETHOD(item)(long index, IHTMLStyleSheetRule** rule) PURE;")])
itf("IHTMLStyleSheet", g(0x2E3), "IDispatch", [
  ('s', "title"), ('o', "parentStyleSheet", "IHTMLStyleSheet"), ('o', "owningElement", "IHTMLElement"),
  ('b', "disabled"), ('br', "readOnly"), ('o', "imports", "IDispatch"), ('s', "href"), ('sr', "type"), ('sr', "id"),
  ('m', "STDMETHOD(addImport)(BSTR url, long index, long* newIndex) PURE;"),
  ('m', "STDMETHOD(addRule)(BSTR selector, BSTR style, long index, long* newIndex) PURE;"),
  ('m', "STDMETHOD(removeImport)(long index) PURE;"),
  ('m', "STDMETHOD(removeRule)(long index) PURE;"),
  ('s', "media"), ('s', "cssText"), ('o', "rules", "IHTMLStyleSheetRulesCollection"),
])
itf("IHTMLStyleSheetsCollection", g(0x37E), "IDispatch", [('lr', "length"),
  ('m', "STDMETHOD(get__newEnum)(IUnknown** enumerator) PURE;"),
  ('m', "STDMETHOD(item)(VARIANT* index, VARIANT* sheet) PURE;")])
itf("IHTMLTxtRange", g(0x220), "IDispatch", [
  ('sr', "htmlText"), ('s', "text"),
  ('m', "STDMETHOD(parentElement)(IHTMLElement** parent) PURE;"),
  ('m', "STDMETHOD(duplicate)(IHTMLTxtRange** range) PURE;"),
  ('m', "STDMETHOD(inRange)(IHTMLTxtRange* range, VARIANT_BOOL* inside) PURE;"),
  ('m', "STDMETHOD(isEqual)(IHTMLTxtRange* range, VARIANT_BOOL* equal) PURE;"),
  ('m', "STDMETHOD(scrollIntoView)(VARIANT_BOOL start) PURE;"),
  ('m', "STDMETHOD(collapse)(VARIANT_BOOL start) PURE;"),
  ('m', "STDMETHOD(expand)(BSTR unit, VARIANT_BOOL* expanded) PURE;"),
  ('m', "STDMETHOD(move)(BSTR unit, long count, long* moved) PURE;"),
  ('m', "STDMETHOD(moveStart)(BSTR unit, long count, long* moved) PURE;"),
  ('m', "STDMETHOD(moveEnd)(BSTR unit, long count, long* moved) PURE;"),
  ('m', "STDMETHOD(select)() PURE;"),
  ('m', "STDMETHOD(pasteHTML)(BSTR html) PURE;"),
  ('m', "STDMETHOD(moveToElementText)(IHTMLElement* element) PURE;"),
  ('m', "STDMETHOD(setEndPoint)(BSTR how, IHTMLTxtRange* source) PURE;"),
  ('m', "STDMETHOD(compareEndPoints)(BSTR how, IHTMLTxtRange* source, long* result) PURE;"),
  ('m', "STDMETHOD(findText)(BSTR text, long count, long flags, VARIANT_BOOL* found) PURE;"),
  ('m', "STDMETHOD(moveToPoint)(long x, long y) PURE;"),
  ('m', "STDMETHOD(getBookmark)(BSTR* bookmark) PURE;"),
  ('m', "STDMETHOD(moveToBookmark)(BSTR bookmark, VARIANT_BOOL* moved) PURE;"),
  ('m', "STDMETHOD(queryCommandSupported)(BSTR command, VARIANT_BOOL* supported) PURE;"),
  ('m', "STDMETHOD(queryCommandEnabled)(BSTR command, VARIANT_BOOL* enabled) PURE;"),
  ('m', "STDMETHOD(queryCommandState)(BSTR command, VARIANT_BOOL* state) PURE;"),
  ('m', "STDMETHOD(queryCommandIndeterm)(BSTR command, VARIANT_BOOL* indeterminate) PURE;"),
  ('m', "STDMETHOD(queryCommandText)(BSTR command, BSTR* text) PURE;"),
  ('m', "STDMETHOD(queryCommandValue)(BSTR command, VARIANT* value) PURE;"),
  ('m', "STDMETHOD(execCommand)(BSTR command, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL* done) PURE;"),
  ('m', "STDMETHOD(execCommandShowHelp)(BSTR command, VARIANT_BOOL* done) PURE;"),
])
itf("IHTMLSelectionObject", g(0x25A), "IDispatch", [
  ('m', "STDMETHOD(createRange)(IDispatch** range) PURE;"),
  ('m', "STDMETHOD(empty)() PURE;"), ('m', "STDMETHOD(clear)() PURE;"), ('sr', "type")])
itf("IHTMLBodyElement", g(0x1D8), "IDispatch", [
  ('s', "background"), ('s', "bgProperties"), ('v', "leftMargin"), ('v', "topMargin"), ('v', "rightMargin"),
  ('v', "bottomMargin"), ('b', "noWrap"), ('v', "bgColor"), ('v', "text"), ('v', "link"), ('v', "vLink"), ('v', "aLink"),
  ('v', "onload"), ('v', "onunload"), ('s', "scroll"), ('v', "onselect"), ('v', "onbeforeunload"),
  ('m', "STDMETHOD(createTextRange)(IHTMLTxtRange** range) PURE;")])
itf("IHTMLTitleElement", g(0x322), "IDispatch", [('s', "text")])
itf("IHTMLScriptElement", g(0x28B), "IDispatch", [('s', "src"), ('s', "htmlFor"), ('s', "event"), ('s', "text"),
  ('b', "defer"), ('sr', "readyState"), ('v', "onerror"), ('s', "type")])
itf("IHTMLStyleElement", g(0x375), "IDispatch", [('s', "type"), ('sr', "readyState"), ('v', "onreadystatechange"),
  ('v', "onload"), ('v', "onerror"), ('o', "styleSheet", "IHTMLStyleSheet"), ('b', "disabled"), ('s', "media")])
itf("IHTMLCommentElement", g(0x20C), "IDispatch", [('s', "text"), ('l', "atomic")])
itf("IHTMLBaseElement", g(0x204), "IDispatch", [('s', "href"), ('s', "target")])
itf("IHTMLLinkElement", g(0x205), "IDispatch", [('s', "href"), ('s', "rel"), ('s', "rev"), ('s', "type"),
  ('sr', "readyState"), ('v', "onreadystatechange"), ('v', "onload"), ('v', "onerror"), ('o', "styleSheet", "IHTMLStyleSheet"),
  ('b', "disabled"), ('s', "media")])
itf("IHTMLMetaElement", g(0x203), "IDispatch", [('s', "httpEquiv"), ('s', "content"), ('s', "name"), ('s', "url"), ('s', "charset")])
itf("IHTMLBGsound", g(0x369), "IDispatch", [('s', "src"), ('v', "loop"), ('v', "volume"), ('v', "balance")])
itf("IHTMLBaseFontElement", g(0x202), "IDispatch", [('v', "color"), ('s', "face"), ('l', "size")])
itf("IHTMLFontElement", g(0x1D9), "IDispatch", [('v', "color"), ('s', "face"), ('v', "size")])
itf("IHTMLFrameSetElement", g(0x319), "IDispatch", [('s', "rows"), ('s', "cols"), ('v', "border"), ('v', "borderColor"),
  ('s', "frameBorder"), ('v', "frameSpacing"), ('s', "name"), ('v', "onload"), ('v', "onunload"), ('v', "onbeforeunload")])
itf("IHTMLFrameBase", g(0x311), "IDispatch", [('s', "src"), ('s', "name"), ('v', "border"), ('s', "frameBorder"),
  ('v', "frameSpacing"), ('v', "marginWidth"), ('v', "marginHeight"), ('b', "noResize"), ('s', "scrolling")])
itf("IHTMLFrameElement", g(0x313), "IDispatch", [('v', "borderColor")])
itf("IHTMLIFrameElement", g(0x315), "IDispatch", [('l', "vspace"), ('l', "hspace"), ('s', "align")])
itf("IHTMLImgElement", g(0x240), "IDispatch", [('b', "isMap"), ('s', "useMap"), ('sr', "mimeType"), ('sr', "fileSize"),
  ('l', "vspace"), ('l', "hspace"), ('s', "alt"), ('s', "src"), ('s', "lowsrc"), ('v', "border"),
  ('br', "complete"), ('s', "name"), ('l', "width"), ('l', "height"), ('s', "align")])
itf("IHTMLAreaElement", g(0x265), "IDispatch", [('s', "shape"), ('s', "coords"), ('s', "href"), ('s', "target"),
  ('s', "alt"), ('b', "noHref"), ('s', "host"), ('s', "hostname"), ('s', "pathname"), ('s', "port"), ('s', "protocol"),
  ('s', "search"), ('s', "hash")])
itf("IHTMLAnchorElement", g(0x1DA), "IDispatch", [('s', "href"), ('s', "target"), ('s', "rel"), ('s', "rev"), ('s', "urn"),
  ('s', "Methods"), ('s', "name"), ('s', "host"), ('s', "hostname"), ('s', "pathname"), ('s', "port"), ('s', "protocol"),
  ('s', "search"), ('s', "hash"), ('sr', "protocolLong"), ('sr', "mimeType"), ('sr', "nameProp")])
itf("IHTMLFormElement", g(0x1F7), "IDispatch", [('s', "action"), ('s', "dir"), ('s', "encoding"), ('s', "method"),
  ('o', "elements", "IDispatch"), ('s', "target"), ('s', "name"), ('v', "onsubmit"), ('v', "onreset"),
  ('m', "STDMETHOD(submit)() PURE;"), ('m', "STDMETHOD(reset)() PURE;"), ('l', "length"),
  ('m', "STDMETHOD(item)(VARIANT name, VARIANT index, IDispatch** item) PURE;"),
  ('m', "STDMETHOD(tags)(VARIANT tagName, IDispatch** collection) PURE;")])
itf("IHTMLInputElement", g(0x5D2), "IDispatch", [('s', "type"), ('s', "value"), ('s', "name"), ('b', "status"),
  ('b', "disabled"), ('o', "form", "IHTMLFormElement"), ('l', "size"), ('l', "maxLength"),
  ('m', "STDMETHOD(select)() PURE;"), ('s', "defaultValue"), ('b', "readOnly"), ('b', "indeterminate"),
  ('b', "defaultChecked"), ('b', "checked"), ('v', "border"), ('l', "vspace"), ('l', "hspace"), ('s', "alt"), ('s', "src"),
  ('l', "width"), ('l', "height")])
itf("IHTMLInputButtonElement", g(0x2B2), "IDispatch", [('sr', "type"), ('s', "value"), ('s', "name"), ('v', "status"),
  ('b', "disabled"), ('o', "form", "IHTMLFormElement")])
itf("IHTMLTextAreaElement", g(0x2AA), "IDispatch", [('sr', "type"), ('s', "value"), ('s', "name"), ('b', "disabled"),
  ('s', "defaultValue"), ('b', "readOnly"), ('l', "rows"), ('l', "cols"), ('s', "wrap")])
itf("IHTMLObjectElement", g(0x24F), "IDispatch", [('lr', "readyState"), ('s', "classid"), ('s', "data"), ('s', "name")])
itf("IHTMLLocation", "163BB1E0-6E00-11CF-837A-48DC04C10000", "IDispatch", [('s', "href"), ('s', "protocol"), ('s', "host"),
  ('s', "hostname"), ('s', "port"), ('s', "pathname"), ('s', "search"), ('s', "hash"),
  ('m', "STDMETHOD(reload)(VARIANT_BOOL force) PURE;"), ('m', "STDMETHOD(replace)(BSTR url) PURE;"),
  ('m', "STDMETHOD(assign)(BSTR url) PURE;"), ('m', "STDMETHOD(toString)(BSTR* text) PURE;")])
itf("IHTMLFramesCollection2", "332C4426-26CB-11D0-B483-00C04FD90119", "IDispatch", [
  ('m', "STDMETHOD(item)(VARIANT* index, VARIANT* window) PURE;"), ('lr', "length")])
itf("IHTMLWindow2", "332C4427-26CB-11D0-B483-00C04FD90119", "IHTMLFramesCollection2", [
  ('o', "frames", "IHTMLFramesCollection2"), ('s', "defaultStatus"), ('s', "status"),
  ('m', "STDMETHOD(setTimeout)(BSTR expression, long msec, VARIANT* language, long* timerID) PURE;"),
  ('m', "STDMETHOD(clearTimeout)(long timerID) PURE;"),
  ('m', "STDMETHOD(alert)(BSTR message) PURE;"),
  ('m', "STDMETHOD(confirm)(BSTR message, VARIANT_BOOL* confirmed) PURE;"),
  ('m', "STDMETHOD(prompt)(BSTR message, BSTR defstr, VARIANT* text) PURE;"),
  ('o', "location", "IHTMLLocation"), ('s', "name"), ('o', "parent", "IHTMLWindow2"),
  ('m', "STDMETHOD(close)() PURE;"), ('v', "opener"), ('o', "self", "IHTMLWindow2"), ('o', "top", "IHTMLWindow2"),
  ('o', "window", "IHTMLWindow2"),
  ('m', "STDMETHOD(navigate)(BSTR url) PURE;"),
  ('v', "onload"), ('v', "onunload"), ('v', "onerror"),
  ('o', "document", "IHTMLDocument2"), ('o', "event", "IDispatch"),
  ('m', "STDMETHOD(focus)() PURE;"), ('m', "STDMETHOD(blur)() PURE;"),
  ('m', "STDMETHOD(scroll)(long x, long y) PURE;"),
  ('m', "STDMETHOD(setInterval)(BSTR expression, long msec, VARIANT* language, long* timerID) PURE;"),
  ('m', "STDMETHOD(clearInterval)(long timerID) PURE;"),
  ('m', "STDMETHOD(execScript)(BSTR code, BSTR language, VARIANT* result) PURE;"),
  ('m', "STDMETHOD(toString)(BSTR* text) PURE;"),
  ('m', "STDMETHOD(scrollBy)(long x, long y) PURE;"),
  ('m', "STDMETHOD(scrollTo)(long x, long y) PURE;"),
  ('o', "external", "IDispatch"),
])
itf("IHTMLDocument2", "332C4425-26CB-11D0-B483-00C04FD90119", "IDispatch", [
  ('o', "Script", "IDispatch"), ('o', "all", "IHTMLElementCollection"), ('o', "body", "IHTMLElement"),
  ('o', "activeElement", "IHTMLElement"), ('o', "images", "IHTMLElementCollection"),
  ('o', "applets", "IHTMLElementCollection"), ('o', "links", "IHTMLElementCollection"),
  ('o', "forms", "IHTMLElementCollection"), ('o', "anchors", "IHTMLElementCollection"), ('s', "title"),
  ('o', "scripts", "IHTMLElementCollection"), ('s', "designMode"), ('o', "selection", "IHTMLSelectionObject"),
  ('sr', "readyState"), ('o', "frames", "IHTMLFramesCollection2"), ('o', "embeds", "IHTMLElementCollection"),
  ('o', "plugins", "IHTMLElementCollection"), ('v', "bgColor"), ('v', "fgColor"), ('v', "linkColor"),
  ('o', "location", "IHTMLLocation"), ('sr', "referrer"), ('sr', "lastModified"), ('s', "URL"), ('s', "domain"),
  ('s', "cookie"), ('s', "charset"), ('s', "defaultCharset"), ('sr', "mimeType"), ('sr', "fileSize"),
  ('m', "STDMETHOD(write)(SAFEARRAY* texts) PURE;"),
  ('m', "STDMETHOD(writeln)(SAFEARRAY* texts) PURE;"),
  ('m', "STDMETHOD(close)() PURE;"),
  ('m', "STDMETHOD(clear)() PURE;"),
  ('m', "STDMETHOD(queryCommandSupported)(BSTR command, VARIANT_BOOL* supported) PURE;"),
  ('m', "STDMETHOD(execCommand)(BSTR command, VARIANT_BOOL showUI, VARIANT value, VARIANT_BOOL* done) PURE;"),
  ('m', "STDMETHOD(createElement)(BSTR tag, IHTMLElement** element) PURE;"),
  ('m', "STDMETHOD(elementFromPoint)(long x, long y, IHTMLElement** element) PURE;"),
  ('o', "parentWindow", "IHTMLWindow2"), ('o', "styleSheets", "IHTMLStyleSheetsCollection"),
  ('m', "STDMETHOD(toString)(BSTR* text) PURE;"),
  ('m', "STDMETHOD(createStyleSheet)(BSTR href, long index, IHTMLStyleSheet** sheet) PURE;"),
])
itf("IHTMLDocument3", g(0x485), "IDispatch", [
  ('o', "documentElement", "IHTMLElement"),
  ('m', "STDMETHOD(getElementsByName)(BSTR name, IHTMLElementCollection** elements) PURE;"),
  ('m', "STDMETHOD(getElementById)(BSTR id, IHTMLElement** element) PURE;"),
  ('m', "STDMETHOD(getElementsByTagName)(BSTR tag, IHTMLElementCollection** elements) PURE;"),
])

out = ["// The browser component's document object model as the program calls it: the HTML document, window,",
"// element, style, style-sheet, collection and text-range interfaces, with their members in interface order.",
"// Every string property answers a null BSTR where the attribute behind it is not set.",
"// Written by tools/mshtml_gen.py; change the list there.",
"#pragma once", "", '#include "Platform/Com/Dispatch.h"', '#include "Platform/Com/SafeArray.h"', ""]
for n,_,_,_ in I: out.append("struct %s;" % n)
out.append("")
TYPES = {'s': 'BSTR', 'v': 'VARIANT', 'l': 'long', 'b': 'VARIANT_BOOL'}
for n, iid, base, members in I:
    out.append('TOMELO_INTERFACE_IID(%s, "%s");' % (n, iid))
    out.append("struct %s : %s {" % (n, base))
    for m in members:
        k = m[0]
        if k == 'm': out.append("  " + m[1]); continue
        name = m[1]
        if k == 'o':
            out.append("  STDMETHOD(get_%s)(%s** value) PURE;" % (name, m[2])); continue
        t = TYPES[k[0]]
        if not k.endswith('r'):
            out.append("  STDMETHOD(put_%s)(%s value) PURE;" % (name, t))
        out.append("  STDMETHOD(get_%s)(%s* value) PURE;" % (name, t))
    out.append("};")
    out.append("")
open(os.path.join(ROOT, "Platform/Html/MsHtml.h"), "w").write("\n".join(out))

# ---- Implementation mixins: every member answered from attributes or style properties, or E_NOTIMPL ----
import re
STYLE_ITFS = {"IHTMLStyle", "IHTMLRuleStyle", "IHTMLCurrentStyle"}
SPECIAL = {"className": "class", "htmlFor": "for", "httpEquiv": "http-equiv"}
def attr_name(n): return SPECIAL.get(n, n.lower())
def css_name(n):
    if n.startswith("pixel"): n = n[5:].lower()
    return re.sub(r'([A-Z])', lambda m: '-' + m.group(1).lower(), n)
KIND = {'s': 'S', 'v': 'V', 'l': 'L', 'b': 'B'}
impl = ["// Default members of the DOM interfaces: attribute-backed properties and E_NOTIMPL for the rest; the",
"// objects of HtmlObjects.cpp override what needs more than an attribute. Written by tools/mshtml_gen.py.",
"#pragma once", "", '#include "Platform/Html/MsHtml.h"', "", "namespace tomelo::html::facets {", ""]
for n, iid, base, members in I:
    style = n in STYLE_ITFS
    impl.append("template <class Self, class Itf = %s>" % n)
    impl.append("struct %s : Itf {" % n.replace("IHTML", "Html"))
    impl.append("  Self* self() { return static_cast<Self*>(this); }")
    for m in members:
        k = m[0]
        if k == 'm':
            sig = m[1].replace("STDMETHOD(", "").replace(") PURE;", "")
            name, args = sig.split(")(", 1) if ")(" in sig else (sig.split("(")[0], sig.split("(",1)[1])
            impl.append("  STDMETHODIMP %s(%s) override { return E_NOTIMPL; }" % (name, args))
            continue
        name = m[1]
        if k == 'o':
            impl.append("  STDMETHODIMP get_%s(%s** value) override {" % (name, m[2]))
            impl.append("    if (!value) return E_POINTER;")
            impl.append("    *value = nullptr;")
            impl.append("    return E_NOTIMPL;")
            impl.append("  }")
            continue
        t = TYPES[k[0]]
        key = css_name(name) if style else attr_name(name)
        helper = ("Style" if style else "Attr") + ("Px" if style and name.startswith("pixel") else "") + KIND[k[0]]
        if not k.endswith('r'):
            impl.append('  STDMETHODIMP put_%s(%s value) override { return self()->put%s("%s", value); }' % (name, t, helper, key))
        impl.append('  STDMETHODIMP get_%s(%s* value) override { return self()->get%s("%s", value); }' % (name, t, helper, key))
    impl.append("};")
    impl.append("")
impl.append("}  // namespace tomelo::html::facets")
impl.append("")
open(os.path.join(ROOT, "Platform/Html/HtmlFacets.h"), "w").write("\n".join(impl))
