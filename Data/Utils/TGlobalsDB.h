// The services that own the program's one library database: find, open or create, check, back up, destroy, close.
#pragma once
#include "Platform/Mfc/CString.h"

class TDBManager;

// Results of TGlobalsDB::initDB.
enum E_GLOBALS_INIT_DB_RESULT {
  E_INIT_DB_CREATED = 0,         // the file did not exist and has been created
  E_INIT_DB_OPENED = 1,          // the existing file has been opened for update
  E_INIT_DB_ALREADY_DONE = 2,    // the library manager existed; nothing was done
  E_INIT_DB_PREPARE_FAILED = 3,  // no application object, or the relative folder could not be resolved
  E_INIT_DB_PATH_NOT_FOUND = 4,  // the path could not be named, or its folder not taken
  E_INIT_DB_DB_ERROR = 5,        // a database failure other than a locked file
  E_INIT_DB_LOCKED = 6,          // another user of the engine holds the file
  E_INIT_DB_OTHER_ERROR = 7,     // a failure of another family
};

// Results of TGlobalsDB::checkDB.
enum E_GLOBALS_CHECK_DB_RESULT {
  E_CHECK_DB_OK = 0,             // the database carries this program's schema version (or was just given it)
  E_CHECK_DB_DB_ERROR = 1,
  E_CHECK_DB_OTHER_VERSION = 2,
  E_CHECK_DB_LOCKED = 3,
  E_CHECK_DB_OTHER_ERROR = 4,
};

// Statics only; they run on the user-interface thread at start-up and shut-down and are not
// guarded by a lock. No TException leaves them: every failure is a result.
class TGlobalsDB {
 public:
  static E_GLOBALS_INIT_DB_RESULT initDB();
  static E_GLOBALS_CHECK_DB_RESULT checkDB();
  // Copies the database to its path with ".bak" appended; a previous copy is replaced only
  // once the new one is complete.
  static bool backupDB();
  // Keeps a copy of the damaged library at its path with ".bad" appended, then destroys the
  // database; without that copy nothing is destroyed. An older ".bad" copy is kept under a
  // number.
  static bool destroyDB();
  // Closes the database and deletes the manager; always true, and a second call does nothing.
  static bool deinitDB();
  // The library's manager, after initDB when there is none; null when that fails.
  static TDBManager* getLibraryDBManager();

  // The schema version of this build, from TLData's own resources.
  static CString schemaVersion();

  static constexpr const char VERSIONING_ROOT[] = "Versioning Object";
  static constexpr const char MANAGER_NAME[] = "Library Database";
};
