// The background filtering engine and its hidden navigator view.
#include "Data/Utils/TBackgroundFilteringEngine.h"

#include <thread>

#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/MfcWin/Html/AfxHtml.h"
#include "Platform/Net/FileProtocol.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/ShellPath.h"

namespace {

constexpr UINT kCloseMessage = WM_USER + 2;
// Silent, and only the document itself: no scripts, no pictures, no controls.
constexpr DWORD kDownloadControl = 0x40000F80;
constexpr DWORD kNavigationFlags = 0x3A;

// The hidden view: it tells the engine that the document is complete and then ends itself.
class BackgroundFilteringUrlNavigatorView : public CHtmlView {
  DECLARE_MESSAGE_MAP()

 public:
  explicit BackgroundFilteringUrlNavigatorView(volatile int32_t* done) : m_done(done) {}

  void OnBeforeNavigate2(LPCSTR, DWORD, LPCSTR, CByteArray&, LPCSTR, BOOL*) override {}
  void OnDocumentComplete(LPCSTR) override {
    *m_done = 1;
    PostMessage(kCloseMessage, 0, 0);
  }
  BOOL OnAmbientProperty(COleControlSite* site, DISPID dispid, VARIANT* value) override {
    if (dispid != DISPID_AMBIENT_DLCONTROL) return CHtmlView::OnAmbientProperty(site, dispid, value);
    value->vt = VT_I4;
    value->lVal = LONG(kDownloadControl);
    return TRUE;
  }
  LRESULT OnClose(WPARAM, LPARAM) {
    Stop();
    DestroyWindow();  // the view goes with its window
    return 0;
  }

 private:
  volatile int32_t* m_done;
};

BEGIN_MESSAGE_MAP(BackgroundFilteringUrlNavigatorView, CHtmlView)
ON_MESSAGE(kCloseMessage, OnClose)
END_MESSAGE_MAP()

// The window core's desktop takes no children: a thread without a main window gets a hidden top-level window for
// the call, which takes the view with it when the call ends.
class HiddenParent {
 public:
  CWnd* get() {
    if (!m_wnd.m_hWnd) m_wnd.CreateEx(0, AfxRegisterWndClass(0), "BackgroundFilteringParent", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0);
    return m_wnd.m_hWnd ? &m_wnd : nullptr;
  }
  ~HiddenParent() {
    if (m_wnd.m_hWnd) m_wnd.DestroyWindow();
  }

 private:
  CWnd m_wnd;
};

bool needsFiltering(const CString& url, const std::u16string& extended) {
  TCustomMimeHelper mime;
  CComPtr<IPelinorCacheEntry> network;
  if (SUCCEEDED(CacheGetEntry(extended.c_str(), u"Network", &network, 2)) && network) {
    CComBSTR type;
    if (network->GetHeader(CComBSTR("X-Mime-Type"), 0, &type) != S_OK || !type) return false;
    return mime.IsFilteredMimeType(tomelo::com::toUtf8(type.m_str).c_str());
  }
  TUrl canonical(url);
  canonical.canonicalize(0x32000000);
  if (canonical.getProtocol().CompareNoCase("file") != 0) return false;
  std::string decoded;
  CString file = tomelo::net::FilePathOfUrl(tomelo::com::toUtf16(static_cast<LPCSTR>(canonical.simpleUrlString())), decoded)
                     ? CString(decoded.c_str())
                     : canonical.getFile();
  CFileStatus status;
  if (!CFile::GetStatus(file, status)) return false;
  return mime.IsFilteredExtension(PathFindExtensionA(file));
}

}  // namespace

int32_t TBackgroundFilteringEngine::filter(CString url) {
  if (url.IsEmpty()) return 1;
  TUrl parsed(url);
  std::u16string extended = tomelo::com::toUtf16(static_cast<LPCSTR>(parsed.extendedUrlString(true)));
  {
    CComPtr<IPelinorCacheEntry> converted;
    if (SUCCEEDED(CacheGetEntry(extended.c_str(), u"Filter", &converted, 2)) && converted) return 0;
  }
  if (!needsFiltering(url, extended)) return 0;

  CWnd* parent = AfxGetMainWnd();
  if (!parent) parent = CWnd::GetDesktopWindow();
  HiddenParent hidden;
  if (!parent) parent = hidden.get();
  TBackgroundFilteringEngine engine;
  auto* view = new BackgroundFilteringUrlNavigatorView(&engine.m_done);
  if (!view->Create(nullptr, "BackgroundFilteringUrlNavigatorView", WS_CHILD, CRect(0, 0, 0, 0), parent, 0)) {
    // A view whose window was never made is not deleted by its window.
    if (!view->m_hWnd) delete view;
    return 0;
  }
  engine.m_done = 0;
  view->Navigate(url, kNavigationFlags);
  const DWORD start = GetTickCount();
  while (!engine.m_done) {
    MSG msg;
    bool any = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(0);
        return 0;
      }
      CWnd* main = AfxGetMainWnd();
      if (!main || !main->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    if (engine.m_done) break;
    if (GetTickCount() - start >= kWaitMs) {
      TErr::trace(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__,
                  "The document [%1] did not complete its loading in time", url);
      return 0;
    }
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
