// Late-bound access to the DOM objects: member look-up over the interfaces an object answers, argument
// conversion the way scripts expect it, collection items by name, and the script layer's members.
#include "Platform/Html/DomDispatch.h"

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Platform/Com/ComText.h"
#include "Platform/Html/HtmlObjects.h"
#include "Platform/Html/MsHtml.h"

namespace tomelo::html {
namespace {

// The arguments of one call, converted on demand; the conversions live until the call returns.
class Args {
 public:
  explicit Args(DISPPARAMS* p) : p_(p) {}
  ~Args() {
    for (BSTR b : bstrs_) SysFreeString(b);
    for (VARIANT& v : vars_) VariantClear(&v);
    for (IUnknown* u : objects_) u->Release();
    if (array_) SafeArrayDestroy(array_);
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  // The i-th argument from the left, or null when missing.
  const VARIANT* at(UINT i) const {
    if (!p_ || i >= p_->cArgs) return nullptr;
    // COM passes arguments last to first, so of three the leftmost is rgvarg[2].
    const VARIANT* v = &p_->rgvarg[p_->cArgs - 1 - i];
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    // This error code is how COM marks an optional argument that was left out, so it counts as
    // missing.
    if (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND) return nullptr;
    return v;
  }

  // Strings as a script writes them: true/false, numbers without a decimal point when integral.
  BSTR bstr(UINT i) {
    const VARIANT* v = at(i);
    if (!v || v->vt == VT_EMPTY || v->vt == VT_NULL) return nullptr;
    // Handed on as the caller's own string, which must not be freed here; converted strings go
    // into bstrs_ for the destructor.
    if (v->vt == VT_BSTR) return v->bstrVal;
    std::u16string text;
    // VariantChangeType without flags would write a number for a boolean, so the words are spelled
    // out here.
    if (v->vt == VT_BOOL) {
      text = v->boolVal ? u"true" : u"false";
    } else {
      VARIANT s;
      VariantInit(&s);
      if (FAILED(VariantChangeType(&s, v, 0, VT_BSTR))) return nullptr;
      bstrs_.push_back(s.bstrVal);
      return s.bstrVal;
    }
    BSTR b = SysAllocStringLen(text.data(), UINT(text.size()));
    bstrs_.push_back(b);
    return b;
  }
  long number(UINT i) {
    const VARIANT* v = at(i);
    if (!v) return 0;
    // Cuts toward zero, 2.7 to 2 and -2.7 to -2, where VariantChangeType would round; infinities
    // and NaN become 0.
    if (v->vt == VT_R8) return std::isfinite(v->dblVal) ? long(std::trunc(v->dblVal)) : 0;
    VARIANT n;
    VariantInit(&n);
    if (FAILED(VariantChangeType(&n, v, 0, VT_I4))) return 0;
    return n.lVal;
  }
  VARIANT_BOOL boolean(UINT i) {
    const VARIANT* v = at(i);
    if (!v) return VARIANT_FALSE;
    switch (v->vt) {
      case VT_BOOL: return v->boolVal ? VARIANT_TRUE : VARIANT_FALSE;
      // Any non-empty string is true, "false" and "0" included.
      case VT_BSTR: return SysStringLen(v->bstrVal) ? VARIANT_TRUE : VARIANT_FALSE;
      case VT_EMPTY:
      case VT_NULL: return VARIANT_FALSE;
      case VT_DISPATCH:
      case VT_UNKNOWN: return v->punkVal ? VARIANT_TRUE : VARIANT_FALSE;
      default: return number(i) ? VARIANT_TRUE : VARIANT_FALSE;
    }
  }
  // A copy (VT_EMPTY when missing) the call may read but not keep.
  VARIANT variant(UINT i) { return *variantRef(i); }
  VARIANT* variantRef(UINT i) {
    // A deque keeps its elements in place as it grows at the end, so pointers returned for earlier
    // arguments stay valid. VariantCopyInd below follows by-reference values, so the copy does not
    // depend on the caller's variable.
    vars_.emplace_back();
    VARIANT* v = &vars_.back();
    VariantInit(v);
    if (const VARIANT* in = at(i)) VariantCopyInd(v, in);
    return v;
  }
  template <class T>
  T* object(UINT i, REFIID iid) {
    const VARIANT* v = at(i);
    if (!v || (v->vt != VT_DISPATCH && v->vt != VT_UNKNOWN) || !v->punkVal) return nullptr;
    void* p = nullptr;
    if (FAILED(v->punkVal->QueryInterface(iid, &p)) || !p) return nullptr;
    // QueryInterface added a reference, which the destructor gives back; a member that keeps the
    // object must add its own.
    objects_.push_back(static_cast<IUnknown*>(static_cast<T*>(p)));
    return static_cast<T*>(p);
  }
  // The arguments from i on as an array of VARIANTs (document.write's texts).
  SAFEARRAY* rest(UINT i) {
    UINT n = p_ && p_->cArgs > i ? p_->cArgs - i : 0;
    array_ = SafeArrayCreateVector(VT_VARIANT, 0, n);
    for (UINT k = 0; k < n; ++k) {
      LONG index = LONG(k);
      VARIANT copy;
      VariantInit(&copy);
      if (const VARIANT* v = at(i + k)) VariantCopyInd(&copy, v);
      SafeArrayPutElement(array_, &index, &copy);
      VariantClear(&copy);
    }
    return array_;
  }

  HRESULT done(HRESULT hr) { return hr; }
  // The result overloads take over what the member returned: it moves into r, or is freed when the
  // call failed or no value is wanted. A null BSTR becomes an empty string, since COM treats the
  // two alike.
  HRESULT result(HRESULT hr, BSTR v, VARIANT* r) {
    if (FAILED(hr) || !r) return SysFreeString(v), hr;
    r->vt = VT_BSTR;
    r->bstrVal = v ? v : SysAllocString(u"");
    return hr;
  }
  HRESULT result(HRESULT hr, long v, VARIANT* r) {
    if (SUCCEEDED(hr) && r) r->vt = VT_I4, r->lVal = v;
    return hr;
  }
  // Kept apart from the long overload so the script receives a boolean; any non-zero value becomes
  // VARIANT_TRUE, which is -1.
  HRESULT result(HRESULT hr, VARIANT_BOOL v, VARIANT* r) {
    if (SUCCEEDED(hr) && r) r->vt = VT_BOOL, r->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT result(HRESULT hr, VARIANT& v, VARIANT* r) {
    if (FAILED(hr) || !r) return VariantClear(&v), hr;
    *r = v;
    return hr;
  }
  HRESULT result(HRESULT hr, IUnknown* v, VARIANT* r) {
    if (FAILED(hr) || !r) return v ? v->Release() : 0, hr;
    if (!v) r->vt = VT_NULL;
    else r->vt = VT_UNKNOWN, r->punkVal = v;
    return hr;
  }
  HRESULT result(HRESULT hr, IDispatch* v, VARIANT* r) {
    if (FAILED(hr) || !r) return v ? v->Release() : 0, hr;
    if (!v) r->vt = VT_NULL;
    else r->vt = VT_DISPATCH, r->pdispVal = v;
    return hr;
  }

 private:
  DISPPARAMS* p_;
  std::vector<BSTR> bstrs_;
  std::deque<VARIANT> vars_;
  std::vector<IUnknown*> objects_;
  SAFEARRAY* array_ = nullptr;
};

using Thunk = HRESULT (*)(void* object, Args& args, VARIANT* result);

// One named member with a thunk for each kind of access. A null thunk means the member cannot be
// used that way, which invokeMember tests before calling.
struct Member {
  const char16_t* name;
  Thunk get;
  Thunk put;
  Thunk call;
};

// The position in kInterfaces and the position in members together form the DISPID, so reordering
// either table changes the ids.
struct Interface {
  const IID* iid;
  const Member* members;
  size_t count;
};

#include "Platform/Html/DomMembers.inc"

constexpr size_t kInterfaceCount = sizeof(kInterfaces) / sizeof(Interface);

std::u16string lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

struct Where {
  unsigned itf, member;
};

// Every member name, exact and lower-cased, with the interfaces that have it in header order.
struct NameIndex {
  std::unordered_map<std::u16string, std::vector<Where>> exact, folded;
  NameIndex() {
    // Walked in table order, so the candidates of a name stand in that order and findMember
    // prefers the earliest interface the object answers.
    for (unsigned i = 0; i < kInterfaceCount; ++i)
      for (unsigned m = 0; m < kInterfaces[i].count; ++m) {
        exact[kInterfaces[i].members[m].name].push_back({i, m});
        folded[lower(kInterfaces[i].members[m].name)].push_back({i, m});
      }
  }
};

const NameIndex& nameIndex() {
  static const NameIndex index;
  return index;
}

// Each interface gets a block of 256 ids: interface 2, member 5 gives offset 517, which domInvoke
// splits back with 517 / 256 = 2 and 517 % 256 = 5. A table of more than 256 members would run
// into the next block.
DISPID memberDispid(Where w) { return kFirstDomMember + DISPID(w.itf * 256 + w.member); }

bool answers(IUnknown* object, const IID& iid) {
  IUnknown* p = nullptr;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p))) || !p) return false;
  p->Release();
  return true;
}

