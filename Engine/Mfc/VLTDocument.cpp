// The persistent documents: new, open, save and close of a database in a file or in a compound file's stream, and the server items.
/*
** A DOCUMENT'S DATABASE
**
** STATES
**
**   none --new--> in a temporary file ("VLT_db…") or a temporary compound file's stream
**   none/any --open--> in the opened file (or its compound file's stream); none when it failed
**   any --save as--> in the saved file (a save of a copy leaves it where it was)
**   any --close, final release, contents deleted--> none
**
** INVARIANTS
**
**   1. A document holds at most one open database; closing it sets it to none, so a second
**      close closes nothing.
**   2. A compound document's database is the stream "VLT_db_stream" of its root storage,
**      except after a save of a copy, which writes the stream of the other file only.
**   3. A failed open leaves the document with no database and no root storage; a failed
**      save leaves it with the database and storage it had.
*/
#include "Engine/Mfc/VLTDocument.h"

#include <cstring>
#include <string>

#include "Engine/uc_path.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_database.h"
#include "Engine/vl_err.h"
#include "Platform/Mfc/CArchive.h"
#include "Platform/Win32/Text.h"

using vl_vlt::vl_database;
using vl_vlt::vl_err;

IMPLEMENT_DYNCREATE(CVLTDocument, CDocument)
IMPLEMENT_DYNCREATE(CVLTOleDocument, COleDocument)
IMPLEMENT_DYNCREATE(CVLTOleLinkingDoc, COleLinkingDoc)
IMPLEMENT_DYNAMIC(CVLTOleServerDoc, COleServerDoc)
IMPLEMENT_DYNAMIC(CVLTOleServerItem, COleServerItem)
IMPLEMENT_DYNAMIC(CVLTDocObjectServerItem, CDocObjectServerItem)

