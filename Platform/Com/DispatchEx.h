// IDispatchEx, the dispatch interface with dynamic members, its flags, and IServiceProvider it is called with.
#pragma once

#include "Platform/Com/Dispatch.h"

// Extends late-bound calls to objects whose members can be looked up one at a time, listed,
// described and deleted. A caller gets an id from GetDispID or walks the ids with GetNextDispID,
// then passes it to InvokeEx or asks for its properties. The fdexName flags steer the look-up, and
// the fdexProp flags describe what a member allows. IServiceProvider lets the called object ask
// its caller for services.
#define DISPATCH_CONSTRUCT 0x4000
// The same value, -1, starts an enumeration and marks its end, so a loop should stop on the
// S_FALSE result.
#define DISPID_STARTENUM DISPID_UNKNOWN

// Flags of GetDispID and DeleteMemberByName.
#define fdexNameCaseSensitive 0x00000001L
#define fdexNameEnsure 0x00000002L
#define fdexNameImplicit 0x00000004L
#define fdexNameCaseInsensitive 0x00000008L
#define fdexNameInternal 0x00000010L
#define fdexNameNoDynamicProperties 0x00000020L

// Properties of a member (GetMemberProperties).
#define fdexPropCanGet 0x00000001L
// Each Cannot flag is its Can flag shifted left by one, as 0x1 and 0x2 or 0x400 and 0x800. With
// both bits clear, nothing is said about that ability.
#define fdexPropCannotGet 0x00000002L
#define fdexPropCanPut 0x00000004L
#define fdexPropCannotPut 0x00000008L
#define fdexPropCanPutRef 0x00000010L
#define fdexPropCannotPutRef 0x00000020L
#define fdexPropNoSideEffects 0x00000040L
#define fdexPropDynamicType 0x00000080L
#define fdexPropCanCall 0x00000100L
#define fdexPropCannotCall 0x00000200L
#define fdexPropCanConstruct 0x00000400L
#define fdexPropCannotConstruct 0x00000800L
#define fdexPropCanSourceEvents 0x00001000L
#define fdexPropCannotSourceEvents 0x00002000L
#define grfdexPropCanAll                                                                                        \
  (fdexPropCanGet | fdexPropCanPut | fdexPropCanPutRef | fdexPropCanCall | fdexPropCanConstruct | \
   fdexPropCanSourceEvents)
#define grfdexPropCannotAll                                                                           \
  (fdexPropCannotGet | fdexPropCannotPut | fdexPropCannotPutRef | fdexPropCannotCall | \
   fdexPropCannotConstruct | fdexPropCannotSourceEvents)
#define grfdexPropExtraAll (fdexPropNoSideEffects | fdexPropDynamicType)
// The three groups do not overlap: 0x1515, 0x2A2A and 0xC0 together give 0x3FFF.
#define grfdexPropAll (grfdexPropCanAll | grfdexPropCannotAll | grfdexPropExtraAll)

// Flags of GetNextDispID.
#define fdexEnumDefault 0x00000001L
#define fdexEnumAll 0x00000002L

TOMELO_INTERFACE_IID(IServiceProvider, "6D5140C1-7436-11CE-8034-00AA006009FA");
struct IServiceProvider : IUnknown {
  STDMETHOD(QueryService)(REFGUID service, REFIID riid, void** ppv) PURE;
};

TOMELO_INTERFACE_IID(IDispatchEx, "A6EF9860-C720-11D0-9337-00A0C90DCAA9");
struct IDispatchEx : IDispatch {
  STDMETHOD(GetDispID)(BSTR name, DWORD flags, DISPID* id) PURE;
  // Unlike Invoke there is no argErr, so DispatchExImpl passes null for it and the index of a bad
  // argument is not reported.
  STDMETHOD(InvokeEx)(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                      IServiceProvider* caller) PURE;
  STDMETHOD(DeleteMemberByName)(BSTR name, DWORD flags) PURE;
  STDMETHOD(DeleteMemberByDispID)(DISPID id) PURE;
  STDMETHOD(GetMemberProperties)(DISPID id, DWORD fetch, DWORD* properties) PURE;
  STDMETHOD(GetMemberName)(DISPID id, BSTR* name) PURE;
  // The member after id in the object's order (from DISPID_STARTENUM); S_FALSE with DISPID_UNKNOWN at the end.
  STDMETHOD(GetNextDispID)(DWORD flags, DISPID id, DISPID* next) PURE;
  STDMETHOD(GetNameSpaceParent)(IUnknown** parent) PURE;
};
