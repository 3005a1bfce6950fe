// Cases, shelves and the library: children at locations, media moved and taken back with their parents, colours, the system books and cascading destruction.
#include <gtest/gtest.h>

#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TModelIterator.h"
#include "tests/Data/Models/NodeSession.h"

namespace {

using tldata::test::EventLog;
using tldata::test::runSteps;
using Lines = std::vector<std::string>;

class ContainerModelTest : public tldata::test::NodeSession {
 protected:
  TMediaShelfModel* newShelf() { return keep(newModel<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME)); }
  TMediaCaseModel* newCase() { return keep(newModel<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME)); }
  // The location is set before a listener is attached or a shelf takes the medium, so it leaves no
  // line in the logs.
  TMediumModel* newMediumAt(float location) {
    TMediumModel* medium = keep(newMedium());
    medium->setLocation(location);
    return medium;
  }
  // The test holds every model it made until its end.
  template <class Model>
  Model* keep(Model* model) {
    // The smart pointer adds its own reference before the one from creation is released, so the
    // count does not touch zero in between. Afterwards held_ keeps the model alive and the raw
    // pointer stays usable for the whole test.
    held_.emplace_back(model);
    model->release();
    return model;
  }
  // The reference from getParent is dropped on return. The result is good for comparing, and stays
  // valid because something else, such as held_, still holds the parent.
  static TObjectModel* parentOf(TMediumModel* medium) {
    TModelPtr<TMediaContainerModel> parent;
    parent.Attach(medium->getParent());
    return parent;
  }

  std::vector<TModelPtr<TObjectModel>> held_;
};

// A move to another shelf announces the removal, then the addition, then the new parent. Adding to
// the shelf that already has the medium announces nothing. The flag of removeMedium decides
// whether the parent is cleared; if it was kept, putting the medium back brings no parent event.
TEST_F(ContainerModelTest, MediaMoveBetweenShelvesWithTheirParents) {
  TMediaShelfModel* a = newShelf();
  TMediaShelfModel* b = newShelf();
  TMediumModel* medium = newMediumAt(1.0f);
  EventLog log;
  log.listen(a, "A");
  log.listen(b, "B");
  log.listen(medium, "M");
  runSteps(log, {
                    {"onto A", [&] { a->addMedium(medium); },
                     {"Add Medium A: - -> M", "New Parent (Medium) M: - -> A"}},
                    {"onto A again", [&] { a->addMedium(medium); }, {}},
                    {"over to B", [&] { b->addMedium(medium); },
                     {"Remove Medium A: M -> -", "Add Medium B: - -> M", "New Parent (Medium) M: A -> B"}},
                    {"off B, keeping the parent", [&] { EXPECT_TRUE(b->removeMedium(medium, false)); },
                     {"Remove Medium B: M -> -"}},
                    {"back onto B, its parent still", [&] { b->addMedium(medium); }, {"Add Medium B: - -> M"}},
                    {"off B, clearing", [&] { EXPECT_TRUE(b->removeMedium(medium, true)); },
                     {"Remove Medium B: M -> -", "New Parent (Medium) M: B -> -"}},
                });
  // The last step cleared the parent, and neither shelf counts the medium any longer.
  EXPECT_EQ(parentOf(medium), nullptr);
  EXPECT_EQ(a->getMediumCount(), 0);
  EXPECT_EQ(b->getMediumCount(), 0);
}

