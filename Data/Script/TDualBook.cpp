// The book object: medium members, book members over the book model and its controller, the pages collection
// and the author record.
#include "Data/Script/TDualBook.h"

#include <cmath>

#include "Control/TLControl.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Script/Media/Books/Pages/TScriptPage.h"
#include "Data/Script/TScriptContainers.h"
#include "Data/Script/TScriptObjectSupport.h"
#include "Data/Script/TScriptObjects.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComText.h"

using namespace tlscript;

// Presents a TBookModel to scripts as an object with a medium side and a book side, each driven by
// a dispatch table that maps names and ids to methods. Simple properties go straight to the model,
// while navigation and page edits each create a new book controller, bind it to the book and pass
// its result back. The pages collection holds the same book model and looks pages up on every
// access, by position or by identifier. The author record is a property object stored on the book
// and made on first use. A missing or unsuitable model is checked for in each method that uses it.
const tomelo::com::DispatchTable<IScriptMedium>& scriptMediumTable() {
  using namespace tomelo::com;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const DispatchTable<IScriptMedium> table{
      getter(u"id", 0xB4, &IScriptMedium::get_id),
      getter(u"parent", 0xB5, &IScriptMedium::get_parent),
      property(u"name", 0xB6, &IScriptMedium::get_name, &IScriptMedium::put_name),
      property(u"location", 0xB7, &IScriptMedium::get_location, &IScriptMedium::put_location),
  };
  return table;
}

// The ids do not overlap with those of the medium, page, pages collection and author tables. A new
// member needs an id that is free in all of them.
const tomelo::com::DispatchTable<IScriptBook>& scriptBookTable() {
  using namespace tomelo::com;
  // A script may leave out position in add, copy and move; the methods then receive -1.
  static const DispatchTable<IScriptBook> table{
      property(u"writable", 0xC9, &IScriptBook::get_writable, &IScriptBook::put_writable),
      property(u"style", 0xCA, &IScriptBook::get_style, &IScriptBook::put_style),
      getter(u"primary", 0xD4, &IScriptBook::get_primary),
      getter(u"secondary", 0xD5, &IScriptBook::get_secondary),
      getter(u"selected", 0xD6, &IScriptBook::get_selected),
      getter(u"author", 0xDD, &IScriptBook::get_author),
      getter(u"pages", 0xCD, &IScriptBook::get_pages),
      method(u"goTo", 0xD8, &IScriptBook::goTo, optional(u"command", static_cast<const char16_t*>(nullptr)),
             optional(u"view", static_cast<const char16_t*>(nullptr)),
             optional(u"value", static_cast<const char16_t*>(nullptr))),
      method(u"add", 0xD9, &IScriptBook::add, required(u"item"), optional(u"position", LONG(-1))),
      method(u"copy", 0xDA, &IScriptBook::copy, required(u"item"), optional(u"position", LONG(-1))),
      method(u"move", 0xDB, &IScriptBook::move, required(u"item"), optional(u"position", LONG(-1))),
      method(u"remove", 0xDC, &IScriptBook::remove),
      method(u"create", 0xE1, &IScriptBook::create),
  };
  return table;
}

// The base part keeps only a pointer to a table inside this object, so the table lives exactly as
// long as its user.
TDualBook::TDualBook() { BookPart::m_hooks = &m_propertyHook.table; }

// Gives null both when no model is bound and when the bound model is not a book. Callers here use
// the pointer without releasing it.
TBookModel* TDualBook::book() const { return m_model ? dynamic_cast<TBookModel*>(model()) : nullptr; }

STDMETHODIMP TDualBook::get_id(BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!book()) return E_FAIL;
  TModelPtr<TPropertyObjectModel> fields;
  // Attach takes over the reference that the getter returned, so it is released when the method
  // ends.
  fields.Attach(book()->getDefaultProperty(true));
  if (!fields) return E_FAIL;
  CString id;
  fields->getString(TBookModel::kBookIdField, id);
  return giveText(id, out);
}

