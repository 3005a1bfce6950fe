// The library database services: settings, path, opening, the schema check, the backup and safety copies.
#include "Data/Utils/TGlobalsDB.h"

#include "Engine/vl_err.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Data/DBCreate.h"
#include "Data/TDBErrors.h"
#include "Data/TLDataResource.h"
#include "Data/TVltProDBManager.h"
#include "Data/Utils/TLibraryTransactionListener.h"
#include "Data/Utils/TVersioningObject.h"
#include "Engine/vl_database.h"
#include "Engine/virtual_memory.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Win32/ShellPath.h"
#include "Resources/ResourceIds.h"

namespace {

// Keeps the library database behind one shared manager pointer and turns failures into result
// codes. initDB settles the preferences, builds the path from them and sets gManager; checking,
// copying and destroying call it first when the pointer is null. Work that opened the database
// only for itself closes it again through deinitDB. Copies are written under a temporary name and
// renamed into place, so an older copy survives a failed one.
TVltProDBManager* gManager = nullptr;
// Created by the first initDB and reused by later ones; deinitDB deletes it after the manager that
// was given it.
TLibraryTransactionListener* gListener = nullptr;

const char kDatabasesSection[] = "Databases";
const char kLibrarySection[] = "Databases\\Library";
const char kAbsolutePath[] = "AbsolutePath";
const char kRelativePath[] = "RelativePath";
const char kRelativeFile[] = "RelativeFile";
const char kDefaultFile[] = "Library.db";
const char kDatabasesFolder[] = "Databases";
const char kVersionKey[] = "Software\\Tomelo\\Tomelo\\Databases";
const char kVersionValue[] = "Version";

// The engine's mode for the library and its copies: private to the user. The engine's own
// default for a database created by open.
const int kLibraryPermissions = TDBManager::PERM_OWNER_READ | TDBManager::PERM_OWNER_WRITE;
const int kInitialArgument = 8;

// Writes out only on success, so a caller can keep its earlier value when the path cannot be
// resolved.
bool canonical(const CString& path, CString& out) {
  char buffer[MAX_PATH];
  if (!PathCanonicalizeA(buffer, path)) return false;
  out = buffer;
  return true;
}

CString appDataDatabases() {
  CString folder = TAppInfo().GetOSUserAppDataPath();
  TPath::AddPath(folder, kDatabasesFolder);
  return folder;
}

void reportPathNotFound() { TL_TRACE(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_LIBRARY_DATABASE_PATH); }

// The folder comes from AbsolutePath, else from RelativePath joined to the program's path, else
// from the user's application data.
bool prepareLibraryDatabaseSettings() {
  if (!AfxGetApp()) return false;
  TPreferences databases(kDatabasesSection);
  TPreferences library(kLibrarySection);
  {
    TRegKey key;
    const CString version = TGlobalsDB::schemaVersion();
    // Publishing the schema version is optional: a key that cannot be created does not stop the
    // preparation.
    if (key.Create(HKEY_LOCAL_MACHINE, kVersionKey) == ERROR_SUCCESS && !version.IsEmpty())
      key.SetValue((LPCSTR)version, kVersionValue);
  }
  CString file;
  // getLibraryDatabasePath refuses an empty file name, so the default is stored here before it
  // reads the setting.
  if (library.GetString(kRelativeFile, file) != 0 || file.IsEmpty()) library.SetString(kRelativeFile, CString(kDefaultFile));

  CString folder;
  CString relative;
  if (databases.GetString(kAbsolutePath, folder) == 0) {
    // the stored folder as it is
  } else if (databases.GetString(kRelativePath, relative) == 0) {
    CString joined = TAppInfo().GetPath();
    TPath::AddPath(joined, relative);
    if (!canonical(joined, folder)) return false;
  } else {
    folder = appDataDatabases();
  }
  // A stored but empty AbsolutePath passes the first branch above and gets its default only here.
  if (folder.IsEmpty()) folder = appDataDatabases();

  // Once stored, the folder is found by the first branch on the next run, and RelativePath is no
  // longer consulted.
  databases.SetString(kAbsolutePath, folder);
  CString made;
  if (canonical(folder, made)) folder = made;
  TPath::CreateDirectoryA(folder);
  return true;
}

// Reads the preferences afresh, so prepareLibraryDatabaseSettings must have run before. On failure
// the user is told and path is left empty.
bool getLibraryDatabasePath(CString& path) {
  TPreferences databases(kDatabasesSection);
  TPreferences library(kLibrarySection);
  auto fail = [&] {
    reportPathNotFound();
    path.Empty();
    return false;
  };
  CString file;
  library.GetString(kRelativeFile, file);
  if (file.IsEmpty()) return fail();
  CString folder;
  databases.GetString(kAbsolutePath, folder);
  CString joined;
  if (!folder.IsEmpty()) {
    joined = folder;
  } else {
    CString relative;
    databases.GetString(kRelativePath, relative);
    if (relative.IsEmpty()) return fail();
    joined = TAppInfo().GetPath();
    TPath::AddPath(joined, relative);
  }
  TPath::AddPath(joined, file);
  if (!canonical(joined, path)) return fail();
  return true;
}

// The manager's destructor does not close the database, so callers that have it open must close or
// destroy it first.
void deleteManager() {
  delete gManager;
  gManager = nullptr;
}

// Opens the database for backupDB and destroyDB when it is not open; whether this call did.
bool openForOwnWork(bool& opened) {
  // When opened comes back true, the caller owes a deinitDB; a manager that already existed is
  // left running for its other users.
  opened = false;
  if (gManager) return true;
  const E_GLOBALS_INIT_DB_RESULT result = TGlobalsDB::initDB();
  if (result != E_INIT_DB_CREATED && result != E_INIT_DB_OPENED && result != E_INIT_DB_ALREADY_DONE) return false;
  opened = true;
  return true;
}

// lstat does not follow links, so a link whose target is gone still counts as an existing name.
bool fileExists(const CString& path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Copies the open database to a temporary name beside target; the temporary path, or empty
// when the copy failed (nothing is left behind then).
CString copyToTemporary(const CString& target) {
  // For "Library.db.bak" this gives "Library.db.bak.tmp". Being in the same folder, it can be
  // renamed onto the target without copying data again.
  const CString temporary = target + ".tmp";
  try {
    gManager->copy(temporary, true);
    if (fileExists(temporary)) return temporary;
  } catch (TException* e) {
    TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, "Copy of the library database to %s failed: %s",
             (LPCSTR)temporary, (LPCSTR)e->getText());
    delete e;
  }
  unlink(temporary);
  return CString();
}

// The first "<bad>.N" that does not exist.
CString numberedName(const CString& bad) {
  // With ".bad.1" and ".bad.2" present the answer is ".bad.3". A gap is filled first, so a higher
  // number does not prove a newer copy.
  for (int n = 1;; ++n) {
    CString name;
    name.Format("%s.%d", (LPCSTR)bad, n);
    if (!fileExists(name)) return name;
  }
}

// Writes "<path>.bad" as the newest safety copy of the library; an older one moves to the
// first free "<path>.bad.N" first. True only when the new copy is in place.
bool writeSafetyCopy(const CString& path) {
  const CString bad = path + ".bad";
  // The copy is made before the existing ".bad" is touched, so a failed copy leaves the older one
  // where it was.
  const CString temporary = copyToTemporary(bad);
  if (temporary.IsEmpty()) return false;
  CString aside;
  if (fileExists(bad)) {
    aside = numberedName(bad);
    if (std::rename(bad, aside) != 0) {
      unlink(temporary);
      return false;
    }
  }
  if (std::rename(temporary, bad) != 0) {
    // A non-empty aside means an older copy was moved away, and it goes back to its name.
    if (!aside.IsEmpty()) std::rename(aside, bad);
    unlink(temporary);
    return false;
  }
  return true;
}

// The check's transaction given up after a failure.
void abandonCheck(bool levelOpen) {
  // Without a level of its own the check must not abort, because that would end a level begun by
  // another caller.
  if (!levelOpen) return;
  try {
    gManager->abortTransaction();
  } catch (TException* again) {
    delete again;
  } catch (const vl_vlt::vl_err&) {
  }
}

}  // namespace

