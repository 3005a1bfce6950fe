// SAFEARRAY bounds, element ownership, locking and copies; the in-memory stream.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Com/Ole.h"

// These tests drive the array and stream calls in the order a client would and check the codes
// they answer. An array is created, its bounds read, its elements written and read through indexes
// or a locked data pointer, and then it is destroyed or handed to a variant that destroys it. The
// last test does the same for a memory stream, where two stream objects keep separate positions
// over shared bytes.
TEST(SafeArray, BytesVectorWithBoundsAndData) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 1, 4);
  ASSERT_NE(psa, nullptr);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 4);
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 1u);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_UI1);

  void* data;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  memcpy(data, "wxyz", 4);
  // Destroying is refused while the data pointer is out; the array stays whole, as the reads below
  // show.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // The one lock is already given back, so a second unlock has nothing to undo and is an error.
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);

  // The valid indexes are 1 to 4, so 0 and 5 are the nearest misses on each side.
  for (LONG i : {0, 5}) {
    BYTE b;
    EXPECT_EQ(SafeArrayGetElement(psa, &i, &b), DISP_E_BADINDEX) << i;
  }
  // With a lower bound of 1, index 3 is the third byte of "wxyz", which is 'y'.
  LONG at = 3;
  BYTE b = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, &at, &b), S_OK);
  EXPECT_EQ(b, 'y');
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, VariantElementsAreCopiedInAndOut) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};  // left-most first: [0..1][10..12]
  SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
  ASSERT_NE(psa, nullptr);
  LONG lo, hi;
  // Dimension 2 is bounds[1], three elements from 10, so its upper bound is 10 + 3 - 1 = 12.
  SafeArrayGetLBound(psa, 2, &lo);
  SafeArrayGetUBound(psa, 2, &hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 12);
  SafeArrayGetUBound(psa, 1, &hi);
  EXPECT_EQ(hi, 1);

  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"cell");
  LONG idx[2] = {12, 1};  // right-most dimension first
  ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
  VariantClear(&v);  // the array holds its own copy

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  ASSERT_EQ(SafeArrayDestroy(psa), S_OK);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(SafeArrayGetElement(copy, idx, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"cell");
  VariantClear(&out);
  LONG outside[2] = {13, 1};
  EXPECT_EQ(SafeArrayGetElement(copy, outside, &out), DISP_E_BADINDEX);

  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_ARRAY | VT_VARIANT;
  // The holder takes over the array, so clearing it destroys the array and no separate
  // SafeArrayDestroy follows.
  holder.parray = copy;
  VARIANT second;
  VariantInit(&second);
  ASSERT_EQ(VariantCopy(&second, &holder), S_OK);
  // A different pointer shows that the array itself was copied; both variants can then be cleared
  // without freeing one array twice.
  EXPECT_NE(second.parray, copy);
  EXPECT_EQ(VariantClear(&holder), S_OK);
  EXPECT_EQ(VariantClear(&second), S_OK);
}

TEST(SafeArray, ImpossibleShapesAreRefused) {
  // The element count alone is close to 2^64, so multiplying by the element size cannot fit in 64
  // bits.
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 0, huge), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
}

TEST(MemoryStream, WritesReadsSeeksAndClonesShareTheBytes) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  LARGE_INTEGER to;
  to.QuadPart = 6;
  ULARGE_INTEGER pos;
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, &pos), S_OK);
  IStream* clone = nullptr;
  // The clone starts at the position of its source, here 6, and so reads the last five bytes.
  ASSERT_EQ(s->Clone(&clone), S_OK);
  char buf[16] = {};
  ASSERT_EQ(clone->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "world");
  to.QuadPart = -1;
  EXPECT_EQ(s->Seek(to, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
  STATSTG st;
  ASSERT_EQ(clone->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 11u);
  clone->Release();
  s->Release();

  // The address of a local variable is not a global memory handle.
  int dummy;
  EXPECT_EQ(CreateStreamOnHGlobal(&dummy, TRUE, &s), E_INVALIDARG);
}
