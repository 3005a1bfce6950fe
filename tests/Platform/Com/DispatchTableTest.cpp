// Dispatch tables called as automation clients call them: named arguments, argument errors, member
// properties, enumeration and joined interfaces.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Com/ErrorInfo.h"

// Drives a Book through IDispatch and IDispatchEx the way a script host would. Two static tables
// tie names and DISPIDs to the members of IMedium and IVolume, and Book inherits one dispatch
// implementation for each table plus a joined one over both. An Invoke call ends in one of Book's
// members, which keep what they received in public fields for the tests to compare. Book does not
// count references, so each test holds it on the stack and the object must outlive the pointers
// taken from it.
TOMELO_INTERFACE_IID(IMedium, "6A1D0C5E-9B7F-4E21-A0C3-7D5E4F3A2B01");
// The members cover the shapes a table has to call: a get and put pair, a method whose last
// parameter is its return value, a put by reference and a method without arguments.
struct IMedium : IDispatchEx {
  STDMETHOD(get_title)(BSTR* value) PURE;
  STDMETHOD(put_title)(BSTR value) PURE;
  STDMETHOD(move)(LONG from, LONG to, LONG* moved) PURE;
  STDMETHOD(putref_cover)(IDispatch* cover) PURE;
  STDMETHOD(check)() PURE;
};

TOMELO_INTERFACE_IID(IVolume, "6A1D0C5E-9B7F-4E21-A0C3-7D5E4F3A2B02");
struct IVolume : IDispatch {
  STDMETHOD(get_pages)(LONG* value) PURE;
};

namespace {

using namespace tomelo::com;

// Book's bases take this function, not the table, as their template argument. The table is built
// on the first call, so nothing depends on the order of static initialization. The order of the
// entries matters too: the enumeration test expects title, move, cover, check.
const DispatchTable<IMedium>& mediumTable() {
  static const DispatchTable<IMedium> table{
      property(u"title", 0xB6, &IMedium::get_title, &IMedium::put_title),
      method(u"move", 0xDB, &IMedium::move, required(u"from"), optional(u"to", -1)),
      putrefer(u"cover", 0xB0, &IMedium::putref_cover),
      method(u"check", 0xB1, &IMedium::check),
  };
  return table;
}

// The id 0xC9 does not occur in mediumTable.
const DispatchTable<IVolume>& volumeTable() {
  static const DispatchTable<IVolume> table{getter(u"pages", 0xC9, &IVolume::get_pages)};
  return table;
}

// Several bases bring their own IDispatch, so a plain conversion to IDispatch* would be ambiguous;
// medium() and joined() choose the path. One override of each IUnknown method serves all the
// bases.
class Book : public DispatchExImpl<Book, IMedium, mediumTable>,
             public DispatchImpl<Book, IVolume, volumeTable>,
             public JoinedDispatchImpl<Book, mediumTable, volumeTable> {
 public:
  std::u16string title = u"t";
  LONG lastFrom = 0, lastTo = 0;
  IDispatch* cover = nullptr;

  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The constant counts mean that no Release ever deletes the object, which a book on the stack
  // needs.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The new string passes to the caller, who has to free it.
  STDMETHODIMP get_title(BSTR* value) override {
    *value = SysAllocString(title.c_str());
    return S_OK;
  }
  STDMETHODIMP put_title(BSTR value) override {
    // A null BSTR is a valid empty string, but std::u16string cannot be built from a null pointer.
    title = value ? value : u"";
    return S_OK;
  }
  // The moved value comes back as the result of Invoke: move(2, 9) gives 7.
  STDMETHODIMP move(LONG from, LONG to, LONG* moved) override {
    lastFrom = from;
    lastTo = to;
    *moved = to - from;
    return S_OK;
  }
  STDMETHODIMP putref_cover(IDispatch* c) override {
    // Kept without AddRef; the test stores the book's own joined dispatch here, which lives as
    // long as this field.
    cover = c;
    return S_OK;
  }
  STDMETHODIMP check() override {
    // Leaves a description in the calling thread's error slot and then fails, so that Invoke has
    // something to turn into an EXCEPINFO. SetErrorInfo takes its own reference, which is why both
    // local pointers can be released before returning.
    ICreateErrorInfo* create = nullptr;
    CreateErrorInfo(&create);
    create->SetDescription(const_cast<LPOLESTR>(u"bad book"));
    IErrorInfo* info = nullptr;
    create->QueryInterface(&info);
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
    return E_FAIL;
  }
  STDMETHODIMP get_pages(LONG* value) override {
    *value = 12;
    return S_OK;
  }

  IMedium* medium() { return this; }
  IDispatch* joined() { return static_cast<JoinedDispatchImpl*>(this); }
};

VARIANT i4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

// The variant owns the allocated string, so whoever keeps it must call VariantClear.
VARIANT text(const char16_t* s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(s);
  return x;
}

DISPID idOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  EXPECT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << "name";
  return id;
}

