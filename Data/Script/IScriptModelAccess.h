// The interface through which a scripting object over a model hands that model to the program's own code.
#pragma once
#include "Platform/Com/Unknown.h"

class TObjectModel;

// Asked of a VT_DISPATCH item only to make sure that it is a page object of the scripts.
TOMELO_GUID(IID_IScriptPage, "3B02F5B3-EFAC-11D1-82FD-0060979B3BF2");

TOMELO_INTERFACE_IID(IScriptModelAccess, "632B371C-F3A9-11D1-8302-0060979B3BF3");
struct IScriptModelAccess : IUnknown {
  // The model's model name, its 8-bit bytes stored as they are in the BSTR (read it as an 8-bit text);
  // S_FALSE and null when the object holds no model.
  STDMETHOD(GetModelName)(BSTR* name) PURE;
  // S_OK with the model (one reference for the caller) in model; 1 and nothing written when
  // the object holds no model.
  STDMETHOD(GetModel)(LONG_PTR* model) PURE;
  // Holds the model when the pointer is a live model; S_FALSE and nothing changed otherwise.
  STDMETHOD(SetModel)(LONG_PTR model) PURE;
  // Holds the model (null: none) with a reference of its own, letting go of the one held.
  STDMETHOD(AttachModel)(TObjectModel* model) PURE;
};