DISPID findMember(IUnknown* object, const std::vector<Where>* candidates) {
  if (!candidates) return DISPID_UNKNOWN;
  for (Where w : *candidates)
    if (answers(object, *kInterfaces[w.itf].iid)) return memberDispid(w);
  return DISPID_UNKNOWN;
}

// Names of collection items, interned so that their DISPIDs stay the same.
std::mutex gLock;
// Grows only: a name's position is its DISPID offset, so removing or reordering entries would make
// ids already handed out stand for other names.
std::vector<std::u16string> gItemNames;
// Plain pointers on both sides: the map keeps neither the document nor its script members alive,
// so the entry has to be taken out before either goes.
std::map<const Document*, ScriptMembers*> gScriptMembers;

DISPID internItemName(const std::u16string& name) {
  std::lock_guard<std::mutex> lock(gLock);
  for (size_t i = 0; i < gItemNames.size(); ++i)
    if (gItemNames[i] == name) return kFirstItemName + DISPID(i);
  gItemNames.push_back(name);
  return kFirstItemName + DISPID(gItemNames.size() - 1);
}

std::u16string itemName(DISPID id) {
  std::lock_guard<std::mutex> lock(gLock);
  size_t i = size_t(id - kFirstItemName);
  return i < gItemNames.size() ? gItemNames[i] : std::u16string();
}

