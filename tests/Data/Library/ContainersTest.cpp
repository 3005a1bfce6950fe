// Containers and the library with its system books, media by location and key, the context object, shell links.
#include "Data/TBook.h"
#include "Data/TContextObject.h"
#include "Data/TMediaLibrary.h"
#include "Data/TMediumShellLink.h"
#include "Data/TPropertyObject.h"
#include "tests/Data/Library/LibrarySession.h"

using tldata::test::drain;
using tldata::test::LibrarySession;

namespace {

// Checks the containers of media, the library with its two shelves, the context object and the
// store of shell links. The tests build objects with make(), change them, then read back order,
// keys, locations and parents. medium() gives a medium with just a location, shelfWith() puts
// several on a shelf without keys, and locationOf() turns a missing medium into -99 so that the
// tables of cases can state "none". Destroying a shelf or a link store leaves what it listed
// alive, while the library takes its own two shelves with it.
class Containers : public LibrarySession {
 protected:
  TBookAlias* medium(float location) {
    auto* m = make<TBookAlias>();
    m->setLocation(location);
    return m;
  }
  TMediaShelf* shelfWith(std::initializer_list<float> locations) {
    auto* shelf = make<TMediaShelf>();
    for (float l : locations) shelf->addMedium(medium(l), "");
    return shelf;
  }
  static float locationOf(TMedium* m) { return m ? m->getLocation() : -99.0f; }
};

TEST_F(Containers, NewContainers) {
  auto* box = make<TMediaCase>();
  // A new case reports 555 until addContainer() gives it a location; ChildContainersByLocation
  // sees that become 0.
  EXPECT_EQ(box->getLocation(), 555);
  EXPECT_STREQ(box->getName(), "");
  EXPECT_EQ(box->getParent(), nullptr);
  EXPECT_EQ(box->getContainerCount(), 0);
  EXPECT_TRUE(drain(box->getContainers()).empty());
  auto* shelf = make<TMediaShelf>();
  EXPECT_EQ(shelf->getColor(), 7);
  EXPECT_EQ(shelf->getMediumCount(), 0);
  EXPECT_EQ(shelf->getMediumAt(0), nullptr);
  EXPECT_EQ(shelf->findMediumByKey("x"), nullptr);
}

TEST_F(Containers, TheLibraryIsMadeWithItsSystemBooks) {
  auto* library = make<TMediaLibrary>();
  EXPECT_EQ(library->getContainerCount(), 0);
  EXPECT_TRUE(library->isKindOf("TGenericContainer"));
  EXPECT_FALSE(library->isKindOf("TMediaContainer"));
  TMediaShelf* system = library->getSystemShelf();
  ASSERT_NE(system, nullptr);
  // Asserted rather than expected, because the loop below reads positions 0 to 2 and would
  // otherwise work on missing books.
  ASSERT_EQ(system->getMediumCount(), 3);
  const char* keys[] = {"Surf Book", "Catalog Book", "Preference Book"};
  for (int i = 0; i < 3; ++i) {
    TMedium* book = system->getMediumAt(i);
    EXPECT_EQ(system->findMediumByKey(keys[i]), book) << keys[i];
    ASSERT_TRUE(book && book->isKindOf("TBook")) << keys[i];
    EXPECT_EQ(book->getParent(), system);
    bool systemBook = false;
    // getBool() tells whether the field exists and fills systemBook, so its result and the flag
    // must both be true.
    EXPECT_TRUE(book->createDefaultProperty()->getBool("SystemBook", systemBook) && systemBook) << keys[i];
  }
  ASSERT_NE(library->getUserShelf(), nullptr);
  EXPECT_EQ(library->getUserShelf()->getMediumCount(), 0);

  // The library takes its shelves with it, not their books.
  TMedium* surf = system->getMediumAt(0);
  // The two shelves that go are the system shelf and the user shelf, hence -2.
  EXPECT_EQ(madeOf("TMediaShelf", [&] { DB_DESTROY_OBJECT(library); }), -2);
  EXPECT_TRUE(isLiveDBObject(surf));
}

TEST_F(Containers, ChildContainersByLocation) {
  auto* library = make<TMediaLibrary>();
  auto* first = make<TMediaCase>();
  auto* second = make<TMediaCase>();
  auto* third = make<TMediaCase>();
  // addContainer() returns the container already found at that location, or null if the place was
  // free. The new one is added either way.
  EXPECT_EQ(library->addContainer(first, 0), nullptr);
  EXPECT_EQ(library->addContainer(nullptr, 1), nullptr);
  EXPECT_EQ(library->addContainer(second, 0), first);  // the earlier one stays the one found
  EXPECT_EQ(library->addContainer(third, 1), nullptr);
  // The add itself wrote the location 0 here.
  EXPECT_EQ(second->getLocation(), 0);
  EXPECT_EQ(second->getParent(), nullptr);  // the container model sets parents
  EXPECT_EQ(library->getContainerAt(0), first);
  EXPECT_EQ(library->getContainerCount(), 3);

  // Only the first container found at location 0 goes. The second one there then becomes the one
  // found, and the rest keep their order.
  library->removeContainerAt(0);
  EXPECT_EQ(drain<TGenericContainer>(library->getContainers()), (std::vector<TGenericContainer*>{second, third}));
  // Nothing is at location 7, so the call leaves the count at 2.
  library->removeContainerAt(7);
  EXPECT_EQ(library->getContainerCount(), 2);
  EXPECT_EQ(first->getLocation(), 0);
  EXPECT_EQ(library->getContainerAt(0), second);
}

// The nearest medium wins, and on a tie the one added first: 4 and 6 are both 1 away from 5, so
// the order of adding decides. There is also a limit to the distance: 1 away is still found, but 7
// and 3, each 2 away from 5, give none. Negative locations work alike: from -0.6, -1 is 0.4 away
// and 0.5 is 1.1 away.
TEST_F(Containers, MediaClosestToALocation) {
  struct Case {
    std::initializer_list<float> media;
    float asked;
    float found;  // -99: none
  } cases[] = {
      {{4.0f, 6.0f}, 5.0f, 4.0f},       {{6.0f, 4.0f}, 5.0f, 6.0f}, {{7.0f, 3.0f}, 5.0f, -99.0f},
      {{3.5f, 5.0f, 5.0f}, 5.0f, 5.0f}, {{}, 1.0f, -99.0f},         {{-1.0f, 0.5f}, -0.6f, -1.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locationOf(shelfWith(c.media)->getMediumClosestTo(c.asked)), c.found) << c.asked;
}

// The sign of the tolerance does not matter and its bounds are included: with -0.5 around 5, both
// 4.5 and 5.5 are found, 5.6 is not. The first medium within reach is taken, not the nearest, so
// 5.2 wins over 4.9. A tolerance of 0 asks for the exact location.
TEST_F(Containers, MediaWithinATolerance) {
  struct Case {
    std::initializer_list<float> media;
    float tolerance;
    float found;
  } cases[] = {
      {{4.5f}, -0.5f, 4.5f},      {{5.5f}, -0.5f, 5.5f}, {{5.6f}, -0.5f, -99.0f},
      {{5.2f, 4.9f}, 0.5f, 5.2f}, {{5.0f}, 0.0f, 5.0f},  {{4.9f}, 0.0f, -99.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locationOf(shelfWith(c.media)->getMediumAtLocation(5.0f, c.tolerance)), c.found);
}

TEST_F(Containers, RemovalsAndTheParentOfWhatIsRemoved) {
  TMediaShelf* shelf = shelfWith({1.0f, 2.0f, 3.0f, 4.0f});
  TMedium* m1 = shelf->getMediumAt(0);
  TMedium* m3 = shelf->getMediumAt(2);
  // The medium at 3.0 is 0.2 away from 3.2 and so within 0.25. Asked again, the nearest one left
  // is 4.0, 0.8 away, and nothing is removed.
  EXPECT_EQ(shelf->removeMediumAt(3.2f, 0.25f), m3);
  // Removing by location leaves the parent pointer as it was; only removeMedium() with true,
  // below, clears it.
  EXPECT_EQ(m3->getParent(), shelf);
  EXPECT_EQ(shelf->removeMediumAt(3.2f, 0.25f), nullptr);
  TMedium* m4 = shelf->removeMediumClosestTo(4.5f);
  EXPECT_EQ(locationOf(m4), 4.0f);
  EXPECT_EQ(m4->getParent(), shelf);
  EXPECT_EQ(shelf->removeMedium(m1, true), m1);
  EXPECT_EQ(m1->getParent(), nullptr);
  EXPECT_EQ(shelf->removeMedium(nullptr, true), nullptr);
  EXPECT_EQ(shelf->getMediumCount(), 1);
  // Only the medium at 2.0 is left, at position 0. Positions before the start or past the end give
  // null.
  EXPECT_EQ(shelf->getMediumAt(-1), nullptr);
  EXPECT_EQ(shelf->getMediumAt(1), nullptr);
}

TEST_F(Containers, AddingMovesAMediumWithItsKey) {
  auto* left = make<TMediaShelf>();
  auto* right = make<TMediaShelf>();
  TMedium* a = medium(1.0f);
  TMedium* b = medium(2.0f);
  left->addMedium(a, "a");
  left->addMedium(b, "b");
  // Adding to another container takes the medium out of its former one, together with the key it
  // had there.
  right->addMedium(a, "moved");
  EXPECT_EQ(a->getParent(), right);
  EXPECT_EQ(left->findMediumByKey("a"), nullptr);
  EXPECT_EQ(left->getMediumCount(), 1);
  EXPECT_EQ(right->findMediumByKey("moved"), a);

  // Again to the same container: to the end of the array, its old key dropped.
  right->addMedium(b, "");
  right->addMedium(a, "");
  EXPECT_EQ(drain<TMedium>(right->getMediums()), (std::vector<TMedium*>{b, a}));
  EXPECT_EQ(right->findMediumByKey("moved"), nullptr);
  EXPECT_EQ(right->findMediumByKey(""), nullptr);
  // A null medium is ignored, and its key is not recorded either.
  left->addMedium(nullptr, "x");
  EXPECT_EQ(left->findMediumByKey("x"), nullptr);

  // A key names one medium: a second keyed add takes the key over.
  left->addMedium(a, "k");
  // The medium a loses only its key to b and stays on the shelf, so the count is 2.
  left->addMedium(b, "k");
  EXPECT_EQ(left->findMediumByKey("k"), b);
  EXPECT_EQ(left->getMediumCount(), 2);
}

// The hash table of keys is made by the first keyed add and destroyed with the last key, so a
// shelf whose media have no keys carries none.
TEST_F(Containers, TheKeyMapLivesExactlyWhileAKeyIsRecorded) {
  auto* shelf = make<TMediaShelf>();
  TMedium* plain = medium(1.0f);
  TMedium* keyed = medium(2.0f);
  const char* map = "TDBStringToPtrHashTable";
  EXPECT_EQ(madeOf(map, [&] { shelf->addMedium(plain, ""); }), 0);
  EXPECT_EQ(madeOf(map, [&] { shelf->addMedium(keyed, "k"); }), 1);
  // With false the medium keeps its parent pointer although the shelf no longer lists it. The
  // keyed add below must cope with a medium in that state.
  EXPECT_EQ(madeOf(map, [&] { shelf->removeMedium(keyed, false); }), -1);
  EXPECT_EQ(keyed->getParent(), shelf);
  EXPECT_EQ(shelf->findMediumByKey("k"), nullptr);
  EXPECT_EQ(madeOf(map, [&] { shelf->addMedium(keyed, "again"); }), 1);
  EXPECT_EQ(shelf->findMediumByKey("again"), keyed);
}

TEST_F(Containers, DestroyingAShelfLeavesItsBooks) {
  auto* shelf = make<TMediaShelf>();
  auto* book = make<TBook>();
  shelf->addMedium(book, "k");
  DB_DESTROY_OBJECT(shelf);
  EXPECT_TRUE(isLiveDBObject(book));
  // Destroying the shelf does not reset the book's parent. The casts compare plain addresses and
  // do not touch the destroyed shelf.
  EXPECT_EQ(static_cast<void*>(book->getParent()), static_cast<void*>(shelf));

  // Its former parent is gone, so moving the book asks nothing of it.
  auto* other = make<TMediaShelf>();
  other->addMedium(book, "k");
  EXPECT_EQ(book->getParent(), other);
  EXPECT_EQ(other->findMediumByKey("k"), book);
}

TEST_F(Containers, ContextObject) {
  auto* context = make<TContextObject>();
  EXPECT_EQ(context->getViewMode(), 1);
  EXPECT_EQ(context->getBookCase(), 0);
  EXPECT_FALSE(context->isOnline());
  EXPECT_FALSE(context->isWizardMode());
  EXPECT_EQ(context->getBook(), nullptr);
  TPropertyObject* defaults = context->getProperty("DEFAULT_PROPERTY");
  ASSERT_NE(defaults, nullptr);
  // The first pair is written out in full because the list takes its element type from it; the
  // others are plain braces.
  for (auto [field, expected] :
       {std::pair<const char*, LONG>{"Sticker_Color", 1}, {"Highlighter_Color", 1}, {"Panel_Page", 0}}) {
    // Starts at a value that none of the fields is expected to have, so a read that fills nothing
    // shows up.
    LONG value = -1;
    EXPECT_TRUE(defaults->getLong(field, value)) << field;
    EXPECT_EQ(value, expected) << field;
  }
  // The mode is stored as given, without a range check.
  for (int mode : {0, -5, 1 << 30}) {
    context->setViewMode(mode);
    EXPECT_EQ(context->getViewMode(), mode);
  }
  auto* book = make<TBook>();
  context->setBook(book);
  context->setBookCase(-2);
  context->setOnline(true);
  context->setWizardMode(true);
  EXPECT_EQ(context->getBook(), book);
  EXPECT_EQ(context->getBookCase(), -2);
  EXPECT_TRUE(context->isOnline());
  EXPECT_TRUE(context->isWizardMode());
}

TEST_F(Containers, ShellLinkStore) {
  auto* store = make<TMediumShellLinksStore>();
  // A new store already gives an iterator, an empty one and not null. The caller owns the
  // iterator.
  std::unique_ptr<TDBPtrArrayIterator> empty(store->getLinks());
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->hasMoreElements());

  auto* link = make<TMediumShellLink>();
  auto* other = make<TMediumShellLink>();
  EXPECT_EQ(link->getMedium(), nullptr);
  auto* book = make<TBook>();
  link->setMedium(book);
  EXPECT_EQ(link->getMedium(), book);
  // A link is listed once however often it is added. Null links, and removing a link that is not
  // listed, change nothing.
  store->addLink(link);
  store->addLink(link);
  store->addLink(nullptr);
  store->removeLink(other);
  store->removeLink(nullptr);
  EXPECT_EQ(drain<TMediumShellLink>(store->getLinks()), (std::vector<TMediumShellLink*>{link}));
  store->addLink(other);
  store->removeLink(link);
  EXPECT_EQ(drain<TMediumShellLink>(store->getLinks()), (std::vector<TMediumShellLink*>{other}));
  EXPECT_TRUE(isLiveDBObject(link));
  // The store lists its links without owning them, so the link still in it survives.
  DB_DESTROY_OBJECT(store);
  EXPECT_TRUE(isLiveDBObject(other));
  EXPECT_EQ(other->getMedium(), nullptr);
}

}  // namespace
