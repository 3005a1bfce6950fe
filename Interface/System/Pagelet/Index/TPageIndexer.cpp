// The page indexers: the walk over a book or the library, the page states, and the matching of titles, annotations and page texts.
#include "Interface/System/Pagelet/Index/TPageIndexer.h"

#include <sys/stat.h>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TAnnotationsBagModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Interface/System/Pagelet/Index/TPageLoader.h"
#include "Interface/System/Pagelet/Index/TPageTextStore.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/FileProtocol.h"
#include "Platform/Win32/ShellPath.h"

using tldata::ReadTransaction;
using tldata::UpdateTransaction;

namespace {

// Walks the pages of one book, or of every book in the library, and matches a query against
// annotations, titles and page texts. For a page it first reports whether a body is at hand, then
// runs the wanted matches, cheapest first; texts come from the text store or, failing that, from a
// hidden page load. Matches and progress go to the callback, and without a callback matches are
// written straight into the index. A shared cancel flag is tested between the steps. The callback
// and the models have to be set before run.
constexpr unsigned kBookPagesText = 19258;
constexpr unsigned kLibraryPagesText = 19259;
constexpr unsigned kLibraryAnnotationsText = 19254;
constexpr int kEstimatedPagesPerBook = 50;

// The form of a URL used as cache key. checkPageState and lookUpFile both build it here, so a
// remembered lookup can be recognised by comparing strings.
std::u16string extendedForm(const CString& url) {
  TUrl parsed(url);
  return tomelo::com::toUtf16(static_cast<LPCSTR>(parsed.extendedUrlString(true)));
}

bool cachedIn(const std::u16string& url, const char16_t* cache, IPelinorCacheEntry** entry) {
  return SUCCEEDED(CacheGetEntry(url.c_str(), cache, entry, 2)) && *entry;
}

// The Filter cache goes before the Network cache. The entry is released between the two tries
// because its address is passed out again. After a failure the cache name is that of the last try,
// so it means something only when the result is true.
bool cachedAnywhere(const std::u16string& url, CComPtr<IPelinorCacheEntry>& entry, const char16_t** cache = nullptr) {
  if (cache) *cache = u"Filter";
  if (cachedIn(url, u"Filter", &entry)) return true;
  entry.Release();
  if (cache) *cache = u"Network";
  return cachedIn(url, u"Network", &entry);
}

// The local file a file: URL names, decoded; empty for any other scheme.
CString localPathOf(const CString& url) {
  TUrl canonical(url);
  canonical.canonicalize(TUrl::kCanonicalFlags);
  if (canonical.getProtocol().CompareNoCase("file") != 0) return CString();
  std::string decoded;
  if (tomelo::net::FilePathOfUrl(tomelo::com::toUtf16(static_cast<LPCSTR>(canonical.simpleUrlString())), decoded))
    return CString(decoded.c_str());
  // The URL's own file part stands in when the path cannot be decoded.
  return canonical.getFile();
}

bool fileExists(const CString& path) {
  struct stat status;
  // A directory does not count, as only regular files pass.
  return !path.IsEmpty() && ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

CString typeOfExtension(const CString& extension) {
  CString type;
  if (extension.IsEmpty()) return type;
  TSystemMimeHelper().GetMimeTypeFromExtension(extension, type);
  return type;
}

// The file a page's text is read from and its type: the cached body, else a local file. False without either.
// For a cached body, the store of its cache and the key of its version.
bool lookUpFile(const CString& url, CString& file, CString& mime, TPageTextStore** store = nullptr,
                std::string* version = nullptr, TCacheLookup* earlier = nullptr) {
  file.Empty(), mime.Empty();
  CComPtr<IPelinorCacheEntry> entry;
  const char16_t* cache = nullptr;
  const std::u16string form = extendedForm(url);
  bool cached = false;
  // A remembered lookup for the same URL spares a second query. Its null entry is a known miss and
  // is not tried again. The lookup is cleared below whether it fitted or not, so it serves one
  // call and does not hold the cache entry longer.
  if (earlier && earlier->url == form) {
    entry = earlier->entry;
    cache = earlier->cache;
    cached = entry != nullptr;
  } else {
    cached = cachedAnywhere(form, entry, &cache);
  }
  if (earlier) *earlier = TCacheLookup{};
  if (cached) {
    CComBSTR type, path;
    if (entry->GetHeader(CComBSTR("X-Mime-Type"), 0, &type) == S_OK && type) mime = tomelo::com::toUtf8(type.m_str).c_str();
    // An entry without a type header is typed by the URL's extension, and a URL without an
    // extension as .htm.
    if (mime.IsEmpty()) {
      CString extension = TUrl(url).getExtension();
      mime = typeOfExtension(extension.IsEmpty() ? CString(".htm") : extension);
    }
    if (SUCCEEDED(entry->GetLocalFile(&path)) && path) file = tomelo::com::toUtf8(path.m_str).c_str();
    // With an empty version key the store is returned as null, so the caller neither looks the
    // text up nor keeps it.
    if (store && version && !file.IsEmpty()) {
      *version = TPageTextStore::versionKey(entry, std::string(file));
      *store = version->empty() ? nullptr : TPageTextStore::of(cache);
    }
    return true;
  }
  // A URL of another scheme is tried as a plain path, just as it stands.
  CString candidate = TUrl(url).getProtocol().CompareNoCase("file") == 0 ? localPathOf(url) : url;
  if (!fileExists(candidate)) return false;
  file = candidate;
  mime = typeOfExtension(PathFindExtensionA(candidate));
  return true;
}

// Called by the page loader with a document, and works in two ways. With a list in shown it
// collects the text, an empty optional standing for a document that gave none, and leaves the
// matching to searchText. Without a list it matches on the spot, and once something is found later
// documents are passed over.
void documentCallback(IHTMLDocument2* document, void* data) {
  auto* search = static_cast<TPageSearchData*>(data);
  if (search->shown) {
    std::u32string text;
    if (tlindex::documentText(document, text)) search->shown->emplace_back(std::move(text));
    else search->shown->emplace_back();
    return;
  }
  if (!search->found && tlindex::matchDocument(search->query, document, search->options)) search->found = true;
}

bool matchShown(const CString& query, const std::optional<std::u32string>& text, WORD options) {
  return tlindex::matchShownText(query, text ? &*text : nullptr, options);
}

}  // namespace

TPageIndexer::TPageIndexer() : m_progress(new TProgressHelper) {}

TPageIndexer::~TPageIndexer() {
  TPageTextStore::flushAll();
  delete m_progress;
  delete m_pageLoader;
}

void TPageIndexer::setCallback(TIndexerCallback callback, void* data) {
  m_callback = callback;
  m_callbackData = data;
}

void TPageIndexer::setModels(TObjectModel* scope, TObjectModel* index) {
  m_scope = scope;
  m_index = index;
}

// Raises a flag and returns without waiting. The walks test it between steps, and the page loader
// holds its address, so a load under way can see it too.
void TPageIndexer::cancel() { m_cancelled.store(1); }

void TPageIndexer::notify(unsigned kind, int value, const char* text, intptr_t object1, intptr_t object2) {
  if (m_callback) m_callback(kind, value, 0, text, 0, object1, object2, m_callbackData);
}

void TPageIndexer::status(unsigned textId) {
  CString text;
  TLLoadString(textId, text);
  // The text points into a local string, so a receiver that needs it after the callback has to
  // copy it.
  notify(kIndexerStatus, 0, text);
}

void TPageIndexer::reportProgress() {
  if (!m_progress || !m_callback) return;
  int percentage = int(m_progress->getCurrentGlobalPercentage());
  // Many pages can fall on the same whole percentage: in a book of 1000 pages about ten share each
  // one, and a single report goes out for them. The test is for a difference, not a rise, because
  // the library's total is corrected on the way and the value can fall.
  if (percentage == m_lastPercentage) return;
  m_lastPercentage = percentage;
  notify(kIndexerProgress, percentage);
}

void TPageIndexer::begin(int phases) {
  notify(kIndexerStarted);
  notify(kIndexerProgress, 0);
  notify(kIndexerStatus);
  m_lastPercentage = 0;
  m_reported.clear();
  m_progress->setPhaseCount(phases);
}

void TPageIndexer::end() {
  TPageTextStore::flushAll();
  notify(kIndexerProgress, 100);
  notify(kIndexerStatus);
}

void TPageIndexer::run(CString query, WORD options) {
  // An empty query leaves before begin, so the receiver hears neither a start nor an end.
  if (query.IsEmpty()) return;
  begin(1);
  m_progress->setTotalPercentageForPhase(1, 100);
  if (isCancelled()) return;
  if (auto* book = dynamic_cast<TBookModel*>(static_cast<TObjectModel*>(m_scope))) searchBook(query, options, book);
  // The finals come also after a cancel, so that the receiver shows the search as ended.
  end();
}

void TPageIndexer::searchBook(const CString& query, WORD options, TBookModel* book) {
  m_progress->setCurrentPercentageForPhase(1, 0);
  reportProgress();
  status(kBookPagesText);
  ReadTransaction level;
  const int count = book->getPageCount();
  for (int i = 1; i <= count; ++i) {
    // Pages count from 1 and the share is set before the page is searched: page 5 of 20 gives
    // 0.25.
    m_progress->setCurrentPercentageForPhase(1, float(i) / float(count));
    reportProgress();
    if (isCancelled()) break;
    TModelPtr<TPageModel> page;
    page.Attach(book->getPageAt(i));
    if (!page) continue;
    if (!searchPage(page, query, options, true)) break;
  }
  level.commit();
}

// False means that the search was cancelled, not that nothing matched. A hit does not end the
// page's other searches; addWhenAbsent sees to it that a page matching by both title and text is
// added once. The remembered lookup is reset first, so that the text search can only use one made
// for this page.
bool TPageIndexer::searchPage(TPageModel* page, const CString& query, WORD options, bool annotations) {
  m_lookup = TCacheLookup{};
  checkPageState(page);
  if (isCancelled()) return false;
  if (annotations && (options & kIndexAnnotations)) {
    searchAnnotations(page, query, options);
    if (isCancelled()) return false;
  }
  if (!(options & kIndexTitlesAndTexts)) return true;
  searchTitle(page, query, options);
  if (isCancelled()) return false;
  searchText(page, query, options);
  return !isCancelled();
}

// Chapters and pages already known as indexed are passed over without a report. For the rest the
// state is 1 when a cached body or a local file exists and 0 otherwise, which includes a page
// without content.
void TPageIndexer::checkPageState(TPageModel* page) {
  if (page->isKindOf(T_CHAPTER_MODEL_NAME) || page->isConsideredAsIndexed()) return;
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  int state = 0;
  if (content) {
    if (content->isIndexed()) return;
    CString url = content->getUrl();
    CComPtr<IPelinorCacheEntry> entry;
    const char16_t* cache = nullptr;
    const std::u16string form = extendedForm(url);
    // The text search that follows asks for the same entry.
    const bool cached = cachedAnywhere(form, entry, &cache);
    m_lookup = cached ? TCacheLookup{form, entry, cache} : TCacheLookup{form, nullptr, nullptr};
    state = cached || fileExists(localPathOf(url)) ? 1 : 0;
  }
  // This reference belongs to the receiver, which may handle the report after the walk has let go
  // of the page.
  page->addRef();
  notify(kIndexerPageState, state, nullptr, reinterpret_cast<intptr_t>(page));
}

void TPageIndexer::searchAnnotations(TPageModel* page, const CString& query, WORD options) {
  ReadTransaction level;
  TModelIterator* annotations = page->getAnnotations();
  bool matched = false;
  while (annotations && annotations->hasMoreElements()) {
    TModelPtr<TObjectModel> next;
    next.Attach(annotations->nextElement());
    auto* annotation = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(next));
    if (!annotation) continue;
    CString text = annotation->getTextContent();
    if (!text.IsEmpty() && tlindex::matchText(query, text, options)) matched = true;
  }
  delete annotations;
  // One call after the loop, however many annotations matched.
  if (matched) addWhenAbsent(page);
  level.commit();
}