ScriptMembers* scriptMembersOf(IUnknown* object) {
  Document* d = documentOf(object);
  if (!d) return nullptr;
  // Held only for the look-up, so the find and invoke calls made with the result run without the
  // lock and can come back into these functions.
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gScriptMembers.find(d);
  return it == gScriptMembers.end() ? nullptr : it->second;
}

bool isIndex(std::u16string_view name) {
  // Nine digits at most, so the number fits a 32-bit long: 999999999 does, while ten digits might
  // not. Longer digit strings are treated as names.
  if (name.empty() || name.size() > 9) return false;
  for (char16_t c : name)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The collection item an object holds under name (an index when the name is one), or an empty VARIANT.
HRESULT lookupItem(IUnknown* object, const std::u16string& name, VARIANT* out) {
  VariantInit(out);
  VARIANT key;
  VariantInit(&key);
  if (isIndex(name)) {
    key.vt = VT_I4;
    key.lVal = std::stol(com::toUtf8(name));
  } else {
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocStringLen(name.data(), UINT(name.size()));
  }
  VARIANT none;
  VariantInit(&none);
  HRESULT hr = E_FAIL;
  IDispatch* found = nullptr;
  // The first interface the object answers decides; a miss there does not go on to the later
  // branches.
  if (IHTMLElementCollection* c = nullptr;
      SUCCEEDED(object->QueryInterface(IID_IHTMLElementCollection, reinterpret_cast<void**>(&c))) && c) {
    hr = c->item(key, none, &found);
    c->Release();
  } else if (IHTMLFormElement* f = nullptr;
             SUCCEEDED(object->QueryInterface(IID_IHTMLFormElement, reinterpret_cast<void**>(&f))) && f) {
    IDispatch* elements = nullptr;
    IHTMLElementCollection* fields = nullptr;
    // An index is not tried on a form: hr stays E_FAIL and the look-up ends as not found.
    if (key.vt == VT_BSTR && SUCCEEDED(f->get_elements(&elements)) && elements &&  // form.field
        SUCCEEDED(elements->QueryInterface(IID_IHTMLElementCollection, reinterpret_cast<void**>(&fields)))) {
      hr = fields->item(key, none, &found);
      fields->Release();
    }
    if (elements) elements->Release();
    f->Release();
  } else if (IHTMLWindow2* w = nullptr;
             SUCCEEDED(object->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&w))) && w) {
    if (key.vt == VT_I4) {
      hr = w->item(&key, out);  // frames[0]
    } else {
      // An element's id or name is a global name of the page's scripts.
      IHTMLDocument2* d = nullptr;
      IHTMLElementCollection* all = nullptr;
      if (SUCCEEDED(w->get_document(&d)) && d && SUCCEEDED(d->get_all(&all)) && all) hr = all->item(key, none, &found);
      if (all) all->Release();
      if (d) d->Release();
    }
    w->Release();
  } else if (IHTMLDocument2* d = nullptr;
             SUCCEEDED(object->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&d))) && d) {
    // document.formName and document.imageName, as the older browser gave them.
    IHTMLElementCollection* group = nullptr;
    for (int k = 0; k < 2 && !found && key.vt == VT_BSTR; ++k) {
      if (SUCCEEDED(k == 0 ? d->get_forms(&group) : d->get_images(&group)) && group) {
        hr = group->item(key, none, &found);
        group->Release();
      }
    }
    d->Release();
  }
  VariantClear(&key);
  // The reference that item() returned passes to out, so the caller has to clear it.
  if (found) {
    out->vt = VT_DISPATCH;
    out->pdispVal = found;
    return S_OK;
  }
  if (SUCCEEDED(hr) && out->vt != VT_EMPTY) return S_OK;
  VariantClear(out);
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT invokeMember(IUnknown* object, Where w, WORD flags, DISPPARAMS* params, VARIANT* result) {
  const Member& m = kInterfaces[w.itf].members[w.member];
  void* itf = nullptr;
  // The thunks take an untyped pointer, so it must be exactly the interface this table row
  // describes; passing object itself would not do.
  if (FAILED(object->QueryInterface(*kInterfaces[w.itf].iid, &itf)) || !itf) return DISP_E_MEMBERNOTFOUND;
  Args args(params);
  VARIANT scratch;
  VariantInit(&scratch);
  // Gives get and call thunks a place to write even when the caller wants no value; scratch is
  // cleared before returning.
  VARIANT* r = result ? result : &scratch;
  VariantInit(r);
  HRESULT hr = DISP_E_MEMBERNOTFOUND;
  UINT argc = params ? params->cArgs : 0;
  // Assignment is tested first and never turns into a call. When the flags allow both a method
  // call and a property read, a member with a call thunk is called rather than read.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (m.put) hr = argc < 1 ? DISP_E_PARAMNOTOPTIONAL : m.put(itf, args, nullptr);
  } else if (m.call && (flags & DISPATCH_METHOD)) {
    hr = m.call(itf, args, r);
  } else if (m.get && (flags & DISPATCH_PROPERTYGET)) {
    hr = argc ? DISP_E_BADPARAMCOUNT : m.get(itf, args, r);
  } else if (m.call) {
    hr = DISP_E_BADPARAMCOUNT;  // a method read as a property: the caller calls it
  }
  static_cast<IUnknown*>(itf)->Release();
  VariantClear(&scratch);
  return hr;
}

