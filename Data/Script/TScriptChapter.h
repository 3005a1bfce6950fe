// The script object of a chapter (also of a book's summary and index) and the numbered collection of its pages.
#pragma once

#include "Data/Models/TChapterModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TScriptArray.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Platform/Com/AtlCom.h"

// Declares the script object of a chapter and the read-only array of its pages. Both carry a model
// through TScriptModelAccess and answer script calls by a dispatch table given as a template
// argument. A script reaches the array through the chapter's pages member, and changes to the page
// list go through the chapter's add, copy, move and remove, because the array refuses writes.
const tomelo::com::DispatchTable<IScriptChapter>& scriptChapterTable();

class TScriptChapter : public CComObjectRoot,
                       public TScriptDispatchEx<TScriptChapter, IScriptChapter, scriptChapterTable>,
                       public TScriptModelAccess {
 public:
  // IDispatch, IDispatchEx and IScriptPage are all reached by way of IScriptChapter, which settles
  // which base is meant. The IScriptPage entry lets code that asks for a page accept a chapter as
  // well.
  BEGIN_COM_MAP(TScriptChapter)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptChapter)
    COM_INTERFACE_ENTRY2(IDispatchEx, IScriptChapter)
    COM_INTERFACE_ENTRY2(IScriptPage, IScriptChapter)
    COM_INTERFACE_ENTRY(IScriptChapter)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IScriptChapter*>(this); }

  STDMETHODIMP get_url(BSTR* out) override;
  // Refused with DISP_E_MEMBERNOTFOUND, although get_url succeeds with an empty value.
  STDMETHODIMP put_url(BSTR url) override;
  STDMETHODIMP get_extendedUrl(BSTR* out) override;
  STDMETHODIMP get_mime(BSTR* out) override;
  STDMETHODIMP get_book(IDispatch** out) override;
  STDMETHODIMP get_chapter(IDispatch** out) override;
  STDMETHODIMP get_title(BSTR* out) override;
  STDMETHODIMP put_title(BSTR title) override;
  STDMETHODIMP get_number(IDispatch** out) override;
  STDMETHODIMP get_position(LONG* out) override;
  STDMETHODIMP get_Source(BSTR* out) override;
  STDMETHODIMP get_annotations(IDispatch** out) override;
  STDMETHODIMP get_annotation(BSTR id, IDispatch** out) override;
  STDMETHODIMP removeAnnotation(BSTR id) override;
  STDMETHODIMP containsAnnotation(BSTR id, LONG* result) override;
  // The kind is "page" or "chapter" in upper or lower case; the new object is not added to this
  // chapter.
  STDMETHODIMP create(BSTR kind, IDispatch** out) override;
  STDMETHODIMP get_id(BSTR* out) override;
  STDMETHODIMP SetId(BSTR id, LONG* done) override;

  STDMETHODIMP get_pages(IDispatch** out) override;
  STDMETHODIMP add(VARIANT item, LONG position, IDispatch** out) override;
  STDMETHODIMP copy(VARIANT item, LONG position, IDispatch** out) override;
  STDMETHODIMP move(VARIANT item, LONG position) override;
  STDMETHODIMP remove(VARIANT item) override;

 private:
  // Null without a bound chapter model; the result is borrowed, so do not release it.
  TChapterModel* chapter() const;
};

const tomelo::com::DispatchTable<IChapterPagesArray>& chapterPagesArrayTable();

class TScriptChapterPagesArray : public CComObjectRootEx<CComSingleThreadModel>,
                                 public TScriptArray<TScriptChapterPagesArray, IChapterPagesArray, chapterPagesArrayTable>,
                                 public TScriptModelAccess {
 public:
  // IScriptModelAccess is a base but has no entry, so QueryInterface on the array does not offer
  // it.
  BEGIN_COM_MAP(TScriptChapterPagesArray)
    COM_INTERFACE_ENTRY2(IDispatch, IChapterPagesArray)
    COM_INTERFACE_ENTRY(IChapterPagesArray)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IChapterPagesArray*>(this); }

  // Elements cannot be assigned and the length cannot be set; pages change through the chapter
  // object instead.
  HRESULT ArrayPut(int, VARIANT) override { return E_FAIL; }
  // The index starts at 0; an index out of range gives DISP_E_MEMBERNOTFOUND.
  HRESULT ArrayGet(int index, VARIANT* result) override;
  HRESULT get_length(long* length) override;
  HRESULT put_length(long) override { return DISP_E_MEMBERNOTFOUND; }
};
