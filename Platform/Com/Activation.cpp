// Activation of classes: ProgIDs and class objects through the registry.
#include "Platform/Com/ComApi.h"

STDAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  return REGDB_E_CLASSNOTREG;
}