HRESULT invokeValue(IUnknown* object, WORD flags, DISPPARAMS* params, VARIANT* result) {
  UINT argc = params ? params->cArgs : 0;
  const auto& exact = nameIndex().exact;
  auto pick = [&](const char16_t* name) -> const Where* {
    auto it = exact.find(name);
    if (it == exact.end()) return nullptr;
    for (const Where& w : it->second)
      if (answers(object, *kInterfaces[w.itf].iid)) return &w;
    return nullptr;
  };
  if ((flags & DISPATCH_METHOD) && argc > 0) {
    if (const Where* w = pick(u"item")) return invokeMember(object, *w, DISPATCH_METHOD, params, result);
    return DISP_E_MEMBERNOTFOUND;
  }
  if (!(flags & DISPATCH_PROPERTYGET) || argc) return DISP_E_MEMBERNOTFOUND;
  // Asked for as a property but invoked with DISPATCH_METHOD, since invokeMember runs a call thunk
  // only under that flag.
  if (const Where* w = pick(u"toString")) return invokeMember(object, *w, DISPATCH_METHOD, params, result);
  if (result) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(u"[object]");
  }
  return S_OK;
}

}  // namespace

void setScriptMembers(Document& document, ScriptMembers* members) {
  std::lock_guard<std::mutex> lock(gLock);
  if (members) gScriptMembers[&document] = members;
  else gScriptMembers.erase(&document);
}

