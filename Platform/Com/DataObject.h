// The data-transfer interfaces of OLE: formats and media, IDataObject, and the drag-and-drop source and target.
#pragma once
#include "Platform/Com/Storage.h"
#include "Platform/Com/Unknown.h"

// Declares the contracts by which one object hands data to another, as the clipboard and drag and
// drop need it. A FORMATETC says which format is wanted and which media are acceptable, and a
// STGMEDIUM carries the answer of an IDataObject. During a drag, the IDropSource decides whether
// it goes on, while the IDropTarget receives the data object and reports an effect. The interfaces
// are pure virtual, so the order of their methods is the vtable layout and must stay as it is.
typedef WORD CLIPFORMAT;
typedef DWORD DROPEFFECT;

#define DVASPECT_CONTENT 1
#define DVASPECT_THUMBNAIL 2
#define DVASPECT_ICON 4
// Each medium except TYMED_NULL is one bit, so a request can accept several: TYMED_HGLOBAL |
// TYMED_ISTREAM is 5.
#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_FILE 2
#define TYMED_ISTREAM 4
#define TYMED_ISTORAGE 8
#define TYMED_GDI 16
#define DATADIR_GET 1
#define DATADIR_SET 2

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000u
#define MK_ALT 0x0020

// The _S_ codes have the top bit clear and pass SUCCEEDED, so compare them by value: 0x00040101 is
// a cancelled drag, 0x80040101 a failure.
#define DRAGDROP_S_DROP ((HRESULT)0x00040100L)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102L)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101L)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102L)
#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)
#define DV_E_LINDEX ((HRESULT)0x80040068L)
#define DV_E_DVASPECT ((HRESULT)0x8004006BL)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003L)
#define DATA_S_SAMEFORMATETC ((HRESULT)0x00040130L)
#define CLIPBRD_E_CANT_OPEN ((HRESULT)0x800401D0L)

struct FORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
typedef FORMATETC* LPFORMATETC;

struct STGMEDIUM {
  DWORD tymed;
  // tymed selects the one valid member; the others would reinterpret the same bytes.
  union {
    HBITMAP hBitmap;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  // Null leaves the freeing of the medium to its receiver; otherwise the provider keeps control of
  // the data through this object.
  IUnknown* pUnkForRelease;
};
typedef STGMEDIUM* LPSTGMEDIUM;

TOMELO_INTERFACE_IID(IEnumFORMATETC, "00000103-0000-0000-C000-000000000046");
struct IEnumFORMATETC : IUnknown {
  STDMETHOD(Next)(ULONG count, FORMATETC* items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFORMATETC** clone) PURE;
};

struct IAdviseSink;
struct IEnumSTATDATA;

TOMELO_INTERFACE_IID(IDataObject, "0000010E-0000-0000-C000-000000000046");
struct IDataObject : IUnknown {
  STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) PURE;
  STDMETHOD(GetDataHere)(FORMATETC* format, STGMEDIUM* medium) PURE;
  STDMETHOD(QueryGetData)(FORMATETC* format) PURE;
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* in, FORMATETC* out) PURE;
  // With release TRUE a successful call hands the medium to the data object; with FALSE the caller
  // still frees it.
  STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) PURE;
  STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** formats) PURE;
  STDMETHOD(DAdvise)(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) PURE;
  STDMETHOD(DUnadvise)(DWORD connection) PURE;
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA** advises) PURE;
};
typedef IDataObject* LPDATAOBJECT;

TOMELO_INTERFACE_IID(IDropSource, "00000121-0000-0000-C000-000000000046");
struct IDropSource : IUnknown {
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
  STDMETHOD(QueryContinueDrag)(BOOL escapePressed, DWORD keyState) PURE;
  STDMETHOD(GiveFeedback)(DWORD effect) PURE;
};
typedef IDropSource* LPDROPSOURCE;

TOMELO_INTERFACE_IID(IDropTarget, "00000122-0000-0000-C000-000000000046");
struct POINTL {
  LONG x;
  LONG y;
};
struct IDropTarget : IUnknown {
  STDMETHOD(DragEnter)(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) PURE;
  // The data object is not passed here, so a target has to keep what it needs from DragEnter.
  STDMETHOD(DragOver)(DWORD keyState, POINTL screen, DWORD* effect) PURE;
  STDMETHOD(DragLeave)() PURE;
  STDMETHOD(Drop)(IDataObject* data, DWORD keyState, POINTL screen, DWORD* effect) PURE;
};
typedef IDropTarget* LPDROPTARGET;
