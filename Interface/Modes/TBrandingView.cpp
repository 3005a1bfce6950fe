// The branding windows: the control they host, the values they give it in order (their own, the production's,
// the reader's and the book author's), its centring at each resize, and the lists of the mode views.
#include "Interface/Modes/TBrandingView.h"

#include <cstring>
#include <vector>

#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/Utils/TAppInfo.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Variant.h"
#include "Resources/ProductInfo.h"

namespace {

// Hosts the branding viewer control in a small window and drives it by dispatch id, as property
// puts and method calls. OnCreate makes the control, then applies values in layers: the subclass's
// built-in ones, the production ones, and last those of the reader and the book's author, so a
// later layer can replace an earlier one. Nearly all traffic goes through putText, putLong and
// invoke, which depend on the viewer pointer obtained in OnCreate. The lists create the views at
// fixed places in a mode view, hand each its first picture and destroy them together.
constexpr char kAuthorProperties[] = "Author Properties";
constexpr char kLogo[] = "res://%s/LOGO";
constexpr char kNewMedium[] = "res://%s/NEWMEDIUM";
constexpr char kAlbum[] = "res://%s/ALBUM";
constexpr char kBestseller[] = "res://%s/BESTSELLER";
// The rectangles in the lists write the banner's height out as 39 to 93 and 10 to 64, both 54, so
// a change of height here has to be made there too.
constexpr int kBannerWidth = 343;
constexpr int kBannerHeight = 54;
constexpr long kRotationSeconds = 12;

// A text as a BSTR; a null text gives a null BSTR.
VARIANT textVariant(LPCSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text ? SysAllocString(tomelo::com::toUtf16(text).c_str()) : nullptr;
  return v;
}

VARIANT longVariant(long value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Calls the member with the arguments in their written order; they are cleared afterwards.
HRESULT invoke(IDispatch* viewer, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr) {
  if (!viewer) return E_POINTER;
  // IDispatch::Invoke expects its arguments last first: addBanner's image, redirect and page id
  // travel as page id, redirect, image.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // Automation requires the new value of a property put to be a named argument with this id;
  // methods and property gets pass no named argument.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                    UINT(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  const HRESULT hr = viewer->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
  // The reversed vector holds plain copies that share the same strings, so only one of the two
  // sets may be cleared; clearing both would free each BSTR twice. For a by-reference argument
  // VariantClear leaves the caller's variable alone.
  for (VARIANT& v : args) VariantClear(&v);
  return hr;
}

}  // namespace

// ---- TBrandingView ----

IMPLEMENT_DYNAMIC(TBrandingView, TWnd)

BEGIN_MESSAGE_MAP(TBrandingView, TWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
END_MESSAGE_MAP()

TBrandingView::TBrandingView(TBookModel* book) : m_book(book) {}

// Gives back the reference that QueryInterface added in OnCreate; getViewer hands out the same
// pointer without adding one.
TBrandingView::~TBrandingView() {
  if (m_pViewer) m_pViewer->Release();
}

// Returning -1 makes the window's creation fail, which addView sees as a failed Create, so a view
// kept in a list has a working viewer.
int TBrandingView::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CRect client;
  GetClientRect(&client);
  if (!m_control.CreateControl(CLSID_BrandingViewerControl, nullptr, WS_CHILD | WS_VISIBLE, client, this, 0)) return -1;
  // GetControlUnknown lends its pointer without adding a reference, so it is not released here;
  // only the interface queried from it is owned.
  IUnknown* control = m_control.GetControlUnknown();
  if (!control || FAILED(control->QueryInterface(IID_BrandingViewerInterface, reinterpret_cast<void**>(&m_pViewer)))) {
    m_pViewer = nullptr;
    return -1;
  }
  // The order matters: the built-in step also sets the property names that applyAuthorValues
  // reads, and the author's picture must come after the production's to replace it.
  BuiltInBrandingValues();
  ProductionBrandingValues();
  applyAuthorValues();
  return 0;
}

// The control takes the size it wants within the window, centred in it.
void TBrandingView::OnSize(UINT type, int cx, int cy) {
  m_logicalSpace.OnSize(type, cx, cy);
  // A size message can come while there is no control window, and then there is nothing to place.
  if (!m_control.m_hWnd) return;
  // The window's size goes in and the control writes the size it wants into the same two
  // variables. If the call fails they keep their values and the control fills the window.
  LONG width = cx, height = cy;
  VARIANT w, h;
  VariantInit(&w);
  VariantInit(&h);
  w.vt = VT_I4 | VT_BYREF;
  w.plVal = &width;
  h.vt = VT_I4 | VT_BYREF;
  h.plVal = &height;
  if (m_pViewer) invoke(m_pViewer, kGetImageGoodSize, DISPATCH_METHOD, {w, h});
  CRect client;
  GetClientRect(&client);
  // Half of the spare room goes on each side: a 343 by 54 picture in a 400 by 100 window lands at
  // x 28, y 23. A picture larger than the window gets a negative offset.
  const int x = client.left + (client.Width() - int(width)) / 2;
  const int y = client.top + (client.Height() - int(height)) / 2;
  m_control.SetWindowPos(nullptr, x, y, int(width), int(height), SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
}

void TBrandingView::adjustRect(int&, int&, int&, int&) {}

void TBrandingView::putText(DISPID id, LPCSTR text) {
  if (m_pViewer) invoke(m_pViewer, id, DISPATCH_PROPERTYPUT, {textVariant(text)});
}

void TBrandingView::putLong(DISPID id, long value) {
  if (m_pViewer) invoke(m_pViewer, id, DISPATCH_PROPERTYPUT, {longVariant(value)});
}

// Reads a property as UTF-8. No viewer, a failed call, a null string or a value of another type
// all come back as an empty string, so a caller cannot tell them from an empty property.
CString TBrandingView::getText(DISPID id) {
  VARIANT result;
  VariantInit(&result);
  if (!m_pViewer || FAILED(invoke(m_pViewer, id, DISPATCH_PROPERTYGET, {}, &result))) return CString();
  CString text;
  if (result.vt == VT_BSTR && result.bstrVal) text = tomelo::com::toUtf8(result.bstrVal).c_str();
  VariantClear(&result);
  return text;
}

void TBrandingView::setImages(LPCSTR image, LPCSTR redirect, LPCSTR pageId) {
  if (!m_pViewer) return;
  putText(kImageSource, image);
  putText(kRedirect, redirect);
  putText(kPageID, pageId);
}

void TBrandingView::addBanner(LPCSTR image, LPCSTR redirect, LPCSTR pageId) {
  if (m_pViewer)
    invoke(m_pViewer, kAddBanner, DISPATCH_METHOD, {textVariant(image), textVariant(redirect), textVariant(pageId)});
}

void TBrandingView::setImageSize(long width, long height) {
  putLong(kImageWidth, width);
  putLong(kImageHeight, height);
}

void TBrandingView::setBannering(long on, long delay) {
  // The delay is put before the switch, so the control already has it when the rotation is turned
  // on.
  putLong(kBannerDelay, delay);
  putLong(kBannering, on);
}

void TBrandingView::setClickSource(LPCSTR text) { putText(kClickSource, text); }

// Each byte takes two digits: without its leading zero (255, 8, 0) would read "ff80", another colour.
CString TBrandingView::alphaColorText(COLORREF color) {
  // The red byte is written first although a COLORREF keeps it lowest: RGB(255, 8, 0) is 0x0008ff
  // as a number but gives "ff0800".
  CString text;
  text.Format("%02x%02x%02x", GetRValue(color), GetGValue(color), GetBValue(color));
  return text;
}

void TBrandingView::setAlphaColor(COLORREF color) { putText(kAlphaColor, alphaColorText(color)); }

void TBrandingView::forceRedraw() {
  if (m_pViewer) invoke(m_pViewer, kForceRedraw, DISPATCH_METHOD, {});
}

// Works in two passes: the reader's values fill only the properties that are still empty, then the
// book author's non-empty values replace what is there. Without a book only the first pass runs.
void TBrandingView::applyAuthorValues() {
  if (!m_pViewer) return;
  TAppInfo info;
  const struct {
    DISPID id;
    CString (TAppInfo::*value)();
  } readers[] = {{kReaderUser, &TAppInfo::GetAuthorUser},
                 {kReaderSKU, &TAppInfo::GetAuthorSKU},
                 {kReaderPartner, &TAppInfo::GetAuthorPartner},
                 {kRedirect, &TAppInfo::GetAuthorPartnerDefaultRedirect}};
  for (const auto& reader : readers)
    if (getText(reader.id).IsEmpty()) putText(reader.id, (info.*reader.value)());
  if (!m_book) return;
  TModelPtr<TPropertyObjectModel> author;
  // Attach takes over the reference that getProperty returns instead of adding another.
  author.Attach(m_book->getProperty(kAuthorProperties));
  // A book without author properties gets a new model, stored in the book itself, so creating a
  // view can add a property to its book.
  if (!author && TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true) && author)
    m_book->putProperty(kAuthorProperties, author);
  if (!author) return;
  CString user, sku, partner, image, redirect;
  author->getString("AuthorUser", user);
  author->getString("AuthorSKU", sku);
  author->getString("AuthorPartner", partner);
  // The two names stay empty unless BuiltInBrandingValues set them. The logo view sets neither, so
  // an author's picture never takes the logo's place there.
  if (!m_imageProperty.IsEmpty()) author->getString(m_imageProperty, image);
  if (!m_redirectProperty.IsEmpty()) author->getString(m_redirectProperty, redirect);
  if (!user.IsEmpty()) putText(kBookAuthorUser, user);
  if (!sku.IsEmpty()) putText(kBookAuthorSKU, sku);
  if (!partner.IsEmpty()) putText(kBookAuthorPartner, partner);
  if (!image.IsEmpty()) {
    putText(kImageSource, image);
    // Rotation is turned off so that the built-in banners do not take turns with the author's
    // picture, and the click source then names the property the picture came from.
    putLong(kBannering, 0);
    putText(kClickSource, m_imageProperty);
  }
  if (!redirect.IsEmpty()) putText(kRedirect, redirect);
}

// ---- the two views ----

IMPLEMENT_DYNAMIC(TAppliBrandingView, TBrandingView)

void TAppliBrandingView::BuiltInBrandingValues() { setClickSource("AppliLogo"); }

void TAppliBrandingView::ProductionBrandingValues() {
  setImages(kLogo, TOMELO_HOME_PAGE, nullptr);
  // The same size as the rectangle the book stand gives this view, 114 wide and from 4 to 128
  // high.
  setImageSize(114, 124);
}

void TAppliBrandingView::adjustRect(int&, int&, int&, int&) {}

IMPLEMENT_DYNAMIC(TTocBrandingView, TBrandingView)

void TTocBrandingView::BuiltInBrandingValues() {
  // These names must be set before applyAuthorValues runs, as they tell it which author properties
  // hold the banner and its link.
  m_imageProperty = "BrandingBanner";
  m_redirectProperty = "BrandingBannerRedirectUrl";
  setClickSource(m_name.IsEmpty() ? "BookBanner" : static_cast<LPCSTR>(m_name));
}

void TTocBrandingView::ProductionBrandingValues() {
  setImageSize(kBannerWidth, kBannerHeight);
  for (const char* banner : {kNewMedium, kAlbum, kBestseller}) addBanner(banner, TOMELO_HOME_PAGE, nullptr);
  setBannering(1, kRotationSeconds);
}

// A tenth of the rectangle's width and height is worked out, but the rectangle stays as given.
void TTocBrandingView::adjustRect(int&, int&, int&, int&) {}

// ---- the lists ----

TBrandingViewList::~TBrandingViewList() {
  if (m_pViews) destroyViews();
}

void TBrandingViewList::addView(TBrandingView* view, const CRect& rect, CWnd* parent, LPCSTR image, LPCSTR redirect,
                                LPCSTR pageId) {
  // The logical geometry is set before Create, and the pictures after it, because setImages does
  // nothing until OnCreate has obtained the viewer.
  view->setLogicalSpace(rect.Width(), rect.Height());
  view->setLogicalPoint(rect.TopLeft());
  view->setLogicalSize(rect.Size());
  // A view whose control cannot be made fails its creation and deletes itself with its window.
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, UINT(m_count))) return;
  view->setImages(image, redirect, pageId);
  // The array grows by exactly one for each view kept. The count rises last and also serves as the
  // next view's window id.
  auto** grown = new TBrandingView*[m_count + 1];
  for (int i = 0; i < m_count; ++i) grown[i] = m_pViews[i];
  grown[m_count] = view;
  delete[] m_pViews;
  m_pViews = grown;
  ++m_count;
}

