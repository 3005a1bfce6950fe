// TModelSecuritySink: the password prompt the main program hands to the global context, asking the user for a protected book's read password.
#pragma once
#include "Data/Models/IModelSecuritySink.h"
#include "Interface/Main/TLGui.h"
#include "Platform/Com/AtlCom.h"

class TLGUI_API TModelSecuritySink : public CComObjectRootEx<CComMultiThreadModel>, public IModelSecuritySink {
 public:
  BEGIN_COM_MAP(TModelSecuritySink)
    COM_INTERFACE_ENTRY(IModelSecuritySink)
  END_COM_MAP()

  // A new sink made inside TLGui (so that it counts as TLGui's object), with one reference for the caller.
  static HRESULT Create(IModelSecuritySink** sink);

  // E_FAIL for a null out pointer or a number that is not a live book model, before anything is
  // shown; S_OK with the typed text (a new BSTR the caller frees), S_FALSE and null when cancelled.
  STDMETHOD(PasswordDialog)(LONG_PTR model, BSTR* password) override;
};