void TPageIndexer::searchTitle(TPageModel* page, const CString& query, WORD options) {
  ReadTransaction level;
  if (tlindex::matchText(query, page->getTitle(), options)) addWhenAbsent(page);
  level.commit();
}

void TPageIndexer::searchText(TPageModel* page, const CString& query, WORD options) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return;
  CString url = content->getUrl();
  if (url.IsEmpty()) return;
  CString file, mime;
  TPageTextStore* store = nullptr;
  std::string version;
  const bool resource = TUrl(url).getProtocol().CompareNoCase("res") == 0;
  // A page without a body at hand is not searched, except for a res: URL, which is loaded although
  // it has neither a cache entry nor a file.
  if ((!lookUpFile(url, file, mime, &store, &version, &m_lookup) || file.IsEmpty()) && !resource) return;
  if (mime.IsEmpty()) mime = typeOfExtension(TUrl(url).getExtension());
  if (!mime.IsEmpty() && TEmbedMimeHelper().IsEmbedMimeType(mime) && !TCustomMimeHelper().IsFilteredMimeType(mime))
    return;

  // A version read before: its text, without a load.
  std::optional<std::u32string> kept;
  bool hasBody = false;
  // The store's answer also covers a version known to have no body; the optional is then reset, so
  // that matchShown gets null and not an empty text. Either way the page is done without a load.
  if (store && store->find(version, kept.emplace(), hasBody)) {
    if (!hasBody) kept.reset();
    if (matchShown(query, kept, options)) addWhenAbsent(page);
    return;
  }

  TPelinorUrl internal(TUrl(url).extendedUrlString(true), 0);
  if (auto* info = dynamic_cast<TPelinorUrlInfo*>(internal.getExtendedInfo())) info->setOption("no-reload");
  // Made for the first page that needs a load and kept for the later ones.
  if (!m_pageLoader) {
    m_pageLoader = new TPageLoader;
    m_pageLoader->setCancelFlag(&m_cancelled);
  }
  m_pageLoader->setUrl(internal.extendedUrlString(true));
  std::vector<std::optional<std::u32string>> shown;
  // With a store the callback gathers texts, so that they can be both kept and matched below;
  // without one it matches directly. The data lives on the stack and is read right after load, so
  // the callback must not run later than that.
  TPageSearchData data{this, query, options, page, static_cast<TObjectModel*>(m_index), false, store ? &shown : nullptr};
  m_pageLoader->load(documentCallback, &data);
  for (const auto& text : shown)
    if (!data.found && matchShown(query, text, options)) data.found = true;
  // Only a page of one document is kept: a frame's text would follow versions of its own.
  if (store && shown.size() == 1 && !isCancelled()) store->add(version, shown.front() ? &*shown.front() : nullptr);
  if (data.found) addWhenAbsent(page);
}

