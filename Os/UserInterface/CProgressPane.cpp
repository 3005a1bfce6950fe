// The progress pane wrapper: the control hosted by its class identifier in a window and driven by dispatch ids.
#include "Os/UserInterface/CProgressPane.h"

#include <utility>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Dispatch.h"

// Drives an ActiveX progress control through its dispatch interface. Create hosts the control, in
// a hidden window if the caller has none, and keeps its IDispatch pointer; the properties and
// methods then go through invoke, which packs a single argument at most. That pointer also tells
// whether the control exists: while it is null, invoke fails and the getters return their
// defaults. DestroyWindow undoes Create, including one that stopped halfway.
IMPLEMENT_DYNCREATE(CProgressPane, CWnd)

namespace {

// These numbers are the contract with the control and must match the ids of its dispatch
// interface.
enum : DISPID {
  kLower = 1,
  kUpper = 2,
  kPosition = 3,
  kComment = 4,
  kTitle = 5,
  kStep = 6,
  kCancel = 7,
  kIsProcessCanceled = 8,
  kChangeAnimation = 9,
};

}  // namespace

// The override has to be called here: once the base destructor runs, a virtual call no longer
// reaches it, and the control and host would be left over.
CProgressPane::~CProgressPane() { DestroyWindow(); }

BOOL CProgressPane::Create(LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, CFile* persist,
                           BOOL storage, BSTR licenseKey) {
  // A repeated call succeeds at once and ignores its new arguments.
  if (m_control) return TRUE;
  // Hosted by the program's control container, also when a library's code (a pagelet printing) asks.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  if (!parent) {
    m_pHost = new CWnd;
    if (!m_pHost->CreateEx(0, AfxRegisterWndClass(0), "CProgressPane", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) {
      // Also deletes the host object, even though its window was never made.
      DestroyWindow();
      return FALSE;
    }
    parent = m_pHost;
  }
  if (!CreateControl(GetClsid(), windowName, style, rect, parent, id, persist, storage, licenseKey)) {
    DestroyWindow();
    return FALSE;
  }
  IUnknown* unknown = GetControlUnknown();
  void* control = nullptr;
  // QueryInterface adds a reference, which DestroyWindow releases; the pointer from
  // GetControlUnknown is not released here.
  if (!unknown || FAILED(unknown->QueryInterface(IID_IDispatch, &control)) || !control) {
    DestroyWindow();
    return FALSE;
  }
  m_control = static_cast<IDispatch*>(control);
  return TRUE;
}

BOOL CProgressPane::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext*) {
  return Create(windowName, style, rect, parent, id);
}

// The control ends with its window; the dialog it shows goes with it.
BOOL CProgressPane::DestroyWindow() {
  // The reference is given up before the window that hosts the control goes. Clearing the pointer
  // makes a second call harmless.
  if (m_control) {
    m_control->Release();
    m_control = nullptr;
  }
  BOOL destroyed = TRUE;
  if (m_hWnd) destroyed = CWnd::DestroyWindow();
  // The host is the control's parent, so it goes last. The member is cleared first, so that a
  // nested call cannot delete it twice.
  if (CWnd* host = std::exchange(m_pHost, nullptr)) {
    host->DestroyWindow();
    delete host;
  }
  return destroyed;
}

HRESULT CProgressPane::invoke(LONG id, WORD flags, VARIANT* argument, VARIANT* result) {
  if (!m_control) return E_FAIL;
  // A property put must pass its value as an argument named DISPID_PROPERTYPUT; gets and method
  // calls name none.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{argument, nullptr, argument ? 1u : 0u, 0};
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  return m_control->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

void CProgressPane::putShort(LONG id, short value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = value;
  invoke(id, DISPATCH_PROPERTYPUT, &v, nullptr);
}

short CProgressPane::getShort(LONG id) {
  VARIANT result;
  VariantInit(&result);
  short value = 0;
  if (SUCCEEDED(invoke(id, DISPATCH_PROPERTYGET, nullptr, &result))) {
    if (result.vt == VT_I2) value = result.iVal;
    // A long is cut to 16 bits: 70000 would come back as 4464.
    if (result.vt == VT_I4) value = static_cast<short>(result.lVal);
  }
  VariantClear(&result);
  return value;
}

void CProgressPane::putText(LONG id, LPCSTR text) {
  // Returns before a string is allocated for a control that is not there.
  if (!m_control) return;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(tomelo::com::toUtf16(text ? text : "").c_str());
  invoke(id, DISPATCH_PROPERTYPUT, &v, nullptr);
  // Frees the string allocated above, as the caller of Invoke keeps ownership of its arguments.
  VariantClear(&v);
}

CString CProgressPane::getText(LONG id) {
  VARIANT result;
  VariantInit(&result);
  CString text;
  // The type is tested before bstrVal is read; a result of another type gives an empty text.
  if (SUCCEEDED(invoke(id, DISPATCH_PROPERTYGET, nullptr, &result)) && result.vt == VT_BSTR)
    text = tomelo::com::toUtf8(std::u16string_view(result.bstrVal, SysStringLen(result.bstrVal))).c_str();
  VariantClear(&result);
  return text;
}

short CProgressPane::GetLower() { return getShort(kLower); }
void CProgressPane::SetLower(short value) { putShort(kLower, value); }
short CProgressPane::GetUpper() { return getShort(kUpper); }
void CProgressPane::SetUpper(short value) { putShort(kUpper, value); }
short CProgressPane::GetPosition() { return getShort(kPosition); }
void CProgressPane::SetPosition(short value) { putShort(kPosition, value); }
CString CProgressPane::GetComment() { return getText(kComment); }
void CProgressPane::SetComment(LPCSTR text) { putText(kComment, text); }
CString CProgressPane::GetTitle() { return getText(kTitle); }
void CProgressPane::SetTitle(LPCSTR text) { putText(kTitle, text); }
CString CProgressPane::GetStep() { return getText(kStep); }
void CProgressPane::SetStep(LPCSTR text) { putText(kStep, text); }
CString CProgressPane::GetCancel() { return getText(kCancel); }
void CProgressPane::SetCancel(LPCSTR text) { putText(kCancel, text); }

// 0 means either that the control reports no cancel or that the call failed, so a loop polling
// this goes on without a control.
int CProgressPane::IsProcessCanceled() {
  VARIANT result;
  VariantInit(&result);
  int canceled = 0;
  if (SUCCEEDED(invoke(kIsProcessCanceled, DISPATCH_METHOD, nullptr, &result)) && result.vt == VT_BOOL)
    canceled = result.boolVal != VARIANT_FALSE;
  VariantClear(&result);
  return canceled;
}

int CProgressPane::ChangeAnimation(long number) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  // The number goes by value in the variant, so the argument needs no clearing; only the result
  // does.
  argument.lVal = static_cast<LONG>(number);
  VARIANT result;
  VariantInit(&result);
  int changed = 0;
  if (SUCCEEDED(invoke(kChangeAnimation, DISPATCH_METHOD, &argument, &result)) && result.vt == VT_BOOL)
    changed = result.boolVal != VARIANT_FALSE;
  VariantClear(&result);
  return changed;
}
