// The gallery's web-browser pagelet: a page of the book "Showcase" of the home's library shown by its pagelet, online or offline.
#include "tests/Gallery/WebPageletPiece.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstdio>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TOccManager.h"
#include "Interface/Main/TPageletContainerManager.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Html/View/HtmlLayout.h"
#include "Platform/Html/View/HtmlView.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Win32/Module.h"
#include "tests/Gallery/LibraryPieces.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/support/ResultContainer.h"

namespace {

// Shows an address in the web-browser pagelet and, with dump, prints what came of it.
// webPageletPiece starts the library, the packs, the servers and the network, finds or adds the
// book and its page, and passes the page to showInContainer. That function hosts the pagelet in a
// frame, pumps messages, and calls back first to search and then, with dump, to report. The
// helpers that read text, styles and picture start from the frame and look for the HTML view below
// it. What was started is taken down after the container is gone.
constexpr const char kWebPagelet[] = "Tomelo.Pagelet.WebBrowser.1";

// The page of the book whose content is url, added at the end of its summary when there is none.
TModelPtr<TPageModel> pageFor(TBookModel* book, const std::string& url) {
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  TModelPtr<TPageModel> page;
  if (!summary) return page;
  TUrl wanted(url.c_str());
  if (TModelIterator* pages = summary->getPages()) {
    // The walk stops at the first match, so a second page with the same address is not reached.
    while (!page && pages->hasMoreElements()) {
      TModelPtr<TPageModel> one = nextOf<TPageModel>(pages);
      TModelPtr<TContentModel> content;
      if (one) content.Attach(one->getContent());
      // Both sides go through TUrl, so they are compared as addresses and not as raw strings.
      if (content && TUrl(content->getUrl()).equals(wanted, false)) page = one;
    }
    delete pages;
  }
  if (page) return page;
  TModelPtr<TContentsBagModel> bag;
  if (!TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true) ||
      !TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false))
    return page;
  TModelPtr<TContentModel> content;
  // The content is asked for by the extended form of the address, while the title below keeps the
  // address as typed.
  content.Attach(bag->getContentForUrl(TPelinorUrl(url.c_str(), 0).extendedUrlString(true)));
  page->setContent(content, false);
  page->setTitle(url.c_str());
  summary->addPage(page, true);
  return page;
}

// Handles what is already queued and returns without waiting, which lets showInContainer check its
// deadline between rounds.
void runPending() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

// Searches depth first, the window itself before its children, and returns the first match or
// null. A class name too long for the buffer is cut, which does no harm as it could not be equal
// anyway.
HWND findView(HWND window) {
  char name[64] = {};
  GetClassName(window, name, sizeof name);
  if (std::string(name) == "TomeloHtmlView") return window;
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (HWND found = findView(child)) return found;
  return nullptr;
}

// A missing view, document or body gives an empty string, the same as a page without text.
std::string bodyText(HWND frame) {
  HWND view = findView(frame);
  IWebBrowser2* browser = view ? tomelo::html::htmlViewBrowser(view) : nullptr;
  CComPtr<IDispatch> dispatch;
  if (!browser || FAILED(browser->get_Document(&dispatch)) || !dispatch) return std::string();
  CComQIPtr<IHTMLDocument2> document(dispatch);
  CComPtr<IHTMLElement> body;
  if (!document || FAILED(document->get_body(&body)) || !body) return std::string();
  CComBSTR text;
  body->get_innerText(&text);
  return text ? tomelo::com::toUtf8(std::u16string_view(text, text.Length())) : std::string();
}

// The computed style of every element of the shown page as JSON lines, for comparing it with other browsers.
bool writeStyles(HWND frame, const std::string& path) {
  HWND view = findView(frame);
  tomelo::html::HtmlLayout* page = view ? tomelo::html::htmlViewLayout(view) : nullptr;
  // The file is opened only when there is a page, so a missing view leaves an existing file
  // untouched.
  FILE* out = page ? std::fopen(path.c_str(), "w") : nullptr;
  if (!out) return false;
  // Quotes and backslashes get a backslash and control characters are dropped, so a"b becomes
  // "a\"b". The cast to unsigned matters: where char is signed, the bytes of UTF-8 letters would
  // be negative and dropped too.
  auto quoted = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') q += '\\';
      if (static_cast<unsigned char>(c) >= 0x20) q += c;
    }
    return q + "\"";
  };
  std::fprintf(out, "{\"viewport\":[%d,%d]}\n", page->viewportWidth(), page->viewportHeight());
  for (const auto& s : page->computedStyles())
    std::fprintf(out,
                 "{\"tag\":%s,\"display\":%s,\"color\":%u,\"background\":%u,\"fontFamily\":%s,\"fontWeight\":%d,"
                 "\"fontSize\":%d,\"textAlign\":%s,\"margin\":[%d,%d,%d,%d]}\n",
                 quoted(s.tag).c_str(), quoted(s.display).c_str(), s.color, s.background, quoted(s.fontFamily).c_str(),
                 s.fontWeight, s.fontSize, quoted(s.textAlign).c_str(), s.margin[0], s.margin[1], s.margin[2],
                 s.margin[3]);
  // Buffered data may be written only now, so a full disk can first show in the result of fclose.
  return std::fclose(out) == 0;
}

