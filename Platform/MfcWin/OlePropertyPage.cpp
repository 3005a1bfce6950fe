// COlePropertyPage: a control's property page, the dialog a property frame activates, sizes and applies.
#include <cstring>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxCtl.h"

// Joins two faces of one object: a dialog window and the nested XPropertyPage part through which a
// frame drives it over COM. The part's methods find the outer object again and work on its shared
// state: the site, the list of selected objects, the modified flag and the window. The frame hands
// over a site and objects, activates the page to create its window, and may then move, show, apply
// and deactivate it. Site and objects are held by reference count until they are replaced or the
// page is destroyed.
IMPLEMENT_DYNAMIC(COlePropertyPage, CDialog)

namespace {

// The copy includes the terminating zero and comes from the COM task allocator, so whoever
// receives it must free it with CoTaskMemFree. Null means the allocation failed.
LPOLESTR taskText(const std::string& utf8) {
  const std::u16string wide = tomelo::com::toUtf16(utf8);
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  return out;
}

// A dialog template's size in dialog units: DLGTEMPLATEEX or DLGTEMPLATE.
bool templateUnits(const void* data, int* cx, int* cy) {
  if (!data) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Putting each value together from two bytes, low byte first, avoids any demand on the
  // template's alignment.
  auto word = [&](size_t at) { return int16_t(bytes[at] | bytes[at + 1] << 8); };
  const bool extended = word(0) == 1 && uint16_t(word(2)) == 0xFFFF;
  // The width follows the styles, the item count and x and y. In the extended form version,
  // signature, help id, two styles, count, x and y take 2+2+4+4+4+2+2+2 = 22 bytes; in the plain
  // form 4+4+2+2+2 = 14.
  const size_t at = extended ? 22 : 14;
  *cx = word(at);
  *cy = word(at + 2);
  return true;
}

}  // namespace

COlePropertyPage::COlePropertyPage(UINT templateId, UINT captionId)
    : CDialog(templateId), m_nTemplateId(templateId), m_nCaptionId(captionId) {}

COlePropertyPage::~COlePropertyPage() {
  releaseObjects();
  if (m_pPageSite) m_pPageSite->Release();
  if (m_bCountedByModule && m_pModuleState) --m_pModuleState->m_nObjectCount;
}

void COlePropertyPage::OnFinalRelease() {
  // The window goes first, while the object is still whole, because destroying it sends messages
  // back to this object.
  if (m_hWnd) DestroyWindow();
  delete this;
}

LPUNKNOWN COlePropertyPage::GetInterfaceHook(const void* iid) {
  const IID& id = *static_cast<const IID*>(iid);
  // IUnknown is answered with the same part as IPropertyPage, so a caller comparing IUnknown
  // pointers finds one identity.
  if (id == IID_IPropertyPage || id == IID_IUnknown) return &m_xPropertyPage;
  return CDialog::GetInterfaceHook(iid);
}

void COlePropertyPage::releaseObjects() {
  for (IUnknown* o : m_objects) o->Release();
  m_objects.clear();
}

void COlePropertyPage::SetModifiedFlag(BOOL modified) {
  // The old value is kept so that the site is told of a change only, not of each call that repeats
  // the current state.
  const BOOL was = m_bModified;
  m_bModified = modified;
  if (m_pPageSite && was != modified)
    m_pPageSite->OnStatusChange(modified ? PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE : PROPPAGESTATUS_CLEAN);
}

BOOL COlePropertyPage::OnActivate(HWND parent, LPCRECT rect) {
  // An existing window is used again, so a second activation without Deactivate only moves the
  // page. A null rectangle leaves the position as created.
  if (!m_hWnd && !Create(m_nTemplateId, CWnd::FromHandle(parent))) return FALSE;
  if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return TRUE;
}

// Sets pThis from the nested part and switches to the page's own module state until the method
// returns, so that resource lookups search the right module.
#define PAGE_PART()                                   \
  METHOD_PROLOGUE(COlePropertyPage, PropertyPage)     \
  AFX_MANAGE_STATE(pThis->m_pModuleState);

STDMETHODIMP COlePropertyPage::XPropertyPage::QueryInterface(REFIID iid, void** ppv) {
  METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
  return HRESULT(pThis->ExternalQueryInterface(&iid, ppv));
}
STDMETHODIMP_(ULONG) COlePropertyPage::XPropertyPage::AddRef() {
  METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
  return pThis->ExternalAddRef();
}
STDMETHODIMP_(ULONG) COlePropertyPage::XPropertyPage::Release() {
  METHOD_PROLOGUE(COlePropertyPage, PropertyPage)
  return pThis->ExternalRelease();
}

STDMETHODIMP COlePropertyPage::XPropertyPage::SetPageSite(IPropertyPageSite* site) {
  PAGE_PART()
  if (site) site->AddRef();
  // The new site has been counted by now, so passing the current site again cannot drop its last
  // reference here. Null simply lets the old one go.
  if (pThis->m_pPageSite) pThis->m_pPageSite->Release();
  pThis->m_pPageSite = site;
  return S_OK;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  PAGE_PART()
  return pThis->OnActivate(parent, rect) ? S_OK : E_FAIL;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::Deactivate() {
  PAGE_PART()
  if (pThis->m_hWnd) pThis->DestroyWindow();
  return S_OK;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  PAGE_PART()
  if (!info) return E_POINTER;
  CString caption;
  if (pThis->m_nCaptionId) caption.LoadString(pThis->m_nCaptionId);
  int cx = 0, cy = 0;
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(pThis->m_nTemplateId), RT_DIALOG);
  HRSRC found = ::FindResource(module, MAKEINTRESOURCE(pThis->m_nTemplateId), RT_DIALOG);
  // The size is read from the template resource, so the frame can ask for it before the page has a
  // window.
  if (!found || !templateUnits(::LockResource(::LoadResource(module, found)), &cx, &cy)) return E_FAIL;
  const LONG units = ::GetDialogBaseUnits();
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = taskText(static_cast<LPCSTR>(caption));
  // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the base
  // height. With a base of 8 by 16, a template of 200 by 100 units gives 400 by 200 pixels.
  info->size = SIZE{cx * LOWORD(units) / 4, cy * HIWORD(units) / 8};
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  PAGE_PART()
  if (count && !objects) return E_POINTER;
  // The new list replaces the old one, so a count of zero just empties it. Null entries are
  // skipped, and m_objects may end up shorter than count.
  pThis->releaseObjects();
  for (ULONG i = 0; i < count; ++i) {
    if (!objects[i]) continue;
    objects[i]->AddRef();
    pThis->m_objects.push_back(objects[i]);
  }
  return S_OK;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::Show(UINT cmdShow) {
  PAGE_PART()
  if (!pThis->m_hWnd) return E_UNEXPECTED;
  pThis->ShowWindow(static_cast<int>(cmdShow));
  return S_OK;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::Move(LPCRECT rect) {
  PAGE_PART()
  if (!rect) return E_POINTER;
  if (!pThis->m_hWnd) return E_UNEXPECTED;
  pThis->MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return S_OK;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::IsPageDirty() {
  PAGE_PART()
  return pThis->m_bModified ? S_OK : S_FALSE;
}

STDMETHODIMP COlePropertyPage::XPropertyPage::Apply() {
  PAGE_PART()
  if (pThis->m_hWnd && !pThis->UpdateData(TRUE)) return E_FAIL;
  // Reached only when the controls' data was accepted, or when there is no window to read; a
  // failed validation leaves the page modified.
  pThis->SetModifiedFlag(FALSE);
  return S_OK;
}
