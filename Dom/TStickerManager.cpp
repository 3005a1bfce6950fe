// Stickers: the HTML and script of one sticker formatted from the module's templates, inserted at the end of
// the body, and the sticker's callback object attached to its box.
#include "Dom/TStickerManager.h"

#include <string>

#include "Dom/DomHelpers.h"
#include "Dom/TDomStickerCallback.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/Text.h"

// Turns a sticker's stored properties into live page content and keeps the page's boxes reachable
// afterwards. Both creation methods first ask which frame's node the sticker belongs to and pass
// the call on when another manager serves it; the point variant then shifts the coordinates by the
// scroll offset and goes on into CreateSticker. One argument list built from the properties fills
// both templates, and the results are put into the page, markup before script. The box is later
// found by the element id "s_" plus the sticker's number, which ties creation, callback and
// visibility together.
extern CComModule _Module;

namespace {

constexpr int kScriptTemplate = 10100;
constexpr int kHtmlTemplate = 10101;
constexpr UINT kCloseTip = 913;
constexpr UINT kResizeTip = 914;

// The text of an HTML resource of this module; false when it is missing.
bool loadTemplate(int id, std::string& text) {
  HMODULE module = _Module.GetResourceInstance();
  HRSRC found = FindResource(module, MAKEINTRESOURCE(id), RT_HTML);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) return false;
  // Resource data carries no terminating zero, so the length has to come from SizeofResource.
  text.assign(bytes, SizeofResource(module, found));
  return true;
}

std::string moduleFileName() {
  // Zero-filled, so a failed call yields an empty name. The module instance is passed because a
  // null handle would name the host program instead.
  char path[4096] = {};
  GetModuleFileName(_Module.GetModuleInstance(), path, sizeof path);
  return path;
}

std::string languageText(UINT id) {
  CString text;
  if (!TLLoadString(id, text)) return std::string();
  return static_cast<const char*>(text);
}

// A stored text becomes the markup of a text: archives from others carry any "defaultText".
std::string escapeHtml(const std::string& text) {
  // Going byte by byte works for UTF-8, since every byte of a multibyte character is 0x80 or above
  // and matches none of the cases. For example, a<b becomes a&lt;b.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string narrow(BSTR text) { return text ? tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text))) : ""; }

// Null for a missing document as well as a missing element; SetStickersVisible relies on this and
// doesn't test m_document itself.
CComPtr<IHTMLElement> elementById(IHTMLDocument2* document, const std::u16string& id) {
  CComPtr<IHTMLElementCollection> all;
  CComPtr<IDispatch> item;
  if (!document || FAILED(document->get_all(&all)) || !all ||
      FAILED(all->item(CComVariant(id.c_str()), CComVariant(0), &item)) || !item)
    return nullptr;
  CComQIPtr<IHTMLElement> element(item.p);
  return CComPtr<IHTMLElement>(element.p);
}

std::u16string decimal(long id) { return tomelo::com::toUtf16(std::to_string(id)); }

}  // namespace

HRESULT CPropertyHelper::PutProperty(IDispatch* object, DISPID id, VARIANT* value) {
  if (!object || !value) return E_INVALIDARG;
  // Automation requires the new value of a property put to be passed as an argument named
  // DISPID_PROPERTYPUT.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{value, &named, 1, 1};
  const VARTYPE type = value->vt;
  // Objects, arrays and references are offered by reference first; an object that refuses this
  // gets the plain put below. Simple values go straight to the plain put.
  if (type == VT_UNKNOWN || type == VT_DISPATCH || (type & VT_ARRAY) || (type & VT_BYREF)) {
    HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUTREF, &params, nullptr,
                                nullptr, nullptr);
    if (SUCCEEDED(hr)) return hr;
  }
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// S_FALSE with manager left empty means no node was found and the caller carries on itself. S_OK
// may also return the calling manager, so callers must compare identities before delegating.
HRESULT TStickerManager::OtherFrameManager(IAnnotationProperties* sticker, CComPtr<IStickerManager>& manager) {
  CComPtr<IWebBrowserTreeRoot> node;
  if (FindAnnotationNode(sticker, &node) != S_OK || !node) return S_FALSE;
  CComPtr<IAnnotationManager> any;
  if (FAILED(node->CreateManagerForType(CComBSTR(u"Sticker"), &any)) || !any) return E_FAIL;
  if (FAILED(any->QueryInterface(IID_IStickerManager, reinterpret_cast<void**>(&manager))) || !manager) return E_FAIL;
  return S_OK;
}

