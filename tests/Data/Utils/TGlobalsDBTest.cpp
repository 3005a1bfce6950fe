// The library database services: settings and path, opening or creating, the schema check, backup and safety copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "Data/TVltProDBManager.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Data/Utils/TVersioningObject.h"
#include "Data/DBCreate.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Data/LibraryReset.h"
#include "tests/Data/Utils/DataSession.h"

namespace {

using tomelo::test::fileExists;
using tomelo::test::fileMode;

// Takes the library database through creation, reopening, version check, backup and rebuild, and
// judges each by its result code and by the files on disk. TGlobalsDB is used through static calls
// that share one open library, so the order counts: checkDB follows an initDB, and deinitDB comes
// before a test rewrites the file or lets another process lock it. The fixture forgets the library
// an earlier test left and closes its own at the end. storeVersion writes through the open
// library, while storedVersion opens a file with a manager of its own.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held; the stream is closed again when the statement ends.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class TGlobalsDBTest : public tomelo::test::DataSession {
 protected:
  TGlobalsDBTest() : app(std::make_unique<CWinApp>("Tomelo")) {
    app->SetRegistryKey("Tomelo");
    // What an earlier test of this process left: the settings of the library and its files.
    tomelo::test::forgetLibrary();
  }
  ~TGlobalsDBTest() override {
    // Runs while the application object still exists, since members are destroyed after this body.
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }

  static std::string preference(LPCSTR section, LPCSTR name) {
    CString value;
    TPreferences(section).GetString(name, value, false);
    return (LPCSTR)value;
  }

  // Read from the settings on each call, so it is of use once initDB has stored the folder there.
  static std::string libraryPath() { return preference("Databases", "AbsolutePath") + "/Library.db"; }

  // What a database file keeps under a root as its version text; empty when it has none.
  static std::string storedVersion(const std::string& file, const char* root = TGlobalsDB::VERSIONING_ROOT) {
    TVltProDBManager reader("Reader");
    reader.open(file.c_str(), TDBManager::READ_ACCESS);
    reader.beginTransaction(TDBManager::READ_MODE);
    std::string text;
    if (auto* object = static_cast<TVersioningObject*>(reader.findRoot(root))) {
      char buffer[TVersioningObject::VERSION_SIZE];
      // The object lives in the database, so its text is copied out before the transaction and the
      // file are closed.
      object->getVersion(buffer);
      text = buffer;
    }
    reader.commitTransaction();
    reader.close();
    return text;
  }

  // Stores a version text under a root of the library database, replacing one already there.
  static void storeVersion(const char* text, const char* root = TGlobalsDB::VERSIONING_ROOT) {
    TDBManager* manager = TGlobalsDB::getLibraryDBManager();
    // One update transaction covers removal and creation, and the old root goes first so that its
    // name is free for the new object.
    manager->beginTransaction(TDBManager::UPDATE_MODE);
    manager->destroyRoot(root);
    auto* object = tldata::createInDatabase<TVersioningObject>(manager->getDatabase());
    object->setVersion(text);
    manager->createRoot(root, object);
    manager->commitTransaction();
  }

  // Nobody holds the file open as a database.
  static bool isFree(const std::string& file) { return tomelo::test::FileHolder(file).held(); }

  std::unique_ptr<CWinApp> app;
};

TEST_F(TGlobalsDBTest, FirstStartMakesTheLibraryAndWritesTheSchemaVersion) {
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  EXPECT_EQ(preference("Databases\\Library", "RelativeFile"), "Library.db");
  CString expected = TAppInfo().GetOSUserAppDataPath() + "/Databases";
  EXPECT_EQ(preference("Databases", "AbsolutePath"), (LPCSTR)expected);
  // rfind with position 0 matches at the start only, so this asks whether the path begins with the
  // data folder.
  EXPECT_EQ(libraryPath().rfind(std::getenv("XDG_DATA_HOME"), 0), 0u) << libraryPath();
  EXPECT_TRUE(fileExists(libraryPath()));
  EXPECT_EQ(fileMode(libraryPath()), 0600u);
  TRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo\\Databases", KEY_READ), ERROR_SUCCESS);
  CString version;
  EXPECT_EQ(key.QueryValue(version, "Version"), ERROR_SUCCESS);
  EXPECT_STREQ((LPCSTR)version, "1.0.0.29");

  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  // A second initDB on an open library reports that and leaves it usable, as the next check shows.
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_ALREADY_DONE);
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  // Closed first, so the version is read from what really reached the file.
  TGlobalsDB::deinitDB();
  EXPECT_EQ(storedVersion(libraryPath()), "1.0.0.29");

  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
}

