// book_archive: opens, lists and imports book archives, and exports a book of the home's library into one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"

namespace {

// Gives exit code 2, which tells a wrong command line apart from the 1 of a command that ran and
// failed.
int usage() {
  std::fprintf(stderr,
               "usage: book_archive check ARCHIVE | list ARCHIVE | import ARCHIVE | export TITLE TARGET [--contents]\n");
  return 2;
}

// Opening is the whole test: an archive for which createImportManager gives no manager prints
// "refused" and ends with 1, and nothing is imported either way.
int check(const char* archive) {
  std::unique_ptr<TImportManager> manager(TImportManager::createImportManager(archive));
  if (!manager) {
    std::printf("refused\n");
    return 1;
  }
  // Only the file name is printed, so the output does not depend on the folder the document path
  // points into.
  CString document = manager->getXmlDocumentPath(), name;
  TPath::FindFileName(document, name);
  std::printf("opened %s\n", (LPCSTR)name);
  return 0;
}

int list(const char* archive) {
  std::unique_ptr<TImportManager> manager(TImportManager::createImportManager(archive));
  TPtrArray offered;
  // A null manager or a failed listing both leave listed false. The array is still walked below,
  // since a listing that fails midway may have left entries in it.
  const bool listed = manager && manager->getBooksInfoForWizard(&offered);
  for (int i = 0; i < offered.GetSize(); ++i) {
    auto* book = static_cast<TImportWizardData*>(offered.getAt(i));
    if (listed)
      std::printf("%s\t%s\t%s\t%s\t%d\n", (LPCSTR)book->reference, (LPCSTR)book->title, (LPCSTR)book->authorName,
                  (LPCSTR)book->pageCount, book->bookStyle);
    // The entries belong to this function once they are in the array, so each is deleted whether
    // or not it was printed.
    delete book;
  }
  return listed ? 0 : 1;
}

// Takes over the reference the caller holds on model. When the cast fails, held stays empty and
// that reference is released here, so callers need no clean-up of their own; a null model simply
// gives an empty pointer.
template <class Model>
TModelPtr<Model> adopt(TObjectModel* model) {
  TModelPtr<Model> held;
  held.Attach(dynamic_cast<Model*>(model));
  if (!held && model) model->release();
  return held;
}

TModelPtr<TMediaLibraryModel> openLibrary() {
  return adopt<TMediaLibraryModel>(TMetaManager::createModelInstance(CString(T_MEDIA_LIBRARY_MODEL_NAME), false));
}

int importAll(const char* archive) {
  std::unique_ptr<TImportManager> manager(TImportManager::createImportManager(archive));
  if (!manager) return 1;
  // Declared before the library and shelf pointers, so these are destroyed first, while the
  // transaction object still exists. The early return below leaves without a commit.
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  TModelPtr<TMediaLibraryModel> library = openLibrary();
  TModelPtr<TMediaShelfModel> shelf;
  if (library) shelf.Attach(library->getUserShelf());
  if (!shelf) return 1;
  TPtrArray imported;
  TImportData request;
  // The request only points at the local array, which therefore has to stay in scope until the
  // import has returned and its models are released.
  request.importedObjects = &imported;
  const bool ok = manager->import(&request);
  for (int i = 0; i < imported.GetSize(); ++i) {
    auto* model = static_cast<TObjectModel*>(imported.getAt(i));
    // After a failed import no book is shelved, but the loop still runs to release what was handed
    // over. Models of other kinds are released without a line of output.
    if (ok && model->isKindOf(T_BOOK_MODEL_NAME)) {
      auto* book = static_cast<TBookModel*>(model);
      shelf->addMedium(book);
      std::printf("imported %s\t%d\n", (LPCSTR)book->getName(), book->getPageCount());
    }
    // Drops the reference that came with the array entry, for shelved books as well.
    model->release();
  }
  // The commit comes after the shelving, so the imported books and their place on the shelf are
  // stored together.
  if (ok) level.commit();
  return ok ? 0 : 1;
}

// The first book of that title on a shelf of the library, cases and shelves depth first.
TModelPtr<TBookModel> findBook(TGenericContainerModel* container, const CString& title) {
  // Only media containers hold books directly. Their own media are looked through before any child
  // container, so a book here wins over one of the same title further down.
  if (auto* shelf = dynamic_cast<TMediaContainerModel*>(container)) {
    std::unique_ptr<TModelIterator> media(shelf->getMediums());
    while (media && media->hasMoreElements()) {
      // Adopting each element releases the ones that are not books and every book whose title does
      // not match.
      TModelPtr<TBookModel> book = adopt<TBookModel>(media->nextElement());
      if (book && book->getName() == title) return book;
    }
  }
  std::unique_ptr<TModelIterator> children(container->getContainers());
  while (children && children->hasMoreElements()) {
    TModelPtr<TGenericContainerModel> child = adopt<TGenericContainerModel>(children->nextElement());
    if (!child) continue;
    if (TModelPtr<TBookModel> found = findBook(child, title)) return found;
  }
  return TModelPtr<TBookModel>();
}

// The user's shelf is searched first and the whole library only when that finds nothing, so a
// title present in both places is exported from the user's shelf.
int exportBook(const char* title, const char* target, bool contents) {
  tldata::LibraryTransaction level(TDBManager::READ_MODE);
  TModelPtr<TMediaLibraryModel> library = openLibrary();
  TModelPtr<TMediaShelfModel> userShelf;
  if (library) userShelf.Attach(library->getUserShelf());
  TModelPtr<TBookModel> book = userShelf ? findBook(userShelf, title) : TModelPtr<TBookModel>();
  if (!book && library) book = findBook(library, title);
  if (!book) {
    std::fprintf(stderr, "no book named %s\n", title);
    return 1;
  }
  TPtrArray models;
  // The array holds a bare pointer; book keeps the model alive until the export has returned.
  models.add(static_cast<TObjectModel*>(book.operator->()));
  TExportData request;
  request.models = &models;
  request.exportType = 1;
  request.outputFormat = 3;
  request.includeContents = contents;
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("XML"));
  return exporter && exporter->exportBooks(&request, target) ? 0 : 1;
}

