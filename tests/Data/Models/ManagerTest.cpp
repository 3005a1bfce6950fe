// Managers and the meta manager: one model per persistent object, creation by name, modified sets, name maps, validity, clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Data/Models/TManager.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TModifiedModelSet.h"
#include "Data/TDBErrors.h"
#include "Data/TVltProDBManager.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::CountedPropertyModel;
using tldata::test::ScopedModelClass;

// Follows models through their managers: TMetaManager finds a manager by model or class name, the
// manager hands out one shared model per persistent object, and models with unsaved data wait in a
// modified set until they are flushed. Tests that count initialisations or flushes first put a
// counting class under the real model name with ScopedModelClass; this has to happen before the
// model is made, or the casts to the counting class would be wrong. Each model handed out carries
// a reference that the test gives back, and the last release takes the model out of its manager.
class ManagerTest : public tldata::test::ModelSession {};

TEST_F(ManagerTest, TypedManagerGivesOneModelPerObject) {
  ScopedModelClass counted(T_PROPERTY_OBJECT_MODEL_NAME, &CountedPropertyModel::make);
  TManager* manager = TMetaManager::getMgrFromModelName(T_PROPERTY_OBJECT_MODEL_NAME);
  ASSERT_NE(manager, nullptr);
  const int before = libraryObjects("TPropertyObject");
  auto* model = static_cast<CountedPropertyModel*>(manager->createModel(false));
  ASSERT_NE(model, nullptr);
  // createModel makes the persistent object together with its model.
  EXPECT_EQ(libraryObjects("TPropertyObject"), before + 1);
  EXPECT_EQ(countOf(model), 1);
  EXPECT_EQ(model->initialized, 1);

  TDBObject* object = model->getDBObject();
  // A lookup of a known object returns the same model and adds a reference, so the count goes from
  // 1 to 2 and two releases are needed below.
  EXPECT_EQ(manager->getModel(object), model);
  EXPECT_EQ(countOf(model), 2);
  EXPECT_EQ(model->initialized, 1) << "a registered model is not initialised again";
  model->release();
  EXPECT_EQ(model->release(), 0);

  // The object stays in the database after its model is gone. This lookup therefore builds a new
  // model, whose own counter starts at 0 and reaches 1.
  auto* again = static_cast<CountedPropertyModel*>(manager->getModel(object));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(manager->isModelRegistered(again));
  EXPECT_EQ(countOf(again), 1);
  EXPECT_EQ(again->initialized, 1);
  again->release();
  EXPECT_FALSE(manager->isModelRegistered(again));
}

TEST_F(ManagerTest, ModelNamesFindTheirManagers) {
  TManager* byModel = TMetaManager::getMgrFromModelName(T_PROPERTY_OBJECT_MODEL_NAME);
  EXPECT_EQ(TMetaManager::getMgrFromDbName("TPropertyObject"), byModel);
  EXPECT_EQ(TMetaManager::getMgrFromDbName("TPropertyObject"), byModel) << "built once";
  // Names of classes that serve only as bases get the same answer as unknown or empty names: no
  // manager and no model, rather than a failure.
  for (const char* baseOnly : {T_OBJECT_MODEL_NAME, T_MEDIUM_MODEL_NAME, T_ANNOTATION_MODEL_NAME,
                               T_DISPATCH_NODE_REF_MODEL_NAME, T_GENERIC_CONTAINER_MODEL_NAME, "error", ""}) {
    EXPECT_EQ(TMetaManager::getMgrFromModelName(baseOnly), nullptr) << baseOnly;
    EXPECT_EQ(TMetaManager::createModelInstance(baseOnly, false), nullptr) << baseOnly;
  }
  // A pointer value that is not null, never followed: the null found afterwards proves that the
  // failed call cleared it.
  TObjectModel* none = reinterpret_cast<TObjectModel*>(1);
  EXPECT_FALSE(TMetaManager::createModelInstance(T_MEDIUM_MODEL_NAME, &none, false));
  EXPECT_EQ(none, nullptr);
}