bool TPageIndexer::inIndex(TPageModel* page) {
  // Reported pages are looked up first, since the receiver may not have put them into the index
  // yet and the scan below would miss them. The scan compares model pointers one by one.
  if (m_reported.count(page)) return true;
  if (!m_index || !m_index->isKindOf(T_INDEX_MODEL_NAME)) return false;
  auto* index = static_cast<TChapterModel*>(static_cast<TObjectModel*>(m_index));
  TModelIterator* pages = index->getPages();
  bool found = false;
  while (!found && pages && pages->hasMoreElements()) {
    TModelPtr<TObjectModel> next;
    next.Attach(pages->nextElement());
    found = static_cast<TObjectModel*>(next) == page;
  }
  delete pages;
  return found;
}

void TPageIndexer::addWhenAbsent(TPageModel* page) {
  if (!m_index) return;
  // Only the add without a receiver writes: a report leaves a walk that reads in its read level.
  if (m_callback) {
    ReadTransaction level;
    if (inIndex(page)) return;
    m_reported.emplace(page, page);
    // The index and the page travel as bare integers, so one reference is added to each for the
    // receiver to release.
    m_index->addRef();
    page->addRef();
    notify(kIndexerPageFound, 0, nullptr, reinterpret_cast<intptr_t>(static_cast<TObjectModel*>(m_index)), reinterpret_cast<intptr_t>(page));
    return;
  }
  // The test and the add share one update level, so the answer of inIndex still holds when the
  // page is added.
  UpdateTransaction level;
  if (inIndex(page)) return;
  if (auto* chapter = dynamic_cast<TChapterModel*>(static_cast<TObjectModel*>(m_index))) chapter->addPage(page, false);
  level.commit();
}

