// The attribute builders of the rebuilt start tags and the URL form of BASE and LINK hrefs.
#include "Dom/DomAttributes.h"

#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"

namespace {

// Builds the attribute text of a start tag from the live DOM. Each public function checks that the
// element is of its kind, by interface or by tag name, then appends the common attributes and
// after them those of the kind. The item templates take a pointer to a getter, decide by the kind
// of value whether it is written, and hand it to addValue, which quotes it. The order of the calls
// is the order of the attributes in the text. An element of another kind gives S_FALSE.
template <class I>
using GetBstr = HRESULT (STDMETHODCALLTYPE I::*)(BSTR*);
template <class I>
using GetVariant = HRESULT (STDMETHODCALLTYPE I::*)(VARIANT*);
template <class I>
using GetLong = HRESULT (STDMETHODCALLTYPE I::*)(long*);
template <class I>
using GetBool = HRESULT (STDMETHODCALLTYPE I::*)(VARIANT_BOOL*);

// A value inside double quotes: a quotation mark would end it early and let the rest of the value stand
// as attributes of its own, so the two characters that matter there are written as references, which
// a parser reads back as the DOM's value.
CString quotedValue(const CString& value) {
  CString out(value);
  // The ampersand must go first: a"b becomes a&quot;b, but in the reverse order the new reference
  // would be escaped again into a&amp;quot;b.
  if (out.Find('&') >= 0) out.Replace("&", "&amp;");
  if (out.Find('"') >= 0) out.Replace("\"", "&quot;");
  return out;
}

// Each piece ends with a blank, so pieces are appended one after another without a separator: id
// and x give id="x" and a blank.
void addValue(CString& text, const char* name, const CString& value) {
  text += name;
  text += "=\"";
  text += quotedValue(value);
  text += "\" ";
}

CString decimal(long n) {
  CString s;
  // The cast makes the argument match %d where long is wider than int.
  s.Format("%d", static_cast<int>(n));
  return s;
}

// S: a string that came back, whatever the call answered (an empty one too).
template <class I>
void itemS(CString& text, I* object, const char* name, GetBstr<I> get) {
  // The holder starts null, so a getter that sets nothing writes nothing, while an allocated empty
  // string still gives name="".
  CComBSTR value;
  (object->*get)(&value);
  if (value.m_str) addValue(text, name, narrowText(value));
}

// S!: a string from a call that succeeded.
template <class I>
void itemSChecked(CString& text, I* object, const char* name, GetBstr<I> get) {
  // Unlike itemS, a string left behind by a failed call is dropped.
  CComBSTR value;
  if (SUCCEEDED((object->*get)(&value)) && value.m_str) addValue(text, name, narrowText(value));
}

// U: as S, the value in its normal URL form.
template <class I>
void itemU(CString& text, I* object, const char* name, GetBstr<I> get) {
  CComBSTR value;
  (object->*get)(&value);
  if (value.m_str) addValue(text, name, NormalizeAttributeUrl(narrowText(value)));
}

// The type is tested first because bstrVal is meaningful only for VT_BSTR. A null string has
// length 0 and counts as empty.
bool nonEmptyText(const VARIANT& v) { return v.vt == VT_BSTR && SysStringLen(v.bstrVal) > 0; }

// V: a non-empty text; a handler held as a function object is not written.
void addVariantText(CString& text, const char* name, HRESULT hr, const VARIANT& value) {
  if (SUCCEEDED(hr) && nonEmptyText(value)) addValue(text, name, narrowText(value.bstrVal));
}

template <class I>
void itemV(CString& text, I* object, const char* name, GetVariant<I> get) {
  // The holder starts empty and clears itself on return, which also releases a handler that came
  // back as an object.
  CComVariant value;
  HRESULT hr = (object->*get)(&value);
  addVariantText(text, name, hr, value);
}

// N4 and NU: a non-empty text, or a number of the one type the kind takes (VT_I4 or VT_UINT).
template <class I>
void itemNumber(CString& text, I* object, const char* name, GetVariant<I> get, VARTYPE numberType) {
  CComVariant value;
  HRESULT hr = (object->*get)(&value);
  if (FAILED(hr)) return;
  // A number of the other type is left out: a VT_I4 of 5 is written by itemN4 but not by itemNU.
  // An empty text matches no branch. The unsigned value goes through int, so 4294967295 is written
  // as -1.
  if (nonEmptyText(value))
    addValue(text, name, narrowText(value.bstrVal));
  else if (value.vt == VT_I4 && numberType == VT_I4)
    addValue(text, name, decimal(value.lVal));
  else if (value.vt == VT_UINT && numberType == VT_UINT)
    addValue(text, name, decimal(static_cast<long>(static_cast<int>(value.uintVal))));
}

template <class I>
void itemN4(CString& text, I* object, const char* name, GetVariant<I> get) {
  itemNumber(text, object, name, get, VT_I4);
}

template <class I>
void itemNU(CString& text, I* object, const char* name, GetVariant<I> get) {
  itemNumber(text, object, name, get, VT_UINT);
}

// L: any number a call gives, so always written.
template <class I>
void itemL(CString& text, I* object, const char* name, GetLong<I> get) {
  // Zero is written like any other number; only a failed call leaves the attribute out.
  long value = 0;
  if (SUCCEEDED((object->*get)(&value))) addValue(text, name, decimal(value));
}

// F: the flag word (with its blank) when the property is VARIANT_TRUE.
template <class I>
void itemF(CString& text, I* object, const char* word, GetBool<I> get) {
  // The word carries its own trailing blank, as in "DEFER ", because it does not pass through
  // addValue.
  VARIANT_BOOL value = VARIANT_FALSE;
  if (SUCCEEDED((object->*get)(&value)) && value == VARIANT_TRUE) text += word;
}

// Pairs an attribute name with its getter, so one loop can write every common event.
struct EventItem {
  const char* name;
  GetVariant<IHTMLElement> get;
};

// Rows are written in this order. Only getters of IHTMLElement fit here; events such as onload
// come from the interface of the kind and are written by its own item function.
const EventItem kEventItems[] = {
    {"onhelp", &IHTMLElement::get_onhelp},
    {"onclick", &IHTMLElement::get_onclick},
    {"ondblclick", &IHTMLElement::get_ondblclick},
    {"onkeydown", &IHTMLElement::get_onkeydown},
    {"onkeyup", &IHTMLElement::get_onkeyup},
    {"onkeypress", &IHTMLElement::get_onkeypress},
    {"onmouseout", &IHTMLElement::get_onmouseout},
    {"onmouseover", &IHTMLElement::get_onmouseover},
    {"onmousemove", &IHTMLElement::get_onmousemove},
    {"onmousedown", &IHTMLElement::get_onmousedown},
    {"onmouseup", &IHTMLElement::get_onmouseup},
    {"onselectstart", &IHTMLElement::get_onselectstart},
    {"ondragstart", &IHTMLElement::get_ondragstart},
    {"onbeforeupdate", &IHTMLElement::get_onbeforeupdate},
    {"onafterupdate", &IHTMLElement::get_onafterupdate},
    {"onerrorupdate", &IHTMLElement::get_onerrorupdate},
    {"onrowexit", &IHTMLElement::get_onrowexit},
    {"onrowenter", &IHTMLElement::get_onrowenter},
    {"ondatasetchanged", &IHTMLElement::get_ondatasetchanged},
    {"ondataavailable", &IHTMLElement::get_ondataavailable},
    {"ondatasetcomplete", &IHTMLElement::get_ondatasetcomplete},
    {"onfilterchange", &IHTMLElement::get_onfilterchange},
};

// The comparison is case-sensitive and relies on the DOM giving the names of HTML elements in
// upper case.
bool hasTagName(IHTMLElement* element, const char* tag) {
  CComBSTR name;
  return element && SUCCEEDED(element->get_tagName(&name)) && narrowText(name) == tag;
}

// The common text of an element whose interface of its kind was found.
template <class I>
HRESULT withKind(IHTMLElement* element, CString& text, void (*kindItems)(I*, CString&)) {
  // Emptied before the test, so an element of another kind leaves no text from an earlier call;
  // FormatCommonAttributes itself only appends.
  text.Empty();
  CComQIPtr<I> kind(element);
  if (!kind) return S_FALSE;
  HRESULT hr = FormatCommonAttributes(element, text);
  // The items of the kind are appended whatever the common part answered, and its result is what
  // the caller gets. A null function means the kind adds nothing of its own.
  if (kindItems) kindItems(kind, text);
  return hr;
}

// For elements told apart by their tag name instead of an interface of their kind; they get the
// common attributes only.
HRESULT commonOfTag(IHTMLElement* element, CString& text, const char* tag) {
  text.Empty();
  if (!hasTagName(element, tag)) return S_FALSE;
  return FormatCommonAttributes(element, text);
}

void scriptItems(IHTMLScriptElement* script, CString& text) {
  // src as the attribute stands: the property would give it resolved.
  CComQIPtr<IHTMLElement> element(script);
  if (element) {
    // Goes through addVariantText, so an inline script with a missing or empty src gets no src
    // attribute; itemS would write an empty one.
    CComVariant src;
    CComBSTR name("SRC");
    HRESULT hr = element->getAttribute(name, 0, &src);
    addVariantText(text, "src", hr, src);
  }
  itemS(text, script, "for", &IHTMLScriptElement::get_htmlFor);
  itemS(text, script, "event", &IHTMLScriptElement::get_event);
  itemF(text, script, "DEFER ", &IHTMLScriptElement::get_defer);
  itemV(text, script, "onerror", &IHTMLScriptElement::get_onerror);
  itemS(text, script, "type", &IHTMLScriptElement::get_type);
}

void styleItems(IHTMLStyleElement* style, CString& text) {
  itemF(text, style, "DISABLED ", &IHTMLStyleElement::get_disabled);
  itemS(text, style, "media", &IHTMLStyleElement::get_media);
  itemS(text, style, "type", &IHTMLStyleElement::get_type);
  itemV(text, style, "onreadystatechange", &IHTMLStyleElement::get_onreadystatechange);
  itemV(text, style, "onload", &IHTMLStyleElement::get_onload);
  itemV(text, style, "onerror", &IHTMLStyleElement::get_onerror);
}

void baseItems(IHTMLBaseElement* base, CString& text) {
  // Only the href of BASE and LINK is put in normal URL form; other addresses, such as the src of
  // a sound or a frame, are written as they were given.
  itemU(text, base, "href", &IHTMLBaseElement::get_href);
  itemS(text, base, "target", &IHTMLBaseElement::get_target);
}

void linkItems(IHTMLLinkElement* link, CString& text) {
  itemF(text, link, "DISABLED ", &IHTMLLinkElement::get_disabled);
  itemU(text, link, "href", &IHTMLLinkElement::get_href);
  itemS(text, link, "media", &IHTMLLinkElement::get_media);
  itemS(text, link, "rel", &IHTMLLinkElement::get_rel);
  itemS(text, link, "rev", &IHTMLLinkElement::get_rev);
  itemS(text, link, "type", &IHTMLLinkElement::get_type);
  itemV(text, link, "onreadystatechange", &IHTMLLinkElement::get_onreadystatechange);
  itemV(text, link, "onload", &IHTMLLinkElement::get_onload);
  itemV(text, link, "onerror", &IHTMLLinkElement::get_onerror);
}

void bgSoundItems(IHTMLBGsound* sound, CString& text) {
  // The variant properties are left out when they hold neither text nor a VT_I4, whereas src
  // follows the looser rule of itemS.
  itemN4(text, sound, "balance", &IHTMLBGsound::get_balance);
  itemN4(text, sound, "loop", &IHTMLBGsound::get_loop);
  itemS(text, sound, "src", &IHTMLBGsound::get_src);
  itemN4(text, sound, "volume", &IHTMLBGsound::get_volume);
}

void baseFontItems(IHTMLBaseFontElement* font, CString& text) {
  itemN4(text, font, "color", &IHTMLBaseFontElement::get_color);
  itemS(text, font, "face", &IHTMLBaseFontElement::get_face);
  // A plain long cannot say that it is unset, so size appears whenever the call succeeds.
  itemL(text, font, "size", &IHTMLBaseFontElement::get_size);
}

void metaItems(IHTMLMetaElement* meta, CString& text) {
  itemS(text, meta, "name", &IHTMLMetaElement::get_name);
  // An empty but allocated content is kept as content="", so the attribute does not vanish from
  // the rebuilt tag.
  itemS(text, meta, "content", &IHTMLMetaElement::get_content);
  itemS(text, meta, "http-equiv", &IHTMLMetaElement::get_httpEquiv);
}

void frameSetItems(IHTMLFrameSetElement* frameset, CString& text) {
  itemS(text, frameset, "rows", &IHTMLFrameSetElement::get_rows);
  itemS(text, frameset, "cols", &IHTMLFrameSetElement::get_cols);
  itemNU(text, frameset, "border", &IHTMLFrameSetElement::get_border);
  itemNU(text, frameset, "bordercolor", &IHTMLFrameSetElement::get_borderColor);
  itemS(text, frameset, "frameborder", &IHTMLFrameSetElement::get_frameBorder);
  itemNU(text, frameset, "framespacing", &IHTMLFrameSetElement::get_frameSpacing);
  itemS(text, frameset, "name", &IHTMLFrameSetElement::get_name);
  // These three handlers are read from the frameset's own interface, as the common event table
  // does not hold them.
  itemV(text, frameset, "onload", &IHTMLFrameSetElement::get_onload);
  itemV(text, frameset, "onunload", &IHTMLFrameSetElement::get_onunload);
  itemV(text, frameset, "onbeforeunload", &IHTMLFrameSetElement::get_onbeforeunload);
}

// The visitor's src when it answers S_OK (a null one is an empty value); otherwise the frame's own.
void frameSrcItem(IHTMLElement* element, IHTMLFrameBase* frame, CString& text, const TFrameSrcSource& source) {
  if (source.visitor) {
    // Starts null so that it can be freed whatever the visitor answers; the text is copied into
    // given before that.
    BSTR src = nullptr;
    HRESULT hr = source.visitor->GetFrameSrc(element, &src, source.param);
    CString given = narrowText(src);
    SysFreeString(src);
    // Compared with S_OK itself, because S_FALSE also counts as success but must fall through to
    // the frame's own src.
    if (hr == S_OK) {
      addValue(text, "src", given);
      return;
    }
  }
  itemS(text, frame, "src", &IHTMLFrameBase::get_src);
}

// Shared by FRAME and IFRAME. The src is not among these items because frameSrcItem has already
// written it.
void frameBaseItems(IHTMLFrameBase* frame, CString& text) {
  itemS(text, frame, "name", &IHTMLFrameBase::get_name);
  itemNU(text, frame, "border", &IHTMLFrameBase::get_border);
  itemS(text, frame, "frameborder", &IHTMLFrameBase::get_frameBorder);
  itemNU(text, frame, "framespacing", &IHTMLFrameBase::get_frameSpacing);
  itemNU(text, frame, "marginwidth", &IHTMLFrameBase::get_marginWidth);
  itemNU(text, frame, "marginheight", &IHTMLFrameBase::get_marginHeight);
  itemF(text, frame, "NORESIZE ", &IHTMLFrameBase::get_noResize);
  itemSChecked(text, frame, "scrolling", &IHTMLFrameBase::get_scrolling);
}

}  // namespace