TEST_F(TGlobalsDBTest, RelativeFolderIsResolvedAgainstTheProgramFolder) {
  // A relative way from the program folder down into this test's own folder.
  const std::string target = tomelo::test::makeTempDir("relative");
  std::string up;
  for (char c : std::string((LPCSTR)TAppInfo().GetPath()))
    if (c == '/') up += "../";
  // One "../" for each slash climbs from the program folder to the root: "/opt/app" gives
  // "../../". The "." joins that to the leading slash of target, and "/./Libs/sub/.." has to
  // shrink to "/Libs".
  TPreferences("Databases").SetString("RelativePath", CString((up + "." + target + "/./Libs/sub/..").c_str()));
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  EXPECT_EQ(preference("Databases", "AbsolutePath"), target + "/Libs");
  EXPECT_TRUE(fileExists(target + "/Libs/Library.db"));
}

TEST_F(TGlobalsDBTest, EmptyFileNameIsWrittenBack) {
  TPreferences("Databases\\Library").SetString("RelativeFile", CString(""));
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  EXPECT_EQ(preference("Databases\\Library", "RelativeFile"), "Library.db");
}

// One folder name of 300 characters is over the 255 bytes a Linux file name may have, so such a
// folder can't exist.
TEST_F(TGlobalsDBTest, FailuresBeforeTheDatabaseAnswerTheirCodes) {
  // A folder too long to be made canonical: the path is not found, fatally reported.
  TPreferences("Databases").SetString("AbsolutePath", CString(("/" + std::string(300, 'x')).c_str()));
  tomelo::headless::ClearRecorded();
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_PATH_NOT_FOUND);
  EXPECT_EQ(tomelo::headless::Recorded().size(), 1u) << "message 1060 is shown";
  // After the failed start the other services answer with a failure too; none of them opens a
  // library on its own.
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OTHER_ERROR);
  EXPECT_EQ(TGlobalsDB::getLibraryDBManager(), nullptr);
  EXPECT_FALSE(TGlobalsDB::backupDB());
  EXPECT_FALSE(TGlobalsDB::destroyDB());

  // The second failure: without an application object initDB stops at its preparation.
  app.reset();
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_PREPARE_FAILED) << "no application object";
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OTHER_ERROR);
}

TEST_F(TGlobalsDBTest, LibraryHeldByAnotherProcess) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  TGlobalsDB::deinitDB();
  // The library was created and closed above, so there is a file and its lock is free to take. The
  // holder is destroyed at the end of the test body, before the fixture closes the library.
  tomelo::test::FileHolder holder(libraryPath());
  ASSERT_TRUE(holder.held());
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_LOCKED);
  // checkDB repeats the reason of the failed start as its own code.
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_LOCKED);
  EXPECT_EQ(TGlobalsDB::getLibraryDBManager(), nullptr);
}

TEST_F(TGlobalsDBTest, StoredVersionMustMatchExactly) {
  const std::pair<const char*, E_GLOBALS_CHECK_DB_RESULT> rows[] = {
      {"1.0.0.28", E_CHECK_DB_OTHER_VERSION}, {"1.0.0.2", E_CHECK_DB_OTHER_VERSION},
      {"1.0.0.290", E_CHECK_DB_OTHER_VERSION}, {"", E_CHECK_DB_OTHER_VERSION},
      {"1.0.0.29", E_CHECK_DB_OK},
  };
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  // All rows use one open library, and the matching version comes last: checkDB must read the
  // stored text each time and not keep an earlier mismatch.
  for (const auto& [stored, result] : rows) {
    storeVersion(stored);
    EXPECT_EQ(TGlobalsDB::checkDB(), result) << stored;
  }
}

TEST_F(TGlobalsDBTest, ADamagedLibraryAnswersTheDatabaseFailureAndStaysAsItWas) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  ASSERT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  TGlobalsDB::deinitDB();
  std::ifstream in(libraryPath(), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Guards the writes below: the one furthest in ends at byte 4106.
  ASSERT_GE(good.size(), 8192u);
  struct Damage {
    const char* field;
    size_t at;
    int32_t value;
    int width;
  } damages[] = {
      {"root table link", 48, 0x40000000, 4},
      {"root table link into the header", 48, -40, 4},
      {"page 1's object list", 4096 + 8, 0x7FF8, 2},
      {"page 1's group", 4096, 9, 4},
      {"type name link", 208 + 8, -0x20000000, 4},
      {"highest type tag", 60, 0x7FFFFFFF, 4},
  };
  for (const Damage& d : damages) {
    // Starts from the good bytes each time, so the damages don't add up.
    std::string bad = good;
    // Copies the first width bytes of the value as they lie in memory; the two-byte row relies on
    // the low bytes coming first.
    std::memcpy(&bad[d.at], &d.value, size_t(d.width));
    {
      // The inner block closes the stream, so the damaged bytes are on disk before initDB opens
      // the file.
      std::ofstream out(libraryPath(), std::ios::binary | std::ios::trunc);
      out << bad;
    }
    E_GLOBALS_INIT_DB_RESULT opened = TGlobalsDB::initDB();
    E_GLOBALS_CHECK_DB_RESULT checked = TGlobalsDB::checkDB();
    // Some damage may show on opening and some only when the version is looked up, so either
    // failure will do.
    EXPECT_TRUE(opened == E_INIT_DB_DB_ERROR || checked == E_CHECK_DB_DB_ERROR)
        << d.field << ": open " << opened << ", check " << checked;
    if (opened == E_INIT_DB_DB_ERROR) {
      EXPECT_EQ(checked, E_CHECK_DB_DB_ERROR) << d.field;
    }
    // Closed before the comparison, so a write made on closing would be noticed as well.
    TGlobalsDB::deinitDB();
    std::ifstream again(libraryPath(), std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == bad)
        << d.field << ": the damaged file was written";
  }
}

