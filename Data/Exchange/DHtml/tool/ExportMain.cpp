// tomelo-export: a book of the home's library exported as a zipped Web book or a self-extracting program from the command line, its reports printed.
#include <cstdio>
#include <memory>
#include <string>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/DHtml/tool/ShowcaseBook.h"
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"

namespace {

// The folder comes back without its closing slash, so callers add one: "/opt/app/tomelo-export"
// gives "/opt/app". A path with no slash comes back whole, since rfind's npos then serves as the
// length.
std::string programFolder() {
  char path[4096] = {};
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.rfind('/'));
}

// One line per report, flushed at once so that a reader on a pipe sees progress while the export
// still runs. A missing text prints as an empty one.
int printReport(int kind, int value, int, const char* text, int, void*) {
  std::printf("%d %d %s\n", kind, value, text ? text : "");
  std::fflush(stdout);
  return 0;
}

// Takes over the caller's reference without adding one. A model of another class is released here,
// as nobody else would do it; null gives an empty pointer.
template <class Model>
TModelPtr<Model> adopt(TObjectModel* model) {
  TModelPtr<Model> held;
  held.Attach(dynamic_cast<Model*>(model));
  if (!held && model) model->release();
  return held;
}

// Every shelf of the library, depth first; visit answers true to stop.
template <class Visit>
bool eachShelf(TGenericContainerModel* container, Visit visit) {
  // The container itself is asked before its children, so a shelf is visited ahead of anything
  // nested in it. A true answer unwinds the whole recursion.
  if (auto* shelf = dynamic_cast<TMediaContainerModel*>(container); shelf && visit(shelf)) return true;
  std::unique_ptr<TModelIterator> children(container->getContainers());
  while (children && children->hasMoreElements()) {
    TModelPtr<TGenericContainerModel> child = adopt<TGenericContainerModel>(children->nextElement());
    if (child && eachShelf(child.operator->(), visit)) return true;
  }
  return false;
}

// Walks the shelves in eachShelf's order and stops at the first book whose name is equal, so of
// two books with one name the earlier is taken. An empty pointer means there is none.
TModelPtr<TMediumModel> findBook(TGenericContainerModel* library, const CString& name) {
  TModelPtr<TMediumModel> found;
  eachShelf(library, [&](TMediaContainerModel* shelf) {
    std::unique_ptr<TModelIterator> media(shelf->getMediums());
    while (media && media->hasMoreElements()) {
      TModelPtr<TMediumModel> medium = adopt<TMediumModel>(media->nextElement());
      if (medium && medium->isKindOf(T_BOOK_MODEL_NAME) && medium->getName() == name) {
        // The copy keeps the book alive after medium and the iterator are gone.
        found = medium;
        return true;
      }
    }
    return false;
  });
  return found;
}

// The first shelf of the library, a bookcase and a shelf made when the library has none.
TModelPtr<TMediaContainerModel> firstShelf(TGenericContainerModel* library) {
  // The level is an updating one from the start because the search may end in making a shelf.
  // Returns ahead of commit() leave it uncommitted.
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  TModelPtr<TMediaContainerModel> shelf;
  eachShelf(library, [&](TMediaContainerModel* found) {
    // The walk drops its own reference once it unwinds, so the shelf needs a holder outside the
    // lambda.
    shelf = TModelPtr<TMediaContainerModel>(found);
    return true;
  });
  if (shelf) return shelf;
  TModelPtr<TGenericContainerModel> bookCase = adopt<TGenericContainerModel>(
      TMetaManager::createModelInstance(CString(T_MEDIA_CASE_MODEL_NAME), true));
  shelf = adopt<TMediaContainerModel>(TMetaManager::createModelInstance(CString(T_MEDIA_SHELF_MODEL_NAME), true));
  if (!bookCase || !shelf) return {};
  TModelPtr<TGenericContainerModel> previous;
  // Attach takes the model that addContainer returns, so its reference is not left over. The shelf
  // goes into the bookcase first, and the library then receives a bookcase that is already filled.
  previous.Attach(bookCase->addContainer(shelf, 0));
  previous.Attach(library->addContainer(bookCase, 0));
  level.commit();
  return shelf;
}

// An empty book of that name on the first shelf.
bool makeBook(TMediaContainerModel* shelf, const CString& name) {
  tldata::LibraryTransaction level(TDBManager::UPDATE_MODE);
  TModelPtr<TMediumModel> book = adopt<TMediumModel>(TMetaManager::createModelInstance(CString(T_BOOK_MODEL_NAME), true));
  if (!book) return false;
  book->setName(name);
  shelf->addMedium(book);
  level.commit();
  return true;
}

