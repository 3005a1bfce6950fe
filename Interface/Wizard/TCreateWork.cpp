// The create work: the folder importer run into the summary chapter, pages added, copied or moved through the chapter
// controller, and the bookmark reader's calls turned into chapters and pages.
#include "Interface/Wizard/TCreateWork.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Control/TLControl.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Interface/Main/TDragAndDropPageData.h"
#include "Interface/Modes/TLibraryManager.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Wizard/TBookmarkFileReader.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "Os/Utils/TBrowserPresence.h"
#include "Os/Utils/TErr.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/Collections.h"

namespace {

constexpr UINT IDS_WORK_BEGIN = 800;
constexpr UINT IDS_WORK_END = 801;
constexpr UINT IDS_BOOKMARK_READING = 802;
constexpr UINT IDS_IMPORTING = 805;
constexpr int IDM_NO_ROOM = 1030;
constexpr int IDM_IMPORT_FAILED = 1087;
// The position given to TBrowseDir::Run and to the controllers' Add, Copy and Move, so items land
// in the order they are handed over.
constexpr LONG kAppend = -2;

// Report kind 1 carries a status line as text, so the string is loaded here and the callers pass
// only its id.
void reportText(TProgressOutputCallbackData* progress, UINT id) {
  CString text;
  text.LoadString(id);
  ReportProgress(progress, 1, 0, 0, text);
}

// Kind 5 goes out ahead of status 800. The operations that call this close with status 801.
// FromFavourites, FromBookmarkFile and FromArchive do not call it.
void begin(TProgressOutputCallbackData* progress) {
  ReportProgress(progress, 5);
  reportText(progress, IDS_WORK_BEGIN);
}

TObjectModel* objectOf(TChapterModel* chapter) { return static_cast<TObjectModel*>(chapter); }

// Attach takes over the reference that getSummary returns, so the chapter is let go when the
// pointer leaves scope. A null book gives an empty pointer, which callers test before use.
TModelPtr<TChapterModel> summaryOf(TBookModel* book) {
  TModelPtr<TChapterModel> summary;
  if (book) summary.Attach(book->getSummary());
  return summary;
}

// One importer run of path into the summary chapter, the folder itself a chapter (folderChapter) or not; true when
// it read the source. A browser's bookmark file given among the files becomes its folders and links.
bool importPath(TProgressOutputCallbackData* progress, TBookModel* book, int depth, bool limitDepth, const char* path,
                int folderChapter = 1) {
  TModelPtr<TChapterModel> summary = summaryOf(book);
  if (!summary || !path) return false;
  // This test comes before the folder importer gets the path. A bookmark file takes its structure
  // from its own folders, so depth and folderChapter play no part on this branch. BrowseBookmark
  // opens its own update transaction, here nested in the one the caller already holds.
  if (TCreateWork::IsBookmarkFile(path)) return TCreateWork::BrowseBookmark(progress, book, path);
  TBrowseDir browse;
  browse.SetCallback(progress);
  // Without limitDepth the importer keeps its own setting and depth is ignored, which is how
  // FromOsFile can pass 0.
  if (limitDepth) browse.SetMaxDepth(depth);
  browse.Reset();
  const long result =
      browse.Run(path, static_cast<TPageModel*>(static_cast<TChapterModel*>(summary)), folderChapter, kAppend);
  // A negative result is the failure, and 0 still counts as read. The failure goes to the log
  // without a box, so a list of paths runs on to its next entry.
  if (result < 0)
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "The file or folder (%1) could not be read", path);
  return result >= 0;
}

// The string is allocated here and belongs to the caller, who must call VariantClear once the
// controller has used it. Null text becomes an empty string.
VARIANT textVariant(const char* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(tomelo::com::toUtf16(text ? text : "").c_str());
  return v;
}

