// The interface through which a scripting object over a model hands that model to the program's own code.
#pragma once
#include "Platform/Com/Unknown.h"

// Asked of a VT_DISPATCH item only to make sure that it is a page object of the scripts.
TOMELO_GUID(IID_IScriptPage, "3B02F5B3-EFAC-11D1-82FD-0060979B3BF2");

TOMELO_INTERFACE_IID(IScriptModelAccess, "632B371C-F3A9-11D1-8302-0060979B3BF3");
struct IScriptModelAccess : IUnknown {
  STDMETHOD(GetModelName)(BSTR* name) PURE;
  // S_OK with the model (one reference for the caller) in model; 1 and nothing written when
  // the object holds no model.
  STDMETHOD(GetModel)(LONG_PTR* model) PURE;
};
