// Shell links and their store: a link holds its medium through one registration, the store lists links and takes them with it.
#include <gtest/gtest.h>

#include "Data/Models/TMediumShellLinkModel.h"
#include "Data/Models/TModelIterator.h"
#include "tests/Data/Models/NodeSession.h"

namespace {

// The tests judge ownership by reference counts and by whether an address still belongs to a live
// model or database object.
class ShellLinkModelTest : public tldata::test::NodeSession {
 protected:
  // Gives back the reference that comes with each element, so counting leaves the links' counts as
  // they were. A null element is still counted, and a missing iterator gives 0.
  static int linkCount(TMediumShellLinksStoreModel* store) {
    std::unique_ptr<TModelIterator> links(store->getLinks());
    int count = 0;
    while (links && links->hasMoreElements()) {
      if (TObjectModel* link = links->nextElement()) link->release();
      ++count;
    }
    return count;
  }
};

TEST_F(ShellLinkModelTest, ALinkHoldsItsMediumThroughOneRegistration) {
  TModelPtr<TMediumModel> first, second;
  // Attach takes over the reference newMedium returns without adding one, so the count is 1 until
  // the link registers.
  first.Attach(newMedium());
  second.Attach(newMedium());
  TMediumShellLinkModel* link = newModel<TMediumShellLinkModel>(T_MEDIUM_SHELL_LINK_MODEL_NAME);

  link->setMedium(first);
  EXPECT_EQ(countOf(first), 2) << "the test's and the link's";
  link->setMedium(first);
  EXPECT_EQ(countOf(first), 2) << "the same medium again registers nothing more";
  TModelPtr<TMediumModel> linked;
  linked.Attach(link->getMedium());
  EXPECT_EQ(static_cast<TMediumModel*>(linked), static_cast<TMediumModel*>(first));
  // The reference from getMedium must go before the switch, or the count of the first medium would
  // stay at 2 instead of falling to 1.
  linked.Release();

  link->setMedium(second);
  EXPECT_EQ(countOf(first), 1) << "the former medium is let go";
  EXPECT_EQ(countOf(second), 2);

  // The bare address is kept because second is empty after its Release, and the validity check
  // must still be asked once the medium is gone.
  TMediumModel* held = second;
  second.Release();
  EXPECT_TRUE(TMetaManager::checkModelPointerValidity(held)) << "the link keeps it alive";
  EXPECT_EQ(link->release(), 0);
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(held)) << "and lets it go with itself";
}

TEST_F(ShellLinkModelTest, TheStoreListsLinksOnceAndTakesThemWithIt) {
  TModelPtr<TMediumShellLinksStoreModel> store;
  store.Attach(newModel<TMediumShellLinksStoreModel>(T_MEDIUM_SHELL_LINKS_STORE_MODEL_NAME, false));
  ASSERT_TRUE(store);
  TModelPtr<TMediumModel> medium;
  medium.Attach(newMedium());
  TModelPtr<TMediumShellLinkModel> kept, other;
  kept.Attach(newModel<TMediumShellLinkModel>(T_MEDIUM_SHELL_LINK_MODEL_NAME));
  other.Attach(newModel<TMediumShellLinkModel>(T_MEDIUM_SHELL_LINK_MODEL_NAME));
  other->setMedium(medium);
  store->addLink(kept);
  store->addLink(other);
  // Adding kept again must not list it twice: three calls, two links.
  store->addLink(kept);
  EXPECT_EQ(linkCount(store), 2);
  store->removeLink(kept);
  EXPECT_EQ(linkCount(store), 1);
  // The addresses are fetched while both models are held, since live() is asked about them after
  // the store is destroyed.
  TDBObject* keptObject = kept->getDBObject();
  TDBObject* otherObject = other->getDBObject();
  other.Release();

  store->destroy();
  store.Release();
  EXPECT_TRUE(live(keptObject)) << "out of the store, the link stays";
  EXPECT_FALSE(live(otherObject));
  EXPECT_TRUE(live(medium->getDBObject())) << "the media stay";
  EXPECT_EQ(countOf(medium), 1) << "the destroyed link let its medium go";
  library_->beginTransaction(TDBManager::READ_MODE);
  EXPECT_EQ(library_->findRoot("MediumShellLinksStore Root"), nullptr);
  library_->commitTransaction();
}

}  // namespace
