// URL monikers: a moniker naming a URL, the bind context its binding is made with, and the interface a document
// loads itself from a moniker through.
#pragma once
#include "Platform/Com/Storage.h"

#ifndef E_PENDING
#define E_PENDING ((HRESULT)0x8000000AL)
#endif

struct IEnumMoniker;
struct IRunningObjectTable;
struct IMoniker;
struct IEnumString;

struct BIND_OPTS {
  DWORD cbStruct;
  DWORD grfFlags;
  DWORD grfMode;
  DWORD dwTickCountDeadline;
};

// What a binding carries: objects it keeps alive, its options and named objects.
TOMELO_INTERFACE_IID(IBindCtx, "0000000E-0000-0000-C000-000000000046");
struct IBindCtx : IUnknown {
  STDMETHOD(RegisterObjectBound)(IUnknown* object) PURE;
  STDMETHOD(RevokeObjectBound)(IUnknown* object) PURE;
  STDMETHOD(ReleaseBoundObjects)() PURE;
  STDMETHOD(SetBindOptions)(BIND_OPTS* options) PURE;
  STDMETHOD(GetBindOptions)(BIND_OPTS* options) PURE;
  STDMETHOD(GetRunningObjectTable)(IRunningObjectTable** table) PURE;
  STDMETHOD(RegisterObjectParam)(LPOLESTR key, IUnknown* object) PURE;
  STDMETHOD(GetObjectParam)(LPOLESTR key, IUnknown** object) PURE;
  STDMETHOD(EnumObjectParam)(IEnumString** keys) PURE;
  STDMETHOD(RevokeObjectParam)(LPOLESTR key) PURE;
};

// A name of an object. Of a URL moniker, GetDisplayName gives the URL (CoTaskMemAlloc'd) and IsEqual compares
// it; binding through the moniker itself is not offered (E_NOTIMPL): the object that loads from it reads the
// URL through a binding of its own.
TOMELO_INTERFACE_IID(IMoniker, "0000000F-0000-0000-C000-000000000046");
struct IMoniker : IPersistStream {
  STDMETHOD(BindToObject)(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) PURE;
  STDMETHOD(BindToStorage)(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) PURE;
  STDMETHOD(Reduce)(IBindCtx* bc, DWORD howFar, IMoniker** left, IMoniker** reduced) PURE;
  STDMETHOD(ComposeWith)(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) PURE;
  STDMETHOD(Enum)(BOOL forward, IEnumMoniker** monikers) PURE;
  STDMETHOD(IsEqual)(IMoniker* other) PURE;
  STDMETHOD(Hash)(DWORD* hash) PURE;
  STDMETHOD(IsRunning)(IBindCtx* bc, IMoniker* left, IMoniker* newlyRunning) PURE;
  STDMETHOD(GetTimeOfLastChange)(IBindCtx* bc, IMoniker* left, FILETIME* time) PURE;
  STDMETHOD(Inverse)(IMoniker** inverse) PURE;
  STDMETHOD(CommonPrefixWith)(IMoniker* other, IMoniker** prefix) PURE;
  STDMETHOD(RelativePathTo)(IMoniker* other, IMoniker** relative) PURE;
  STDMETHOD(GetDisplayName)(IBindCtx* bc, IMoniker* left, LPOLESTR* name) PURE;
  STDMETHOD(ParseDisplayName)(IBindCtx* bc, IMoniker* left, LPOLESTR name, ULONG* eaten, IMoniker** out) PURE;
  STDMETHOD(IsSystemMoniker)(DWORD* kind) PURE;
};
typedef IMoniker* LPMONIKER;
typedef IBindCtx* LPBC;

TOMELO_INTERFACE_IID(IPersistMoniker, "79EAC9C9-BAF9-11CE-8C82-00AA004BA90B");
struct IPersistMoniker : IUnknown {
  STDMETHOD(GetClassID)(CLSID* clsid) PURE;
  STDMETHOD(IsDirty)() PURE;
  // Loads from what the moniker names; an object that reads asynchronously answers E_PENDING and tells its
  // end as it tells its other changes.
  STDMETHOD(Load)(BOOL fullyAvailable, IMoniker* name, IBindCtx* bc, DWORD mode) PURE;
  STDMETHOD(Save)(IMoniker* name, IBindCtx* bc, BOOL remember) PURE;
  STDMETHOD(SaveCompleted)(IMoniker* name, IBindCtx* bc) PURE;
  STDMETHOD(GetCurMoniker)(IMoniker** name) PURE;
};

#define MKSYS_URLMONIKER 6
#define MK_S_REDUCED_TO_SELF ((HRESULT)0x000401E2L)
#define MK_E_NOTBOUND ((HRESULT)0x800401E9L)

// A URL moniker of url combined with the URL of context (a URL moniker, or null): E_INVALIDARG for an empty
// or missing URL, E_POINTER without out.
HRESULT CreateURLMoniker(IMoniker* context, LPCWSTR url, IMoniker** out);
// A new bind context (reserved must be 0).
HRESULT CreateBindCtx(DWORD reserved, IBindCtx** out);
