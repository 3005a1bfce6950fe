// Persistent objects of the library database: the text map's lookup in a level of its own.
#include <memory>

#include "Data/DBCreate.h"
#include "Data/TDBManager.h"
#include "Data/TPropertyObject.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/Data/DataSession.h"

namespace {

struct LevelCounter : TDBTransactionListener {
  int levels = 0;
  int onTransactionBegin(TDBManager*, bool) override { return ++levels; }
};

class LibraryLevels : public tldata::test::DataSession {
 protected:
  LibraryLevels() : app_(std::make_unique<CWinApp>("Tomelo")) { app_->SetRegistryKey("Tomelo"); }
  ~LibraryLevels() override {
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }
  std::unique_ptr<CWinApp> app_;
};

TEST_F(LibraryLevels, FieldTypeLookupRunsInALevelOfItsOwn) {
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  ASSERT_NE(manager, nullptr);
  manager->beginTransaction(TDBManager::UPDATE_MODE);
  auto* record = tldata::createInDatabase<TPropertyObject>(manager->getDatabase());
  record->putInt("n", 1);
  manager->commitTransaction();

  LevelCounter counter;
  manager->setTransactionListener(&counter);
  manager->beginTransaction(TDBManager::READ_MODE);
  EXPECT_STREQ(record->getFieldType("n"), "INT");
  EXPECT_STREQ(record->getFieldType("none"), "");  // the level is committed on that path too
  EXPECT_EQ(counter.levels, 3);
  manager->commitTransaction();
  // Every level the lookups opened was closed again: the outer commit ended the engine's transaction.
  EXPECT_EQ(vl_vlt::vl_transaction::get_current(), nullptr);
}

}  // namespace
