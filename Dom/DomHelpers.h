// Small helpers the DOM services share: texts between the two string forms, an empty VARIANT, COM identity.
#pragma once

#include "Platform/Com/AtlBase.h"
#include "Platform/Mfc/CString.h"

namespace tldom {

inline CComBSTR bstrOf(const CString& text) {
  CComBSTR b;
  b.Attach(text.AllocSysString());
  return b;
}

inline VARIANT emptyVariant() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

// The same object: pointer identity of the IUnknown each answers.
inline bool sameObject(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  CComPtr<IUnknown> x, y;
  if (!a || !b || FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x))) ||
      FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y))))
    return false;
  return x.p == y.p;
}

}  // namespace tldom
