// The objects that named roots hold (contents bag, media library, shell-links store): made once, found again after a reopen and in another process.
#include <gtest/gtest.h>

#include <filesystem>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TMediumShellLinkModel.h"
#include "Data/Models/TModelIterator.h"
#include "Engine/vl_database.h"
#include "tests/Data/Models/NodeSession.h"

namespace {

// Requests the models behind named database roots and checks that the stored object is made on the
// first request and found again afterwards, by a second request, after a reopen and from another
// process. kRoots ties each model name to its root name and stored class; tests loop over it or
// pick entries by position. fill leaves something to recognise and expectFilled looks for it, with
// the library closed and opened between the two. Closing follows a fixed order: TMetaManager is
// cleaned first, then the database is shut down.
struct Root {
  const char* modelName;
  const char* rootName;
  const char* className;
};

// The order matters: fill and expectFilled use positions 0, 1 and 2 and cast the result to the
// matching model type without a check.
const Root kRoots[] = {
    {T_CONTENTS_BAG_MODEL_NAME, "ContentsBag Root", "TContentsBag"},
    {T_MEDIA_LIBRARY_MODEL_NAME, "MediaLibrary Root", "TMediaLibrary"},
    {T_MEDIUM_SHELL_LINKS_STORE_MODEL_NAME, "MediumShellLinksStore Root", "TMediumShellLinksStore"},
};

constexpr char kUrl[] = "pelinor:(id=9)http://h/kept.htm";
// Environment variable through which the parent process hands the path of its library file to the
// child.
constexpr char kLibraryVariable[] = "TLDATA_ROOTS_LIBRARY";

class RootModelTest : public tldata::test::NodeSession {
 protected:
  // Gives null when no root has this name. The pointer is used after the transaction has ended, so
  // callers only compare it and never read through it.
  void* rootObject(const char* name) {
    library_->beginTransaction(TDBManager::READ_MODE);
    void* object = library_->findRoot(name);
    library_->commitTransaction();
    return object;
  }
  // With false the manager returns the object held by the root, making it if needed; with true it
  // makes one outside the root. The caller must take over the returned pointer.
  TObjectModel* rooted(const Root& root) { return TMetaManager::createModelInstance(root.modelName, false); }

  // Closes the library and opens it again, as at the next start of the program.
  void reopen() {
    // Handles still held by a test would outlive the library here, so callers let them go out of
    // scope first. library_ is fetched anew because the old manager belongs to the closed
    // database.
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
    library_ = TGlobalsDB::getLibraryDBManager();
  }

  // One thing in each root, to be found again.
  void fill() {
    TModelPtr<TContentsBagModel> bag;
    bag.Attach(static_cast<TContentsBagModel*>(rooted(kRoots[0])));
    TModelPtr<TContentModel> content;
    // Makes the content for this address; expectFilled uses findContent, which must find it
    // already stored.
    content.Attach(bag->getContentForUrl(kUrl));
    TModelPtr<TMediumShellLinksStoreModel> store;
    store.Attach(static_cast<TMediumShellLinksStoreModel*>(rooted(kRoots[2])));
    TModelPtr<TMediumShellLinkModel> link;
    link.Attach(newModel<TMediumShellLinkModel>(T_MEDIUM_SHELL_LINK_MODEL_NAME));
    store->addLink(link);
    TModelPtr<TMediaLibraryModel> library;
    library.Attach(static_cast<TMediaLibraryModel*>(rooted(kRoots[1])));
    library->getDBObject();
  }

