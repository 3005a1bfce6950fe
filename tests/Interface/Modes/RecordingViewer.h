// A recording stand-in of the branding viewer control for the tests of the branding windows.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "Interface/Modes/TBrandingView.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxCtl.h"

namespace modes::test {

// Records "put <id> <text>", "get <id>" and "call <id> <arguments>"; answers gets from what was put or preset,
// and GetImageGoodSize with the size the test sets.
class RecordingViewer : public COleControl {
 public:
  // Passes IDispatch as the primary interface and no event interface, so a client reaches the
  // viewer through dispatch calls alone.
  RecordingViewer() { InitializeIIDs(&IID_IDispatch, nullptr); }
  // Answers the viewer interface's IID with the control's own IDispatch, so calls made through it
  // end in InvokeDispatch. FALSE adds no reference, because MFC's query code counts the pointer a
  // hook returns.
  LPUNKNOWN GetInterfaceHook(const void* iid) override {
    if (*static_cast<const IID*>(iid) == IID_BrandingViewerInterface) return GetIDispatch(FALSE);
    return COleControl::GetInterfaceHook(iid);
  }
  static std::string text(const VARIANT& v) {
    if (v.vt == VT_BSTR) return v.bstrVal ? tomelo::com::toUtf8(v.bstrVal) : "(null)";
    if (v.vt == VT_I4) return std::to_string(v.lVal);
    return "?";
  }
  // Puts are tested first, then gets; whatever remains is a method call. Values are kept as text,
  // so putting the number 7 makes a later get answer the string "7".
  HRESULT InvokeDispatch(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (flags & DISPATCH_PROPERTYPUT) {
      values[id] = text(params->rgvarg[0]);
      calls.push_back("put " + std::to_string(id) + " " + values[id]);
      return S_OK;
    }
    if (flags & DISPATCH_PROPERTYGET) {
      calls.push_back("get " + std::to_string(id));
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(tomelo::com::toUtf16(values[id]).c_str());
      return S_OK;
    }
    std::string call = "call " + std::to_string(id);
    // Both arguments are pointers to fill, the width through the first. Their contents stay out of
    // the record, which is then just "call <id>".
    if (id == TBrandingView::kGetImageGoodSize && params->cArgs == 2) {
      *params->rgvarg[1].plVal = goodSize.cx;
      *params->rgvarg[0].plVal = goodSize.cy;
    } else {
      // DISPPARAMS holds the arguments last first, so counting down writes them in call order: for
      // ("a", 5), rgvarg[1] is "a" and rgvarg[0] is 5.
      for (UINT i = params ? params->cArgs : 0; i > 0; --i) call += " " + text(params->rgvarg[i - 1]);
    }
    calls.push_back(call);
    return S_OK;
  }
  std::vector<std::string> calls;
  std::map<DISPID, std::string> values;
  // The static members are shared by the viewers and outlast them, so a test sets goodSize and
  // preset itself.
  static inline CSize goodSize{100, 40};
  static inline std::map<DISPID, std::string> preset;
  static inline std::vector<RecordingViewer*> made;
};

// The preset is copied here, so later changes to it don't reach this viewer. The query takes the
// caller's reference before the creation reference is released; the pointer in made holds none.
inline HRESULT makeViewer(REFIID riid, void** ppv) {
  auto* viewer = new RecordingViewer;
  viewer->values = RecordingViewer::preset;
  RecordingViewer::made.push_back(viewer);
  const HRESULT hr = HRESULT(viewer->ExternalQueryInterface(&riid, ppv));
  viewer->ExternalRelease();
  return hr;
}

}  // namespace modes::test