// The view's page drawn whole (its full height, at most 4000 pixels) into a PNG file.
bool writeShot(HWND frame, const std::string& path) {
  HWND view = findView(frame);
  tomelo::html::HtmlLayout* page = view ? tomelo::html::htmlViewLayout(view) : nullptr;
  if (!page) return false;
  const int width = std::max(1, page->viewportWidth());
  // An empty page still gives one row, and a page 9000 pixels high is cut at 4000.
  const int height = std::clamp(page->contentHeight(), 1, 4000);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  page->paintDocument(cr, 0, 0, width, height);
  cairo_destroy(cr);
  // A surface that could not be created carries its error status, and the write returns it, so no
  // earlier check is needed.
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

std::string programFolder() {
  char path[4096] = {};
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  const std::string p(path, n);
  // Cuts at the last slash and drops it: "/opt/app/gallery" gives "/opt/app", so callers add their
  // own slash.
  return p.substr(0, p.rfind('/'));
}

int showInContainer(TPageModel* page, bool dump, const char* title,
                    const std::function<void(TPageletContainerView&)>& ready,
                    const std::function<void(HWND frame, HRESULT result)>& report) {
  TOccManager occ;
  // The module state keeps a pointer to this local object, so it must be set before the pagelet is
  // loaded and cleared before the function returns.
  AfxEnableControlContainer(&occ);
  CWnd frame;
  // Stays 1 when the frame or the container cannot be made.
  int status = 1;
  if (frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), title,
                     WS_OVERLAPPEDWINDOW | (dump ? 0 : WS_VISIBLE), 40, 40, 640, 480, nullptr, nullptr)) {
    auto* manager = new TPageletContainerManager;
    manager->AddRef();
    if (tomelo::test::ResultContainer* container = tomelo::test::loadInContainer(manager, page, frame)) {
      // Without dump the deadline has already passed, so the wait is skipped and the message loop
      // further down does the work.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(dump ? 30 : 0);
      while (!container->reported && std::chrono::steady_clock::now() < end) {
        runPending();
        // The pause keeps the wait from using a whole processor.
        Sleep(10);
      }
      runPending();
      // Called after a timeout as well, so the callback must cope with a pagelet that has not
      // reported.
      if (ready) ready(*container);
      // Lets the window settle after the callback, before its tree is printed.
      runPending();
      if (dump) {
        dumpTree(frame.m_hWnd, 0);
        // E_PENDING stands for a result that did not come in time.
        if (report) report(frame.m_hWnd, container->reported ? container->result : E_PENDING);
        status = container->reported && container->result == S_OK ? 0 : 1;
      } else {
        MSG msg;
        while (::IsWindow(frame.m_hWnd) && ::GetMessage(&msg, nullptr, 0, 0) > 0) {
          // The windows get the message first, for instance for shortcut keys; one they have used
          // must not be dispatched again.
          if (CWnd::WalkPreTranslateTree(frame.m_hWnd, &msg)) continue;
          ::TranslateMessage(&msg);
          ::DispatchMessage(&msg);
        }
        status = 0;
      }
    }
    // The containers go first, while the frame that holds them still exists; then the cached
    // objects, our own reference and the frame.
    manager->destroyAllContainers();
    manager->releaseCachedObjects();
    manager->Release();
    if (::IsWindow(frame.m_hWnd)) frame.DestroyWindow();
    // Messages left by the teardown are handled while the control container manager is still in
    // place.
    runPending();
  }
  AfxGetModuleState()->m_pOccManager = nullptr;
  return status;
}

