// The annotation objects: their properties by name over the models, the highlighter's two position forms and the sticker's geometry.
#include "Interface/System/Pagelet/TWBAnnotation.h"

#include "Data/Models/TPageModel.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"

namespace {

// The length comes from SysStringLen, so a null BSTR must be tested first and gives an empty
// string. Going through c_str() ends the result at the first embedded NUL.
CString narrow(BSTR text) {
  return text ? CString(tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text))).c_str()) : CString();
}

// The BSTR is freshly allocated and belongs to the caller; GetString passes it out through its
// value argument.
BSTR wide(const CString& text) { return SysAllocString(tomelo::com::toUtf16(static_cast<LPCSTR>(text)).c_str()); }

// The persistent object's identity as the managers compare it: the database lies below 4 GiB.
long identityOf(TObjectModel* model) {
  // An address from 2 GiB up turns negative: 0x80001000 comes out as -2147479552. The number is
  // good for equality tests but not for ordering, and 0 stands for no model.
  return model ? long(LONG(reinterpret_cast<uintptr_t>(model->getDBObject()))) : 0;
}

}  // namespace

STDMETHODIMP TWBAnnotation::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IAnnotationProperties) return E_NOINTERFACE;
  *ppv = static_cast<IAnnotationProperties*>(this);
  AddRef();
  return S_OK;
}