STDMETHODIMP TDualBook::get_parent(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!book()) return E_FAIL;
  TModelPtr<TObjectModel> parent;
  parent.Attach(book()->getParent());
  // A book without a parent, or whose parent is not a shelf, yields S_FALSE with a null object.
  // SUCCEEDED is true for that, so callers have to test the pointer as well.
  if (!parent || parent->getModelName() != T_MEDIA_SHELF_MODEL_NAME) return S_FALSE;
  return giveObject<TScriptMediaShelf>(parent, out);
}

STDMETHODIMP TDualBook::get_name(BSTR* out) {
  // The comma expression clears *out and then returns E_FAIL. The check has to come first because
  // the lambda below uses book() without testing it.
  if (out && !book()) return *out = nullptr, E_FAIL;
  return readText(out, [&] { return book()->getName(); });
}

STDMETHODIMP TDualBook::put_name(BSTR name) {
  if (!book()) return E_FAIL;
  book()->setName(textOf(name));
  return S_OK;
}

STDMETHODIMP TDualBook::get_location(FLOAT* out) {
  if (!out) return E_INVALIDARG;
  if (!book()) return E_FAIL;
  *out = book()->getLocation();
  return S_OK;
}

STDMETHODIMP TDualBook::put_location(FLOAT location) {
  // The condition is negated on purpose: testing for below 0 or above 1 would let NaN through. 0.0
  // and 1.0 are accepted, 1.5 is not.
  if (!(location >= 0.0f && location <= 1.0f)) return E_INVALIDARG;  // NaN fails both
  if (!book()) return E_FAIL;
  book()->setLocation(location);
  return S_OK;
}

STDMETHODIMP TDualBook::get_writable(LONG* out) {
  if (!out) return E_INVALIDARG;
  if (!book()) return E_FAIL;
  *out = book()->isWritable() ? 1 : 0;
  return S_OK;
}

STDMETHODIMP TDualBook::put_writable(LONG writable) {
  if (!book()) return E_FAIL;
  // Only the low byte counts: 1 and -1 (low byte 0xFF) mean true, while 0x100 means false. The
  // getter reports true as 1.
  book()->setWritable((writable & 0xFF) != 0);
  return S_OK;
}

STDMETHODIMP TDualBook::get_style(LONG* out) {
  if (!out) return E_INVALIDARG;
  if (!book()) return E_FAIL;
  *out = book()->getBookStyle();
  return S_OK;
}

STDMETHODIMP TDualBook::put_style(LONG style) {
  if (!book()) return E_FAIL;
  book()->setBookStyle(style, false);
  return S_OK;
}

// Shared body of the primary, secondary and selected getters, which differ only in the model
// method passed in. S_FALSE from giveNewObject is turned into S_OK, so the result code does not
// tell whether a page was handed out; *out does.
HRESULT TDualBook::rememberedPage(PageGetter getter, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!book()) return E_FAIL;
  TPageModel* page = nullptr;
  (book()->*getter)(&page);
  HRESULT hr = giveNewObject<TScriptPage>(page, out);
  return hr == S_FALSE ? S_OK : hr;
}

STDMETHODIMP TDualBook::get_primary(IDispatch** out) { return rememberedPage(&TBookModel::getPrimaryPage, out); }
STDMETHODIMP TDualBook::get_secondary(IDispatch** out) { return rememberedPage(&TBookModel::getSecondaryPage, out); }
STDMETHODIMP TDualBook::get_selected(IDispatch** out) { return rememberedPage(&TBookModel::getSelectedPage, out); }

STDMETHODIMP TDualBook::get_author(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!book()) return E_FAIL;
  static constexpr char kAuthor[] = "Author Properties";
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book()->getProperty(kAuthor));
  // The first read of a book without an author record stores an empty one on it, so this getter
  // can change the model.
  if (!author) {
    TModelPtr<TPropertyObjectModel> made;
    if (!TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &made, true)) return E_FAIL;
    book()->putProperty(kAuthor, made);
    // The record is fetched again so that the script object works on what the book really holds;
    // null here means the store did not take, and E_FAIL follows.
    author.Attach(book()->getProperty(kAuthor));
  }
  if (!author) return E_FAIL;
  return giveObject<TScriptBookAuthor>(author, out);
}

