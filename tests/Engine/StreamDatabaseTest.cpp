// Databases kept in a stream of a compound file: the storage's answers, the rules, the temporary log, another process, crashes, copies.
#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "Engine/DbLog.h"
#include "Engine/DbRoot.h"
#include "Engine/storage.h"
#include "Engine/uc_path.h"
#include "Engine/vaultine.h"
#include "Engine/vltxn.h"
#include "Platform/Com/Storage.h"
#include "Platform/Win32/Text.h"
#include "tests/Engine/EngineSession.h"
#include "tests/Engine/report_of.h"

using namespace vl_vlt;
using namespace vl_vlt::test;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // 18, the mode the documents pass
constexpr int kBlock = 3000;                                  // one block per page
const char* const kRoots[] = {"b0", "b1", "b2", "b3"};

// A storage whose every stream call answers one code.
class RefusingStorage final : public IStorage {
 public:
  explicit RefusingStorage(HRESULT code) : code_(code) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IStorage ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateStream(const OLECHAR*, DWORD, DWORD, DWORD, IStream** s) override { return refuse(s); }
  STDMETHODIMP OpenStream(const OLECHAR*, void*, DWORD, DWORD, IStream** s) override { return refuse(s); }
  STDMETHODIMP CreateStorage(const OLECHAR*, DWORD, DWORD, DWORD, IStorage**) override { return code_; }
  STDMETHODIMP OpenStorage(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) override { return code_; }
  STDMETHODIMP CopyTo(DWORD, const IID*, SNB, IStorage*) override { return code_; }
  STDMETHODIMP MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override { return code_; }
  STDMETHODIMP Commit(DWORD) override { return code_; }
  STDMETHODIMP Revert() override { return code_; }
  STDMETHODIMP EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override { return code_; }
  STDMETHODIMP DestroyElement(const OLECHAR*) override { return code_; }
  STDMETHODIMP RenameElement(const OLECHAR*, const OLECHAR*) override { return code_; }
  STDMETHODIMP SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
    return code_;
  }
  STDMETHODIMP SetClass(REFCLSID) override { return code_; }
  STDMETHODIMP SetStateBits(DWORD, DWORD) override { return code_; }
  STDMETHODIMP Stat(STATSTG*, DWORD) override { return code_; }

 private:
  HRESULT refuse(IStream** s) {
    *s = nullptr;
    return code_;
  }
  HRESULT code_;
};

IStorage* compound(const std::string& path, DWORD mode) {
  IStorage* stg = nullptr;
  std::u16string name = tomelo::Utf8ToUtf16(path);
  HRESULT hr = (mode & STGM_CREATE) ? StgCreateDocfile(name.c_str(), mode, 0, &stg)
                                    : StgOpenStorage(name.c_str(), nullptr, mode, nullptr, 0, &stg);
  EXPECT_EQ(hr, S_OK) << path;
  return stg;
}

char* new_block(VLDB* db, const char* root, char fill) {
  auto* block = static_cast<char*>(db->db_alloc->alloc(kBlock, vl_typespec::get_char(), kBlock, true));
  std::memset(block, fill, kBlock);
  db->db_alloc->create_root(root)->set_raw_value(block, vl2u(db->db_alloc->tag_of(vl_typespec::get_char())));
  return block;
}

// Three blocks of 'A' in the stream "db" of a new compound file.
void make_old(const std::string& path) {
  IStorage* stg = compound(path, kRW | STGM_CREATE);
  VLDB* db = VLDB::create(stg, nullptr, "db", kRW, 0);
  vl_transaction::begin(vl_transaction::update);
  for (int i = 0; i < 3; ++i) new_block(db, kRoots[i], 'A');
  vl_transaction::commit();
  db->close();
  stg->Release();
}

// One letter per block ('-' none, '?' torn) and the page count, after the structure
// check; recovered from its temporary log first when needed.
std::string state_of(const std::string& path);

std::string state_or_report(const std::string& path) {
  std::string state;
  std::string report = report_of([&] { state = state_of(path); });
  return report == "<nothing thrown>" ? state : report;
}

