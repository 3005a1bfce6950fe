// The gallery's branding viewer: the module's control in a window of its own, its page loaded in it.
#include "tests/Gallery/BrandingPieces.h"

#include <cstdio>

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlHost.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Win32/Module.h"
#include "tests/Gallery/ScriptPieces.h"

// The host of the piece counts its objects in the gallery's own module.
CComModule _Module;

namespace {

// Closing the window destroys it, and its destruction posts the quit message that ends the
// interactive loop in brandingViewerPiece. WM_DESTROY still goes on to the default handling.
LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(window, message, wParam, lParam);
}

// The page's picture as the viewer laid it out: its size and its place in the viewer's window.
void dumpPicture(HWND frame) {
  // The view is found by position, as the first child of the frame's first child, so another child
  // placed ahead of either would hide it. If a step on the way to the image yields nothing, no
  // line is printed.
  HWND control = GetWindow(frame, GW_CHILD);
  HWND view = control ? GetWindow(control, GW_CHILD) : nullptr;
  IWebBrowser2* browser = view ? tomelo::html::htmlViewBrowser(view) : nullptr;
  if (!browser) return;
  CComPtr<IDispatch> documentDispatch;
  browser->get_Document(&documentDispatch);
  CComQIPtr<IHTMLDocument2> document(documentDispatch);
  CComPtr<IHTMLElementCollection> images;
  if (document) document->get_images(&images);
  CComPtr<IDispatch> first;
  // Index 0 asks for the first image on the page.
  if (images) images->item(CComVariant(0L), CComVariant(0L), &first);
  CComQIPtr<IHTMLElement> image(first);
  if (!image) return;
  long width = 0, height = 0, left = 0, top = 0;
  image->get_offsetWidth(&width);
  image->get_offsetHeight(&height);
  image->get_offsetLeft(&left);
  image->get_offsetTop(&top);
  std::printf("image %ld %ld at %ld %ld\n", width, height, left, top);
}

// Handles pending messages without blocking, at most 20 rounds of 1000. An empty queue ends just
// its round, and the bound stops messages that keep producing new ones from holding up the dump.
void pump() {
  MSG msg;
  for (int round = 0; round < 20; ++round)
    for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
}

}  // namespace

// Registers the module, hosts its control in a new frame, then either prints the state or runs
// until the window is closed. Both ways end in the same teardown, and the result is 1 if the
// module or the control could not be set up.
int brandingViewerPiece(const std::vector<std::string>& args, bool dump) {
  // args[0] is the name of the piece, so its option comes second.
  const bool banners = args.size() > 1 && args[1] == "--banners";
  CoInitialize(nullptr);
  const std::string module = galleryFolder() + "/SysWorks.so";
  if (tomelo::com::registerServerModule(module, true) != S_OK) {
    std::fprintf(stderr, "tomelo-gallery: %s does not register\n", module.c_str());
    return 1;
  }
  WNDCLASSA wc{};
  wc.lpfnWndProc = frameProc;
  wc.hbrBackground = CreateSolidBrush(RGB(0xF0, 0xF0, 0xF0));
  wc.lpszClassName = "TomeloGalleryBranding";
  RegisterClass(&wc);
  RECT outer{0, 0, 300, 150};
  // Grows the 300 x 150 client area by the borders and the caption. Left and top turn negative, so
  // the window's size is taken from the differences.
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND frame = CreateWindowEx(0, wc.lpszClassName, "Branding viewer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
  CComPtr<IUnknown> host;
  int status = 0;
  if (FAILED(AtlAxCreateControl(u"Branding.TBrandingViewer", frame, nullptr, &host))) {
    std::fprintf(stderr, "tomelo-gallery: the branding viewer cannot be made\n");
    // The failure is noted rather than returned, so the teardown below still runs; a dump still
    // prints the frame.
    status = 1;
  }
  CComPtr<ITBrandingViewer> viewer;
  // The host passes on the control's own interface. The pointer stays null if there is no control,
  // and the later uses test for that.
  if (CComQIPtr<IAxWinHostWindow> site{host}) site->QueryControl(IID_ITBrandingViewer, reinterpret_cast<void**>(&viewer));
  if (viewer && banners) {
    for (const char16_t* name : {u"res://%s/NEWMEDIUM", u"res://%s/ALBUM", u"res://%s/BESTSELLER"})
      viewer->AddBanner(CComBSTR(name), CComBSTR(u"http://www.tomelo.example/"), CComBSTR(u""));
    viewer->put_BannerDelay(3);
    viewer->put_Bannering(1);
  }
  if (dump) {
    // The control's work arrives as messages, so they are handled before its state is read.
    pump();
    dumpTree(frame, 0);
    if (viewer) {
      CComBSTR source;
      long height = 0;
      viewer->get_ImageSource(&source);
      viewer->get_ImageHeight(&height);
      std::printf("picture %s height %ld\n", tomelo::com::toUtf8(source.m_str ? source.m_str : u"").c_str(), height);
    }
    dumpPicture(frame);
  } else if (status == 0) {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // The pointers are released by hand because their destructors would run only after
  // CoUninitialize. The control is detached from its host before the host itself goes.
  viewer.Release();
  if (CComQIPtr<IAxWinHostWindow> site{host}) site->AttachControl(nullptr, nullptr);
  host.Release();
  // Closing the window by hand has already destroyed it; after a dump it still exists.
  if (IsWindow(frame)) DestroyWindow(frame);
  CoUninitialize();
  return status;
}
