// VARIANT conversion table, copying and clearing, dates, and the ownership rules of texts and objects.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Com/ComText.h"
#include "Platform/Com/Ole.h"

namespace {

// The helpers build variants of a given type and turn results into short texts, so that one table
// can state a conversion as source, target type, flags, code and expected text. The other tests
// cover what the table can't show: converting in place, following references, counting object
// references, deep copies and dates. A variant that holds a text or an array owns it, so each test
// clears what it made and leaves alone what it merely borrowed.
VARIANT make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
VARIANT i4(LONG x) { auto v = make(VT_I4); v.lVal = x; return v; }
VARIANT i8(LONGLONG x) { auto v = make(VT_I8); v.llVal = x; return v; }
VARIANT ui8(ULONGLONG x) { auto v = make(VT_UI8); v.ullVal = x; return v; }
VARIANT r8(double x) { auto v = make(VT_R8); v.dblVal = x; return v; }
VARIANT r4(float x) { auto v = make(VT_R4); v.fltVal = x; return v; }
// VARIANT_TRUE is -1, all bits set, which is why true appears as -1 in the table.
VARIANT boolean(bool x) { auto v = make(VT_BOOL); v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT date(double x) { auto v = make(VT_DATE); v.date = x; return v; }
VARIANT err(SCODE x) { auto v = make(VT_ERROR); v.scode = x; return v; }
// The variant owns the new text, so whoever receives it must clear it.
VARIANT str(const char* s) {
  auto v = make(VT_BSTR);
  std::u16string w = tomelo::com::toUtf16(s);
  v.bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
  return v;
}

// A readable form of a variant, for comparing against the table.
std::string show(const VARIANT& v) {
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: return "I1:" + std::to_string(v.cVal);
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_UI2: return "UI2:" + std::to_string(v.uiVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
    case VT_INT: return "INT:" + std::to_string(v.intVal);
    case VT_UINT: return "UINT:" + std::to_string(v.uintVal);
    case VT_I8: return "I8:" + std::to_string(v.llVal);
    case VT_UI8: return "UI8:" + std::to_string(v.ullVal);
    case VT_R4: snprintf(buf, sizeof buf, "R4:%g", v.fltVal); return buf;
    case VT_R8: snprintf(buf, sizeof buf, "R8:%.17g", v.dblVal); return buf;
    case VT_DATE: snprintf(buf, sizeof buf, "DATE:%.17g", v.date); return buf;
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    case VT_ERROR: snprintf(buf, sizeof buf, "ERROR:%08X", unsigned(v.scode)); return buf;
    case VT_BSTR:
      // The stored length is used, so zeros inside a text would show; a null text is told apart
      // from an empty one.
      return v.bstrVal ? "BSTR:" + tomelo::com::toUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)))
                       : "BSTR:null";
    default: return "vt " + std::to_string(v.vt);
  }
}

// An object whose value property answers a fixed number, counting its references.
struct ValueObject : IDispatch {
  // The first reference belongs to the test that declares the object.
  std::atomic<ULONG> refs{1};
  LONG value = 42;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the object lives on the test's stack.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    // Flags are tested by bit, since a caller may combine a property read with a method call.
    // Arguments are refused because the value takes none.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || p->cArgs) return DISP_E_MEMBERNOTFOUND;
    *result = i4(value);
    return S_OK;
  }
};

// A row owns its source; the loop clears it after use.
struct Conversion {
  VARIANT src;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;
  const char* expected;  // the result's readable form; ignored on failure
};

}  // namespace

