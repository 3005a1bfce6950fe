// What the tests of the library steps share: the program's libraries started as a start starts them, the shipped packs, readers of a library.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/process_support.h"
#include "Main/TGlobalsLibrary.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "tests/Main/MainTestSupport.h"

namespace tomelo::test {

// The program's libraries started and stopped around each test, the program folder the build's bin (so
// that its servers register and load), and the shipped packs in folders of the test's own.
class LibraryStart : public MainStart {
 protected:
  LibraryStart() {
    setenv("TOMELO_PROGRAM_DIR", binDir().c_str(), 1);
    vltcorepr_start();
    VLMFC_start();
    TLCommonStart();
    TLDataStart();
    CoInitialize(nullptr);
    allShipped();
    // Each test has a library and registrations of its own, also when the tests share one process.
    TPreferences("Databases").SetString("AbsolutePath", CString(makeTempDir("library").c_str()));
    TRegKey program;
    if (program.Open(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo", KEY_ALL_ACCESS) == ERROR_SUCCESS)
      program.RecurseDeleteKey("Register");
  }
  ~LibraryStart() override {
    TContextModel::exitGlobalContext();
    TGlobals::exitGlobalListeners();
    TGlobals::exitNetwork();
    TGlobalsDB::deinitDB();
    TGlobals::freeResourceLibraries();
    CoUninitialize();
    // The preferences a start writes go, so that later tests of the process find none.
    TRegKey software;
    if (software.Open(HKEY_CURRENT_USER, "Software\\Tomelo", KEY_ALL_ACCESS) == ERROR_SUCCESS)
      software.RecurseDeleteKey("Tomelo");
    TPreferences::Purge();
    TLDataStop();
    TLCommonStop();
    VLMFC_stop();
    vltcorepr_stop();
    unsetenv("TOMELO_PROGRAM_DIR");
  }

  // The languages loaded and the chapter controller registered: what the library steps need of the start.
  static void languagesAndControllers() {
    TGlobals::initDefaultPreferences();
    ASSERT_TRUE(TGlobals::initLanguage());
    ASSERT_EQ(tomelo::com::registerServerModule(binDir() + "/TLControl.so", true), S_OK);
  }

  // The servers a whole start creates, registered from the build's bin: a start in a test registers the
  // servers of the test's own folder, which has none.
  static void registerServers() {
    for (const char* server : {"TLControl.so", "TLNet.so", "TLCache.so"})
      ASSERT_EQ(tomelo::com::registerServerModule(binDir() + "/" + server, true), S_OK) << server;
  }

  // A new library with its first content, as a first start leaves it.
  static void newLibrary() {
    languagesAndControllers();
    ASSERT_TRUE(TGlobals::initDb());
    ASSERT_TRUE(TGlobals::newLibrary());
    ASSERT_TRUE(TGlobals::createFirstContent());
  }

  static std::string libraryPath() {
    CString folder;
    TPreferences("Databases").GetString("AbsolutePath", folder, false);
    return std::string(folder) + "/Library.db";
  }

  static TModelPtr<TMediaLibraryModel> library() { return tomelo::main::libraryModel(); }
  static TModelPtr<TBookModel> book(int kind) { return tomelo::main::systemBook(library(), kind); }
  static TModelPtr<TPageModel> page(int kind, const char* identifier) { return tomelo::main::pageOf(book(kind), identifier); }

  // The titles and identifiers of a chapter's entries, "title/identifier" each.
  static std::vector<std::string> entries(TChapterModel* chapter) {
    std::vector<std::string> out;
    TModelIterator* pages = chapter->getPages();
    while (pages && pages->hasMoreElements()) {
      TModelPtr<TObjectModel> entry;
      entry.Attach(pages->nextElement());
      auto* p = static_cast<TPageModel*>(static_cast<TObjectModel*>(entry));
      out.push_back(std::string(p->getTitle()) + "/" + std::string(p->getIdentifier()));
    }
    delete pages;
    return out;
  }
  static std::vector<std::string> summaryEntries(int kind) {
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book(kind)->getSummary());
    return entries(summary);
  }

  static LONG behaviourOf(TObjectModel* model) {
    TModelPtr<TPropertyObjectModel> defaults;
    defaults.Attach(model->getDefaultProperty(false));
    LONG value = -1;
    if (defaults) defaults->getLong("Behaviour", value);
    return value;
  }
  static std::string urlOf(TPageModel* p) {
    TModelPtr<TContentModel> content;
    content.Attach(p->getContent());
    return content ? std::string(content->getUrl()) : "<none>";
  }
  static std::string stringField(TObjectModel* model, const char* object, const char* field) {
    TModelPtr<TPropertyObjectModel> property;
    property.Attach(model->getProperty(object));
    CString value = "<none>";
    if (property) property->getString(field, value);
    return std::string(value);
  }
};

}  // namespace tomelo::test
