// TGlobals: the library database at start-up (open or create, check, refresh of the system pages) and at the end.
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TDBTransaction.h"
#include "Main/TGlobals.h"
#include "Main/TGlobalsLibrary.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Resources/ResourceIds.h"

namespace {

// Takes the library database through its life: initDb opens or creates it and checks it,
// checkLibraryRoot confirms that the fixed structure is there, updateLibraryContent renews the
// system pages, and exitDatabaseEngines backs it up and closes it. The helpers in tomelo::main
// find the library, its system books and their pages, and return null for what is absent, so each
// step tests before it acts. Only initDb reports failures to the user; the other start-up steps
// just return or skip.
constexpr int kFatal = TErr::D_LOG | TErr::D_BOX;

int initFailureMessage(E_GLOBALS_INIT_DB_RESULT result) {
  switch (result) {
    case E_INIT_DB_DB_ERROR: return IDM_DATABASE_ERROR;
    case E_INIT_DB_LOCKED: return IDM_DATABASE_LOCKED;
    default: return IDM_DATABASE_FAILURE;
  }
}

int checkFailureMessage(E_GLOBALS_CHECK_DB_RESULT result) {
  switch (result) {
    case E_CHECK_DB_DB_ERROR: return IDM_DATABASE_ERROR;
    case E_CHECK_DB_OTHER_VERSION: return IDM_DATABASE_OTHER_VERSION;
    case E_CHECK_DB_LOCKED: return IDM_DATABASE_LOCKED;
    default: return IDM_DATABASE_FAILURE;
  }
}

bool failDatabase(int message) {
  TGlobals::hideSplash();
  TL_TRACE(kFatal, TErr::G_FAT, message);
  return false;
}

// Whether a library file is known to exist: the path an earlier start wrote into the preferences names a
// file. Without one the data library's backup would open, and so create, an empty library.
bool libraryFileKnown() {
  CString folder, file;
  TPreferences("Databases").GetString("AbsolutePath", folder, false);
  TPreferences("Databases\\Library").GetString("RelativeFile", file, false);
  // Tested before the file name is added, since the joined path would no longer be empty. With
  // folder "/data/lib" and no "RelativeFile", the file looked for is "/data/lib/Library.db".
  if (folder.IsEmpty()) return false;
  if (file.IsEmpty()) file = "Library.db";
  TPath::AddPath(folder, file);
  return TPath::IsFileExists(folder) != 0;
}

CString loadedString(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

namespace tomelo::main {

TModelPtr<TMediaLibraryModel> libraryModel() {
  TModelPtr<TMediaLibraryModel> library;
  TMetaManager::createModelInstance(T_MEDIA_LIBRARY_MODEL_NAME, &library, false);
  return library;
}

TModelPtr<TBookModel> systemBook(TMediaLibraryModel* library, int kind) {
  TModelPtr<TBookModel> book;
  TMediumModel* medium = library ? library->getSystemBook(kind) : nullptr;
  if (!medium) return book;
  if (medium->isKindOf(T_BOOK_MODEL_NAME)) book = static_cast<TBookModel*>(medium);
  // Gives back the reference from getSystemBook. The assignment above must come first, because
  // book then holds its own and the model cannot vanish in between. A medium that is not a book is
  // released too and yields null.
  medium->release();
  return book;
}

TModelPtr<TPageModel> pageOf(TBookModel* book, LPCSTR identifier) {
  TModelPtr<TPageModel> page;
  if (book) page.Attach(book->findPageByIdentifier(identifier));
  return page;
}

CString neutralPageUrl(LPCSTR format) {
  CString url;
  url.FormatMessage(format, IDH_PREFERENCES_PAGE);
  return url;
}

}  // namespace tomelo::main

using namespace tomelo::main;

// A database opened earlier counts as success, and only a created one sets fNewLibrary. The check
// also runs on a database just created.
bool TGlobals::initDb() {
  const E_GLOBALS_INIT_DB_RESULT opened = fDatabase.initDB();
  switch (opened) {
    case E_INIT_DB_CREATED:
      fNewLibrary = true;
      break;
    case E_INIT_DB_OPENED:
    case E_INIT_DB_ALREADY_DONE:
      break;
    default:
      return failDatabase(initFailureMessage(opened));
  }
  const E_GLOBALS_CHECK_DB_RESULT checked = fDatabase.checkDB();
  if (checked == E_CHECK_DB_OK) return true;
  return failDatabase(checkFailureMessage(checked));
}

// Only reports, and repairs nothing. It relies on the same constants that build a new library, so
// raising kShelfCount from 5 to 6 would make it return false for a library whose cases hold five
// shelves.
bool TGlobals::checkLibraryRoot() {
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  if (!manager) return false;
  TDBTransaction transaction(manager, TDBManager::UPDATE_MODE);
  TModelPtr<TMediaLibraryModel> library = libraryModel();
  if (!library) return false;
  for (int i = 0; i < kCaseCount; ++i) {
    TModelPtr<TGenericContainerModel> bookCase;
    bookCase.Attach(library->getContainerAt(i));
    if (!bookCase) return false;
    for (int j = 0; j < kShelfCount; ++j) {
      TModelPtr<TGenericContainerModel> shelf;
      shelf.Attach(bookCase->getContainerAt(j));
      if (!shelf) return false;
    }
  }
  // The help book is not part of a new library, so its absence is no damage.
  for (int kind : {TMediaLibraryModel::CATALOG_BOOK, TMediaLibraryModel::SURF_BOOK, TMediaLibraryModel::PREFERENCE_BOOK})
    if (!systemBook(library, kind)) return false;
  return true;
}

void TGlobals::updateLibraryContent() {
  TModelPtr<TMediaLibraryModel> library = libraryModel();
  if (!library) return;
  if (TModelPtr<TBookModel> preferences = systemBook(library, TMediaLibraryModel::PREFERENCE_BOOK)) {
    // The first page tells whether the language changed since the last start; only then are the others retitled.
    if (refreshPageTitle(preferences, kPreferencePages[0].identifier, kPreferencePages[0].title)) {
      for (const PreferencePage& page : kPreferencePagesByRefresh)
        refreshPageTitle(preferences, page.identifier, page.title);
    }
    // Runs whether or not the title changed. Asking for the first page is enough, because
    // refreshPageContent goes on to the other pages that use the same content.
    refreshPageContent(preferences, kPreferencePages[0].identifier, neutralPageUrl(kRefreshPageFormat));
    removeSystemPage(preferences, "indexPref");
  }
  if (TModelPtr<TBookModel> surf = systemBook(library, TMediaLibraryModel::SURF_BOOK))
    refreshPageTitle(surf, kSearchPage, IDS_SEARCH_WEB_TITLE);
  if (TModelPtr<TBookModel> catalog = systemBook(library, TMediaLibraryModel::CATALOG_BOOK))
    refreshPageTitle(catalog, kTrashChapter, IDS_TRASH_TITLE);
}

// True only when the title was really replaced; a missing page and an equal title both give false.
// updateLibraryContent uses this to decide whether to retitle the other preference pages.
bool TGlobals::refreshPageTitle(TBookModel* book, LPCSTR identifier, UINT stringId) {
  TModelPtr<TPageModel> page = pageOf(book, identifier);
  if (!page) return false;
  const CString title = loadedString(stringId);
  if (page->getTitle() == title) return false;
  page->setTitle(title);
  return true;
}

// Moves every page of the old content to the content for the new address. The inner block lets go
// of the page and the old content before the links change, and only the iterator leaves it. An
// equal address returns before the iterator is requested, so there is nothing to delete on that
// path.
bool TGlobals::refreshPageContent(TBookModel* book, LPCSTR identifier, const CString& url) {
  TModelIterator* pages = nullptr;
  {
    TModelPtr<TPageModel> page = pageOf(book, identifier);
    if (!page) return false;
    TModelPtr<TContentModel> old;
    old.Attach(page->getContent());
    if (!old) return false;
    if (old->getUrl() == url) return false;
    pages = old->getPages();
  }
  if (!pages) return false;
  TModelPtr<TContentsBagModel> bag;
  TModelPtr<TContentModel> content;
  if (TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false)) content.Attach(bag->getContentForUrl(url));
  // Without a new content the loop is skipped and the pages keep the old one, but control still
  // reaches the delete of the iterator, which this method owns.
  const bool pointed = content;
  while (pointed && pages->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(pages->nextElement());
    if (entry && entry->isKindOf(T_PAGE_MODEL_NAME)) static_cast<TPageModel*>(static_cast<TObjectModel*>(entry))->setContent(content, false);
  }
  delete pages;
  return pointed;
}

void TGlobals::removeSystemPage(TBookModel* book, LPCSTR identifier) {
  TModelPtr<TPageModel> page = pageOf(book, identifier);
  if (!page) return;
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  if (summary) summary->removePage(page);
}

// The backup must come before deinitDB closes the database. A failed backup is only logged, and
// the closing follows in every case.
void TGlobals::exitDatabaseEngines() {
  if (libraryFileKnown() && !TGlobalsDB::backupDB())
    TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "An error occurred during the backup of the database");
  TGlobalsDB::deinitDB();
}
