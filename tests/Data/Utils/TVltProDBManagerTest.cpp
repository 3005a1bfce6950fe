// The database manager over the engine: nesting levels, the listener, file operations and their failures.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Data/TDBErrors.h"
#include "Data/TVltProDBManager.h"
#include "Data/Utils/TVersioningObject.h"
#include "Data/DBCreate.h"
#include "Engine/DbPage.h"
#include "Engine/VLDB.h"
#include "Engine/vl_int.h"
#include "Engine/vltxn.h"
#include "tests/Data/Utils/DataSession.h"

namespace {

using tomelo::test::fileExists;
using tomelo::test::pairOf;

// Keeps, in call order, the flag the manager passes at each begin. A test can then tell which
// levels started an engine transaction and which only joined the running one.
class RecordingListener : public TDBTransactionListener {
 public:
  std::vector<bool> told;
  int onTransactionBegin(TDBManager*, bool newEngineTransaction) override {
    told.push_back(newEngineTransaction);
    return 0;
  }
};

// Gives each test a file path of its own in a new directory, a manager and a listener. No database
// exists at the start: a test that needs one calls createDatabase, and the failure table uses the
// time before that.
class TVltProDBManagerTest : public tomelo::test::DataSession {
 protected:
  // The members below are already built when this body runs, so the path and the listener exist
  // before the manager is told of them.
  TVltProDBManagerTest() {
    manager.initialize();
    manager.setTransactionListener(&listener);
  }

  // Leaves the database open with no level begun. The two owner flags are the ones the last test
  // expects to see as file mode 0600.
  void createDatabase() { manager.create(path.c_str(), TDBManager::PERM_OWNER_READ | TDBManager::PERM_OWNER_WRITE, true, 8); }

  // A small persistent object in the manager's database; inside an update level.
  void* newObject(const char* text) {
    auto* object = tldata::createInDatabase<TVersioningObject>(manager.getDatabase());
    object->setVersion(text);
    return object;
  }

  // Callers hold a transaction level open around it. A root that is absent gives an empty string,
  // so a comparison with the expected text fails instead of reading through a null pointer.
  std::string versionUnder(const char* root) {
    auto* object = static_cast<TVersioningObject*>(manager.findRoot(root));
    if (!object) return "";
    // getVersion fills the caller's buffer, so the text is copied out of the database before the
    // level ends.
    char text[TVersioningObject::VERSION_SIZE];
    object->getVersion(text);
    return text;
  }

  // What is found afterwards comes from the file and not from the session that wrote it. Tests
  // look their objects up by root again after this and do not keep the old pointers.
  void reopen() {
    manager.close();
    manager.open(path.c_str(), TDBManager::UPDATE_ACCESS);
  }

