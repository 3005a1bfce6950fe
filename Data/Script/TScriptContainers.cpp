// The library, bookcase and shelf objects and their collections.
#include "Data/Script/TScriptContainers.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Script/TDualBook.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Data/Script/TScriptObjects.h"
#include "Platform/Com/ComText.h"

using namespace tlscript;

// Gives scripts the library, its bookcases and their shelves as objects, along with collections of
// what each level holds. A call enters through a dispatch table, container() or shelf() casts the
// bound model, and the child or parent model found is wrapped in an object for the level below or
// above. The collections look elements up by index or by name in the live model, so nothing is
// cached except the dispatch ids given to names. This macro holds the entries the three tables
// share.
#define TLSCRIPT_GENERIC_CONTAINER_TABLE(Itf)                                                          \
  property(u"name", 0x8FD, &Itf::get_name, &Itf::put_name),                                            \
      property(u"location", 0x8FE, &Itf::get_location, &Itf::put_location),                            \
      getter(u"parent", 0x8FF, &Itf::get_parent), getter(u"medias", 0x900, &Itf::get_medias),          \
      method(u"getContainer", 0x901, &Itf::getContainer)

const tomelo::com::DispatchTable<IScriptMediaLibrary>& scriptMediaLibraryTable() {
  using namespace tomelo::com;
  // When a script leaves out case or shelf, create receives -1 for it and hands that on to the
  // library service.
  static const DispatchTable<IScriptMediaLibrary> table{
      TLSCRIPT_GENERIC_CONTAINER_TABLE(IScriptGenericContainer),
      getter(u"cases", 0xA8D, &IScriptMediaLibrary::get_cases),
      getter(u"system", 0xA8E, &IScriptMediaLibrary::get_system),
      getter(u"favorite", 0xA8F, &IScriptMediaLibrary::get_favorite),
      method(u"create", 0xA96, &IScriptMediaLibrary::create, required(u"kind"), required(u"style"),
             optional(u"case", LONG(-1)), optional(u"shelf", LONG(-1))),
      method(u"find", 0x12C, &IScriptMediaLibrary::find),
  };
  return table;
}

const tomelo::com::DispatchTable<IScriptMediaCase>& scriptMediaCaseTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptMediaCase> table{
      TLSCRIPT_GENERIC_CONTAINER_TABLE(IScriptGenericContainer),
      getter(u"shelves", 0xA29, &IScriptMediaCase::get_shelves),
  };
  return table;
}

const tomelo::com::DispatchTable<IScriptMediaShelf>& scriptMediaShelfTable() {
  using namespace tomelo::com;
  // The media members are named through IScriptMediaContainer and the common ones through
  // IScriptGenericContainer; both have to be bases of IScriptMediaShelf for the table to compile.
  static const DispatchTable<IScriptMediaShelf> table{
      TLSCRIPT_GENERIC_CONTAINER_TABLE(IScriptGenericContainer),
      getter(u"mediums", 0x961, &IScriptMediaContainer::get_mediums),
      method(u"create", 0x962, &IScriptMediaContainer::create),
      method(u"removeMediumAt", 0x963, &IScriptMediaContainer::removeMediumAt),
      method(u"removeMedium", 0x964, &IScriptMediaContainer::removeMedium),
      method(u"getMedium", 0x965, &IScriptMediaContainer::getMedium),
  };
  return table;
}

HRESULT TScriptGenericContainer::nameOf(TGenericContainerModel* container, BSTR* out) {
  // The comma expression clears *out and returns E_FAIL. A null out falls through to readText,
  // which has to reject it before it runs the lambda, as container may be null as well.
  if (out && !container) return *out = nullptr, E_FAIL;
  return readText(out, [&] { return container->getName(); });
}

HRESULT TScriptGenericContainer::setNameOf(TGenericContainerModel* container, BSTR name) {
  if (!container) return E_FAIL;
  container->setName(textOf(name));
  return S_OK;
}