// The page a controller handed out, with the reference it carries.
TModelPtr<TPageModel> takePage(LONG_PTR handle) {
  // The handle is a page pointer carried as an integer, 0 when there is none. A caller that
  // ignores the result still needs this call: the temporary pointer drops the handed-out reference
  // at the end of the statement.
  TModelPtr<TPageModel> page;
  if (handle) page.Attach(reinterpret_cast<TPageModel*>(handle));
  return page;
}

// The bookmark reader's calls: one current chapter for the whole reading.
struct BookmarkTarget {
  // Borrowed: the book must outlive the reading.
  TBookModel* book;
  // Empty until the first callback asks for it, then the summary chapter, then whichever folder is
  // open.
  TModelPtr<TChapterModel> current;

  TChapterModel* chapter() {
    if (!current) current = summaryOf(book);
    return current;
  }
};

// Nesting lives in target->current alone. For folder A holding folder B, A is added under the
// summary and becomes current, B is added under A and becomes current, and two calls of folderEnds
// lead back to the summary.
void folderBegins(void* context, const char* title) {
  auto* target = static_cast<BookmarkTarget*>(context);
  TChapterModel* parent = target->chapter();
  TModelPtr<TChapterModel> folder;
  if (!parent || !TMetaManager::createModelInstance(T_CHAPTER_MODEL_NAME, &folder, true)) return;
  CComPtr<IChapterControler> controler;
  if (FAILED(tlcontrol::createChapterControler(objectOf(parent), &controler)) || !controler) return;
  LONG_PTR added = 0;
  const HRESULT hr = controler->Add(tlcontrol::modelVariant(objectOf(folder)), kAppend, &added);
  // The new chapter is already held by folder, so the extra reference that comes back is dropped
  // at once.
  takePage(added);
  // A chapter its parent did not take has no place in the book, so it is destroyed here and not
  // just released.
  if (FAILED(hr)) {
    folder->destroy();
    return;
  }
  folder->setTitle(title);
  // current takes a reference of its own, which keeps the chapter alive after the local pointer
  // goes.
  target->current = folder;
}

void folderEnds(void* context) {
  auto* target = static_cast<BookmarkTarget*>(context);
  TChapterModel* current = target->chapter();
  TModelPtr<TChapterModel> parent;
  // The way up is read from the chapter itself, so no stack of open folders is kept. Where there
  // is no parent the summary is used again, so a surplus folder end cannot leave the reading
  // without a chapter.
  if (current) parent.Attach(current->getChapter());
  target->current = parent ? parent : summaryOf(target->book);
}

void link(void* context, const char* address, const char* text) {
  auto* target = static_cast<BookmarkTarget*>(context);
  TChapterModel* chapter = target->chapter();
  CComPtr<IChapterControler> controler;
  if (!chapter || FAILED(tlcontrol::createChapterControler(objectOf(chapter), &controler)) || !controler) return;
  // The controller receives the bare address as a string and makes the page from it. The link's
  // text is set as title afterwards, on the page it hands back.
  VARIANT item = textVariant(address);
  LONG_PTR added = 0;
  const HRESULT hr = controler->Add(item, kAppend, &added);
  // Cleared whether or not Add succeeded; hr keeps the outcome for the test below.
  VariantClear(&item);
  TModelPtr<TPageModel> page = takePage(added);
  if (SUCCEEDED(hr) && page) page->setTitle(text);
}

// The array holds untyped pointers, so the cast is unchecked: it must contain TImportWizardData
// records or nulls.
TImportWizardData* recordAt(TPtrArray* records, int i) { return static_cast<TImportWizardData*>(records->getAt(i)); }

// A provisional book for an archive record: marked as being made by a wizard, of the record's style.
TBookModel* provisionalBook(const TImportWizardData& record) {
  // The caller owns the reference that is returned. gatherChosen stores it in the record's
  // targetModel, and destroyBook gives it back.
  TBookModel* book = nullptr;
  if (!TMetaManager::createModelInstance(T_BOOK_MODEL_NAME, &book, true) || !book) return nullptr;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(book->getDefaultProperty(true));
  if (defaults) defaults->putBool("InWizard", true);
  book->setBookStyle(short(record.bookStyle), false);
  return book;
}

