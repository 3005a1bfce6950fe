// ATL-like smart types: thread models, CComPtr, CComQIPtr, CComBSTR and CComVariant.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Ole.h"

// A definition private to the library or module that holds it, never bound to another module's symbol
// of the same name (as a module's own globals are on Windows).
#define TOMELO_MODULE_LOCAL __attribute__((visibility("hidden")))

// ---- Thread models -----------------------------------------------------------------------------------------

class CComCriticalSection {
 public:
  // The mutex is ready once constructed and cleans up after itself, so Init and Term have nothing
  // to do and cannot fail.
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
  HRESULT Lock() {
    // The mutex is recursive: a thread that holds it may lock again, and must then call Unlock
    // once for each Lock.
    m_sec.lock();
    return S_OK;
  }
  HRESULT Unlock() {
    m_sec.unlock();
    return S_OK;
  }

 private:
  std::recursive_mutex m_sec;
};
typedef CComCriticalSection CComAutoCriticalSection;

// Has the same methods as CComCriticalSection, so either can be the lock type of a thread model,
// but it excludes no other thread.
class CComFakeCriticalSection {
 public:
  HRESULT Init() { return S_OK; }
  HRESULT Term() { return S_OK; }
  HRESULT Lock() { return S_OK; }
  HRESULT Unlock() { return S_OK; }
};

// Reference counts are atomic in every model; the models differ in the lock an object's Lock() takes.
class CComMultiThreadModel {
 public:
  // Both return the count after the change, taken from the atomic operation itself; reading the
  // counter again could see another thread's change. A Decrement that returns 0 therefore marks
  // the last release.
  static ULONG Increment(std::atomic<LONG>* p) { return ULONG(++*p); }
  static ULONG Decrement(std::atomic<LONG>* p) { return ULONG(--*p); }
  typedef CComAutoCriticalSection AutoCriticalSection;
  typedef CComCriticalSection CriticalSection;
};
class CComSingleThreadModel {
 public:
  static ULONG Increment(std::atomic<LONG>* p) { return ULONG(++*p); }
  static ULONG Decrement(std::atomic<LONG>* p) { return ULONG(--*p); }
  typedef CComFakeCriticalSection AutoCriticalSection;
  typedef CComFakeCriticalSection CriticalSection;
};
typedef CComMultiThreadModel CComObjectThreadModel;
typedef CComMultiThreadModel CComGlobalsThreadModel;

// ---- Interface pointers ------------------------------------------------------------------------------------

