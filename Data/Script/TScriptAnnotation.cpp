// Sticker and highlighter objects: the common annotation members, the geometry of stickers and the fields of
// highlighters.
#include "Data/Script/TScriptAnnotation.h"

#include <cstdint>
#include <cstdio>

#include "Data/Models/TMetaManager.h"
#include "Data/Models/TPageModel.h"
#include "Data/Script/Media/Books/Pages/TScriptPage.h"
#include "Data/Script/TScriptObjectSupport.h"

using namespace tlscript;

// Carries script reads and writes of stickers and highlighters through to the annotation model
// behind the object. WrapAnnotation chooses the class by the model's kind and binds the model;
// later calls fetch it again through annotation() or sticker(), which give null when nothing is
// bound or the kind does not fit. Sticker geometry runs through one pair of coordinate helpers,
// highlighter members through a property object that is fetched on first use and kept. The tables
// tie script names and ids to these methods.
const tomelo::com::DispatchTable<IScriptAnnotation>& scriptAnnotationTable() {
  using namespace tomelo::com;
  // Built on the first call and shared afterwards. Its ids, 0x6A5 to 0x6A9, must not overlap those
  // of the sticker table (0x835 to 0x838) or the highlighter table (0x76D to 0x770), since each
  // object joins this table with one of them.
  static const DispatchTable<IScriptAnnotation> table{
      property(u"page", 0x6A5, &IScriptAnnotation::get_page, &IScriptAnnotation::put_page),
      property(u"color", 0x6A6, &IScriptAnnotation::get_color, &IScriptAnnotation::put_color),
      property(u"text", 0x6A7, &IScriptAnnotation::get_text, &IScriptAnnotation::put_text),
      property(u"url", 0x6A8, &IScriptAnnotation::get_url, &IScriptAnnotation::put_url),
      getter(u"id", 0x6A9, &IScriptAnnotation::get_id),
  };
  return table;
}

const tomelo::com::DispatchTable<IScriptSticker>& scriptStickerTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptSticker> table{
      property(u"x", 0x835, &IScriptSticker::get_x, &IScriptSticker::put_x),
      property(u"y", 0x836, &IScriptSticker::get_y, &IScriptSticker::put_y),
      property(u"width", 0x837, &IScriptSticker::get_width, &IScriptSticker::put_width),
      property(u"height", 0x838, &IScriptSticker::get_height, &IScriptSticker::put_height),
  };
  return table;
}

const tomelo::com::DispatchTable<IScriptHighlighter>& scriptHighlighterTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptHighlighter> table{
      property(u"sentence", 0x76D, &IScriptHighlighter::get_sentence, &IScriptHighlighter::put_sentence),
      property(u"word", 0x76E, &IScriptHighlighter::get_word, &IScriptHighlighter::put_word),
      property(u"character", 0x76F, &IScriptHighlighter::get_character, &IScriptHighlighter::put_character),
      property(u"count", 0x770, &IScriptHighlighter::get_count, &IScriptHighlighter::put_count),
  };
  return table;
}

STDMETHODIMP TScriptAnnotationPart::get_page(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TAnnotationModel* a = annotation();
  if (!a) return E_FAIL;
  return giveNewObject<TScriptPage>(a->getPage(), out);
}

