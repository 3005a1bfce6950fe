// The script object of a book (a medium on a shelf and a book of pages), the collection of its pages and its
// author record.
#pragma once

#include "Data/Models/TBookModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TScriptArray.h"
#include "Data/Script/TScriptDispatchEx.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Data/Script/TScriptPropertyObject.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"

// Declares the script side of a book: one object that answers two interfaces, a collection of its
// pages and an author record, each built on TScriptModelAccess. The table functions are declared
// ahead of the classes because they serve as template arguments. TDualBookJoin combines the medium
// and book tables, so an IDispatch client reaches both member sets through one pointer. The pages
// collection takes its length and element handling from TScriptArray instead and fills in that
// template's hooks.
const tomelo::com::DispatchTable<IScriptMedium>& scriptMediumTable();
const tomelo::com::DispatchTable<IScriptBook>& scriptBookTable();

class TDualBook;
using TDualBookJoin = tomelo::com::JoinedDispatchImpl<TDualBook, &scriptMediumTable, &scriptBookTable>;

class TDualBook : public CComObjectRoot,
                  public TDualBookJoin,
                  public TScriptDispatchEx<TDualBook, IScriptBook, scriptBookTable>,
                  public TScriptDispatchEx<TDualBook, IScriptMedium, scriptMediumTable>,
                  public TScriptModelAccess {
 public:
  using BookPart = TScriptDispatchEx<TDualBook, IScriptBook, scriptBookTable>;

  // More than one base leads to IDispatch, so the entry names TDualBookJoin as the branch to use.
  // Answering with the book or the medium part alone would offer late-bound callers only that
  // part's table.
  BEGIN_COM_MAP(TDualBook)
    COM_INTERFACE_ENTRY2(IDispatch, TDualBookJoin)
    COM_INTERFACE_ENTRY(IScriptBook)
    COM_INTERFACE_ENTRY(IScriptMedium)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  TDualBook();

  // Takes the same branch as the map's IDispatch entry. It adds no reference, so whoever passes
  // the pointer on must already hold one.
  IDispatch* dispatch() { return static_cast<TDualBookJoin*>(this); }
  // The hook of the book part: it shows the fields of the property object attached to it.
  TScriptPropertyHook& propertyHook() { return m_propertyHook; }

  STDMETHODIMP get_id(BSTR* out) override;
  STDMETHODIMP get_parent(IDispatch** out) override;
  STDMETHODIMP get_name(BSTR* out) override;
  STDMETHODIMP put_name(BSTR name) override;
  STDMETHODIMP get_location(FLOAT* out) override;
  STDMETHODIMP put_location(FLOAT location) override;

  STDMETHODIMP get_writable(LONG* out) override;
  STDMETHODIMP put_writable(LONG writable) override;
  STDMETHODIMP get_style(LONG* out) override;
  STDMETHODIMP put_style(LONG style) override;
  STDMETHODIMP get_primary(IDispatch** out) override;
  STDMETHODIMP get_secondary(IDispatch** out) override;
  STDMETHODIMP get_selected(IDispatch** out) override;
  STDMETHODIMP get_author(IDispatch** out) override;
  STDMETHODIMP get_pages(IDispatch** out) override;
  STDMETHODIMP goTo(VARIANT* command, VARIANT* view, VARIANT* value) override;
  STDMETHODIMP add(VARIANT item, LONG position, IDispatch** out) override;
  STDMETHODIMP copy(VARIANT item, LONG position, IDispatch** out) override;
  STDMETHODIMP move(VARIANT item, LONG position) override;
  STDMETHODIMP remove(VARIANT item) override;
  STDMETHODIMP create(BSTR kind, IDispatch** out) override;

 private:
  TBookModel* book() const;
  using PageGetter = long (TBookModel::*)(TPageModel**);
  // The model call is passed as a member pointer, so getters that differ only in which page they
  // ask for can share one body.
  HRESULT rememberedPage(PageGetter getter, IDispatch** out);

  // Held by value, so the reference from propertyHook() is valid only while this object lives.
  TScriptPropertyHook m_propertyHook;
};

const tomelo::com::DispatchTable<IBookPagesArray>& bookPagesArrayTable();

// CComSingleThreadModel counts references without interlocked operations, so AddRef and Release
// must stay on one thread.
class TScriptBookPagesArray : public CComObjectRootEx<CComSingleThreadModel>,
                              public TScriptArray<TScriptBookPagesArray, IBookPagesArray, bookPagesArrayTable>,
                              public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptBookPagesArray)
    COM_INTERFACE_ENTRY2(IDispatch, IBookPagesArray)
    COM_INTERFACE_ENTRY(IBookPagesArray)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IBookPagesArray*>(this); }

  STDMETHODIMP get_index(IDispatch** out) override;
  STDMETHODIMP get_summary(IDispatch** out) override;
  STDMETHODIMP get_author(IDispatch** out) override;

  // Elements cannot be assigned: a put to element 0 reaches TScriptArray::Invoke as id 10001,
  // becomes index 0 and ends here in E_FAIL.
  HRESULT ArrayPut(int, VARIANT) override { return E_FAIL; }
  // Invoke passes a zero-based index that is never negative, but it checks no upper bound, so a
  // number past the last page can arrive here.
  HRESULT ArrayGet(int index, VARIANT* result) override;
  HRESULT get_length(long* length) override;
  HRESULT put_length(long) override { return DISP_E_MEMBERNOTFOUND; }
  // An id given out here must also satisfy IsExtendedDispID and stay below 9999, because Invoke
  // tests the reserved ids first and would take a higher one for an element.
  HRESULT GetNamedDispID(BSTR name, DISPID* id) override;
  bool IsExtendedDispID(DISPID id) override;
  HRESULT ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                         UINT*) override;

 private:
  TBookModel* book() const;
};

const tomelo::com::DispatchTable<IScriptBookAuthor>& scriptBookAuthorTable();

class TScriptBookAuthor : public CComObjectRoot,
                          public tomelo::com::DispatchImpl<TScriptBookAuthor, IScriptBookAuthor, scriptBookAuthorTable>,
                          public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptBookAuthor)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptBookAuthor)
    COM_INTERFACE_ENTRY(IScriptBookAuthor)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IScriptBookAuthor*>(this); }

  STDMETHODIMP get_name(BSTR* out) override { return getField("Name", out); }
  // The field and the profile value go by different names, so both are passed: Name pairs with
  // UserName, EMail with UserEmail and Photo with UserPhotoFileName.
  STDMETHODIMP put_name(BSTR value) override { return putField("Name", "UserName", value); }
  STDMETHODIMP get_email(BSTR* out) override { return getField("EMail", out); }
  STDMETHODIMP put_email(BSTR value) override { return putField("EMail", "UserEmail", value); }
  STDMETHODIMP get_photo(BSTR* out) override { return getField("Photo", out); }
  STDMETHODIMP put_photo(BSTR value) override { return putField("Photo", "UserPhotoFileName", value); }

 private:
  HRESULT getField(const char* field, BSTR* out);
  // "default" (exactly) stands for the user's profile value of that name.
  HRESULT putField(const char* field, const char* profileValue, BSTR value);
};
