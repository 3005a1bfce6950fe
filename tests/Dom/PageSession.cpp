// The page fixture: a site folder, a headless browser, the tree reported top first, a view window.
#include "tests/Dom/PageSession.h"

#include <fstream>

#include "Platform/Com/AtlCom.h"
#include "Platform/Com/ComText.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"

// The objects of the module's sources compiled in here count on a module of their own.
CComModule _Module;

namespace tldom::test {

// The base constructor has already started COM and registered the module when the browser is made
// here. The site gets a folder apart from the one behind path().
PageSession::PageSession() : site_(tomelo::test::makeTempDir("site")) {
  tomelo::gdi::setDeterministicText(true);
  EXPECT_EQ(tomelo::html::CreateWebBrowser(nullptr, &browser), S_OK);
}

// The window goes first, and its child view with it, while the browser it shows still exists. The
// browser is then released before the folder its pages came from is deleted.
PageSession::~PageSession() {
  if (top_) DestroyWindow(top_);
  browser.Release();
  tomelo::gdi::setDeterministicText(false);
  tomelo::test::removeTree(site_);
}

// Binary, so line ends reach the disk as given. The file is closed on return and can be loaded at
// once; an existing page of that name is replaced.
void PageSession::write(const std::string& name, const std::string& html) {
  std::ofstream(site_ + "/" + name, std::ios::binary) << html;
}

HRESULT PageSession::go(const std::string& name) {
  CComBSTR target(tomelo::com::toUtf16(url(name)).c_str());
  return browser->Navigate(target, nullptr, nullptr, nullptr, nullptr);
}

CComPtr<IWebBrowserTreeRoot> PageSession::newRoot() {
  CComPtr<IWebBrowserTreeRoot> root;
  EXPECT_EQ(CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowserTreeRoot,
                             reinterpret_cast<void**>(&root)),
            S_OK);
  return root;
}

// Calls itself for each inner browser after reporting the outer one. For a page with frames A and
// B, where A holds C, the order is page, A, C, B. The loop ends at the first index that gives no
// browser.
void PageSession::report(IWebBrowserTreeRoot* root, IWebBrowser2* frame) {
  CComBSTR location;
  frame->get_LocationURL(&location);
  EXPECT_EQ(root->DocumentComplete(frame, location), S_OK) << tomelo::com::toUtf8(location.m_str);
  for (long index = 0;; ++index) {
    CComPtr<IWebBrowser2> inner;
    if (FAILED(tomelo::html::GetFrameBrowser(frame, index, &inner)) || !inner) break;
    report(root, inner);
  }
}

CComPtr<IHTMLDocument2> PageSession::documentOf(IWebBrowser2* of) {
  CComPtr<IDispatch> d;
  if (of) of->get_Document(&d);
  CComQIPtr<IHTMLDocument2> document(d.p);
  return CComPtr<IHTMLDocument2>(document.p);
}

CComPtr<IHTMLDocument2> PageSession::documentOf(IWebBrowserTreeRoot* node) {
  CComPtr<IHTMLDocument2> document;
  if (node) node->GetDocument(&document);
  return document;
}

// Without a slash the search gives npos, and adding 1 wraps to 0, so the whole text is returned. A
// null node gives an empty string.
std::string PageSession::urlOf(IWebBrowserTreeRoot* node) {
  CComBSTR u;
  if (node) node->GetUrl(&u);
  std::string s = text(u);
  return s.substr(s.rfind('/') + 1);
}

// An empty path gives the root itself; {1, 0} gives the first frame inside the second frame. A
// missing level gives null.
CComPtr<IWebBrowserTreeRoot> PageSession::frameAt(IWebBrowserTreeRoot* root, std::initializer_list<long> path) {
  CComPtr<IWebBrowserTreeRoot> node(root);
  for (long index : path) {
    CComPtr<IWebBrowserTreeRoot> next;
    if (!node || FAILED(node->GetFrame(index, &next))) return nullptr;
    node = next;
  }
  return node;
}

// The messages are handled before the return, so the view has had its first ones when the caller
// gets it. Call it once per test, since only the last top window is remembered for the destructor.
HWND PageSession::show(int width, int height) {
  top_ = CreateWindowEx(0, tomelo::test::MessageLog::windowClass(), "top", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                        nullptr, nullptr, nullptr, nullptr);
  HWND view = tomelo::html::createHtmlView(top_, 0, 0, width, height, 1);
  tomelo::html::setHtmlViewBrowser(view, browser);
  pump();
  return view;
}

void PageSession::pump() {
  MSG msg;
  // The limit keeps a window that goes on producing messages from holding the test forever.
  for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace tldom::test
