// The interfaces of the environment objects that the globals and the external object hand out: preferences,
// looks and languages, the user-interface tools, branding and the share object.
#pragma once

#include "Platform/Com/DispatchEx.h"

// Declares the COM contracts through which scripts reach settings, packs of looks and languages,
// dialogs and branding. Each interface derives from IDispatch, so a caller can go by member name
// or straight through the function table. The identifier stands for that exact table: changing the
// order, number or parameters of the methods breaks callers built against it. By COM's rules a
// returned string is freed, and a returned object released, by the caller.
TOMELO_INTERFACE_IID(IPreferencesArray, "DD81A3E6-F556-11D1-8304-0060979B3BF2");
struct IPreferencesArray : IDispatch {
  STDMETHOD(create)(BSTR name, IDispatch** out) PURE;
  STDMETHOD(exists)(BSTR name, LONG* out) PURE;
  STDMETHOD(getkey)(BSTR path, VARIANT* out) PURE;
  // The value is passed as a whole VARIANT, which stays the caller's to clear.
  STDMETHOD(setkey)(BSTR path, VARIANT value) PURE;
};

// Named by the type library only: a preference object answers IDispatch and IDispatchEx.
TOMELO_GUID(IID_IValPreference, "DD81A3E7-F556-11D1-8304-0060979B3BF2");

TOMELO_INTERFACE_IID(ILooksArray, "DD81A3E9-F556-11D1-8304-0060979B3BF2");
struct ILooksArray : IDispatch {
  STDMETHOD(add)(BSTR name, IDispatch** out) PURE;
  STDMETHOD(exists)(BSTR name, LONG* out) PURE;
  STDMETHOD(get_current)(IDispatch** out) PURE;
  // Accepts any IDispatch, so the declared type alone does not tell that a look was passed; an
  // implementation has to find that out.
  STDMETHOD(put_current)(IDispatch* pack) PURE;
};

TOMELO_INTERFACE_IID(ILanguagesArray, "DD81A3EB-F556-11D1-8304-0060979B3BF2");
// Has the same methods as the looks array; only the interface identifier tells the two apart in
// QueryInterface.
struct ILanguagesArray : IDispatch {
  STDMETHOD(add)(BSTR name, IDispatch** out) PURE;
  STDMETHOD(exists)(BSTR name, LONG* out) PURE;
  STDMETHOD(get_current)(IDispatch** out) PURE;
  STDMETHOD(put_current)(IDispatch* pack) PURE;
};

TOMELO_INTERFACE_IID(IValLook, "DD81A3EA-F556-11D1-8304-0060979B3BF2");
// Has getters only, so a script can read a look but not change it through this interface.
struct IValLook : IDispatch {
  STDMETHOD(get_name)(BSTR* out) PURE;
  STDMETHOD(get_path)(BSTR* out) PURE;
  STDMETHOD(get_language)(BSTR* out) PURE;
  STDMETHOD(get_previewpath)(BSTR* out) PURE;
};

TOMELO_INTERFACE_IID(IValLanguage, "DD81A3EC-F556-11D1-8304-0060979B3BF2");
struct IValLanguage : IDispatch {
  STDMETHOD(get_shortname)(BSTR* out) PURE;
  STDMETHOD(get_path)(BSTR* out) PURE;
  STDMETHOD(get_fullname)(BSTR* out) PURE;
};

TOMELO_INTERFACE_IID(IUITools, "DD82A3E6-F556-11D1-8304-0060979B3BF2");
struct IUITools : IDispatch {
  STDMETHOD(info)(BSTR message) PURE;
  STDMETHOD(dirPicker)(BSTR initialFolder, BSTR text, BSTR* out) PURE;
  STDMETHOD(openWindow)(BSTR url) PURE;
  STDMETHOD(alert)(BSTR message) PURE;
  STDMETHOD(TomeloWebFullUrl)(BSTR shortUrl, BSTR* out) PURE;
  STDMETHOD(FileChooser)(BSTR title, BSTR fileTypes, VARIANT* currentFile, BSTR* out) PURE;
  STDMETHOD(get_LocalTime)(BSTR* out) PURE;
  STDMETHOD(get_LocalZone)(BSTR* out) PURE;
  STDMETHOD(get_DataPath)(BSTR* out) PURE;
  STDMETHOD(get_UrlParams)(BSTR* out) PURE;
  STDMETHOD(get_PhotoPath)(BSTR* out) PURE;
  // The book-properties wizard, through the wizard factory, for a book object of the scripts.
  STDMETHOD(editBookProperties)(IDispatch* book) PURE;
};

TOMELO_INTERFACE_IID(IBranding, "DD82A3E6-F456-11D1-8304-0060979B3BF2");
// Both getters are typed as plain IDispatch; callers reach the members by name or query for the
// interface they want.
struct IBranding : IDispatch {
  STDMETHOD(get_book)(IDispatch** out) PURE;
  STDMETHOD(get_appli)(IDispatch** out) PURE;
};

TOMELO_INTERFACE_IID(IBookBranding, "DD82A3E7-F456-11D1-8304-0060979B3BF2");
struct IBookBranding : IDispatch {
  STDMETHOD(get_AuthorSKU)(BSTR* out) PURE;
  STDMETHOD(get_AuthorPartner)(BSTR* out) PURE;
  STDMETHOD(get_AuthorUser)(BSTR* out) PURE;
  STDMETHOD(get_AuthorPartnerRedirect)(BSTR* out) PURE;
  STDMETHOD(get_AuthorPartnerImage)(BSTR* out) PURE;
};

TOMELO_INTERFACE_IID(IAppliBranding, "DD82A3E8-F456-11D1-8304-0060979B3BF2");
struct IAppliBranding : IDispatch {
  STDMETHOD(get_ReaderSKU)(BSTR* out) PURE;
  STDMETHOD(get_ReaderPartner)(BSTR* out) PURE;
  STDMETHOD(get_ReaderUser)(BSTR* out) PURE;
};

TOMELO_INTERFACE_IID(IScriptShare, "343224C0-9B71-11D3-9E0F-00105ADB9C00");
struct IScriptShare : IDispatch {
  STDMETHOD(get_progressCount)(LONG* out) PURE;
  // The count can be set from outside, while the current step below can only be read.
  STDMETHOD(put_progressCount)(LONG count) PURE;
  STDMETHOD(get_progressCurrent)(LONG* out) PURE;
  STDMETHOD(Import)(IDispatch* book, VARIANT file) PURE;
  STDMETHOD(Export)(IDispatch* book, VARIANT file) PURE;
};
