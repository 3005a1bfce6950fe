// The looks and languages collections and their pack objects.
#include "Data/Script/TScriptPacks.h"

#include "Data/Script/TScriptObjectSupport.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Platform/Com/ComText.h"

using tlscript::textOf;

namespace {

// The preview picture of a look pack, a resource of the pack file.
constexpr int kLookPreview = 23004;

}  // namespace

// The ids 0xa to 0xc must agree with IsExtendedDispID, which treats everything outside that range
// as a pack name. A fourth member at 0xd would count as a pack until the range is widened there.
const tomelo::com::DispatchTable<ILooksArray>& scriptLooksArrayTable() {
  using namespace tomelo::com;
  static const DispatchTable<ILooksArray> table{
      method(u"add", 0xa, &ILooksArray::add),
      method(u"exists", 0xb, &ILooksArray::exists),
      property(u"current", 0xc, &ILooksArray::get_current, &ILooksArray::put_current),
  };
  return table;
}

// Keeps the same three ids as the looks table, because both collections share one
// IsExtendedDispID.
const tomelo::com::DispatchTable<ILanguagesArray>& scriptLanguagesArrayTable() {
  using namespace tomelo::com;
  static const DispatchTable<ILanguagesArray> table{
      method(u"add", 0xa, &ILanguagesArray::add),
      method(u"exists", 0xb, &ILanguagesArray::exists),
      property(u"current", 0xc, &ILanguagesArray::get_current, &ILanguagesArray::put_current),
  };
  return table;
}

const tomelo::com::DispatchTable<IValLook>& scriptLookTable() {
  using namespace tomelo::com;
  static const DispatchTable<IValLook> table{
      getter(u"name", 0xa, &IValLook::get_name),
      getter(u"path", 0xb, &IValLook::get_path),
      getter(u"language", 0xc, &IValLook::get_language),
      getter(u"previewpath", 0xd, &IValLook::get_previewpath),
  };
  return table;
}

const tomelo::com::DispatchTable<IValLanguage>& scriptLanguageTable() {
  using namespace tomelo::com;
  static const DispatchTable<IValLanguage> table{
      getter(u"shortname", 0xa, &IValLanguage::get_shortname),
      getter(u"path", 0xb, &IValLanguage::get_path),
      getter(u"fullname", 0xc, &IValLanguage::get_fullname),
  };
  return table;
}

// The name is read from the record found again through the stored name, so a pack that has left
// the catalogue gives S_FALSE instead of a stale text.
STDMETHODIMP TScriptLook::get_name(BSTR* out) {
  return give(out, [](TResInfo& p) { return p.GetProductName(); });
}
STDMETHODIMP TScriptLook::get_path(BSTR* out) {
  return give(out, [](TResInfo& p) { return p.GetFilePath(); });
}
STDMETHODIMP TScriptLook::get_language(BSTR* out) {
  return give(out, [](TResInfo& p) { return p.GetLanguageAbbreviation(); });
}
STDMETHODIMP TScriptLook::get_previewpath(BSTR* out) {
  return give(out, [](TResInfo& p) {
    CString url;
    url.Format("res://%s/%d", LPCSTR(p.GetFilePath()), kLookPreview);
    return url;
  });
}

// The short name is the product name, the same text SetName stores as the lookup key and
// put_current passes to choose; the full name is for reading only.
STDMETHODIMP TScriptLanguage::get_shortname(BSTR* out) {
  return give(out, [](TResInfo& p) { return p.GetProductName(); });
}
STDMETHODIMP TScriptLanguage::get_path(BSTR* out) {
  return give(out, [](TResInfo& p) { return p.GetFilePath(); });
}
STDMETHODIMP TScriptLanguage::get_fullname(BSTR* out) {
  return give(out, [](TResInfo& p) { return p.GetLanguageName(); });
}

bool TLookPacks::choose(const CString& name) { return TLookAndFeel::SetCurrentLook(name); }
bool TLanguagePacks::choose(const CString& name) { return TLanguage::SetCurrentLanguage(name); }

namespace {

// A new pack object of the kind for the record, one reference; null when there is no record.
template <class Packs>
IDispatch* objectOf(TResInfo* pack) {
  // Callers pass lookup results straight in, so a missing record is an ordinary case. Null also
  // stands for a failed creation, and callers cannot tell the two apart.
  if (!pack) return nullptr;
  CComObject<typename Packs::Item>* made = nullptr;
  if (FAILED(CComObject<typename Packs::Item>::CreateInstance(&made)) || !made) return nullptr;
  // Only the name is kept, not the record pointer, so the object does not depend on how long the
  // record lives.
  made->SetName(pack->GetProductName());
  made->AddRef();
  return static_cast<typename Packs::ItemItf*>(made);
}

// Passes the object's reference on to the caller without adding one; with no object, out becomes
// null and the given code is the answer.
HRESULT giveDispatch(IDispatch* object, IDispatch** out, HRESULT none) {
  *out = object;
  return object ? S_OK : none;
}

}  // namespace

