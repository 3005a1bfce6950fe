// The branding viewer: its properties, the banner rotation, the picture's layout in the hosted page and clicks.
#include "Branding/TBrandingViewer.h"

#include <cstdio>
#include <ctime>

#include "Data/Script/ScriptLib.h"
#include "Platform/Com/AtlHost.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Html/View/BrowserControl.h"
#include "Platform/Win32/ShellExecute.h"
#include "Platform/Win32/Threads.h"
#include "Resources/ProductInfo.h"

// Shows one picture through a page in a browser hosted in the control's window, and loads that
// page again when the picture is to change. Window messages drive it: creation builds the host and
// browser, a new size leads to layout(), and the timer moves to the next banner and reloads. The
// page reaches back through the external object, which reports loads and clicks and reads the
// redirect and page id. Picture, redirect and page id all depend on showsBanner() and one shared
// index, so they change together. Destroying the window cuts the link from the external object
// before the browser side can outlive the control.
extern CComModule _Module;

namespace {

std::string utf8(BSTR text) { return text ? tomelo::com::toUtf8(text) : std::string(); }

// Query values keep what a query can carry as it is; separators, blanks, controls and non-ASCII bytes are
// escaped, so a value can never add a parameter or end the query.
std::string escapeQueryValue(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte has to be unsigned: a signed UTF-8 byte would be negative and index outside kHex. "a
  // b&c" becomes "a%20b%26c", while slashes, colons and question marks pass unchanged.
  for (unsigned char c : value) {
    if (c > 0x20 && c < 0x7F && c != '&' && c != '#' && c != '%' && c != '+' && c != '=') {
      out += char(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Every "%s" becomes the text; nothing else of the address is read as a format.
std::string replaceEach(const std::string& address, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < address.size(); ++i) {
    // Inserted text is not scanned again, so a path that itself contains "%s" cannot make the
    // result grow further. A lone "%" at the end is copied as it is.
    if (address[i] == '%' && i + 1 < address.size() && address[i + 1] == 's') {
      out += text;
      ++i;
      continue;
    }
    out += address[i];
  }
  return out;
}

std::string localTime(const char* format) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[64] = "";
  strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

// ---- construction and properties ----

HRESULT TBrandingViewer::FinalConstruct() {
  // The "%s" stays in the stored address and is replaced by the module's path only when
  // get_ImageSource() is read.
  m_imageSource = "res://%s/LOGO";
  m_clickSource = "BookLogo";
  m_readerSKU = TOMELO_SKU;
  m_readerPartner = TOMELO_MAKER_PARTNER;
  m_redirect = TOMELO_HOME_PAGE;
  // A width of -1 means that layout() measures the picture itself and fits it to the control.
  m_imageWidth = -1;
  m_imageHeight = 124;
  return S_OK;
}

void TBrandingViewer::FinalRelease() {
  // The timer, host and external object go while the window handle is still valid. onDestroy() may
  // run again for WM_DESTROY; it then finds its pointers empty and does nothing more.
  onDestroy();
  destroyWindow();
  ResetBanners();
}

// A null text is answered with an allocated empty string, so a null result can only mean that
// memory ran out.
HRESULT TBrandingViewer::give(const CComBSTR& text, BSTR* value) {
  if (!value) return E_POINTER;
  *value = text ? text.Copy() : SysAllocString(u"");
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT TBrandingViewer::give(long number, long* value) {
  if (!value) return E_POINTER;
  *value = number;
  return S_OK;
}

HRESULT TBrandingViewer::take(CComBSTR& field, BSTR value) {
  field = value;
  return S_OK;
}

std::string TBrandingViewer::modulePath() {
  _Module.GetModuleInstance();
  return _Module.GetModulePath();
}

bool TBrandingViewer::showsBanner() const {
  // An index of -1 means no banner has been chosen. Kind 3 keeps showing the chosen banner after
  // the rotation stops; with another kind the control falls back to its single picture, redirect
  // and page id.
  return !m_bannerImages.empty() && m_bannerIndex >= 0 && (m_bannerKind == 3 || m_rotating);
}

STDMETHODIMP TBrandingViewer::get_ImageSource(BSTR* value) {
  if (!value) return E_POINTER;
  const CComBSTR& source = showsBanner() ? m_bannerImages[size_t(m_bannerIndex)] : m_imageSource;
  return give(CComBSTR(std::string_view(replaceEach(utf8(source), modulePath()))), value);
}

STDMETHODIMP TBrandingViewer::put_ImageSource(BSTR value) {
  m_imageSource = value;
  // The new address is seen only when the page is loaded again.
  reload();
  return S_OK;
}

STDMETHODIMP TBrandingViewer::put_ClickSource(BSTR value) {
  m_clickSource = value;
  // Only the exact text "BookBanner" selects kind 3. showsBanner() treats 1000 like the initial 1:
  // both need a running rotation.
  m_bannerKind = utf8(value) == "BookBanner" ? 3 : 1000;
  return S_OK;
}

std::string TBrandingViewer::currentRedirect() const {
  return utf8(showsBanner() ? m_bannerRedirects[size_t(m_bannerIndex)] : m_redirect);
}

const CComBSTR& TBrandingViewer::currentPageId() const {
  return showsBanner() ? m_bannerPageIds[size_t(m_bannerIndex)] : m_pageId;
}

std::string TBrandingViewer::ClickAddress(const std::string& redirect, const std::string& time,
                                          const std::string& zone) const {
  // ClickSource always has a value because it carries the "?"; the parameters after it can then
  // all begin with "&". Empty ones are left out, except the time and zone. A redirect of
  // "page?a=1" is added as "&Redirect=page?a%3D1".
  std::string clickSource = utf8(m_clickSource);
  if (clickSource.empty()) clickSource = "BookLogo";
  std::string address = std::string(TOMELO_CLICK_SCHEME "://" TOMELO_CLICK_HOST "/asp/TomeloRegProcessing/click.asp") +
                        "?ClickSource=" + escapeQueryValue(clickSource);
  const std::pair<const char*, std::string> values[] = {
      {"&ReaderPartner=", utf8(m_readerPartner)},     {"&ReaderSKU=", utf8(m_readerSKU)},
      {"&ReaderUser=", utf8(m_readerUser)},           {"&AuthorPartner=", utf8(m_bookAuthorPartner)},
      {"&AuthorSKU=", utf8(m_bookAuthorSKU)},         {"&AuthorUser=", utf8(m_bookAuthorUser)},
      {"&Redirect=", redirect},
  };
  for (const auto& [name, value] : values)
    if (!value.empty()) address += name + escapeQueryValue(value);
  return address + "&LocalTime=" + escapeQueryValue(time) + "&LocalZone=" + escapeQueryValue(zone);
}

// Both success codes carry meaning: S_OK with a null string when the redirect is shorter than two
// bytes, S_FALSE when an address is returned. A caller that tests only for success must still look
// at the string.
STDMETHODIMP TBrandingViewer::get_Redirect(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::string redirect = currentRedirect();
  if (redirect.size() < 2) return S_OK;
  *value = CComBSTR(std::string_view(ClickAddress(redirect, localTime("%Y/%m/%d-%H:%M:%S"), localTime("%Z")))).Detach();
  return *value ? S_FALSE : E_OUTOFMEMORY;
}

STDMETHODIMP TBrandingViewer::AddBanner(BSTR image, BSTR redirect, BSTR pageId) {
  // The three lists are parallel: entry i of each belongs to the same banner, so they must be
  // added to and cleared together.
  m_bannerImages.emplace_back(image);
  m_bannerRedirects.emplace_back(redirect);
  m_bannerPageIds.emplace_back(pageId);
  return S_OK;
}

STDMETHODIMP TBrandingViewer::get_AlphaImage(BSTR* value) {
  if (!value) return E_INVALIDARG;
  return give(m_alphaImage, value);
}

STDMETHODIMP TBrandingViewer::get_AlphaColor(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  // VariantCopy() first clears its destination, so an output that the caller left uninitialized
  // must be made empty beforehand.
  VariantInit(value);
  return VariantCopy(value, &m_alphaColor);
}

STDMETHODIMP TBrandingViewer::put_AlphaColor(VARIANT value) {
  m_alphaColor = value;
  return S_OK;
}

STDMETHODIMP TBrandingViewer::put_ImageWidth(long value) {
  m_imageWidth = value;
  return S_OK;
}

STDMETHODIMP TBrandingViewer::put_ImageHeight(long value) {
  m_imageHeight = value;
  return S_OK;
}

STDMETHODIMP TBrandingViewer::ForceRedraw() {
  if (m_browser) m_browser->Refresh();
  return S_OK;
}

// ---- rotation ----

void TBrandingViewer::startTimer() {
  // Without a window or a positive delay no timer starts, and the delay is 0 until it is set. A
  // delay of 12 gives 12000 milliseconds.
  if (m_bannerDelay > 0 && m_hWnd) m_timer = SetTimer(m_hWnd, kRotationTimer, UINT(m_bannerDelay) * 1000, nullptr);
}

void TBrandingViewer::stopTimer() {
  if (m_timer && m_hWnd) KillTimer(m_hWnd, kRotationTimer);
  m_timer = 0;
}

STDMETHODIMP TBrandingViewer::put_BannerDelay(long seconds) {
  // Zero and negative delays become 12 seconds. Only a running timer is restarted with the new
  // delay; otherwise it counts from the next start.
  m_bannerDelay = seconds > 0 ? seconds : 12;
  if (m_timer && m_hWnd) {
    stopTimer();
    startTimer();
  }
  return S_OK;
}

STDMETHODIMP TBrandingViewer::put_Bannering(long value) {
  if (value == 0 && m_timer && m_hWnd) stopTimer();
  const bool wasRotating = m_rotating;
  m_rotating = value == 1;
  if (m_rotating) {
    // With no banner yet there is no index to start from: the picture address shows until banners come.
    const size_t count = m_bannerImages.size();
    // The tick count picks the starting banner: 1003 ticks with 4 banners give index 3.
    m_bannerIndex = count ? long(GetTickCount() % count) : -1;
    startTimer();
  }
  // Only the change from off to on reloads the page. Setting 1 again picks another index and
  // restarts the timer, but the picture stays until the next load.
  if (!wasRotating && m_rotating) reload();
  return S_OK;
}

STDMETHODIMP TBrandingViewer::ResetBanners() {
  if (m_hWnd && m_timer) stopTimer();
  m_bannerImages.clear();
  m_bannerRedirects.clear();
  m_bannerPageIds.clear();
  return S_OK;
}

// ---- layout ----

void TBrandingViewer::FitImage(long width, long height, long boxWidth, long boxHeight, float& w, float& h) {
  const float W = float(boxWidth), H = float(boxHeight);
  // A picture without an area has no proportions to keep: it fills the box.
  if (width == 0 || height == 0) {
    w = W;
    h = H;
    return;
  }
  // The longer side is fitted first and the other side corrects it if it overflows. A 100 x 200
  // picture in a 40 x 100 box first becomes 50 x 100, which is too wide, and then 40 x 80.
  if (width < height) {
    w = float(width) * H / float(height);
    h = H;
    if (w > W) {
      h = H * W / w;
      w = W;
    }
    return;
  }
  // Wide and square pictures start from the width: 200 x 100 in a 100 x 100 box gives 100 x 50. A
  // square picture in a 200 x 100 box first gets height 200 and is then cut back to 100 x 100.
  h = float(height) * W / float(width);
  w = W;
  if (h > H) {
    w = W * H / h;
    h = H;
  }
}

// The two arguments carry the box in and the fitted size out. Both are read before either is
// written, so an argument that is no number fails the call with both unchanged.
STDMETHODIMP TBrandingViewer::GetImageGoodSize(VARIANT* width, VARIANT* height) {
  if (!width || !height) return E_POINTER;
  VARIANT* slots[] = {width, height};
  long box[2] = {};
  for (int i = 0; i < 2; ++i) {
    // A script variable may arrive as a reference to another variant; one such level is followed,
    // here and again when the results are written.
    VARIANT* slot = slots[i]->vt == (VT_VARIANT | VT_BYREF) ? slots[i]->pvarVal : slots[i];
    CComVariant number;
    if (slot->vt == (VT_I4 | VT_BYREF))
      box[i] = *slot->plVal;
    else if (SUCCEEDED(VariantChangeType(&number, slot, 0, VT_I4)))
      box[i] = number.lVal;
    else
      return E_INVALIDARG;
  }
  float w = 0, h = 0;
  FitImage(m_imageWidth, m_imageHeight, box[0], box[1], w, h);
  const long fitted[2] = {long(w), long(h)};
  for (int i = 0; i < 2; ++i) {
    VARIANT* slot = slots[i]->vt == (VT_VARIANT | VT_BYREF) ? slots[i]->pvarVal : slots[i];
    if (slot->vt == (VT_I4 | VT_BYREF)) {
      *slot->plVal = fitted[i];
      continue;
    }
    // Clearing first releases a string or object the caller's variant may hold, such as a box size
    // passed as text.
    VariantClear(slot);
    slot->vt = VT_I4;
    slot->lVal = fitted[i];
  }
  return S_OK;
}

void TBrandingViewer::reload() {
  // The window stays shown: the view reads a picture the page's script names only when it lays the page out,
  // which it never does in a hidden window.
  if (!m_browser) return;
  char number[16];
  // The page's address does not change, it ends in "/102" each time; the page's script names the
  // current picture when it runs again.
  std::snprintf(number, sizeof number, "%0d", IDR_BRANDING_PAGE);
  CComVariant flags(14L);
  m_browser->Navigate(CComBSTR(std::string_view("res://" + modulePath() + "/" + number)), &flags, nullptr, nullptr,
                      nullptr);
}

bool TBrandingViewer::layout() {
  // True also covers the cases with nothing to lay out, such as a missing document or picture.
  // Only a picture without a size gives false and makes OnLoadImage() try again.
  if (!m_browser || !m_needsLayout) return true;
  CComPtr<IDispatch> documentDispatch;
  m_browser->get_Document(&documentDispatch);
  CComQIPtr<IHTMLDocument2> document(documentDispatch);
  if (!document) return true;
  CComPtr<IHTMLElementCollection> images;
  document->get_images(&images);
  CComPtr<IDispatch> first;
  if (images) images->item(CComVariant(0L), CComVariant(0L), &first);
  CComQIPtr<IHTMLImgElement> image(first);
  CComQIPtr<IHTMLElement> imageElement(first);
  if (!image || !imageElement) return true;
  CComPtr<IHTMLElement> bodyElement;
  document->get_body(&bodyElement);
  CComQIPtr<IHTMLBodyElement> body(bodyElement);

  const bool automatic = m_imageWidth == -1;
  // With a width that was set, the picture takes the control's full size and zero margins; only
  // the automatic case below fits and centres it.
  float w = float(m_width), h = float(m_height);
  long left = 0, top = 0;
  if (automatic) {
    // A picture not loaded yet has no size of its own: its load lays it out.
    long ownWidth = 0, ownHeight = 0;
    image->get_width(&ownWidth);
    image->get_height(&ownHeight);
    if (ownWidth <= 0 || ownHeight <= 0) return false;
    // The measured width replaces the -1 only until the end of this method, where it is put back
    // so that the next picture is measured anew. The measured height stays.
    m_imageWidth = ownWidth;
    m_imageHeight = ownHeight;
    m_needsLayout = false;
    FitImage(m_imageWidth, m_imageHeight, m_width, m_height, w, h);
    // The space left over is split evenly: a 200 x 100 picture in a 300 x 300 control becomes 300
    // x 150, with left 0 and top 75.
    left = long((float(m_width) - w) / 2);
    top = long((float(m_height) - h) / 2);
  }
  CComPtr<IHTMLStyle> style;
  imageElement->get_style(&style);
  // The picture is hidden while its margins and size change. No path leaves the method between
  // here and the second put_display(), which shows it again.
  if (style) style->put_display(CComBSTR(u"none"));
  if (body) {
    body->put_bgColor(m_alphaColor);
    if (m_alphaImage.Length() > 0) body->put_background(m_alphaImage);
    body->put_topMargin(CComVariant(top));
    body->put_leftMargin(CComVariant(left));
    if (automatic) {
      body->put_bottomMargin(CComVariant(top));
      body->put_rightMargin(CComVariant(left));
    }
    // This browser's view lays out by style only: the same margins go into the body's style.
    CComQIPtr<IHTMLElement> bodyStyled(body);
    CComPtr<IHTMLStyle> bodyStyle;
    if (bodyStyled) bodyStyled->get_style(&bodyStyle);
    // Four signed 64-bit numbers with their units and blanks take at most 91 characters, so the
    // text fits. CSS order is top, right, bottom, left: the example above gives "75px 0px 75px
    // 0px".
    char margins[96];
    if (automatic)
      std::snprintf(margins, sizeof margins, "%ldpx %ldpx %ldpx %ldpx", top, left, top, left);
    else
      std::snprintf(margins, sizeof margins, "%ldpx auto auto %ldpx", top, left);
    if (bodyStyle) bodyStyle->put_margin(CComBSTR(margins));
  }
  image->put_width(long(w));
  image->put_height(long(h));
  if (style) style->put_display(CComBSTR(u""));
  if (automatic) m_imageWidth = -1;
  return true;
}

HRESULT TBrandingViewer::OnLoadImage() {
  // The view may learn the picture's size only after its load was told: then the layout runs once more when
  // the view has had its turn.
  if (!layout() && m_hWnd) PostMessage(m_hWnd, kLayoutAgain, 0, 0);
  if (m_hWnd) ShowWindow(m_hWnd, SW_SHOW);
  return S_OK;
}

HRESULT TBrandingViewer::OnClick() {
  CComBSTR address;
  // The result code is not used, since having no redirect is a success too; the address stays null
  // then, its length is 0 and nothing is opened.
  get_Redirect(&address);
  if (address.Length() > 1)
    ShellExecute(nullptr, "open", "IEXPLORE.EXE", utf8(address).c_str(), nullptr, SW_SHOWNORMAL);
  return S_OK;
}

// ---- window ----

LRESULT TBrandingViewer::onCreate() {
  RECT client{};
  GetClientRect(m_hWnd, &client);
  m_width = client.right;
  m_height = client.bottom;
  char number[16];
  std::snprintf(number, sizeof number, "%0d", IDR_BRANDING_PAGE);
  const std::u16string page = tomelo::com::toUtf16("res://" + modulePath() + "/" + number);
  // The host has its external object and its menu switched off before the page comes: the page may load
  // and run its script while the control is being made.
  CComObject<CAxHostWindow>* host = nullptr;
  // Answering WM_CREATE with -1 makes the creation of the window fail.
  if (FAILED(CComObject<CAxHostWindow>::CreateInstance(&host))) return -1;
  // A newly created object has no references yet; this assignment takes the first one, and m_host
  // keeps the host alive.
  m_host = static_cast<IAxWinHostWindow*>(host);
  host->put_AllowContextMenu(VARIANT_FALSE);
  if (SUCCEEDED(CComObject<TSysExternal>::CreateInstance(&m_external))) {
    // This reference is the control's own, given back in onDestroy().
    m_external->AddRef();
    m_external->m_viewer = this;
    host->SetExternalDispatch(m_external);
  }
  // The browser's class comes with the browser component, which this module loads for it.
  tomelo::html::RegisterBrowserControlClass();
  if (FAILED(host->CreateControl(page.c_str(), m_hWnd, nullptr))) {
    onDestroy();
    return -1;
  }
  host->QueryControl(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser));
  long rotation = 0;
  // A rotation switched on before the window existed could not start its timer. Setting the same
  // value again starts it now, without a reload because the state does not change.
  get_Bannering(&rotation);
  put_Bannering(rotation);
  // This replaces a colour set earlier, so a caller's own colour has to be set after the window is
  // created.
  put_AlphaColor(CComVariant(u"transparent"));
  return 0;
}

void TBrandingViewer::onDestroy() {
  stopTimer();
  if (CComQIPtr<IAxWinHostWindow> host{m_host}) host->AttachControl(nullptr, nullptr);
  m_host.Release();
  m_browser.Release();
  if (m_external) {
    // The page may still hold the external object after this, so its pointer to the control is
    // cleared before the reference is released. The member is emptied first too, and a nested call
    // would find it null.
    m_external->m_viewer = nullptr;
    std::exchange(m_external, nullptr)->Release();
  }
}

// True means the message is finished and result is its answer. False passes it on for default
// handling, even where work was done here, as for WM_SIZE and WM_DESTROY.
bool TBrandingViewer::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_CREATE:
      result = onCreate();
      return true;
    case WM_SIZE: {
      m_width = LOWORD(lParam);
      m_height = HIWORD(lParam);
      if (CComQIPtr<IAxWinHostWindow> host{m_host}) {
        CComPtr<IOleInPlaceObject> inPlace;
        host->QueryControl(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
        RECT place{0, 0, m_width, m_height};
        if (inPlace) inPlace->SetObjectRects(&place, &place);
      }
      // An automatic layout clears this flag when it succeeds, so a new size must set it again or
      // layout() would return at once.
      m_needsLayout = true;
      layout();
      return false;
    }
    case WM_TIMER:
      if (wParam != kRotationTimer) return false;
      // The index wraps round: with 3 banners, 2 is followed by 0. A rotation started without
      // banners holds -1 and moves to 0 once some exist. The test for an empty list prevents a
      // division by zero.
      if (!m_bannerImages.empty()) m_bannerIndex = (m_bannerIndex + 1) % long(m_bannerImages.size());
      m_needsLayout = true;
      reload();
      result = 0;
      return true;
    case kLayoutAgain:
      // The view lays out a new page when it paints, which waits for an empty queue: paint it now.
      for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) UpdateWindow(child);
      // The result is not checked, so a picture still without a size is not retried from here; the
      // next load or size change lays it out.
      layout();
      result = 0;
      return true;
    case WM_DESTROY:
      onDestroy();
      return false;
    default:
      return false;
  }
}

// ---- the page's external object ----

STDMETHODIMP TSysExternal::get_BrandingViewer(IDispatch** viewer) {
  if (!viewer) return E_POINTER;
  *viewer = nullptr;
  if (!m_viewer) return S_OK;
  // QueryInterface() adds a reference that the caller must release. Once the control is gone the
  // answer is a null object with success, not an error.
  return m_viewer->QueryInterface(IID_ITBrandingViewer, reinterpret_cast<void**>(viewer));
}

STDMETHODIMP TSysExternal::get_Tomelo(IDispatch** external) {
  if (!external) return E_POINTER;
  *external = nullptr;
  // Each read creates another object, owned by the caller.
  return CoCreateInstance(CLSID_TWebBrowserExternal, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(external));
}

STDMETHODIMP TSysExternal::get_IsScript(VARIANT_BOOL* value) {
  // Searching backwards from position 0 can match only at the start: "internal:x" counts as
  // script, "my internal" does not.
  if (!value) return E_POINTER;
  *value = m_viewer && m_viewer->currentRedirect().rfind("internal", 0) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Gives the redirect as it was set, without the click-counting address around it, and an empty
// string once the control is gone.
STDMETHODIMP TSysExternal::get_ScriptUrl(BSTR* value) {
  if (!value) return E_POINTER;
  *value = CComBSTR(std::string_view(m_viewer ? m_viewer->currentRedirect() : std::string())).Detach();
  return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TSysExternal::get_PageID(BSTR* value) {
  // Unlike get_ScriptUrl(), this reports success even when the string is null, as it is once the
  // control is gone.
  if (!value) return E_POINTER;
  *value = m_viewer ? m_viewer->currentPageId().Copy() : nullptr;
  return S_OK;
}
