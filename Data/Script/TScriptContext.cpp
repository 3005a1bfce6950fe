// The script context: members over the context model, the book put on the global context, the hosted page.
#include "Data/Script/TScriptContext.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Script/TScriptContainers.h"
#include "Data/Script/TScriptObjects.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/System/Pagelet/IPageletHostSite.h"
#include "Platform/Com/AtlBase.h"

// Answers scripts from two sources: the context model obtained once in FinalConstruct, and the
// site handed in through SetSite. Only get_page looks at the site, and it falls back to the
// selected page of the model's current book when the site leads to no page. put_book is the
// exception on the writing side, as it goes to the static global context and not to the held
// model. Getters clear their out value before anything else can fail, and a missing context model
// is told by S_FALSE, not by an error code.
const tomelo::com::DispatchTable<IScriptContext>& scriptContextTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptContext> table{
      getter(u"page", 0xa, &IScriptContext::get_page),
      property(u"book", 0x14, &IScriptContext::get_book, &IScriptContext::put_book),
      getter(u"Library", 0x28, &IScriptContext::get_Library),
      getter(u"mode", 0x32, &IScriptContext::get_mode),
      property(u"online", 0x3c, &IScriptContext::get_online, &IScriptContext::put_online),
      getter(u"wizard", 0x3d, &IScriptContext::get_wizard),
  };
  return table;
}

// The new site gains its reference before the old one loses its own, so setting the same site
// again cannot destroy it in between. Null just lets go of the old site, which is how the
// destructor uses it.
STDMETHODIMP TScriptObjectWithSite::SetSite(IUnknown* site) {
  if (site) site->AddRef();
  IUnknown* old = m_site;
  m_site = site;
  if (old) old->Release();
  return S_OK;
}

STDMETHODIMP TScriptObjectWithSite::GetSite(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_site) return E_FAIL;
  return m_site->QueryInterface(riid, out);
}

HRESULT TScriptContext::FinalConstruct() {
  TContextModel* model = nullptr;
  // A model that cannot be had does not fail the construction: m_model stays empty and context()
  // answers null from then on.
  if (TMetaManager::createModelInstance(CString(T_CONTEXT_MODEL_NAME), &model, false) && model) m_model.Attach(model);
  return S_OK;
}

// The dynamic_cast also gives null for a held model of another class, so callers need only one
// null check.
TContextModel* TScriptContext::context() const {
  return m_model ? dynamic_cast<TContextModel*>(static_cast<TObjectModel*>(m_model)) : nullptr;
}

namespace {

// The page model of the pagelet whose browser the site is, when the site is a pagelet's browser site.
TPageModel* hostedPage(IUnknown* site) {
  // Goes from the site to its pagelet, then to the pagelet's control, which gives the page model
  // as an integer. Any step that fails ends in null, so a site of another kind is no error.
  CComPtr<IPageletHostSite> host;
  if (!site || FAILED(site->QueryInterface(__uuidof(IPageletHostSite), reinterpret_cast<void**>(&host))) || !host)
    return nullptr;
  CComPtr<IUnknown> pagelet;
  if (FAILED(host->get_Pagelet(&pagelet)) || !pagelet) return nullptr;
  CComPtr<IPageletControl> control;
  if (FAILED(pagelet->QueryInterface(__uuidof(IPageletControl), reinterpret_cast<void**>(&control))) || !control)
    return nullptr;
  LONG_PTR page = 0;
  if (FAILED(control->get_PageModel(&page))) return nullptr;
  return reinterpret_cast<TPageModel*>(page);
}

}  // namespace

STDMETHODIMP TScriptContext::get_page(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TModelPtr<TPageModel> page;
  // The hosting pagelet's page comes first, so a script inside a pagelet gets that page even when
  // another one is selected. A missing book or selection leaves page empty, which ends in S_FALSE
  // below.
  if (TPageModel* hosted = hostedPage(m_site)) {
    page.Attach(hosted);
  } else if (TContextModel* c = context()) {
    TModelPtr<TBookModel> book;
    TBookModel* raw = nullptr;
    if (SUCCEEDED(c->getBook(&raw))) book.Attach(raw);
    TPageModel* selected = nullptr;
    if (book && book->getSelectedPage(&selected) >= 0) page.Attach(selected);
  }
  if (!page) return S_FALSE;
  HRESULT hr = WrapModel(page, out);
  return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP TScriptContext::get_book(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TContextModel* c = context();
  if (!c) return S_FALSE;
  TBookModel* raw = nullptr;
  // Having no current book is a proper answer, S_OK with a null object; S_FALSE above means there
  // was no model to ask.
  if (FAILED(c->getBook(&raw)) || !raw) return S_OK;
  TModelPtr<TBookModel> book;
  book.Attach(raw);
  HRESULT hr = WrapModel(book, out);
  return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP TScriptContext::put_book(IDispatch* value) {
  TContextModel* global = TContextModel::gContext;
  if (!global) return S_FALSE;
  if (!value) {
    global->setBook(nullptr, false);
    return S_OK;
  }
  CComPtr<IUnknown> book;
  CComPtr<IScriptModelAccess> access;
  // Both interfaces are required: the first tells a book from other script objects, the second
  // leads to the model behind it.
  if (FAILED(value->QueryInterface(IID_IScriptBook, reinterpret_cast<void**>(&book))) || !book ||
      FAILED(value->QueryInterface(__uuidof(IScriptModelAccess), reinterpret_cast<void**>(&access))) || !access)
    return S_FALSE;
  LONG_PTR model = 0;
  if (access->GetModel(&model) != S_OK || !model) return S_FALSE;
  TModelPtr<TObjectModel> held;
  held.Attach(reinterpret_cast<TObjectModel*>(model));
  // The model arrives as a bare integer, so the dynamic_cast, which has to read the object, runs
  // only once the pointer check has passed. A model that is no book leaves the current book as it
  // was.
  auto* bookModel = TMetaManager::checkModelPointerValidity(held) ? dynamic_cast<TBookModel*>(static_cast<TObjectModel*>(held)) : nullptr;
  if (!bookModel) return S_FALSE;
  global->setBook(bookModel, false);
  return S_OK;
}

STDMETHODIMP TScriptContext::get_Library(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!context()) return S_FALSE;
  return TScriptMediaLibrary::Make(out);
}

STDMETHODIMP TScriptContext::get_mode(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TContextModel* c = context();
  if (!c) return S_FALSE;
  const char16_t* name = nullptr;
  switch (c->getViewMode()) {
    case TContextModel::kLibraryMode: name = u"library"; break;
    case TContextModel::kBookStandMode: name = u"bookstand"; break;
    case TContextModel::kBookMode: name = u"book"; break;
    case TContextModel::kPageMode: name = u"page"; break;
    // A view mode without a word of its own leaves the string null.
    default: return S_FALSE;
  }
  *out = SysAllocString(name);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TScriptContext::get_online(LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = 0;
  TContextModel* c = context();
  if (!c) return S_FALSE;
  *out = c->isOnline() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP TScriptContext::put_online(LONG online) {
  TContextModel* c = context();
  if (!c) return S_FALSE;
  // Any nonzero value means online, so -1, the automation form of true, counts the same as 1.
  c->setOnline(online != 0, true);
  return S_OK;
}

STDMETHODIMP TScriptContext::get_wizard(LONG* out) {
  if (!out) return E_INVALIDARG;
  *out = 0;
  TContextModel* c = context();
  if (!c) return S_FALSE;
  *out = c->isWizardMode() ? 1 : 0;
  return S_OK;
}
