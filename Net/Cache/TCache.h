// One named cache: its folder, its "cache.db", the URLs being written and their versions.
#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Net/Cache/CacheRecord.h"
#include "Net/Cache/CacheUrl.h"

#include "Os/Utils/PelinorCache.h"
#include "Platform/Com/AtlCom.h"

class Db;
class Dbc;
class DbEnv;

namespace tomelo::cache {

// The write of one URL, from CreateEntry until that entry is committed, removed or released. Whoever holds
// the token ends the write, on any thread; the thread that began it may open the URL again meanwhile.
struct TCacheWrite {
  std::string key;
  std::thread::id owner;
};

// One stored version as its readers see it: decoded once and shared by every entry read from it until a
// write of its URL or the closing of the cache drops it. It lies in the kept memory, as all the cache keeps.
struct ReadVersion {
  int32_t id = 0;
  bool whole = false;  // every pair of the record read
  // The body file's path is the cache's body prefix and the x-localfile value joined; else the headers'
  // tail holds it, empty when the record names none the cache may use.
  bool fileJoined = false;
  KeptString url;  // the URL its entries carry
  PackedHeaders headers;
};

}  // namespace tomelo::cache

class TCacheEntry;

class TCache : public CComObjectRoot, public IPelinorCache, public IPelinorCacheIdentity, public IPelinorCacheMode {
 public:
  using Write = std::shared_ptr<tomelo::cache::TCacheWrite>;

  BEGIN_COM_MAP(TCache)
    COM_INTERFACE_ENTRY(IPelinorCache)
    COM_INTERFACE_ENTRY(IPelinorCacheIdentity)
    COM_INTERFACE_ENTRY(IPelinorCacheMode)
  END_COM_MAP()

  TCache();
  ~TCache();
  void FinalRelease();

  // Stores the folder (ending with "/", or the database lies beside it) and opens its database.
  void setPath(const std::string& folder);
  const std::string& folder() const { return m_folder; }
  // The folder as a body file's path starts with it, the x-localfile value following.
  const std::u16string& bodyPrefix16() const { return m_bodyPrefix16; }
  bool isOpen() const { return m_db != nullptr; }
  // The host's sub-folder (made with mode 0700 when missing), or empty when it cannot be made.
  std::string hostFolder(const std::string& host);
  // Where the host's sub-folder lies, made or not.
  std::string hostPath(const std::string& host) const;
  // The URL's host as CacheUrl::host gives it, kept for the hosts written lately.
  std::string hostOf(const tomelo::cache::CacheUrl& url);
  LONG mode() const { return m_mode; }

  // Writes (or deletes) a version record, brings the URL's count up to date, syncs and ends the write.
  HRESULT storeVersion(const std::string& key, const std::string& versionKey, const std::string& value,
                       const Write& write);
  bool eraseVersion(const std::string& key, const std::string& versionKey, const Write& write);
  // Frees the URL of the write, when write still holds it; waiting readers and writers go on.
  void endWrite(const Write& write);

  STDMETHOD(CreateEntry)(BSTR url, IPelinorCacheEntry** entry) override;
  STDMETHOD(RemoveEntry)(BSTR url) override;
  STDMETHOD(GetEntry)(BSTR url, IPelinorCacheEntry** entry, LONG flags) override;
  STDMETHOD(get_Path)(BSTR* path) override;
  STDMETHOD(put_Mode)(LONG mode) override;
  STDMETHOD(get_Mode)(LONG* mode) override;

