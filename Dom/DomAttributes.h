// The attribute texts of the start tags a saved document rebuilds: one builder per element kind.
//
// A text is a run of items, each ending in one blank: valued items (name="value") and flag words in
// capitals ("DEFER "). Each builder reads a fixed list of the element's properties in a fixed order and
// writes an item only when the property has a value. A builder answers S_FALSE with an empty text for an
// element of another kind; otherwise S_OK (S_FALSE when the element is no IHTMLElement at all).
#pragma once

#include "Dom/TLDom.h"
#include "Platform/Mfc/CString.h"

// The src of a rebuilt frame: the save's visitor and its parameter (no visitor: the frame's own src).
struct TFrameSrcSource {
  IDomFrameVisitor* visitor = nullptr;
  VARIANT param{};
};

HRESULT FormatCommonAttributes(IHTMLElement* element, CString& text);
HRESULT FormatEventAttributes(IHTMLElement* element, CString& text);
HRESULT FormatHtmlAttributes(IHTMLElement* element, CString& text);
HRESULT FormatHeadAttributes(IHTMLElement* element, CString& text);
HRESULT FormatTitleAttributes(IHTMLElement* element, CString& text);
HRESULT FormatNoFramesAttributes(IHTMLElement* element, CString& text);
HRESULT FormatScriptAttributes(IHTMLElement* element, CString& text);
HRESULT FormatStyleAttributes(IHTMLElement* element, CString& text);
HRESULT FormatBaseAttributes(IHTMLElement* element, CString& text);
HRESULT FormatLinkAttributes(IHTMLElement* element, CString& text);
HRESULT FormatBgSoundAttributes(IHTMLElement* element, CString& text);
HRESULT FormatBaseFontAttributes(IHTMLElement* element, CString& text);
HRESULT FormatMetaAttributes(IHTMLElement* element, CString& text);
HRESULT FormatFrameSetAttributes(IHTMLElement* element, CString& text);
HRESULT FormatFrameBaseAttributes(IHTMLElement* element, CString& text, const TFrameSrcSource& src);
HRESULT FormatFrameAttributes(IHTMLElement* element, CString& text, const TFrameSrcSource& src);
HRESULT FormatIFrameAttributes(IHTMLElement* element, CString& text, const TFrameSrcSource& src);

// The href of a BASE or LINK: a URL whose scheme has a registered protocol handler in its canonical form
// (escapes decoded), its internal-form part put back; any other text unchanged.
CString NormalizeAttributeUrl(const CString& text);

// A DOM text in the narrow code page; null is empty.
CString narrowText(BSTR text);