// An object of another model kind is ignored with S_OK, and a page whose model cannot be used
// gives S_FALSE. Both are success codes, so a caller testing only SUCCEEDED does not learn that
// the page stayed as it was.
STDMETHODIMP TScriptAnnotationPart::put_page(IDispatch* value) {
  if (!value) return E_INVALIDARG;
  CComPtr<IScriptModelAccess> access;
  HRESULT hr = value->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access));
  if (FAILED(hr)) return hr;
  if (!access) return E_NOINTERFACE;
  BSTR name = nullptr;
  hr = access->GetModelName(&name);
  if (FAILED(hr)) return hr;
  // The BSTR holds single-byte characters, so its length is taken in bytes: a name of 9 characters
  // has a byte length of 9, while SysStringLen would report 4.
  const bool isPage = name && CString(reinterpret_cast<const char*>(name), int(SysStringByteLen(name))) == T_PAGE_MODEL_NAME;
  SysFreeString(name);
  if (!isPage) return S_OK;
  LONG_PTR raw = 0;
  if (access->GetModel(&raw) != S_OK) return S_FALSE;
  TModelPtr<TObjectModel> held;
  // The number must be a TObjectModel pointer, the same type wrapAs casts to before SetModel;
  // another base could have a different address. Attach takes the pointer over without adding a
  // reference.
  held.Attach(reinterpret_cast<TObjectModel*>(raw));
  // The validity check comes before dynamic_cast, which already reads the object's type
  // information and so needs a live object.
  auto* page = TMetaManager::checkModelPointerValidity(held) ? dynamic_cast<TPageModel*>(static_cast<TObjectModel*>(held)) : nullptr;
  TAnnotationModel* a = annotation();
  if (!page || !a) return S_FALSE;
  a->setPage(page);
  return S_OK;
}

STDMETHODIMP TScriptAnnotationPart::get_color(LONG* out) {
  if (!out) return E_INVALIDARG;
  TAnnotationModel* a = annotation();
  if (!a) return E_FAIL;
  *out = LONG(a->getColor());
  return S_OK;
}

STDMETHODIMP TScriptAnnotationPart::put_color(LONG color) {
  TAnnotationModel* a = annotation();
  if (!a) return E_FAIL;
  // The cast keeps the bits: -65536 from a script becomes 0xFFFF0000, and get_color turns that
  // back into -65536.
  a->setColor(DWORD(color));
  return S_OK;
}

STDMETHODIMP TScriptAnnotationPart::get_text(BSTR* out) {
  TAnnotationModel* a = annotation();
  // A null out passes this test and goes on to readText with a possibly null model, so the lambda
  // must not run in that case.
  if (out && !a) return *out = nullptr, E_FAIL;
  return readText(out, [&] { return a->getTextContent(); });
}

STDMETHODIMP TScriptAnnotationPart::put_text(BSTR text) {
  TAnnotationModel* a = annotation();
  if (!a) return E_FAIL;
  const CString value = textOf(text);
  // An empty text is stored as a single space, so the model never receives an empty string from
  // here; put_url does the same.
  a->setTextContent(value.IsEmpty() ? CString(" ") : value);
  return S_OK;
}

STDMETHODIMP TScriptAnnotationPart::get_url(BSTR* out) {
  TAnnotationModel* a = annotation();
  if (out && !a) return *out = nullptr, E_FAIL;
  return readText(out, [&] { return a->getContentUrl(); });
}

STDMETHODIMP TScriptAnnotationPart::put_url(BSTR url) {
  TAnnotationModel* a = annotation();
  if (!a) return E_FAIL;
  const CString value = textOf(url);
  a->setContentUrl(value.IsEmpty() ? CString(" ") : value);
  return S_OK;
}

STDMETHODIMP TScriptAnnotationPart::get_id(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TAnnotationModel* a = annotation();
  if (!a) return E_FAIL;
  char text[16];
  // The id is the low 32 bits of the database object's pointer, printed as a signed number, so it
  // can be negative. The longest, -2147483648, needs 12 bytes with its terminator and fits the
  // buffer.
  snprintf(text, sizeof text, "%d", int32_t(uint32_t(reinterpret_cast<uintptr_t>(a->getDBObject()))));
  return giveText(text, out);
}

TAnnotationModel* TScriptSticker::annotation() const { return sticker(); }
TStickerModel* TScriptSticker::sticker() const { return m_model ? dynamic_cast<TStickerModel*>(model()) : nullptr; }