// Releases a storage however the test leaves the scope.
struct released {
  IStorage* stg;
  ~released() {
    if (stg) stg->Release();
  }
};

std::string state_of(const std::string& path) {
  IStorage* stg = compound(path, kRW);
  if (!stg) return "<no file>";
  released hold{stg};
  if (VLDB::needs_recovery(stg, nullptr, "db")) VLDB::recover(stg, nullptr, "db");
  VLDB* db = VLDB::open(stg, nullptr, "db", kRW, 0);
  vl_transaction::begin(vl_transaction::read_only);
  db->self_check();
  std::string seen;
  for (const char* name : kRoots) {
    _DB_root* root = db->db_alloc->find_root(name);
    if (!root) {
      seen += '-';
      continue;
    }
    auto* block = static_cast<const char*>(root->value());
    bool whole = std::all_of(block, block + kBlock, [&](char c) { return c == block[0]; });
    seen += whole ? block[0] : '?';
  }
  seen += " " + std::to_string(db->size() / DB_PAGE_SIZE);
  vl_transaction::commit();
  db->close();
  return seen;
}

// The temporary logs of databases named "db" in the engine's temporary folder.
std::vector<std::string> temporary_logs() {
  std::vector<std::string> found;
  std::string folder = _VKR_get_tmp_dir();
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.rfind("db", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
        found.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  return found;
}

class StreamDatabase : public EngineSession {
 protected:
  void SetUp() override { vl_transaction::initialize(); }
  std::string path_ = temp_path("library.stg");
};

}  // namespace

// What the storage answers to a stream's open becomes an error kind and a text.
TEST(StreamOpen, TheStoragesAnswersAsKindsAndTexts) {
  struct Case {
    HRESULT code;
    int kind;
    const char* text;
  };
  const Case cases[] = {
      {STG_E_FILENOTFOUND, storage_not_found, "STG_E_FILENOTFOUND when creating or opening stream VLT_db_stream"},
      {STG_E_FILEALREADYEXISTS, storage_exists, "STG_E_FILEALREADYEXISTS when creating or opening stream VLT_db_stream"},
      {STG_E_ACCESSDENIED, storage_denied, "STG_E_ACCESSDENIED when creating or opening stream VLT_db_stream"},
      {STG_E_TOOMANYOPENFILES, storage_too_many_files,
       "STG_E_TOOMANYOPENFILES when creating or opening stream VLT_db_stream"},
      {STG_E_INVALIDNAME, storage_denied, "STG_E_INVALIDNAME when creating or opening stream VLT_db_stream"},
      {STG_E_INVALIDFLAG, storage_other, "STG_E_INVALIDFLAG when creating or opening stream VLT_db_stream"},
      {STG_E_REVERTED, storage_denied, "STG_E_REVERTED when creating or opening stream VLT_db_stream"},
      {STG_E_SHAREVIOLATION, storage_other, "Unexpected error while creating or opening stream VLT_db_stream"},
      {E_FAIL, storage_other, "Unexpected error while creating or opening stream VLT_db_stream"},
  };
  for (const Case& c : cases) {
    RefusingStorage stg(c.code);
    for (int create = 0; create <= 1; ++create) {
      storage_file f;
      int kind = -1;
      char text[256] = {};
      EXPECT_FALSE(f.open_stream(&stg, u"VLT_db_stream", nullptr, kRW, create, &kind, text, sizeof text));
      EXPECT_EQ(kind, c.kind) << c.text;
      EXPECT_STREQ(text, c.text);
      EXPECT_FALSE(f.is_open());
    }
  }
}

