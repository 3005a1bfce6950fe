// The script object of one page of a book: address, title, identifier, annotations and the text of the
// program's built-in pages.
#pragma once

#include "Data/Models/TPageModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Platform/Com/AtlCom.h"

class TAnnotationModel;

const tomelo::com::DispatchTable<IScriptPage>& scriptPageTable();

// The members of IScriptPage in a dispatch table (of the page or of an interface that extends it).
#define TLSCRIPT_PAGE_TABLE                                                                             \
  property(u"url", 0xC0, &IScriptPage::get_url, &IScriptPage::put_url),                                 \
      getter(u"extendedUrl", 0xC2, &IScriptPage::get_extendedUrl), getter(u"mime", 0xC1, &IScriptPage::get_mime), \
      getter(u"book", 0xE7, &IScriptPage::get_book), getter(u"chapter", 0xE8, &IScriptPage::get_chapter),       \
      property(u"title", 0xE9, &IScriptPage::get_title, &IScriptPage::put_title),                       \
      getter(u"number", 0xEA, &IScriptPage::get_number), getter(u"position", 0xEB, &IScriptPage::get_position), \
      getter(u"Source", 0xEC, &IScriptPage::get_Source),                                                \
      getter(u"annotations", 0xED, &IScriptPage::get_annotations),                                      \
      getter(u"annotation", 0xEE, &IScriptPage::get_annotation),                                        \
      method(u"removeAnnotation", 0xEF, &IScriptPage::removeAnnotation),                                \
      method(u"containsAnnotation", 0xF0, &IScriptPage::containsAnnotation),                            \
      method(u"create", 0xF1, &IScriptPage::create), getter(u"id", 0xF2, &IScriptPage::get_id),          \
      method(u"SetId", 0xF3, &IScriptPage::SetId)

class TScriptPage : public CComObjectRoot,
                    public TScriptDispatchEx<TScriptPage, IScriptPage, scriptPageTable>,
                    public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptPage)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptPage)
    COM_INTERFACE_ENTRY2(IDispatchEx, IScriptPage)
    COM_INTERFACE_ENTRY(IScriptPage)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IScriptPage*>(this); }

  STDMETHODIMP get_url(BSTR* out) override;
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
  STDMETHODIMP create(BSTR kind, IDispatch** out) override;
  STDMETHODIMP get_id(BSTR* out) override;
  STDMETHODIMP SetId(BSTR id, LONG* done) override;

  // The members a chapter shares with a page, over any page model (null: no model bound).
  static HRESULT bookOf(TPageModel* page, IDispatch** out);
  static HRESULT chapterOf(TPageModel* page, IDispatch** out);
  static HRESULT titleOf(TPageModel* page, BSTR* out);
  static HRESULT setTitleOf(TPageModel* page, BSTR title);
  static HRESULT positionOf(TPageModel* page, LONG* out);
  static HRESULT identifierOf(TPageModel* page, BSTR* out);
  static HRESULT setIdentifierOf(TPageModel* page, BSTR id, LONG* done);

  // The page's annotation of a script id (the persistent reference in decimal, "a_" before it or not), one
  // model reference for the caller; null when the text names none.
  static TAnnotationModel* findPageAnnotation(TPageModel* page, BSTR id);
  // The page model a controller handed out in a new page object (also for a chapter); the controller's result.
  static HRESULT givePage(HRESULT hr, LONG_PTR page, IDispatch** out);


 private:
  TPageModel* page() const;
};

// The page edits of a book or chapter object, each on a new controller bound to the model (bind answers E_FAIL
// when none can be made); the controller's results come back as they are.
template <class Controler, class Model>
class TScriptPageEdits {
 public:
  using Bind = HRESULT (*)(Model* model, CComPtr<Controler>& controler);
  TScriptPageEdits(Bind bind, Model* model) : m_bind(bind), m_model(model) {}

  HRESULT add(VARIANT item, LONG position, IDispatch** out) { return edit(&Controler::Add, item, position, out); }
  HRESULT copy(VARIANT item, LONG position, IDispatch** out) { return edit(&Controler::Copy, item, position, out); }
  HRESULT move(VARIANT item, LONG position) {
    CComPtr<Controler> controler;
    HRESULT hr = m_bind(m_model, controler);
    return FAILED(hr) ? hr : controler->Move(item, position);
  }
  HRESULT remove(VARIANT item) {
    CComPtr<Controler> controler;
    HRESULT hr = m_bind(m_model, controler);
    return FAILED(hr) ? hr : controler->Remove(item);
  }

 private:
  HRESULT edit(HRESULT (STDMETHODCALLTYPE Controler::*op)(VARIANT, LONG, LONG_PTR*), VARIANT item, LONG position,
               IDispatch** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    CComPtr<Controler> controler;
    HRESULT hr = m_bind(m_model, controler);
    if (FAILED(hr)) return hr;
    LONG_PTR page = 0;
    hr = (controler->*op)(item, position, &page);
    return TScriptPage::givePage(hr, page, out);
  }

  Bind m_bind;
  Model* m_model;
};