// The length comes from the BSTR, so an embedded null character does not end the conversion. Null
// and empty both give an empty string, which is why itemS tests the pointer before calling this.
CString narrowText(BSTR text) { return text ? CString(text, static_cast<int>(SysStringLen(text))) : CString(); }

HRESULT FormatCommonAttributes(IHTMLElement* element, CString& text) {
  // The query covers a null element too. Below, the raw pointer html.p is passed because the
  // templates deduce the interface from a plain pointer, not from the smart one.
  CComQIPtr<IHTMLElement> html(element);
  if (!html) return S_FALSE;
  itemS(text, html.p, "class", &IHTMLElement::get_className);
  itemS(text, html.p, "id", &IHTMLElement::get_id);
  CComPtr<IHTMLStyle> style;
  // The style text sits on a separate object; when that cannot be had, only this attribute is
  // missing and the rest follow.
  if (SUCCEEDED(html->get_style(&style)) && style) itemS(text, style.p, "style", &IHTMLStyle::get_cssText);
  itemS(text, html.p, "title", &IHTMLElement::get_title);
  itemS(text, html.p, "lang", &IHTMLElement::get_lang);
  itemS(text, html.p, "language", &IHTMLElement::get_language);
  FormatEventAttributes(html, text);
  return S_OK;
}