namespace {

constexpr int kFileMode = 0664;
constexpr unsigned kSizeMb = 8;
constexpr DWORD kStreamMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 18
constexpr DWORD kReadStreamMode = STGM_SHARE_EXCLUSIVE;               // 16, after a read-only open
constexpr DWORD kTemporaryFile =
    STGM_DELETEONRELEASE | STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenForUpdate = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenForReading = STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ;
constexpr DWORD kCreateAtPath = STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr size_t kMaxWidePath = 4095;

// Closes the database when there is one; a refusal (inside a transaction) keeps it.
void closeDatabase(vl_database*& db) {
  if (!db) return;
  vl_vlt::_VKR_fault_handler scope;
  db->close();
  db = nullptr;
}

// A document deleted without being closed still gives its database back.
void closeQuietly(vl_database*& db) noexcept {
  try {
    closeDatabase(db);
  } catch (const vl_err& e) {
    e.print();
  }
}

void releaseRoot(COleDocument& doc) {
  if (!doc.m_lpRootStg) return;
  doc.m_lpRootStg->Release();
  doc.m_lpRootStg = nullptr;
}

// A new database in a new file of the temporary folder, named "VLT_db…".
vl_database* createTemporaryDatabase() {
  char name[MAX_PATH];
  if (!_VKR_get_tmp_filename(_VKR_get_tmp_dir(), "VLT_db", name))
    throw vl_vlt::vl_err_file("Database open/create error: \"%s\"", "no temporary file could be made");
  return vl_database::create(name, kFileMode, 1, kSizeMb);
}

void reportFailure(CDocument& doc, LPCSTR path, BOOL saving) {
  CFileException error(CFileException::genericException, -1, path);
  doc.ReportSaveLoadException(path, &error, saving, saving ? AFX_IDP_FAILED_TO_SAVE_DOC : AFX_IDP_FAILED_TO_OPEN_DOC);
}

// A path in the form the storage functions take; false when it is longer than they allow.
bool widePath(LPCSTR path, std::u16string* wide) {
  *wide = tomelo::Utf8ToUtf16(path ? path : "");
  return !wide->empty() && wide->size() <= kMaxWidePath;
}

// Paths compare as the file system names them: with case.
bool samePath(LPCSTR a, const CString& b) { return a && std::strcmp(a, b) == 0; }

// A new compound document's database: a temporary compound file with the stream in it.
BOOL newInTemporaryStorage(COleDocument& doc, vl_database*& db) {
  closeDatabase(db);
  releaseRoot(doc);
  IStorage* storage = nullptr;
  if (FAILED(StgCreateDocfile(nullptr, kTemporaryFile, 0, &storage)) || !storage) return FALSE;
  doc.m_lpRootStg = storage;
  vl_vlt::_VKR_fault_handler scope;
  try {
    db = vl_database::create(storage, VLT_DB_STREAM, kStreamMode, kSizeMb);
  } catch (const vl_err& e) {
    e.print();
    return FALSE;
  }
  return TRUE;
}

// The open of the three compound documents (no path: the root storage was given).
BOOL openCompound(COleDocument& doc, vl_database*& db, LPCSTR path, bool opensGivenStorage) {
  doc.DeleteContents();
  closeDatabase(db);
  if (path) releaseRoot(doc);
  vl_vlt::_VKR_fault_handler scope;
  try {
    if (!doc.m_lpRootStg) {
      std::u16string wide;
      // A file that is no compound file is refused here, before any database is opened.
      if (!widePath(path, &wide) || StgIsStorageFile(wide.c_str()) == S_FALSE) {
        reportFailure(doc, path, FALSE);
        return FALSE;
      }
      IStorage* storage = nullptr;
      bool readOnly = false;
      HRESULT hr = StgOpenStorage(wide.c_str(), nullptr, kOpenForUpdate, nullptr, 0, &storage);
      if (FAILED(hr) || !storage) {
        readOnly = true;
        hr = StgOpenStorage(wide.c_str(), nullptr, kOpenForReading, nullptr, 0, &storage);
      }
      if (FAILED(hr)) AfxThrowOleException(hr);
      doc.m_lpRootStg = storage;
      db = vl_database::open(storage, VLT_DB_STREAM, readOnly ? kReadStreamMode : kStreamMode, 0);
    } else if (opensGivenStorage) {
      db = vl_database::open(doc.m_lpRootStg, VLT_DB_STREAM, kStreamMode, 0);
    }
    doc.LoadFromStorage();
    doc.SetModifiedFlag(FALSE);
    return TRUE;
  } catch (const vl_err&) {
    doc.DeleteContents();
    releaseRoot(doc);
    if (!path) throw;
    reportFailure(doc, path, FALSE);
    return FALSE;
  }
}

// The save of the three compound documents; *copied tells a save of a copy, which leaves
// the database where it was.
BOOL saveCompound(COleDocument& doc, vl_database* db, LPCSTR path, bool* copied) {
  const bool sameAsLoad = samePath(path, doc.GetPathName());
  if (path) doc.m_bSameAsLoad = sameAsLoad;
  IStorage* setAside = nullptr;
  if (path && !sameAsLoad) {
    std::u16string wide;
    if (!widePath(path, &wide)) AfxThrowOleException(STG_E_INVALIDNAME);
    IStorage* created = nullptr;
    HRESULT hr = StgCreateDocfile(wide.c_str(), kCreateAtPath, 0, &created);
    if (FAILED(hr)) AfxThrowOleException(hr);
    setAside = doc.m_lpRootStg;
    doc.m_lpRootStg = created;
  }
  const bool copy = path && !doc.m_bRemember && !sameAsLoad;
  auto restore = [&] {
    if (!setAside) return;
    releaseRoot(doc);
    doc.m_lpRootStg = setAside;
  };
  vl_vlt::_VKR_fault_handler scope;
  try {
    // A document whose open failed has no database: nothing to save is a failure, not a crash.
    if (!db) throw vl_vlt::vl_err_database_not_open("The document has no database to save (%s).", path ? path : "");
    if (copy)
      db->copy(doc.m_lpRootStg, VLT_DB_STREAM, kStreamMode);
    else
      db->save_as(doc.m_lpRootStg, VLT_DB_STREAM, kStreamMode);
    doc.SaveToStorage();
    if (!copy) doc.SetModifiedFlag(FALSE);
  } catch (const vl_err&) {
    restore();
    if (!path) throw;
    reportFailure(doc, path, TRUE);
    return FALSE;
  } catch (CException* e) {
    restore();
    if (!path) throw;
    e->Delete();
    reportFailure(doc, path, TRUE);
    return FALSE;
  }
  if (path) {
    doc.CommitItems(doc.m_bRemember && !sameAsLoad);
    if (setAside && doc.m_bRemember) setAside->Release();
    if (setAside && !doc.m_bRemember) restore();
  }
  doc.m_bSameAsLoad = TRUE;
  *copied = copy;
  return TRUE;
}

// The open of the linking and server documents: registered under the path while it is theirs.
BOOL openLinking(COleLinkingDoc& doc, vl_database*& db, LPCSTR path, bool opensGivenStorage) {
  doc.Revoke();
  doc.RegisterIfServerAttached(path, FALSE);
  doc.DeleteContents();
  if (!openCompound(doc, db, path, opensGivenStorage)) {
    doc.Revoke();
    return FALSE;
  }
  AfxOleSetUserCtrl(TRUE);
  return TRUE;
}

// After a save that the document remembers: registered under the new path.
void registerSaved(COleLinkingDoc& doc, LPCSTR path, BOOL remember) {
  if (!remember || !path || samePath(path, doc.m_strMoniker)) return;
  doc.Revoke();
  doc.RegisterIfServerAttached(path, TRUE);
}

}  // namespace