  // What fill left, each root once.
  void expectFilled() {
    for (const Root& root : kRoots) EXPECT_EQ(libraryObjects(root.className), 1) << root.className;
    TModelPtr<TContentsBagModel> bag;
    bag.Attach(static_cast<TContentsBagModel*>(rooted(kRoots[0])));
    // A failed ASSERT in a helper leaves only the helper, which here keeps the following lines
    // from using a null handle.
    ASSERT_TRUE(bag);
    TModelPtr<TContentModel> content;
    content.Attach(bag->findContent(kUrl));
    EXPECT_TRUE(content);
    TModelPtr<TMediaLibraryModel> library;
    library.Attach(static_cast<TMediaLibraryModel*>(rooted(kRoots[1])));
    ASSERT_TRUE(library);
    TModelPtr<TMediumModel> catalog;
    catalog.Attach(library->getSystemBook(TMediaLibraryModel::CATALOG_BOOK));
    EXPECT_TRUE(catalog);
    TModelPtr<TMediumShellLinksStoreModel> store;
    store.Attach(static_cast<TMediumShellLinksStoreModel*>(rooted(kRoots[2])));
    ASSERT_TRUE(store);
    std::unique_ptr<TModelIterator> links(store->getLinks());
    ASSERT_TRUE(links);
    TModelPtr<TObjectModel> link;
    link.Attach(links->nextElement());
    EXPECT_TRUE(link);
    // Exactly one link: the first step gave one and nothing follows.
    EXPECT_FALSE(links->hasMoreElements());
    // Counted a second time because the lookups above would have raised the number if they had
    // made an object instead of finding it.
    for (const Root& root : kRoots) EXPECT_EQ(libraryObjects(root.className), 1) << "nothing made: " << root.className;
  }
};

TEST_F(RootModelTest, ARootIsMadeOnceAndFoundAgainAfterAReopen) {
  for (const Root& root : kRoots) {
    EXPECT_EQ(rootObject(root.rootName), nullptr) << root.rootName;
    TModelPtr<TObjectModel> first, second;
    first.Attach(rooted(root));
    second.Attach(rooted(root));
    ASSERT_TRUE(first) << root.modelName;
    // The casts compare the model pointers themselves: both requests return one model.
    EXPECT_EQ(static_cast<TObjectModel*>(first), static_cast<TObjectModel*>(second));
    EXPECT_EQ(first->getModelName(), root.modelName);
    EXPECT_EQ(rootObject(root.rootName), static_cast<void*>(first->getDBObject()));
  }
  // The handles of the loop are gone by now, and those in fill go when it returns, so none is left
  // when the library closes.
  fill();
  reopen();
  expectFilled();
}

TEST_F(RootModelTest, ANewObjectStaysOutsideTheRoot) {
  for (const Root& root : kRoots) {
    TModelPtr<TObjectModel> rootedModel, unrooted;
    rootedModel.Attach(rooted(root));
    unrooted.Attach(TMetaManager::createModelInstance(root.modelName, true));
    ASSERT_TRUE(unrooted) << root.modelName;
    EXPECT_NE(static_cast<TObjectModel*>(unrooted), static_cast<TObjectModel*>(rootedModel));
    // One object held by the root and one outside it.
    EXPECT_EQ(libraryObjects(root.className), 2) << root.className;
    EXPECT_EQ(rootObject(root.rootName), static_cast<void*>(rootedModel->getDBObject()));
    // Destroying the unrooted one leaves the root and its object alone.
    unrooted->destroy();
    // The handle has to go as well before the count can drop back to 1.
    unrooted.Release();
    EXPECT_EQ(rootObject(root.rootName), static_cast<void*>(rootedModel->getDBObject())) << root.rootName;
    EXPECT_EQ(libraryObjects(root.className), 1) << root.className;
  }
}

TEST_F(RootModelTest, AnotherProcessFindsTheRoots) {
  fill();
  library_->beginTransaction(TDBManager::READ_MODE);
  // Copied into a string, as the path is needed after the library is closed.
  const std::string path = library_->getDatabase()->get_pathname();
  library_->commitTransaction();
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();
  // The text must match the name of the test below. Its DISABLED_ prefix keeps that test out of
  // ordinary runs, where the variable would not be set; a result of 0 means that the child passed.
  EXPECT_EQ(vl_vlt::test::run_child_test("RootModelTest.DISABLED_FindsTheRootsOfAnotherProcess",
                                         {std::string(kLibraryVariable) + "=" + path}),
            0);
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
}

// Run by the test above in a process of its own: its library is replaced by the one the
// other process filled.
TEST_F(RootModelTest, DISABLED_FindsTheRootsOfAnotherProcess) {
  const char* filled = std::getenv(kLibraryVariable);
  ASSERT_NE(filled, nullptr);
  library_->beginTransaction(TDBManager::READ_MODE);
  const std::string own = library_->getDatabase()->get_pathname();
  library_->commitTransaction();
  TMetaManager::cleanAll();
  TGlobalsDB::deinitDB();
  // The child's own library must be closed before its file is replaced. Without overwrite_existing
  // the copy would fail, since the session has already made a file there.
  std::filesystem::copy_file(filled, own, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  library_ = TGlobalsDB::getLibraryDBManager();
  expectFilled();
}

}  // namespace
