// Error information of automation: the error object a failing call leaves for its caller, per thread.
#pragma once

#include "Platform/Com/Bstr.h"
#include "Platform/Com/Unknown.h"

TOMELO_INTERFACE_IID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119");
struct IErrorInfo : IUnknown {
  STDMETHOD(GetGUID)(GUID* guid) PURE;
  STDMETHOD(GetSource)(BSTR* source) PURE;
  STDMETHOD(GetDescription)(BSTR* description) PURE;
  STDMETHOD(GetHelpFile)(BSTR* helpFile) PURE;
  STDMETHOD(GetHelpContext)(DWORD* helpContext) PURE;
};

TOMELO_INTERFACE_IID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119");
struct ICreateErrorInfo : IUnknown {
  STDMETHOD(SetGUID)(REFGUID guid) PURE;
  STDMETHOD(SetSource)(LPOLESTR source) PURE;
  STDMETHOD(SetDescription)(LPOLESTR description) PURE;
  STDMETHOD(SetHelpFile)(LPOLESTR helpFile) PURE;
  STDMETHOD(SetHelpContext)(DWORD helpContext) PURE;
};

// Answered by an object whose interface leaves error information on failure.
TOMELO_INTERFACE_IID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");
struct ISupportErrorInfo : IUnknown {
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE;  // S_OK or S_FALSE
};

// The thread's error object: SetErrorInfo replaces it (null clears it); GetErrorInfo hands it over and
// clears it, answering S_FALSE with null when there is none.
STDAPI SetErrorInfo(DWORD reserved, IErrorInfo* info);
STDAPI GetErrorInfo(DWORD reserved, IErrorInfo** info);
// A new, empty error object; it answers both ICreateErrorInfo and IErrorInfo.
STDAPI CreateErrorInfo(ICreateErrorInfo** info);