TModelPtr<TBookModel> showcaseBook(const char* name) {
  TModelPtr<TGenericContainerModel> library, bookCase, shelf;
  library.Attach(dynamic_cast<TGenericContainerModel*>(
      TMetaManager::createModelInstance(CString(T_MEDIA_LIBRARY_MODEL_NAME), false)));
  if (library) bookCase.Attach(library->getContainerAt(0));
  if (bookCase) shelf.Attach(bookCase->getContainerAt(0));
  // A step that failed above leaves shelf null, and the cast of null is null, so the one test of
  // media covers the whole walk.
  auto* media = dynamic_cast<TMediaContainerModel*>(static_cast<TGenericContainerModel*>(shelf));
  TModelPtr<TBookModel> book;
  if (!media) return book;
  if (TModelIterator* books = media->getMediums()) {
    while (!book && books->hasMoreElements())
      if (TModelPtr<TBookModel> one = nextOf<TBookModel>(books); one && one->getName() == name) book = one;
    delete books;
  }
  // Returns the book found, or null when a new one cannot be made.
  if (book || !TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true)) return book;
  book->setName(name);
  media->addMedium(book);
  return book;
}

int webPageletPiece(const std::vector<std::string>& args, bool dump) {
  bool offline = false;
  std::string url, find, styles, shot;
  // An option with a value also consumes the next word. Of several plain words the last one is the
  // address.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--offline") offline = true;
    else if (args[i] == "--find" && i + 1 < args.size()) find = args[++i];
    else if (args[i] == "--styles" && i + 1 < args.size()) styles = args[++i];
    else if (args[i] == "--shot" && i + 1 < args.size()) shot = args[++i];

    else url = args[i];
  }
  if (url.empty()) {
    std::fprintf(stderr,
                 "usage: tomelo-gallery [--dump] web-pagelet [--offline] [--find TEXT] [--styles FILE] [--shot FILE] URL\n");
    return 2;
  }
  int status = 1;
  GalleryLibrary library;
  // The protocols' error and offline pages and the offline question come from the packs, as in the program.
  if (!library.ok() || !TLGuiStart()) return 1;
  if (!gallery::loadLibraryPacks()) {
    std::fprintf(stderr, "tomelo-gallery: the language or look packs cannot be read\n");
    gallery::freeLibraryPacks();
    TLGuiStop();
    return 1;
  }
  // Registered before the objects below are created by their class ids.
  for (const char* server : {"TLCache.so", "TLNet.so", "Pagelet.so"})
    tomelo::com::registerServerModule(programFolder() + "/" + server, true);
  {
    // The inner block releases the network object before the packs are freed and TLGui stops.
    CComPtr<INetworkInit> network;
    if (SUCCEEDED(network.CoCreateInstance(CLSID_TNetworkInit)) && SUCCEEDED(network->Init())) {
      if (offline) {
        CComPtr<IInternetStatus> online;
        if (SUCCEEDED(online.CoCreateInstance(CLSID_TInternetStatus))) online->SetOnline(0, nullptr);
      }
      TPreferences display("Interface\\Display");
      // Set before the page is loaded, so that the web-browser pagelet is the default for showing
      // it.
      display.SetString("default", kWebPagelet);
      TModelPtr<TBookModel> book = showcaseBook();
      TModelPtr<TPageModel> page;
      if (book) page = pageFor(book, url);
      // The text found from the top, then again and again until no match is left.
      long found = -1;
      // found stays -1 when no text was asked for or the pagelet has no search, and then no line
      // is printed; 0 means searched without a match.
      auto findAll = [&](TPageletContainerView& container) {
        if (find.empty()) return;
        CComQIPtr<IPageletSearch> search(container.GetControlUnknown());
        if (!search) return;
        CComBSTR text(tomelo::com::toUtf16(find).c_str());
        LONG hit = 0;
        search->put_SearchMode(1);
        found = 0;
        if (FAILED(search->Find(text, &hit)) || !hit) return;
        search->put_SearchMode(3);
        // The first hit already counts as 1. With three matches two more calls succeed, the next
        // finds nothing, and found stays at 3.
        for (found = 1; SUCCEEDED(search->Find(text, &hit)) && hit; ++found) {
        }
      };
      // The callbacks use locals by reference, which holds because showInContainer returns only
      // when it is done with them. The report runs only with dump, so styles and shot are written
      // only then.
      if (page)
        status = showInContainer(page, dump, "Gallery: web pagelet", findAll, [&](HWND frame, HRESULT result) {
          std::printf("result %d\n", result == E_PENDING ? -1 : int(result));
          if (found >= 0) std::printf("found %ld\n", found);
          // A file that cannot be written adds a line to the output but leaves the exit code
          // alone.
          if (!styles.empty() && !writeStyles(frame, styles)) std::printf("styles not written\n");
          if (!shot.empty() && !writeShot(frame, shot)) std::printf("shot not written\n");
          std::printf("%s\n", bodyText(frame).c_str());
        });
      // The models are let go before the network is shut down.
      page.Release();
      book.Release();
      network->Uninit();
    }
  }
  gallery::freeLibraryPacks();
  TLGuiStop();
  return status;
}
