// A library built through models only, its events, and the same structure read back by a second process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TAnnotationsBagModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/Engine/EngineSession.h"

namespace {

using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;

// The folders the library and the preferences live in, handed to the second process.
const char* const kHomeVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TOMELO_HOME"};
// The parent's folders travel under prefixed names, HOME as BOOKS_PARENT_HOME for instance. The
// reader's constructor copies them back over the plain names, replacing whatever the child process
// started with.
const std::string kParentPrefix = "BOOKS_PARENT_";

// The name picks the model that is made and the template argument picks the pointer type, so the
// two must agree. A failure is recorded with EXPECT, which does not stop the test.
template <class Model>
TModelPtr<Model> make(const char* modelName, bool createNew = true) {
  TModelPtr<Model> made;
  EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &made, createNew)) << modelName;
  return made;
}

// Calls visit with each model an iterator gives, then deletes the iterator.
template <class Model, class Visit>
void each(TModelIterator* models, Visit visit) {
  // Owning the iterator here deletes it even if visit throws, and a null iterator simply gives no
  // turns of the loop.
  std::unique_ptr<TModelIterator> owned(models);
  while (owned && owned->hasMoreElements()) {
    TModelPtr<Model> model;
    // Attach takes over the reference nextElement hands out, so it is dropped at the end of the
    // turn. The cast is unchecked: the caller must name a type that fits the elements, and visit
    // must not keep the raw pointer.
    model.Attach(static_cast<Model*>(owned->nextElement()));
    if (model) visit(static_cast<Model*>(model));
  }
}

// This text is compared between two processes, so print only stored values here, not addresses or
// anything else that differs from run to run.
void dumpBook(std::ostream& out, TBookModel* book) {
  TModelPtr<TPropertyObjectModel> defaults;
  // Without a default property the id stays empty and the line is still written.
  defaults.Attach(book->getDefaultProperty(false));
  CString id;
  if (defaults) defaults->getString(TBookModel::kBookIdField, id);
  out << "   book '" << book->getName() << "' id " << id << " writable " << book->isWritable() << " before summary "
      << book->getPagesBeforeSummaryCount() << "\n";
  // Positions count from 1 and the last one equals the page count. In the test's book Norway
  // stands at 5, behind Italy, Rome, Venice and one page ahead of them.
  for (int position = 1; position <= book->getPageCount(); ++position) {
    TModelPtr<TPageModel> page;
    page.Attach(book->getPageAt(position));
    out << "    " << position << " " << page->getModelName() << " " << page->getNumber().toString() << " '"
        << page->getTitle() << "'";
    // Annotations go on their page's own line, so a search can tie the sticker to Venice.
    each<TAnnotationModel>(page->getAnnotations(), [&](TAnnotationModel* annotation) {
      out << " [" << annotation->getModelName() << " '" << annotation->getTextContent() << "']";
    });
    out << "\n";
  }
}

// Everything a reader of the library sees through the models, as text.
std::string dumpLibrary() {
  std::ostringstream out;
  auto library = make<TMediaLibraryModel>(T_MEDIA_LIBRARY_MODEL_NAME, false);
  out << "system books:";
  // Kind 3 has no book, so the loop runs one past the last kind on purpose and prints "-" for it.
  for (int kind = 0; kind <= 3; ++kind) {
    TModelPtr<TMediumModel> book;
    book.Attach(library->getSystemBook(kind));
    out << " " << (book ? std::string(book->getModelName()) : "-");
  }
  out << "\n";
  // The walk goes from the library's containers to their shelves and on to the media, with one
  // more space of indent at each level down to the book line.
  each<TGenericContainerModel>(library->getContainers(), [&](TGenericContainerModel* box) {
    out << " case '" << box->getName() << "' at " << box->getLocation() << "\n";
    each<TMediaShelfModel>(box->getContainers(), [&](TMediaShelfModel* shelf) {
      out << "  shelf '" << shelf->getName() << "' at " << shelf->getLocation() << "\n";
      each<TMediumModel>(shelf->getMediums(), [&](TMediumModel* medium) {
        // The check guards the cast to TBookModel; media of another kind are left out of the dump.
        if (medium->isKindOf(T_BOOK_MODEL_NAME)) dumpBook(out, static_cast<TBookModel*>(medium));
      });
    });
  });
  auto bag = make<TAnnotationsBagModel>(T_ANNOTATIONS_BAG_MODEL_NAME, false);
  out << "annotations " << bag->getAnnotationCount() << "\n";
  return out.str();
}