template <class T>
class CComPtr {
 public:
  CComPtr() noexcept = default;
  // Adds a reference of its own and leaves the caller's alone. A pointer whose reference is
  // already owned goes in through Attach instead, or that reference is never released.
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
  // The reference moves along with the pointer, so the count does not change and the source ends
  // up empty.
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  CComPtr& operator=(T* lp) noexcept {
    // AddRef comes before the old pointer's Release: when both are the same object, or the old one
    // holds the last reference to the new one, the opposite order could destroy it too early.
    if (lp) lp->AddRef();
    T* old = std::exchange(p, lp);
    if (old) old->Release();
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
  CComPtr& operator=(CComPtr&& other) noexcept {
    // Detach empties the source without a Release, and Attach takes that reference over without an
    // AddRef.
    if (this != std::addressof(other)) Attach(other.Detach());
    return *this;
  }

  // The pointer is lent, without a reference: it is good only while this object or another owner
  // holds one.
  operator T*() const noexcept { return p; }
  T& operator*() const { return *p; }
  T* operator->() const noexcept { return p; }
  // For out parameters: the pointer must be empty, as a filled one would leak.
  T** operator&() noexcept { return &p; }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(const T* other) const noexcept { return p == other; }
  bool operator<(const T* other) const noexcept { return p < other; }

  void Release() noexcept {
    // The member is cleared before the call, because the last release may run code that comes back
    // to this pointer; it then finds it empty, and a second Release does nothing.
    if (T* old = std::exchange(p, nullptr)) old->Release();
  }
  // Takes over the caller's reference without an AddRef. Attaching the pointer already held still
  // releases once, which is correct only if the caller brought a second reference.
  void Attach(T* lp) noexcept {
    T* old = std::exchange(p, lp);
    if (old) old->Release();
  }
  T* Detach() noexcept { return std::exchange(p, nullptr); }
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    *out = p;
    // The caller gets a reference of its own to release. An empty pointer copies out null and
    // still answers S_OK.
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const noexcept {
    if (!out) return E_POINTER;
    // On this path *out is not written, so the caller should set it to null beforehand.
    if (!p) return E_POINTER;
    return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
  }
  // Two pointers name the same object when their IUnknown interfaces are the same.
  bool IsEqualObject(IUnknown* other) const noexcept {
    if (!p && !other) return true;
    if (!p || !other) return false;
    IUnknown *a = nullptr, *b = nullptr;
    // The results are not checked because a and b start as null; testing a below keeps two failed
    // queries from counting as the same object. Each successful query added a reference, hence the
    // releases.
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    bool same = a && a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }
  HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    // The new pointer is written straight into p, so a reference still held there would be lost
    // without this release.
    Release();
    return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
  }
  HRESULT CoCreateInstance(LPCOLESTR progId, LPUNKNOWN outer = nullptr, DWORD context = CLSCTX_ALL) noexcept {
    CLSID clsid;
    HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
    // An unknown ProgID returns before the other overload runs, so the pointer held until now is
    // kept; once the class id is found, it is released even if creation then fails.
    return FAILED(hr) ? hr : CoCreateInstance(clsid, outer, context);
  }

  T* p = nullptr;
};

// A CComPtr filled by QueryInterface from any interface of the object.
template <class T, const IID* piid = &__uuidof(T)>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept = default;
  // Excluded when T is IUnknown, since it would then have the same signature as the IUnknown
  // constructor below. A T* already is the wanted interface and needs no query.
  CComQIPtr(T* lp) noexcept
    requires(!std::is_same_v<T, IUnknown>)
      : CComPtr<T>(lp) {}
  CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
  // The member starts as null, so the assignment has nothing to release. If the object lacks the
  // interface, the new pointer is simply empty; callers test for that.
  CComQIPtr(IUnknown* lp) noexcept { *this = lp; }
  template <class Q>
  CComQIPtr(const CComPtr<Q>& other) noexcept {
    *this = static_cast<IUnknown*>(other.p);
  }
  CComQIPtr& operator=(T* lp) noexcept
    requires(!std::is_same_v<T, IUnknown>)
  {
    CComPtr<T>::operator=(lp);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) noexcept {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  CComQIPtr& operator=(IUnknown* lp) noexcept {
    T* q = nullptr;
    // The result is not needed: q stays null when lp is null or the query fails, and the old
    // pointer is then dropped all the same. A successful query has already added the reference, so
    // q is attached rather than assigned.
    if (lp) lp->QueryInterface(*piid, reinterpret_cast<void**>(&q));
    this->Attach(q);
    return *this;
  }
};

// ---- CComBSTR ----------------------------------------------------------------------------------------------