HRESULT TScriptGenericContainer::locationOf(TGenericContainerModel* container, LONG* out) {
  if (!out) return E_INVALIDARG;
  // Unlike nameOf, this leaves *out as it was when there is no container.
  if (!container) return E_FAIL;
  *out = container->getLocation();
  return S_OK;
}

HRESULT TScriptGenericContainer::setLocationOf(TGenericContainerModel* container, LONG location) {
  if (!container) return E_FAIL;
  container->setLocation(location);
  return S_OK;
}

// Defined in this file only, so the template can be used just by the code here.
template <class T>
HRESULT TScriptGenericContainer::childOf(TGenericContainerModel* container, LONG index, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!container) return E_FAIL;
  // getContainerAt comes with a reference for the caller, which is passed straight to
  // giveNewObject; no holder here releases it.
  return giveNewObject<T>(container->getContainerAt(index), out);
}

namespace {

// The shared answer of a shelf for members that concern child containers: null with S_FALSE, which
// is a success code, so a script gets no error.
HRESULT none(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return S_FALSE;
}

}  // namespace

// ---- The library ----

HRESULT TScriptMediaLibrary::FinalConstruct() {
  TObjectModel* library = nullptr;
  // Attach takes over the reference of the created model. If creation fails, the object still
  // comes into being without a model, and the members that need one answer E_FAIL.
  if (TMetaManager::createModelInstance(CString(T_MEDIA_LIBRARY_MODEL_NAME), &library, false) && library)
    m_model.Attach(library);
  return S_OK;
}

HRESULT TScriptMediaLibrary::Make(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CComObject<TScriptMediaLibrary>* made = nullptr;
  HRESULT hr = CComObject<TScriptMediaLibrary>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // CreateInstance hands out an object with a reference count of zero, so this AddRef is the one
  // reference the caller owns.
  made->AddRef();
  *out = made->dispatch();
  return S_OK;
}

STDMETHODIMP TScriptMediaLibrary::get_parent(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = dispatch();
  // The library is the top level and names itself as its parent, so code that climbs by parent
  // must not wait for null. The extra reference belongs to the caller.
  AddRef();
  return S_OK;
}

STDMETHODIMP TScriptMediaLibrary::get_medias(IDispatch** out) { return get_cases(out); }
STDMETHODIMP TScriptMediaLibrary::getContainer(LONG index, IDispatch** out) {
  return childOf<TScriptMediaCase>(container(), index, out);
}

STDMETHODIMP TScriptMediaLibrary::get_cases(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!container()) return E_FAIL;
  return giveObject<TScriptCaseArray>(container(), out);
}

STDMETHODIMP TScriptMediaLibrary::get_system(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* library = dynamic_cast<TMediaLibraryModel*>(container());
  if (!library) return E_FAIL;
  // A missing system shelf ends like a missing child in childOf, as null with S_FALSE.
  return giveNewObject<TScriptMediaShelf>(library->getSystemShelf(), out);
}

STDMETHODIMP TScriptMediaLibrary::get_favorite(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* library = dynamic_cast<TMediaLibraryModel*>(container());
  if (!library) return E_FAIL;
  return giveNewObject<TScriptMediaShelf>(library->getUserShelf(), out);
}

STDMETHODIMP TScriptMediaLibrary::create(BSTR kind, LONG style, LONG bookCase, LONG shelf, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Only books can be made, in any case of letters. Other kinds give E_FAIL here, while the
  // shelf's create answers E_INVALIDARG.
  if (textOf(kind).CompareNoCase("book") != 0) return E_FAIL;
  void* made = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_TLibraryGUI, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                __uuidof(ILibraryGUI), &made);
  if (FAILED(hr)) return hr;
  CComPtr<ILibraryGUI> service;
  service.Attach(static_cast<ILibraryGUI*>(made));
  LONG_PTR book = 0;
  hr = service->CreateBook(style, bookCase, shelf, &book);
  TModelPtr<TObjectModel> held;
  // The service returns the model as an integer together with its reference. It is attached before
  // hr is tested, so a model delivered along with an error code is released too.
  held.Attach(reinterpret_cast<TObjectModel*>(book));
  if (FAILED(hr)) return hr;
  // Success without a book is passed on as S_OK, with *out still null.
  if (!held) return S_OK;
  return WrapModel(held, out);
}