TEST_F(StreamDatabase, RulesOfTheStorageForms) {
  IStorage* stg = compound(path_, kRW | STGM_CREATE);
  ASSERT_NE(stg, nullptr);
  EXPECT_EQ(report_of([] { vl_database::create(nullptr, "VLT_db_stream", kRW, 8); }),
            "vl_err_invalid_pathname - The IStorage pointer to all vl_database methods must be non-NULL.");
  EXPECT_EQ(report_of([] { vl_database::open(nullptr, u"VLT_db_stream", kRW, 0); }),
            "vl_err_invalid_pathname - The IStorage pointer to all vl_database methods must be non-NULL.");
  EXPECT_EQ(report_of([&] { vl_database::create(stg, static_cast<const char*>(nullptr), kRW, 8); }),
            "vl_err_invalid_pathname - The pathname is empty.");
  const std::string longName(512, 'n');
  EXPECT_EQ(report_of([&] { vl_database::create(stg, longName.c_str(), kRW, 8); }),
            "vl_err_invalid_pathname - The pathname \"" + longName + "\" is too long.");
  EXPECT_EQ(report_of([&] { vl_database::open(stg, "missing", kRW, 0); }),
            "vl_err_database_not_found - The database \"missing\" could not be found.");
  EXPECT_EQ(report_of([&] { vl_database::open(stg, "bad/name", kRW, 0); }),
            "vl_err_database_is_locked - Read/write-access to the database \"bad/name\" is denied "
            "(STG_E_INVALIDNAME when creating or opening stream bad/name).");

  vl_database* db = vl_database::create(stg, u"VLT_db_stream", kRW, 8);
  char* name = db->get_pathname();
  EXPECT_STREQ(name, "VLT_db_stream");
  vaultine::free_memory(name);
  // The same storage and stream name, whichever form of the name: in use. Another storage may
  // hold a stream of the same name.
  EXPECT_EQ(report_of([&] { vl_database::open(stg, "VLT_db_stream", kRW, 0); }),
            "vl_err_database_in_use - The database VLT_db_stream exists, and is already in use.");
  EXPECT_EQ(report_of([&] { db->copy(stg, "VLT_db_stream", kRW); }),
            "vl_err_database_in_use - The database VLT_db_stream exists, and is already in use.");
  IStorage* other = compound(temp_path("other.stg"), kRW | STGM_CREATE);
  vl_database* second = vl_database::create(other, "VLT_db_stream", kRW, 8);
  second->close();
  EXPECT_EQ(report_of([&] { vl_database::create(other, "VLT_db_stream", kRW, 8); }),
            "vl_err_database_exists - The database \"VLT_db_stream\" already exists.");
  other->Release();
  vl_transaction::begin(vl_transaction::update);
  EXPECT_EQ(report_of([&] { vl_database::create(stg, "another", kRW, 8); }),
            "vl_err_trans - A database can not be created inside a transaction (another)");
  EXPECT_EQ(report_of([&] { db->copy(stg, "another", kRW); }),
            "vl_err_trans - A database can not be copied inside a transaction (another)");
  vl_transaction::commit();
  db->destroy();
  IStream* gone = nullptr;
  EXPECT_EQ(stg->OpenStream(u"VLT_db_stream", nullptr, kRW, 0, &gone), STG_E_FILENOTFOUND) << "destroy removes the stream";
  stg->Release();
}

// Filled and committed here, read in another process: a real compound file on disk.
TEST_F(StreamDatabase, DISABLED_ChildReads) {
  const char* path = std::getenv("ENGINE_TEST_STG");
  ASSERT_TRUE(path);
  EXPECT_EQ(state_of(path), "BAA- 4");
  if (HasFailure()) _exit(1);
}

TEST_F(StreamDatabase, CommittedClosedAndReopenedInAnotherProcess) {
  make_old(path_);
  IStorage* stg = compound(path_, kRW);
  VLDB* db = VLDB::open(stg, nullptr, "db", kRW, 0);
  // The log: a temporary file named after the database, its own path in its header.
  ASSERT_TRUE(db->log);
  const std::string log = db->log->path();
  EXPECT_EQ(log.rfind(std::string(_VKR_get_tmp_dir()) + "/db", 0), 0u) << log;
  std::string header = file_bytes(log);
  ASSERT_GE(header.size(), 512u);
  EXPECT_STREQ(header.c_str() + 72, "db");
  EXPECT_EQ(std::string(header.c_str() + 200), log);
  vl_transaction::begin(vl_transaction::update);
  std::memset(db->db_alloc->find_root("b0")->value(), 'B', kBlock);
  vl_transaction::commit();
  db->close();
  EXPECT_FALSE(file_exists(log)) << "a clean close deletes the temporary log";
  stg->Release();
  EXPECT_EQ(run_child_test("StreamDatabase.DISABLED_ChildReads", {"ENGINE_TEST_STG=" + path_}), 0);
}

