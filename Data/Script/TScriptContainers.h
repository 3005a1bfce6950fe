// The script objects of the library, its bookcases and shelves, and the collections of their contents.
#pragma once

#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Script/ScriptObjectsLib.h"
#include "Data/Script/TScriptArray.h"
#include "Data/Script/TScriptModelAccess.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"

// Declares the script objects for the three levels library, bookcase and shelf, and the
// collections that list what a level contains. The objects share name, location and navigation
// through static helpers and a member macro, and all of them work on the model held by
// TScriptModelAccess. A collection supplies only how to count, fetch, name and wrap its elements;
// the template builds access by index and by name from these. Elements pass through it with a
// reference that the receiver must release.
const tomelo::com::DispatchTable<IScriptMediaLibrary>& scriptMediaLibraryTable();
const tomelo::com::DispatchTable<IScriptMediaCase>& scriptMediaCaseTable();
const tomelo::com::DispatchTable<IScriptMediaShelf>& scriptMediaShelfTable();

// The name and location every container object shares.
class TScriptGenericContainer {
 protected:
  // The helpers are static and take the container as an argument, because this base class has no
  // access to the model the object holds.
  static HRESULT nameOf(TGenericContainerModel* container, BSTR* out);
  static HRESULT setNameOf(TGenericContainerModel* container, BSTR name);
  static HRESULT locationOf(TGenericContainerModel* container, LONG* out);
  static HRESULT setLocationOf(TGenericContainerModel* container, LONG location);
  // The child container at index in a new object of class T; null and S_FALSE when none.
  template <class T>
  static HRESULT childOf(TGenericContainerModel* container, LONG index, IDispatch** out);
};

// Expanded inside each of the three classes, because the overrides must belong to the class that
// inherits the interface. The last two navigation members and get_parent are only declared, so
// each class defines them for its own level. container() gives null without a model or with one
// that is not a container.
#define TLSCRIPT_GENERIC_CONTAINER_MEMBERS                                                             \
  STDMETHODIMP get_name(BSTR* out) override { return nameOf(container(), out); }                       \
  STDMETHODIMP put_name(BSTR name) override { return setNameOf(container(), name); }                   \
  STDMETHODIMP get_location(LONG* out) override { return locationOf(container(), out); }               \
  STDMETHODIMP put_location(LONG location) override { return setLocationOf(container(), location); }   \
  STDMETHODIMP get_parent(IDispatch** out) override;                                                   \
  STDMETHODIMP get_medias(IDispatch** out) override;                                                   \
  STDMETHODIMP getContainer(LONG index, IDispatch** out) override;                                     \
  TGenericContainerModel* container() const {                                                          \
    return m_model ? dynamic_cast<TGenericContainerModel*>(model()) : nullptr;                         \
  }

// The top of the hierarchy. It finds its model by itself in FinalConstruct, so it can be made
// without an existing object to start from.
class TScriptMediaLibrary : public CComObjectRoot,
                            public tomelo::com::DispatchImpl<TScriptMediaLibrary, IScriptMediaLibrary,
                                                             scriptMediaLibraryTable>,
                            public TScriptGenericContainer,
                            public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptMediaLibrary)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptMediaLibrary)
    COM_INTERFACE_ENTRY(IScriptMediaLibrary)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  // Binds the library's model.
  HRESULT FinalConstruct();
  IDispatch* dispatch() { return static_cast<IScriptMediaLibrary*>(this); }
  // A new library object, one reference.
  static HRESULT Make(IDispatch** out);

  // Here medias and cases are the same list, and getContainer returns a bookcase.
  TLSCRIPT_GENERIC_CONTAINER_MEMBERS
  STDMETHODIMP get_cases(IDispatch** out) override;
  // The system shelf and the user's shelf are reached directly, without going through a bookcase.
  STDMETHODIMP get_system(IDispatch** out) override;
  STDMETHODIMP get_favorite(IDispatch** out) override;
  STDMETHODIMP create(BSTR kind, LONG style, LONG bookCase, LONG shelf, IDispatch** out) override;
  STDMETHODIMP find(BSTR what, IDispatch** out) override;
};

// The middle level: its parent is the library, and its children are shelves.
class TScriptMediaCase : public CComObjectRoot,
                         public tomelo::com::DispatchImpl<TScriptMediaCase, IScriptMediaCase, scriptMediaCaseTable>,
                         public TScriptGenericContainer,
                         public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptMediaCase)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptMediaCase)
    COM_INTERFACE_ENTRY(IScriptMediaCase)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IScriptMediaCase*>(this); }

  // Here medias and shelves are the same list, and getContainer returns a shelf.
  TLSCRIPT_GENERIC_CONTAINER_MEMBERS
  STDMETHODIMP get_shelves(IDispatch** out) override;
};

