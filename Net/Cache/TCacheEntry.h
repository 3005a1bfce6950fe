// One version of one URL: its header table, its body file in the cache folder, its commit and removal.
#pragma once
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "Net/Cache/CacheRecord.h"
#include "Net/Cache/CacheUrl.h"
#include "Net/Cache/TCache.h"
#include "Platform/Com/Storage.h"

class TCacheEntry : public CComObjectRoot, public IPelinorCacheEntry, public ISequentialStream {
 public:
  BEGIN_COM_MAP(TCacheEntry)
    COM_INTERFACE_ENTRY(IPelinorCacheEntry)
    COM_INTERFACE_ENTRY(ISequentialStream)
  END_COM_MAP()

  // A new writable entry with one reference for the caller.
  static HRESULT make(TCacheEntry** entry);
  void FinalRelease();

  void setCache(TCache* cache);
  void setWrite(const TCache::Write& write) { m_write = write; }
  // Stores the URL; a writable entry of a cache then names its body file.
  void setUrl(const std::string& url);
  // The same for a URL parsed already, url being its extended text.
  void setUrl(const std::string& url, const tomelo::cache::CacheUrl& parsed);
  // Takes a stored version's URL and headers; a version read whole leaves the entry read-only and shares
  // them, a damaged one gives the entry a copy of what could be read.
  void share(const tomelo::cache::VersionRef& version);
  // The body file an x-localfile value names inside the cache folder, or empty when there is none or it
  // names none the cache may use.
  static std::string bodyPath(const std::string& folder, std::optional<std::string_view> relative);
  // Whether the body path of an x-localfile value is the folder's units and the value's joined: a value of
  // plain ASCII naming something inside the folder.
  static bool isJoinedBodyPath(std::string_view relative);
  std::string_view url() const { return m_read ? m_read->url() : std::string_view(m_url); }
  // The first value of a header given by its lower-case ASCII name, in UTF-8.
  std::optional<std::string> header(std::string_view name) const;

  STDMETHOD(Commit)() override;
  // Commit into cache (which must be the entry's), returning once the version is on the disk with wait, or
  // once it is queued for it without.
  HRESULT commit(TCache* cache, bool wait);
  STDMETHOD(Remove)() override;
  STDMETHOD(GetLocalFile)(BSTR* path) override;
  STDMETHOD(get_Url)(BSTR* url) override;
  STDMETHOD(GetHeader)(BSTR name, LONG index, BSTR* value) override;
  STDMETHOD(SetHeader)(BSTR name, BSTR value) override;
  STDMETHOD(GetHeaderCount)(BSTR name, LONG* count) override;
  STDMETHOD(GetHeaderAt)(LONG index, BSTR* name, BSTR* value) override;
  STDMETHOD(GetFreshness)(LONG* state) override;
  STDMETHOD(RemoveHeader)(BSTR name) override;
  STDMETHOD(Clone)(IPelinorCacheEntry** entry) override;

  // The body as a write-only stream: Write appends through the handle that created the file, until Commit,
  // Remove or release.
  STDMETHOD(Read)(void* data, ULONG size, ULONG* read) override;
  STDMETHOD(Write)(const void* data, ULONG size, ULONG* written) override;

 private:
  void nameBodyFile();
  void closeBody();
  // Whether the body file is there, with its status; through the handle that created it while that still
  // names the file, else by its path (the writer may have replaced or removed it).
  bool statBody(const std::string& body, struct stat& st);
  // A handle on the body for its sync, the entry's own when it still names the file; -1 when none opens.
  int takeBodyForSync(const std::string& body);
  // The body file's path inside the cache folder, or empty when the entry names none it may use.
  std::string localFile() const;
  bool addHeader(const std::u16string& name, const std::u16string& value);
  void removeHeader(const std::u16string& name);
  std::string key() const;
  const tomelo::cache::CacheUrl& parsedUrl() const;

  // The table made the entry's own before it changes.
  tomelo::cache::HeaderTable& ownHeaders();

  tomelo::cache::HeaderTable m_headers;
  tomelo::cache::VersionRef m_read;  // the stored version a read entry shares
  TCache* m_cache = nullptr;  // one reference while set
  TCache::Write m_write;      // the URL's write, from CreateEntry until Commit, Remove or release
  std::string m_url;
  // url() parsed once: by setUrl for a writer, at first use for a reader.
  mutable tomelo::cache::CacheUrl m_parsed;
  mutable bool m_haveParsed = false;
  bool m_writable = true;
  int m_bodyFd = -1;          // the body file as created, until Commit, Remove or release
  bool m_bodyByFd = false;    // statBody found the handle still naming the body file
};