// Opens ENGINE_TEST_STG, changes the database and commits, stopped as the settings say.
TEST_F(StreamDatabase, DISABLED_ChildCommits) {
  // The log goes to the temporary folder of the parent, as a program started again would find it.
  if (const char* folder = std::getenv("ENGINE_TEST_TMP")) setenv("TMPDIR", folder, 1);
  const char* path = std::getenv("ENGINE_TEST_STG");
  ASSERT_TRUE(path);
  IStorage* stg = compound(path, kRW);
  VLDB* db = VLDB::open(stg, nullptr, "db", kRW, 0);
  if (std::getenv("ENGINE_DROP")) storage_test_drop_unsynced(true);
  vl_transaction::begin(vl_transaction::update);
  for (int i = 0; i < 3; ++i) std::memset(db->db_alloc->find_root(kRoots[i])->value(), 'B', kBlock);
  new_block(db, kRoots[3], 'B');
  if (const char* stop = std::getenv("ENGINE_STOP")) storage_test_stop_at_flush(std::atoi(stop), 42);
  if (std::getenv("ENGINE_DIE")) db->kill_flags = 1;
  try {
    vl_transaction::commit();
  } catch (const vl_err&) {
    vl_transaction::abort();
  }
  db->close();
  stg->Release();
}

// Each sync of a commit in turn is the last thing the child does. A stream's syncs are its
// commits, which replace the compound file whole: what a stopped child wrote after its last
// sync never reaches the file, with or without dropping the log's unsynced writes.
TEST_F(StreamDatabase, CommitInterruptedAtEverySync) {
  make_old(path_);
  const std::string old = file_bytes(path_);
  const std::string tmp = std::string("ENGINE_TEST_TMP=") + _VKR_get_tmp_dir();
  struct Case {
    bool drop;
    int stop;
    std::string state;
  };
  const std::vector<Case> cases = {
      {false, 1, "AAA- 4"}, {false, 2, "AAA- 4"}, {false, 3, "AAA- 4"}, {false, 4, "AAA- 4"},
      {false, 5, "BBBB 5"}, {false, 6, "BBBB 5"}, {true, 1, "AAA- 4"},  {true, 2, "AAA- 4"},
      {true, 3, "AAA- 4"},  {true, 4, "AAA- 4"},  {true, 5, "BBBB 5"},  {true, 6, "BBBB 5"},
  };
  for (const Case& c : cases) {
    std::string path = temp_path("crash" + std::to_string(c.drop) + std::to_string(c.stop) + ".stg");
    write_file(path, old);
    std::vector<std::string> settings = {"ENGINE_TEST_STG=" + path, "ENGINE_STOP=" + std::to_string(c.stop),
                                         tmp};
    if (c.drop) settings.push_back("ENGINE_DROP=1");
    EXPECT_EQ(run_child_test("StreamDatabase.DISABLED_ChildCommits", settings), c.stop <= 5 ? 42 : 0)
        << "drop " << c.drop << " stop " << c.stop;
    EXPECT_EQ(state_or_report(path), c.state) << "drop " << c.drop << " stop " << c.stop;
  }
  // Stopped after the pages, before the clean header: the file needs recovery, and its log
  // is the temporary one.
  for (const std::string& log : temporary_logs()) std::remove(log.c_str());
  std::string path = temp_path("killed.stg");
  write_file(path, old);
  EXPECT_EQ(run_child_test("StreamDatabase.DISABLED_ChildCommits", {"ENGINE_TEST_STG=" + path, "ENGINE_DIE=1", tmp}), 0);
  EXPECT_EQ(temporary_logs().size(), 1u);
  IStorage* stg = compound(path, kRW);
  EXPECT_EQ(vl_database::needs_recovery(stg, "db"), 1);
  stg->Release();
  EXPECT_EQ(state_or_report(path), "AAA- 4");
  EXPECT_TRUE(temporary_logs().empty()) << "recovery deletes the log";
  stg = compound(path, kRW);
  EXPECT_EQ(report_of([&] { vl_database::recover(stg, u"db"); }),
            "vl_err_database_recovery - Error on database recovery: the database (db) does not need recovery.");
  stg->Release();
}