CString TGlobalsDB::schemaVersion() {
  // Switches to this module's resources until the function returns; otherwise the string would be
  // looked up in the calling module.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CString version;
  version.LoadString(IDS_DB_SCHEMA_VERSION);
  return version;
}

E_GLOBALS_INIT_DB_RESULT TGlobalsDB::initDB() {
  if (gManager) return E_INIT_DB_ALREADY_DONE;
  if (!prepareLibraryDatabaseSettings()) return E_INIT_DB_PREPARE_FAILED;
  CString path;
  if (!getLibraryDatabasePath(path)) return E_INIT_DB_PATH_NOT_FOUND;
  char folder[MAX_PATH];
  // PathRemoveFileSpecA cuts the string in place, hence the copy. The path fits, since canonical
  // took it from a buffer of the same size.
  std::strcpy(folder, path);
  if (!PathRemoveFileSpecA(folder)) return E_INIT_DB_PATH_NOT_FOUND;
  TPath::CreateDirectoryA(folder);

  // Set before the database is open, so the handler below must delete it: a manager left behind
  // would make the next initDB answer E_INIT_DB_ALREADY_DONE.
  gManager = new TVltProDBManager(MANAGER_NAME);
  if (!gListener) gListener = new TLibraryTransactionListener;
  gManager->setTransactionListener(gListener);
  try {
    gManager->initialize();
    if (!gManager->exists(path)) {
      gManager->create(path, kLibraryPermissions, true, kInitialArgument);
      return E_INIT_DB_CREATED;
    }
    gManager->open(path, TDBManager::UPDATE_ACCESS);
    return E_INIT_DB_OPENED;
  } catch (TException* e) {
    // The code is taken before the exception is deleted, and the lock is tested before the family
    // so that it keeps its own result.
    const TErrorCode pair = e->getErrorCode();
    delete e;
    deleteManager();
    if (pair == DB_ERR_LOCKED) return E_INIT_DB_LOCKED;
    if (pair.family == DB_ERROR_FAMILY) return E_INIT_DB_DB_ERROR;
    return E_INIT_DB_OTHER_ERROR;
  }
}

