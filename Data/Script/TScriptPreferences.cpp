// The preferences collection, its preference objects and the registry by path.
#include "Data/Script/TScriptPreferences.h"

#include <string>

#include "Data/Script/TScriptObjectSupport.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"

using tlscript::textOf;

// Serves scripts a collection of preference sections and, apart from it, plain registry values. A
// section is reached through create or as a member of the collection: GetNamedDispID registers the
// name of an existing section as a dynamic member, and ExtendedInvoke later turns that id back
// into a new section object. On the section object each member name is a value, read and written
// through TPreferences. The methods getkey and setkey bypass sections and go to the registry by a
// path that SplitRegistryPath takes apart.
const tomelo::com::DispatchTable<IPreferencesArray>& scriptPreferencesArrayTable() {
  using namespace tomelo::com;
  // These ids must match the range 0xa to 0xd in IsExtendedDispID. An id outside it is treated as
  // a section, so another method here needs that range widened too.
  static const DispatchTable<IPreferencesArray> table{
      method(u"create", 0xa, &IPreferencesArray::create),
      method(u"exists", 0xb, &IPreferencesArray::exists),
      method(u"getkey", 0xc, &IPreferencesArray::getkey),
      method(u"setkey", 0xd, &IPreferencesArray::setkey),
  };
  return table;
}

const tomelo::com::DispatchTable<IDispatchEx>& scriptPreferenceTable() {
  // Empty because a section has no fixed members; GetDispID creates an id for whatever name a
  // script uses.
  static const tomelo::com::DispatchTable<IDispatchEx> table{};
  return table;
}

CString PreferenceSectionOf(BSTR name) {
  CString section = textOf(name);
  // "Main_Window" becomes "Main\Window". A second pass changes nothing, but a section with a real
  // underscore in its name cannot be reached this way.
  section.Replace('_', '\\');
  return section;
}

bool SplitRegistryPath(const CString& path, TRegistryPath& out) {
  // The first "\" ends the root name and the last one starts the value name.
  // "HKCU\Software\App\Size" has them at 4 and 17, so the key is the 12 characters "Software\App"
  // and the value is "Size".
  const int first = path.Find('\\');
  if (first < 0) return false;
  const int last = path.ReverseFind('\\');
  const CString root = path.Left(first);
  struct Root {
    const char* name;
    HKEY key;
  };
  static const Root roots[] = {{"HKCR", HKEY_CLASSES_ROOT},
                               {"HKCC", HKEY_CURRENT_CONFIG},
                               {"HKCU", HKEY_CURRENT_USER},
                               {"HKLM", HKEY_LOCAL_MACHINE},
                               {"HKU", HKEY_USERS}};
  // Cleared first, so that a root left in a reused record cannot pass for a match.
  out.root = nullptr;
  for (const Root& r : roots)
    if (!root.CompareNoCase(r.name)) out.root = r.key;
  if (!out.root) return false;
  // With a single "\", as in "HKCU\Size", both positions are equal and the key is empty, which
  // means the root itself. A path ending in "\" gives an empty value name, the key's default
  // value.
  out.key = last > first ? path.Mid(first + 1, last - first - 1) : CString();
  out.value = path.Mid(last + 1);
  return true;
}

namespace {

// Closes an opened key at the end of its scope.
struct OpenedKey {
  HKEY key = nullptr;
  ~OpenedKey() {
    if (key) RegCloseKey(key);
  }
};

// A missing key or value reads as empty text with S_OK, so a script cannot tell it from a stored
// empty string.
HRESULT emptyText(VARIANT* out) {
  out->vt = VT_BSTR;
  out->bstrVal = SysAllocString(u"");
  return S_OK;
}

}  // namespace

HRESULT TScriptPreferencesArray::Make(IDispatch** out) {
  return tlscript::giveNewScriptObject<TScriptPreferencesArray, IPreferencesArray>(out);
}

STDMETHODIMP TScriptPreferencesArray::create(BSTR name, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const CString section = PreferenceSectionOf(name);
  // S_FALSE counts as success for COM, so callers must look at the returned object, which is null
  // here.
  if (!TPreferences(section).SectionExist(true)) return S_FALSE;
  return TScriptPreference::Make(section, out);
}

STDMETHODIMP TScriptPreferencesArray::exists(BSTR name, LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = TPreferences(PreferenceSectionOf(name)).SectionExist(false) ? 1 : 0;
  return S_OK;
}