TEST_F(ContainerModelTest, MediaAreTakenBackByLocation) {
  TMediaShelfModel* shelf = newShelf();
  TMediumModel* near = newMediumAt(1.0f);
  TMediumModel* far = newMediumAt(5.0f);
  shelf->addMedium(near);
  shelf->addMedium(far);
  EventLog log;
  log.listen(shelf, "S");
  log.label(near, "near");
  log.label(far, "far");

  // The rows run in order and depend on each other. 3.0 with 0.5 covers 2.5 to 3.5 and misses the
  // media at 1.0 and 5.0. 5.2 with -0.5 still takes the one at 5.0, 0.2 away, so the tolerance's
  // sign does not matter. That leaves the medium at 1.0 for the third row and nothing for the
  // fourth. A miss is announced too, as "- -> -".
  struct Take {
    const char* what;
    std::function<TMediumModel*()> take;
    TMediumModel* expected;
    const char* event;
  } takes[] = {
      {"nothing within the tolerance", [&] { return shelf->removeMediumAt(3.0f, 0.5f); }, nullptr,
       "Remove Medium At S: - -> -"},
      {"within a negative tolerance", [&] { return shelf->removeMediumAt(5.2f, -0.5f); }, far,
       "Remove Medium At S: far -> -"},
      {"closest", [&] { return shelf->removeMediumClosestTo(2.5f); }, near, "Remove Medium Closest To S: near -> -"},
      {"closest of none", [&] { return shelf->removeMediumClosestTo(2.5f); }, nullptr,
       "Remove Medium Closest To S: - -> -"},
  };
  for (const Take& t : takes) {
    TModelPtr<TMediumModel> taken;
    // The shelf hands over a reference with the medium it gives up, and Attach takes it without
    // adding another.
    taken.Attach(t.take());
    EXPECT_EQ(static_cast<TMediumModel*>(taken), t.expected) << t.what;
    // One line per row is expected, so the log must yield just what was recorded since the
    // previous row.
    EXPECT_EQ(log.take(), Lines{t.event}) << t.what;
  }
  EXPECT_EQ(shelf->getMediumCount(), 0);
  EXPECT_EQ(parentOf(near), shelf) << "taken back by location, the medium keeps its parent";
  EXPECT_EQ(parentOf(far), shelf);
  // Having kept its parent must not make the shelf treat the medium as already present: it has to
  // be counted again.
  shelf->addMedium(near);
  EXPECT_EQ(shelf->getMediumCount(), 1) << "its own shelf takes it back";
}

TEST_F(ContainerModelTest, MediaAreFoundByIndexAndLocation) {
  TMediaShelfModel* shelf = newShelf();
  TMediumModel* first = newMediumAt(1.0f);
  TMediumModel* second = newMediumAt(3.5f);
  shelf->addMedium(first);
  shelf->addMedium(second);
  // Indexes outside 0 and 1 give null. 3.5 lies exactly 0.5 from 3.0, so the tolerance includes
  // its edge. For 2.0 the medium at 1.0 wins, 1.0 away against 1.5. For 9.0 the nearer one is 5.5
  // away and null is expected, so the closest search has a limit.
  struct Find {
    const char* what;
    std::function<TMediumModel*()> find;
    TMediumModel* expected;
  } finds[] = {
      {"index 0", [&] { return shelf->getMediumAt(0); }, first},
      {"index 1", [&] { return shelf->getMediumAt(1); }, second},
      {"index 2", [&] { return shelf->getMediumAt(2); }, nullptr},
      {"index -1", [&] { return shelf->getMediumAt(-1); }, nullptr},
      {"at 3.0 within 0.5", [&] { return shelf->getMediumAtLocation(3.0f, 0.5f); }, second},
      {"closest to 2.0", [&] { return shelf->getMediumClosestTo(2.0f); }, first},
      {"closest to 9.0", [&] { return shelf->getMediumClosestTo(9.0f); }, nullptr},
  };
  for (const Find& f : finds) {
    TModelPtr<TMediumModel> found;
    found.Attach(f.find());
    EXPECT_EQ(static_cast<TMediumModel*>(found), f.expected) << f.what;
  }
  // The caller owns the iterator and must delete it.
  std::unique_ptr<TModelIterator> media(shelf->getMediums());
  ASSERT_TRUE(media);
  int count = 0;
  // nextElement gives null at the end, and each model it returns carries a reference that has to
  // be released here.
  while (TObjectModel* each = media->nextElement()) {
    ++count;
    each->release();
  }
  EXPECT_EQ(count, 2);
}