HRESULT FormatEventAttributes(IHTMLElement* element, CString& text) {
  if (!element) return S_FALSE;
  // The answer is S_OK even when no handler was written, so it says nothing about whether text
  // grew.
  for (const EventItem& item : kEventItems) itemV(text, element, item.name, item.get);
  return S_OK;
}

HRESULT FormatHtmlAttributes(IHTMLElement* element, CString& text) { return commonOfTag(element, text, "HTML"); }

HRESULT FormatHeadAttributes(IHTMLElement* element, CString& text) { return commonOfTag(element, text, "HEAD"); }

HRESULT FormatNoFramesAttributes(IHTMLElement* element, CString& text) {
  return commonOfTag(element, text, "NOFRAMES");
}

HRESULT FormatTitleAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLTitleElement>(element, text, nullptr);
}

HRESULT FormatScriptAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLScriptElement>(element, text, scriptItems);
}

HRESULT FormatStyleAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLStyleElement>(element, text, styleItems);
}

HRESULT FormatBaseAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLBaseElement>(element, text, baseItems);
}

HRESULT FormatLinkAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLLinkElement>(element, text, linkItems);
}

HRESULT FormatBgSoundAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLBGsound>(element, text, bgSoundItems);
}

HRESULT FormatBaseFontAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLBaseFontElement>(element, text, baseFontItems);
}

