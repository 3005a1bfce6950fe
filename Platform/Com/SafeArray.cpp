// SAFEARRAY allocation, element access and copying.
#include "Platform/Com/SafeArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/Com/Bstr.h"

namespace {

// The element type is kept in front of the descriptor, where FADF_HAVEVARTYPE says to look for it.
struct Block {
  VARTYPE vt;
  alignas(void*) unsigned char descriptor[sizeof(SAFEARRAY)];
};
// Callers get a pointer to the descriptor member, not to the allocation; with 8-byte pointers it
// lies 8 bytes in, the type and its padding before it.
constexpr size_t kDescriptorOffset = offsetof(Block, descriptor);

// Steps back from the public pointer to the start of the block, which is also the address calloc
// returned. Works only for descriptors made by allocDescriptor.
VARTYPE* typeSlot(SAFEARRAY* psa) {
  return reinterpret_cast<VARTYPE*>(reinterpret_cast<unsigned char*>(psa) - kDescriptorOffset);
}

// Bytes per element; 0 marks a type that cannot be stored, and SafeArrayCreate refuses it.
ULONG elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_DECIMAL: return 16;
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// These flags, not the VARTYPE, later decide how clearElements, copyElement and
// SafeArrayPutElement treat ownership. A new owning type needs a flag here and a branch in all
// three; without one its elements are handled as plain bytes.
USHORT featuresOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

// Product of the extents of all dimensions, so 3 by 4 gives 12 and a zero extent gives 0. On false
// the count must not be used.
bool elementCount(SAFEARRAY* psa, size_t& count) {
  count = 1;
  for (USHORT i = 0; i < psa->cDims; ++i)
    if (__builtin_mul_overflow(count, size_t(psa->rgsabound[i].cElements), &count)) return false;
  return true;
}

SAFEARRAY* allocDescriptor(VARTYPE vt, UINT cDims) {
  // SAFEARRAY already contains one bound, so three dimensions add room for two more. cDims must be
  // at least 1, as the subtraction is unsigned.
  size_t size = kDescriptorOffset + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  // Zeroed memory starts the array with no locks and a null pvData.
  auto* block = static_cast<unsigned char*>(std::calloc(1, size));
  if (!block) return nullptr;
  reinterpret_cast<Block*>(block)->vt = vt;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kDescriptorOffset);
  psa->cDims = USHORT(cDims);
  psa->fFeatures = featuresOf(vt);
  psa->cbElements = elementSize(vt);
  return psa;
}

// Frees the whole block, not psa itself; pvData is a separate allocation and has to be freed
// before.
void freeDescriptor(SAFEARRAY* psa) { std::free(typeSlot(psa)); }

// Releases what the elements own and zeroes them.
void clearElements(SAFEARRAY* psa, size_t count) {
  if (!psa->pvData) return;
  if (psa->fFeatures & FADF_BSTR) {
    for (size_t i = 0; i < count; ++i) SysFreeString(static_cast<BSTR*>(psa->pvData)[i]);
  } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    for (size_t i = 0; i < count; ++i)
      if (IUnknown* p = static_cast<IUnknown**>(psa->pvData)[i]) p->Release();
  } else if (psa->fFeatures & FADF_VARIANT) {
    for (size_t i = 0; i < count; ++i) VariantClear(static_cast<VARIANT*>(psa->pvData) + i);
  }
  // Leaves null pointers and empty variants behind, so a second pass would find nothing to
  // release.
  memset(psa->pvData, 0, count * psa->cbElements);
}

// Copies one element into uninitialised or zeroed storage, with the ownership rules of its type.
HRESULT copyElement(USHORT features, ULONG size, const void* from, void* to) {
  // The old content of the destination is overwritten without being released, so it must not own
  // anything.
  if (features & FADF_BSTR) {
    BSTR s = *static_cast<const BSTR*>(from);
    // Copying by byte length keeps embedded zeros and odd lengths; a null BSTR stays null.
    BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
    if (s && !copy) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = copy;
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p = *static_cast<IUnknown* const*>(from);
    if (p) p->AddRef();
    *static_cast<IUnknown**>(to) = p;
  } else if (features & FADF_VARIANT) {
    // VariantCopy clears its destination first, which on uninitialised storage would release
    // garbage.
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  } else {
    memcpy(to, from, size);
  }
  return S_OK;
}