 private:
  using ReadVersion = std::shared_ptr<const tomelo::cache::ReadVersion>;
  struct Kept;
  // A URL text as a caller wrote it, parsed once: its key text is its versions' while they are kept.
  struct Asked {
    int32_t id = 0;
    bool internal = false;
    Kept* kept = nullptr;          // its versions, until the URL is written
    Asked* nextOfKept = nullptr;  // the next text that reached the same versions
    // The last answer given, to the flags it was given for.
    LONG flags = -1;
    HRESULT hr = E_FAIL;
    ReadVersion version;
  };
  // The versions of one URL, its key text (the table's key), and the first of the texts that reached them.
  struct Kept {
    tomelo::cache::KeptVector<ReadVersion> versions;
    const tomelo::cache::KeptString* key = nullptr;
    Asked* asked = nullptr;
  };
  // The asked texts are kept in UTF-8 and found by the UTF-16 text of a call: ASCII, as nearly every URL
  // is, hashes and compares unit by unit without being converted.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    size_t operator()(std::u16string_view text) const;
  };
  struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    bool operator()(std::u16string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::u16string_view b) const { return (*this)(b, a); }
  };

  void open();
  void close();
  bool openFile(const std::string& file);
  void quarantine(const std::string& file);
  void salvage(const std::string& file);
  // Waits, with the lock released, while another thread's write holds the URL.
  void waitForWriter(std::unique_lock<std::mutex>& lock, const std::string& key);
  bool heldByAnotherWriter(std::string_view key) const;
  // Every version record of the URL in key order; the count record is repaired when it disagrees. The
  // answer is kept for the next lookup until the URL is written; it stays valid while the lock is held
  // and keepWithinBudget is not called.
  Kept* versionsOf(const std::string& key);
  // What a walk from a URL's bare key finds.
  struct Walked {
    std::string prefix;             // of the URL's version keys
    std::optional<int32_t> stored;  // the count record's count
    tomelo::cache::KeptVector<ReadVersion> found;
  };
  bool takeRecord(const std::string& key, std::string_view k, std::string_view d, Walked& walked) const;
  bool walkInBulk(Dbc* cursor, const std::string& key, Walked& walked);
  void walkByRecord(Dbc* cursor, const std::string& key, Walked& walked);
  // The asked text's entry; key is given its key text where no kept versions hold it.
  Asked& askedFor(BSTR url, std::string& key);
  void forgetVersions(const std::string& key);
  void keepWithinBudget();
  ReadVersion readVersion(const std::string& key, const std::string& versionKey, std::string_view record) const;
  int32_t countVersions(const std::string& key);
  // Writes a version record; count then holds the URL's version records counted with it, or stays as it
  // was when they could not be counted from the cursor.
  bool putVersion(const std::string& key, const std::string& versionKey, const std::string& value,
                  int32_t& count);
  bool writeCount(const std::string& key, int32_t count);
  // The version of a GetEntry, RemoveEntry or latest lookup, as a read-only entry.
  HRESULT findVersion(bool internal, int32_t id, const Kept* versions, LONG flags, ReadVersion& found);
  HRESULT makeReadEntry(const ReadVersion& version, TCacheEntry** entry);
  void releaseWrite(const Write& write);  // with the lock held
  // Keeps blocks set aside past the end of "cache.db" for the pages it gains (with the lock held).
  void reserveAhead();

  std::string m_folder;
  std::u16string m_bodyPrefix16;
  std::unique_ptr<DbEnv> m_env;
  std::unique_ptr<Db> m_db;
  std::mutex m_lock;  // the cache lock: the write table and every call into the database
  std::condition_variable m_writeEnded;
  std::map<std::string, Write, std::less<>> m_writing;
  // The versions of the URLs read lately by key text, the texts callers asked for them by, and about how
  // many bytes both took since they last started empty (dropped versions included).
  template <class T>
  using KeptTable = std::unordered_map<tomelo::cache::KeptString, T, TextHash, TextEqual,
                                       tomelo::cache::KeptAllocator<std::pair<const tomelo::cache::KeptString, T>>>;
  KeptTable<Kept> m_versions;
  KeptTable<Asked> m_asked;
  size_t m_keptBytes = 0;
  std::mutex m_hostLock;  // the hosts below, apart from the cache lock: naming a body never waits for a sync
  std::unordered_map<std::string, std::string> m_hosts;  // by "scheme://authority/"
  LONG m_mode = 0;
  int64_t m_reservedEnd = 0;  // where the blocks set aside end; -1 where the file system sets none aside
  std::vector<char> m_bulk;   // the buffer of bulk reads, a page or more, made at the first
};