class LibraryThroughModels : public tldata::test::ModelSession {};

// Builds the tree, checks its events, dumps it, closes the database, lets a child process dump the
// same library to a file and compares the two texts.
TEST_F(LibraryThroughModels, BuiltThroughModelsAndReadBackByASecondProcess) {
  auto library = make<TMediaLibraryModel>(T_MEDIA_LIBRARY_MODEL_NAME, false);
  auto box = make<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
  box->setName("Travel");
  auto shelf = make<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
  shelf->setName("Europe");
  auto book = make<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Journeys");

  // The book's recorder is added without a property name and so hears more than the test compares;
  // the other three listen to one property each.
  RecorderHandle onLibrary, onShelf, onBook, onPage;
  library->addPropertyChangeListener(onLibrary.get(), TGenericContainerModel::T_ADD_CONTAINER_PROPERTY);
  shelf->addPropertyChangeListener(onShelf.get(), TMediaContainerModel::T_ADD_MEDIUM_PROPERTY);
  book->addPropertyChangeListener(onBook.get());

  library->addContainer(box, 1);
  box->addContainer(shelf, 1);
  shelf->addMedium(book);
  TModelPtr<TSummaryModel> summary;
  summary.Attach(book->getSummary());
  auto italy = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
  italy->setTitle("Italy");
  summary->addPage(italy);
  auto rome = make<TPageModel>(T_PAGE_MODEL_NAME);
  rome->setTitle("Rome");
  auto venice = make<TPageModel>(T_PAGE_MODEL_NAME);
  venice->setTitle("Venice");
  // Italy is already in the summary, so the book announces Rome and Venice one by one as they are
  // added.
  italy->addPage(rome);
  italy->addPage(venice);
  auto norway = make<TChapterModel>(T_CHAPTER_MODEL_NAME);
  norway->setTitle("Norway");
  auto oslo = make<TPageModel>(T_PAGE_MODEL_NAME);
  oslo->setTitle("Oslo");
  // Norway gets Oslo before it joins the summary, so the book announces Norway's insertion and
  // none for Oslo.
  norway->addPage(oslo);
  summary->addPage(norway);
  auto sticker = make<TStickerModel>(T_STICKER_MODEL_NAME);
  sticker->setTextContent("gondolas at dawn");
  venice->addPropertyChangeListener(onPage.get(), TPageModel::T_ADD_ANNOTATION_PROPERTY);
  venice->addAnnotation(sticker);

  EXPECT_EQ(onLibrary->events, (std::vector<RecordedEvent>{objectEvent(
                                   TGenericContainerModel::T_ADD_CONTAINER_PROPERTY, library, nullptr, box)}));
  EXPECT_EQ(onShelf->events,
            (std::vector<RecordedEvent>{objectEvent(TMediaContainerModel::T_ADD_MEDIUM_PROPERTY, shelf, nullptr, book)}));
  constexpr auto kInsert = TBookModel::T_INSERT_PAGE_PROPERTY;
  // Keeps just page insertions and parent changes, in the order they came, and drops the book's
  // other events.
  std::vector<RecordedEvent> bookEvents;
  for (const RecordedEvent& e : onBook->events)
    if (e.name == kInsert || e.name == TMediumModel::T_NEW_PARENT_PROPERTY) bookEvents.push_back(e);
  const std::vector<RecordedEvent> expectedBook = {
      objectEvent(TMediumModel::T_NEW_PARENT_PROPERTY, book, nullptr, shelf),
      objectEvent(kInsert, book, nullptr, italy), objectEvent(kInsert, book, nullptr, rome),
      objectEvent(kInsert, book, nullptr, venice), objectEvent(kInsert, book, nullptr, norway)};
  EXPECT_EQ(bookEvents, expectedBook);
  EXPECT_EQ(onPage->events,
            (std::vector<RecordedEvent>{objectEvent(TPageModel::T_ADD_ANNOTATION_PROPERTY, venice, nullptr, sticker)}));
  // Listeners come off under the same property name they were added with, while the models are
  // still held.
  library->removePropertyChangeListener(onLibrary.get(), TGenericContainerModel::T_ADD_CONTAINER_PROPERTY);
  shelf->removePropertyChangeListener(onShelf.get(), TMediaContainerModel::T_ADD_MEDIUM_PROPERTY);
  book->removePropertyChangeListener(onBook.get());
  venice->removePropertyChangeListener(onPage.get(), TPageModel::T_ADD_ANNOTATION_PROPERTY);

  // The reference text has to be taken before the models are released and the database is closed.
  const std::string expected = dumpLibrary();
  // These searches prove that the dump has real content; otherwise two equally empty dumps would
  // pass the comparison further down.
  EXPECT_NE(expected.find("Venice' [TStickerModel 'gondolas at dawn']"), std::string::npos) << expected;
  EXPECT_NE(expected.find("5 TChapterModel II 'Norway'"), std::string::npos) << expected;
  EXPECT_NE(expected.find("'Journeys' id {"), std::string::npos) << expected;
  EXPECT_NE(expected.find("system books: TBookModel TBookModel TBookModel -"), std::string::npos) << expected;

  // The test's model pointers are dropped before cleanAll and deinitDB, so none of them outlives
  // the open database.
  library.Release(), box.Release(), shelf.Release(), book.Release(), summary.Release(), italy.Release();
  rome.Release(), venice.Release(), norway.Release(), oslo.Release(), sticker.Release();
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();

  const std::string dumpPath = std::string(std::getenv("TOMELO_HOME")) + "/library.dump";
  std::vector<std::string> settings = {"BOOKS_LIBRARY_DUMP=" + dumpPath};
  // Gives settings such as BOOKS_PARENT_HOME=<folder>. The four variables must be set in this
  // process, since getenv's result goes straight into a string.
  for (const char* name : kHomeVariables) settings.push_back(kParentPrefix + name + "=" + std::getenv(name));
  ASSERT_EQ(vl_vlt::test::run_child_test("LibraryReaderThroughModels.DISABLED_DumpsTheLibrary", settings), 0);
  std::ifstream in(dumpPath);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_EQ(read.str(), expected);

  // Opens the database again after the child is done and refreshes library_, which was obtained
  // before deinitDB.
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  library_ = TGlobalsDB::getLibraryDBManager();
}

// The second process: the parent's home, the library opened as the program opens it.
class LibraryReaderThroughModels : public tldata::test::DataSession {
 protected:
  // The folders must be in place before the application object is made and before the test body
  // calls initDB. A variable without a prefixed twin keeps its value.
  LibraryReaderThroughModels() {
    for (const char* name : kHomeVariables)
      if (const char* value = std::getenv((kParentPrefix + name).c_str())) setenv(name, value, 1);
    app_ = std::make_unique<CWinApp>("Tomelo");
    app_->SetRegistryKey("Tomelo");
  }
  // Models are cleaned before their database closes, and preferences are purged last. app_ is a
  // member, so it is destroyed after this body has run.
  ~LibraryReaderThroughModels() override {
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }
  std::unique_ptr<CWinApp> app_;
};

// GoogleTest skips tests with the DISABLED_ prefix in an ordinary run; this one is meant to be
// started by the test above, which supplies BOOKS_LIBRARY_DUMP.
TEST_F(LibraryReaderThroughModels, DISABLED_DumpsTheLibrary) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the parent reads it.
  std::ofstream(std::getenv("BOOKS_LIBRARY_DUMP")) << dumpLibrary();
}

}  // namespace
