// A branding module for the exchange tests: served under the branding object's class, it names itself as the module of the branding images.
#include <dlfcn.h>

#include "Os/Utils/IBrandingInfo.h"
#include "Platform/Com/AtlCom.h"

// Builds a small COM server that answers fixed branding texts. The object map ties
// CLSID_TBrandingInfo to the class below, and the exported entry points pass class requests, the
// unload question and registration to this one module object. Once it is registered, whoever
// creates the branding object gets the class here.
CComModule _Module;

namespace {
// An address inside this module, by which it finds its own file.
void anchor() {}
}  // namespace

class CExchangeBranding : public CComObjectRoot,
                          public CComCoClass<CExchangeBranding, &CLSID_TBrandingInfo>,
                          public IBrandingInfo {
 public:
  DECLARE_REGISTRY(CExchangeBranding, "Tomelo.BrandingInfo.1", "Tomelo.BrandingInfo", 0, THREADFLAGS_APARTMENT)
  BEGIN_COM_MAP(CExchangeBranding)
    COM_INTERFACE_ENTRY(IBrandingInfo)
  END_COM_MAP()

  STDMETHODIMP get_ReaderPartner(BSTR* value) override { return give("Tomelo", value); }
  STDMETHODIMP get_ReaderSKU(BSTR* value) override { return give("Tomelo-2.0", value); }
  // Asks the loader which file holds anchor, so the answer follows the module wherever it is built
  // or copied. If the lookup fails the caller gets E_FAIL and no path.
  STDMETHODIMP get_BrandingFullPath(BSTR* value) override {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&anchor), &info) || !info.dli_fname) return E_FAIL;
    return give(info.dli_fname, value);
  }
  STDMETHODIMP get_ReaderPartnerRedirect(BSTR* value) override { return give("", value); }
  STDMETHODIMP get_PartnerUploadSite(BSTR* value) override { return give("", value); }
  STDMETHODIMP get_PartnerWebBookRoot(BSTR* value) override { return give("", value); }
  STDMETHODIMP get_PublicReaderPartner(BSTR* value) override { return give("", value); }

 private:
  // Refuses a null target, otherwise hands out a new string that the caller must free.
  static HRESULT give(const char* text, BSTR* value) {
    if (!value) return E_INVALIDARG;
    return CComBSTR(text).CopyTo(value);
  }
};

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TBrandingInfo, CExchangeBranding)
END_OBJECT_MAP()

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }
// Unloading is allowed only at a lock count of zero.
STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }
STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }
STDAPI DllUnregisterServer() { return _Module.UnregisterServer(); }