HRESULT TScriptSticker::getCoordinate(bool size, int which, LONG* out) {
  if (!out) return E_INVALIDARG;
  TStickerModel* s = sticker();
  if (!s) return E_FAIL;
  const TPoint point = size ? s->getSize() : s->getPosition();
  *out = which ? point.y : point.x;
  return S_OK;
}

HRESULT TScriptSticker::putCoordinate(bool size, int which, LONG value) {
  TStickerModel* s = sticker();
  if (!s) return E_FAIL;
  // The model sets both coordinates together, so the current pair is read first and one half
  // replaced: at position (10, 20), put_y(50) calls setPosition(10, 50).
  TPoint point = size ? s->getSize() : s->getPosition();
  (which ? point.y : point.x) = value;
  if (size) s->setSize(point.x, point.y);
  else s->setPosition(point.x, point.y);
  return S_OK;
}

STDMETHODIMP TScriptSticker::get_x(LONG* out) { return getCoordinate(false, 0, out); }
STDMETHODIMP TScriptSticker::put_x(LONG value) { return putCoordinate(false, 0, value); }
STDMETHODIMP TScriptSticker::get_y(LONG* out) { return getCoordinate(false, 1, out); }
STDMETHODIMP TScriptSticker::put_y(LONG value) { return putCoordinate(false, 1, value); }
STDMETHODIMP TScriptSticker::get_width(LONG* out) { return getCoordinate(true, 0, out); }
STDMETHODIMP TScriptSticker::put_width(LONG value) { return putCoordinate(true, 0, value); }
STDMETHODIMP TScriptSticker::get_height(LONG* out) { return getCoordinate(true, 1, out); }
STDMETHODIMP TScriptSticker::put_height(LONG value) { return putCoordinate(true, 1, value); }

// The cast goes to THighlighterModel although the base type is returned, so that a sticker model
// bound here yields null.
TAnnotationModel* TScriptHighlighter::annotation() const {
  return m_model ? dynamic_cast<THighlighterModel*>(model()) : nullptr;
}

TPropertyObjectModel* TScriptHighlighter::fields() {
  // A null result is not remembered, so the next call tries again. Once kept, the object is not
  // fetched anew, which relies on the model being bound before the first field access, as wrapAs
  // does.
  if (!m_fields && annotation()) m_fields.Attach(annotation()->getDefaultProperty(true));
  return m_fields;
}

HRESULT TScriptHighlighter::getField(const char* name, LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = 0;
  TPropertyObjectModel* f = fields();
  if (!f) return E_FAIL;
  // The result of getLong is not looked at: if it leaves the value untouched, the caller gets the
  // 0 set above together with S_OK.
  f->getLong(name, *out);
  return S_OK;
}

HRESULT TScriptHighlighter::putField(const char* name, LONG value) {
  TPropertyObjectModel* f = fields();
  if (!f) return E_FAIL;
  f->putLong(name, value);
  return S_OK;
}

namespace {

template <class T>
IDispatch* wrapAs(TAnnotationModel* annotation) {
  CComObject<T>* made = nullptr;
  if (FAILED(CComObject<T>::CreateInstance(&made))) return nullptr;
  // CreateInstance returns an object with a count of zero. This reference is the one the caller
  // receives, and taking it before SetModel keeps a passing AddRef and Release from destroying the
  // object.
  made->AddRef();
  made->SetModel(reinterpret_cast<LONG_PTR>(static_cast<TObjectModel*>(annotation)));
  return made->dispatch();
}

}  // namespace

IDispatch* WrapAnnotation(TAnnotationModel* annotation) {
  if (!annotation) return nullptr;
  // Null can also come from a failed creation, so callers cannot tell that from an unsupported
  // kind.
  if (annotation->isKindOf(T_STICKER_MODEL_NAME)) return wrapAs<TScriptSticker>(annotation);
  if (annotation->isKindOf(T_HIGHLIGHTER_MODEL_NAME)) return wrapAs<TScriptHighlighter>(annotation);
  return nullptr;
}