TThesaurusIndexer::~TThesaurusIndexer() = default;

void TThesaurusIndexer::run(CString query, WORD options) {
  if (query.IsEmpty()) return;
  begin(2);
  // The library walk weighs 80 and the annotations 20; without titles and texts the first phase is
  // not run and weighs nothing.
  m_progress->setTotalPercentageForPhase(1, (options & kIndexTitlesAndTexts) ? 80 : 0);
  m_progress->setTotalPercentageForPhase(2, 20);
  if (isCancelled()) return;
  if (options & kIndexTitlesAndTexts) searchLibrary(query, options);
  // A cancel during the library walk ends the run without its finals.
  if (isCancelled()) return;
  if (options & kIndexAnnotations) searchAnnotationsBag(query, options);
  end();
}

namespace {

// Every medium of every shelf of every case, in the library's order.
template <class Visit>
void forEachMedium(TObjectModel* library, const TPageIndexer& indexer, Visit&& visit) {
  // A visitor that returns false ends the current shelf only. The outer loops stop on the cancel
  // flag, so false suits a visitor that has seen a cancel, and not an early end for another
  // reason. The iterators belong to this function and are deleted after their loops, also when a
  // loop was broken off.
  auto* root = dynamic_cast<TGenericContainerModel*>(library);
  if (!root) return;
  TModelIterator* cases = root->getContainers();
  while (cases && cases->hasMoreElements() && !indexer.isCancelled()) {
    TModelPtr<TObjectModel> kase;
    kase.Attach(cases->nextElement());
    auto* caseModel = dynamic_cast<TGenericContainerModel*>(static_cast<TObjectModel*>(kase));
    TModelIterator* shelves = caseModel ? caseModel->getContainers() : nullptr;
    while (shelves && shelves->hasMoreElements() && !indexer.isCancelled()) {
      TModelPtr<TObjectModel> shelf;
      shelf.Attach(shelves->nextElement());
      auto* shelfModel = dynamic_cast<TMediaContainerModel*>(static_cast<TObjectModel*>(shelf));
      TModelIterator* mediums = shelfModel ? shelfModel->getMediums() : nullptr;
      while (mediums && mediums->hasMoreElements() && !indexer.isCancelled()) {
        TModelPtr<TObjectModel> medium;
        medium.Attach(mediums->nextElement());
        if (!visit(static_cast<TObjectModel*>(medium))) break;
      }
      delete mediums;
    }
    delete shelves;
  }
  delete cases;
}

}  // namespace