// Frees only the array, since the views free themselves. Resetting the pointer and the count lets
// the list be filled again and makes a second call do nothing.
void TBrandingViewList::destroyViews() {
  for (int i = 0; i < m_count; ++i)
    if (m_pViews[i]->m_hWnd) m_pViews[i]->DestroyWindow();  // each view deletes itself
  delete[] m_pViews;
  m_pViews = nullptr;
  m_count = 0;
}

void TBookStandBrandingList::createViews(const CRect&, const CRect&, const CRect& browser, const CRect&,
                                         const CRect& rightArrow, CWnd* parent) {
  const int left = browser.left, right = rightArrow.right;
  addView(new TAppliBrandingView, CRect(right - 114, 4, right, 128), parent, kLogo, TOMELO_HOME_PAGE, nullptr);
  // Centres the banner between the browser's left edge and the right arrow's right edge: with 20
  // and 620 it starts at 20 + (600 - 343) / 2 = 148.
  const int bannerLeft = left + (right - left - kBannerWidth) / 2;
  addView(new TTocBrandingView("BookStandBanner"), CRect(bannerLeft, 39, bannerLeft + kBannerWidth, 93), parent,
          kNewMedium, TOMELO_HOME_PAGE, nullptr);
}

void TLibraryBrandingList::createViews(const CRect&, const CRect& leftBand, const CRect&, const CRect& rightBand,
                                       const CRect&, CWnd* parent) {
  // The free span runs from the inner edge of the left band to the inner edge of the right band,
  // and the banner is centred in it.
  const int left = leftBand.right, right = rightBand.left;
  const int bannerLeft = left + (right - left - kBannerWidth) / 2;
  addView(new TTocBrandingView("LibraryBanner"), CRect(bannerLeft, 10, bannerLeft + kBannerWidth, 64), parent,
          kNewMedium, TOMELO_HOME_PAGE, nullptr);
}
