// The sticker callback: every member answers S_OK; unbound, reads leave their value and writes do nothing.
#include "Dom/TDomStickerCallback.h"

#include "Dom/TAnnotationManager.h"

// Lets a page script read and write one sticker through named members. The table ties the script
// names and dispatch ids to the interface's methods. SetId binds the object to a property bag, and
// the other calls pass their values to that bag under fixed names. Before SetId has found a bag,
// and after remove, those calls have no effect.
const tomelo::com::DispatchTable<IDomStickerCallback>& stickerCallbackTable() {
  using namespace tomelo::com;
  static const DispatchTable<IDomStickerCallback> table{
      method(u"SetId", 1, &IDomStickerCallback::SetId),
      property(u"text", 10, &IDomStickerCallback::get_text, &IDomStickerCallback::put_text),
      property(u"width", 11, &IDomStickerCallback::get_width, &IDomStickerCallback::put_width),
      property(u"height", 12, &IDomStickerCallback::get_height, &IDomStickerCallback::put_height),
      property(u"x", 13, &IDomStickerCallback::get_x, &IDomStickerCallback::put_x),
      property(u"y", 14, &IDomStickerCallback::get_y, &IDomStickerCallback::put_y),
      method(u"remove", 20, &IDomStickerCallback::remove),
  };
  return table;
}

STDMETHODIMP TDomStickerCallback::SetId(long id) {
  // The old binding goes first: CComPtr's operator& expects an empty pointer.
  m_props.Release();
  TAnnotationManager::FindGlobalAnnotation(id, &m_props);
  return S_OK;
}

STDMETHODIMP TDomStickerCallback::get_text(BSTR* value) {
  if (m_props && value) m_props->GetString(CComBSTR(u"text"), value);
  return S_OK;
}

STDMETHODIMP TDomStickerCallback::put_text(BSTR value) {
  if (m_props) m_props->SetString(CComBSTR(u"text"), value);
  return S_OK;
}

HRESULT TDomStickerCallback::PutLong(const char16_t* name, long value) {
  if (m_props) m_props->SetLong(CComBSTR(name), value);
  return S_OK;
}

HRESULT TDomStickerCallback::GetLong(const char16_t* name, long* value) {
  if (m_props && value) m_props->GetLong(CComBSTR(name), value);
  return S_OK;
}

STDMETHODIMP TDomStickerCallback::remove() {
  // The reference moves to a local, so m_props is already empty while Remove runs, and a second
  // remove does nothing.
  CComPtr<IAnnotationProperties> props;
  props.Attach(m_props.Detach());
  if (props) props->Remove();
  return S_OK;
}
