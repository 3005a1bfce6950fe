// A branding module for the tests, with the values of this build, served under the branding object's class.
#include "Os/Utils/IBrandingInfo.h"
#include "Platform/Com/AtlCom.h"

// The four exports at the end all work through this one object, which finds the classes, keeps the
// lock count and does the registration.
CComModule _Module;

class CTestBranding : public CComObjectRoot,
                      public CComCoClass<CTestBranding, &CLSID_TBrandingInfo>,
                      public IBrandingInfo {
 public:
  DECLARE_REGISTRY(CTestBranding, "Tomelo.BrandingInfo.1", "Tomelo.BrandingInfo", 0, THREADFLAGS_APARTMENT)
  BEGIN_COM_MAP(CTestBranding)
    COM_INTERFACE_ENTRY(IBrandingInfo)
  END_COM_MAP()

  STDMETHODIMP get_ReaderPartner(BSTR* value) override { return give("Tomelo", value); }
  STDMETHODIMP get_ReaderSKU(BSTR* value) override { return give("Tomelo-2.0FR", value); }
  // The properties without a value in this build answer E_NOTIMPL and leave the output untouched,
  // so a caller must check the result before reading it.
  STDMETHODIMP get_BrandingFullPath(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ReaderPartnerRedirect(BSTR* value) override {
    return give("http://www.tomelo.example/partner", value);
  }
  STDMETHODIMP get_PartnerUploadSite(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_PartnerWebBookRoot(BSTR*) override { return E_NOTIMPL; }
  // An empty text is still a success and hands out a string, unlike the properties that are not
  // implemented.
  STDMETHODIMP get_PublicReaderPartner(BSTR* value) override { return give("", value); }

 private:
  static HRESULT give(const char* text, BSTR* value) {
    if (!value) return E_INVALIDARG;
    // CopyTo makes a separate string that the caller has to free. The temporary frees its own copy
    // when the statement ends.
    return CComBSTR(text).CopyTo(value);
  }
};

BEGIN_OBJECT_MAP(ObjectMap)
  OBJECT_ENTRY(CLSID_TBrandingInfo, CTestBranding)
END_OBJECT_MAP()

TOMELO_MODULE_START(ObjectMap)

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) { return _Module.GetClassObject(clsid, riid, ppv); }
STDAPI DllCanUnloadNow() { return _Module.GetLockCount() == 0 ? S_OK : S_FALSE; }
// FALSE leaves out the registration of a type library.
STDAPI DllRegisterServer() { return _Module.RegisterServer(FALSE); }
STDAPI DllUnregisterServer() { return _Module.UnregisterServer(); }