E_GLOBALS_CHECK_DB_RESULT TGlobalsDB::checkDB() {
  if (!gManager) {
    switch (initDB()) {
      case E_INIT_DB_CREATED:
      case E_INIT_DB_OPENED:
      case E_INIT_DB_ALREADY_DONE:
        break;
      case E_INIT_DB_LOCKED:
        return E_CHECK_DB_LOCKED;
      case E_INIT_DB_DB_ERROR:
        return E_CHECK_DB_DB_ERROR;
      default:
        return E_CHECK_DB_OTHER_ERROR;
    }
  }
  const CString version = schemaVersion();
  vl_vlt::_VKR_fault_handler scope;
  bool levelOpen = false;
  try {
    auto* stored = static_cast<TVersioningObject*>(gManager->findRoot(VERSIONING_ROOT));
    // A database without the root is stamped with the current version and accepted. Object and
    // root are made in one transaction, so an abort takes back both.
    if (!stored) {
      gManager->beginTransaction(TDBManager::UPDATE_MODE);
      levelOpen = true;
      auto* object = tldata::createInDatabase<TVersioningObject>(gManager->getDatabase());
      object->setVersion(version);
      gManager->createRoot(VERSIONING_ROOT, object);
      gManager->commitTransaction();
      return E_CHECK_DB_OK;
    }
    gManager->beginTransaction(TDBManager::READ_MODE);
    levelOpen = true;
    // The text is copied out of the database inside the transaction, so the comparison after the
    // commit touches only local memory.
    char text[256];
    stored->getVersion(text);
    gManager->commitTransaction();
    return std::strcmp(text, version) == 0 ? E_CHECK_DB_OK : E_CHECK_DB_OTHER_VERSION;
  } catch (TException* e) {
    const bool database = isDBFailure(*e);
    delete e;
    abandonCheck(levelOpen);
    return database ? E_CHECK_DB_DB_ERROR : E_CHECK_DB_OTHER_ERROR;
  } catch (const vl_vlt::vl_err&) {
    // A damaged page refuses the read of the stored version itself, from the access fault.
    abandonCheck(levelOpen);
    return E_CHECK_DB_DB_ERROR;
  }
}

bool TGlobalsDB::backupDB() {
  bool opened = false;
  if (!openForOwnWork(opened)) return false;
  bool result = false;
  CString path;
  if (getLibraryDatabasePath(path)) {
    // The previous backup is replaced only by a complete copy.
    const CString backup = path + ".bak";
    const CString temporary = copyToTemporary(backup);
    if (!temporary.IsEmpty()) {
      result = std::rename(temporary, backup) == 0;
      if (!result) unlink(temporary);
    }
  }
  if (opened) deinitDB();
  return result;
}

bool TGlobalsDB::destroyDB() {
  bool opened = false;
  if (!openForOwnWork(opened)) return false;
  bool result = false;
  CString path;
  if (getLibraryDatabasePath(path) && writeSafetyCopy(path)) {
    try {
      // Reached only with the safety copy in place. If this throws, the manager stays, and is
      // closed below only when this call opened it.
      gManager->destroyDatabase();
      deleteManager();
      result = true;
    } catch (TException* e) {
      delete e;
    }
  }
  if (opened) deinitDB();
  return result;
}

bool TGlobalsDB::deinitDB() {
  if (!gManager) return true;
  try {
    // A failed close is swallowed and the manager deleted all the same, so a later initDB starts
    // afresh.
    gManager->close();
  } catch (TException* e) {
    delete e;
  }
  deleteManager();
  delete gListener;
  gListener = nullptr;
  return true;
}

TDBManager* TGlobalsDB::getLibraryDBManager() {
  // The result code is dropped here; callers learn of a failure only from the null pointer.
  if (!gManager) initDB();
  return gManager;
}