// The lowest container level. It holds media instead of containers, so medias and getContainer
// answer null with S_FALSE, and the contents are read through mediums.
class TScriptMediaShelf : public CComObjectRoot,
                          public tomelo::com::DispatchImpl<TScriptMediaShelf, IScriptMediaShelf, scriptMediaShelfTable>,
                          public TScriptGenericContainer,
                          public TScriptModelAccess {
 public:
  BEGIN_COM_MAP(TScriptMediaShelf)
    COM_INTERFACE_ENTRY2(IDispatch, IScriptMediaShelf)
    COM_INTERFACE_ENTRY(IScriptMediaShelf)
    COM_INTERFACE_ENTRY(IScriptModelAccess)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IScriptMediaShelf*>(this); }

  TLSCRIPT_GENERIC_CONTAINER_MEMBERS
  STDMETHODIMP get_mediums(IDispatch** out) override;
  // Unlike the library's create, this makes the book model directly and puts it on this shelf.
  STDMETHODIMP create(BSTR kind, IDispatch** out) override;
  STDMETHODIMP removeMediumAt(LONG position) override;
  STDMETHODIMP removeMedium(IDispatch* medium) override;
  STDMETHODIMP getMedium(FLOAT location, IDispatch** out) override;

 private:
  // Null when the container is not one that can hold media; the members that need a shelf test for
  // that.
  TMediaContainerModel* shelf() const { return dynamic_cast<TMediaContainerModel*>(container()); }
};

// A collection of a container's contents, numbered from 0 and named by their names (case-sensitive).
template <class T, const tomelo::com::DispatchTable<IDispatch>& (*Table)()>
class TScriptContainerArray : public CComObjectRootEx<CComSingleThreadModel>,
                              public TScriptArray<T, IDispatch, Table>,
                              public TScriptModelAccess {
 public:
  using Base = TScriptArray<T, IDispatch, Table>;
  // IDispatch is the single interface offered, so a collection cannot be asked for its model
  // through IScriptModelAccess.
  BEGIN_COM_MAP(TScriptContainerArray)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  IDispatch* dispatch() { return static_cast<IDispatch*>(this); }

  // Elements cannot be assigned and the length cannot be set; the collections only read.
  HRESULT ArrayPut(int, VARIANT) override { return E_FAIL; }
  HRESULT put_length(long) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT get_length(long* length) override {
    if (!length) return E_INVALIDARG;
    *length = count();
    return S_OK;
  }
  HRESULT ArrayGet(int index, VARIANT* result) override;
  // Gives an id for an element name and registers the name when it is new. Later calls come back
  // with that id through the two methods below.
  HRESULT GetNamedDispID(BSTR name, DISPID* id) override;
  // True only while an element with the name behind the id still exists.
  bool IsExtendedDispID(DISPID id) override;
  HRESULT ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                         UINT*) override;

 protected:
  // Counted anew on each call, so a script that changes the container inside a loop sees the new
  // length.
  virtual int count() = 0;
  // With a model reference for the caller; null when none.
  virtual TObjectModel* elementAt(int index) = 0;
  // Gets a non-null element and leaves its reference alone.
  virtual CString nameOf(TObjectModel* element) = 0;
  // Wraps the element in its script object. Callers accept only S_OK, and the element's own
  // reference stays with them.
  virtual HRESULT give(TObjectModel* element, IDispatch** out) = 0;
  // The text traced when an index has no element; lookups by name that fail are not traced.
  virtual const char* missTrace() const = 0;

 private:
  // The first element (a reference for the caller) of that name; null when none.
  TObjectModel* named(const CString& name);
  // Fills name and returns its address, or returns null when no member has this id.
  const CString* memberNameOf(DISPID id, CString& name);
};

const tomelo::com::DispatchTable<IDispatch>& scriptCaseArrayTable();
const tomelo::com::DispatchTable<IDispatch>& scriptShelfArrayTable();
const tomelo::com::DispatchTable<IDispatch>& scriptBookArrayTable();

// The bookcases of a library. Each collection has its own table function as template argument,
// which keeps the names learned by one apart from those of the others.
class TScriptCaseArray : public TScriptContainerArray<TScriptCaseArray, scriptCaseArrayTable> {
 protected:
  int count() override;
  TObjectModel* elementAt(int index) override;
  CString nameOf(TObjectModel* element) override;
  HRESULT give(TObjectModel* element, IDispatch** out) override;
  const char* missTrace() const override { return "ERROR TScriptCaseArray::ArrayGet: Case not found\n"; }
};

// The shelves of a bookcase, read in the same way as the cases but wrapped as shelf objects.
class TScriptShelfArray : public TScriptContainerArray<TScriptShelfArray, scriptShelfArrayTable> {
 protected:
  int count() override;
  TObjectModel* elementAt(int index) override;
  CString nameOf(TObjectModel* element) override;
  HRESULT give(TObjectModel* element, IDispatch** out) override;
  const char* missTrace() const override { return "ERROR TScriptShelfArray::ArrayGet: Shelf not found\n"; }
};

// The media of a shelf, each wrapped as a TDualBook. A medium whose name cannot be read is treated
// as having an empty name.
class TScriptBookArray : public TScriptContainerArray<TScriptBookArray, scriptBookArrayTable> {
 protected:
  int count() override;
  TObjectModel* elementAt(int index) override;
  CString nameOf(TObjectModel* element) override;
  HRESULT give(TObjectModel* element, IDispatch** out) override;
  const char* missTrace() const override { return "ERROR TScriptBookArray::ArrayGet: Book not found\n"; }
};