TEST_F(ContainerModelTest, ChildrenStandAtLocationsAndSettersAnnounce) {
  TMediaCaseModel* mediaCase = newCase();
  TMediaShelfModel* first = newShelf();
  TMediaShelfModel* second = newShelf();
  EventLog log;
  log.listen(mediaCase, "C");
  log.listen(first, "S1");
  log.listen(second, "S2");
  // addContainer returns the container that was found at that location before, with a reference to
  // release, or null if there was none. The newcomer does not push the earlier one out.
  auto add = [&](TMediaShelfModel* shelf, TGenericContainerModel* expected) {
    TModelPtr<TGenericContainerModel> previous;
    previous.Attach(mediaCase->addContainer(shelf, 1));
    EXPECT_EQ(static_cast<TGenericContainerModel*>(previous), expected);
  };
  // The found model's reference ends with this lambda; the returned pointer stays good because
  // held_ keeps both shelves.
  auto at = [&](int location) {
    TModelPtr<TGenericContainerModel> found;
    found.Attach(mediaCase->getContainerAt(location));
    return static_cast<TGenericContainerModel*>(found);
  };
  // Both shelves share location 1 and the first one added is found until it is taken out, then the
  // second. Equal values are silent for location and name, but colour announces even 7 -> 7.
  // 0xFF0000 is logged in decimal as 16711680. The last step still reports C as the old parent, so
  // removing by location had not cleared it.
  runSteps(log, {
                    {"first at 1", [&] { add(first, nullptr); }, {"Set Parent S1: - -> C", "Add Container C: - -> S1"}},
                    {"second at 1", [&] { add(second, first); }, {"Set Parent S2: - -> C", "Add Container C: S1 -> S2"}},
                    {"first still found", [&] { EXPECT_EQ(at(1), first); }, {}},
                    {"take out at 1", [&] { mediaCase->removeContainerAt(1); }, {"Remove Container C: 1 -> -"}},
                    {"second found now", [&] { EXPECT_EQ(at(1), second); }, {}},
                    {"location unchanged", [&] { first->setLocation(first->getLocation()); }, {}},
                    {"location", [&] { first->setLocation(3); }, {"Set Location S1: 1 -> 3"}},
                    {"colour unchanged", [&] { first->setColor(first->getColor()); }, {"Set Color S1: 7 -> 7"}},
                    {"colour", [&] { first->setColor(0xFF0000u); }, {"Set Color S1: 7 -> 16711680"}},
                    {"name", [&] { first->setName("Novels"); }, {"Set Name S1: \"\" -> \"Novels\""}},
                    {"same name", [&] { first->setName("Novels"); }, {}},
                    {"no parent", [&] { first->setParent(nullptr); }, {"Set Parent S1: C -> -"}},
                });
  // The second shelf is what remains in the case; the first was taken out and only had its own
  // values changed after that.
  EXPECT_EQ(mediaCase->getContainerCount(), 1);
  EXPECT_EQ(first->getColor(), 0xFF0000u);
  EXPECT_EQ(first->getName(), "Novels");
}

// These models bypass keep, because a reference in held_ would outlast the destruction being
// tested.
TEST_F(ContainerModelTest, DestroyingACaseDestroysItsShelvesAndTheirMedia) {
  TMediaCaseModel* mediaCase = newModel<TMediaCaseModel>(T_MEDIA_CASE_MODEL_NAME);
  TMediaShelfModel* shelf = newModel<TMediaShelfModel>(T_MEDIA_SHELF_MODEL_NAME);
  TMediumModel* medium = newMedium();
  TModelPtr<TGenericContainerModel> none;
  none.Attach(mediaCase->addContainer(shelf, 1));
  shelf->addMedium(medium);
  // The database objects are noted while the models still exist, so that live can be asked about
  // them afterwards.
  TDBObject* objects[] = {mediaCase->getDBObject(), shelf->getDBObject(), medium->getDBObject()};
  // With the test's own references gone, the shelf and the medium are left to the case that
  // contains them.
  shelf->release();
  medium->release();

  // The shelf and the medium are gone as soon as destroy returns. The case's own object is checked
  // after the test gives up its last reference.
  EXPECT_EQ(mediaCase->destroy(), 1);
  EXPECT_FALSE(live(objects[1]));
  EXPECT_FALSE(live(objects[2]));
  EXPECT_EQ(mediaCase->release(), -2);
  EXPECT_FALSE(live(objects[0]));
}

