// The recording external object of the branding tests.
#include "tests/Branding/RecordingExternal.h"

#include <map>
#include <utility>

#include "Data/Script/ScriptLib.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

namespace tomelo::test {
namespace {

// Answers a script's walk through the external object with one self-returning object, and writes
// down the calls that matter. The constructor sets the missing page name, empties the shared call
// list and registers the factory; a script that then creates the object gets a Recorder, whose
// Invoke adds to calls(). Both the name and the list are shared by the whole program, so one
// RecordingExternal may live at a time, and a test must read calls() before it is destroyed.
std::string missing;

std::string text(const VARIANT& value) {
  if (value.vt == VT_DISPATCH) return "[object]";
  CComVariant copy;
  if (FAILED(VariantChangeType(&copy, &value, 0, VT_BSTR)) || !copy.bstrVal) return "?";
  return com::toUtf8(copy.bstrVal);
}

// One object for every step of the walk: names get ids in the order asked.
class Recorder final : public IDispatch {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = (riid == IID_IUnknown || riid == IID_IDispatch) ? static_cast<IDispatch*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; i < count; ++i) {
      const std::string name = com::toUtf8(names[i]);
      auto found = ids_.find(name);
      // Ids start at 1, so a name never gets DISPID_VALUE, which is 0 and stands for the default
      // member in Invoke.
      if (found == ids_.end()) found = ids_.emplace(name, DISPID(ids_.size() + 1)).first;
      ids[i] = found->second;
    }
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    std::string name;
    for (const auto& [n, i] : ids_)
      if (i == id) name = n;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      RecordingExternal::calls().push_back(name + "=" + (params->cArgs ? text(params->rgvarg[0]) : ""));
      return S_OK;
    }
    if (result) VariantInit(result);
    if (name == "UrlParams") {
      if (result) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(u"?Lang=ENU");
      }
      return S_OK;
    }
    if (name == missing) return S_OK;  // no such page: nothing
    // The engine reads a method as a property and calls what it gives: the call lands on the default member.
    if (name == "add" || name == "SetId" || name == "goTo") pending_ = name;
    // A script's add(x, -2) comes in two steps: reading "add" sets pending_ and returns this
    // object, then the call on its default member is recorded under that name. The exchange
    // empties pending_, so a later default call isn't recorded twice.
    if (id == DISPID_VALUE && !pending_.empty() && (flags & DISPATCH_METHOD)) {
      std::string call = std::exchange(pending_, std::string()) + "(";
      // COM passes arguments last first, so counting down from cArgs writes them in the script's
      // order.
      for (UINT i = params->cArgs; i > 0; --i)
        call += (i == params->cArgs ? "" : ",") + text(params->rgvarg[i - 1]);
      RecordingExternal::calls().push_back(call + ")");
    }
    if (result) {
      result->vt = VT_DISPATCH;
      result->pdispVal = this;
      AddRef();
    }
    return S_OK;
  }

 private:
  ULONG refs_ = 0;
  std::map<std::string, DISPID> ids_;
  std::string pending_;
};

HRESULT createRecorder(REFIID riid, void** ppv) {
  // The count starts at 0, so this pointer holds the first reference; if QueryInterface refuses
  // the interface, its release deletes the object.
  CComPtr<IDispatch> made(new Recorder);
  return made->QueryInterface(riid, ppv);
}

com::BuiltinClassFactory& factory() {
  static com::BuiltinClassFactory theClass(&createRecorder);
  return theClass;
}

}  // namespace

RecordingExternal::RecordingExternal(std::string missingPage) {
  missing = std::move(missingPage);
  calls().clear();
  CoRegisterClassObject(CLSID_TWebBrowserExternal, &factory(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

RecordingExternal::~RecordingExternal() {
  CoRevokeClassObject(cookie_);
  calls().clear();
  missing.clear();
}

std::vector<std::string>& RecordingExternal::calls() {
  static std::vector<std::string> list;
  return list;
}

}  // namespace tomelo::test
