// The interfaces of the scripting objects over the library's models: pages and chapters, annotations, books and
// their authors, the library with its bookcases and shelves, property objects; and the library view's service.
#pragma once

#include "Data/Script/IScriptModelAccess.h"
#include "Data/Script/ScriptLib.h"

// Declares the COM contracts through which scripts and C++ callers reach pages, books, annotations
// and the library's containers; the only code with a body is the IID overloads. Objects hand each
// other out as plain IDispatch pointers, so a caller that needs a typed interface has to query for
// it. Results travel through out parameters beside an HRESULT, and by COM rules the caller frees a
// returned BSTR and releases a returned object. The order of methods in a struct is its vtable
// layout: inserting or reordering one shifts the slots for callers and for derived interfaces.
TOMELO_GUID(DIID_DispScriptBook, "3B0105B1-EFAC-11D1-82FD-0060979B3BF2");
TOMELO_GUID(DIID_DispScriptSticker, "C61A8BB0-F48A-11D1-8303-0060979B3BF2");
TOMELO_GUID(DIID_DispScriptHighlighter, "24B12620-F48A-11D1-8303-0060979B3BF2");
TOMELO_GUID(DIID_DispScriptAnnotation, "3B02F5BF-EFAD-11D1-82FD-0060979B3BF2");

struct IScriptPage;
// IScriptChapter extends this interface, so a method added here also moves the chapter's slots.
// TLSCRIPT_PAGE_TABLE in TScriptPage.h lists these methods one by one and has to follow such a
// change.
struct IScriptPage : IDispatchEx {
  STDMETHOD(get_url)(BSTR* out) PURE;
  STDMETHOD(put_url)(BSTR url) PURE;
  STDMETHOD(get_extendedUrl)(BSTR* out) PURE;
  STDMETHOD(get_mime)(BSTR* out) PURE;
  STDMETHOD(get_book)(IDispatch** out) PURE;
  STDMETHOD(get_chapter)(IDispatch** out) PURE;
  STDMETHOD(get_title)(BSTR* out) PURE;
  STDMETHOD(put_title)(BSTR title) PURE;
  // Handed out as an object, unlike position below, which is a plain LONG.
  STDMETHOD(get_number)(IDispatch** out) PURE;
  STDMETHOD(get_position)(LONG* out) PURE;
  STDMETHOD(get_Source)(BSTR* out) PURE;
  STDMETHOD(get_annotations)(IDispatch** out) PURE;
  STDMETHOD(get_annotation)(BSTR id, IDispatch** out) PURE;
  STDMETHOD(removeAnnotation)(BSTR id) PURE;
  STDMETHOD(containsAnnotation)(BSTR id, LONG* result) PURE;
  STDMETHOD(create)(BSTR kind, IDispatch** out) PURE;
  STDMETHOD(get_id)(BSTR* out) PURE;
  STDMETHOD(SetId)(BSTR id, LONG* done) PURE;
};
// Pairs the type with an IID constant that is declared apart from the struct; IScriptBook below is
// handled the same way.
constexpr const IID& tomeloInterfaceIid(std::type_identity<IScriptPage>) { return IID_IScriptPage; }

TOMELO_INTERFACE_IID(IScriptChapter, "3B02F5B7-EFAC-11D1-82FD-0060979B3BF2");
// The page members fill the first slots, so code written against IScriptPage also works on a
// chapter pointer.
struct IScriptChapter : IScriptPage {
  STDMETHOD(get_pages)(IDispatch** out) PURE;
  STDMETHOD(add)(VARIANT item, LONG position, IDispatch** out) PURE;
  STDMETHOD(copy)(VARIANT item, LONG position, IDispatch** out) PURE;
  STDMETHOD(move)(VARIANT item, LONG position) PURE;
  STDMETHOD(remove)(VARIANT item) PURE;
};

TOMELO_INTERFACE_IID(IChapterPagesArray, "7C658955-EFAC-11D1-82FD-0060979B3BF2");
// Adds nothing to IDispatch, so C++ code has no typed call for the elements and must go through
// the dispatch side.
struct IChapterPagesArray : IDispatch {};

TOMELO_INTERFACE_IID(IScriptAnnotation, "3B02F5BF-EFAC-11D1-82FD-0060979B3BF2");
struct IScriptAnnotation : IDispatch {
  STDMETHOD(get_page)(IDispatch** out) PURE;
  STDMETHOD(put_page)(IDispatch* page) PURE;
  STDMETHOD(get_color)(LONG* out) PURE;
  STDMETHOD(put_color)(LONG color) PURE;
  STDMETHOD(get_text)(BSTR* out) PURE;
  STDMETHOD(put_text)(BSTR text) PURE;
  STDMETHOD(get_url)(BSTR* out) PURE;
  STDMETHOD(put_url)(BSTR url) PURE;
  STDMETHOD(get_id)(BSTR* out) PURE;
};