// Finds the address of an element, the first index varying fastest. With stored extents 3 and 4
// and lower bounds of 0, indices {2, 1} give 2 + 1 * 3 = element 5.
HRESULT locate(SAFEARRAY* psa, const LONG* indices, void** element) {
  if (!psa || !indices || !psa->pvData) return E_INVALIDARG;
  size_t offset = 0;
  size_t stride = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    const SAFEARRAYBOUND& b = psa->rgsabound[i];
    // In 64 bits the difference cannot overflow: index 2147483647 with lower bound -1 gives
    // 2147483648. A negative result is refused before the cast to size_t, and a dimension without
    // elements refuses every index.
    int64_t rel = int64_t(indices[i]) - b.lLbound;
    if (rel < 0 || rel >= int64_t(b.cElements)) return DISP_E_BADINDEX;
    offset += size_t(rel) * stride;
    stride *= b.cElements;
  }
  *element = static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds) {
  // The descriptor keeps the number of dimensions in 16 bits, hence the upper limit.
  if (cDims == 0 || cDims > 0xFFFF || !bounds || elementSize(vt) == 0) return nullptr;
  SAFEARRAY* psa = allocDescriptor(vt, cDims);
  if (!psa) return nullptr;
  // Reverses the caller's order: extents {2, 5} are stored as {5, 2}.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = bounds[cDims - 1 - i];
  size_t count, bytes;
  // Checked once here, so that later products of count and element size for this array are known
  // to fit.
  if (!elementCount(psa, count) || __builtin_mul_overflow(count, size_t(psa->cbElements), &bytes)) {
    freeDescriptor(psa);
    return nullptr;
  }
  // An empty array still gets one byte, because calloc may return null for size zero and that
  // would look like a failure. The zeroes make valid initial elements: null BSTRs, null
  // interfaces, empty variants.
  psa->pvData = std::calloc(bytes ? bytes : 1, 1);
  if (!psa->pvData) {
    freeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND b{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // A locked array is left wholly intact, so the caller can unlock it and try again.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  size_t count;
  // The result needs no check, since creation already proved that the product fits.
  elementCount(psa, count);
  // Order matters: the elements are released while their storage exists, and the descriptor goes
  // last because it holds the flags and pvData.
  clearElements(psa, count);
  std::free(psa->pvData);
  freeDescriptor(psa);
  return S_OK;
}

// A null source is a valid input and yields a null copy with S_OK.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt;
  HRESULT hr = SafeArrayGetVartype(psa, &vt);
  if (FAILED(hr)) return hr;
  // A fresh descriptor starts with no locks, so the copy of a locked array is unlocked.
  SAFEARRAY* copy = allocDescriptor(vt, psa->cDims);
  if (!copy) return E_OUTOFMEMORY;
  // Both sides use the stored order, so nothing is reversed here.
  memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  size_t count;
  elementCount(psa, count);
  size_t bytes = count * psa->cbElements;  // cannot overflow: the source array holds as many
  copy->pvData = std::calloc(bytes ? bytes : 1, 1);
  if (!copy->pvData) {
    freeDescriptor(copy);
    return E_OUTOFMEMORY;
  }
  for (size_t i = 0; i < count; ++i) {
    size_t at = i * psa->cbElements;
    hr = copyElement(psa->fFeatures, psa->cbElements, static_cast<unsigned char*>(psa->pvData) + at,
                     static_cast<unsigned char*>(copy->pvData) + at);
    if (FAILED(hr)) {
      // Elements not reached yet are still zero from calloc, so destroying the partial copy
      // releases just what was copied.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

// Locks nest, and each needs its own unlock. Only SafeArrayDestroy looks at the count; reading,
// writing and copying elements go ahead on a locked array.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// On success the caller owes one SafeArrayUnaccessData; on failure no lock is held.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// The pointer leads into the array's own storage and takes no lock, so it is valid only until the
// array is destroyed.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element) {
  if (!element) return E_INVALIDARG;
  return locate(psa, indices, element);
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value) {
  if (!value) return E_INVALIDARG;
  void* at;
  HRESULT hr = locate(psa, indices, &at);
  return FAILED(hr) ? hr : copyElement(psa->fFeatures, psa->cbElements, at, value);
}

// What value means depends on the type: for BSTR and interface arrays it is the BSTR or interface
// pointer itself, for the others it points to the data to copy.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value) {
  void* at;
  HRESULT hr = locate(psa, indices, &at);
  if (FAILED(hr)) return hr;
  if (!value && (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT)) == 0)
    return E_INVALIDARG;
  if (psa->fFeatures & FADF_BSTR) {
    // A null value puts a null BSTR, as automation callers pass it.
    BSTR s = static_cast<BSTR>(value);
    BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
    // The copy is made before the old string is freed, so a failed allocation keeps the old
    // element and an element can be put onto itself.
    if (s && !copy) return E_OUTOFMEMORY;
    SysFreeString(*static_cast<BSTR*>(at));
    *static_cast<BSTR*>(at) = copy;
    return S_OK;
  }
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* p = static_cast<IUnknown*>(value);
    // Taking the new reference before dropping the old one keeps the object alive when both are
    // the same.
    if (p) p->AddRef();
    IUnknown*& slot = *static_cast<IUnknown**>(at);
    if (slot) slot->Release();
    slot = p;
    return S_OK;
  }
  if (psa->fFeatures & FADF_VARIANT) {
    if (!value) return E_INVALIDARG;
    // The slot already holds a valid variant, so unlike in copyElement it is not initialised
    // first; VariantCopy releases the old value.
    return VariantCopy(static_cast<VARIANT*>(at), static_cast<VARIANT*>(value));
  }
  memcpy(at, value, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  // Dimensions count from 1 against the stored order: of three, nDim 1 reads rgsabound[2] and nDim
  // 3 reads rgsabound[0].
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *bound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension
  // gives one less than its lower bound.
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *bound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  // Without the flag nothing says that a type precedes the descriptor, so that memory is not read.
  // SafeArrayCopy fails for such an array too.
  if (!(psa->fFeatures & FADF_HAVEVARTYPE)) return E_INVALIDARG;
  *vt = *typeSlot(psa);
  return S_OK;
}

}  // extern "C"