// The order matters: the book leaves its shelf while it is still whole, then is destroyed, and the
// caller's reference goes last. The pointer must not be used after this call.
void destroyBook(TBookModel* book) {
  if (TMediaContainerModel* shelf = book->getParent()) shelf->removeMedium(book, true);
  book->destroy();
  book->release();
}

// The chosen records, each with its book: made and shelved for the records without one. A book that finds no room
// is destroyed, and the walk stops there.
void gatherChosen(TPtrArray* records, TContextModel* context, TPtrArray& chosen) {
  // This transaction is committed before the import opens its own, so the books are already in the
  // library when the importer looks for them. The commit also runs after a break: if the second of
  // three chosen records finds no room, the first stays gathered and the third is not looked at.
  tldata::UpdateTransaction level;
  for (int i = 0; i < records->getSize(); ++i) {
    TImportWizardData* record = recordAt(records, i);
    if (!record || !record->selected) continue;
    if (!record->targetModel) {
      TBookModel* book = provisionalBook(*record);
      if (!book) break;
      record->targetModel = book;
      if (TLibraryManager::placeBook(context, book, true) < 0) {
        TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_NO_ROOM, __FILE__, __LINE__);
        // The record lets go before the book is destroyed, so it never points at a dead model and
        // the failure branch of FromArchive passes it by.
        record->targetModel = nullptr;
        destroyBook(book);
        break;
      }
    }
    chosen.add(record);
  }
  level.commit();
}
}  // namespace

bool TCreateWork::FromOsFolder(TProgressOutputCallbackData* progress, TBookModel* book, int depth, const char* path) {
  begin(progress);
  tldata::UpdateTransaction level;
  // The commit follows whatever the result, so what was read before a failure stays in the book.
  // Status 801 is sent after it, when the pages are stored.
  const bool read = importPath(progress, book, depth, true, path);
  level.commit();
  reportText(progress, IDS_WORK_END);
  return read;
}

bool TCreateWork::FromOsFile(TProgressOutputCallbackData* progress, TBookModel* book, const char* path) {
  begin(progress);
  tldata::UpdateTransaction level;
  const bool read = importPath(progress, book, 0, false, path);
  level.commit();
  reportText(progress, IDS_WORK_END);
  return read;
}

bool TCreateWork::FromOsDrop(TProgressOutputCallbackData* progress, TBookModel* book, int depth, HDROP drop) {
  begin(progress);
  bool read = false;
  if (drop) {
    tldata::UpdateTransaction level;
    // All dropped paths share one transaction, and read is overwritten by each path in turn.
    for (const CString& path : TBookUtils::droppedPaths(drop)) read = importPath(progress, book, depth, true, path);
    level.commit();
  }
  reportText(progress, IDS_WORK_END);
  return read;
}

int TCreateWork::FromOsFiles(TProgressOutputCallbackData* progress, TBookModel* book, int depth, CStringArray* paths) {
  if (!paths) return -1;
  begin(progress);
  bool read = false;
  {
    tldata::UpdateTransaction level;
    // With three paths, a failure of the second alone still gives 1, while a failure of the third
    // gives 0. An empty list gives 0 with both status lines sent.
    for (INT_PTR i = 0; i < paths->GetSize(); ++i) read = importPath(progress, book, depth, true, paths->GetAt(i));
    level.commit();
  }
  reportText(progress, IDS_WORK_END);
  return read ? 1 : 0;
}

bool TCreateWork::FromSurfbookOsFolder(TProgressOutputCallbackData* progress, TBookModel* book, const char* folder) {
  begin(progress);
  bool added = false;
  TModelPtr<TChapterModel> summary = summaryOf(book);
  CComPtr<IChapterControler> controler;
  if (summary && folder && SUCCEEDED(tlcontrol::createChapterControler(objectOf(summary), &controler)) && controler) {
    tldata::UpdateTransaction level;
    // The folder is not walked: its path goes to the controller as a string, just as a link's
    // address does, and yields a single page.
    VARIANT item = textVariant(folder);
    LONG_PTR handle = 0;
    added = SUCCEEDED(controler->Add(item, kAppend, &handle));
    VariantClear(&item);
    TModelPtr<TPageModel> page = takePage(handle);
    if (added && page) page->setTitle(folder);
    level.commit();
  }
  reportText(progress, IDS_WORK_END);
  return added;
}

