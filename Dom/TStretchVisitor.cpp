// Stretching a page: the factor from the body's widths, and the scaling of fonts, images, areas, framesets
// and positioned elements.
#include "Dom/TStretchVisitor.h"

#include "Dom/DomHelpers.h"

#include <cctype>
#include <cstdlib>

namespace {

// The literal stands just below 1.15 in single precision; the product is taken exactly so that it stays there.
constexpr float kContentMargin = 1.15f;

long scaled(long value, float factor) { return long(double(value) * double(factor)); }

// Strings are taken as they are and other types are coerced, since a font size may come as a
// number. A value that can't be converted gives an empty string, which scaleFont reads as "no
// size".
CString textOf(const VARIANT& value) {
  if (value.vt == VT_BSTR) return CString(static_cast<LPCWSTR>(value.bstrVal));
  CComVariant copy;
  if (FAILED(VariantChangeType(&copy, &value, 0, VT_BSTR))) return CString();
  return CString(static_cast<LPCWSTR>(copy.bstrVal));
}

void scaleFont(IHTMLElement* element, float factor) {
  CComQIPtr<IHTMLFontElement> font(element);
  CComVariant size;
  if (!font || FAILED(font->get_size(&size))) return;
  CString old = textOf(size);
  if (old.IsEmpty()) return;
  CString now;
  // The plus has to be put back because atol drops it, and without it a relative size would turn
  // into an absolute one. A minus survives in the number itself: at 0.5 "+4" becomes "+2" and "-3"
  // becomes "-1".
  now.Format("%s%ld", old[0] == '+' ? "+" : "", scaled(std::atol(old), factor));
  font->put_size(CComVariant(tldom::bstrOf(now)));
}

void scaleImage(IHTMLElement* element, float factor) {
  CComQIPtr<IHTMLImgElement> image(element);
  if (!image) return;
  // The measurements are all read before the first write, because a new width or height can move
  // the image and change the offsets. They start at 0, so a failed read writes 0 rather than
  // garbage.
  long width = 0, height = 0, hspace = 0, left = 0, top = 0;
  image->get_width(&width);
  image->get_height(&height);
  image->get_hspace(&hspace);
  element->get_offsetLeft(&left);
  element->get_offsetTop(&top);
  image->put_width(scaled(width, factor));
  image->put_height(scaled(height, factor));
  image->put_hspace(scaled(hspace, factor));
  CComPtr<IHTMLStyle> style;
  if (FAILED(element->get_style(&style)) || !style) return;
  style->put_pixelLeft(scaled(left, factor));
  style->put_pixelTop(scaled(top, factor));
}

void scaleArea(IHTMLElement* element, float factor) {
  CComQIPtr<IHTMLAreaElement> area(element);
  CComBSTR coords;
  if (!area || FAILED(area->get_coords(&coords))) return;
  // For example "10,20,30" at 0.5 becomes "5,10,15"; the commas pass through unchanged.
  area->put_coords(tldom::bstrOf(ScaleLengthList(CString(static_cast<LPCWSTR>(coords.m_str)), factor)));
}

void scaleFrameset(IHTMLElement* element, float factor) {
  CComQIPtr<IHTMLFrameSetElement> frameset(element);
  if (!frameset) return;
  CComBSTR rows, cols;
  // Rows and columns are handled apart, so a frameset that has just one of them keeps the other
  // unset. At 0.5 "200,50%,*" becomes "100,50%,*": the percentage and the star already follow the
  // window.
  if (SUCCEEDED(frameset->get_rows(&rows)) && rows)
    frameset->put_rows(tldom::bstrOf(ScaleLengthList(CString(static_cast<LPCWSTR>(rows.m_str)), factor)));
  if (SUCCEEDED(frameset->get_cols(&cols)) && cols)
    frameset->put_cols(tldom::bstrOf(ScaleLengthList(CString(static_cast<LPCWSTR>(cols.m_str)), factor)));
}

// A dimension that is set never scales away to nothing.
void scaleBox(IHTMLElement* element, float factor) {
  CComPtr<IHTMLStyle> style;
  if (FAILED(element->get_style(&style)) || !style) return;
  using Get = HRESULT (STDMETHODCALLTYPE IHTMLStyle::*)(long*);
  using Put = HRESULT (STDMETHODCALLTYPE IHTMLStyle::*)(long);
  // Getter and setter pairs, so that one loop treats the four properties alike.
  const struct {
    Get get;
    Put put;
  } members[] = {{&IHTMLStyle::get_pixelWidth, &IHTMLStyle::put_pixelWidth},
                 {&IHTMLStyle::get_pixelHeight, &IHTMLStyle::put_pixelHeight},
                 {&IHTMLStyle::get_pixelTop, &IHTMLStyle::put_pixelTop},
                 {&IHTMLStyle::get_pixelLeft, &IHTMLStyle::put_pixelLeft}};
  for (const auto& m : members) {
    long value = 0;
    // Zero also stands for a property without an inline value. Skipping it keeps the floor of 1
    // below from giving the element a size or position it never had.
    if (FAILED((style.p->*m.get)(&value)) || value == 0) continue;
    // With a factor of 0.4 a width of 2 truncates to 0 and is written as 1.
    long now = scaled(value, factor);
    (style.p->*m.put)(now < 1 ? 1 : now);
  }
}

}  // namespace

