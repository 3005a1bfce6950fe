// Automation interfaces: IDispatch with its call structures, IEnumVARIANT, and the connection-point interfaces.
#pragma once

#include "Platform/Com/Bstr.h"
#include "Platform/Com/Variant.h"

// Declares how a late-bound caller reaches an object by member id instead of by vtable slot.
// GetIDsOfNames turns names into DISPIDs, and Invoke takes such an id with flags, a DISPPARAMS,
// and places for the result and the error details. Connection points work in the other direction:
// a client finds the point for an interface, hands it a sink with Advise and keeps the cookie for
// Unadvise.
struct ITypeInfo;  // type libraries are replaced by dispatch tables compiled into each server

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)
#define DISPID_READYSTATE (-525)

// These are bits and can be combined: 0x3 makes invokeOn call a method or, if the id has none,
// read the property.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// Arguments in reverse order: rgvarg[0] is the last one; named arguments come first.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  // Entry k names rgvarg[k]. With cArgs 3 and cNamedArgs 1, rgvarg[0] is the named argument,
  // rgvarg[2] the first positional one and rgvarg[1] the second.
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  // Stays null in what the dispatch tables report, because exceptionFromErrorInfo zeroes the
  // structure and fills in the texts at once.
  HRESULT(STDAPICALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
typedef EXCEPINFO* LPEXCEPINFO;

TOMELO_INTERFACE_IID(IDispatch, "00020400-0000-0000-C000-000000000046");
struct IDispatch : IUnknown {
  STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
  STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
  STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
  STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excepInfo, UINT* argErr) PURE;
};
typedef IDispatch* LPDISPATCH;

TOMELO_INTERFACE_IID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046");
struct IEnumVARIANT : IUnknown {
  STDMETHOD(Next)(ULONG count, VARIANT* items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumVARIANT** clone) PURE;
};

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

TOMELO_INTERFACE_IID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");
struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* iid) PURE;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) PURE;
  STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) PURE;
  STDMETHOD(Unadvise)(DWORD cookie) PURE;
  STDMETHOD(EnumConnections)(IEnumConnections** connections) PURE;
};

TOMELO_INTERFACE_IID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");
struct IConnectionPointContainer : IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) PURE;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** point) PURE;
};

// The sink of the property-change notifications of an object.
TOMELO_INTERFACE_IID(IPropertyNotifySink, "9BFBBC02-EFF1-101A-84ED-00AA00341D07");
struct IPropertyNotifySink : IUnknown {
  STDMETHOD(OnChanged)(DISPID id) PURE;
  // S_OK lets the change go ahead and S_FALSE refuses it, so SUCCEEDED cannot tell the two apart.
  STDMETHOD(OnRequestEdit)(DISPID id) PURE;
};