// Owns one BSTR. Null and empty stay distinct in the string itself; comparisons treat them as equal.
class CComBSTR {
 public:
  CComBSTR() noexcept = default;
  // Allocates room for that many characters, not bytes, plus the terminator; the caller fills in
  // the text.
  explicit CComBSTR(int length) : m_str(SysAllocStringLen(nullptr, UINT(length))) {}
  CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, UINT(length))) {}
  CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
  // From UTF-8 text; null stays null.
  CComBSTR(const char* utf8) {
    if (utf8) assignUtf8(utf8);
  }
  CComBSTR(std::string_view utf8) { assignUtf8(utf8); }
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  CComBSTR(REFGUID guid) {
    // A GUID in braces takes 32 digits, 4 hyphens and 2 braces, 38 characters, and the terminator
    // makes 39.
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    m_str = SysAllocString(text);
  }
  ~CComBSTR() { SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    // Assigning the string to itself is skipped. A pointer into the middle of it works too, as the
    // copy is made before Attach frees the old text.
    if (text != m_str) Attach(SysAllocString(text));
    return *this;
  }
  CComBSTR& operator=(const char* utf8) {
    Empty();
    if (utf8) assignUtf8(utf8);
    return *this;
  }

  operator BSTR() const noexcept { return m_str; }
  // For out parameters: the string must be empty, as a filled one would leak.
  BSTR* operator&() noexcept { return &m_str; }
  bool operator!() const noexcept { return m_str == nullptr; }

  UINT Length() const noexcept { return SysStringLen(m_str); }
  UINT ByteLength() const noexcept { return SysStringByteLen(m_str); }
  // Copies by byte length, so embedded nulls and an odd number of bytes survive. Null comes back
  // both for a null string and for a failed allocation; CopyTo tells the two apart.
  BSTR Copy() const {
    return m_str ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(m_str), SysStringByteLen(m_str)) : nullptr;
  }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    return (m_str && !*out) ? E_OUTOFMEMORY : S_OK;
  }
  void Attach(BSTR src) noexcept {
    // Without this test, attaching the string already held would free it and keep a dangling
    // pointer.
    if (src == m_str) return;
    SysFreeString(m_str);
    m_str = src;
  }
  BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
  void Empty() noexcept {
    SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(LPCOLESTR text, int length) {
    if (length < 0) return E_INVALIDARG;
    // Adding nothing to a null string does not stop here: it goes on and turns null into an
    // allocated empty string.
    if (length == 0 && m_str) return S_OK;
    UINT old = Length();
    BSTR joined = SysAllocStringLen(nullptr, old + UINT(length));
    if (!joined) return E_OUTOFMEMORY;
    // The joined text is complete before Attach frees the old one, so text may point into this
    // very string. Appending "ab" to itself copies 2 characters to position 0 and 2 to position 2
    // of a string of 4.
    std::copy(m_str, m_str + old, joined);
    std::copy(text, text + length, joined + old);
    Attach(joined);
    return S_OK;
  }
  // Measures up to the first null character, whereas the CComBSTR and BSTR forms use the stored
  // length and carry embedded nulls along.
  HRESULT Append(LPCOLESTR text) { return text ? Append(text, int(tomelo::com::olestrLen(text))) : S_OK; }
  HRESULT Append(const CComBSTR& other) { return Append(other.m_str, int(other.Length())); }
  HRESULT Append(OLECHAR ch) { return Append(&ch, 1); }
  HRESULT Append(const char* utf8) {
    if (!utf8) return S_OK;
    std::u16string w = tomelo::com::toUtf16(utf8);
    return Append(w.data(), int(w.size()));
  }
  HRESULT AppendBSTR(BSTR other) { return Append(other, int(SysStringLen(other))); }
  CComBSTR& operator+=(const CComBSTR& other) {
    // Append's result is dropped here; when the allocation fails the old text stays. Callers that
    // must know use Append.
    Append(other);
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR text) {
    Append(text);
    return *this;
  }

  bool operator==(const CComBSTR& other) const noexcept { return view() == other.view(); }
  bool operator==(LPCOLESTR text) const noexcept {
    return view() == std::u16string_view(text ? text : u"", tomelo::com::olestrLen(text));
  }
  // Tests for null alone: an allocated empty string is not equal to nullptr, though it equals a
  // null CComBSTR.
  bool operator==(std::nullptr_t) const noexcept { return m_str == nullptr; }
  // Orders by UTF-16 code units, with no regard to language or case, so "Z" comes before "a".
  bool operator<(const CComBSTR& other) const noexcept { return view() < other.view(); }

  // The text as UTF-8.
  std::string ToUtf8() const { return tomelo::com::toUtf8(view()); }

  BSTR m_str = nullptr;

 private:
  // Null becomes a view of length 0 on a real literal; this is what makes null and empty compare
  // equal.
  std::u16string_view view() const noexcept { return {m_str ? m_str : u"", Length()}; }
  void assignUtf8(std::string_view utf8) {
    // ASCII, as most texts are, is widened straight into the string.
    if (tomelo::IsAscii(utf8)) {
      // Each ASCII byte becomes exactly one UTF-16 unit, so the byte count is also the character
      // count. Empty input gives an allocated empty string, not null.
      BSTR made = SysAllocStringLen(nullptr, UINT(utf8.size()));
      if (made) std::copy(utf8.begin(), utf8.end(), made);
      Attach(made);
      return;
    }
    std::u16string w = tomelo::com::toUtf16(utf8);
    // Here the count must come from the converted text: "é" is 2 bytes in UTF-8 but 1 unit in
    // UTF-16.
    Attach(SysAllocStringLen(w.data(), UINT(w.size())));
  }
};

