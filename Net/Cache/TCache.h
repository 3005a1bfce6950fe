// One named cache: its folder, its "cache.db", the URLs being written and their versions.
#pragma once
#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Net/Cache/CacheRecord.h"
#include "Net/Cache/CacheUrl.h"
#include "Net/Cache/KeptArena.h"
#include "Net/Cache/ReadVersion.h"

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

}  // namespace tomelo::cache

class TCacheEntry;

class TCache : public CComObjectRoot,
               public IPelinorCache,
               public IPelinorCacheIdentity,
               public IPelinorCacheMode,
               public IPelinorCacheGroupCommit {
 public:
  using Write = std::shared_ptr<tomelo::cache::TCacheWrite>;
  // A committed version on its way to the disk: its body (open for the sync, or -1) is synced before its
  // record is written, and the URL stays held until then.
  struct PendingVersion {
    std::string key, versionKey, value;
    Write write;
    int bodyFd = -1;
  };

  BEGIN_COM_MAP(TCache)
    COM_INTERFACE_ENTRY(IPelinorCache)
    COM_INTERFACE_ENTRY(IPelinorCacheIdentity)
    COM_INTERFACE_ENTRY(IPelinorCacheMode)
    COM_INTERFACE_ENTRY(IPelinorCacheGroupCommit)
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

  // Queues a version for the disk; with wait, returns once it is there. Versions queued within a few
  // milliseconds of each other go together: their bodies synced, then their records written and "cache.db"
  // synced once, then their URLs freed.
  void commitVersion(PendingVersion version, bool wait);
  // Deletes a version record, brings the URL's count up to date, syncs when something changed and ends the write.
  bool eraseVersion(const std::string& key, const std::string& versionKey, const Write& write);
  // Frees the URL of the write, when write still holds it; waiting readers and writers go on.
  void endWrite(const Write& write);

  STDMETHOD(CreateEntry)(BSTR url, IPelinorCacheEntry** entry) override;
  STDMETHOD(RemoveEntry)(BSTR url) override;
  STDMETHOD(GetEntry)(BSTR url, IPelinorCacheEntry** entry, LONG flags) override;
  STDMETHOD(get_Path)(BSTR* path) override;
  STDMETHOD(put_Mode)(LONG mode) override;
  STDMETHOD(get_Mode)(LONG* mode) override;
  STDMETHOD(CommitLater)(IPelinorCacheEntry* entry) override;
  STDMETHOD(Flush)() override;

 private:
  using VersionRef = tomelo::cache::VersionRef;
  // A URL text as a caller wrote it, parsed once, with its URL's versions as a walk found them and the last
  // answer given: one block of the kept memory, the versions, the text and (where the text does not end
  // with it) the key text after it.
  struct Asked {
    size_t hash = 0;          // of the text
    uint32_t slot = 0;        // its key's write slot
    uint32_t writes = 0;      // the writes the slot had counted when the versions were read
    int32_t id = 0;
    bool internal = false;
    uint32_t count = 0;       // versions
    size_t textSize = 0, keyBegin = 0, keySize = 0;
    size_t bytes = 0;         // of the block
    // The last answer given, to the flags it was given for.
    LONG flags = -1;
    HRESULT hr = E_FAIL;
    VersionRef answer;

    VersionRef* versions() { return reinterpret_cast<VersionRef*>(this + 1); }
    const VersionRef* versions() const { return reinterpret_cast<const VersionRef*>(this + 1); }
    std::string_view text() const { return {reinterpret_cast<const char*>(versions() + count), textSize}; }
    std::string_view key() const { return {text().data() + keyBegin, keySize}; }
  };
  struct AskedSlot {
    size_t hash = 0;
    Asked* asked = nullptr;
  };
  // The asked texts are kept in UTF-8 and found by the UTF-16 text of a call: ASCII, as nearly every URL
  // is, hashes and compares unit by unit without being converted.
  struct TextHash {
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    size_t operator()(std::u16string_view text) const;
  };
  static bool sameText(std::u16string_view a, std::string_view b);
  // Writes are counted in slots by key: a kept walk whose slot counted a write since is walked again.
  static constexpr size_t kWriteSlots = 4096;
  static uint32_t writeSlotOf(std::string_view key) { return uint32_t(TextHash()(key) & (kWriteSlots - 1)); }

  void open();
  void close();
  bool openFile(const std::string& file);
  void quarantine(const std::string& file);
  void salvage(const std::string& file);
  // Waits, with the lock released, while another thread's write holds the URL.
  void waitForWriter(std::unique_lock<std::mutex>& lock, const std::string& key);
  bool heldByAnotherWriter(std::string_view key) const;
  // Every version record of the URL in key order, in the walk's own table until the next walk (the caller
  // empties it); the count record is repaired when it disagrees. nullptr when the database gives no cursor.
  std::vector<VersionRef>* walkVersions(const std::string& key);
  // What a walk from a URL's bare key finds.
  struct Walked {
    std::string prefix;             // of the URL's version keys
    std::optional<int32_t> stored;  // the count record's count
    std::vector<VersionRef> found;
  };
  bool takeRecord(const std::string& key, std::string_view k, std::string_view d, Walked& walked) const;
  bool walkInPlace(Dbc* cursor, const std::string& key, Walked& walked);
  void walkByRecord(Dbc* cursor, const std::string& key, Walked& walked);
  // The kept text's entry, and where it lies or would be put in the table.
  Asked* findAsked(size_t hash, std::u16string_view text, size_t& at) const;
  // A new entry for the text with the versions walked, put in place of stale (at at) or added; nullptr when
  // the database gives no cursor.
  Asked* readAsked(size_t hash, std::string_view text, const std::string& key, int32_t id, bool internal, size_t at,
                   Asked* stale);
  void dropAsked(Asked* asked);
  void clearAsked();
  void keepWithinBudget();
  // A version record's version; its key starts with the URL's prefix of prefixSize bytes.
  VersionRef readVersion(const std::string& key, size_t prefixSize, std::string_view versionKey,
                         std::string_view record) const;
  int32_t countVersions(const std::string& key);
  // Writes a version record; count then holds the URL's version records counted with it, or stays as it
  // was when they could not be counted from the cursor.
  bool putVersion(const std::string& key, const std::string& versionKey, const std::string& value,
                  int32_t& count);
  bool writeCount(const std::string& key, int32_t count);
  // The version of a GetEntry, RemoveEntry or latest lookup, as a read-only entry.
  static HRESULT findVersion(bool internal, int32_t id, const VersionRef* versions, size_t count, LONG flags,
                             VersionRef& found);
  HRESULT makeReadEntry(const VersionRef& version, TCacheEntry** entry);
  void releaseWrite(const Write& write);  // with the lock held
  // The thread that makes queued versions durable, a group at a time; started with the first.
  void syncVersions();
  void stopSyncer();
  // Writes a group's records and syncs "cache.db" once; their bodies are on the disk already.
  void storeGroup(std::vector<PendingVersion>& group);
  // Waits until the versions queued up to seq are durable (the sync lock held).
  void waitDurable(std::unique_lock<std::mutex>& lock, uint64_t seq);
  // Keeps blocks set aside past the end of "cache.db" for the pages it gains (with the lock held).
  void reserveAhead();

  std::string m_folder;
  std::u16string m_bodyPrefix16;
  std::unique_ptr<DbEnv> m_env;
  std::unique_ptr<Db> m_db;
  std::mutex m_lock;  // the cache lock: the write table and every call into the database
  std::condition_variable m_writeEnded;
  std::map<std::string, Write, std::less<>> m_writing;
  // The texts asked for lately, by open addressing (a power of two of slots, at most half of them taken), and
  // about how many bytes they took since they last started empty (versions dropped since included).
  std::vector<AskedSlot, tomelo::cache::KeptAllocator<AskedSlot>> m_asked;
  size_t m_askedCount = 0;
  size_t m_keptBytes = 0;
  std::array<uint32_t, kWriteSlots> m_writes{};
  std::mutex m_hostLock;  // the hosts below, apart from the cache lock: naming a body never waits for a sync
  std::unordered_map<std::string, std::string> m_hosts;  // by "scheme://authority/"
  LONG m_mode = 0;
  int64_t m_reservedEnd = 0;  // where the blocks set aside end; -1 where the file system sets none aside
  std::vector<char> m_bulk;   // the buffer of the walks' reads, made at the first
  Walked m_walked;            // the last walk, its buffers kept for the next

  // The versions queued for the disk, apart from the cache lock: a commit never waits for a lookup.
  std::mutex m_syncLock;
  std::condition_variable m_syncWake;  // the syncer: work or a hurry
  std::condition_variable m_synced;    // the committers and flushers: a group is durable
  std::vector<PendingVersion> m_pending;
  uint64_t m_queued = 0;   // versions queued since the cache opened
  uint64_t m_durable = 0;  // of those, the first so many are durable
  uint64_t m_hurryTo = 0;  // someone waits for the versions up to here
  bool m_stopping = false;
  std::thread m_syncer;
};