int TCreateWork::FromPageFile(TProgressOutputCallbackData* progress, TBookModel* book, TDragAndDropPageData* pages,
                              int copy) {
  if (!pages) return 0;
  begin(progress);
  int result = 0;
  TModelPtr<TChapterModel> summary = summaryOf(book);
  CComPtr<IChapterControler> controler;
  if (summary && SUCCEEDED(tlcontrol::createChapterControler(objectOf(summary), &controler)) && controler) {
    tldata::UpdateTransaction level;
    for (long i = 0; i < pages->getPageCount(); ++i) {
      TModelPtr<TPageModel> page;
      pages->getPageAt(i, &page);
      if (!page) continue;
      const VARIANT item = tlcontrol::modelVariant(static_cast<TObjectModel*>(static_cast<TPageModel*>(page)));
      HRESULT hr;
      // Copy makes a new page and hands back a reference to it, which is dropped at once. Move
      // makes none, so there is nothing to take.
      if (copy) {
        LONG_PTR handle = 0;
        hr = controler->Copy(item, kAppend, &handle);
        takePage(handle);
      } else {
        hr = controler->Move(item, kAppend);
      }
      // A page that is refused is logged and the loop goes on with the next.
      if (FAILED(hr)) TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "A dragged page could not be taken");
    }
    level.commit();
    // The result says that the controller could be had and the pages were offered to it; with one
    // of three refused it is still 1.
    result = 1;
  }
  reportText(progress, IDS_WORK_END);
  return result;
}

bool TCreateWork::BrowseBookmark(TProgressOutputCallbackData* progress, TBookModel* book, const char* path) {
  reportText(progress, IDS_BOOKMARK_READING);
  TProgressHelper helper;
  helper.setPhaseCount(1);
  // The whole reading is a single phase that makes up the full 100 percent.
  helper.setTotalPercentageForPhase(1, 100);
  ReportProgress(progress, 3);
  helper.setCurrentPercentageForPhase(1, 0);
  ReportProgress(progress, 9, int(helper.getCurrentGlobalPercentage()));

  BookmarkTarget target{book, {}};
  if (FAILED(CoInitialize(nullptr))) return false;
  auto* reader = new TBookmarkFileReader;
  {
    tldata::UpdateTransaction level;
    if (SUCCEEDED(reader->Open(path))) {
      // The address of target returns as the context argument of the three callbacks, which is how
      // they share the current chapter.
      reader->Read(&target, &folderBegins, &folderEnds, &link, progress, &helper, 1);
      reader->Close();
    }
    level.commit();
  }
  reader->Release();
  // Released by hand, since target itself lives until the function returns, which is after
  // CoUninitialize.
  target.current.Release();
  CoUninitialize();

  helper.setCurrentPercentageForPhase(1, 1);
  ReportProgress(progress, 9, int(helper.getCurrentGlobalPercentage()));
  ReportProgress(progress, 4);
  return true;
}

bool TCreateWork::FromFavourites(TProgressOutputCallbackData* progress, TBookModel* book, int depth) {
  const CString folder = TBrowserPresence::GetPath(TBrowserPresence::kInternetExplorer);
  if (folder.IsEmpty()) return false;
  tldata::UpdateTransaction level;
  // The last argument, 0, keeps the favourites folder from becoming a chapter itself, so its
  // sub-folders hang straight under the summary.
  const bool read = importPath(progress, book, depth, true, folder, 0);
  level.commit();
  return read;
}