TEST_F(TGlobalsDBTest, BackupOpensCopiesAndClosesAgain) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  ASSERT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  TGlobalsDB::deinitDB();
  const std::string backup = libraryPath() + ".bak";
  // An existing backup must be replaced, not stand in the way.
  writeFile(backup, "an older copy");
  EXPECT_TRUE(TGlobalsDB::backupDB());
  EXPECT_TRUE(isFree(libraryPath())) << "the backup closed what it opened";
  EXPECT_EQ(storedVersion(backup), "1.0.0.29");
  EXPECT_EQ(fileMode(backup), 0600u);
  EXPECT_FALSE(fileExists(backup + ".tmp"));

  // With the library open the backup leaves it open.
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  EXPECT_TRUE(TGlobalsDB::backupDB());
  // The "already done" answer proves that the library was still open after the backup.
  EXPECT_EQ(TGlobalsDB::initDB(), E_INIT_DB_ALREADY_DONE);
}

TEST_F(TGlobalsDBTest, FailedBackupKeepsThePreviousOne) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  const std::string backup = libraryPath() + ".bak";
  writeFile(backup, "the previous backup");
  // A directory under the temporary name blocks the copy before the real backup is touched.
  ASSERT_EQ(mkdir((backup + ".tmp").c_str(), 0700), 0);  // the copy cannot be written
  EXPECT_FALSE(TGlobalsDB::backupDB());
  EXPECT_EQ(readFile(backup), "the previous backup");
}

TEST_F(TGlobalsDBTest, DestroyKeepsSafetyCopiesAndTheNextStartMakesANewLibrary) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  ASSERT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  // Version texts are alike in each library, so a root of the test's own tells the first library
  // from the second.
  storeVersion("first", "Marker");
  const std::string bad = libraryPath() + ".bad";
  EXPECT_TRUE(TGlobalsDB::destroyDB());
  EXPECT_FALSE(fileExists(libraryPath()));
  EXPECT_EQ(storedVersion(bad, "Marker"), "first");
  EXPECT_EQ(fileMode(bad), 0600u);

  // No initDB is called here: asking for the manager is enough to create a library after
  // destroyDB.
  TDBManager* manager = TGlobalsDB::getLibraryDBManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(fileExists(libraryPath())) << "a new empty library";
  manager->beginTransaction(TDBManager::READ_MODE);
  EXPECT_EQ(manager->findRoot(TGlobalsDB::VERSIONING_ROOT), nullptr);
  manager->commitTransaction();
  // A library with no version root passes the check, whereas a stored empty text counts as another
  // version.
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);

  // A second rebuild: the newest damaged library is "<path>.bad", the first one survives.
  storeVersion("second", "Marker");
  TGlobalsDB::deinitDB();
  EXPECT_TRUE(TGlobalsDB::destroyDB()) << "destroyDB opens the library itself";
  EXPECT_EQ(storedVersion(bad, "Marker"), "second");
  // The older copy moves on: "first" was in ".bad" and is now in ".bad.1", while "second" took its
  // place.
  EXPECT_EQ(storedVersion(bad + ".1", "Marker"), "first");
  EXPECT_FALSE(fileExists(libraryPath()));
}

TEST_F(TGlobalsDBTest, FailedSafetyCopyKeepsTheLibrary) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  ASSERT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  const std::string bad = libraryPath() + ".bad";
  writeFile(bad, "an earlier damaged library");
  // As with the backup, a directory under the temporary name makes the safety copy fail. The
  // library must then stay, and the earlier copy must keep its name.
  ASSERT_EQ(mkdir((bad + ".tmp").c_str(), 0700), 0);
  EXPECT_FALSE(TGlobalsDB::destroyDB());
  EXPECT_TRUE(fileExists(libraryPath()));
  EXPECT_EQ(readFile(bad), "an earlier damaged library");
  EXPECT_FALSE(fileExists(bad + ".1"));
  EXPECT_TRUE(fileExists(bad + ".tmp")) << "what was in the way is left alone";
  EXPECT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK) << "the manager is still in place";
}

TEST_F(TGlobalsDBTest, LibraryStopClosesTheDatabaseOnce) {
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_CREATED);
  TLDataStop();
  EXPECT_TRUE(isFree(libraryPath()));
  // A repeated stop and the deinitDB after it find nothing open and must still succeed.
  TLDataStop();
  EXPECT_TRUE(TGlobalsDB::deinitDB());
  // Started again because the fixture's destructor still calls into the library.
  TLDataStart();
}

}  // namespace
