// The page-text store: one SQLite file a cache folder, rows of version key, body flag and UTF-8 text.
//
// Invariants:
// 1. A row's key names one version of one URL and its body file as it was (path, size, time): a row is
//    never rewritten with another text, since the text of a version does not change.
// 2. Rows are written in transactions of at most kBatch rows; a crash loses the open batch, never a row
//    half written (SQLite's journal).
// 3. The body flag is 0 or 1; a row with another value, or a body flag 0 with a text, is not used.
// States: open, or failed (the file could not be opened or a statement failed): a failed store finds
// nothing and keeps nothing, and the search loads pages as it would without it.
#include "Interface/System/Pagelet/Index/TPageTextStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <map>

#include "Interface/System/Pagelet/Index/TPageIndexer.h"
#include "Os/Utils/CacheAccess.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Html/TextStream.h"

namespace {

constexpr int kBatch = 256;

std::mutex g_storesLock;
std::atomic<bool> g_enabled{true};
std::map<std::string, std::unique_ptr<TPageTextStore>>& stores() {
  static std::map<std::string, std::unique_ptr<TPageTextStore>> open;
  return open;
}

}  // namespace

void TPageTextStore::setEnabled(bool enabled) { g_enabled = enabled; }

TPageTextStore* TPageTextStore::of(const char16_t* cacheName) {
  if (!g_enabled) return nullptr;
  CComPtr<IPelinorCache> cache;
  CComBSTR folder;
  if (FAILED(GetCache(cacheName, &cache)) || !cache || FAILED(cache->get_Path(&folder)) || !folder || !folder.Length())
    return nullptr;
  const std::string path = folder.ToUtf8() + "/PageTexts.db";
  std::lock_guard<std::mutex> guard(g_storesLock);
  auto& open = stores();
  auto found = open.find(path);
  if (found == open.end()) found = open.emplace(path, std::make_unique<TPageTextStore>(path)).first;
  return found->second->failed() ? nullptr : found->second.get();
}

std::string TPageTextStore::versionKey(IPelinorCacheEntry* entry, const std::string& bodyFile) {
  CComBSTR url;
  struct stat status;
  if (!entry || FAILED(entry->get_Url(&url)) || !url || bodyFile.empty() || ::stat(bodyFile.c_str(), &status) != 0)
    return {};
  return url.ToUtf8() + "\n" + bodyFile + "\n" + std::to_string(status.st_size) + "\n" +
         std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

void TPageTextStore::flushAll() {
  std::lock_guard<std::mutex> guard(g_storesLock);
  for (auto& [path, store] : stores()) store->flush();
}

TPageTextStore::TPageTextStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      !prepare())
    fail();
}

TPageTextStore::~TPageTextStore() {
  flush();
  sqlite3_finalize(m_select);
  sqlite3_finalize(m_insert);
  if (m_db) sqlite3_close(m_db);
}

bool TPageTextStore::prepare() {
  // The texts can be read again from the pages: a lost batch costs a load, so writes wait for no disk. A
  // text of tens of kilobytes reads from one large page rather than a chain of small ones.
  const char* setup =
      "PRAGMA page_size=65536; PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
      "CREATE TABLE IF NOT EXISTS shown(version TEXT PRIMARY KEY, body INTEGER NOT NULL, text BLOB);";
  return sqlite3_exec(m_db, setup, nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(m_db, "SELECT body, text FROM shown WHERE version = ?", -1, &m_select, nullptr) ==
             SQLITE_OK &&
         sqlite3_prepare_v2(m_db, "INSERT OR IGNORE INTO shown(version, body, text) VALUES (?, ?, ?)", -1, &m_insert,
                            nullptr) == SQLITE_OK;
}

void TPageTextStore::fail() {
  m_failed = true;
  if (m_db && m_pending) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  m_pending = 0;
}

bool TPageTextStore::find(const std::string& key, std::u32string& text, bool& hasBody) {
  std::lock_guard<std::mutex> guard(m_lock);
  text.clear();
  if (m_failed || key.empty()) return false;
  sqlite3_reset(m_select);
  sqlite3_bind_text(m_select, 1, key.data(), int(key.size()), SQLITE_STATIC);
  bool found = false;
  if (sqlite3_step(m_select) == SQLITE_ROW) {
    const int body = sqlite3_column_int(m_select, 0);
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(m_select, 1));
    const int size = sqlite3_column_bytes(m_select, 1);
    if (body == 1 || (body == 0 && size == 0)) {
      hasBody = body == 1;
      if (bytes && size > 0) {
        text.reserve(size_t(size));
        tlindex::appendCodePoints(text, std::string_view(reinterpret_cast<const char*>(bytes), size_t(size)));
      }
      found = true;
    }
  }
  sqlite3_reset(m_select);
  return found;
}

void TPageTextStore::add(const std::string& key, const std::u32string* text) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_failed || key.empty()) return;
  if (m_pending == 0 && sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
  std::string bytes;
  if (text) {
    bytes.reserve(text->size());
    for (char32_t c : *text) tomelo::html::appendUtf8(bytes, c);
  }
  sqlite3_reset(m_insert);
  sqlite3_bind_text(m_insert, 1, key.data(), int(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(m_insert, 2, text ? 1 : 0);
  sqlite3_bind_blob(m_insert, 3, bytes.data(), int(bytes.size()), SQLITE_STATIC);
  const int stepped = sqlite3_step(m_insert);
  sqlite3_reset(m_insert);
  sqlite3_clear_bindings(m_insert);
  if (stepped != SQLITE_DONE) return fail();
  if (++m_pending < kBatch) return;
  m_pending = 0;
  if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

void TPageTextStore::flush() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_failed || m_pending == 0) return;
  m_pending = 0;
  if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}