STDMETHODIMP TStickerManager::CreateSticker(IAnnotationProperties* sticker, BOOL visible) {
  if (!sticker) return E_INVALIDARG;
  if (!m_node) return E_FAIL;  // let go of by its node
  // Keeps this object alive through the calls out, during which its node could drop its reference.
  CComPtr<IUnknown> self(static_cast<IStickerManager*>(this));
  CComPtr<IStickerManager> other;
  HRESULT hr = OtherFrameManager(sticker, other);
  if (FAILED(hr)) return hr;
  // Without the identity test, a sticker belonging to this node would make the method call itself
  // endlessly.
  if (other && !tldom::sameObject(other, static_cast<IStickerManager*>(this))) return other->CreateSticker(sticker, visible);

  const long id = GetLongProperty(sticker, u"id");
  CComPtr<IAnnotationProperties> known;
  if (FindAnnotationById(id, &known) == S_OK) return S_FALSE;
  if (!m_document) return E_FAIL;
  SetStringProperty(sticker, u"url", NodeUrl());
  AddAnnotation(sticker);

  CComPtr<IHTMLElement> body;
  CComPtr<IHTMLWindow2> window;
  if (FAILED(m_document->get_body(&body)) || !body || FAILED(m_document->get_parentWindow(&window)) || !window)
    return E_FAIL;
  if (elementById(m_document, decimal(id))) return S_FALSE;

  const long x = GetLongProperty(sticker, u"x"), y = GetLongProperty(sticker, u"y");
  long width = GetLongProperty(sticker, u"width"), height = GetLongProperty(sticker, u"height");
  // A zero size means none was stored. The default is written back too, so the properties agree
  // with what the page shows.
  if (width == 0) SetLongProperty(sticker, u"width", width = 200);
  if (height == 0) SetLongProperty(sticker, u"height", height = 150);
  const std::string defaultText = escapeHtml(narrow(GetStringProperty(sticker, u"defaultText")));
  CComBSTR color;
  if (FAILED(ColorToHtml(GetLongProperty(sticker, u"color"), &color))) return E_FAIL;

  const std::string folder = "res://" + moduleFileName() + "/";
  const std::string close = folder + "sticker_close.gif", resize = folder + "sticker_resize.gif";
  const std::string closeTip = languageText(kCloseTip), resizeTip = languageText(kResizeTip);
  const std::string number = std::to_string(id), colorText = narrow(color);
  // The quotes belong to the value, which goes into the templates as a complete quoted literal.
  const char* visibility = visible ? "''" : "'hidden'";
  // Both templates refer to these by position, so reordering them means changing both resources.
  // The pointers lead into named local strings that outlive the formatting. With the default 200
  // by 150 size, the derived values are 181, 146, 134, 178 and 146.
  const auto args = tomelo::MakeMessageArgs(
      number.c_str(), colorText.c_str(), int(x), int(y), int(width), int(height), close.c_str(), resize.c_str(),
      defaultText.c_str(), closeTip.c_str(), resizeTip.c_str(), int(width - 19), int(height - 4), int(height - 16),
      int(width - 22), int(height - 4), visibility);
  std::string htmlTemplate, scriptTemplate, html, script;
  // Everything is loaded and formatted before the page is touched, so a failure here leaves no
  // half-made sticker in it.
  if (!loadTemplate(kHtmlTemplate, htmlTemplate) || !loadTemplate(kScriptTemplate, scriptTemplate) ||
      !tomelo::FormatMessageText(htmlTemplate, args, false, html) ||
      !tomelo::FormatMessageText(scriptTemplate, args, false, script))
    return E_FAIL;

  body->insertAdjacentHTML(CComBSTR(u"BeforeEnd"), CComBSTR(tomelo::com::toUtf16(html).c_str()));
  CComVariant result;
  window->execScript(CComBSTR(tomelo::com::toUtf16(script).c_str()), CComBSTR(u"JScript"), &result);

  // Neither call above has its result checked; this lookup tells whether a box exists. From here
  // on, a missing piece still returns S_OK, only without a callback attached.
  CComPtr<IHTMLElement> box = elementById(m_document, u"s_" + decimal(id));
  if (!box) return S_OK;
  DISPID callbackId = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(u"callback");
  if (FAILED(box->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &callbackId))) return S_OK;
  CComPtr<IDomStickerCallback> callback;
  if (FAILED(CoCreateInstance(CLSID_TDomStickerCallback, nullptr, CLSCTX_INPROC_SERVER, IID_IDomStickerCallback,
                              reinterpret_cast<void**>(&callback))) ||
      !callback)
    return S_OK;
  // Set before the callback is attached, so page script never reaches one without its number.
  callback->SetId(id);
  CComVariant value(static_cast<IDispatch*>(callback.p));
  CPropertyHelper::PutProperty(box, callbackId, &value);
  return S_OK;
}

STDMETHODIMP TStickerManager::CreateStickerAtPoint(IAnnotationProperties* sticker, BOOL visible) {
  if (!sticker) return E_INVALIDARG;
  if (!m_node) return E_FAIL;
  CComPtr<IUnknown> self(static_cast<IStickerManager*>(this));
  CComPtr<IStickerManager> other;
  HRESULT hr = OtherFrameManager(sticker, other);
  if (FAILED(hr)) return hr;
  // Delegation comes before the scroll offset is added, so the offset is taken once, from the
  // frame that receives the sticker.
  if (other && !tldom::sameObject(other, static_cast<IStickerManager*>(this)))
    return other->CreateStickerAtPoint(sticker, visible);
  CComPtr<IHTMLElement> body;
  if (!m_document || FAILED(m_document->get_body(&body)) || !body) return E_FAIL;
  CComQIPtr<IHTMLTextContainer> container(body.p);
  if (!container) return E_FAIL;
  long left = 0, top = 0;
  container->get_scrollLeft(&left);
  container->get_scrollTop(&top);
  // View to document coordinates: x 40 in a page scrolled right by 300 is stored as 340.
  SetLongProperty(sticker, u"x", GetLongProperty(sticker, u"x") + left);
  SetLongProperty(sticker, u"y", GetLongProperty(sticker, u"y") + top);
  return CreateSticker(sticker, visible);
}

// A slot kept for the interface's layout; it does nothing.
STDMETHODIMP TStickerManager::Reserved(long) { return E_NOTIMPL; }

HRESULT TStickerManager::SetStickersVisible(bool visible) {
  for (auto& sticker : m_annotations) {
    CComPtr<IHTMLElement> box = elementById(m_document, u"s_" + decimal(GetLongProperty(sticker, u"id")));
    CComPtr<IHTMLStyle> style;
    // A listed sticker without a box in the page is skipped and doesn't stop the others.
    if (!box || FAILED(box->get_style(&style)) || !style) continue;
    style->put_visibility(CComBSTR(visible ? u"visible" : u"hidden"));
  }
  return S_OK;
}