TEST(Variant, ChangeTypeTable) {
  // Numbers round half to even and are then checked against the target's range. The double
  // 9223372036854775807.0 is really 2^63, one above the largest VT_I8, so it overflows, while
  // -2^63 fits. Dates count days from 12/30/1899 with the time as a fraction: 46372.75 is
  // 12/16/2026 plus 0.75 of 24 hours, 6 PM. In a negative date the fraction still counts forward:
  // -1.25 is one day back, 12/29/1899, at 0.25 of the day, 6 AM. A text must be a number as a
  // whole, apart from surrounding spaces.
  Conversion cases[] = {
      {str("3"), VT_I4, 0, S_OK, "I4:3"},
      {str("  -17 "), VT_I2, 0, S_OK, "I2:-17"},
      {str("+8"), VT_UI1, 0, S_OK, "UI1:8"},
      {str("2.5"), VT_I4, 0, S_OK, "I4:2"},  // half to even
      {str("3.5"), VT_I4, 0, S_OK, "I4:4"},
      {str("1e3"), VT_I8, 0, S_OK, "I8:1000"},
      {str("1e-400"), VT_R8, 0, S_OK, "R8:0"},
      {str("abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {str(""), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {str("12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {str("1,5"), VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
      {str("0x10"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {str("1e400"), VT_R8, 0, DISP_E_OVERFLOW, ""},
      {str("2147483648"), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {str("-2147483648"), VT_I4, 0, S_OK, "I4:-2147483648"},
      {str("18446744073709551615"), VT_UI8, 0, S_OK, "UI8:18446744073709551615"},
      {str("18446744073709551616"), VT_UI8, 0, DISP_E_OVERFLOW, ""},
      {str("-1"), VT_UI4, 0, DISP_E_OVERFLOW, ""},
      {str("1.25"), VT_R8, 0, S_OK, "R8:1.25"},
      {str("True"), VT_BOOL, 0, S_OK, "BOOL:-1"},
      {str("false"), VT_BOOL, 0, S_OK, "BOOL:0"},
      {str("7"), VT_BOOL, 0, S_OK, "BOOL:-1"},
      {str("yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
      {i4(300), VT_UI1, 0, DISP_E_OVERFLOW, ""},
      {i4(-1), VT_UI2, 0, DISP_E_OVERFLOW, ""},
      {i4(-128), VT_I1, 0, S_OK, "I1:-128"},
      {i4(70000), VT_I2, 0, DISP_E_OVERFLOW, ""},
      {i4(65535), VT_UI2, 0, S_OK, "UI2:65535"},
      {i4(5), VT_R8, 0, S_OK, "R8:5"},
      {i4(0), VT_BOOL, 0, S_OK, "BOOL:0"},
      {i4(-2), VT_BOOL, 0, S_OK, "BOOL:-1"},
      {i4(-42), VT_BSTR, 0, S_OK, "BSTR:-42"},
      {i4(7), VT_INT, 0, S_OK, "INT:7"},
      {i4(7), VT_UINT, 0, S_OK, "UINT:7"},
      {i8(9223372036854775807LL), VT_BSTR, 0, S_OK, "BSTR:9223372036854775807"},
      {i8(4294967296LL), VT_UI4, 0, DISP_E_OVERFLOW, ""},
      {ui8(18446744073709551615ULL), VT_I8, 0, DISP_E_OVERFLOW, ""},
      {ui8(18446744073709551615ULL), VT_R8, 0, S_OK, "R8:1.8446744073709552e+19"},
      {r8(9223372036854775807.0), VT_I8, 0, DISP_E_OVERFLOW, ""},
      {r8(-9223372036854775808.0), VT_I8, 0, S_OK, "I8:-9223372036854775808"},
      {r8(NAN), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {r8(-0.5), VT_I4, 0, S_OK, "I4:0"},
      {r8(1e39), VT_R4, 0, DISP_E_OVERFLOW, ""},
      {r8(1.5), VT_BSTR, 0, S_OK, "BSTR:1.5"},
      {r8(0.1), VT_BSTR, 0, S_OK, "BSTR:0.1"},
      {r8(1e20), VT_BSTR, 0, S_OK, "BSTR:1E+20"},
      {r8(1.0 / 3), VT_BSTR, 0, S_OK, "BSTR:0.333333333333333"},
      {r4(0.1f), VT_BSTR, 0, S_OK, "BSTR:0.1"},
      {boolean(true), VT_I4, 0, S_OK, "I4:-1"},
      {boolean(true), VT_BSTR, 0, S_OK, "BSTR:-1"},
      {boolean(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:True"},
      {boolean(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:False"},
      {make(VT_EMPTY), VT_I4, 0, S_OK, "I4:0"},
      {make(VT_EMPTY), VT_BSTR, 0, S_OK, "BSTR:"},
      {make(VT_EMPTY), VT_BOOL, 0, S_OK, "BOOL:0"},
      {make(VT_NULL), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {make(VT_NULL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
      {make(VT_NULL), VT_NULL, 0, S_OK, "NULL"},
      {make(VT_NULL), VT_EMPTY, 0, S_OK, "EMPTY"},
      {i4(3), VT_NULL, 0, DISP_E_TYPEMISMATCH, ""},
      {i4(3), VT_EMPTY, 0, S_OK, "EMPTY"},
      {err(DISP_E_PARAMNOTFOUND), VT_ERROR, 0, S_OK, "ERROR:80020004"},
      {err(DISP_E_PARAMNOTFOUND), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {i4(3), VT_ERROR, 0, DISP_E_TYPEMISMATCH, ""},
      {i4(3), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, ""},
      {i4(3), VARTYPE(99), 0, DISP_E_BADVARTYPE, ""},
      {make(VARTYPE(99)), VT_I4, 0, DISP_E_BADVARTYPE, ""},
      {i4(3), VT_I4 | VT_BYREF, 0, DISP_E_TYPEMISMATCH, ""},
      {i4(3), VT_I4 | VT_ARRAY, 0, DISP_E_TYPEMISMATCH, ""},
      {date(45000.5), VT_R8, 0, S_OK, "R8:45000.5"},
      {date(45000.5), VT_I4, 0, S_OK, "I4:45000"},
      {r8(3e6), VT_DATE, 0, DISP_E_OVERFLOW, ""},
      {date(46372.0), VT_BSTR, 0, S_OK, "BSTR:12/16/2026"},
      {date(46372.75), VT_BSTR, 0, S_OK, "BSTR:12/16/2026 6:00:00 PM"},
      {date(0.0), VT_BSTR, 0, S_OK, "BSTR:12/30/1899"},
      {date(0.5), VT_BSTR, 0, S_OK, "BSTR:12:00:00 PM"},
      {date(-1.25), VT_BSTR, 0, S_OK, "BSTR:12/29/1899 6:00:00 AM"},
      {str("12/16/2026 6:00:00 PM"), VT_DATE, 0, S_OK, "DATE:46372.75"},
      {str("2026-12-16 18:00"), VT_DATE, 0, S_OK, "DATE:46372.75"},
      {str("12:00 AM"), VT_DATE, 0, S_OK, "DATE:0"},
      {str("2/30/2026"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
      {str("25:00"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
      {str("3"), VT_DATE, 0, DISP_E_TYPEMISMATCH, ""},
  };
  for (auto& c : cases) {
    // Taken first, so that failure messages name the source as it was before the conversion.
    std::string from = show(c.src);
    VARIANT out;
    // Starting empty lets the loop see whether a failed conversion touched the destination.
    VariantInit(&out);
    HRESULT hr = VariantChangeType(&out, &c.src, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << from << " to " << c.to;
    if (SUCCEEDED(hr))
      EXPECT_EQ(show(out), c.expected) << from << " to " << c.to;
    else
      EXPECT_EQ(out.vt, VT_EMPTY) << from << " to " << c.to << ": the destination is untouched";
    VariantClear(&out);
    // Type 99 is not a valid variant type and owns nothing, so there is nothing to free.
    if (c.src.vt != VARTYPE(99)) VariantClear(&c.src);
  }
}

TEST(Variant, ChangeTypeInPlaceFreesTheOldText) {
  VARIANT v = str("41");
  // Source and destination are the same variant, so the text has to be read before it is freed and
  // overwritten.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(show(v), "I4:41");
  ASSERT_EQ(VariantChangeTypeEx(&v, &v, 0x040C, 0, VT_BSTR), S_OK);  // every locale converts as C does
  EXPECT_EQ(show(v), "BSTR:41");
  VARIANT keep = str("x");
  // A failed conversion in place must keep the old text, or the caller would lose its only copy.
  EXPECT_EQ(VariantChangeType(&keep, &keep, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(show(keep), "BSTR:x");
  VariantClear(&v);
  VariantClear(&keep);
}

TEST(Variant, ByReferenceSourcesAreFollowed) {
  LONG n = 12;
  VARIANT ref = make(VT_I4 | VT_BYREF);
  ref.plVal = &n;
  VARIANT inner = str("5");
  // This takes two steps: the reference leads to another variant, and that one holds the text to
  // convert.
  VARIANT outer = make(VT_VARIANT | VT_BYREF);
  outer.pvarVal = &inner;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(show(out), "BSTR:12");
  ASSERT_EQ(VariantChangeType(&out, &outer, 0, VT_I2), S_OK);
  EXPECT_EQ(show(out), "I2:5");
  ASSERT_EQ(VariantCopyInd(&out, &outer), S_OK);
  EXPECT_EQ(show(out), "BSTR:5");
  // The copy has a text of its own, so clearing both variants below frees two texts and not one
  // twice.
  EXPECT_NE(out.bstrVal, inner.bstrVal);
  // The number it points to is a local variable, which stays untouched.
  EXPECT_EQ(VariantClear(&ref), S_OK);  // a reference owns nothing
  VariantClear(&out);
  VariantClear(&inner);
}

TEST(Variant, ObjectsConvertThroughQueryInterfaceAndTheirValue) {
  ValueObject obj;
  VARIANT v = make(VT_DISPATCH);
  // The pointer is stored without AddRef, so this variant is not cleared; clearing it would
  // release a reference it does not hold.
  v.pdispVal = &obj;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(show(out), "BSTR:42");
  // The flag forbids asking the object for its value, and without that there is no way to a
  // number.
  EXPECT_EQ(VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  // The converted variant holds a reference of its own beside the test's: 1 + 1 = 2. The copy
  // makes it 3, and the two clears bring it back to 1.
  EXPECT_EQ(obj.refs, 2u);
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &out), S_OK);
  EXPECT_EQ(obj.refs, 3u);
  VariantClear(&copy);
  VariantClear(&out);
  EXPECT_EQ(obj.refs, 1u);
}

TEST(Variant, CopyIsDeepAndClearLeavesEmpty) {
  VARIANT a = str("text");
  VARIANT b = i4(9);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(show(b), "BSTR:text");
  // The source goes first, to show that the copy does not depend on it.
  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(show(b), "BSTR:text");
  VariantClear(&b);
  // An invalid type is refused by clearing and copying alike, because neither can know what such a
  // variant owns.
  VARIANT bad = make(VARTYPE(0x0FFF));
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
}

TEST(Variant, SystemTimesRoundTrip) {
  // The third field is the day of the week, given as 0 and returned as 3, so it is worked out from
  // the date and not carried through. The time 18:30:15 is 66615 of 86400 seconds, a fraction of
  // about 0.771007 that binary can't hold exactly, so the way back must round to whole seconds to
  // return 15.
  SYSTEMTIME st{2026, 12, 0, 16, 18, 30, 15, 0};
  double d;
  ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
  SYSTEMTIME back{};
  ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
  EXPECT_EQ(back.wYear, 2026);
  EXPECT_EQ(back.wMonth, 12);
  EXPECT_EQ(back.wDay, 16);
  EXPECT_EQ(back.wDayOfWeek, 3);  // a Wednesday
  EXPECT_EQ(back.wHour, 18);
  EXPECT_EQ(back.wMinute, 30);
  EXPECT_EQ(back.wSecond, 15);
  // 2025 is not a leap year; the date is refused and not moved on to March 1.
  SYSTEMTIME feb29{2025, 2, 0, 29, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToVariantTime(&feb29, &d));
}
