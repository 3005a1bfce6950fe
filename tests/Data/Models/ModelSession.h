// What the model tests share: the library database opened through its services, object counts, counted test models.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelClasses.h"
#include "Data/Models/TObjectModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/TDBManager.h"
#include "Data/TPropertyObject.h"
#include "Data/TVltProDBManager.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/vl_database.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/Data/DataSession.h"
#include "tests/Data/LibraryReset.h"
#include "tests/Data/Models/EventRecorder.h"

namespace tldata::test {

// The library database made fresh in the test's home, as the program makes it.
class ModelSession : public DataSession {
 protected:
  ModelSession() : app_(std::make_unique<CWinApp>("Tomelo")) {
    app_->SetRegistryKey("Tomelo");
    // A library an earlier test of this process made would be opened in place of a new one.
    tomelo::test::forgetLibrary();
    EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
    library_ = TGlobalsDB::getLibraryDBManager();
  }
  ~ModelSession() override {
    TMetaManager::cleanAll();
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }

  // The library database's objects by type name.
  std::map<std::string, int> libraryObjects() {
    std::map<std::string, int> kinds;
    library_->beginTransaction(TDBManager::READ_MODE);
    {
      vl_vlt::vl_object_cursor cursor(library_->getDatabase());
      for (cursor.first(); cursor.more(); cursor.next()) {
        void* object;
        vl_vlt::vl_typespec* type;
        unsigned count;
        if (cursor.current(object, type, count)) kinds[type ? type->get_name() : "?"]++;
      }
    }
    library_->commitTransaction();
    return kinds;
  }
  int libraryObjects(const char* type) { return libraryObjects()[type]; }

  // A model's count of holders, read without changing it.
  static int countOf(TObjectModel* model) {
    model->addRef();
    return model->release();
  }

  // A new property object in the library with its model (one reference for the test).
  static TPropertyObjectModel* newPropertyModel() {
    TPropertyObjectModel* made = nullptr;
    EXPECT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &made, true));
    return made;
  }

  static bool live(const TDBObject* object) { return isLiveDBObject(object); }

  static constexpr int kUpdateLevel = 1, kReadOnlyLevel = 2;
  // What work did to the read level of the library it ran in: the engine's level type at its
  // end, and whether the database was written.
  struct LevelOutcome {
    int engineType;
    bool written;
  };
  template <class Work>
  LevelOutcome inAReadLevel(Work work) {
    library_->beginTransaction(TDBManager::READ_MODE);
    work();
    const LevelOutcome outcome{static_cast<TVltProDBManager*>(library_)->getEngineType(),
                               bool(library_->getDatabase()->is_modified())};
    library_->commitTransaction();
    return outcome;
  }

  std::unique_ptr<CWinApp> app_;
  TDBManager* library_ = nullptr;
};

// A model class of the tests under a real model name for the length of a scope.
class ScopedModelClass {
 public:
  ScopedModelClass(const char* modelName, ModelConstructor constructor)
      : m_name(modelName), m_previous(registerModelClass(modelName, constructor)) {}
  ~ScopedModelClass() { registerModelClass(m_name, m_previous); }
  ScopedModelClass(const ScopedModelClass&) = delete;
  ScopedModelClass& operator=(const ScopedModelClass&) = delete;

 private:
  const char* m_name;
  ModelConstructor m_previous;
};

// A property-object model that counts its initialisations and its flushes in one log.
class CountedPropertyModel : public TPropertyObjectModel {
 public:
  explicit CountedPropertyModel(TPropertyObject* object) : TPropertyObjectModel(object) {}
  int initialize() override {
    ++initialized;
    return TPropertyObjectModel::initialize();
  }
  int flushCachedData() override {
    flushLog().push_back(this);
    TPropertyObjectModel::flushCachedData();
    return flushResult;
  }
  static std::vector<const void*>& flushLog() {
    static std::vector<const void*> log;
    return log;
  }
  static TObjectModel* make(TDBObject* object) { return new CountedPropertyModel(static_cast<TPropertyObject*>(object)); }

  int initialized = 0;
  int flushResult = 0;
};

}  // namespace tldata::test