STDMETHODIMP TDualBook::get_pages(IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!book()) return E_FAIL;
  // The collection is bound to the book itself and is no snapshot: later changes to the pages show
  // in its length and elements.
  return giveObject<TScriptBookPagesArray>(book(), out);
}

namespace {

struct NamedNumber {
  const char* name;
  LONG number;
};
// The numbers are what the controller's Execute receives, so they must agree with it. 13 is also
// goTo's default, and 15, used there for objects, has no name here.
const NamedNumber kCommands[] = {
    {"author", 1}, {"summary", 2},      {"prev", 3},          {"prevChapter", 4}, {"next", 5},
    {"nextChapter", 6}, {"index", 7},   {"tab", 8},           {"firstChapter", 9}, {"parentChapter", 10},
    {"down", 11},  {"up", 12},          {"page", 13},         {"offset", 14},
};
const NamedNumber kViews[] = {{"primary", 0}, {"secondary", 1}, {"selected", 2}, {"best", 3}};

// Ignores case and leaves number untouched when it returns false. Empty text matches nothing.
template <size_t N>
bool lookUp(const NamedNumber (&table)[N], BSTR text, LONG& number) {
  const CString name = textOf(text);
  if (name.IsEmpty()) return false;
  for (const NamedNumber& row : table) {
    if (name.CompareNoCase(row.name) != 0) continue;
    number = row.number;
    return true;
  }
  return false;
}

// A new book controller bound to the book; E_FAIL when none can be made.
HRESULT controlerFor(TBookModel* book, CComPtr<IBookControler>& controler) {
  if (!book) return E_FAIL;
  void* made = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TBookControler, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              __uuidof(IBookControler), &made)) ||
      !made)
    return E_FAIL;
  // Attach takes over the reference CoCreateInstance returned. If SetBook then fails, controler is
  // still set, so callers must go by the result and not by the pointer.
  controler.Attach(static_cast<IBookControler*>(made));
  return controler->SetBook(tlcontrol::modelHandle(book));
}

}  // namespace

// Reads the arguments from left to right, with current as the index of the next unread one. For
// ("next", "secondary", 3) the command becomes 5 and current 1, the view becomes 1 and current 2,
// and 3 is the value. A command that is neither text nor an object leaves the command at 13 and is
// itself the candidate for the value.
STDMETHODIMP TDualBook::goTo(VARIANT* command, VARIANT* view, VARIANT* value) {
  VARIANT* args[3] = {command, view, value};
  LONG commandNumber = 13, viewNumber = 0;
  int current = 0;
  if (command) {
    if (command->vt == VT_BSTR) {
      if (!lookUp(kCommands, command->bstrVal, commandNumber)) return E_FAIL;
      current = 1;
    } else if (command->vt == VT_DISPATCH) {
      // current stays 0, so the object itself can become the value. The view is then not read and
      // remains 0, the primary one.
      commandNumber = 15;
    }
  }
  // Text in this place must be a view name: ("page", "intro") ends with E_FAIL. Anything else is
  // left in place as the value, so in ("page", 7, value) the 7 is taken.
  if (args[current] && args[current]->vt == VT_BSTR) {
    if (!lookUp(kViews, args[current]->bstrVal, viewNumber)) return E_FAIL;
    ++current;
  }
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = 1;
  // Without a copy the value stays the number 1. The copy happens only if the third pointer is
  // non-null, even when the value is taken from an earlier argument. VariantCopy duplicates
  // strings and adds a reference to objects, which the VariantClear below gives back.
  if (value && args[current]) VariantCopy(&argument, args[current]);
  CComPtr<IBookControler> controler;
  HRESULT hr = controlerFor(book(), controler);
  if (SUCCEEDED(hr)) hr = controler->Execute(commandNumber, viewNumber, argument);
  VariantClear(&argument);
  return hr;
}