TOMELO_INTERFACE_IID(IScriptSticker, "C61A8BB0-F489-11D1-8303-0060979B3BF2");
// Derives from IDispatch and not from IScriptAnnotation, so page, color and text cannot be called
// through a pointer of this type. The same holds for IScriptHighlighter.
struct IScriptSticker : IDispatch {
  STDMETHOD(get_x)(LONG* out) PURE;
  STDMETHOD(put_x)(LONG value) PURE;
  STDMETHOD(get_y)(LONG* out) PURE;
  STDMETHOD(put_y)(LONG value) PURE;
  STDMETHOD(get_width)(LONG* out) PURE;
  STDMETHOD(put_width)(LONG value) PURE;
  STDMETHOD(get_height)(LONG* out) PURE;
  STDMETHOD(put_height)(LONG value) PURE;
};

TOMELO_INTERFACE_IID(IScriptHighlighter, "24B12620-F489-11D1-8303-0060979B3BF2");
struct IScriptHighlighter : IDispatch {
  STDMETHOD(get_sentence)(LONG* out) PURE;
  STDMETHOD(put_sentence)(LONG value) PURE;
  STDMETHOD(get_word)(LONG* out) PURE;
  STDMETHOD(put_word)(LONG value) PURE;
  STDMETHOD(get_character)(LONG* out) PURE;
  STDMETHOD(put_character)(LONG value) PURE;
  STDMETHOD(get_count)(LONG* out) PURE;
  STDMETHOD(put_count)(LONG value) PURE;
};

TOMELO_INTERFACE_IID(IScriptMedium, "632B3714-F3A9-11D1-8302-0060979B3BF2");
struct IScriptMedium : IDispatchEx {
  STDMETHOD(get_id)(BSTR* out) PURE;
  STDMETHOD(get_parent)(IDispatch** out) PURE;
  STDMETHOD(get_name)(BSTR* out) PURE;
  STDMETHOD(put_name)(BSTR name) PURE;
  // A fraction for books: TDualBook accepts 0.0 to 1.0, both ends included. The location of a
  // container is a LONG instead, so the two are not interchangeable.
  STDMETHOD(get_location)(FLOAT* out) PURE;
  STDMETHOD(put_location)(FLOAT location) PURE;
};

// Does not extend IScriptMedium. A book's id, parent, name and location belong to that interface,
// which TDualBook implements beside this one.
struct IScriptBook : IDispatchEx {
  STDMETHOD(get_writable)(LONG* out) PURE;
  STDMETHOD(put_writable)(LONG writable) PURE;
  STDMETHOD(get_style)(LONG* out) PURE;
  STDMETHOD(put_style)(LONG style) PURE;
  STDMETHOD(get_primary)(IDispatch** out) PURE;
  STDMETHOD(get_secondary)(IDispatch** out) PURE;
  STDMETHOD(get_selected)(IDispatch** out) PURE;
  STDMETHOD(get_author)(IDispatch** out) PURE;
  STDMETHOD(get_pages)(IDispatch** out) PURE;
  // The arguments are pointers, so each may be null. TDualBook::goTo decides by their types which
  // one holds the command, the view and the value.
  STDMETHOD(goTo)(VARIANT* command, VARIANT* view, VARIANT* value) PURE;
  // The default position of -1 exists only in the dispatch table of TDualBook.cpp; a C++ caller of
  // add, copy or move has to pass a position itself.
  STDMETHOD(add)(VARIANT item, LONG position, IDispatch** out) PURE;
  STDMETHOD(copy)(VARIANT item, LONG position, IDispatch** out) PURE;
  STDMETHOD(move)(VARIANT item, LONG position) PURE;
  STDMETHOD(remove)(VARIANT item) PURE;
  STDMETHOD(create)(BSTR kind, IDispatch** out) PURE;
};
// The constant comes from ScriptLib.h, where the context's book property needs it without knowing
// this struct.
constexpr const IID& tomeloInterfaceIid(std::type_identity<IScriptBook>) { return IID_IScriptBook; }

TOMELO_INTERFACE_IID(IBookPagesArray, "7B456352-EFAC-11D1-82FD-0060979B3BF2");
// Only the fixed names have methods here. Numbered pages and pages named by identifier are
// answered by TScriptBookPagesArray while a dispatch call is resolved.
struct IBookPagesArray : IDispatch {
  STDMETHOD(get_index)(IDispatch** out) PURE;
  STDMETHOD(get_summary)(IDispatch** out) PURE;
  STDMETHOD(get_author)(IDispatch** out) PURE;
};