TEST(DispatchTable, NamesResolveWithoutRegardToCaseAndNameTheirArguments) {
  Book book;
  LPOLESTR names[3] = {const_cast<LPOLESTR>(u"MOVE"), const_cast<LPOLESTR>(u"To"), const_cast<LPOLESTR>(u"nope")};
  DISPID ids[3];
  // The first name is the member and the others are its arguments. One unknown name fails the
  // call, but the names that were found still get their ids: "To" is the second parameter of move,
  // hence 1.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, book.medium()->GetIDsOfNames(IID_NULL, names, 3, 0, ids));
  EXPECT_EQ(0xDB, ids[0]);
  EXPECT_EQ(1, ids[1]);
  EXPECT_EQ(DISPID_UNKNOWN, ids[2]);
  DISPID id;
  // The table spells the name "move", so an exact match on "MOVE" finds nothing.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, book.medium()->GetDispID(const_cast<BSTR>(u"MOVE"), fdexNameCaseSensitive, &id));
  // The interface argument is reserved and has to be IID_NULL.
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, book.medium()->GetIDsOfNames(IID_IDispatch, names, 1, 0, ids));
}

TEST(DispatchTable, NamedArgumentsDefaultsAndArgumentErrors) {
  Book book;
  VARIANT result;
  VariantInit(&result);
  // Named "to" with the positional "from": move(from 2, to 9).
  VARIANT args[2] = {i4(9), text(u"2")};
  // Named arguments come first in rgvarg, so args[0] goes to parameter 1, "to". The positional
  // args[1] fills "from", and its text "2" is converted to a LONG.
  DISPID named[1] = {1};
  DISPPARAMS params{args, named, 2, 1};
  EXPECT_EQ(S_OK, book.medium()->Invoke(0xDB, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  EXPECT_EQ(2, book.lastFrom);
  EXPECT_EQ(9, book.lastTo);
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(7, result.lVal);
  // A skipped optional argument (VT_ERROR with DISP_E_PARAMNOTFOUND) takes its default.
  VARIANT skipped[2];
  VariantInit(&skipped[0]);
  skipped[0].vt = VT_ERROR;
  skipped[0].scode = DISP_E_PARAMNOTFOUND;
  // Positional arguments stand in reverse, so the last element is the first parameter: from is 4
  // and the skipped one is to.
  skipped[1] = i4(4);
  DISPPARAMS twoArgs{skipped, nullptr, 2, 0};
  EXPECT_EQ(S_OK, book.medium()->Invoke(0xDB, IID_NULL, 0, DISPATCH_METHOD, &twoArgs, &result, nullptr, nullptr));
  EXPECT_EQ(-1, book.lastTo);
  // A text that is no number: DISP_E_TYPEMISMATCH naming the argument's place in rgvarg.
  VARIANT bad[2] = {i4(1), text(u"x")};
  DISPPARAMS badArgs{bad, nullptr, 2, 0};
  // The starting value 99 is no valid index here, so a 1 afterwards must have been written by
  // Invoke.
  UINT argErr = 99;
  EXPECT_EQ(DISP_E_TYPEMISMATCH,
            book.medium()->Invoke(0xDB, IID_NULL, 0, DISPATCH_METHOD, &badArgs, &result, nullptr, &argErr));
  // "x" is meant for from, the first parameter, and so sits at index 1 of the reversed array.
  EXPECT_EQ(1u, argErr);
  // A named argument the member lacks.
  DISPID unknown[1] = {5};
  // The parameters of move have the ids 0 and 1, so 5 matches neither.
  DISPPARAMS strange{args, unknown, 2, 1};
  EXPECT_EQ(DISP_E_PARAMNOTFOUND,
            book.medium()->Invoke(0xDB, IID_NULL, 0, DISPATCH_METHOD, &strange, &result, nullptr, &argErr));
  // A property read as a method without PROPERTYGET, and an id the table lacks.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, book.medium()->Invoke(0xB6, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, book.medium()->Invoke(0x77, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  // Of the variants used here only the two made by text() own memory.
  VariantClear(&args[1]);
  VariantClear(&bad[1]);
}

TEST(DispatchTable, ErrorInformationOfAFailingMemberBecomesTheException) {
  Book book;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO e{};
  // check() fails with E_FAIL after setting error information; the caller sees DISP_E_EXCEPTION
  // and finds the original code in scode.
  EXPECT_EQ(DISP_E_EXCEPTION, book.medium()->Invoke(0xB1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &e, nullptr));
  EXPECT_EQ(E_FAIL, e.scode);
  ASSERT_NE(nullptr, e.bstrDescription);
  EXPECT_EQ(u"bad book", std::u16string(e.bstrDescription));
  // The strings of an EXCEPINFO belong to the caller. SysFreeString accepts null, so fields left
  // empty need no test.
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrHelpFile);
  // Without a place for the exception the caller gets the member's own answer.
  EXPECT_EQ(E_FAIL, book.medium()->Invoke(0xB1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
}

TEST(DispatchTable, PutsTakeTheNamedValueAndFallBackToPutRef) {
  Book book;
  VARIANT value = text(u"new");
  DISPID put = DISPID_PROPERTYPUT;
  // A property put passes its new value as a named argument with the id DISPID_PROPERTYPUT.
  DISPPARAMS params{&value, &put, 1, 1};
  EXPECT_EQ(S_OK, book.medium()->Invoke(0xB6, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ(u"new", book.title);
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = book.joined();
  DISPPARAMS ref{&object, &put, 1, 1};
  // The entry for cover has only a putref member, yet a plain DISPATCH_PROPERTYPUT has to reach
  // it.
  EXPECT_EQ(S_OK, book.medium()->Invoke(0xB0, IID_NULL, 0, DISPATCH_PROPERTYPUT, &ref, nullptr, nullptr, nullptr));
  EXPECT_EQ(book.joined(), book.cover);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // A put without a value lacks its one required argument.
  EXPECT_EQ(DISP_E_PARAMNOTOPTIONAL, book.medium()->Invoke(0xB6, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr));
  VariantClear(&value);
}

TEST(DispatchTable, MemberPropertiesAndEnumerationFollowTheTable) {
  Book book;
  struct Case {
    DISPID id;
    DWORD properties;
  } cases[] = {
      {0xB6, fdexPropCanGet | fdexPropCanPut | fdexPropCannotPutRef | fdexPropCannotCall | fdexPropCannotConstruct | fdexPropCannotSourceEvents},
      {0xDB, 0x292A},
      {0xB0, fdexPropCannotGet | fdexPropCannotPut | fdexPropCanPutRef | fdexPropCannotCall | fdexPropCannotConstruct | fdexPropCannotSourceEvents},
  };
  for (const Case& c : cases) {
    DWORD p = 0;
    EXPECT_EQ(S_OK, book.medium()->GetMemberProperties(c.id, grfdexPropAll, &p));
    EXPECT_EQ(c.properties, p) << c.id;
  }
  DWORD p;
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, book.medium()->GetMemberProperties(0x77, grfdexPropAll, &p));
  std::u16string walked;
  DISPID id = DISPID_STARTENUM;
  // Each id found is the starting point for the next step. After the last entry the call no longer
  // returns S_OK and leaves DISPID_UNKNOWN in id, which is checked below.
  while (book.medium()->GetNextDispID(fdexEnumAll, id, &id) == S_OK) {
    BSTR name;
    ASSERT_EQ(S_OK, book.medium()->GetMemberName(id, &name));
    walked += std::u16string(name) + u",";
    // GetMemberName hands over a new BSTR on each pass.
    SysFreeString(name);
  }
  EXPECT_EQ(u"title,move,cover,check,", walked);
  EXPECT_EQ(DISPID_UNKNOWN, id);
}

TEST(DispatchTable, JoinedDispatchReachesEachInterface) {
  Book book;
  IDispatch* d = book.joined();
  // pages comes from volumeTable and title from mediumTable, so both lookups succeed only if the
  // joined dispatch searches both tables.
  DISPID pages = idOf(d, u"pages");
  DISPID title = idOf(d, u"title");
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(S_OK, d->Invoke(pages, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  EXPECT_EQ(12, result.lVal);
  // With both kinds set, a property must still be read. The integer left in result by the previous
  // call owns nothing, so it can be overwritten.
  EXPECT_EQ(S_OK, d->Invoke(title, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  EXPECT_EQ(VT_BSTR, result.vt);
  VariantClear(&result);
  // The id 0x77 is in neither table.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, d->Invoke(0x77, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
}

}  // namespace
