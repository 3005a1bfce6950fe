// Activation of the cache server for the tests and direct reading and writing of its database file.
#include "tests/Net/Cache/CacheFixture.h"

#include <db_cxx.h>
#include <sys/stat.h>

#include <fstream>

#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Storage.h"
#include "tests/support/TestHome.h"

namespace cachetest {

// Runs the cache server inside the test process through COM and lets tests compare what it answers
// with what its database file holds. SetUp registers the module and creates the factory, openCache
// obtains a cache from it, and store takes an entry from creation to commit. The record helpers
// bypass the server and use Berkeley DB directly, with pairs and countBytes building raw values
// for them. Texts come back as UTF-8, a null BSTR as "<null>" so that it differs from an empty
// one.
std::string utf8(BSTR b) { return b ? tomelo::com::toUtf8(std::u16string_view(b, SysStringLen(b))) : "<null>"; }

// The call's result is not checked: if it leaves the value null, the answer is "<null>".
std::string header(IPelinorCacheEntry* entry, const char* name, LONG index) {
  CComBSTR value;
  entry->GetHeader(CComBSTR(name), index, &value);
  return utf8(value);
}

std::string localFile(IPelinorCacheEntry* entry) {
  CComBSTR path;
  entry->GetLocalFile(&path);
  return utf8(path);
}

// The temporary stream closes at the end of the statement, so the text is written out on return;
// earlier content is replaced.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A failed ASSERT leaves only this helper, and the caller carries on.
void writeThrough(IPelinorCacheEntry* entry, const std::string& text) {
  CComQIPtr<ISequentialStream> body(entry);
  ASSERT_TRUE(body);
  ULONG written = 0;
  EXPECT_EQ(body->Write(text.data(), ULONG(text.size()), &written), S_OK);
  EXPECT_EQ(written, text.size());
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool fileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> readRecords(const std::string& file) {
  std::map<std::string, std::string> out;
  Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
  // A file that cannot be opened gives an empty map, just like a database without records. The
  // handle is closed even after a failed open, as Berkeley DB requires.
  if (db.open(nullptr, file.c_str(), nullptr, DB_BTREE, DB_RDONLY, 0) != 0) {
    db.close(0);
    return out;
  }
  Dbc* cursor;
  db.cursor(nullptr, &cursor, 0);
  Dbt k, d;
  // A new cursor's first DB_NEXT yields the first record. The returned memory belongs to the
  // library and lasts only until the next call, hence the copies, made by length so that zero
  // bytes survive.
  while (cursor->get(&k, &d, DB_NEXT) == 0)
    out[std::string(static_cast<char*>(k.get_data()), k.get_size())] =
        std::string(static_cast<char*>(d.get_data()), d.get_size());
  // Cursors must be closed before their database.
  cursor->close();
  db.close(0);
  return out;
}

// An existing file is not emptied: records with the same key are replaced, others stay.
void writeRecords(const std::string& file, const std::map<std::string, std::string>& records) {
  Db db(nullptr, DB_CXX_NO_EXCEPTIONS);
  ASSERT_EQ(db.open(nullptr, file.c_str(), nullptr, DB_BTREE, DB_CREATE, 0600), 0);
  for (const auto& [key, value] : records) {
    Dbt k(const_cast<char*>(key.data()), u_int32_t(key.size())), d(const_cast<char*>(value.data()), u_int32_t(value.size()));
    db.put(nullptr, &k, &d, 0);
  }
  db.close(0);
}

// Each text is a two-byte marker, a two-byte length and the bytes, low byte first. {"A", "bc"}
// gives 01 02 01 00 41, then 02 02 02 00 62 63. A text must stay below 65536 bytes for its length
// to fit.
std::string pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  std::string out;
  auto text = [&](uint16_t marker, const std::string& t) {
    out += char(marker & 0xFF);
    out += char(marker >> 8);
    out += char(t.size() & 0xFF);
    out += char(t.size() >> 8);
    out += t;
  };
  for (const auto& [name, value] : list) {
    text(0x0201, name);
    text(0x0202, value);
  }
  return out;
}

// Low byte first: 258 gives 02 01 00 00, and -1 gives four FF bytes.
std::string countBytes(int32_t count) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char((uint32_t(count) >> (8 * i)) & 0xFF);
  return out;
}

void CacheTest::SetUp() {
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true), S_OK);
  ASSERT_EQ(factory_.CoCreateInstance(u"Tomelo.Net.CacheFactory"), S_OK);
}

void CacheTest::TearDown() {
  // The factory must go before COM is shut down; left to the member's destructor, its release
  // would come after.
  factory_.Release();
  CoUninitialize();
  // The user's cache settings a test or the factory wrote are the process's registry.
  TRegKey netLib;
  if (netLib.Open(HKEY_CURRENT_USER, "Software\\Tomelo\\NetLib") == ERROR_SUCCESS) netLib.RecurseDeleteKey("Cache");
}

CComPtr<IPelinorCache> CacheTest::openCache(const std::string& name, std::string folder) {
  if (folder.empty()) folder = tomelo::test::makeTempDir(name) + "/";
  folder_ = folder;
  // The factory keeps a name's cache for the process's life: each call names a cache of its own.
  static int serial = 0;
  // "books" becomes "books.1", then "books.2". Passing an earlier folder_ therefore opens the same
  // folder through a newly named cache.
  const std::string unique = name + "." + std::to_string(++serial);
  EXPECT_EQ(factory_->CreateCache(CComBSTR(unique.c_str()), CComBSTR(folder.c_str())), S_OK);
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(factory_->GetCache(CComBSTR(unique.c_str()), &unknown), S_OK);
  CComPtr<IPelinorCache> cache;
  // If the interface is refused, the caller receives a null pointer.
  if (unknown) unknown->QueryInterface(IID_IPelinorCache, reinterpret_cast<void**>(&cache));
  return cache;
}

// A null body writes nothing, while an empty string still writes an empty one.
std::string CacheTest::store(IPelinorCache* cache, const std::string& url,
                             std::initializer_list<std::pair<const char*, const char*>> headers, const char* body,
                             bool throughEntry) {
  CComPtr<IPelinorCacheEntry> entry;
  EXPECT_EQ(cache->CreateEntry(CComBSTR(url.c_str()), &entry), S_OK);
  if (!entry) return {};
  for (const auto& [name, value] : headers) entry->SetHeader(CComBSTR(name), CComBSTR(value));
  if (body && throughEntry)
    writeThrough(entry, body);
  else if (body)
    writeFile(localFile(entry), body);
  // Read before the commit, so the path is returned even when committing fails.
  std::string file = localFile(entry);
  EXPECT_EQ(entry->Commit(), S_OK);
  return file;
}

}  // namespace cachetest
