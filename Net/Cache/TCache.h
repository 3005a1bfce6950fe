// One named cache: its folder, its "cache.db", the URLs being written and their versions.
#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Os/Utils/PelinorCache.h"
#include "Platform/Com/AtlCom.h"

class Db;
class DbEnv;

namespace tomelo::cache {

struct CacheUrl;

// The write of one URL, from CreateEntry until that entry is committed, removed or released. Whoever holds
// the token ends the write, on any thread; the thread that began it may open the URL again meanwhile.
struct TCacheWrite {
  std::string key;
  std::thread::id owner;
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
  bool isOpen() const { return m_db != nullptr; }
  // The host's sub-folder (made with mode 0700 when missing), or empty when it cannot be made.
  std::string hostFolder(const std::string& host);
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
  struct Version {
    int32_t id;
    std::string key;
    std::string value;
  };

  void open();
  void close();
  bool openFile(const std::string& file);
  void quarantine(const std::string& file);
  void salvage(const std::string& file);
  // Waits, with the lock released, while another thread's write holds the URL.
  void waitForWriter(std::unique_lock<std::mutex>& lock, const std::string& key);
  // Every version record of the URL in key order; the count record is repaired when it disagrees.
  std::vector<Version> versionsOf(const std::string& key);
  int32_t countVersions(const std::string& key);
  bool writeCount(const std::string& key, int32_t count);
  // The version of a GetEntry, RemoveEntry or latest lookup, as a read-only entry.
  HRESULT findVersion(const tomelo::cache::CacheUrl& url, LONG flags, TCacheEntry** entry);
  HRESULT makeReadEntry(const Version& version, const std::string& key, TCacheEntry** entry);
  void releaseWrite(const Write& write);  // with the lock held

  std::string m_folder;
  std::unique_ptr<DbEnv> m_env;
  std::unique_ptr<Db> m_db;
  std::mutex m_lock;  // the cache lock: the write table and every call into the database
  std::condition_variable m_writeEnded;
  std::map<std::string, Write> m_writing;
  LONG m_mode = 0;
};