STDMETHODIMP TScriptMediaLibrary::find(BSTR, IDispatch** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;  // a search is the library views' to run
}

// ---- Bookcases ----

STDMETHODIMP TScriptMediaCase::get_parent(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Separates a case object without a model, which is an error, from a model without a parent,
  // which is left to giveNewObject.
  if (!container()) return E_FAIL;
  return giveNewObject<TScriptMediaLibrary>(container()->getParent(), out);
}

STDMETHODIMP TScriptMediaCase::get_medias(IDispatch** out) { return get_shelves(out); }
STDMETHODIMP TScriptMediaCase::getContainer(LONG index, IDispatch** out) {
  return childOf<TScriptMediaShelf>(container(), index, out);
}

STDMETHODIMP TScriptMediaCase::get_shelves(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!container()) return E_FAIL;
  return giveObject<TScriptShelfArray>(container(), out);
}

// ---- Shelves ----

STDMETHODIMP TScriptMediaShelf::get_parent(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!container()) return E_FAIL;
  return giveNewObject<TScriptMediaCase>(container()->getParent(), out);
}

STDMETHODIMP TScriptMediaShelf::get_medias(IDispatch** out) { return none(out); }
STDMETHODIMP TScriptMediaShelf::getContainer(LONG, IDispatch** out) { return none(out); }

STDMETHODIMP TScriptMediaShelf::get_mediums(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!shelf()) return E_FAIL;
  return giveObject<TScriptBookArray>(shelf(), out);
}

STDMETHODIMP TScriptMediaShelf::create(BSTR kind, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!kind || textOf(kind).CompareNoCase("book") != 0) return E_INVALIDARG;
  if (!shelf()) return E_FAIL;
  CComBSTR modelName(tomelo::com::toUtf16(T_BOOK_MODEL_NAME).c_str());
  TObjectModel* created = nullptr;
  HRESULT hr = CreateAndWrapModel(modelName, out, &created);
  TModelPtr<TObjectModel> held;
  held.Attach(created);
  // The holder releases the creation reference when the method ends. When creation failed, created
  // is still null, the cast gives null and nothing is put on the shelf.
  if (auto* book = dynamic_cast<TMediumModel*>(static_cast<TObjectModel*>(held))) shelf()->addMedium(book);
  return hr;
}

STDMETHODIMP TScriptMediaShelf::removeMediumAt(LONG) {
  // Refused for each position; a script has to pass the medium itself to removeMedium.
  return E_NOTIMPL;  // media are taken off by object
}

STDMETHODIMP TScriptMediaShelf::removeMedium(IDispatch* medium) {
  if (!medium) return E_INVALIDARG;
  CComPtr<IUnknown> isMedium;
  // Asks for the medium interface first, so objects of other kinds are refused before their model
  // is touched. The smart pointer releases the reference this query adds.
  if (FAILED(medium->QueryInterface(__uuidof(IScriptMedium), reinterpret_cast<void**>(&isMedium))) || !isMedium)
    return E_INVALIDARG;
  TModelPtr<TObjectModel> held;
  // held keeps the model alive while the shelf lets go of it; model is the same object seen as a
  // medium.
  auto* model = heldModelOf<TMediumModel>(medium, held);
  if (!held) return E_INVALIDARG;
  // A model that is not a medium, or a missing shelf, changes nothing, yet the call still reports
  // S_OK.
  if (model && shelf()) shelf()->removeMedium(model, true);
  return S_OK;
}