HRESULT FormatMetaAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLMetaElement>(element, text, metaItems);
}

HRESULT FormatFrameSetAttributes(IHTMLElement* element, CString& text) {
  return withKind<IHTMLFrameSetElement>(element, text, frameSetItems);
}

HRESULT FormatFrameBaseAttributes(IHTMLElement* element, CString& text, const TFrameSrcSource& src) {
  // Does the steps of withKind by hand, since the items here also need the source of the src.
  text.Empty();
  CComQIPtr<IHTMLFrameBase> frame(element);
  if (!frame) return S_FALSE;
  HRESULT hr = FormatCommonAttributes(element, text);
  frameSrcItem(element, frame, text, src);
  frameBaseItems(frame, text);
  return hr;
}

HRESULT FormatFrameAttributes(IHTMLElement* element, CString& text, const TFrameSrcSource& src) {
  text.Empty();
  CComQIPtr<IHTMLFrameElement> frame(element);
  if (!frame) return S_FALSE;
  // This call empties text again, so the attribute of FRAME alone has to be appended after it.
  HRESULT hr = FormatFrameBaseAttributes(element, text, src);
  itemNU(text, frame.p, "bordercolor", &IHTMLFrameElement::get_borderColor);
  return hr;
}

HRESULT FormatIFrameAttributes(IHTMLElement* element, CString& text, const TFrameSrcSource& src) {
  text.Empty();
  CComQIPtr<IHTMLIFrameElement> frame(element);
  if (!frame) return S_FALSE;
  // As for FRAME, the shared part starts from an empty text and must come first. The two spacings
  // are then written even when they are 0.
  HRESULT hr = FormatFrameBaseAttributes(element, text, src);
  itemL(text, frame.p, "vspace", &IHTMLIFrameElement::get_vspace);
  itemL(text, frame.p, "hspace", &IHTMLIFrameElement::get_hspace);
  itemS(text, frame.p, "align", &IHTMLIFrameElement::get_align);
  return hr;
}

CString NormalizeAttributeUrl(const CString& text) {
  TUrl url(text);
  // A reference without a scheme, such as "a.css", is returned untouched, so relative addresses
  // stay relative in the rebuilt tag.
  if (url.getScheme(true).IsEmpty()) return text;
  // Changes url in place; the string returned next is built from the canonical form.
  url.canonicalize(TUrl::kCanonicalFlags);
  return url.extendedUrlString(true);
}