// ---- CVLTDocument ----

CVLTDocument::~CVLTDocument() { closeQuietly(m_pDatabase); }

BOOL CVLTDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  vl_vlt::_VKR_fault_handler scope;
  try {
    closeDatabase(m_pDatabase);
    m_pDatabase = createTemporaryDatabase();
  } catch (const vl_err& e) {
    // A document without its database must not pass for a new one.
    e.print();
    return FALSE;
  }
  return TRUE;
}

BOOL CVLTDocument::OnOpenDocument(LPCSTR path) {
  DeleteContents();
  SetModifiedFlag(TRUE);
  vl_vlt::_VKR_fault_handler scope;
  try {
    closeDatabase(m_pDatabase);
  } catch (const vl_err& e) {
    e.print();
    return FALSE;
  }
  try {
    m_pDatabase = vl_database::open(path, 0, kFileMode, 0);
  } catch (const vl_err&) {
    reportFailure(*this, path, FALSE);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CVLTDocument::OnSaveDocument(LPCSTR path) {
  vl_vlt::_VKR_fault_handler scope;
  try {
    if (!m_pDatabase) throw vl_vlt::vl_err_database_not_open("The document has no database to save (%s).", path);
    m_pDatabase->save_as(path, kFileMode, 1);
  } catch (const vl_err& e) {
    // The document stays modified, and the framework hears that the save failed.
    e.print();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CVLTDocument::OnCloseDocument() {
  closeDatabase(m_pDatabase);
  CDocument::OnCloseDocument();
}

void CVLTDocument::Serialize(CArchive& archive) {
  if (!archive.IsStoring() || !m_pDatabase) return;
  vl_vlt::_VKR_fault_handler scope;
  m_pDatabase->save();
}

// ---- CVLTOleDocument ----

CVLTOleDocument::CVLTOleDocument() { m_bCompoundFile = TRUE; }

CVLTOleDocument::~CVLTOleDocument() { closeQuietly(m_pDatabase); }

BOOL CVLTOleDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  if (!m_bCompoundFile || IsEmbedded()) return TRUE;
  return newInTemporaryStorage(*this, m_pDatabase);
}

BOOL CVLTOleDocument::OnOpenDocument(LPCSTR path) { return openCompound(*this, m_pDatabase, path, false); }

BOOL CVLTOleDocument::OnSaveDocument(LPCSTR path) {
  bool copied = false;
  if (!saveCompound(*this, m_pDatabase, path, &copied)) return FALSE;
  m_bRemember = TRUE;
  return TRUE;
}

void CVLTOleDocument::OnCloseDocument() {
  closeDatabase(m_pDatabase);
  COleDocument::OnCloseDocument();
}

void CVLTOleDocument::OnFinalRelease() {
  closeDatabase(m_pDatabase);
  COleDocument::OnFinalRelease();
}

// ---- CVLTOleLinkingDoc ----

CVLTOleLinkingDoc::CVLTOleLinkingDoc() { m_bCompoundFile = TRUE; }

CVLTOleLinkingDoc::~CVLTOleLinkingDoc() { closeQuietly(m_pDatabase); }

BOOL CVLTOleLinkingDoc::OnNewDocument() {
  Revoke();
  RegisterIfServerAttached(nullptr, TRUE);
  if (!CDocument::OnNewDocument()) return FALSE;
  if (m_bCompoundFile && !IsEmbedded() && !newInTemporaryStorage(*this, m_pDatabase)) return FALSE;
  AfxOleSetUserCtrl(TRUE);
  return TRUE;
}

BOOL CVLTOleLinkingDoc::OnOpenDocument(LPCSTR path) { return openLinking(*this, m_pDatabase, path, false); }

BOOL CVLTOleLinkingDoc::OnSaveDocument(LPCSTR path) {
  const BOOL remember = m_bRemember;
  bool copied = false;
  BOOL saved = saveCompound(*this, m_pDatabase, path, &copied);
  if (saved) registerSaved(*this, path, remember);
  m_bRemember = remember;
  if (saved) m_bSameAsLoad = TRUE;
  return saved;
}

void CVLTOleLinkingDoc::DeleteContents() {
  closeDatabase(m_pDatabase);
  COleLinkingDoc::DeleteContents();
}

void CVLTOleLinkingDoc::OnCloseDocument() {
  closeDatabase(m_pDatabase);
  COleLinkingDoc::OnCloseDocument();
}

void CVLTOleLinkingDoc::OnFinalRelease() {
  closeDatabase(m_pDatabase);
  COleLinkingDoc::OnFinalRelease();
}

// ---- CVLTOleServerDoc ----

CVLTOleServerDoc::CVLTOleServerDoc() { m_bCompoundFile = TRUE; }

CVLTOleServerDoc::~CVLTOleServerDoc() { closeQuietly(m_pDatabase); }

BOOL CVLTOleServerDoc::OnNewDocument() {
  Revoke();
  RegisterIfServerAttached(nullptr, TRUE);
  if (!CDocument::OnNewDocument()) return FALSE;
  if (!m_bCompoundFile || IsEmbedded()) {
    vl_vlt::_VKR_fault_handler scope;
    try {
      closeDatabase(m_pDatabase);
      m_pDatabase = createTemporaryDatabase();
    } catch (const vl_err& e) {
      e.print();
      return FALSE;
    }
  } else if (!newInTemporaryStorage(*this, m_pDatabase)) {
    return FALSE;
  }
  AfxOleSetUserCtrl(TRUE);
  return TRUE;
}

BOOL CVLTOleServerDoc::OnOpenDocument(LPCSTR path) { return openLinking(*this, m_pDatabase, path, true); }

BOOL CVLTOleServerDoc::OnSaveDocument(LPCSTR path) {
  const BOOL remember = m_bRemember;
  const BOOL modified = IsModified();
  bool copied = false;
  BOOL saved = saveCompound(*this, m_pDatabase, path, &copied);
  if (saved) {
    SetModifiedFlag(copied ? modified : FALSE);
    if (remember && path && samePath(path, GetPathName())) NotifyAllItems(1, 0);
    registerSaved(*this, path, remember);
    m_bSameAsLoad = TRUE;
  }
  m_bRemember = remember;
  return saved;
}

void CVLTOleServerDoc::DeleteContents() {
  closeDatabase(m_pDatabase);
  COleServerDoc::DeleteContents();
}

void CVLTOleServerDoc::OnCloseDocument() {
  closeDatabase(m_pDatabase);
  COleServerDoc::OnCloseDocument();
}

// ---- the server items ----

namespace {

void saveEmbedding(COleServerDoc* document, LPSTORAGE storage) {
  auto* doc = dynamic_cast<CVLTOleServerDoc*>(document);
  if (!doc || !doc->GetDatabase() || !storage) AfxThrowOleException(E_UNEXPECTED);
  vl_vlt::_VKR_fault_handler scope;
  doc->GetDatabase()->copy(storage, VLT_DB_STREAM, kStreamMode);
}

}  // namespace

void CVLTOleServerItem::OnSaveEmbedding(LPSTORAGE storage) { saveEmbedding(GetDocument(), storage); }

void CVLTDocObjectServerItem::OnSaveEmbedding(LPSTORAGE storage) { saveEmbedding(GetDocument(), storage); }