// ---- CComVariant -------------------------------------------------------------------------------------------

class CComVariant : public VARIANT {
 public:
  // The type must be set before anything else, as the destructor's Clear reads it to decide what
  // to free.
  CComVariant() noexcept { VariantInit(this); }
  ~CComVariant() { Clear(); }
  CComVariant(const VARIANT& src) {
    // VariantCopy first clears its destination, so it must not meet an uninitialized type.
    VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(const CComVariant& src) : CComVariant(static_cast<const VARIANT&>(src)) {}
  CComVariant(LPCOLESTR text) {
    VariantInit(this);
    *this = text;
  }
  CComVariant(const char* utf8) {
    VariantInit(this);
    *this = utf8;
  }
  CComVariant(const CComBSTR& text) : CComVariant(static_cast<LPCOLESTR>(text.m_str)) {}
  // VARIANT_TRUE is -1, all bits set, so a C++ true cannot be stored as it is.
  CComVariant(bool b) noexcept { Set(VT_BOOL, &VARIANT::boolVal, b ? VARIANT_TRUE : VARIANT_FALSE); }
  CComVariant(int v, VARTYPE vt = VT_I4) noexcept {
    // Only VT_INT is honoured; any other requested type is stored as VT_I4 without an error.
    if (vt == VT_INT)
      Set(VT_INT, &VARIANT::intVal, v);
    else
      Set(VT_I4, &VARIANT::lVal, v);
  }
  CComVariant(long v) noexcept { Set(VT_I8, &VARIANT::llVal, v); }  // long is 64-bit here
  CComVariant(long long v) noexcept { Set(VT_I8, &VARIANT::llVal, v); }
  CComVariant(unsigned long long v) noexcept { Set(VT_UI8, &VARIANT::ullVal, v); }
  CComVariant(unsigned int v, VARTYPE vt = VT_UI4) noexcept {
    if (vt == VT_UINT)
      Set(VT_UINT, &VARIANT::uintVal, v);
    else
      Set(VT_UI4, &VARIANT::ulVal, v);
  }
  CComVariant(BYTE v) noexcept { Set(VT_UI1, &VARIANT::bVal, v); }
  CComVariant(short v) noexcept { Set(VT_I2, &VARIANT::iVal, v); }
  CComVariant(unsigned short v) noexcept { Set(VT_UI2, &VARIANT::uiVal, v); }
  CComVariant(char v) noexcept { Set(VT_I1, &VARIANT::cVal, v); }
  CComVariant(float v) noexcept { Set(VT_R4, &VARIANT::fltVal, v); }
  CComVariant(double v, VARTYPE vt = VT_R8) noexcept {
    if (vt == VT_DATE)
      Set(VT_DATE, &VARIANT::date, v);
    else
      Set(VT_R8, &VARIANT::dblVal, v);
  }
  CComVariant(IDispatch* p) noexcept {
    Set(VT_DISPATCH, &VARIANT::pdispVal, p);
    // Set stores the bare pointer. The variant needs its own reference because clearing it later
    // releases one.
    if (p) p->AddRef();
  }
  CComVariant(IUnknown* p) noexcept {
    Set(VT_UNKNOWN, &VARIANT::punkVal, p);
    if (p) p->AddRef();
  }

  CComVariant& operator=(const CComVariant& src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant& operator=(const VARIANT& src) {
    if (this != &src) InternalCopy(&src);
    return *this;
  }
  CComVariant& operator=(LPCOLESTR text) {
    Clear();
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
    // Null text is no error: it leaves a VT_BSTR holding null. Only text that could not be copied
    // turns the variant into an error.
    if (text && !bstrVal) setError(E_OUTOFMEMORY);
    return *this;
  }
  CComVariant& operator=(const char* utf8) {
    Clear();
    vt = VT_BSTR;
    if (utf8) {
      std::u16string w = tomelo::com::toUtf16(utf8);
      bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
      if (!bstrVal) setError(E_OUTOFMEMORY);
    }
    return *this;
  }
  template <class V>
  CComVariant& operator=(V value) {
    // Picks the type by the constructor that matches V, then copies the temporary. For an
    // interface pointer the temporary's reference is released again at the end, leaving just the
    // copy's.
    return *this = CComVariant(value);
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* src) { return VariantCopy(this, const_cast<VARIANT*>(src)); }
  HRESULT Attach(VARIANT* src) {
    if (!src) return E_INVALIDARG;
    HRESULT hr = Clear();
    if (FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *src;
    // The contents were moved bit by bit, so the source is only marked empty; clearing it would
    // free the string or object now owned here.
    src->vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    // The destination is cleared first, so it must be an initialized variant; random bytes in its
    // type could make this free a wild pointer.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *static_cast<VARIANT*>(this);
    vt = VT_EMPTY;
    return S_OK;
  }
  HRESULT ChangeType(VARTYPE to, const VARIANT* src = nullptr) {
    // Without a source the variant is converted in place.
    return VariantChangeType(this, src ? src : this, 0, to);
  }
  // Same type and same value; texts compare by content, objects by pointer.
  bool operator==(const VARIANT& other) const noexcept;
  bool operator!=(const VARIANT& other) const noexcept { return !(*this == other); }

 private:
  template <class M, class V>
  void Set(VARTYPE t, M VARIANT::*member, V value) noexcept {
    // Uses VariantInit, which frees nothing, so Set is only for constructors; on a filled variant
    // it would leak the old string or object.
    VariantInit(this);
    vt = t;
    this->*member = M(value);
  }
  void InternalCopy(const VARIANT* src) {
    HRESULT hr = VariantCopy(this, src);
    // Constructors and assignments have no HRESULT to return, so a failed copy shows up as a
    // VT_ERROR variant carrying the code. Copy returns the code instead.
    if (FAILED(hr)) setError(hr);
  }
  void setError(HRESULT hr) {
    // Clear must run while the old type still stands, or the old contents would not be freed.
    Clear();
    vt = VT_ERROR;
    scode = hr;
  }
};

inline bool CComVariant::operator==(const VARIANT& o) const noexcept {
  // Nothing is converted: a VT_I4 of 5 and a VT_I8 of 5 are different.
  if (vt != o.vt) return false;
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return true;
    case VT_BSTR:
      // A null string equals an empty one, and comparing by stored length takes in text after an
      // embedded null.
      return std::u16string_view(bstrVal ? bstrVal : u"", SysStringLen(bstrVal)) ==
             std::u16string_view(o.bstrVal ? o.bstrVal : u"", SysStringLen(o.bstrVal));
    // Signed and unsigned types of one width share storage in the union, and equality depends only
    // on the bits, so one member serves both: a VT_I1 of -1 is compared as 255 on either side.
    case VT_I1: case VT_UI1: return bVal == o.bVal;
    case VT_I2: case VT_UI2: case VT_BOOL: return iVal == o.iVal;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: return lVal == o.lVal;
    // Floating types need their own members: compared as bits, 0.0 and -0.0 would differ and a NaN
    // could equal itself.
    case VT_R4: return fltVal == o.fltVal;
    case VT_R8: return dblVal == o.dblVal;
    case VT_DATE: return date == o.date;
    default: return llVal == o.llVal;  // 64-bit values, pointers and references
  }
}
