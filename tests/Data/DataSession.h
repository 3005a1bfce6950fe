// What the data library's database tests share: the engine, VLMFC and TLData started, a fresh database, object counts.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Data/TLDataStart.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vltcorepr.h"
#include "tests/Engine/EngineSession.h"

namespace tldata::test {

class DataSession : public ::testing::Test {
 protected:
  DataSession() {
    vltcorepr_start();
    VLMFC_start();
    TLDataStart();
    vl_vlt::vaultine::initialize();
    vl_vlt::vl_transaction::initialize();
  }
  ~DataSession() override {
    if (vl_vlt::vl_transaction::get_current()) vl_vlt::vl_transaction::abort();
    if (db_) db_->close();
    TLDataStop();
    VLMFC_stop();
    vltcorepr_stop();
  }

  // A new database with an update transaction open on it.
  vl_vlt::vl_database* createDatabase(const char* name) {
    path_ = vl_vlt::test::temp_path(name);
    db_ = vl_vlt::vl_database::create(path_.c_str(), 0600, 1, 0);
    vl_vlt::vl_transaction::begin(vl_vlt::vl_transaction::update);
    return db_;
  }

  // The database's objects by type name.
  std::map<std::string, int> objectsByType() const {
    std::map<std::string, int> kinds;
    vl_vlt::vl_object_cursor cursor(db_);
    for (cursor.first(); cursor.more(); cursor.next()) {
      void* object;
      vl_vlt::vl_typespec* type;
      unsigned count;
      if (cursor.current(object, type, count)) kinds[type ? type->get_name() : "?"]++;
    }
    return kinds;
  }
  int objectCount() const {
    int n = 0;
    for (const auto& [name, count] : objectsByType()) n += count;
    return n;
  }

  vl_vlt::_VKR_fault_handler scope_;
  vl_vlt::vl_database* db_ = nullptr;
  std::string path_;
};

}  // namespace tldata::test