TEST_F(ManagerTest, NameMapsAreExactBothWays) {
  struct Case {
    const char* className;
    const char* modelName;
  };
  // The first pair shows why a table is needed: TContextObject becomes TContextModel, which
  // appending "Model" would not give.
  const Case pairs[] = {
      {"TContextObject", "TContextModel"},   {"TMediumShellLink", "TMediumShellLinkModel"},
      {"TPage", "TPageModel"},               {"TGenericContainer", "TGenericContainerModel"},
      {"TPropertyObject", "TPropertyObjectModel"}, {"THighlighter", "THighlighterModel"},
  };
  for (const Case& c : pairs) {
    EXPECT_STREQ(TMetaManager::getModelNameFromDbName(c.className), c.modelName);
    EXPECT_STREQ(TMetaManager::getDbNameFromModelName(c.modelName), c.className);
  }
  // A name that is not in the map yields the text "error", not null, so callers must compare
  // texts. Case counts: "tpage" misses although "TPage" is there.
  for (const char* other : {"TAnnotationsBag", "TMediumShellLinksStore", "TDispatchNodeRef", "TDBObject", "tpage", ""})
    EXPECT_STREQ(TMetaManager::getModelNameFromDbName(other), "error") << other;
  for (const char* other : {"TObjectModel", "TAnnotationsBagModel", "TPAGEMODEL"})
    EXPECT_STREQ(TMetaManager::getDbNameFromModelName(other), "error") << other;
}

TEST_F(ManagerTest, ValidityFollowsRegistration) {
  TPropertyObjectModel* model = newPropertyModel();
  EXPECT_TRUE(TMetaManager::checkModelPointerValidity(model));
  int stranger = 0;
  // An address that never was a model has to be answered by looking it up among the registered
  // ones, since there is no model behind it to read.
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(&stranger));
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(nullptr));
  model->release();
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(model));
}

// A model that only logs its flushes, for the set on its own.
class FlushLogged : public TObjectModel {
 public:
  // The null passed to the base means there is no persistent object behind this model, so the set
  // can be tested without a database.
  FlushLogged(std::vector<FlushLogged*>* log, int result, TModifiedModelSet* callBack = nullptr)
      : TObjectModel(nullptr), m_log(log), m_result(result), m_callBack(callBack) {}
  int flushCachedData() override {
    m_log->push_back(this);
    // As a model that leaves the set from inside its own flush.
    if (m_callBack) {
      // The 0 says that the model was still in the set while its flush ran, so flushAll has to
      // cope with entries that vanish during its walk.
      EXPECT_EQ(m_callBack->remove(this), 0);
    }
    return m_result;
  }

 private:
  std::vector<FlushLogged*>* m_log;
  int m_result;
  TModifiedModelSet* m_callBack;
};

TEST(ModifiedModelSet, FlushAllWritesEachOnceInMarkingOrder) {
  TModifiedModelSet set;
  std::vector<FlushLogged*> log;
  // Only b reports a failure, 2, and only b removes itself during its flush.
  FlushLogged a(&log, 0), b(&log, 2, &set), c(&log, 0);
  EXPECT_EQ(set.add(&b), 0);
  EXPECT_EQ(set.add(&a), 0);
  EXPECT_EQ(set.add(&b), 0) << "marked twice, kept once";
  EXPECT_EQ(set.add(&c), 0);
  EXPECT_EQ(set.add(nullptr), 1);
  // The results arrive as 2, 0, 0 in the order b, a, c. The 2 is returned, yet a and c are still
  // written after it.
  EXPECT_EQ(set.flushAll(), 2);
  EXPECT_EQ(log, (std::vector<FlushLogged*>{&b, &a, &c}));
  // A flushed model leaves the set even if its flush failed, so b is not tried again by the next
  // call.
  EXPECT_FALSE(set.contains(&a) || set.contains(&b) || set.contains(&c));
  EXPECT_EQ(set.flushAll(), 0);

  // remove returns 1 both for a model that is not in the set and for null, and 0 when it took one
  // out.
  EXPECT_EQ(set.remove(&a), 1) << "not in the set";
  EXPECT_EQ(set.remove(nullptr), 1);
  set.add(&a);
  EXPECT_EQ(set.remove(&a), 0);
  EXPECT_EQ(set.flush(nullptr), 1);
  set.add(&a);
  set.add(&c);
  EXPECT_EQ(set.clear(), 0);
  log.clear();
  EXPECT_EQ(set.flushAll(), 0);
  EXPECT_TRUE(log.empty()) << "clear writes nothing";
}