// The library of $TOMELO_HOME (made when missing) around one command.
template <class Command>
int withLibrary(Command command) {
  // Engines are started from the core upwards and stopped in reverse order at the end. The command
  // runs only between a successful initDB and deinitDB.
  CWinApp app("Tomelo");
  app.SetRegistryKey("Tomelo");
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  CoInitialize(nullptr);
  // The variable has to be set by now, since a std::string cannot be built from a null pointer.
  const std::string bin = std::getenv("TOMELO_PROGRAM_DIR");
  for (const char* server : {"TLCache.so", "TLNet.so"}) tomelo::com::registerServerModule(bin + "/" + server, true);
  // Loaded as a data file, the pack serves its resources without any of its code being run. A pack
  // that cannot be loaded is passed over.
  if (HINSTANCE pack = LoadLibraryEx((bin + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    TGlobalResource().AddLibrary(pack);
  // Stays 1 when the database does not open, so a command that never ran counts as failed.
  int result = 1;
  if (TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
    // The command's transaction and model pointers are its own locals, so they are gone before
    // cleanAll and deinitDB take the models and the database away.
    result = command();
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
  }
  TPreferences::Purge();
  CoUninitialize();
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  // Run from the build's tests folder, the engines are those of the build's bin.
  if (!std::getenv("TOMELO_PROGRAM_DIR")) {
    // Zero filled and passed one byte short, so the path ends in a null even when it is cut.
    char self[4096] = {};
    GetModuleFileName(nullptr, self, sizeof self - 1);
    CString bin(self);
    TPath::RemoveFileSpec(bin);
    // A program at /b/tests/book_archive gives /b/tests, then /b/tests/../bin, which realpath
    // turns into /b/bin. realpath fails for a folder that does not exist, and the variable then
    // stays unset.
    TPath::AddPath(bin, "../bin");
    char canonical[4096] = {};
    if (realpath(bin, canonical)) setenv("TOMELO_PROGRAM_DIR", canonical, 1);
  }
  setenv("TOMELO_HEADLESS", "1", 1);
  // check and list work on the archive alone and start no library; import and export go through
  // withLibrary.
  if (command == "check" && argc == 3) return check(argv[2]);
  if (command == "list" && argc == 3) return list(argv[2]);
  if (command == "import" && argc == 3) return withLibrary([&] { return importAll(argv[2]); });
  // With five arguments the last must be exactly --contents. Any other word leaves contents false,
  // and as argc is not 4 either, the call ends in usage.
  const bool contents = argc == 5 && std::strcmp(argv[4], "--contents") == 0;
  if (command == "export" && (argc == 4 || contents))
    return withLibrary([&] { return exportBook(argv[2], argv[3], contents); });
  return usage();
}