STDMETHODIMP TScriptPreferencesArray::getkey(BSTR path, VARIANT* out) {
  if (!out) return E_INVALIDARG;
  VariantInit(out);
  TRegistryPath where;
  if (!SplitRegistryPath(textOf(path), where)) return E_INVALIDARG;
  OpenedKey opened;
  if (RegOpenKeyEx(where.root, where.key, 0, KEY_READ, &opened.key) != ERROR_SUCCESS) return emptyText(out);
  DWORD type = 0, size = 0;
  // Called without a buffer to learn the type and the size in bytes; the data follows in a second
  // call. A value that grows in between fails that call and reads as empty text.
  if (RegQueryValueEx(opened.key, where.value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return emptyText(out);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::string text(size, '\0');
    if (RegQueryValueEx(opened.key, where.value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
      return emptyText(out);
    // The stored text may or may not include its terminator. "abc" with one has size 4 and a null
    // at 3, without one size 3 and no null found; both give 3 characters.
    text.resize(std::min<size_t>(size, text.find('\0')));
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocString(tomelo::com::toUtf16(text).c_str());
    return S_OK;
  }
  if (type == REG_DWORD) {
    DWORD number = 0;
    size = sizeof number;
    if (RegQueryValueEx(opened.key, where.value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) !=
        ERROR_SUCCESS)
      return emptyText(out);
    out->vt = VT_I4;
    // The bits are kept, not the range: 0xFFFFFFFF reads as -1, and setkey writes -1 back as
    // 0xFFFFFFFF.
    out->lVal = LONG(number);
    return S_OK;
  }
  return E_INVALIDARG;
}

STDMETHODIMP TScriptPreferencesArray::setkey(BSTR path, VARIANT value) {
  TRegistryPath where;
  if (!SplitRegistryPath(textOf(path), where)) return E_INVALIDARG;
  OpenedKey opened;
  // Opens existing keys only; a path to a missing key is refused, not created.
  if (RegOpenKeyEx(where.root, where.key, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &opened.key) !=
      ERROR_SUCCESS)
    return E_INVALIDARG;
  if (value.vt == VT_BSTR) {
    const CString text = textOf(value.bstrVal);
    RegSetValueEx(opened.key, where.value, 0, REG_SZ, reinterpret_cast<const BYTE*>(LPCSTR(text)),
                  DWORD(text.GetLength() + 1));
    return S_OK;
  }
  if (value.vt == VT_I4) {
    const DWORD number = DWORD(value.lVal);
    RegSetValueEx(opened.key, where.value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT TScriptPreferencesArray::GetNamedDispID(BSTR name, DISPID* id) {
  const CString section = PreferenceSectionOf(name);
  if (!TPreferences(section).SectionExist(false)) return DISP_E_MEMBERNOTFOUND;
  const std::u16string wide = tomelo::com::toUtf16(LPCSTR(section));
  LPOLESTR names[1] = {const_cast<LPOLESTR>(wide.c_str())};
  // The name is looked up before it is added, so a section keeps one id however often it is asked
  // for. It is registered in its "\" form, which "A_B" and "A\B" share.
  if (SUCCEEDED(holder().getIDsOfNames(names, 1, id))) return S_OK;
  return holder().addDynamicName(wide.c_str(), id);
}

HRESULT TScriptPreferencesArray::ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                                EXCEPINFO*, UINT*) {
  if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
  for (const TScriptMember& m : *holder().members()) {
    if (m.id != id || m.fromTypeInfo) continue;
    IDispatch* section = nullptr;
    // The registered name already has its "\" form and needs no conversion. Each read makes a new
    // object.
    HRESULT hr = TScriptPreference::Make(CString(tomelo::com::toUtf8(m.name).c_str()), &section);
    if (hr != S_OK) return DISP_E_MEMBERNOTFOUND;
    // Nobody takes the object in this case, so its reference must be given back here.
    if (!result) {
      section->Release();
      return S_OK;
    }
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = section;
    return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

// ---- One section ----

HRESULT TScriptPreference::Make(const CString& section, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<TScriptPreference>* made = nullptr;
  if (FAILED(CComObject<TScriptPreference>::CreateInstance(&made)) || !made) return S_FALSE;
  made->m_section = section;
  // CreateInstance returns the object with a count of zero; this is the caller's reference.
  made->AddRef();
  *out = static_cast<IDispatchEx*>(made);
  return S_OK;
}

STDMETHODIMP TScriptPreference::GetDispID(BSTR name, DWORD flags, DISPID* id) {
  // fdexNameEnsure gives unknown names an id too, without which a script could not write a value
  // that does not exist yet.
  return TScriptDispatchEx::GetDispID(name, flags | fdexNameEnsure, id);
}

STDMETHODIMP TScriptPreference::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                         EXCEPINFO*, IServiceProvider*) {
  if (id == DISPID_VALUE) {
    if ((flags & DISPATCH_PROPERTYGET) && result) {
      VariantInit(result);
      result->vt = VT_DISPATCH;
      result->pdispVal = static_cast<IDispatchEx*>(this);
      // The result carries its own reference, which the caller releases with the variant.
      AddRef();
    }
    return S_OK;
  }
  BSTR member = nullptr;
  if (GetMemberName(id, &member) != S_OK) return S_OK;
  const CString name = textOf(member);
  SysFreeString(member);
  TPreferences section(m_section, false);
  if (flags & DISPATCH_PROPERTYGET) {
    VARIANT read;
    VariantInit(&read);
    section.Get(name, &read, true);
    // Ownership of the read value passes to the caller, or it is cleared when no result is wanted.
    if (result)
      *result = read;
    else
      VariantClear(&read);
    return S_OK;
  }
  if (flags & DISPATCH_PROPERTYPUT) {
    if (!params || params->cArgs != 1) return S_FALSE;
    VARIANT copy;
    VariantInit(&copy);
    if (SUCCEEDED(VariantCopy(&copy, &params->rgvarg[0]))) section.Set(name, &copy);
    VariantClear(&copy);
  }
  return S_OK;
}
