// The enumerator of a list of objects.
#pragma once

#include "Platform/Com/Unknown.h"

// A walk over a list of objects: Next hands out up to count of them, counted, and the number given in *fetched
// (which may be null when count is 1); S_FALSE when fewer than count remained.
TOMELO_INTERFACE_IID(IEnumUnknown, "00000100-0000-0000-C000-000000000046");
struct IEnumUnknown : IUnknown {
  STDMETHOD(Next)(ULONG count, IUnknown** items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumUnknown** copy) PURE;
};