  std::string path = tomelo::test::makeTempDir("db") + "/Test.db";
  TVltProDBManager manager{"Test"};
  RecordingListener listener;
};

TEST_F(TVltProDBManagerTest, NestedLevelsShareOneEngineTransaction) {
  // One nesting to try: the modes in the order they are begun, the engine type expected once all
  // are open, and the flag the listener hears at each begin.
  struct Row {
    std::vector<int> modes;
    int engineType;
    std::vector<bool> told;
  };
  // In the last row, the first 0 starts a read-only transaction (true), the 1 replaces it with an
  // update (true), and the following 0 and 1 find an update already running (false, false).
  const Row rows[] = {
      {{1, 0}, 1, {true, false}},      // read-only inside update: nothing at the engine
      {{0, 1}, 1, {true, true}},       // update inside read-only: a new update transaction
      {{0, 0, 0}, 2, {true, false, false}},
      {{1, 1}, 1, {true, false}},
      {{0, 1, 0, 1}, 1, {true, true, false, false}},
  };
  createDatabase();
  for (const Row& row : rows) {
    // The listener lives through all rows, so the flags of the row before must go first.
    listener.told.clear();
    for (int mode : row.modes) manager.beginTransaction(mode);
    EXPECT_EQ(manager.getDepth(), int(row.modes.size()));
    // The engine's numbers differ from the modes: mode 1 shows as type 1, but mode 0 shows as type
    // 2. The next lines ask the engine itself, so the manager's own record is checked against it.
    EXPECT_EQ(manager.getEngineType(), row.engineType);
    ASSERT_NE(vl_vlt::vl_transaction::get_current(), nullptr);
    EXPECT_EQ(int(vl_vlt::vl_transaction::get_current()->get_type()), row.engineType);
    EXPECT_EQ(listener.told, row.told);
    // One commit for each begin. Only the last one ends the engine transaction, so the checks
    // below would fail with a commit too few.
    for (size_t i = 0; i < row.modes.size(); ++i) manager.commitTransaction();
    EXPECT_EQ(manager.getDepth(), 0);
    EXPECT_EQ(vl_vlt::vl_transaction::get_current(), nullptr);
  }
}

TEST_F(TVltProDBManagerTest, UpdateInsideReadOnlyIsCommittedWithTheOutermostLevel) {
  createDatabase();
  manager.beginTransaction(0);
  manager.beginTransaction(1);
  manager.createRoot("Written", newObject("inner"));
  // Lowers the depth from 2 to 1 and leaves the engine transaction running.
  manager.commitTransaction();
  EXPECT_NE(vl_vlt::vl_transaction::get_current(), nullptr) << "the outer level keeps the update open";
  manager.commitTransaction();
  reopen();
  manager.beginTransaction(0);
  EXPECT_EQ(versionUnder("Written"), "inner");
  manager.commitTransaction();
}

TEST_F(TVltProDBManagerTest, AbortBelowTheOutermostLevelKeepsTheWorkOfBoth) {
  createDatabase();
  manager.beginTransaction(1);
  manager.createRoot("Outer", newObject("outer"));
  manager.beginTransaction(1);
  manager.createRoot("Inner", newObject("inner"));
  // At depth 2 an abort only takes one level off. The engine transaction goes on, so the commit
  // below writes both roots.
  manager.abortTransaction();
  EXPECT_EQ(manager.getDepth(), 1);
  EXPECT_NE(vl_vlt::vl_transaction::get_current(), nullptr);
  manager.commitTransaction();
  reopen();
  manager.beginTransaction(0);
  EXPECT_EQ(versionUnder("Outer"), "outer");
  EXPECT_EQ(versionUnder("Inner"), "inner");
  manager.commitTransaction();
}

TEST_F(TVltProDBManagerTest, AbortAtTheOutermostLevelDropsTheWork) {
  createDatabase();
  manager.beginTransaction(1);
  manager.createRoot("Dropped", newObject("x"));
  // The same call at depth 1 ends the engine transaction and undoes the root.
  manager.abortTransaction();
  EXPECT_EQ(manager.getDepth(), 0);
  manager.beginTransaction(0);
  EXPECT_EQ(manager.findRoot("Dropped"), nullptr);
  manager.commitTransaction();
}

// The lock a touch left on the page of object.
int pageLockOf(const void* object) {
  // Stays LNONE when the address belongs to no database.
  int lock = vl_vlt::LNONE;
  if (vl_vlt::VLDB* db = vl_vlt::VLDB_of_address(object)) db->page_lock(object, &lock);
  return lock;
}

TEST_F(TVltProDBManagerTest, OnlyAnUpdateLevelOfTheThreadTouchesForWriting) {
  createDatabase();
  manager.beginTransaction(1);
  auto* object = static_cast<TVersioningObject*>(newObject("before"));
  manager.createRoot("Touched", object);
  manager.commitTransaction();

  manager.beginTransaction(1);
  // The innermost level decides how touch locks: the engine transaction is still an update, but
  // this level is read-only.
  manager.beginTransaction(0);
  manager.touch(object);
  EXPECT_EQ(pageLockOf(object), vl_vlt::LR) << "a read inside an update takes no write lock";
  // Shows that the read lock is no barrier to the write, which the commits and the reopening below
  // then find in the file.
  object->setVersion("after");
  EXPECT_EQ(pageLockOf(object), vl_vlt::LW) << "the write upgraded the page itself";
  manager.commitTransaction();
  manager.commitTransaction();
  reopen();
  manager.beginTransaction(0);
  EXPECT_EQ(versionUnder("Touched"), "after");
  manager.commitTransaction();

  manager.beginTransaction(1);
  // The database was closed in between, so the pointer is fetched again by its root.
  object = static_cast<TVersioningObject*>(manager.findRoot("Touched"));
  // A read-only level is opened and closed before the touch, which shows that the mode of the
  // outer level is in force again.
  manager.beginTransaction(0);
  manager.commitTransaction();
  manager.touch(object);
  EXPECT_EQ(pageLockOf(object), vl_vlt::LW) << "back in the update level";
  // Another thread inside this thread's update holds no level of its own: it touches as the transaction allows.
  manager.abortTransaction();
  // The transaction that held the write lock has ended, so the LW seen below comes from the touch
  // in the other thread.
  manager.beginTransaction(1);
  // Joined at once, so the lock is looked at only after the touch is done.
  std::thread([&] { manager.touch(object); }).join();
  EXPECT_EQ(pageLockOf(object), vl_vlt::LW);
  manager.commitTransaction();
}

TEST_F(TVltProDBManagerTest, BadModeLeavesDepthAndLockForTheNextCaller) {
  createDatabase();
  manager.beginTransaction(1);
  // Drops the entry of the valid begin above, so that any entry found later comes from the refused
  // call.
  listener.told.clear();
  CString text;
  EXPECT_EQ(pairOf([&] { manager.beginTransaction(2); }, &text), DB_ERR_GENERIC);
  EXPECT_STREQ((LPCSTR)text, "TVltProDBManager::beginTransaction - Bad Argument Type");
  EXPECT_EQ(manager.getDepth(), 1);
  EXPECT_TRUE(listener.told.empty());
  // Another thread must get the lock at once.
  auto other = std::async(std::launch::async, [&] {
    manager.beginTransaction(0);
    manager.commitTransaction();
    return manager.getDepth();
  });
  // A lock kept by the refused begin would show here as a timeout.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The depth is shared between threads: the other thread raised it from 1 to 2, and its commit
  // brought it back to 1 while this thread's level stayed open.
  EXPECT_EQ(other.get(), 1);
  manager.commitTransaction();
  EXPECT_EQ(manager.getDepth(), 0);
}

TEST_F(TVltProDBManagerTest, DestroyDatabaseClosesEveryLevelThenDeletesTheFile) {
  createDatabase();
  // The test commits none of these three levels, so destroyDatabase has to unwind them itself.
  for (int i = 0; i < 3; ++i) manager.beginTransaction(1);
  manager.destroyDatabase();
  EXPECT_EQ(manager.getDepth(), 0);
  EXPECT_EQ(vl_vlt::vl_transaction::get_current(), nullptr);
  EXPECT_EQ(manager.getDatabase(), nullptr);
  EXPECT_FALSE(fileExists(path));
}

TEST_F(TVltProDBManagerTest, FailuresAndNeutralAnswers) {
  const std::string missing = tomelo::test::makeTempDir("missing") + "/None.db";
  const std::string other = tomelo::test::makeTempDir("other") + "/Other.db";
  // A call and the error pair it must raise; {0, 0} stands for a call that raises nothing.
  struct Row {
    const char* name;
    std::function<void()> call;
    TErrorCode pair;
  };
  // These run while the manager has no database. Access 2 is tried on the same missing file as
  // access 1 but answers with the access error, so the argument is checked before the file.
  const Row beforeOpen[] = {
      {"findRoot without a database", [&] { EXPECT_EQ(manager.findRoot("Any"), nullptr); }, {0, 0}},
      {"commit without a transaction", [&] { manager.commitTransaction(); }, {0, 0}},
      {"abort without a transaction", [&] { manager.abortTransaction(); }, {0, 0}},
      {"exists of a missing file", [&] { EXPECT_FALSE(manager.exists(missing.c_str())); }, {0, 0}},
      {"open of a missing file", [&] { manager.open(missing.c_str(), 1); }, DB_ERR_OPEN},
      {"open with access 2", [&] { manager.open(missing.c_str(), 2); }, ARG_ERR_BAD_ACCESS},
      {"close without a database", [&] { manager.close(); }, {0, 0}},
      {"copy without a database", [&] { manager.copy(other.c_str(), true); }, {0, 0}},
  };
  for (const Row& row : beforeOpen) EXPECT_EQ(pairOf(row.call), row.pair) << row.name;
  // The commit and abort without a level did not push the depth below zero.
  EXPECT_EQ(manager.getDepth(), 0);

  createDatabase();
  manager.beginTransaction(1);
  manager.createRoot("Taken", nullptr);
  // These need the open update level and the root made just above. The second manager is refused
  // because of the transaction the first one has open.
  const Row open[] = {
      {"findRoot of a name without a root", [&] { EXPECT_EQ(manager.findRoot("Absent"), nullptr); }, {0, 0}},
      {"createRoot of a name in use", [&] { manager.createRoot("Taken", nullptr); }, DB_ERR_CREATE_ROOT},
      {"destroyRoot of a name without a root", [&] { manager.destroyRoot("Absent"); }, {0, 0}},
      {"create inside a transaction", [&] { TVltProDBManager("Second").create(other.c_str(), 3, true, 8); },
       DB_ERR_GENERIC},
  };
  for (const Row& row : open) EXPECT_EQ(pairOf(row.call), row.pair) << row.name;
  manager.commitTransaction();

  // Passing false refuses an existing target, as the next check shows, so this first copy also
  // shows that the refused create above left no file there.
  manager.copy(other.c_str(), false);
  EXPECT_TRUE(fileExists(other));
  EXPECT_EQ(pairOf([&] { manager.copy(other.c_str(), false); }), DB_ERR_EXISTS);
  manager.beginTransaction(0);
  // The target is a new name, so an existing file cannot be the reason for the refusal.
  EXPECT_EQ(pairOf([&] { manager.copy((other + "2").c_str(), true); }), DB_ERR_COPY) << "refused inside a transaction";
  manager.commitTransaction();

  manager.close();
  CString report;
  EXPECT_EQ(pairOf([&] { manager.create(path.c_str(), 3, false, 8); }, &report), DB_ERR_EXISTS);
  EXPECT_NE(std::string((LPCSTR)report).find("Test.db"), std::string::npos) << "the engine's report names the file";
}

TEST_F(TVltProDBManagerTest, ExistsTellsAFileAnotherProcessHolds) {
  createDatabase();
  manager.close();
  EXPECT_TRUE(manager.exists(path.c_str()));
  EXPECT_EQ(manager.getDatabase(), nullptr) << "exists opens nothing for the manager";
  tomelo::test::FileHolder holder(path);
  ASSERT_TRUE(holder.held());
  // A held file is reported as an error, since neither true nor false would tell the caller about
  // the lock.
  EXPECT_EQ(pairOf([&] { manager.exists(path.c_str()); }), DB_ERR_LOCKED);
}

TEST_F(TVltProDBManagerTest, PermissionFlagsBecomeTheEngineFileMode) {
  // The flags lie in groups of three bits with the owner's lowest and execute on top of each
  // group: 0x0DB is 011 011 011 and gives 0666, 0x124 is 100 100 100 and gives 0111.
  const std::pair<int, int> rows[] = {{0x0DB, 0666}, {0x003, 0600}, {0x1FF, 0777}, {0x124, 0111}, {0, 0}};
  for (const auto& [flags, mode] : rows) EXPECT_EQ(TVltProDBManager::fileModeOf(flags), mode) << flags;
  createDatabase();
  EXPECT_EQ(tomelo::test::fileMode(path), 0600u);
}

}  // namespace