void TThesaurusIndexer::searchLibrary(const CString& query, WORD options) {
  m_progress->setCurrentPercentageForPhase(1, 0);
  reportProgress();
  status(kLibraryPagesText);
  ReadTransaction level;
  TModelPtr<TObjectModel> library;
  library.Attach(TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, false));
  int total = 0;
  // A first pass sets 50 pages for each medium without asking for page counts; the second swaps
  // the guess for the real count as it reaches the medium. With three mediums the total starts at
  // 150, and a first book of 20 pages makes it 120, so its last page stands at 20 / 120, about
  // 0.17. A medium that is not a book counts as 0 pages and takes its 50 away.
  forEachMedium(library, *this, [&](TObjectModel*) {
    total += kEstimatedPagesPerBook;
    return true;
  });
  int counted = 0;
  if (!isCancelled()) forEachMedium(library, *this, [&](TObjectModel* medium) {
    auto* book = dynamic_cast<TBookModel*>(medium);
    const int count = book ? book->getPageCount() : 0;
    total += count - kEstimatedPagesPerBook;
    for (int i = 1; i <= count; ++i) {
      ++counted;
      m_progress->setCurrentPercentageForPhase(1, total > 0 ? float(counted) / float(total) : 1.f);
      reportProgress();
      if (isCancelled()) return false;
      TModelPtr<TPageModel> page;
      page.Attach(book->getPageAt(i));
      // Annotations are left out here because the second phase searches them in the annotations
      // bag.
      if (page && !searchPage(page, query, options, false)) return false;
    }
    return true;
  });
  level.commit();
}

void TThesaurusIndexer::searchAnnotationsBag(const CString& query, WORD options) {
  m_progress->setCurrentPercentageForPhase(2, 0);
  reportProgress();
  status(kLibraryAnnotationsText);
  TModelPtr<TAnnotationsBagModel> bag;
  if (!TMetaManager::createModelInstance(T_ANNOTATIONS_BAG_MODEL_NAME, &bag, false) || !bag) return;
  ReadTransaction level;
  // One matcher is built for the whole bag and reused for its texts.
  tlindex::TextMatcher matcher(query, options);
  const int total = bag->getAnnotationCount();
  int counted = 0;
  bag->forEachText([&](const TAnnotationText& annotation) {
    // The share is taken before the count goes up: four texts give 0, 0.25, 0.5 and 0.75, and
    // end() reports the final 100.
    m_progress->setCurrentPercentageForPhase(2, total > 0 ? float(counted) / float(total) : 1.f);
    ++counted;
    reportProgress();
    if (isCancelled()) return false;
    if (!matcher.matches(annotation.text)) return true;
    TModelPtr<TPageModel> page;
    // The page is fetched only for a text that matched; an annotation without a page is passed
    // over.
    page.Attach(annotation.getPage());
    if (page) addWhenAbsent(page);
    return true;
  });
  level.commit();
}
