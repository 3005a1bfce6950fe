// TPageTextStore: the text each cached page version shows, kept beside its cache so that a word search reads it instead of loading the page.
#pragma once
#include <memory>
#include <mutex>
#include <string>

struct IPelinorCacheEntry;
struct sqlite3;
struct sqlite3_stmt;

// One store a cache folder, in the file PageTexts.db there. A version never changes, so what was
// read for it stays true; the key also holds the body file's path, size and time, so that a cache
// made anew never answers with the text of an old one. Used from any thread, one call at a time.
class TPageTextStore {
 public:
  // The store of the cache the entry came from ("Filter" or "Network"); null when the cache has no folder
  // or its store cannot be opened.
  static TPageTextStore* of(const char16_t* cacheName);
  // The key of the entry's version and body file; empty when the body cannot be read.
  static std::string versionKey(IPelinorCacheEntry* entry, const std::string& bodyFile);
  // Writes what every open store holds back; a search calls it when it ends.
  static void flushAll();
  // Off, searches neither read nor fill a store (for measuring a search without one); on by default.
  static void setEnabled(bool enabled);

  explicit TPageTextStore(const std::string& path);
  ~TPageTextStore();
  TPageTextStore(const TPageTextStore&) = delete;
  TPageTextStore& operator=(const TPageTextStore&) = delete;

  // Found: hasBody tells whether the version had a body range, text its shown text.
  bool find(const std::string& key, std::u32string& text, bool& hasBody);
  // Null text: a version without a body range. Kept in memory until the batch is full or flush.
  void add(const std::string& key, const std::u32string* text);
  void flush();
  bool failed() const { return m_failed; }

 private:
  bool prepare();
  void fail();

  std::mutex m_lock;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_select = nullptr;
  sqlite3_stmt* m_insert = nullptr;
  int m_pending = 0;
  bool m_failed = false;
};