// Every write of a commit in turn fails, to the stream or to the temporary log: the commit
// reports the write error and the stream holds the old state or the new one.
TEST_F(StreamDatabase, EveryWriteOfACommitFailingInTurn) {
  make_old(path_);
  const std::string old = file_bytes(path_);
  bool committed = false;
  for (int n = 1; n < 40 && !committed; ++n) {
    IStorage* stg = compound(path_, kRW);
    VLDB* db = VLDB::open(stg, nullptr, "db", kRW, 0);
    vl_transaction::begin(vl_transaction::update);
    for (int i = 0; i < 3; ++i) std::memset(db->db_alloc->find_root(kRoots[i])->value(), 'B', kBlock);
    new_block(db, kRoots[3], 'B');
    storage_test_fail_write(n, EIO);
    std::string report = report_of([] { vl_transaction::commit(); });
    storage_test_fail_write(0, 0);
    committed = report == "<nothing thrown>";
    if (!committed) {
      EXPECT_EQ(report.rfind("vl_err_cant_write_to_file - ", 0), 0u) << n << ": " << report;
      vl_transaction::abort();
    }
    db->close();
    stg->Release();
    std::string state = state_or_report(path_);
    EXPECT_TRUE(state == "AAA- 4" || state == "BBBB 5") << n << ": " << state;
    if (state == "BBBB 5" && !committed) write_file(path_, old);
  }
  EXPECT_TRUE(committed);
  EXPECT_EQ(state_or_report(path_), "BBBB 5");
}

// Copies and saves into storages; a save into the own stream or with no name is a save.
TEST_F(StreamDatabase, CopyAndSaveAsIntoStorages) {
  const std::string file = temp_path("plain.db");
  VLDB* db = VLDB::create(file.c_str(), 0600, 1, 0);
  vl_transaction::begin(vl_transaction::update);
  for (int i = 0; i < 3; ++i) new_block(db, kRoots[i], 'A');
  vl_transaction::commit();

  // A copy into a stream: the source stays where it is.
  IStorage* target = compound(path_, kRW | STGM_CREATE);
  db->copy(target, nullptr, "db", kRW);
  char* name = db->get_pathname();
  EXPECT_EQ(std::string(name), file);
  std::free(name);
  target->Release();
  EXPECT_EQ(state_of(path_), "AAA- 4");

  // save_as into a stream of a transacted storage: the database continues there, and its
  // commits reach the file with the storage's commit.
  const std::string moved = temp_path("moved.stg");
  IStorage* stg = compound(moved, STGM_TRANSACTED | kRW | STGM_CREATE);
  vl_database* api = db;
  api->save_as(stg, u"db", kRW);
  name = db->get_pathname();
  EXPECT_STREQ(name, "db");
  std::free(name);
  ASSERT_TRUE(db->log);
  EXPECT_EQ(std::string(db->log->path()).rfind(std::string(_VKR_get_tmp_dir()) + "/", 0), 0u);
  vl_transaction::begin(vl_transaction::update);
  new_block(db, kRoots[3], 'C');
  vl_transaction::commit();
  api->save_as(stg, "db", kRW);  // its own stream
  api->save_as(stg, static_cast<const char*>(nullptr), kRW);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  db->close();
  stg->Release();
  EXPECT_EQ(state_of(moved), "AAAC 5");
  VLDB* old = VLDB::open(file.c_str(), 1, 0, 0);
  EXPECT_EQ(old->size() / DB_PAGE_SIZE, 4u) << "the old file keeps the last save";
  old->close();
}