// An unbound book needs no check here: controlerFor answers E_FAIL for null. A null out is refused
// earlier, before a controller is made.
STDMETHODIMP TDualBook::add(VARIANT item, LONG position, IDispatch** out) {
  return TScriptPageEdits<IBookControler, TBookModel>(&controlerFor, book()).add(item, position, out);
}
STDMETHODIMP TDualBook::copy(VARIANT item, LONG position, IDispatch** out) {
  return TScriptPageEdits<IBookControler, TBookModel>(&controlerFor, book()).copy(item, position, out);
}
STDMETHODIMP TDualBook::move(VARIANT item, LONG position) {
  return TScriptPageEdits<IBookControler, TBookModel>(&controlerFor, book()).move(item, position);
}
STDMETHODIMP TDualBook::remove(VARIANT item) {
  return TScriptPageEdits<IBookControler, TBookModel>(&controlerFor, book()).remove(item);
}

// Works without a bound book, since it does not touch book(). The new page or chapter is therefore
// not placed in this book; add does that. Kinds are compared without regard to case, and others
// give E_NOTIMPL.
STDMETHODIMP TDualBook::create(BSTR kind, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const CString name = textOf(kind);
  const char* model = name.CompareNoCase("page") == 0      ? T_PAGE_MODEL_NAME
                      : name.CompareNoCase("chapter") == 0 ? T_CHAPTER_MODEL_NAME
                                                           : nullptr;
  if (!model) return E_NOTIMPL;
  CComBSTR modelName(tomelo::com::toUtf16(model).c_str());
  return CreateAndWrapModel(modelName, out, nullptr);
}

const tomelo::com::DispatchTable<IBookPagesArray>& bookPagesArrayTable() {
  using namespace tomelo::com;
  static const DispatchTable<IBookPagesArray> table{
      getter(u"index", 0xCB, &IBookPagesArray::get_index),
      getter(u"summary", 0xCC, &IBookPagesArray::get_summary),
      getter(u"author", 0xD7, &IBookPagesArray::get_author),
  };
  return table;
}

TBookModel* TScriptBookPagesArray::book() const { return m_model ? dynamic_cast<TBookModel*>(model()) : nullptr; }

namespace {

// A model getter's page through WrapModel; DISP_E_MEMBERNOTFOUND when there is none.
HRESULT wrapped(TObjectModel* page, IDispatch** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  TModelPtr<TObjectModel> held;
  held.Attach(page);
  if (!held) return DISP_E_MEMBERNOTFOUND;
  HRESULT hr = WrapModel(held, out);
  return hr == S_OK ? S_OK : DISP_E_MEMBERNOTFOUND;
}

// Moves the object's reference into the variant without adding one, so the receiver's VariantClear
// releases it. Unless hr is S_OK the result is left untouched.
HRESULT intoVariant(HRESULT hr, IDispatch* object, VARIANT* result) {
  if (hr != S_OK) return hr;
  VariantInit(result);
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  return S_OK;
}

}  // namespace

STDMETHODIMP TScriptBookPagesArray::get_index(IDispatch** out) {
  return book() ? wrapped(book()->getIndex(), out) : DISP_E_MEMBERNOTFOUND;
}
STDMETHODIMP TScriptBookPagesArray::get_summary(IDispatch** out) {
  return book() ? wrapped(book()->getSummary(), out) : DISP_E_MEMBERNOTFOUND;
}
STDMETHODIMP TScriptBookPagesArray::get_author(IDispatch** out) {
  return book() ? wrapped(book()->getPageBeforeSummaryAt(1), out) : DISP_E_MEMBERNOTFOUND;
}

// Two more than the page count, for the author page in front and the index behind: 3 pages give 5.
// Without a book the length is 0.
HRESULT TScriptBookPagesArray::get_length(long* length) {
  if (!length) return E_INVALIDARG;
  *length = book() ? book()->getPageCount() + 2 : 0;
  return S_OK;
}

