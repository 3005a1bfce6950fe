// TDHTMLExportManager: the passes over one book: start page, reader script, icon, branding, author, the walk of chapters and pages with their menus, the index pages and the book script.
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLExportManager.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLPageContext.h"
#include "Data/Exchange/DHtml/DHtmlExport/TDHTMLResourceTable.h"
#include "Data/Exchange/DHtml/TExportBrandingGenerator.h"
#include "Data/Exchange/DHtml/THTMLProcessingEngine.h"
#include "Data/Exchange/ExchangeTexts.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/CFile.h"

namespace {

// Turns one book into the files of its Web book through a chain of passes. A typical pass fills a
// format resource, writes the result to a work file with a random name and enters that file in the
// file table under its Web-book name. One context travels through the passes and gathers
// table-of-contents lines, author data and branding; the book script is written last because it
// holds these lines and their final counts. The walk handles a node before its children, and the
// running entry count numbers the nodes, so moving a call that adds an entry renumbers what
// follows.
CString escapedText(const CString& text) {
  CString out(text);
  TDHTMLExportManager::escapeForScript(out);
  return out;
}

// For files stored in the book's folder; references between files of that folder use the bare text
// without this prefix.
CString inFolder(unsigned id) { return TDHTMLResourceTable::folderPrefix() + tlshare::exchangeText(id); }

CString decimal(int number) {
  CString text;
  text.Format("%d", number);
  return text;
}

// The text written whole to a new work file; a file error leaves it incomplete.
CString writeWorkFile(const CString& folder, const char* extension, const CString& text) {
  CString path;
  TPath::CreateRandomFilePath(folder, extension, path);
  try {
    // Binary mode writes the line ends exactly as they stand in the text.
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(static_cast<LPCSTR>(text), UINT(text.GetLength()));
    file.Close();
  } catch (CFileException* error) {
    error->Delete();
  }
  // The path is returned after a file error too, so a caller cannot tell from it whether the text
  // was written.
  return path;
}

CString lowerName(CString text) {
  text.MakeLower();
  return text;
}

CString guidText(const GUID& guid) {
  // The braced form has 38 characters and a terminator, 39 in all, so 40 is enough.
  OLECHAR text[40];
  StringFromGUID2(guid, text, 40);
  return CString(tomelo::com::toUtf8(text).c_str());
}

// A model taken from an iterator, released after its turn.
struct Held {
  TObjectModel* model;
  explicit Held(TObjectModel* m) : model(m) {}
  // Releasing in the destructor covers the loops that leave a turn with continue.
  ~Held() {
    if (model) model->release();
  }
  // A copy would release the same model a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

}  // namespace

// The chain stops at the first pass that returns false. The author entry must precede the walk to
// get number 0, the closing entry must follow it, and the script must come after everything that
// fills the context.
bool TDHTMLExportManager::runPasses(TObjectModel* book) {
  TDHTMLExportContext context;
  auto* model = static_cast<TBookModel*>(book);
  return readAuthor(model, context) && writeStartPage() && writeReaderVariables() && writeBookIcon() &&
         exportBranding(model, context) && writeAuthorEntry(model, context) && walkBook(model, context) &&
         addIndexEntry(context) && writeBookScript(context);
}

// For files without a source address of their own; pages that have one call addFile directly and
// pass it.
void TDHTMLExportManager::record(const CString& file, const CString& name) { fileTable->addFile(file, name, CString()); }

bool TDHTMLExportManager::readAuthor(TBookModel* book, TDHTMLExportContext& context) {
  // Without a book the pass still succeeds, and title and author stay empty.
  if (!book) return true;
  context.title = book->getName();
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  if (author) {
    author->getString("Name", context.authorName);
    author->getString("EMail", context.authorEmail);
  }
  return true;
}

bool TDHTMLExportManager::writeStartPage() {
  TResInfo* look = TLooksInfo().GetCurrentLook();
  TResInfo* language = TLanguagesInfo().GetCurrentLanguage();
  const CString lookName = look ? look->GetProductName() : CString();
  const CString languageName = language ? language->GetLanguageAbbreviation() : CString();
  THTMLString page;
  // The casts pass plain character pointers for the format's text places. The temporary strings
  // behind them live until the call is over. The arguments must keep the order of the places in
  // the resource.
  page.Format(IDH_DHTML_START_PAGE, "Tomelo", "2.0", (LPCSTR)tlshare::exchangeText(IDS_DHTML_START_TITLE),
              (LPCSTR)tlshare::exchangeText(IDS_DHTML_START_FRAME), (LPCSTR)lowerName(lookName), (LPCSTR)lookName,
              (LPCSTR)lowerName(languageName), (LPCSTR)languageName, (LPCSTR)tlshare::exchangeText(IDS_DHTML_FOLDER),
              request && request->dhtmlFlag ? "true" : "false", (LPCSTR)tlshare::exchangeText(IDS_DHTML_BOOK_SCRIPT),
              (LPCSTR)tlshare::exchangeText(IDS_DHTML_READER_VARIABLES));
  const CString file = writeWorkFile(getWorkFolder(), ".htm", page);
  record(file, tlshare::exchangeText(IDS_DHTML_START_PAGE));
  // Variant 2 records the same work file under three further names, four in all; nothing is
  // written again.
  if (request && request->dhtmlVariant == 2)
    for (unsigned id : {IDS_DHTML_PUBLISH_PAGE_1, IDS_DHTML_PUBLISH_PAGE_2, IDS_DHTML_PUBLISH_PAGE_3})
      record(file, tlshare::exchangeText(id));
  return true;
}

bool TDHTMLExportManager::writeReaderVariables() {
  THTMLString script;
  script.Format(IDH_DHTML_READER_VARIABLES, (LPCSTR)tlshare::exchangeText(IDS_DHTML_READER_COMMENT),
                (LPCSTR)getAuthorUserId(), (LPCSTR)TAppInfo().GetAuthorSKU(), (LPCSTR)TAppInfo().GetAuthorPartner(),
                "{00000000-0000-0000-0000-000000000000}", 0, "Error", "Error", (LPCSTR)guidText(getBookId()));
  // The name comes from the same text that writeStartPage puts into the start page, so the two
  // must be changed together.
  record(writeWorkFile(getWorkFolder(), ".js", script), inFolder(IDS_DHTML_READER_VARIABLES));
  return true;
}

bool TDHTMLExportManager::writeBookIcon() {
  // Variant 2 goes without an icon file, which is no failure.
  if (request && request->dhtmlVariant == 2) return true;
  CString path;
  TPath::CreateRandomFilePath(getWorkFolder(), ".ico", path);
  // A missing icon records nothing: its entry would name no file and fail the archive.
  if (extractResourceToFile(IDR_DHTML_BOOK_ICON, "ICON_DATA", path)) record(path, inFolder(IDS_DHTML_ICON));
  return true;
}

// Fills one branding slot: the picture comes either from a module's resource or from a cached
// file, gets a Web-book name, and is returned as a reference relative to the book's folder. A slot
// that yields no picture leaves both outputs as they were and still returns true, so the book is
// exported without it.
bool TDHTMLExportManager::exportBrandingImage(TBookModel* book, int slot, CString& image, CString& redirect) {
  TAutoRunBrandingGenerator generator(book);
  if (!generator.IsExportingLogo(slot)) return true;
  CString name;
  if (generator.IsResImageSource(slot)) {
    CString resource, module, mime;
    long type = 0;
    if (!generator.GetResImageSourceSpecs(slot, resource, module, type, mime)) return true;
    if (mime.IsEmpty()) mime = "image/gif";
    CString extension;
    TSystemMimeHelper().GetExtensionFromMimeType(mime, extension);
    CString path;
    TPath::CreateRandomFilePath(getWorkFolder(), extension, path);
    // The name is made only after the picture has been written, so a failed extraction leaves it
    // empty and the slot unused.
    if (extractModuleResource(module, resource, type, path)) {
      fileTable->newName(path, mime, CString(), name);
      record(path, name);
    }
  } else {
    CString imageSource, local, mime;
    generator.GetFileImageSourceSpecs(slot, imageSource);
    const CString source = TUrl(imageSource).extendedUrlString(true);
    if (findCachedFile(source, local, mime) && !local.IsEmpty()) {
      CString extension;
      TPath::FindExtension(local, extension);
      // An entry without a type of its own at an address without extension is typed a page by the cache
      // rule; in a picture slot its type comes from its file, else it is the GIF the slot shows.
      if (TUrl(imageSource).getExtension().IsEmpty() && !cachedEntryHasType(source)) mime.Empty();
      // By now a type that was merely assumed has been cleared. For an address without extension
      // and a cache entry without type, a local file ending in .png gets its type from that
      // extension, while a local file without extension becomes image/gif in the next step.
      if (mime.IsEmpty() && !extension.IsEmpty()) TSystemMimeHelper().GetMimeTypeFromExtension(extension, mime);
      if (mime.IsEmpty() && extension.IsEmpty()) mime = "image/gif";
      fileTable->newName(imageSource, mime, CString(), name);
      record(local, name);
    }
  }
  // The empty name is the common sign of both branches that no picture was recorded; the redirect
  // is then left out as well.
  if (name.IsEmpty()) return true;
  relativeReference(TDHTMLResourceTable::folderPrefix(), name, image);
  redirect = generator.GetRedirect(slot);
  return true;
}

// The slot numbers are fixed: 0 is the logo, 1 the banner and 2 the index picture.
bool TDHTMLExportManager::exportBranding(TBookModel* book, TDHTMLExportContext& context) {
  return exportBrandingImage(book, 0, context.logoImage, context.logoRedirect) &&
         exportBrandingImage(book, 1, context.bannerImage, context.bannerRedirect) &&
         exportBrandingImage(book, 2, context.indexImage, context.indexRedirect);
}

bool TDHTMLExportManager::writeAuthorEntry(TBookModel* book, TDHTMLExportContext& context) {
  CString photo, local, mime;
  TModelPtr<TPropertyObjectModel> author;
  if (book) author.Attach(book->getProperty("Author Properties"));
  if (author && author->getString("Photo", photo) && !photo.IsEmpty())
    findCachedFile(TUrl(photo).extendedUrlString(true), local, mime);
  // Without a local photo the built-in picture is used, so a type the search may have delivered is
  // replaced to give the matching extension.
  if (local.IsEmpty()) mime = "image/gif";
  CString extension;
  TSystemMimeHelper().GetExtensionFromMimeType(mime, extension);
  if (local.IsEmpty()) {
    TPath::CreateRandomFilePath(getWorkFolder(), extension, local);
    // Clearing the path after a failed extraction keeps an entry without a file out of the table.
    if (!extractResourceToFile(IDR_DHTML_AUTHOR_PHOTO, MAKEINTRESOURCE(23), local)) local.Empty();
  }
  const CString photoName = tlshare::exchangeText(IDS_DHTML_PHOTO) + extension;
  if (!local.IsEmpty()) record(local, TDHTMLResourceTable::folderPrefix() + photoName);
  context.authorPhoto = photoName;
  // The first entry of the book: it takes number 0, so the summary that opens the walk gets number
  // 1.
  addTocEntry(context, tlshare::exchangeText(IDS_DHTML_AUTHOR_PAGE), "no.url", tlshare::exchangeText(IDS_DHTML_AUTHOR_TITLE), 0);
  return true;
}

// The entry gets the count as it was before the call. Afterwards its number is tocCount - 1, which
// exportChapter relies on. Page, address and title are escaped here, so callers pass them raw.
void TDHTMLExportManager::addTocEntry(TDHTMLExportContext& context, const CString& page, const CString& url,
                                      const CString& title, int depth) {
  CString line;
  line.FormatMessage(tlshare::exchangeText(IDS_DHTML_TOC_ENTRY), context.tocCount, (LPCSTR)escapedText(page),
                     (LPCSTR)escapedText(url), (LPCSTR)escapedText(title), depth);
  context.tocScript += line;
  ++context.tocCount;
}

bool TDHTMLExportManager::walkBook(TBookModel* book, TDHTMLExportContext& context) {
  if (!book) return true;
  // Both counters belong to the progress display and are set anew for each walk.
  pageCount = book->getPageCount();
  pagesDone = 0;
  TModelPtr<TObjectModel> summary;
  summary.Attach(book->getSummary());
  if (!summary) return true;
  // The result is not used, so the walk counts as done whatever a single node returns.
  exportNode(summary, context);
  return true;
}

// Counts the steps up to the topmost chapter: the summary has depth 0, a chapter directly in it 1
// and a page of that chapter 2.
int TDHTMLExportManager::getDepth(TObjectModel* node) {
  int depth = 0;
  TPageModel* current = static_cast<TPageModel*>(node);
  // The extra reference lets the loop release every current node in the same way, the starting one
  // included.
  current->addRef();
  // Up the parent chapters until there is none, or a chapter is its own parent.
  while (TPageModel* parent = current->getChapter()) {
    // Without this stop a chapter that is its own parent would keep the loop running for ever; the
    // reference just received is given back first.
    if (parent == current) {
      parent->release();
      break;
    }
    ++depth;
    current->release();
    // The reference received from getChapter moves on to current and is released in the next turn
    // or after the loop.
    current = parent;
  }
  current->release();
  return depth;
}

bool TDHTMLExportManager::exportNode(TObjectModel* node, TDHTMLExportContext& context) {
  auto* page = static_cast<TPageModel*>(node);
  TModelPtr<TBookModel> book;
  book.Attach(page->getBook());
  if (book)
    sendText(IDS_EXPORT_BOOK_PAGE, book->getName(), page->getTitle());
  else
    sendText(IDS_EXPORT_PAGE, page->getTitle());
  // A book without pages has its walk done at once.
  progress->setCurrentPercentageForPhase(1, pageCount > 0 ? float(pagesDone) / float(pageCount) : 1.0f);
  reportProgress();
  // Counted after the report, so with a pageCount of 4 the first four nodes report 0, 0.25, 0.5
  // and 0.75.
  ++pagesDone;
  // The chapter kind is asked first, as in writeMenuNode, so both walks sort a node the same way.
  // A node of neither kind gets no entry, and its children are not visited.
  if (node->isKindOf(T_CHAPTER_MODEL_NAME)) return exportChapter(node, context);
  if (node->isKindOf(T_PAGE_MODEL_NAME)) return exportPageNode(node, context);
  return true;
}

bool TDHTMLExportManager::exportChildren(TObjectModel* node, TDHTMLExportContext& context) {
  std::unique_ptr<TModelIterator> children(static_cast<TPageModel*>(node)->getPages());
  while (children && children->hasMoreElements()) {
    Held child(children->nextElement());
    // The child's result is dropped, so its siblings are still exported.
    if (child.model) exportNode(child.model, context);
  }
  return true;
}

// Writes a chapter's frame, start and menu pages, adds its entry and then descends into its
// children. The summary takes fixed file names and a fixed title; other chapters carry their entry
// number in the names.
bool TDHTMLExportManager::exportChapter(TObjectModel* node, TDHTMLExportContext& context) {
  auto* chapter = static_cast<TPageModel*>(node);
  const bool summary = node->isKindOf(T_SUMMARY_MODEL_NAME);
  // Taken before the chapter's own entry is added, so it equals that entry's number. With tocCount
  // at 5, the three names carry 5, the entry is written as 5, and the count moves on to 6.
  const CString number = decimal(context.tocCount);
  CString frame, menu, start, title;
  if (summary) {
    frame = tlshare::exchangeText(IDS_DHTML_SUMMARY_FRAME);
    menu = tlshare::exchangeText(IDS_DHTML_SUMMARY_MENU);
    start = tlshare::exchangeText(IDS_DHTML_SUMMARY_START);
    title = tlshare::exchangeText(IDS_SUMMARY_TITLE);
  } else {
    frame = tlshare::exchangeText(IDS_DHTML_CHAPTER_FRAME, number);
    menu = tlshare::exchangeText(IDS_DHTML_CHAPTER_MENU, number);
    start = tlshare::exchangeText(IDS_DHTML_CHAPTER_START, number);
    title = chapter->getTitle();
  }
  const CString prefix = TDHTMLResourceTable::folderPrefix();
  THTMLString framePage;
  framePage.Format(IDH_DHTML_CHAPTER_FRAME, (LPCSTR)escapedText(title), (LPCSTR)escapedText(menu),
                   (LPCSTR)escapedText(start));
  record(writeWorkFile(getWorkFolder(), ".htm", framePage), prefix + frame);
  THTMLString startPage;
  startPage.Format(IDH_DHTML_CHAPTER_START);
  record(writeWorkFile(getWorkFolder(), ".htm", startPage), prefix + start);
  // This must stay ahead of addTocEntry: the menu walk starts from the present tocCount as the
  // number of this chapter and counts on from there by itself.
  writeMenuPage(node, prefix + menu, context);
  addTocEntry(context, frame, "no.url", title, getDepth(node));
  TModelPtr<TObjectModel> parent;
  parent.Attach(chapter->getChapter());
  // The chapter list takes the summary itself, an index node and the direct children of the
  // summary; deeper chapters appear only in the table of contents.
  const bool top = summary || node->isKindOf(T_INDEX_MODEL_NAME) || (parent && parent->isKindOf(T_SUMMARY_MODEL_NAME));
  if (top) {
    CString line;
    // The entry has just been added, so its number is the count less one: 5 when tocCount is 6.
    line.FormatMessage(tlshare::exchangeText(IDS_DHTML_CHAPTER_ENTRY), context.topChapterCount, context.tocCount - 1);
    context.chapterListScript += line;
    ++context.topChapterCount;
  }
  exportChildren(node, context);
  // After the children, because writeChapterMenu also places the index item behind the last child
  // of the summary.
  if (summary) writeIndexPages(context);
  return true;
}

bool TDHTMLExportManager::exportPageNode(TObjectModel* node, TDHTMLExportContext& context) {
  // The page's entry comes before those of its children, which keeps the pre-order numbering.
  exportPage(node, context);
  return exportChildren(node, context);
}

// Brings one page into the book in one of three ways: a notice page when no local file is found, a
// wrapper page for an embeddable file, or the processed documents of the loaded page. One entry is
// added in each case, so a page that cannot be exported still keeps its place and number.
bool TDHTMLExportManager::exportPage(TObjectModel* node, TDHTMLExportContext& context) {
  auto* page = static_cast<TPageModel*>(node);
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  const CString url = content ? content->getUrl() : CString();
  const CString title = page->getTitle();
  CString local, mime, name;
  // The folder argument is empty unless the address is a file: one, so files are taken from the
  // disk only at or below the page's own folder.
  if (!findCachedFile(url, local, mime, fileUrlFolder(url)) || local.IsEmpty()) {
    writeUnavailablePage(title, url, name);
  } else {
    CString extension = TUrl(url).getExtension();
    if (!extension.IsEmpty() && TEmbedMimeHelper().IsEmbedExtension(extension)) {
      if (!writeEmbedPage(title, url, name)) writeUnavailablePage(title, url, name);
    } else {
      // The export reads the page as it was saved: from the cache, never again from the network.
      TUrl address(url);
      // Other kinds of address give a null pointer here and are loaded without the two options.
      if (auto* info = dynamic_cast<TPelinorUrlInfo*>(address.getExtendedInfo())) {
        info->setOption("no-reload");
        info->setOption("root");
      }
      // Built after the options are set, since this text is what the engine loads and what the
      // first lookup below uses.
      CString loaded = address.extendedUrlString(true);
      TDHTMLPageContext pageContext;
      pageContext.contentUrl = url;
      pageContext.manager = this;
      pageContext.page = page;
      THTMLProcessingEngine engine;
      engine.setUrl(loaded);
      // The page context is the user data of both callbacks. processFrameDocument fills its
      // frameMap, which is read as soon as this call returns.
      engine.process(&TDHTMLExportManager::processFrameDocument, &TDHTMLExportManager::restoreHighlights, &pageContext);
      name = pageContext.frameMap.get(TUrl::canonicalizedUrlString(loaded, true, TUrl::kCanonicalFlags));
      // The document may be registered under the page's plain address instead of the one with
      // options, so that is tried second. If both lookups fail, the notice page takes its place.
      if (name.IsEmpty()) name = pageContext.frameMap.get(TUrl::canonicalizedUrlString(url, true, TUrl::kCanonicalFlags));
      if (name.IsEmpty()) writeUnavailablePage(title, url, name);
    }
  }
  CString reference;
  // Entries refer to pages from within the book's folder, so the folder is taken off the name.
  relativeReference(TDHTMLResourceTable::folderPrefix(), name, reference);
  addTocEntry(context, reference, TUrl(url).simpleUrlString(true), title, getDepth(node));
  return true;
}

bool TDHTMLExportManager::writeUnavailablePage(const CString& title, const CString& url, CString& name) {
  THTMLString page;
  page.Format(IDH_DHTML_UNAVAILABLE, (LPCSTR)escapedText(title), (LPCSTR)escapedText(TUrl(url).simpleUrlString(true)),
              "Tomelo", "2.0");
  const CString file = writeWorkFile(getWorkFolder(), ".htm", page);
  fileTable->newName(url, "text/html", CString(), name);
  // The entry carries the page's own address as its source, which record would leave empty.
  fileTable->addFile(file, name, url);
  return true;
}

// Wraps an embeddable file in a page that refers to it, the file and the wrapper each getting a
// name of their own. When no type can be found it returns false before anything is registered, and
// exportPage then writes the notice page.
bool TDHTMLExportManager::writeEmbedPage(const CString& title, const CString& url, CString& name) {
  CString local, mime, object;
  if (findCachedFile(url, local, mime, fileUrlFolder(url)) && !local.IsEmpty()) {
    CString extension;
    TPath::FindExtension(local, extension);
    // A type from the cache is enough by itself. Without one the extension must give it, so a file
    // with no extension, or with one the helper does not know, ends here.
    if (mime.IsEmpty() && (extension.IsEmpty() || TSystemMimeHelper().GetMimeTypeFromExtension(extension, mime) != 0))
      return false;
    fileTable->newName(local, mime, CString(), object);
    fileTable->addFile(local, object, CString());
  }
  THTMLString page;
  // No object name means that no local file was found, and the wrapper becomes the notice page.
  if (!object.IsEmpty()) {
    CString reference;
    relativeReference(TDHTMLResourceTable::folderPrefix(), object, reference);
    page.Format(IDH_DHTML_EMBED, (LPCSTR)escapedText(title), (LPCSTR)reference);
  } else {
    page.Format(IDH_DHTML_UNAVAILABLE, (LPCSTR)escapedText(title), (LPCSTR)escapedText(TUrl(url).simpleUrlString(true)),
                "Tomelo", "2.0");
  }
  const CString file = writeWorkFile(getWorkFolder(), ".htm", page);
  fileTable->newName(url, "text/html", CString(), name);
  fileTable->addFile(file, name, url);
  return !name.IsEmpty();
}

bool TDHTMLExportManager::writeIndexPages(TDHTMLExportContext& context) {
  const CString partner = TAppInfo().GetAuthorPublicPartner();
  const CString partnerText = partner.IsEmpty() ? tlshare::exchangeText(IDS_DHTML_INDEX_NO_PARTNER)
                                                : tlshare::exchangeText(IDS_DHTML_INDEX_PARTNER, partner);
  THTMLString left, right, frame;
  left.Format(IDH_DHTML_INDEX_LEFT);
  right.Format(IDH_DHTML_INDEX_RIGHT, "Tomelo", "2.0", (LPCSTR)partnerText);
  frame.Format(IDH_DHTML_INDEX_FRAME, (LPCSTR)tlshare::exchangeText(IDS_DHTML_INDEX_LEFT),
               (LPCSTR)tlshare::exchangeText(IDS_DHTML_INDEX_RIGHT));
  record(writeWorkFile(getWorkFolder(), ".htm", left), inFolder(IDS_DHTML_INDEX_LEFT));
  record(writeWorkFile(getWorkFolder(), ".htm", right), inFolder(IDS_DHTML_INDEX_RIGHT));
  record(writeWorkFile(getWorkFolder(), ".htm", frame), inFolder(IDS_DHTML_INDEX_FRAME));
  // The depth is a fixed 1, the level of the summary's direct children, because these pages have
  // no node from which getDepth could count.
  addTocEntry(context, tlshare::exchangeText(IDS_DHTML_INDEX_FRAME), "no.url", tlshare::exchangeText(IDS_DHTML_INDEX_TITLE), 1);
  return true;
}

bool TDHTMLExportManager::addIndexEntry(TDHTMLExportContext& context) {
  // An entry with an empty page name, added after the walk and therefore carrying the last number.
  addTocEntry(context, CString(), "no.url", "Index", 0);
  return true;
}

bool TDHTMLExportManager::writeBookScript(TDHTMLExportContext& context) {
  const CString partner = TAppInfo().GetAuthorPublicPartner();
  const CString partnerText = partner.IsEmpty() ? tlshare::exchangeText(IDS_DHTML_NO_PARTNER)
                                                : tlshare::exchangeText(IDS_DHTML_PARTNER, partner);
  TResInfo* language = TLanguagesInfo().GetCurrentLanguage();
  const CString languageName = language ? lowerName(language->GetLanguageAbbreviation()) : CString();
  auto t = [](unsigned id) { return tlshare::exchangeText(id); };
  THTMLString head, middle;
  // The counts at the end are final because no entry is added after this point. An author, a
  // summary, two pages, the index page and the closing entry make 6 entries, numbered 0 to 5, and
  // the script receives 6 and 7.
  head.Format(IDH_DHTML_BOOK_SCRIPT, (LPCSTR)t(IDS_DHTML_AUTHOR_TITLE), (LPCSTR)t(IDS_DHTML_AUTHOR_NAME),
              (LPCSTR)escapedText(context.authorName), (LPCSTR)t(IDS_DHTML_AUTHOR_EMAIL),
              (LPCSTR)escapedText(context.authorEmail), (LPCSTR)escapedText(context.authorPhoto),
              (LPCSTR)t(IDS_DHTML_BOOK_TITLE), (LPCSTR)escapedText(context.title), (LPCSTR)t(IDS_DHTML_PARTNER_LABEL),
              (LPCSTR)partnerText, (LPCSTR)t(IDS_DHTML_TEXT_1), (LPCSTR)t(IDS_DHTML_TEXT_2),
              (LPCSTR)t(IDS_SUMMARY_TITLE), (LPCSTR)t(IDS_DHTML_TEXT_3), (LPCSTR)t(IDS_DHTML_TEXT_4),
              (LPCSTR)escapedText(context.bannerImage), (LPCSTR)escapedText(context.bannerRedirect),
              (LPCSTR)escapedText(context.logoImage), (LPCSTR)escapedText(context.logoRedirect),
              (LPCSTR)escapedText(context.indexImage), (LPCSTR)escapedText(context.indexRedirect),
              (LPCSTR)languageName, context.tocCount, context.tocCount + 1, context.topChapterCount);
  middle.Format(IDH_DHTML_BOOK_SCRIPT_MIDDLE);
  // The chapter lines go between the two fixed parts and the table-of-contents lines follow the
  // second, so the resources must be cut to suit this order.
  record(writeWorkFile(getWorkFolder(), ".js", head + context.chapterListScript + middle + context.tocScript),
         inFolder(IDS_DHTML_BOOK_SCRIPT));
  return true;
}

// Menus: a chapter opens a menu of its own under its parent; items are numbered in pre-order.
void TDHTMLExportManager::writeMenuPage(TObjectModel* chapter, const CString& name, TDHTMLExportContext& context) {
  TDHTMLMenuContext root;
  // The chapter's own entry is not yet added, so the current count is the number it is about to
  // get.
  root.node = context.tocCount;
  // Position -1 marks the root of the menu page, which has no parent menu to be attached to.
  root.position = -1;
  root.parentMenu = "menu";
  // Names need to be unique only within one menu page, so each page starts with an empty set.
  std::set<std::string> used;
  CString script;
  root.script = &script;
  root.used = &used;
  writeChapterMenu(chapter, root);
  THTMLString before, after;
  before.Format(IDH_DHTML_MENU_BEFORE);
  after.Format(IDH_DHTML_MENU_AFTER);
  record(writeWorkFile(getWorkFolder(), ".htm", before + script + after), name);
}

void TDHTMLExportManager::writeMenuNode(TObjectModel* node, TDHTMLMenuContext& menu) {
  if (node->isKindOf(T_CHAPTER_MODEL_NAME))
    writeChapterMenu(node, menu);
  else if (node->isKindOf(T_PAGE_MODEL_NAME))
    writePageMenuItem(node, menu);
}

// Writes the menu of one chapter and, through writeMenuNode, those of the chapters below it. On
// return menu.node holds the last number used in this subtree, from which the caller goes on
// counting.
void TDHTMLExportManager::writeChapterMenu(TObjectModel* node, TDHTMLMenuContext& menu) {
  const bool summary = node->isKindOf(T_SUMMARY_MODEL_NAME);
  const CString title = summary ? tlshare::exchangeText(IDS_SUMMARY_TITLE) : static_cast<TPageModel*>(node)->getTitle();
  CString line;
  // The root keeps the plain name "menu" and writes neither the opening nor the closing line that
  // ties a submenu to its parent.
  if (menu.position != -1) {
    line.FormatMessage(tlshare::exchangeText(IDS_DHTML_MENU_SUBMENU), (LPCSTR)menu.parentMenu, (LPCSTR)escapedText(title));
    *menu.script += line;
  }
  CString name = "menu";
  if (menu.position != -1) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned seed = unsigned(std::time(nullptr));
    // Drawn again until the name is new on this page, since two submenus with one name would clash
    // in the script.
    do {
      name = "m_";
      for (int i = 0; i < 6; ++i) {
        // Unsigned arithmetic wraps round without error, and the static seed carries on from one
        // menu page to the next.
        seed = seed * 1103515245u + 12345u;
        // Takes the upper 16 bits; the remainder of 36 gives an index from 0 to 35, within the 26
        // letters and 10 digits.
        name += kLetters[(seed >> 16) % 36];
      }
    } while (menu.used->count(std::string(name)));
  }
  menu.used->insert(std::string(name));
  line.FormatMessage(tlshare::exchangeText(IDS_DHTML_MENU_OPEN), (LPCSTR)name);
  *menu.script += line;
  // With chapter number 5 holding a page, a chapter with one page, and another page, the children
  // get 6, 7 and 9, the inner page gets 8, and 9 is handed back.
  int current = menu.node;
  int position = 0;
  std::unique_ptr<TModelIterator> children(static_cast<TPageModel*>(node)->getPages());
  while (children && children->hasMoreElements()) {
    Held child(children->nextElement());
    // A null child uses up neither a number nor a position.
    if (!child.model) continue;
    TDHTMLMenuContext inner{current + 1, position++, name, menu.script, menu.used};
    writeMenuNode(child.model, inner);
    // Takes over the last number of the child's whole subtree, not merely the child's own.
    current = inner.node;
  }
  if (summary) {
    // The index item follows the last descendant, just as writeIndexPages adds its entry after the
    // summary's children.
    ++current;
    line.FormatMessage(tlshare::exchangeText(IDS_DHTML_MENU_ITEM), (LPCSTR)name,
                       (LPCSTR)escapedText(tlshare::exchangeText(IDS_DHTML_INDEX_TITLE)), current, 0);
    *menu.script += line;
  }
  menu.node = current;
  if (menu.position != -1) {
    // Ties the finished submenu to its parent by the position counted there, so this must come
    // after all the items of the submenu.
    line.FormatMessage(tlshare::exchangeText(IDS_DHTML_MENU_CLOSE), (LPCSTR)menu.parentMenu, menu.position, (LPCSTR)name);
    *menu.script += line;
  }
}

