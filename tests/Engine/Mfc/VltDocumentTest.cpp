// Persistent documents: a database in a file of its own or in a compound file's stream, new, open, save, save as, close and the server items.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Mfc/VLTDocument.h"
#include "Engine/Mfc/VLTString.h"
#include "Engine/uc_path.h"
#include "Engine/vl_database.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Text.h"
#include "Engine/vltxn.h"
#include "tests/Engine/Mfc/VltSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Whether the engine runs with transactions: the program's way, unless this process opened a
// database without them before (the engine allows the switch only before the first open).
bool gTransactions = false;

struct optional_transaction {
  explicit optional_transaction(vl_transaction::transaction_type_enum type) {
    if (gTransactions) vl_transaction::begin(type);
  }
  void commit() {
    if (!gTransactions) return;
    try {
      vl_transaction::commit();
    } catch (const vl_err&) {
      vl_transaction::abort();
      throw;
    }
  }
};

// The text of the database's root, changed in a transaction of its own.
void put(vl_database* db, const char* text) {
  ASSERT_TRUE(db);
  optional_transaction txn(vl_transaction::update);
  vl_typespec* ts = AfxVLTTypespec(VLTType::String);
  vl_database_root* root = db->find_root("text");
  if (!root) {
    auto* s = new (db, ts) CVLTString;
    root = db->create_root("text");
    root->set_value(s, ts);
  }
  *static_cast<CVLTString*>(root->get_value(ts)) = text;
  txn.commit();
}

std::string get(vl_database* db) {
  if (!db) return "<no database>";
  optional_transaction txn(vl_transaction::read_only);
  vl_database_root* root = db->find_root("text");
  std::string text = root ? static_cast<LPCSTR>(*static_cast<CVLTString*>(root->get_value(nullptr))) : "<no root>";
  txn.commit();
  return text;
}

std::string pathname(vl_database* db) {
  char* name = db->get_pathname();
  std::string text = name ? name : "";
  std::free(name);
  return text;
}

std::string rootName(COleDocument& doc) {
  STATSTG st;
  if (!doc.m_lpRootStg || doc.m_lpRootStg->Stat(&st, STATFLAG_DEFAULT) != S_OK) return "<no storage>";
  std::string name = tomelo::Utf16ToUtf8(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  return name;
}

IStorage* openStorage(const std::string& path, DWORD mode) {
  IStorage* stg = nullptr;
  StgOpenStorage(tomelo::Utf8ToUtf16(path).c_str(), nullptr, mode, nullptr, 0, &stg);
  return stg;
}

std::string lastPrompt() {
  auto records = tomelo::headless::Recorded();
  return records.empty() ? "<none>" : records.back().text;
}

// Transactions on, as the program runs the engine.
class VltDocuments : public VltSession {
 protected:
  VltDocuments() { gTransactions = report_of([] { vl_transaction::initialize(); }) == "<nothing thrown>"; }
  void SetUp() override { tomelo::headless::ClearRecorded(); }
};

}  // namespace

// A file document: a temporary database when new, the path's once saved or opened.
TEST_F(VltDocuments, FileDocumentNewSaveOpen) {
  auto* doc = new CVLTDocument;
  ASSERT_TRUE(doc->OnNewDocument());
  const std::string temporary = pathname(doc->GetDatabase());
  EXPECT_EQ(temporary.rfind(std::string(_VKR_get_tmp_dir()) + "/VLT", 0), 0u) << temporary;
  put(doc->GetDatabase(), "first");
  doc->SetModifiedFlag(TRUE);
  const std::string path = temp_path("file-document.db");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  EXPECT_EQ(pathname(doc->GetDatabase()), path) << "the database moved to the saved path";
  EXPECT_FALSE(doc->IsModified());
  doc->OnCloseDocument();  // deletes the document

  doc = new CVLTDocument;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  EXPECT_EQ(get(doc->GetDatabase()), "first");
  EXPECT_FALSE(doc->IsModified());
  // A path with no file gets a new database there.
  const std::string fresh = temp_path("fresh.db");
  ASSERT_TRUE(doc->OnOpenDocument(fresh.c_str()));
  EXPECT_EQ(get(doc->GetDatabase()), "<no root>");
  EXPECT_TRUE(test::file_exists(fresh));
  // A file that is no database: the open prompt, and no database.
  const std::string text = temp_path("notes.txt");
  write_file(text, "plain text, not a database, but long enough to have a header's room in it .......");
  EXPECT_FALSE(doc->OnOpenDocument(text.c_str()));
  EXPECT_EQ(lastPrompt(), "Failed to open document " + text + ".");
  EXPECT_EQ(doc->GetDatabase(), nullptr);
  EXPECT_FALSE(doc->OnSaveDocument(path.c_str())) << "nothing to save is a failure";
  doc->OnCloseDocument();
}