TEST_F(ContainerModelTest, TheLibraryGivesItsSystemBooksByKind) {
  TModelPtr<TMediaLibraryModel> library;
  library.Attach(newModel<TMediaLibraryModel>(T_MEDIA_LIBRARY_MODEL_NAME, false));
  ASSERT_TRUE(library);
  // Kinds 0 to 2 have a book. The three comparisons below cover each pair, so no two kinds share
  // one.
  TModelPtr<TMediumModel> books[3];
  for (int kind = 0; kind < 3; ++kind) {
    books[kind].Attach(library->getSystemBook(kind));
    ASSERT_TRUE(books[kind]) << kind;
    EXPECT_TRUE(books[kind]->isKindOf(T_BOOK_MODEL_NAME));
  }
  EXPECT_NE(static_cast<TMediumModel*>(books[0]), static_cast<TMediumModel*>(books[1]));
  EXPECT_NE(static_cast<TMediumModel*>(books[1]), static_cast<TMediumModel*>(books[2]));
  EXPECT_NE(static_cast<TMediumModel*>(books[0]), static_cast<TMediumModel*>(books[2]));
  // Covers the first value past the range, one further on and a negative one; they give null.
  for (int kind : {3, -1, 4}) {
    TModelPtr<TMediumModel> none;
    none.Attach(library->getSystemBook(kind));
    EXPECT_FALSE(none) << kind;
  }

  // Asking twice for the system shelf must give the same model and not a second one for the same
  // shelf, which is why pointers are compared. The user shelf is a different model.
  TModelPtr<TMediaShelfModel> system, again, user;
  system.Attach(library->getSystemShelf());
  again.Attach(library->getSystemShelf());
  user.Attach(library->getUserShelf());
  ASSERT_TRUE(system);
  EXPECT_EQ(static_cast<TMediaShelfModel*>(system), static_cast<TMediaShelfModel*>(again));
  EXPECT_NE(static_cast<TMediaShelfModel*>(system), static_cast<TMediaShelfModel*>(user));
  EXPECT_EQ(parentOf(books[1]), system);
  // The system shelf holds the three system books and nothing else.
  EXPECT_EQ(system->getMediumCount(), 3);
}

TEST_F(ContainerModelTest, DestroyingTheLibraryTakesItsShelvesOnce) {
  TModelPtr<TMediaLibraryModel> library;
  library.Attach(newModel<TMediaLibraryModel>(T_MEDIA_LIBRARY_MODEL_NAME, false));
  TDBObject* libraryObject = library->getDBObject();
  TModelPtr<TMediaShelfModel> system;
  system.Attach(library->getSystemShelf());
  TDBObject* shelfObject = system->getDBObject();
  // The shelf's model is let go before the library is destroyed, so this test holds no reference
  // that could keep it; its object pointer is enough for the check.
  system.Release();
  // Counted beforehand because the check is on the difference: other books may exist, and exactly
  // three must disappear. More would mean that unrelated books went too.
  const int books = libraryObjects("TBook");

  library->destroy();
  // The library's object is checked after both destroy and the release of the last reference held
  // here.
  library.Release();
  EXPECT_FALSE(live(libraryObject));
  EXPECT_FALSE(live(shelfObject));
  EXPECT_EQ(libraryObjects("TBook"), books - 3) << "the system books went with their shelf";
  // The lookup runs inside a read transaction, which is ended by a commit although nothing was
  // written. The root must be gone as well, or its name would still lead to the destroyed library.
  library_->beginTransaction(TDBManager::READ_MODE);
  EXPECT_EQ(library_->findRoot("MediaLibrary Root"), nullptr);
  library_->commitTransaction();
}

}  // namespace