// Spells out the template head and class name that each member definition below needs; it must
// match the declaration in the header and is undefined again after the last member.
#define TLSCRIPT_PACK_ARRAY(ret) \
  template <class T, class Itf, const tomelo::com::DispatchTable<Itf>& (*Table)(), class Packs> \
  ret TScriptPackArray<T, Itf, Table, Packs>

TLSCRIPT_PACK_ARRAY(HRESULT)::Make(IDispatch** out) { return tlscript::giveNewScriptObject<T, Itf>(out); }

// The record returned by the catalogue's Add is wrapped at once; when it returns none, the script
// gets S_FALSE and null.
TLSCRIPT_PACK_ARRAY(HRESULT)::add(BSTR name, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  return giveDispatch(objectOf<Packs>(typename Packs::Catalogue().Add(textOf(name))), out, S_FALSE);
}

TLSCRIPT_PACK_ARRAY(HRESULT)::exists(BSTR name, LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = typename Packs::Catalogue().Get(textOf(name)) ? 1 : 0;
  return S_OK;
}

TLSCRIPT_PACK_ARRAY(HRESULT)::get_current(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  return giveDispatch(objectOf<Packs>(Packs::current()), out, S_FALSE);
}

TLSCRIPT_PACK_ARRAY(HRESULT)::put_current(IDispatch* pack) {
  if (!pack) return E_INVALIDARG;
  typename Packs::ItemItf* chosen = nullptr;
  // Asking for the item interface keeps the kinds apart: a language object offered to the looks
  // collection does not answer IValLook and is turned down.
  HRESULT hr = pack->QueryInterface(__uuidof(typename Packs::ItemItf), reinterpret_cast<void**>(&chosen));
  if (FAILED(hr) || !chosen) return FAILED(hr) ? hr : E_NOINTERFACE;
  // Must start as null, because the pack object's getter frees whatever out holds before writing
  // to it. If the getter gives no name, it stays null and choose receives an empty text.
  BSTR name = nullptr;
  Packs::nameOf(chosen, &name);
  chosen->Release();
  const CString text = textOf(name);
  SysFreeString(name);
  return Packs::choose(text) ? S_OK : S_FALSE;
}

// The reference made by objectOf moves into the variant, so clearing the variant releases the
// object. An index for which the catalogue has no record gives DISP_E_MEMBERNOTFOUND and an empty
// variant.
TLSCRIPT_PACK_ARRAY(HRESULT)::ArrayGet(int index, VARIANT* result) {
  IDispatch* object = objectOf<Packs>(typename Packs::Catalogue().Get(index));
  VariantInit(result);
  if (!object) return DISP_E_MEMBERNOTFOUND;
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  return S_OK;
}

TLSCRIPT_PACK_ARRAY(HRESULT)::get_length(long* length) {
  if (!length) return E_INVALIDARG;
  *length = typename Packs::Catalogue().GetNb();
  return S_OK;
}

// Lets a script write a pack's name as if it were a property. The catalogue is asked first, so
// names of no pack get no id; a name the holder already knows keeps its id, and another is added
// as a dynamic one.
TLSCRIPT_PACK_ARRAY(HRESULT)::GetNamedDispID(BSTR name, DISPID* id) {
  if (!typename Packs::Catalogue().Get(textOf(name))) return DISP_E_MEMBERNOTFOUND;
  LPOLESTR names[1] = {name};
  if (SUCCEEDED(Base::holder().getIDsOfNames(names, 1, id))) return S_OK;
  return Base::holder().addDynamicName(name, id);
}

TLSCRIPT_PACK_ARRAY(HRESULT)::ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                            EXCEPINFO*, UINT*) {
  // Packs can be read by name but not assigned or called.
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  for (const TScriptMember& m : *Base::holder().members()) {
    // Turns the id back into the name it was given for; members from the type information are not
    // packs and are passed over.
    if (m.id != id || m.fromTypeInfo) continue;
    IDispatch* object = objectOf<Packs>(typename Packs::Catalogue().Get(CString(tomelo::com::toUtf8(m.name).c_str())));
    // The pack may have left the catalogue since its id was handed out.
    if (!object) return DISP_E_MEMBERNOTFOUND;
    if (!result) {
      // Nobody takes the object when no result is wanted, so its reference is dropped here.
      object->Release();
      return S_OK;
    }
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

#undef TLSCRIPT_PACK_ARRAY

// The member bodies are visible in this file alone, so each collection needs its instantiation
// here; a new kind of pack without such a line would fail to link.
template class TScriptPackArray<Skins, ILooksArray, scriptLooksArrayTable, TLookPacks>;
template class TScriptPackArray<TScriptLanguagesArray, ILanguagesArray, scriptLanguagesArrayTable, TLanguagePacks>;