// A compound document saved, opened again, saved as a copy and saved as another file.
TEST_F(VltDocuments, CompoundDocumentSavedReopenedAndSavedAs) {
  auto* doc = new CVLTOleDocument;
  ASSERT_TRUE(doc->OnNewDocument());
  const std::string temporary = rootName(*doc);
  EXPECT_EQ(StgIsStorageFile(tomelo::Utf8ToUtf16(temporary).c_str()), S_OK) << temporary;
  EXPECT_EQ(pathname(doc->GetDatabase()), VLT_DB_STREAM);
  put(doc->GetDatabase(), "ole");
  doc->SetModifiedFlag(TRUE);
  const std::string a = temp_path("a.stg");
  ASSERT_TRUE(doc->OnSaveDocument(a.c_str()));
  doc->SetPathName(a.c_str(), FALSE);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(rootName(*doc), a);
  EXPECT_EQ(StgIsStorageFile(tomelo::Utf8ToUtf16(temporary).c_str()), STG_E_FILENOTFOUND)
      << "the temporary compound file went with its storage";
  put(doc->GetDatabase(), "changed");
  ASSERT_TRUE(doc->OnSaveDocument(a.c_str()));  // the loaded path: a plain save
  doc->OnCloseDocument();

  doc = new CVLTOleDocument;
  ASSERT_TRUE(doc->OnOpenDocument(a.c_str()));
  doc->SetPathName(a.c_str(), FALSE);
  EXPECT_EQ(get(doc->GetDatabase()), "changed");
  IStream* contents = nullptr;
  ASSERT_EQ(doc->m_lpRootStg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents), S_OK);
  contents->Release();

  // A copy: the database stays in a.stg, and the document stays modified.
  const std::string b = temp_path("b.stg");
  doc->SetModifiedFlag(TRUE);
  doc->m_bRemember = FALSE;
  ASSERT_TRUE(doc->OnSaveDocument(b.c_str()));
  EXPECT_TRUE(doc->m_bRemember);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(rootName(*doc), a);
  auto* copy = new CVLTOleDocument;
  ASSERT_TRUE(copy->OnOpenDocument(b.c_str()));
  EXPECT_EQ(get(copy->GetDatabase()), "changed");
  copy->OnCloseDocument();

  // Save as: the database continues in c.stg; a.stg keeps its last save.
  put(doc->GetDatabase(), "moved on");
  const std::string c = temp_path("c.stg");
  ASSERT_TRUE(doc->OnSaveDocument(c.c_str()));
  EXPECT_EQ(rootName(*doc), c);
  doc->OnCloseDocument();
  for (const auto& [path, expected] : {std::pair{a, "changed"}, std::pair{c, "moved on"}}) {
    auto* again = new CVLTOleDocument;
    ASSERT_TRUE(again->OnOpenDocument(path.c_str())) << path;
    EXPECT_EQ(get(again->GetDatabase()), expected) << path;
    again->OnCloseDocument();
  }
}

