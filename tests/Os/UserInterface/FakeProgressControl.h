// A stand-in for the progress pane control, registered for the process: a control of its own window that keeps its properties and records every call.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Os/UserInterface/CProgressPane.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/MfcWin/AfxOcc.h"

namespace tomelo::test {

// Lives on the test's stack: the last reference going away leaves it in place.
class FakeProgressControl : public COleControl {
 public:
  FakeProgressControl() { InitializeIIDs(&IID_IDispatch, nullptr); }
  void OnFinalRelease() override {
    InPlaceDeactivate();
    releaseSite();
  }
  ULONG references() const { return static_cast<ULONG>(m_dwRef); }

  // Records "put <id> <value>", "get <id>" and "call <id>"; cancels once cancelAfter calls of
  // IsProcessCanceled have been answered (never when negative).
  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (flags == DISPATCH_PROPERTYPUT) {
      const VARIANT& v = params->rgvarg[0];
      std::string value = v.vt == VT_BSTR ? tomelo::com::toUtf8(v.bstrVal) : std::to_string(v.iVal);
      values[id] = value;
      calls.push_back("put " + std::to_string(id) + " " + value);
      return S_OK;
    }
    if (flags == DISPATCH_PROPERTYGET) {
      calls.push_back("get " + std::to_string(id));
      result->vt = VT_I2;
      result->iVal = static_cast<SHORT>(std::atoi(values[id].c_str()));
      return S_OK;
    }
    calls.push_back("call " + std::to_string(id));
    result->vt = VT_BOOL;
    if (id == 8) result->boolVal = cancelAfter >= 0 && ++asked > cancelAfter ? VARIANT_TRUE : VARIANT_FALSE;
    if (id == 9) result->boolVal = params->rgvarg[0].lVal <= 6 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  std::vector<std::string> calls;
  std::map<DISPID, std::string> values;
  int cancelAfter = -1;
  int asked = 0;
};

// Hands out the one fake while registered; the test program hosts controls meanwhile (as the program does
// from its start).
class FakeProgressFactory : public IClassFactory {
 public:
  explicit FakeProgressFactory(FakeProgressControl* control)
      : m_control(control), m_previousManager(AfxGetModuleState()->m_pOccManager) {
    if (!m_previousManager) AfxEnableControlContainer();
    CoRegisterClassObject(CLSID_ProgressPane, this, CLSCTX_INPROC_SERVER, 0, &m_cookie);
  }
  ~FakeProgressFactory() {
    CoRevokeClassObject(m_cookie);
    AfxGetModuleState()->m_pOccManager = m_previousManager;
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
    return HRESULT(m_control->ExternalQueryInterface(&riid, ppv));
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  FakeProgressControl* m_control;
  COccManager* m_previousManager;
  DWORD m_cookie = 0;
};

}  // namespace tomelo::test