STDMETHODIMP TScriptMediaShelf::getMedium(FLOAT location, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!shelf()) return E_FAIL;
  TModelPtr<TObjectModel> medium;
  // The shelf picks the nearest medium, so the location need not match exactly. Attach takes over
  // the returned reference.
  medium.Attach(shelf()->getMediumClosestTo(location));
  // Only books have a script object here. If the nearest medium is of another kind, the answer is
  // null with S_FALSE, and no farther book is looked for.
  if (!medium || medium->getModelName() != T_BOOK_MODEL_NAME) return S_FALSE;
  return giveObject<TDualBook>(medium, out);
}

// ---- Collections ----

template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
HRESULT TScriptContainerArray<T, Table>::ArrayGet(int index, VARIANT* result) {
  TModelPtr<TObjectModel> element;
  // The range test keeps elementAt from being asked for an index outside 0 to count() - 1; such an
  // index ends in the trace below, just like an element that is missing.
  if (index >= 0 && index < count()) element.Attach(elementAt(index));
  if (!element) {
    debugTrace(missTrace());
    return DISP_E_MEMBERNOTFOUND;
  }
  IDispatch* object = nullptr;
  HRESULT hr = give(element, &object);
  if (hr != S_OK) return DISP_E_MEMBERNOTFOUND;
  // The result is written only after the element was wrapped, so after a miss the caller's VARIANT
  // is unchanged.
  VariantInit(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  return S_OK;
}

template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
TObjectModel* TScriptContainerArray<T, Table>::named(const CString& name) {
  const int n = count();
  for (int i = 0; i < n; ++i) {
    TObjectModel* element = elementAt(i);
    if (!element) continue;
    // The first match wins and keeps its reference for the caller. With elements "A", "B", "B",
    // the name "B" gives index 1, and the last one can be reached only by number.
    if (nameOf(element) == name) return element;
    // elementAt gave a reference for each element looked at, so the ones passed over are released
    // here.
    element->release();
  }
  return nullptr;
}

template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
HRESULT TScriptContainerArray<T, Table>::GetNamedDispID(BSTR name, DISPID* id) {
  TModelPtr<TObjectModel> element;
  if (name) element.Attach(named(textOf(name)));
  if (!element) {
    *id = kScriptArrayEmptyName;
    // An unknown or null name is not an error: it gets the reserved id kScriptArrayEmptyName with
    // S_OK.
    return S_OK;
  }
  LPOLESTR names[1] = {name};
  // A name that already has an id keeps it; only a name the holder does not know yet is added. An
  // id handed out earlier thus stays valid for the same name.
  if (SUCCEEDED(Base::holder().getIDsOfNames(names, 1, id))) return S_OK;
  return Base::holder().addDynamicName(name, id);
}

template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
const CString* TScriptContainerArray<T, Table>::memberNameOf(DISPID id, CString& name) {
  // Walks the members of the holder back from id to name. The text goes into the caller's buffer,
  // and the returned pointer points at that buffer, so it lives no longer than the buffer does.
  for (const TScriptMember& m : *Base::holder().members()) {
    if (m.id != id) continue;
    name = CString(tomelo::com::toUtf8(m.name).c_str());
    return &name;
  }
  return nullptr;
}

template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
bool TScriptContainerArray<T, Table>::IsExtendedDispID(DISPID id) {
  CString name;
  if (!memberNameOf(id, name)) return false;
  TModelPtr<TObjectModel> element;
  // The name is looked up again in the live model, because an element may have been renamed or
  // removed since its id was given out. The id alone proves nothing.
  element.Attach(named(name));
  return element != nullptr;
}

template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
HRESULT TScriptContainerArray<T, Table>::ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                                        VARIANT* result, EXCEPINFO*, UINT*) {
  // Elements can only be read by name; writes and calls without a place for the result are
  // refused.
  if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
  VariantInit(result);
  result->vt = VT_DISPATCH;
  // Set before the lookups, so that each failure below leaves a valid VARIANT with a null object.
  result->pdispVal = nullptr;
  CString name;
  if (!memberNameOf(id, name)) return DISP_E_MEMBERNOTFOUND;
  TModelPtr<TObjectModel> element;
  element.Attach(named(name));
  if (!element) return DISP_E_MEMBERNOTFOUND;
  IDispatch* object = nullptr;
  HRESULT hr = give(element, &object);
  if (hr != S_OK) return DISP_E_MEMBERNOTFOUND;
  result->pdispVal = object;
  return S_OK;
}