// A compound file that another opener keeps from being written opens for reading (stream
// mode 16): saving back into it fails with the save prompt.
TEST_F(VltDocuments, ReadOnlyCompoundFileAndFailedOpens) {
  auto* doc = new CVLTOleDocument;
  ASSERT_TRUE(doc->OnNewDocument());
  put(doc->GetDatabase(), "shared");
  const std::string path = temp_path("shared.stg");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  doc->OnCloseDocument();

  IStorage* reader = openStorage(path, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE);
  ASSERT_NE(reader, nullptr);
  doc = new CVLTOleDocument;
  ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
  doc->SetPathName(path.c_str(), FALSE);
  EXPECT_EQ(get(doc->GetDatabase()), "shared");
  // With transactions the commit's writes are refused at once, without them the save's.
  EXPECT_EQ(report_of([&] { put(doc->GetDatabase(), "not written"); }).rfind("vl_err_cant_write_to_file", 0),
            gTransactions ? 0u : std::string::npos);
  EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
  EXPECT_EQ(lastPrompt(), "Failed to save document " + path + ".");
  doc->m_bAutoDelete = FALSE;
  doc->OnCloseDocument();
  doc->OnFinalRelease();  // the database was closed once, by the close
  EXPECT_EQ(doc->GetDatabase(), nullptr);
  delete doc;
  reader->Release();

  // A compound file without the database's stream, a file that is no compound file.
  IStorage* empty = nullptr;
  const std::string other = temp_path("other.stg");
  ASSERT_EQ(StgCreateDocfile(tomelo::Utf8ToUtf16(other).c_str(), kRW | STGM_CREATE, 0, &empty), S_OK);
  empty->Release();
  const std::string text = temp_path("plain.txt");
  write_file(text, "text");
  for (const std::string& bad : {other, text}) {
    doc = new CVLTOleDocument;
    tomelo::headless::ClearRecorded();
    EXPECT_FALSE(doc->OnOpenDocument(bad.c_str())) << bad;
    EXPECT_EQ(lastPrompt(), "Failed to open document " + bad + ".");
    EXPECT_EQ(doc->GetDatabase(), nullptr);
    EXPECT_EQ(doc->m_lpRootStg, nullptr);
    doc->OnCloseDocument();
  }
  // A compound file that cannot be made at all is the storage's exception.
  doc = new CVLTOleDocument;
  ASSERT_TRUE(doc->OnNewDocument());
  SCODE thrown = S_OK;
  try {
    doc->OnSaveDocument(temp_path("no-folder/x.stg").c_str());
  } catch (COleException* e) {
    thrown = e->m_sc;
    e->Delete();
  }
  EXPECT_EQ(thrown, STG_E_PATHNOTFOUND);
  EXPECT_NE(rootName(*doc), "<no storage>") << "the document keeps its storage";
  doc->OnCloseDocument();
}

// A server document's item writes the database into the container's storage; the linking
// document registers under the path it was saved to.
TEST_F(VltDocuments, ServerItemsAndLinking) {
  auto* server = new CVLTOleServerDoc;
  ASSERT_TRUE(server->OnNewDocument());
  put(server->GetDatabase(), "served");
  const std::string container = temp_path("container.stg");
  IStorage* root = nullptr;
  ASSERT_EQ(StgCreateDocfile(tomelo::Utf8ToUtf16(container).c_str(), kRW | STGM_CREATE, 0, &root), S_OK);
  IStorage* item = nullptr;
  ASSERT_EQ(root->CreateStorage(u"Embedding 1", kRW, 0, 0, &item), S_OK);
  {
    CVLTOleServerItem serverItem(server, FALSE);
    serverItem.OnSaveEmbedding(item);
  }
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  vl_database* embedded = vl_database::open(item, VLT_DB_STREAM, kRW, 0);
  EXPECT_EQ(get(embedded), "served");
  embedded->close();
  // A server document given the embedding's storage opens the database in it.
  auto* inPlace = new CVLTOleServerDoc;
  inPlace->m_bEmbedded = TRUE;
  item->AddRef();
  inPlace->m_lpRootStg = item;
  ASSERT_TRUE(inPlace->OnOpenDocument(nullptr));
  EXPECT_EQ(get(inPlace->GetDatabase()), "served");
  inPlace->m_bEmbedded = FALSE;
  inPlace->OnCloseDocument();
  item->Release();
  root->Release();
  server->OnCloseDocument();

  // An embedded server document keeps its database in a temporary file.
  server = new CVLTOleServerDoc;
  server->m_bEmbedded = TRUE;
  ASSERT_TRUE(server->OnNewDocument());
  EXPECT_EQ(pathname(server->GetDatabase()).rfind(std::string(_VKR_get_tmp_dir()) + "/VLT", 0), 0u);
  EXPECT_EQ(server->m_lpRootStg, nullptr);
  server->m_bEmbedded = FALSE;
  server->OnCloseDocument();

  auto* linking = new CVLTOleLinkingDoc;
  ASSERT_TRUE(linking->OnNewDocument());
  EXPECT_TRUE(AfxOleGetUserCtrl());
  put(linking->GetDatabase(), "linked");
  const std::string path = temp_path("linked.stg");
  ASSERT_TRUE(linking->OnSaveDocument(path.c_str()));
  EXPECT_EQ(std::string(linking->m_strMoniker), path);
  linking->OnCloseDocument();
  linking = new CVLTOleLinkingDoc;
  ASSERT_TRUE(linking->OnOpenDocument(path.c_str()));
  EXPECT_EQ(get(linking->GetDatabase()), "linked");
  linking->OnCloseDocument();
  AfxOleSetUserCtrl(FALSE);
}
