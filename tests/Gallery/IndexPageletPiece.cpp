// The gallery's index pagelet: the index of the book "Search Showcase" searched from its form.
#include "tests/Gallery/IndexPageletPiece.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TIndexModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TLGui.h"
#include "Interface/Main/TPageletContainerView.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "tests/Gallery/LibraryPieces.h"
#include "tests/Gallery/ScriptPieces.h"
#include "tests/Gallery/WebPageletPiece.h"

namespace {

// Searches a prepared book through its index pagelet and prints what was found. The entry point
// starts the interface, loads the packs, registers the servers and starts the network, and only
// then fills the book and opens its index in a container. The container's callback drives the form
// with window messages, as a user would, then prints the window tree, the index's pages and the
// count of unreadable ones. Teardown runs backwards: models, network, packs, interface.
constexpr const char kIndexPagelet[] = "Tomelo.Pagelet.Index.1";
// Page paths are appended here. The .invalid domain is reserved and never resolves, so no page
// text can come from the public network.
constexpr const char kSite[] = "http://search-showcase.invalid/";

void cache(const CString& url, const char* body) {
  CComPtr<IPelinorCache> cache;
  if (FAILED(GetCache(u"Network", &cache))) return;
  CComPtr<IPelinorCacheEntry> entry;
  // The entry is keyed by the extended form of the address. A failure here or above returns
  // silently and leaves the page uncached.
  if (FAILED(cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(TUrl(url).extendedUrlString(true))), &entry))) return;
  entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
  entry->SetHeader(CComBSTR("X-Mime-Type"), CComBSTR("text/html"));
  CComBSTR file;
  entry->GetLocalFile(&file);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Commit.
  std::ofstream(tomelo::com::toUtf8(file.m_str), std::ios::binary) << "<html><body>" << body << "</body></html>";
  entry->Commit();
}

// The six pages, in order, made on the first run only.
void fillShowcase(TBookModel* book) {
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  // Any page at all marks the book as filled, so a change to the table below does not reach a
  // library that already has the pages.
  if (!summary || summary->getPageCount() > 0) return;
  TModelPtr<TContentsBagModel> bag;
  if (!TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false)) return;
  struct Made {
    const char *title, *path, *annotation, *cached;
  };
  // "car" is a word of its own in "Red car", "Scar car", the annotation and the text of "Text
  // page", but only part of a longer word in "Cars" and "redcar". That sets whole-word searches
  // apart from plain ones.
  const Made pages[] = {{"Red car", "red.htm", nullptr, nullptr},   {"Scar car", "scar.htm", nullptr, nullptr},
                        {"Plain", "plain.htm", "a red car here", nullptr}, {"Cars", "cars.htm", nullptr, nullptr},
                        {"Text page", "text.htm", nullptr, "my red car is fast"},
                        {"Other", "other.htm", nullptr, "the redcar goes far"}};
  for (const Made& m : pages) {
    TModelPtr<TPageModel> page;
    if (!TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &page, true)) return;
    page->setTitle(m.title);
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(TPelinorUrl((std::string(kSite) + m.path).c_str(), 0).extendedUrlString(true)));
    page->setContent(content, false);
    summary->addPage(page, true);
    if (m.annotation) {
      TModelPtr<TStickerModel> note;
      if (TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &note, true)) {
        note->setTextContent(m.annotation);
        page->addAnnotation(note);
      }
    }
    // Uses the content's own address, the same one unsearchable() later checks for a local copy.
    if (m.cached && content) cache(content->getUrl(), m.cached);
  }
}

// Handles what is already queued for this thread and returns without waiting.
void pumpAll() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

HWND findTitled(HWND window, const char* title) {
  // Holds 63 characters and the terminator, so a longer title could never match.
  char text[64] = {};
  ::GetWindowText(window, text, sizeof text);
  if (std::string(text) == title) return window;
  // Depth first through the children in Z order; the first match wins.
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (HWND found = findTitled(child, title)) return found;
  return nullptr;
}

// Types the query, sets the whole-word box as asked, starts the search and waits for its end.
void search(HWND frame, const std::string& query, bool wholeWord, bool wholeWordBefore) {
  HWND form = findTitled(frame, "Search View");
  if (!form) return;
  ::SetWindowText(::GetDlgItem(form, 17358), query.c_str());
  // The form showed the stored search's whole-word state; a click on the box's label turns it.
  if (wholeWordBefore != wholeWord) ::SendMessage(::GetDlgItem(form, 17366), WM_LBUTTONUP, 0, 0);
  HWND start = ::GetDlgItem(form, 17359);
  ::SendMessage(form, WM_COMMAND, 17359, LPARAM(start));
  // Bounds the wait: after 30 seconds the caller goes on and prints whatever state there is.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The start button is disabled while the search runs. It must be seen disabled once before being
  // enabled counts as the end, or the loop could stop before the search began.
  bool began = false;
  while (std::chrono::steady_clock::now() < until) {
    pumpAll();
    const bool enabled = ::IsWindowEnabled(start);
    if (!enabled) began = true;
    if (began && enabled) break;
    Sleep(5);
  }
  pumpAll();
}

