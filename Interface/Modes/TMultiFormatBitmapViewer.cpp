// The picture window: its properties forwarded to the hosted image viewer control, its border and the
// control's place inside it.
#include "Interface/Modes/TMultiFormatBitmapViewer.h"

#include "Interface/Modes/TSimpleImgVwrCtrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Variant.h"
#include "Platform/MfcWin/AfxGdi.h"

// ---- TSimpleImageViewerWrapper ----

IMPLEMENT_DYNCREATE(TSimpleImageViewerWrapper, CWnd)

BOOL TSimpleImageViewerWrapper::Create(LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateControl(CLSID_TSimpleImgVwrCtrl, windowName, style, rect, parent, id);
}

// Reads through IDispatch and converts to the type asked for, so a short 3 arrives as a long 3.
// The caller must have initialised value, because VariantChangeType clears its target first, and
// must clear it after receiving a string.
bool TSimpleImageViewerWrapper::getProperty(DISPID id, VARTYPE type, VARIANT* value) {
  IUnknown* control = GetControlUnknown();
  IDispatch* dispatch = nullptr;
  if (!control || FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return false;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  dispatch->Release();
  const bool ok = SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(value, &result, 0, type));
  // The control's own result is freed whether or not the conversion succeeded.
  VariantClear(&result);
  return ok;
}

HRESULT TSimpleImageViewerWrapper::setProperty(DISPID id, const VARIANT& value) {
  IUnknown* control = GetControlUnknown();
  IDispatch* dispatch = nullptr;
  if (!control || FAILED(control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return E_NOINTERFACE;
  VARIANT argument = value;
  // Automation requires the new value of a property put to be passed as an argument named
  // DISPID_PROPERTYPUT, hence one argument and one name. The argument is a shallow copy, so a
  // string in it still belongs to the caller.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&argument, &named, 1, 1};
  const HRESULT hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr);
  dispatch->Release();
  return hr;
}

// A result of 0 can mean the property is 0, the control is absent or the read failed.
long TSimpleImageViewerWrapper::getLong(DISPID id) {
  VARIANT value;
  VariantInit(&value);
  return getProperty(id, VT_I4, &value) ? value.lVal : 0;
}

void TSimpleImageViewerWrapper::setLong(DISPID id, long value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  setProperty(id, v);
}

CString TSimpleImageViewerWrapper::GetPicture() {
  VARIANT value;
  VariantInit(&value);
  if (!getProperty(1, VT_BSTR, &value)) return CString();
  CString text = tomelo::com::toUtf8(value.bstrVal).c_str();
  // The text has been copied into the CString by now, so the BSTR can be freed.
  VariantClear(&value);
  return text;
}

bool TSimpleImageViewerWrapper::SetPicture(LPCSTR picture) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // A null picture is sent as a null BSTR, which COM treats as an empty string.
  v.bstrVal = picture ? SysAllocString(tomelo::com::toUtf16(picture).c_str()) : nullptr;
  const HRESULT hr = setProperty(1, v);
  VariantClear(&v);
  return SUCCEEDED(hr);
}

// ---- TMultiFormatBitmapViewer ----

IMPLEMENT_DYNAMIC(TMultiFormatBitmapViewer, TWnd)

BEGIN_MESSAGE_MAP(TMultiFormatBitmapViewer, TWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TMultiFormatBitmapViewer::TMultiFormatBitmapViewer() = default;

TMultiFormatBitmapViewer::~TMultiFormatBitmapViewer() { delete m_pWrapper; }

bool TMultiFormatBitmapViewer::isSupportedImageFileExtension(CString extension) {
  // The search starts after the first character, so a leading dot is allowed but a file name is
  // not: "jpg" and ".JPG" pass, "photo.jpg" does not.
  if (extension.Find('.', 1) >= 0) return false;
  if (extension.Left(1) != ".") extension = "." + extension;
  for (const char* known : {".bmp", ".gif", ".jpg", ".jpeg"})
    if (extension.CompareNoCase(known) == 0) return true;
  return false;
}

int TMultiFormatBitmapViewer::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CRect client;
  GetClientRect(&client);
  if (!m_pWrapper)
    m_pWrapper = static_cast<TSimpleImageViewerWrapper*>(RUNTIME_CLASS(TSimpleImageViewerWrapper)->CreateObject());
  if (m_pWrapper && m_pWrapper->Create(nullptr, WS_CHILD | WS_VISIBLE, client, this, 0)) return 0;
  // Returning -1 makes window creation fail. The pointer is cleared so that the setters and the
  // destructor find no wrapper.
  delete m_pWrapper;
  m_pWrapper = nullptr;
  return -1;
}

void TMultiFormatBitmapViewer::SetPictureSizeMode(long mode) {
  m_sizeMode = mode;
  if (m_pWrapper) m_pWrapper->SetPictureSizeMode(mode);
}

void TMultiFormatBitmapViewer::SetPictureAlignment(long alignment) {
  m_alignment = alignment;
  if (m_pWrapper) m_pWrapper->SetPictureAlignment(alignment);
}

void TMultiFormatBitmapViewer::SetBorderColor(COLORREF color) {
  m_borderColor = color;
  // Before the window exists the colour is only stored; afterwards the repaint happens at once,
  // since OnDraw paints the border.
  if (!m_hWnd) return;
  Invalidate(TRUE);
  UpdateWindow();
}

void TMultiFormatBitmapViewer::SetBackgroundColor(COLORREF color) {
  m_backgroundColor = color;
  if (m_pWrapper) m_pWrapper->SetBackgroundColor(long(color));
}

// Addresses and file paths go to the same control property. The result is false without a control
// or when the control refuses the value.
bool TMultiFormatBitmapViewer::SetPictureFromResourceUrl(const char* address) {
  return m_pWrapper && m_pWrapper->SetPicture(address);
}

bool TMultiFormatBitmapViewer::SetPictureFromFile(const char* path) { return m_pWrapper && m_pWrapper->SetPicture(path); }

void TMultiFormatBitmapViewer::OnDraw(CDC*) {
  CRect client;
  GetClientRect(&client);
  if (m_borderStyle == 2) {
    CClientDC window(this);
    CBrush brush(m_borderColor);
    window.FrameRect(&client, &brush);
    // FrameRect draws a border one pixel wide, and the control must stay inside it or cover it. A
    // client area of 100 by 80 leaves the control 98 by 78 at (1, 1).
    client.DeflateRect(1, 1);
  }
  // The control is placed anew at each drawing, so it takes up a changed window size or border at
  // the next paint.
  if (m_pWrapper && m_pWrapper->m_hWnd)
    m_pWrapper->SetWindowPos(nullptr, client.left, client.top, client.Width(), client.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE);
}