// The packs the program would use: the preferences it writes at its first start, when missing, and the
// neutral, English and HiTech packs of the program folder in the resource chain.
void usePacks() {
  // A result other than 0 counts as a missing value, and only then is the default written; a
  // language or skin already chosen stays as it is.
  CString value;
  TPreferences language("Interface\\Language"), look("Interface\\Skin");
  if (language.GetString("RelativePath", value) != 0) language.SetString("RelativePath", CString("Languages"));
  int id = 0;
  if (language.GetInt("LangId", id) != 0) language.SetInt("LangId", 0x0409);
  if (look.GetString("RelativePath", value) != 0) look.SetString("RelativePath", CString("Skins"));
  if (look.GetString("Name", value) != 0) look.SetString("Name", CString("HiTech"));
  // The paths start at the program folder, so the current directory does not matter. A pack that
  // does not load is passed over and the others are still added.
  for (const char* pack : {"/Languages/Neutral.plr", "/Languages/English.plr", "/Skins/HiTech.plr"})
    if (HINSTANCE library = LoadLibraryEx((programFolder() + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
      TGlobalResource().AddLibrary(library);
}

// What run() may do when the book is not found: report it, make a book without pages, or build the
// showcase. A book that exists is exported as it stands in all three cases.
enum class Making { none, empty, showcase };

// Finds or makes the book, then looks it up again and exports it. Returns the process's exit code:
// 0 when exportBooks succeeds, 1 for any failure on the way.
int run(Making make, int format, const CString& name, const CString& target) {
  TModelPtr<TGenericContainerModel> library;
  {
    tldata::LibraryTransaction level(TDBManager::READ_MODE);
    library = adopt<TGenericContainerModel>(TMetaManager::createModelInstance(CString(T_MEDIA_LIBRARY_MODEL_NAME), false));
  }
  if (!library) return 1;
  bool found = false;
  {
    // Only the yes or no leaves this block. The read level ends with it, before firstShelf,
    // makeBook or makeShowcase open their updating levels.
    tldata::LibraryTransaction level(TDBManager::READ_MODE);
    found = findBook(library, name) != nullptr;
  }
  if (!found && make != Making::none) {
    TModelPtr<TMediaContainerModel> shelf = firstShelf(library);
    if (!shelf || !(make == Making::showcase ? tlshare::tool::makeShowcase(shelf) : makeBook(shelf, name))) {
      std::fprintf(stderr, "the book %s cannot be made\n", (LPCSTR)name);
      return 1;
    }
  }
  // This level stays open until run() returns, so the lookup and the whole export happen inside
  // it.
  tldata::LibraryTransaction level(TDBManager::READ_MODE);
  TModelPtr<TMediumModel> book = findBook(library, name);
  if (!book) {
    std::fprintf(stderr, "no book named %s\n", (LPCSTR)name);
    return 1;
  }
  // The request only points at locals of this function: the array, and through it the book held
  // above. They have to outlast the exportBooks call.
  TPtrArray models;
  models.add(static_cast<TObjectModel*>(book.operator->()));
  TExportData request;
  request.models = &models;
  request.exportType = 1;
  request.outputFormat = format;
  request.callback = &printReport;
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager("DHTML"));
  return exporter && exporter->exportBooks(&request, target) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Index of the first operand, moved past an option. With "--make zip Book out.zip" argc is 5 and
  // at becomes 2; 5 - 2 = 3 operands, so the form is argv[2], the book argv[3] and the target
  // argv[2 + 3 - 1] = argv[4].
  int at = 1;
  const std::string option = argc > 1 ? argv[1] : "";
  const Making make = option == "--make" ? Making::empty : option == "--showcase" ? Making::showcase : Making::none;
  if (make != Making::none) ++at;
  // The showcase is always the book "Showcase": its name is not given.
  const int operands = make == Making::showcase ? 2 : 3;
  // A wrong number of operands leaves the form empty, which ends in the usage text; the argv
  // accesses further down rely on that. An unknown option counts as an operand and fails the same
  // way.
  const std::string form = argc - at == operands ? argv[at] : "";
  if (form != "zip" && form != "program") {
    std::fprintf(stderr, "usage: tomelo-export [--make] zip|program BOOK TARGET\n"
                         "       tomelo-export --showcase zip|program TARGET\n");
    return 1;
  }
  const char* book = make == Making::showcase ? "Showcase" : argv[at + 1];
  const char* target = argv[at + operands - 1];
  CWinApp app("Tomelo");
  app.SetRegistryKey("Tomelo");
  // The three starts are undone in reverse order at the end of main; a new one needs its stop in
  // the mirrored place.
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  CoInitialize(nullptr);
  // The servers are registered before the first CoCreateInstance, which could not find their
  // classes otherwise.
  for (const char* server : {"TLCache.so", "TLNet.so", "TLDom.so"})
    tomelo::com::registerServerModule(programFolder() + "/" + server, true);
  int result = 1;
  usePacks();
  // The internal protocol, through which the export's view reads the cached pages.
  CComPtr<INetworkInit> network;
  // Afterwards network is either initialised or null, so the test before Uninit also tells whether
  // Init succeeded. The export is tried in both cases.
  if (FAILED(network.CoCreateInstance(CLSID_TNetworkInit)) || FAILED(network->Init())) network.Release();
  // Results up to and including E_INIT_DB_OPENED let the run go ahead; with a higher one result
  // keeps its 1 and deinitDB is not called.
  if (TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
    result = run(make, form == "zip" ? 2 : 1, book, target);
    // run() has returned, so its model pointers are gone before the models are cleaned up, and
    // that happens while the database is still open.
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
  }
  if (network) network->Uninit();
  // Released by hand because the pointer's destructor would run only at the end of main, after
  // CoUninitialize.
  network.Release();
  TPreferences::Purge();
  CoUninitialize();
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  return result;
}
