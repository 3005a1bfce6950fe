// The classes and interfaces of the controller library TLControl, and the forms in which models cross them.
#pragma once
#include <cstdint>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Com/Variant.h"

TOMELO_GUID(CLSID_TBookControler, "C70B0C00-7777-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_TContextControler, "C70B0C01-7777-11D1-8303-0060979B3BF2");
TOMELO_GUID(CLSID_TChapterControler, "C70B0C02-7777-11D1-8303-0060979B3BF2");

// Models cross these interfaces as in-process pointers held in pointer-sized integers; an item
// is a VARIANT holding such a pointer (VT_I8, or VT_I4 when it fits), a URL (VT_BSTR) or a
// scripting object (VT_DISPATCH). Every model handed out carries one reference of its own
// count for the receiver. Items are passed by value and never cleared by the controllers.

// Navigation in one book and edits at a place named relative to what is shown.
TOMELO_INTERFACE_IID(IBookControler, "7700CC00-F556-11D1-8304-0060979B3BF2");
struct IBookControler : IUnknown {
  // Commands of Execute.
  enum Command : LONG {
    OPENING_SPREAD = 1,
    SUMMARY = 2,
    PREVIOUS_PAGE = 3,
    PREVIOUS_CHAPTER = 4,
    NEXT_PAGE = 5,
    NEXT_CHAPTER = 6,
    INDEX = 7,
    CHAPTER_BY_NUMBER = 8,
    FIRST_SUB_CHAPTER = 9,
    PARENT_CHAPTER = 10,
    NEXT_CHAPTER_IN_BOOK = 11,
    PREVIOUS_CHAPTER_IN_BOOK = 12,
    PAGE_BY_NUMBER = 13,
    GIVEN_PAGE = 15,
    SELECT_SIDE = 16,
  };
  // Sides of a spread: param of the commands that show a page.
  enum Side : LONG { LEFT = 0, RIGHT = 1, AUTOMATIC = 2 };
  // Places of Add, Copy and Move besides a page number n > 0 (after page n of the book).
  enum Position : LONG { AFTER_SELECTED = -1, END_OF_SUMMARY = -2, AFTER_PRIMARY = -8 };

  STDMETHOD(StartListening)() PURE;
  STDMETHOD(Execute)(LONG command, LONG param, VARIANT arg) PURE;
  STDMETHOD(Add)(VARIANT item, LONG position, LONG_PTR* page) PURE;
  STDMETHOD(Copy)(VARIANT item, LONG position, LONG_PTR* page) PURE;
  STDMETHOD(Move)(VARIANT item, LONG position) PURE;
  STDMETHOD(Remove)(VARIANT item) PURE;
  STDMETHOD(SetBook)(LONG_PTR book) PURE;
  STDMETHOD(GetBook)(LONG_PTR* book) PURE;
};

// Edits of one chapter's entries at an index k: the item lands at position k + 1; -2 appends.
TOMELO_INTERFACE_IID(IChapterControler, "7700CC02-F556-11D1-8304-0060979B3BF2");
struct IChapterControler : IUnknown {
  static constexpr LONG APPEND = -2;

  // page may be null.
  STDMETHOD(Add)(VARIANT item, LONG index, LONG_PTR* page) PURE;
  STDMETHOD(Copy)(VARIANT item, LONG index, LONG_PTR* page) PURE;
  STDMETHOD(Move)(VARIANT item, LONG index) PURE;
  STDMETHOD(Remove)(VARIANT item) PURE;
  STDMETHOD(SetChapter)(LONG_PTR chapter) PURE;
  STDMETHOD(GetChapter)(LONG_PTR* chapter) PURE;
};

// Held by the book views for its listener on the context; its methods do nothing.
TOMELO_INTERFACE_IID(IContextControler, "7700CC01-F556-11D1-8304-0060979B3BF2");
struct IContextControler : IUnknown {
  STDMETHOD(Reserved1)(LONG) PURE;
  STDMETHOD(Reserved2)(LONG) PURE;
  STDMETHOD(Reserved3)(LONG) PURE;
  STDMETHOD(Reserved4)(LONG) PURE;
};

namespace tlcontrol {

// An item or argument holding a model pointer.
inline VARIANT modelVariant(const void* model) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I8;
  v.llVal = static_cast<LONGLONG>(reinterpret_cast<intptr_t>(model));
  return v;
}

// A plain number argument (VT_I4), as the commands that take no model expect it.
inline VARIANT intVariant(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

inline LONG_PTR modelHandle(const void* model) { return reinterpret_cast<LONG_PTR>(model); }

// The pointer an item holds: VT_I8, or VT_I4 (whose value always fits); false for any other type.
inline bool pointerOfVariant(const VARIANT& v, LONG_PTR& pointer) {
  if (v.vt == VT_I8) {
    pointer = static_cast<LONG_PTR>(v.llVal);
    return true;
  }
  if (v.vt == VT_I4) {
    pointer = static_cast<LONG_PTR>(v.lVal);
    return true;
  }
  return false;
}

// A new chapter controller bound to chapter (unbound for null).
inline HRESULT createChapterControler(const void* chapter, IChapterControler** out) {
  *out = nullptr;
  void* made = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_TChapterControler, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                __uuidof(IChapterControler), &made);
  if (FAILED(hr)) return hr;
  auto* controler = static_cast<IChapterControler*>(made);
  if (chapter && FAILED(hr = controler->SetChapter(modelHandle(chapter)))) {
    controler->Release();
    return hr;
  }
  *out = controler;
  return S_OK;
}

}  // namespace tlcontrol
