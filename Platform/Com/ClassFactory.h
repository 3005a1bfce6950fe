// IClassFactory: the class object a server hands out for each of its classes.
#pragma once

#include "Platform/Com/Unknown.h"

TOMELO_INTERFACE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");
struct IClassFactory : IUnknown {
  // outer is the controlling unknown when the new object is aggregated; it may then only ask for IUnknown.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) PURE;
  STDMETHOD(LockServer)(BOOL lock) PURE;
};
typedef IClassFactory* LPCLASSFACTORY;