DISPID domMemberId(IUnknown* object, const char16_t* name) {
  if (!object || !name) return DISPID_UNKNOWN;
  std::u16string n(name, com::olestrLen(name));
  // The order sets who wins: script members, then the exact name, then one differing only in case,
  // then a collection item. An item therefore cannot hide a member of the same name.
  if (ScriptMembers* extra = scriptMembersOf(object)) {
    DISPID id = extra->find(object, n);
    if (id >= kFirstScriptMember && id <= kLastScriptMember) return id;
  }
  const NameIndex& index = nameIndex();
  auto exact = index.exact.find(n);
  DISPID id = findMember(object, exact == index.exact.end() ? nullptr : &exact->second);
  if (id != DISPID_UNKNOWN) return id;
  auto folded = index.folded.find(lower(n));
  id = findMember(object, folded == index.folded.end() ? nullptr : &folded->second);
  if (id != DISPID_UNKNOWN) return id;
  VARIANT item;
  // Only tests that the item exists. The id stands for the name, and domInvoke looks the item up
  // again at each use, so the result follows changes in the document.
  if (SUCCEEDED(lookupItem(object, n, &item))) {
    VariantClear(&item);
    return internItemName(n);
  }
  return DISPID_UNKNOWN;
}

// Ids from 0x10000 up fall outside, so the last interface's block of 256 has to end below that.
bool isDomMember(DISPID id) { return id == DISPID_VALUE || (id >= kFirstDomMember && id < 0x10000); }

HRESULT domInvoke(IUnknown* object, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep) {
  if (!object) return E_POINTER;
  // Overwrites without clearing, so the caller must not pass a VARIANT that still owns something.
  if (result) VariantInit(result);
  if (id == DISPID_VALUE) return invokeValue(object, flags, params, result);
  if (id >= kFirstScriptMember && id <= kLastScriptMember) {
    ScriptMembers* extra = scriptMembersOf(object);
    return extra ? extra->invoke(object, id, flags, params, result, excep) : DISP_E_MEMBERNOTFOUND;
  }
  if (id >= kFirstItemName) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return DISP_E_MEMBERNOTFOUND;
    VARIANT item;
    HRESULT hr = lookupItem(object, itemName(id), &item);
    if (FAILED(hr)) return hr;
    if (result) *result = item;
    else VariantClear(&item);
    return S_OK;
  }
  // An id below kFirstDomMember wraps to a huge unsigned number and fails the interface test, so
  // no separate lower bound is needed.
  unsigned n = unsigned(id - kFirstDomMember);
  Where w{n / 256, n % 256};
  if (w.itf >= kInterfaceCount || w.member >= kInterfaces[w.itf].count) return DISP_E_MEMBERNOTFOUND;
  return invokeMember(object, w, flags, params, result);
}

STDMETHODIMP DispatchExFront::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Only IDispatchEx is answered with this object; other requests, IUnknown included, go to
  // outer_, so both present one COM identity.
  if (riid == IID_IDispatchEx) {
    *ppv = static_cast<IDispatchEx*>(this);
    AddRef();
    return S_OK;
  }
  return outer_->QueryInterface(riid, ppv);
}

STDMETHODIMP DispatchExFront::GetDispID(BSTR name, DWORD flags, DISPID* id) {
  if (!id) return E_POINTER;
  LPOLESTR names[1] = {name};
  HRESULT hr = outer_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  // With fdexNameEnsure an unknown name is not an error: ensure_ supplies the id for it. Without
  // that flag, or without a name, the failure goes back unchanged.
  if (SUCCEEDED(hr) || !(flags & fdexNameEnsure) || !name) return hr;
  *id = ensure_(std::u16string(name, com::olestrLen(name)));
  return S_OK;
}

}  // namespace tomelo::html
