// The looks and languages collections of scripts: the installed packs of each catalogue, one object per pack,
// and the current pack read and chosen.
#pragma once

#include "Data/Script/EnvironmentLib.h"
#include "Data/Script/TScriptArray.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Com/AtlCom.h"
#include "Platform/Com/DispatchImpl.h"

const tomelo::com::DispatchTable<ILooksArray>& scriptLooksArrayTable();
const tomelo::com::DispatchTable<ILanguagesArray>& scriptLanguagesArrayTable();
const tomelo::com::DispatchTable<IValLook>& scriptLookTable();
const tomelo::com::DispatchTable<IValLanguage>& scriptLanguageTable();

// What a pack object shares: the pack's name, the record looked up again by it at every call.
template <class Catalogue>
class TScriptPackObject {
 public:
  void SetName(const CString& name) { m_name = name; }

 protected:
  // E_INVALIDARG for a null out; S_FALSE with the out untouched when the catalogue no longer has the pack.
  template <class Read>
  HRESULT give(BSTR* out, Read read) {
    if (!out) return E_INVALIDARG;
    TResInfo* pack = Catalogue().Get(m_name);
    if (!pack) return S_FALSE;
    SysFreeString(*out);
    *out = nullptr;
    const std::u16string wide = tomelo::com::toUtf16(LPCSTR(read(*pack)));
    *out = SysAllocStringLen(wide.data(), UINT(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  CString m_name;
};

class TScriptLook : public CComObjectRoot,
                    public tomelo::com::DispatchImpl<TScriptLook, IValLook, scriptLookTable>,
                    public TScriptPackObject<TLooksInfo> {
 public:
  BEGIN_COM_MAP(TScriptLook)
    COM_INTERFACE_ENTRY2(IDispatch, IValLook)
    COM_INTERFACE_ENTRY(IValLook)
  END_COM_MAP()

  STDMETHODIMP get_name(BSTR* out) override;
  STDMETHODIMP get_path(BSTR* out) override;
  STDMETHODIMP get_language(BSTR* out) override;
  STDMETHODIMP get_previewpath(BSTR* out) override;
};

class TScriptLanguage : public CComObjectRoot,
                        public tomelo::com::DispatchImpl<TScriptLanguage, IValLanguage, scriptLanguageTable>,
                        public TScriptPackObject<TLanguagesInfo> {
 public:
  BEGIN_COM_MAP(TScriptLanguage)
    COM_INTERFACE_ENTRY2(IDispatch, IValLanguage)
    COM_INTERFACE_ENTRY(IValLanguage)
  END_COM_MAP()

  STDMETHODIMP get_shortname(BSTR* out) override;
  STDMETHODIMP get_path(BSTR* out) override;
  STDMETHODIMP get_fullname(BSTR* out) override;
};

// The catalogue, the pack objects and the current pack of one kind.
struct TLookPacks {
  using Catalogue = TLooksInfo;
  using Item = TScriptLook;
  using ItemItf = IValLook;
  static TResInfo* current() { return TLooksInfo().GetCurrentLook(); }
  static HRESULT nameOf(IValLook* pack, BSTR* name) { return pack->get_name(name); }
  static bool choose(const CString& name);
};
struct TLanguagePacks {
  using Catalogue = TLanguagesInfo;
  using Item = TScriptLanguage;
  using ItemItf = IValLanguage;
  static TResInfo* current() { return TLanguagesInfo().GetCurrentLanguage(); }
  static HRESULT nameOf(IValLanguage* pack, BSTR* name) { return pack->get_shortname(name); }
  static bool choose(const CString& name);
};

// Opens the catalogue afresh at each call: the catalogues are the program's own tables.
template <class T, class Itf, const tomelo::com::DispatchTable<Itf>& (*Table)(), class Packs>
class TScriptPackArray : public CComObjectRoot, public TScriptArray<T, Itf, Table> {
 public:
  using Base = TScriptArray<T, Itf, Table>;

  // A new collection, one reference for the caller.
  static HRESULT Make(IDispatch** out);

  STDMETHODIMP add(BSTR name, IDispatch** out) override;
  STDMETHODIMP exists(BSTR name, LONG* out) override;
  STDMETHODIMP get_current(IDispatch** out) override;
  STDMETHODIMP put_current(IDispatch* pack) override;

  HRESULT ArrayPut(int, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT ArrayGet(int index, VARIANT* result) override;
  HRESULT get_length(long* length) override;
  HRESULT put_length(long) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT GetNamedDispID(BSTR name, DISPID* id) override;
  bool IsExtendedDispID(DISPID id) override { return id < 0xa || id > 0xc; }
  HRESULT ExtendedInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                         UINT*) override;
};

class Skins : public TScriptPackArray<Skins, ILooksArray, scriptLooksArrayTable, TLookPacks> {
 public:
  BEGIN_COM_MAP(Skins)
    COM_INTERFACE_ENTRY2(IDispatch, ILooksArray)
    COM_INTERFACE_ENTRY(ILooksArray)
  END_COM_MAP()
};

class TScriptLanguagesArray
    : public TScriptPackArray<TScriptLanguagesArray, ILanguagesArray, scriptLanguagesArrayTable, TLanguagePacks> {
 public:
  BEGIN_COM_MAP(TScriptLanguagesArray)
    COM_INTERFACE_ENTRY2(IDispatch, ILanguagesArray)
    COM_INTERFACE_ENTRY(ILanguagesArray)
  END_COM_MAP()
};