// The available width divided by the content width, held between 0.2 and 1. A scroll width of 1000
// gives a content width of 1149, so a view of 800 yields about 0.70, while a view of 1149 or more
// yields 1.
float ComputeStretchFactor(IHTMLDocument2* document, long width) {
  float factor = 1.0f;
  CComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(&body)) || !body) return 0.4f;  // no body to measure: a fixed shrink
  CComQIPtr<IHTMLTextContainer> container(body.p);
  long scrollWidth = 0;
  if (container && FAILED(container->get_scrollWidth(&scrollWidth))) scrollWidth = 0;
  long content = long(double(scrollWidth) * double(kContentMargin));
  long available = width;
  if (available == 0 && FAILED(body->get_offsetWidth(&available))) available = 0;
  // A body that can't report a scroll width gets the fixed factor. Setting content equal to
  // available makes the comparison below false, so 0.4 stands.
  if (!container) {
    content = available;
    factor = 0.4f;
  }
  if (available < content) factor = float(available) / float(content);
  if (factor < 0.2f) factor = 0.2f;
  return factor;
}

CString ScaleLengthList(const CString& text, float factor) {
  CString out;
  const int length = text.GetLength();
  for (int i = 0; i < length;) {
    // The cast matters because isdigit is undefined for negative char values, which bytes above
    // 127 can be.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      out += text[i++];
      continue;
    }
    long number = 0;
    while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) {
      // Digits past the ninth significant one are consumed but dropped, so the number stays at or
      // below 999999999 and can't overflow a 32-bit long.
      if (number < 100000000) number = number * 10 + (text[i] - '0');
      ++i;
    }
    // The test looks at the character directly after the digits, so "50%" is kept but "50 %" has
    // its number scaled.
    if (i >= length || text[i] != '%') number = scaled(number, factor);
    CString digits;
    digits.Format("%ld", number);
    out += digits;
  }
  return out;
}

HRESULT ScaleElement(IHTMLElement* element, const VARIANT& factor) {
  // The order of the checks decides the answer: a null element with a factor of 0 gives S_FALSE,
  // not E_INVALIDARG.
  if (factor.vt != VT_R4) return E_INVALIDARG;
  if (factor.fltVal == 0.0f) return S_FALSE;
  if (!element) return E_INVALIDARG;
  CComBSTR tag;
  element->get_tagName(&tag);
  // The comparison is case-sensitive and relies on the upper-case tag names of HTML elements. An
  // element whose name can't be read falls through to scaleBox.
  const std::u16string_view name(tag.m_str ? tag.m_str : u"");
  const float f = factor.fltVal;
  if (name == u"FONT")
    scaleFont(element, f);
  else if (name == u"IMG")
    scaleImage(element, f);
  else if (name == u"AREA")
    scaleArea(element, f);
  else if (name == u"FRAMESET")
    scaleFrameset(element, f);
  else
    scaleBox(element, f);
  return S_OK;
}

STDMETHODIMP TStretchVisitor::VisitDocument(IHTMLDocument2* document, VARIANT param) {
  CComQIPtr<IHTMLDocument2> html(document);
  if (!html) return E_INVALIDARG;
  CComPtr<IHTMLElement> body;
  // The background is cleared before the walk, so this happens even when the callback stops at the
  // first element.
  if (SUCCEEDED(html->get_body(&body)) && body) {
    CComQIPtr<IHTMLBodyElement> bodyElement(body.p);
    if (bodyElement) bodyElement->put_background(CComBSTR(u""));
  }
  CComPtr<IHTMLElementCollection> all;
  if (FAILED(html->get_all(&all)) || !all) return S_OK;
  // The end is found by asking for items until none comes back, without reading a length first.
  for (long index = 0;; ++index) {
    CComVariant at(static_cast<int>(index)), none;
    CComPtr<IDispatch> item;
    if (FAILED(all->item(at, none, &item)) || !item) break;
    CComQIPtr<IHTMLElement> element(item.p);
    if (!element) continue;
    // Without a callback each element is scaled. With one, goOn set to FALSE ends the walk and
    // leaves earlier elements scaled, while a result other than S_OK skips just this element. goOn
    // starts as TRUE so that a callback that fails without setting it doesn't end the walk.
    HRESULT asked = S_OK;
    if (m_callback) {
      BOOL goOn = TRUE;
      asked = m_callback->ShouldContinue(element, &goOn);
      if (!goOn) return S_FALSE;
    }
    if (asked != S_OK) continue;
    try {
      // The result is dropped: with a param that isn't VT_R4 no element is scaled, yet the walk
      // still returns S_OK.
      ScaleElement(element, param);
    } catch (...) {
      // A page's own element that throws while scaled is left as it was.
    }
  }
  return S_OK;
}

STDMETHODIMP TStretchVisitor::VisitFrame(IHTMLWindow2*, long, VARIANT) { return E_NOTIMPL; }

STDMETHODIMP TStretchVisitor::VisitFrameset(IHTMLDocument2* document, long phase, VARIANT param) {
  // A frameset's own document is scaled in phase 1; other phases are declined.
  if (phase == 1) return VisitDocument(document, param);
  return E_NOTIMPL;
}
