// IModelSecuritySink: the prompt through which the data layer asks the user for a protected book's read password.
#pragma once
#include "Platform/Com/Unknown.h"
#include "Platform/Win32/WinTypes.h"

// Implemented by the main window's library; the data layer only calls it. The model travels
// as a pointer-sized integer. The sink does not judge the answer: it gives back what was typed
// (a new BSTR the caller frees) with S_OK, S_FALSE when the user cancelled, E_FAIL without an
// out pointer or for a model that is not a book.
TOMELO_INTERFACE_IID(IModelSecuritySink, "7700BD00-1020-11D1-8304-0060979B3BF2");
struct IModelSecuritySink : IUnknown {
  STDMETHOD(PasswordDialog)(LONG_PTR model, BSTR* password) PURE;
};
