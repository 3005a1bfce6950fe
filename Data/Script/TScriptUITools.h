// The user-interface tools of scripts (message boxes, the folder picker and file chooser, the system browser,
// facts of the installation) and the branding objects of the current book and of the application.
#pragma once

#include "Data/Script/EnvironmentLib.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"
#include "Platform/Mfc/CString.h"

const tomelo::com::DispatchTable<IUITools>& scriptUIToolsTable();
const tomelo::com::DispatchTable<IBranding>& scriptBrandingTable();
const tomelo::com::DispatchTable<IBookBranding>& scriptBookBrandingTable();
const tomelo::com::DispatchTable<IAppliBranding>& scriptAppliBrandingTable();

class TScriptUITools : public CComObjectRoot,
                       public tomelo::com::DispatchImpl<TScriptUITools, IUITools, scriptUIToolsTable> {
 public:
  BEGIN_COM_MAP(TScriptUITools)
    COM_INTERFACE_ENTRY2(IDispatch, IUITools)
    COM_INTERFACE_ENTRY(IUITools)
  END_COM_MAP()

  // A new object, one reference for the caller.
  static HRESULT Make(IDispatch** out);

  STDMETHODIMP info(BSTR message) override;
  STDMETHODIMP dirPicker(BSTR initialFolder, BSTR text, BSTR* out) override;
  STDMETHODIMP openWindow(BSTR url) override;
  STDMETHODIMP alert(BSTR message) override;
  STDMETHODIMP TomeloWebFullUrl(BSTR shortUrl, BSTR* out) override;
  STDMETHODIMP FileChooser(BSTR title, BSTR fileTypes, VARIANT* currentFile, BSTR* out) override;
  STDMETHODIMP get_LocalTime(BSTR* out) override;
  STDMETHODIMP get_LocalZone(BSTR* out) override;
  STDMETHODIMP get_DataPath(BSTR* out) override;
  STDMETHODIMP get_UrlParams(BSTR* out) override;
  STDMETHODIMP get_PhotoPath(BSTR* out) override;
  STDMETHODIMP editBookProperties(IDispatch* book) override;
};

class TScriptBranding : public CComObjectRoot,
                        public tomelo::com::DispatchImpl<TScriptBranding, IBranding, scriptBrandingTable> {
 public:
  BEGIN_COM_MAP(TScriptBranding)
    COM_INTERFACE_ENTRY2(IDispatch, IBranding)
    COM_INTERFACE_ENTRY(IBranding)
  END_COM_MAP()

  // A new object, one reference for the caller.
  static HRESULT Make(IDispatch** out);

  STDMETHODIMP get_book(IDispatch** out) override;
  STDMETHODIMP get_appli(IDispatch** out) override;
};

class TScriptBookBranding
    : public CComObjectRoot,
      public tomelo::com::DispatchImpl<TScriptBookBranding, IBookBranding, scriptBookBrandingTable> {
 public:
  BEGIN_COM_MAP(TScriptBookBranding)
    COM_INTERFACE_ENTRY2(IDispatch, IBookBranding)
    COM_INTERFACE_ENTRY(IBookBranding)
  END_COM_MAP()

  STDMETHODIMP get_AuthorSKU(BSTR* out) override;
  STDMETHODIMP get_AuthorPartner(BSTR* out) override;
  STDMETHODIMP get_AuthorUser(BSTR* out) override;
  STDMETHODIMP get_AuthorPartnerRedirect(BSTR* out) override;
  STDMETHODIMP get_AuthorPartnerImage(BSTR* out) override;
};

class TScriptAppliBranding
    : public CComObjectRoot,
      public tomelo::com::DispatchImpl<TScriptAppliBranding, IAppliBranding, scriptAppliBrandingTable> {
 public:
  BEGIN_COM_MAP(TScriptAppliBranding)
    COM_INTERFACE_ENTRY2(IDispatch, IAppliBranding)
    COM_INTERFACE_ENTRY(IAppliBranding)
  END_COM_MAP()

  STDMETHODIMP get_ReaderSKU(BSTR* out) override;
  STDMETHODIMP get_ReaderPartner(BSTR* out) override;
  STDMETHODIMP get_ReaderUser(BSTR* out) override;
};

// The open-file filter of a file-types text: every "|" and ":" a zero character, two zeros after it.
std::string FileChooserFilterOf(const CString& fileTypes);
