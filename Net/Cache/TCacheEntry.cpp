// The cache entry: headers, the body file's name and place, the stamps of Commit, freshness and copies.
#include "Net/Cache/TCacheEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

#include "Net/Cache/CacheUrl.h"
#include "Os/Utils/TRandomString.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/WinInet.h"

using tomelo::cache::CacheUrl;
using tomelo::com::toUtf16;
using tomelo::com::toUtf8;

namespace {

const std::u16string kLocalFile = u"x-localfile";
const std::u16string kContentType = u"content-type";
constexpr const char* kUnknownHost = "unknown.host.name";
// 0x3000000 units of 100 ns: a local file saved this soon after the cached date still counts as current.
constexpr int64_t kFreshMargin = 0x3000000;
constexpr int64_t kUnitsPerSecond = 10000000;

std::u16string bstrText(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

BSTR newBstr(std::u16string_view s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

BSTR newBstr(std::string_view utf8) { return CComBSTR(utf8).Detach(); }

// A text's length in UTF-8, converted only when it is not ASCII.
size_t utf8Size(std::u16string_view text) {
  if (tomelo::IsAscii(text)) return text.size();
  return toUtf8(text).size();
}

// Whether a record's text has the units of a caller's text.
bool sameUnits(std::string_view stored, std::u16string_view text) {
  if (!tomelo::IsAscii(stored)) return toUtf16(stored) == text;
  return stored.size() == text.size() && std::equal(text.begin(), text.end(), stored.begin(),
                                                    [](char16_t u, char c) { return u == char16_t(c); });
}

char16_t lowerUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Whether a stored (lower-case) name is the name a caller wrote in any letter case.
bool isLowerCaseOf(std::u16string_view stored, std::u16string_view name) {
  if (stored.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (stored[i] != lowerUnit(name[i])) return false;
  return true;
}

bool isLowerCaseOf(std::string_view stored, std::u16string_view name) {
  if (!tomelo::IsAscii(stored)) return isLowerCaseOf(std::u16string_view(toUtf16(stored)), name);
  if (stored.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (char16_t(stored[i]) != lowerUnit(name[i])) return false;
  return true;
}

std::u16string lowerName(std::u16string s) {
  for (char16_t& c : s) c = lowerUnit(c);
  return s;
}

constexpr std::u16string_view kMimeType = u"X-Mime-Type";

// The stored name a caller's header name stands for: "X-Mime-Type" (written so) reads "Content-Type".
std::u16string storedName(BSTR name) {
  std::u16string n = bstrText(name);
  return n == kMimeType ? kContentType : lowerName(n);
}

std::string formatRfc1123(time_t t) {
  struct tm u;
  gmtime_r(&t, &u);
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(u.tm_year + 1900);
  st.wMonth = static_cast<WORD>(u.tm_mon + 1);
  st.wDay = static_cast<WORD>(u.tm_mday);
  st.wHour = static_cast<WORD>(u.tm_hour);
  st.wMinute = static_cast<WORD>(u.tm_min);
  st.wSecond = static_cast<WORD>(u.tm_sec);
  char text[INTERNET_RFC1123_BUFSIZE];
  return InternetTimeFromSystemTimeA(&st, INTERNET_RFC1123_FORMAT, text, sizeof text) ? text : "";
}

// Commits come many to the second: the text of the last second asked is kept, per thread.
std::string rfc1123(time_t t) {
  thread_local time_t lastTime = -1;
  thread_local std::string lastText;
  if (t != lastTime) {
    lastText = formatRfc1123(t);
    lastTime = t;
  }
  return lastText;
}

// Seconds since 1970 of an Internet date in any of its forms; 0 when unreadable.
time_t parseInternetDate(const std::string& text) {
  SYSTEMTIME st;
  if (!InternetTimeToSystemTimeA(text.c_str(), &st, 0)) return 0;
  struct tm u = {};
  u.tm_year = st.wYear - 1900;
  u.tm_mon = st.wMonth - 1;
  u.tm_mday = st.wDay;
  u.tm_hour = st.wHour;
  u.tm_min = st.wMinute;
  u.tm_sec = st.wSecond;
  return timegm(&u);
}

bool isSafeComponent(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

// A relative path of safe components only, so that it names something inside the folder it is joined to.
bool isConfinedPath(std::string_view relative) {
  if (relative.empty()) return false;
  size_t begin = 0;
  while (true) {
    size_t slash = relative.find('/', begin);
    if (!isSafeComponent(relative.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin)))
      return false;
    if (slash == std::string_view::npos) return true;
    begin = slash + 1;
  }
}

std::string joinPath(const std::string& folder, const std::string& component) {
  if (folder.empty() || folder.back() == '/') return folder + component;
  return folder + "/" + component;
}

uint32_t textHash(const std::string& text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

int64_t fileTimeOf(const struct timespec& t) { return int64_t(t.tv_sec) * kUnitsPerSecond + t.tv_nsec / 100; }

}  // namespace

HRESULT TCacheEntry::make(TCacheEntry** entry) {
  CComObject<TCacheEntry>* e = nullptr;
  HRESULT hr = CComObject<TCacheEntry>::CreateInstance(&e);
  if (FAILED(hr)) return hr;
  e->AddRef();
  *entry = e;
  return S_OK;
}

void TCacheEntry::FinalRelease() {
  // A writer that gives its entry up without Commit or Remove frees the URL for the others.
  if (m_write && m_cache) m_cache->endWrite(m_write);
  m_write.reset();
  closeBody();
  if (m_cache) m_cache->Release();
  m_cache = nullptr;
}

void TCacheEntry::setCache(TCache* cache) {
  if (cache) cache->AddRef();
  if (m_cache) m_cache->Release();
  m_cache = cache;
}

void TCacheEntry::setUrl(const std::string& url) { setUrl(url, CacheUrl::parse(url)); }

void TCacheEntry::setUrl(const std::string& url, const CacheUrl& parsed) {
  m_url = url;
  m_parsed = parsed;
  m_haveParsed = true;
  if (m_cache && m_writable) nameBodyFile();
}

std::optional<std::string> TCacheEntry::header(std::string_view name) const {
  if (m_read) {
    // As the table reads it: bytes that are no UTF-8 stand for their replacement, as in every other answer.
    std::optional<std::string_view> value = m_read->headers().first(name);
    if (!value) return std::nullopt;
    return tomelo::cache::utf8AsRead(*value);
  }
  for (const auto& [n, v] : m_headers)
    if (sameUnits(name, n)) return toUtf8(v);
  return std::nullopt;
}

tomelo::cache::HeaderTable& TCacheEntry::ownHeaders() {
  if (m_read) {
    m_headers = m_read->headers().table();
    m_read.reset();
  }
  return m_headers;
}

bool TCacheEntry::addHeader(const std::u16string& name, const std::u16string& value) {
  tomelo::cache::HeaderTable& table = ownHeaders();
  for (const auto& [n, v] : table)
    if (n == name && v == value) return false;
  tomelo::cache::insertHeader(table, name, value);
  return true;
}

void TCacheEntry::removeHeader(const std::u16string& name) {
  std::erase_if(ownHeaders(), [&](const auto& pair) { return pair.first == name; });
}

void TCacheEntry::closeBody() {
  if (m_bodyFd >= 0) ::close(m_bodyFd);
  m_bodyFd = -1;
}

void TCacheEntry::nameBodyFile() {
  // Room for a writer's usual headers: a few of the caller's and the four the cache stamps.
  m_headers.reserve(8);
  removeHeader(kLocalFile);
  closeBody();
  const CacheUrl& url = parsedUrl();
  long seed = static_cast<long>(static_cast<int32_t>(textHash(m_url) + uint32_t(time(nullptr) / 5)));
  TRandomString random(6, seed ? seed : 1);
  std::string extension = m_cache->mode() != 0 ? url.extension() : std::string();
  auto fileName = [&] {
    std::string name = "c" + std::string(random) + extension;
    if (!tomelo::IsAscii(name)) return toUtf8(lowerName(toUtf16(name)));
    for (char& c : name) c = char(lowerUnit(char16_t(c)));
    return name;
  };
  // The host names a folder of its own inside the cache folder and nothing else.
  std::string host = m_cache->hostOf(url);
  if (!isSafeComponent(host)) host = kUnknownHost;
  // The host's folder is made only when the first try finds it missing.
  std::string folder = m_cache->hostPath(host);
  bool madeFolder = false;
  std::string name = fileName();
  if (!isSafeComponent(name)) name = "c" + std::string(random);
  // The name is taken by creating the file: two writers of one URL within the same five seconds draw the
  // same names, and must never share a body file.
  if (!folder.empty())
    for (int tries = 0; tries < 1000; ++tries) {
      int fd = ::open(joinPath(folder, name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        // Kept open until the version is stored: Commit syncs the body through it before the record names it.
        closeBody();
        m_bodyFd = fd;
        break;
      }
      if ((errno == ENOENT || errno == ENOTDIR) && !madeFolder) {
        madeFolder = true;
        folder = m_cache->hostFolder(host);
        if (folder.empty()) break;
        continue;
      }
      if (errno != EEXIST) break;
      random.next(0);
      name = fileName();
      if (!isSafeComponent(name)) name = "c" + std::string(random);
    }
  addHeader(kLocalFile, toUtf16(host + "/" + name));
}

std::string TCacheEntry::bodyPath(const std::string& folder, std::optional<std::string_view> relative) {
  if (!relative || !isConfinedPath(*relative)) return {};
  return joinPath(folder, std::string(*relative));
}

bool TCacheEntry::isJoinedBodyPath(std::string_view relative) {
  return tomelo::IsAscii(relative) && isConfinedPath(relative);
}

std::string TCacheEntry::localFile() const {
  // A read entry's path is made again from its version's headers, as its lookup made it.
  return m_cache ? bodyPath(m_cache->folder(), header("x-localfile")) : std::string();
}

const CacheUrl& TCacheEntry::parsedUrl() const {
  if (!m_haveParsed) {
    m_parsed = CacheUrl::parse(std::string(url()));
    m_haveParsed = true;
  }
  return m_parsed;
}

std::string TCacheEntry::key() const { return tomelo::cache::versionKey(parsedUrl().keyText(), parsedUrl().id); }

void TCacheEntry::share(const tomelo::cache::VersionRef& version) {
  m_haveParsed = false;
  if (!version->whole()) {
    m_url = std::string(version->url());
    m_headers = version->headers().table();
    return;
  }
  m_read = version;
  m_writable = false;
}

STDMETHODIMP TCacheEntry::Commit() { return commit(m_cache, true); }

HRESULT TCacheEntry::commit(TCache* cache, bool wait) {
  if (!m_cache || cache != m_cache || !m_write || !m_writable) return S_FALSE;
  std::string body = localFile();
  struct stat st;
  bool haveBody = statBody(body, st);
  if (haveBody) {
    // The user's copy of a page is the user's alone.
    if ((st.st_mode & 07777) != 0600) {
      if (m_bodyByFd)
        fchmod(m_bodyFd, 0600);
      else
        chmod(body.c_str(), 0600);
    }
    addHeader(u"size", toUtf16(std::to_string(st.st_size)));
  }
  if (!header("last-modified") && !header("date") && !header("x-local-date"))
    addHeader(u"x-local-date", toUtf16(rfc1123(haveBody ? st.st_mtim.tv_sec : time(nullptr))));
  if (!header("x-url-id")) {
    char id[16];
    char* end = std::to_chars(id, id + sizeof id, static_cast<unsigned>(parsedUrl().id), 16).ptr;
    addHeader(u"x-url-id", std::u16string(id, end));
  }
  m_writable = false;
  TCache::PendingVersion version;
  version.write = std::move(m_write);
  if (!tomelo::cache::encodeHeaders(ownHeaders(), version.value)) {
    closeBody();
    m_cache->endWrite(version.write);
    return E_FAIL;
  }
  version.key = parsedUrl().keyText();
  version.versionKey = key();
  // The body reaches the disk before the record that names it, so no record outlives its body: the cache
  // syncs it through this handle before it writes the record.
  if (haveBody) version.bodyFd = takeBodyForSync(body);
  closeBody();
  m_cache->commitVersion(std::move(version), wait);
  return S_OK;
}

bool TCacheEntry::statBody(const std::string& body, struct stat& st) {
  m_bodyByFd = false;
  if (body.empty()) return false;
  // A handle whose file still has a name is the file the path names: nothing else renames it inside the
  // cache folder. A writer that removed or replaced the file left the handle on a file without a name.
  if (m_bodyFd >= 0 && fstat(m_bodyFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0) {
    m_bodyByFd = true;
    return true;
  }
  return lstat(body.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The handle that created the body while it still names the file, else the file its path names now.
int TCacheEntry::takeBodyForSync(const std::string& body) {
  if (m_bodyByFd) {
    int fd = m_bodyFd;
    m_bodyFd = -1;
    return fd;
  }
  return ::open(body.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

STDMETHODIMP TCacheEntry::Remove() {
  if (!m_cache || !m_write) return S_FALSE;
  closeBody();
  TCache::Write write = std::move(m_write);
  m_cache->eraseVersion(parsedUrl().keyText(), key(), write);
  std::string body = localFile();
  if (!body.empty()) unlink(body.c_str());
  return S_OK;
}

STDMETHODIMP TCacheEntry::Read(void*, ULONG, ULONG* read) {
  if (read) *read = 0;
  return STG_E_ACCESSDENIED;
}

STDMETHODIMP TCacheEntry::Write(const void* data, ULONG size, ULONG* written) {
  if (written) *written = 0;
  if (!data && size) return STG_E_INVALIDPOINTER;
  if (m_bodyFd < 0 || !m_writable) return STG_E_ACCESSDENIED;
  const char* at = static_cast<const char*>(data);
  ULONG done = 0;
  while (done < size) {
    ssize_t n = ::write(m_bodyFd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (written) *written = done;
      return n < 0 && (errno == ENOSPC || errno == EDQUOT) ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
    }
    done += ULONG(n);
  }
  if (written) *written = done;
  return S_OK;
}

STDMETHODIMP TCacheEntry::GetLocalFile(BSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  if (!m_cache) return E_FAIL;
  if (m_read) {
    if (!m_read->fileJoined()) {
      if (m_read->path().empty()) return S_FALSE;
      *path = newBstr(m_read->path());
      return *path ? S_OK : E_OUTOFMEMORY;
    }
    // The value is plain ASCII: its bytes are its units.
    std::u16string_view prefix = m_cache->bodyPrefix16();
    std::string_view rest = m_read->headers().first("x-localfile").value_or(std::string_view());
    *path = SysAllocStringLen(nullptr, UINT(prefix.size() + rest.size()));
    if (!*path) return E_OUTOFMEMORY;
    std::copy(rest.begin(), rest.end(), std::copy(prefix.begin(), prefix.end(), *path));
    return S_OK;
  }
  std::string file = localFile();
  if (file.empty()) return S_FALSE;
  *path = newBstr(toUtf16(file));
  return S_OK;
}

STDMETHODIMP TCacheEntry::get_Url(BSTR* url) {
  if (!url) return E_INVALIDARG;
  *url = newBstr(toUtf16(this->url()));
  return S_OK;
}

STDMETHODIMP TCacheEntry::GetHeader(BSTR name, LONG index, BSTR* value) {
  if (!value) return E_INVALIDARG;
  *value = nullptr;
  if (!name) return E_INVALIDARG;
  std::u16string_view asked(name, SysStringLen(name));
  bool mime = asked == kMimeType;
  std::u16string_view wanted = mime ? std::u16string_view(kContentType) : asked;
  if (m_read) {
    for (tomelo::cache::HeaderRun::Pair pair : m_read->headers()) {
      if (!isLowerCaseOf(pair.name, wanted) || index-- > 0) continue;
      *value = newBstr(mime ? pair.value.substr(0, pair.value.find(';')) : pair.value);
      return S_OK;
    }
    return S_FALSE;
  }
  for (const auto& [n, v] : m_headers) {
    if (!isLowerCaseOf(std::u16string_view(n), wanted) || index-- > 0) continue;
    *value = newBstr(mime ? std::u16string_view(v).substr(0, v.find(u';')) : std::u16string_view(v));
    return S_OK;
  }
  return S_FALSE;
}

STDMETHODIMP TCacheEntry::SetHeader(BSTR name, BSTR value) {
  if (!name || !value) return E_INVALIDARG;
  if (!m_writable) return S_FALSE;
  std::u16string n = storedName(name), v = bstrText(value);
  // A record counts a text's bytes in 16 bits: a longer text could not be stored.
  if (utf8Size(n) > tomelo::cache::kMaxHeaderText || utf8Size(v) > tomelo::cache::kMaxHeaderText)
    return E_INVALIDARG;
  return addHeader(n, v) ? S_OK : S_FALSE;
}

STDMETHODIMP TCacheEntry::GetHeaderCount(BSTR name, LONG* count) {
  if (!count) return E_INVALIDARG;
  if (!name) {
    *count = LONG(m_read ? m_read->headers().size() : m_headers.size());
    return S_OK;
  }
  std::u16string_view exact(name, SysStringLen(name));
  *count = 0;
  if (m_read) {
    for (tomelo::cache::HeaderRun::Pair pair : m_read->headers())
      if (sameUnits(pair.name, exact)) ++*count;
    return S_OK;
  }
  for (const auto& pair : m_headers)
    if (pair.first == exact) ++*count;
  return S_OK;
}

STDMETHODIMP TCacheEntry::GetHeaderAt(LONG index, BSTR* name, BSTR* value) {
  if (!name || !value) return E_INVALIDARG;
  *name = *value = nullptr;
  if (index < 0 || size_t(index) >= (m_read ? m_read->headers().size() : m_headers.size())) return S_FALSE;
  if (m_read) {
    tomelo::cache::HeaderRun::Pair pair = m_read->headers().at(size_t(index));
    *name = newBstr(pair.name);
    *value = newBstr(pair.value);
    return S_OK;
  }
  *name = newBstr(std::u16string_view(m_headers[size_t(index)].first));
  *value = newBstr(std::u16string_view(m_headers[size_t(index)].second));
  return S_OK;
}

STDMETHODIMP TCacheEntry::GetFreshness(LONG* state) {
  if (!state) return E_INVALIDARG;
  *state = kCacheUndecided;
  std::optional<std::string> date = header("date");
  if (!date) date = header("x-local-date");
  int64_t cached = date ? int64_t(parseInternetDate(*date)) * kUnitsPerSecond : 0;
  // Only a local file can be compared with its cached copy; every other scheme stays undecided.
  const CacheUrl& url = parsedUrl();
  if (url.scheme() != "file") return S_OK;
  struct stat st;
  if (stat(url.hostAndPath().c_str(), &st) != 0) return E_FAIL;
  *state = cached + kFreshMargin >= fileTimeOf(st.st_mtim) ? kCacheFresh : kCacheStale;
  return S_OK;
}

STDMETHODIMP TCacheEntry::RemoveHeader(BSTR name) {
  if (!name) return E_INVALIDARG;
  if (!m_writable) return S_FALSE;
  size_t before = ownHeaders().size();
  removeHeader(storedName(name));
  return m_headers.size() < before ? S_OK : S_FALSE;
}

STDMETHODIMP TCacheEntry::Clone(IPelinorCacheEntry** entry) {
  if (!entry) return E_INVALIDARG;
  *entry = nullptr;
  TCacheEntry* copy = nullptr;
  HRESULT hr = make(&copy);
  if (FAILED(hr)) return hr;
  for (const auto& [n, v] : m_read ? m_read->headers().table() : m_headers) copy->addHeader(n, v);
  copy->setCache(m_cache);
  copy->setUrl(std::string(url()));
  *entry = copy;
  return S_OK;
}