TEST_F(ManagerTest, MetaFlushReachesEveryManagersModels) {
  EXPECT_EQ(TMetaManager::flushCachedData(), 0) << "an empty table";
  ScopedModelClass counted(T_PROPERTY_OBJECT_MODEL_NAME, &CountedPropertyModel::make);
  TModelPtr<CountedPropertyModel> first, second;
  first.Attach(static_cast<CountedPropertyModel*>(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, true)));
  second.Attach(static_cast<CountedPropertyModel*>(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, true)));
  // The model marked first is the one that fails, so the log below also shows that its 3 does not
  // keep the other from being written.
  second->flushResult = 3;
  EXPECT_EQ(TMetaManager::setModelCachedDataModified(second), 0);
  EXPECT_EQ(TMetaManager::setModelCachedDataModified(first), 0);
  // The log is static and shared by all counting models of the process, so it is emptied before a
  // stretch that is to be counted.
  CountedPropertyModel::flushLog().clear();
  EXPECT_EQ(TMetaManager::flushCachedData(), 3);
  EXPECT_EQ(CountedPropertyModel::flushLog(), (std::vector<const void*>{second, first}));
  CountedPropertyModel::flushLog().clear();
  EXPECT_EQ(TMetaManager::flushCachedData(), 0);
  EXPECT_TRUE(CountedPropertyModel::flushLog().empty());

  // The last release writes the model's data while it is whole.
  TMetaManager::setModelCachedDataModified(first);
  // The address is kept because the pointer is empty after Release; it is only compared with the
  // log, never followed.
  const void* gone = first;
  first.Release();
  EXPECT_EQ(CountedPropertyModel::flushLog(), std::vector<const void*>{gone});
  EXPECT_EQ(TMetaManager::setModelCachedDataModified(nullptr), 1);
  EXPECT_EQ(TMetaManager::flushCachedData(nullptr), 1);
}

TEST_F(ManagerTest, CachedDataIsWrittenAtEveryNewEngineTransaction) {
  ScopedModelClass counted(T_PROPERTY_OBJECT_MODEL_NAME, &CountedPropertyModel::make);
  TModelPtr<TObjectModel> model;
  model.Attach(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, true));
  auto& log = CountedPropertyModel::flushLog();
  log.clear();
  // Mode of the step (-1 a commit) and the flushes seen after it: a new engine transaction
  // begins at depth 0 and where an update level replaces a read-only transaction.
  const std::pair<int, int> steps[] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 1}, {0, 2}, {1, 3}, {1, 3}};
  // Traced: 1 opens a transaction at depth 0 (one flush), 0 nests in it (none), two commits return
  // to depth 0 (none). Then 0 opens a new one (two), 1 replaces it for writing (three), and the
  // last 1 nests in that (still three).
  for (const auto& [mode, flushes] : steps) {
    // Marked again before each step, so that a flush always has something to log and an unchanged
    // size means that none took place.
    TMetaManager::setModelCachedDataModified(model);
    if (mode < 0)
      library_->commitTransaction();
    else
      library_->beginTransaction(mode);
    EXPECT_EQ(static_cast<int>(log.size()), flushes);
  }
  // Five begins and two commits leave three levels open.
  for (int i = 0; i < 3; ++i) library_->commitTransaction();
}