namespace {

// One table without members serves all three collections, since their names come from the elements
// at run time.
const tomelo::com::DispatchTable<IDispatch>& emptyTable() {
  static const tomelo::com::DispatchTable<IDispatch> table{};
  return table;
}

// Null for a null model or one that is not a container; the reference count is not changed.
TGenericContainerModel* containerModel(TObjectModel* model) { return dynamic_cast<TGenericContainerModel*>(model); }

}  // namespace

// Distinct functions, so that each collection keeps its own names.
const tomelo::com::DispatchTable<IDispatch>& scriptCaseArrayTable() { return emptyTable(); }
const tomelo::com::DispatchTable<IDispatch>& scriptShelfArrayTable() { return emptyTable(); }
const tomelo::com::DispatchTable<IDispatch>& scriptBookArrayTable() { return emptyTable(); }

// A model that is not a container counts as empty, which makes lookups by index and by name miss
// without further tests.
int TScriptCaseArray::count() { return containerModel(model()) ? containerModel(model())->getContainerCount() : 0; }
TObjectModel* TScriptCaseArray::elementAt(int index) {
  return containerModel(model()) ? containerModel(model())->getContainerAt(index) : nullptr;
}
// The cast is not tested, so element must be a container; named passes in what elementAt returned
// and has already skipped null.
CString TScriptCaseArray::nameOf(TObjectModel* element) { return containerModel(element)->getName(); }
HRESULT TScriptCaseArray::give(TObjectModel* element, IDispatch** out) {
  return giveObject<TScriptMediaCase>(element, out);
}

int TScriptShelfArray::count() { return containerModel(model()) ? containerModel(model())->getContainerCount() : 0; }
TObjectModel* TScriptShelfArray::elementAt(int index) {
  return containerModel(model()) ? containerModel(model())->getContainerAt(index) : nullptr;
}
CString TScriptShelfArray::nameOf(TObjectModel* element) { return containerModel(element)->getName(); }
HRESULT TScriptShelfArray::give(TObjectModel* element, IDispatch** out) {
  return giveObject<TScriptMediaShelf>(element, out);
}

namespace {
// The same cast for shelves, which hold media through their own count and access methods instead
// of child containers.
TMediaContainerModel* shelfModel(TObjectModel* model) { return dynamic_cast<TMediaContainerModel*>(model); }
}  // namespace

int TScriptBookArray::count() { return shelfModel(model()) ? shelfModel(model())->getMediumCount() : 0; }
TObjectModel* TScriptBookArray::elementAt(int index) {
  return shelfModel(model()) ? shelfModel(model())->getMediumAt(index) : nullptr;
}
CString TScriptBookArray::nameOf(TObjectModel* element) {
  auto* medium = dynamic_cast<TMediumModel*>(element);
  try {
    return medium ? medium->getName() : CString();
  } catch (const TException&) {
    return CString();
  }
}
HRESULT TScriptBookArray::give(TObjectModel* element, IDispatch** out) { return giveObject<TDualBook>(element, out); }

// The array methods are defined in this file, not in the header, so each collection has to be
// instantiated here, after the definitions, for other files to link. A new collection needs a line
// like these.
template class TScriptContainerArray<TScriptCaseArray, scriptCaseArrayTable>;
template class TScriptContainerArray<TScriptShelfArray, scriptShelfArrayTable>;
template class TScriptContainerArray<TScriptBookArray, scriptBookArrayTable>;