bool TCreateWork::FromBookmarkFile(TProgressOutputCallbackData* progress, TBookModel* book) {
  const CString file = TBrowserPresence::GetPath(TBrowserPresence::kNetscapeNavigator);
  if (file.IsEmpty()) return false;
  // No transaction is opened here, because BrowseBookmark brings its own.
  return BrowseBookmark(progress, book, file);
}

// The file's first bytes, past a byte-order mark and blanks, are the document type every browser writes at the
// head of an exported bookmark file.
bool TCreateWork::IsBookmarkFile(const char* path) {
  static constexpr char kDocType[] = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
  // The overload with an error code returns false for a missing or unreadable path where the other
  // would throw.
  std::error_code error;
  // Only a plain file is opened: a named pipe among the dropped files would never answer.
  if (!path || !std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  char head[256] = {};
  // A file shorter than 255 bytes makes read fail although its bytes have arrived, so gcount
  // decides: a file of 100 bytes goes on with 100, an empty one is turned down.
  if (!in.read(head, sizeof head - 1) && in.gcount() <= 0) return false;
  std::string text(head, static_cast<size_t>(in.gcount()));
  // Searching backwards from position 0 can match only at the very start, so a mark further on is
  // left alone.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  // The array counts its closing zero: 36 less 1 gives 35 characters. In the 255 bytes read, the
  // type may therefore follow up to 220 blanks, or 217 after a byte-order mark.
  const size_t length = sizeof kDocType - 1;
  if (text.size() - at < length) return false;
  // Compared without regard to case. The casts keep bytes above 127 from reaching toupper as
  // negative values.
  for (size_t i = 0; i < length; ++i)
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != std::toupper(static_cast<unsigned char>(kDocType[i])))
      return false;
  return true;
}

bool TCreateWork::FromArchive(TProgressOutputCallbackData* progress, void* driver, const char* path, TPtrArray* records,
                              TContextModel* context) {
  if (!records) return false;
  // A null path is passed as an empty string. Without an importer no book is made, and control
  // falls to the failure branch below.
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(path ? path : ""));
  bool done = false;
  if (importer) {
    TPtrArray chosen, imported;
    gatherChosen(records, context, chosen);
    // The bridge is a local whose address goes into the request, so it has to stay in scope until
    // import returns.
    TBooksMessageBridge bridge{driver, progress};
    TImportData request;
    request.callback = &BooksImport_MessageCallback;
    request.userData = &bridge;
    // When no record was gathered the request gets null, not an empty list.
    request.selection = chosen.getSize() > 0 ? &chosen : nullptr;
    request.importedObjects = &imported;
    reportText(progress, IDS_IMPORTING);
    {
      tldata::UpdateTransaction level;
      done = importer->import(&request);
      level.commit();
    }
    // The reference of a model the import made comes with the list; a record's book is only named there.
    for (int i = 0; i < imported.getSize(); ++i) {
      auto* model = static_cast<TObjectModel*>(imported.getAt(i));
      bool given = false;
      // Ownership is told by comparing pointers. With two chosen records and three imported
      // objects, two of them the records' books, only the third is released; the records keep
      // their references.
      for (int k = 0; k < chosen.getSize() && !given; ++k) given = recordAt(&chosen, k)->targetModel == model;
      if (!given) model->release();
    }
    imported.removeAll();
    chosen.removeAll();
    // The importer goes here and not at the end of the function, so it is gone before the failure
    // branch destroys the books it was writing into.
    importer.reset();
  }
  if (done) return true;
  // Nothing of an archive that could not be imported stays: the chosen records' books go, with whatever the import
  // put into them, and the wizard's end finds no book to show.
  TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_IMPORT_FAILED, __FILE__, __LINE__);
  tldata::UpdateTransaction level;
  // This walks the full list of records, so a chosen record that already came with a book loses it
  // too.
  for (int i = 0; i < records->getSize(); ++i) {
    TImportWizardData* record = recordAt(records, i);
    if (!record || !record->selected || !record->targetModel) continue;
    destroyBook(static_cast<TBookModel*>(record->targetModel));
    record->targetModel = nullptr;
  }
  level.commit();
  return false;
}