TOMELO_INTERFACE_IID(IScriptBookAuthor, "7B456353-EFAC-11D1-82FD-0060979B3BF2");
struct IScriptBookAuthor : IDispatch {
  STDMETHOD(get_name)(BSTR* out) PURE;
  STDMETHOD(put_name)(BSTR value) PURE;
  STDMETHOD(get_email)(BSTR* out) PURE;
  STDMETHOD(put_email)(BSTR value) PURE;
  STDMETHOD(get_photo)(BSTR* out) PURE;
  STDMETHOD(put_photo)(BSTR value) PURE;
};

TOMELO_INTERFACE_IID(IScriptGenericContainer, "632B3716-F3A9-11D1-8302-0060979B3BF2");
// Base of the media container, bookcase and library interfaces, so a change to its slots reaches
// all three, and the shelf through the media container.
struct IScriptGenericContainer : IDispatch {
  STDMETHOD(get_name)(BSTR* out) PURE;
  STDMETHOD(put_name)(BSTR name) PURE;
  STDMETHOD(get_location)(LONG* out) PURE;
  STDMETHOD(put_location)(LONG location) PURE;
  STDMETHOD(get_parent)(IDispatch** out) PURE;
  STDMETHOD(get_medias)(IDispatch** out) PURE;
  STDMETHOD(getContainer)(LONG index, IDispatch** out) PURE;
};

TOMELO_INTERFACE_IID(IScriptMediaContainer, "C61A8BB2-F489-11D1-8303-0060979B3BF2");
struct IScriptMediaContainer : IScriptGenericContainer {
  STDMETHOD(get_mediums)(IDispatch** out) PURE;
  STDMETHOD(create)(BSTR kind, IDispatch** out) PURE;
  STDMETHOD(removeMediumAt)(LONG position) PURE;
  STDMETHOD(removeMedium)(IDispatch* medium) PURE;
  // Finds by FLOAT location, whereas the inherited getContainer takes a LONG index; mixing them up
  // compiles with a silent conversion.
  STDMETHOD(getMedium)(FLOAT location, IDispatch** out) PURE;
};

TOMELO_INTERFACE_IID(IScriptMediaShelf, "C61A8BB4-F489-11D1-8303-0060979B3BF2");
// Has the same slots as its base; its own IID is what lets a query tell a shelf from another media
// container.
struct IScriptMediaShelf : IScriptMediaContainer {};

TOMELO_INTERFACE_IID(IScriptMediaCase, "C61A8BB6-F489-11D1-8303-0060979B3BF2");
struct IScriptMediaCase : IScriptGenericContainer {
  STDMETHOD(get_shelves)(IDispatch** out) PURE;
};

TOMELO_INTERFACE_IID(IScriptMediaLibrary, "C61A8BB8-F489-11D1-8303-0060979B3BF2");
struct IScriptMediaLibrary : IScriptGenericContainer {
  STDMETHOD(get_cases)(IDispatch** out) PURE;
  STDMETHOD(get_system)(IDispatch** out) PURE;
  STDMETHOD(get_favorite)(IDispatch** out) PURE;
  // Three LONGs follow each other, so swapped arguments compile unnoticed: style first, then
  // bookcase, then shelf, as in ILibraryGUI::CreateBook.
  STDMETHOD(create)(BSTR kind, LONG style, LONG bookCase, LONG shelf, IDispatch** out) PURE;
  STDMETHOD(find)(BSTR what, IDispatch** out) PURE;
};

TOMELO_INTERFACE_IID(IScriptPropertyObject, "632B373E-F3A9-11D1-8302-0060979B3BF2");
struct IScriptPropertyObject : IDispatch {
  STDMETHOD(get_Name)(BSTR* out) PURE;
  STDMETHOD(put_Name)(BSTR name) PURE;
  STDMETHOD(get_Reserved)(LONG* value) PURE;
  STDMETHOD(GetTypedProperty)(BSTR name, VARIANT* value) PURE;
  STDMETHOD(PutTypedProperty)(BSTR name, VARIANT value) PURE;
  STDMETHOD(RemoveProperty)(BSTR name) PURE;
};

// The library view's book service: a new book of the style placed in the library (negative numbers: where the
// current context puts it), with a model reference for the caller.
TOMELO_GUID(CLSID_TLibraryGUI, "85612864-615C-11D2-B7DB-0060979B3BF2");
TOMELO_INTERFACE_IID(ILibraryGUI, "5F3A8536-615C-11D2-B7DB-0060979B3BF2");
struct ILibraryGUI : IUnknown {
  // The book comes back as an integer handle, so no smart pointer releases it by itself: the
  // receiver has to take over the reference.
  STDMETHOD(CreateBook)(LONG style, LONG caseNumber, LONG shelfNumber, LONG_PTR* book) PURE;
};