// The count starts at 1, so the code that creates the object already owns a reference and adds
// none.
STDMETHODIMP_(ULONG) TWBAnnotation::AddRef() { return ULONG(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) TWBAnnotation::Release() {
  // The new count is kept in a local because the members are gone after delete this.
  const LONG left = InterlockedDecrement(&m_refs);
  if (left == 0) delete this;
  return ULONG(left);
}

void TWBAnnotation::SetModel(TAnnotationModel* model) {
  m_model = model;
  // The id starts as the model's identity, but SetLong("id") may replace it later; "modelid" is
  // worked out from the model at each read.
  m_id = identityOf(model);
}

STDMETHODIMP TWBAnnotation::GetManagerId(GUID* id) {
  if (!id) return E_INVALIDARG;
  *id = managerIid();
  return S_OK;
}

// S_FALSE, for a missing model or an unknown name, is a success code: FAILED() does not catch it,
// and value is left as it was.
STDMETHODIMP TWBAnnotation::GetString(BSTR name, BSTR* value) {
  if (!value) return E_INVALIDARG;
  const CString key = narrow(name);
  if (!m_model) return S_FALSE;
  if (key == "text") *value = wide(m_model->getTextContent());
  else if (key == "defaultText") *value = wide(m_defaultText);
  else if (key == "url") *value = wide(TUrl::canonicalizedUrlString(m_model->getContentUrl(), true));
  else return S_FALSE;
  return S_OK;
}

STDMETHODIMP TWBAnnotation::SetString(BSTR name, BSTR value) {
  const CString key = narrow(name);
  // The default text lives in this object and not in the model, so it can be set before SetModel,
  // as createAnnotationObject does for stickers.
  if (!m_model && key != "defaultText") return S_FALSE;
  if (key == "text") m_model->setTextContent(narrow(value));
  else if (key == "defaultText") m_defaultText = narrow(value);
  else if (key == "url") m_model->setContentUrl(narrow(value));
  else return S_FALSE;
  return S_OK;
}

STDMETHODIMP TWBAnnotation::GetLong(BSTR name, long* value) {
  if (!value) return E_INVALIDARG;
  // The call is virtual: a highlight or sticker tries its own names first and hands the rest down
  // to TWBAnnotation::getLong.
  return getLong(narrow(name), value);
}

STDMETHODIMP TWBAnnotation::SetLong(BSTR name, long value) { return putLong(narrow(name), value); }

STDMETHODIMP TWBAnnotation::Remove() {
  if (!m_model) return S_OK;
  TModelPtr<TPageModel> page;
  // Attach takes over the reference getPage() returns, so page gives it back at the end of the
  // scope.
  page.Attach(m_model->getPage());
  if (page) page->removeAnnotation(m_model);
  return S_OK;
}

HRESULT TWBAnnotation::getLong(const CString& name, long* value) {
  // The id is answered before the model is tested, so it can be read while no model is set.
  if (name == "id") *value = m_id;
  else if (!m_model) return S_FALSE;
  else if (name == "modelid") *value = identityOf(m_model);
  else if (name == "color") *value = long(m_model->getColor());
  else return S_FALSE;
  return S_OK;
}

HRESULT TWBAnnotation::putLong(const CString& name, long value) {
  if (name == "id") m_id = value;
  else if (name == "color" && m_model) m_model->setColor(DWORD(value));
  else return S_FALSE;
  return S_OK;
}

// ---- highlights ----

namespace {
// These four names are kept in the annotation's default property object; "index" is the model's
// own field.
bool isPositionName(const CString& name) {
  return name == "sentence" || name == "word" || name == "character" || name == "count";
}
}  // namespace

void TWBHighlighterAnnotation::SetModel(TAnnotationModel* model) {
  TWBAnnotation::SetModel(model);
  // Another kind of model gives null here, and "index" then falls through to the base class, which
  // answers S_FALSE.
  m_highlighter = dynamic_cast<THighlighterModel*>(model);
}

TPropertyObjectModel* TWBHighlighterAnnotation::properties() {
  // Fetched at first use and kept, so that later reads and writes of the position go to the same
  // object. The returned pointer stays owned by m_properties.
  if (!m_properties && m_model) m_properties.Attach(m_model->getDefaultProperty(true));
  return m_properties;
}

HRESULT TWBHighlighterAnnotation::getLong(const CString& name, long* value) {
  // In mode 2 a stored position is expected. The first one that cannot be read returns E_FAIL and
  // switches to mode 1; from then on "index" answers with the begin index and "sentence" gives
  // S_FALSE. Before that failure "index" gives S_FALSE, so a caller has to ask for the position
  // first.
  if (isPositionName(name) && !(name == "sentence" && m_positionMode != 2)) {
    LONG stored = 0;
    TPropertyObjectModel* props = properties();
    if (!props || !props->getLong(name, stored)) {
      m_positionMode = 1;
      return E_FAIL;
    }
    *value = stored;
    return S_OK;
  }
  if (name == "index") {
    if (m_positionMode != 1 || !m_highlighter) return S_FALSE;
    *value = m_highlighter->getIndexBegin();
    return S_OK;
  }
  return TWBAnnotation::getLong(name, value);
}

HRESULT TWBHighlighterAnnotation::putLong(const CString& name, long value) {
  // Writing a position works in both modes and does not switch the mode back.
  if (isPositionName(name)) {
    TPropertyObjectModel* props = properties();
    if (!props) return E_FAIL;
    props->putLong(name, LONG(value));
    return S_OK;
  }
  if (name == "index" && m_highlighter) {
    m_highlighter->setIndexBegin(int(value));
    return S_OK;
  }
  return TWBAnnotation::putLong(name, value);
}

// ---- stickers ----

void TWBStickerAnnotation::SetModel(TAnnotationModel* model) {
  TWBAnnotation::SetModel(model);
  // Null for a model that is no sticker; the four geometry names then end in the base class as
  // unknown.
  m_sticker = dynamic_cast<TStickerModel*>(model);
}

HRESULT TWBStickerAnnotation::getLong(const CString& name, long* value) {
  if (m_sticker && (name == "x" || name == "y")) {
    const TPoint at = m_sticker->getPosition();
    *value = name == "x" ? at.x : at.y;
    return S_OK;
  }
  if (m_sticker && (name == "width" || name == "height")) {
    // The size is a TPoint too: x is the width and y the height.
    const TPoint size = m_sticker->getSize();
    *value = name == "width" ? size.x : size.y;
    return S_OK;
  }
  return TWBAnnotation::getLong(name, value);
}

HRESULT TWBStickerAnnotation::putLong(const CString& name, long value) {
  if (m_sticker && (name == "x" || name == "y")) {
    // setPosition takes both coordinates, so the other one is read and written back: x set to 30
    // on a sticker at (10, 20) gives (30, 20).
    const TPoint at = m_sticker->getPosition();
    if (name == "x") m_sticker->setPosition(int(value), at.y);
    else m_sticker->setPosition(at.x, int(value));
    return S_OK;
  }
  if (m_sticker && (name == "width" || name == "height")) {
    const TPoint size = m_sticker->getSize();
    if (name == "width") m_sticker->setSize(int(value), size.y);
    else m_sticker->setSize(size.x, int(value));
    return S_OK;
  }
  return TWBAnnotation::putLong(name, value);
}