void TDHTMLExportManager::writePageMenuItem(TObjectModel* node, TDHTMLMenuContext& menu) {
  auto* page = static_cast<TPageModel*>(node);
  bool marked = false;
  std::unique_ptr<TModelIterator> annotations(page->getAnnotations());
  // One sticker or highlight of a kind being exported is enough to mark the page, so the search
  // ends at the first.
  while (!marked && annotations && annotations->hasMoreElements()) {
    Held annotation(annotations->nextElement());
    if (!annotation.model) continue;
    // A missing request counts as including both kinds; otherwise a kind left out of the export
    // does not mark the page.
    marked = (request == nullptr || request->includeStickers) ? annotation.model->isKindOf(T_STICKER_MODEL_NAME) : false;
    marked = marked || ((request == nullptr || request->includeHighlighters) &&
                        annotation.model->isKindOf(T_HIGHLIGHTER_MODEL_NAME));
  }
  if (menu.position == -1) return;
  CString line;
  // The item belongs to the parent's menu. Its last value is 1 for a marked page and 0 otherwise,
  // as for the index item.
  line.FormatMessage(tlshare::exchangeText(IDS_DHTML_MENU_ITEM), (LPCSTR)menu.parentMenu,
                     (LPCSTR)escapedText(page->getTitle()), menu.node, marked ? 1 : 0);
  *menu.script += line;
}