// The pages of the book whose text cannot be read offline, as the search reports them.
int unsearchable(TBookModel* book) {
  int count = 0;
  // Page positions start at 1 and include the count, unlike the cases and shelves, which start at
  // 0.
  for (int i = 1; i <= book->getPageCount(); ++i) {
    TModelPtr<TPageModel> page;
    page.Attach(book->getPageAt(i));
    if (!page || page->isKindOf(T_CHAPTER_MODEL_NAME) || page->isConsideredAsIndexed()) continue;
    TModelPtr<TContentModel> content;
    content.Attach(page->getContent());
    if (content && content->isIndexed()) continue;
    DWORD flags = 0;
    // Counts a page with no content, a failed check or a clear kDocAccessible flag; the null test
    // comes first because it guards getUrl().
    if (!content || FAILED(CheckDocumentLocalAccessibility(
                        tomelo::com::toUtf16(static_cast<LPCSTR>(content->getUrl())).c_str(), &flags)) ||
        !(flags & kDocAccessible))
      ++count;
  }
  return count;
}

}  // namespace

int indexPageletPiece(const std::vector<std::string>& args, bool dump) {
  std::string query;
  bool wholeWord = false, searching = false;
  for (size_t i = 1; i < args.size(); ++i) {
    // Takes the next argument whatever it looks like; a trailing --query without text is ignored.
    if (args[i] == "--query" && i + 1 < args.size()) {
      query = args[++i];
      searching = true;
    } else if (args[i] == "--whole-word") {
      wholeWord = true;
    }
  }
  int status = 1;
  GalleryLibrary library;
  if (!library.ok() || !TLGuiStart()) return 1;
  if (!gallery::loadLibraryPacks()) {
    TLGuiStop();
    return 1;
  }
  for (const char* server : {"TLCache.so", "TLNet.so", "TLDom.so", "TLControl.so", "Pagelet.so"})
    tomelo::com::registerServerModule(programFolder() + "/" + server, true);
  {
    // Held in an inner block so that its reference is gone before the packs are freed and the
    // interface stops.
    CComPtr<INetworkInit> network;
    if (SUCCEEDED(network.CoCreateInstance(CLSID_TNetworkInit)) && SUCCEEDED(network->Init())) {
      TPreferences display("Interface\\Display");
      display.SetString("index", kIndexPagelet);
      display.SetString("default", kIndexPagelet);
      TModelPtr<TBookModel> book = showcaseBook("Search Showcase");
      if (book) fillShowcase(book);
      TModelPtr<TIndexModel> index;
      if (book) index.Attach(book->getIndex());
      // The form shows the last search's options: the whole-word box is toggled only when it differs.
      bool wholeWordBefore = false;
      if (index) {
        TModelPtr<TPropertyObjectModel> stored;
        stored.Attach(index->getProperty("Search Parameters Properties"));
        LONG options = 0;
        // Bit 2 is the whole-word option: stored options of 3 give true, 5 give false. Without
        // stored options the box is taken as clear.
        if (stored && stored->getLong("Search Options", options)) wholeWordBefore = (options & 2) != 0;
      }
      // The callback captures locals by reference, so it must not be kept beyond this call.
      // Without an index, status stays 1.
      if (index)
        status = showInContainer(
            index, dump, "Gallery: index pagelet", nullptr, [&](HWND frame, HRESULT) {
              if (searching) search(frame, query, wholeWord, wholeWordBefore);
              dumpTree(frame, 0);
              TModelIterator* pages = index->getPages();
              while (pages && pages->hasMoreElements())
                if (TModelPtr<TPageModel> page = nextOf<TPageModel>(pages))
                  std::printf("found %s\n", static_cast<LPCSTR>(page->getTitle()));
              // The iterator belongs to this callback; deleting a null one does nothing.
              delete pages;
              std::printf("unsearchable %d\n", unsearchable(book));
            });
      // Released by hand because the destructors would run only at the end of the block, after
      // Uninit.
      index.Release();
      book.Release();
      network->Uninit();
    }
  }
  gallery::freeLibraryPacks();
  TLGuiStop();
  return status;
}