// With 3 pages, 0 is the author page, 1 to 3 are the pages, 4 is the index, and -1 or 5 are not
// found. The bounds must stay in step with get_length. The summary has no position and is reached
// by name only.
HRESULT TScriptBookPagesArray::ArrayGet(int index, VARIANT* result) {
  TBookModel* b = book();
  if (!b || index < 0) return DISP_E_MEMBERNOTFOUND;
  const int count = b->getPageCount();
  if (index > count + 1) return DISP_E_MEMBERNOTFOUND;
  IDispatch* object = nullptr;
  HRESULT hr = index == 0           ? get_author(&object)
               : index == count + 1 ? get_index(&object)
                                    : wrapped(b->getPageAt(index), &object);
  return intoVariant(hr, object, result);
}

HRESULT TScriptBookPagesArray::GetNamedDispID(BSTR name, DISPID* id) {
  TBookModel* b = book();
  TModelPtr<TPageModel> page;
  if (b && name) page.Attach(b->findPageByIdentifier(textOf(name)));
  // An identifier without a page is still a success, answered with the reserved id for an empty
  // name.
  if (!page) {
    *id = kScriptArrayEmptyName;
    return S_OK;
  }
  LPOLESTR names[1] = {name};
  // A name that is already known keeps its id; only a new one is added, so repeated lookups do not
  // pile up members.
  if (SUCCEEDED(holder().getIDsOfNames(names, 1, id))) return S_OK;
  return holder().addDynamicName(name, id);
}

// An id stands for a name and not for a page, so the page is looked up again: it may have gone
// since the id was handed out. Members from the type information are passed over because they have
// their own methods.
bool TScriptBookPagesArray::IsExtendedDispID(DISPID id) {
  TBookModel* b = book();
  if (!b) return false;
  for (const TScriptMember& m : *holder().members()) {
    if (m.fromTypeInfo || m.id != id) continue;
    TModelPtr<TPageModel> page;
    page.Attach(b->findPageByIdentifier(CString(tomelo::com::toUtf8(m.name).c_str())));
    return page != nullptr;
  }
  return false;
}

// Serves reads only; writes and calls are answered as a missing member. The page is found by its
// stored name at the time of the call, converted from UTF-16 to the UTF-8 the model expects.
HRESULT TScriptBookPagesArray::ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                              EXCEPINFO*, UINT*) {
  TBookModel* b = book();
  if (!b || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
  for (const TScriptMember& m : *holder().members()) {
    if (m.fromTypeInfo || m.id != id) continue;
    IDispatch* object = nullptr;
    HRESULT hr = wrapped(b->findPageByIdentifier(CString(tomelo::com::toUtf8(m.name).c_str())), &object);
    return intoVariant(hr, object, result);
  }
  return DISP_E_MEMBERNOTFOUND;
}

const tomelo::com::DispatchTable<IScriptBookAuthor>& scriptBookAuthorTable() {
  using namespace tomelo::com;
  static const DispatchTable<IScriptBookAuthor> table{
      property(u"name", 0xDE, &IScriptBookAuthor::get_name, &IScriptBookAuthor::put_name),
      property(u"email", 0xDF, &IScriptBookAuthor::get_email, &IScriptBookAuthor::put_email),
      property(u"photo", 0xE0, &IScriptBookAuthor::get_photo, &IScriptBookAuthor::put_photo),
  };
  return table;
}

// E_FAIL means that no property object is bound.
HRESULT TScriptBookAuthor::getField(const char* field, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* fields = m_model ? dynamic_cast<TPropertyObjectModel*>(model()) : nullptr;
  if (!fields) return E_FAIL;
  CString value;
  fields->getString(field, value);
  return giveText(value, out);
}

HRESULT TScriptBookAuthor::putField(const char* field, const char* profileValue, BSTR value) {
  auto* fields = m_model ? dynamic_cast<TPropertyObjectModel*>(model()) : nullptr;
  if (!fields) return E_FAIL;
  CString text = textOf(value);
  // The comparison is exact, so "Default" is stored as written. The word is cleared before the
  // user's profile preference is read into text, so it cannot itself end up in the record.
  if (text == "default") {
    text.Empty();
    TPreferences("Profile", false).GetString(profileValue, text);
  }
  fields->putString(field, text);
  return S_OK;
}