TEST_F(ManagerTest, CleanAllLeavesHeldModelsWorking) {
  TPropertyObjectModel* model = newPropertyModel();
  TManager* before = TMetaManager::getMgrFromModelName(T_PROPERTY_OBJECT_MODEL_NAME);
  TMetaManager::cleanAll();
  // The second call finds nothing left to clean and must do no harm.
  TMetaManager::cleanAll();
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(model)) << "no manager knows it any more";
  // A held model reaches its own object without a manager, so storing and reading still work after
  // the clean-up, and so does its last release.
  model->putInt("still", 1);
  int value = 0;
  EXPECT_TRUE(model->getInt("still", value) && value == 1);
  EXPECT_EQ(model->release(), 0);
  // Managers are made on demand, so asking by name after the clean-up brings one back.
  TManager* after = TMetaManager::getMgrFromModelName(T_PROPERTY_OBJECT_MODEL_NAME);
  EXPECT_NE(after, nullptr);
  (void)before;
}

TEST_F(ManagerTest, CreatorFailureIsTheCreationPair) {
  auto* manager = static_cast<TTypedManager*>(TMetaManager::getMgrFromModelName(T_PROPERTY_OBJECT_MODEL_NAME));
  auto* library = static_cast<TVltProDBManager*>(library_);
  library->beginTransaction(TDBManager::READ_MODE);
  // Taken inside the open transaction, so that the comparison after the failure shows a level left
  // open as well as one closed too many.
  const int depth = library->getDepth();
  TErrorCode pair{0, 0};
  CString text;
  // If nothing is thrown, the text stays empty and the check of its beginning fails.
  try {
    manager->createDBObject(library);
  } catch (TException* e) {
    // The exception comes as a pointer that the catcher owns, so code and text are copied out
    // before it is deleted.
    pair = e->getErrorCode();
    text = e->getText();
    delete e;
  }
  EXPECT_TRUE(pair == DB_ERR_GENERIC) << pair.family << ", " << pair.code;
  // rfind with position 0 tests only the beginning of the text; whatever follows the first line
  // may vary.
  EXPECT_EQ(std::string((LPCSTR)text).rfind("DB_CREATE_OBJECT_IN_SAME_DB_AS - Error during DB instance creation\n", 0), 0u)
      << (LPCSTR)text;
  EXPECT_EQ(library->getDepth(), depth);
  library->commitTransaction();
}

// Two threads that ask for the model of one object get one model, and neither gets it before
// its initialisation is over.
class SlowModel : public CountedPropertyModel {
 public:
  using CountedPropertyModel::CountedPropertyModel;
  int initialize() override {
    // Set before the sleep, so the other thread asks for the model while this initialisation is
    // still under way. The base counts only after the sleep, so a model handed out too early would
    // show 0.
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return CountedPropertyModel::initialize();
  }
  static TObjectModel* make(TDBObject* object) { return new SlowModel(static_cast<TPropertyObject*>(object)); }
  static inline std::atomic<bool> entered{false};
};

TEST_F(ManagerTest, ConcurrentLookupsShareOneInitialisedModel) {
  TPropertyObjectModel* made = newPropertyModel();
  TDBObject* object = made->getDBObject();
  // The object now exists without a model, so the lookups below have to build one, and by then the
  // slow class is registered.
  EXPECT_EQ(made->release(), 0);
  ScopedModelClass slow(T_PROPERTY_OBJECT_MODEL_NAME, &SlowModel::make);
  TManager* manager = TMetaManager::getMgrFromModelName(T_PROPERTY_OBJECT_MODEL_NAME);

  TObjectModel* second = nullptr;
  // -1 cannot be mistaken for a count of initialisations.
  int initializedWhenSeen = -1;
  std::thread other([&] {
    while (!SlowModel::entered) std::this_thread::yield();
    // Has to wait inside getModel until the first thread's initialisation is over.
    second = manager->getModel(object);
    initializedWhenSeen = static_cast<SlowModel*>(second)->initialized;
  });
  TObjectModel* first = manager->getModel(object);
  // second and initializedWhenSeen are plain variables written by the other thread; they may be
  // read only after the join.
  other.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(initializedWhenSeen, 1);
  EXPECT_EQ(static_cast<SlowModel*>(first)->initialized, 1);
  // Both threads received a reference to the same model, so it is released twice.
  first->release();
  second->release();
}

}  // namespace
