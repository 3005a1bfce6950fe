// The named cache: opening (and salvaging) its database, the table of URLs being written, version lookup.
#include "Net/Cache/TCache.h"

#include <db_cxx.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "Net/Cache/CacheRecord.h"
#include "Net/Cache/CacheUrl.h"
#include "Net/Cache/KeptArena.h"
#include "Net/Cache/TCacheEntry.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"

using tomelo::cache::CacheUrl;

namespace {

constexpr const char* kDatabaseName = "cache.db";
constexpr u_int32_t kPoolBytes = 16u << 20;
// Buckets of the pool's page table. Every sync walks all of them, one sync per commit: a few hundred keep
// that walk short while the chains stay a handful of pages long in a full pool.
constexpr u_int32_t kPoolBuckets = 512;
// Pages of a new "cache.db". A URL's records take a few hundred bytes: a page of 16 KB holds some fifty URLs,
// so that a commit writes its one page and splits, each writing two pages more and growing the file, come
// about a third as often as with the file system's 4 KB blocks.
constexpr u_int32_t kPageBytes = 16u << 10;
// Blocks reserved past the end of "cache.db" as it grows, a quarter of its size within these bounds: pages
// the file gains then land on blocks allocated already, in one run, instead of each page being allocated
// among the body files of the same commits when its sync comes.
constexpr off_t kReserveLeast = 64 << 10;
constexpr off_t kReserveMost = 1 << 20;
// Past this many hosts kept, the table of hosts starts again empty.
constexpr size_t kKeptHosts = 256;
// Past this many bytes of kept versions the table starts again empty.
constexpr size_t kKeptVersionBytes = 16u << 20;

// A key or value handed to the database, pointing at a text that outlives the call.
Dbt textDbt(const std::string& text) {
  Dbt d(const_cast<char*>(text.data()), u_int32_t(text.size()));
  return d;
}


std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

std::string parentOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : file.substr(0, slash);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line of salvaged bytes (" 6b6579…") as the bytes it stands for; false for any other line.
bool salvagedBytes(const std::string& line, std::string& out) {
  if (line.empty() || line[0] != ' ' || (line.size() - 1) % 2) return false;
  out.clear();
  for (size_t i = 1; i + 1 < line.size(); i += 2) {
    int hi = hexValue(line[i]), lo = hexValue(line[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

// A count record (4 bytes) or a version record whose headers read whole.
bool looksLikeRecord(const std::string& key, const std::string& value) {
  if (key.empty()) return false;
  if (key.find(tomelo::cache::kVersionOpen) == std::string::npos) return value.size() == 4;
  tomelo::cache::HeaderTable headers;
  return SUCCEEDED(tomelo::cache::decodeHeaders(value.data(), value.size(), headers)) && !headers.empty();
}

// The order of the keys, the database's default one (bytes unsigned, a prefix first), compared a word at a
// time: a lookup compares its key with a dozen stored ones sharing a long prefix ("http://host/..."), where
// the default goes a byte at a time.
int compareKeys(DB*, const DBT* a, const DBT* b) {
  const size_t common = std::min(a->size, b->size);
  if (int c = common ? std::memcmp(a->data, b->data, common) : 0) return c;
  return a->size < b->size ? -1 : a->size > b->size ? 1 : 0;
}

// How many leading bytes of b tell it from a (which sorts before it) in that order: what an internal page
// keeps of a key, as the default does for the default order.
size_t distinguishingBytes(DB*, const DBT* a, const DBT* b) {
  const size_t common = std::min(a->size, b->size);
  const auto* x = static_cast<const unsigned char*>(a->data);
  const auto* y = static_cast<const unsigned char*>(b->data);
  size_t same = 0;
  while (same < common && x[same] == y[same]) ++same;
  if (same < common) return same + 1;
  return a->size < b->size ? size_t(a->size) + 1 : size_t(b->size);
}

// Berkeley DB's own messages: the cache reports through its result codes and its log lines.
void quiet(const DbEnv*, const char*, const char*) {}

}  // namespace

TCache::TCache() = default;
TCache::~TCache() {
  stopSyncer();
  close();
}

void TCache::FinalRelease() {
  stopSyncer();
  close();
}

void TCache::setPath(const std::string& folder) {
  stopSyncer();  // the versions queued go into the database they were committed to
  std::lock_guard<std::mutex> guard(m_lock);
  m_folder = folder;
  // As a body file's path starts; a lookup checks each path against it before relying on it.
  m_bodyPrefix16 = tomelo::com::toUtf16(folder.empty() || folder.back() == '/' ? folder : folder + "/");
  close();
  open();
}

void TCache::close() {
  m_reservedEnd = 0;
  m_bulk.clear();
  clearAsked();
  if (m_db) m_db->close(0);
  m_db.reset();
  if (m_env) m_env->close(0);
  m_env.reset();
}

bool TCache::openFile(const std::string& file) {
  m_env = std::make_unique<DbEnv>(DB_CXX_NO_EXCEPTIONS);
  m_env->set_errcall(quiet);
  // The default pool of 256 KB holds a few thousand records: a bigger cache would read its pages again
  // from the file on every lookup. A private pool takes its memory only as pages come in.
  m_env->set_cachesize(0, kPoolBytes, 1);
  m_env->set_mp_tablesize(kPoolBuckets);
  // A private environment: no region files beside the cache and no locking of Berkeley DB's own; the
  // cache lock serialises every call.
  if (m_env->open(parentOf(file).c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0) != 0) {
    m_env->close(0);
    m_env.reset();
    return false;
  }
  m_db = std::make_unique<Db>(m_env.get(), DB_CXX_NO_EXCEPTIONS);
  m_db->set_pagesize(kPageBytes);  // a new file's; one made before keeps its own
  m_db->get_DB()->set_bt_compare(m_db->get_DB(), compareKeys);
  m_db->get_DB()->set_bt_prefix(m_db->get_DB(), distinguishingBytes);
  if (m_db->open(nullptr, file.c_str(), nullptr, DB_BTREE, DB_CREATE, 0600) == 0) return true;
  m_db->close(0);
  m_db.reset();
  return false;
}

void TCache::open() {
  tomelo::cache::KeptArena::prepare();
  std::string file = absolute(m_folder + kDatabaseName);
  if (openFile(file)) return;
  struct stat st;
  if (!m_env || lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return;
  }
  // The file is there and Berkeley DB refuses it: it holds pages that books read offline, so it is kept
  // aside, what can be read of it is carried into a new file, and nothing is deleted.
  std::string aside = file + ".damaged-" + std::to_string(time(nullptr));
  for (int n = 1; lstat(aside.c_str(), &st) == 0; ++n) aside = file + ".damaged-" + std::to_string(time(nullptr)) + "-" + std::to_string(n);
  close();
  if (rename(file.c_str(), aside.c_str()) != 0) {
    TErr::trace(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__,
                "The network cache %1 cannot be opened or moved aside; it is left as it is.", file.c_str());
    return;
  }
  TErr::trace(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__,
              "The network cache %1 could not be opened; it was moved to %2 and a new one started.", file.c_str(),
              aside.c_str());
  if (!openFile(file)) {
    close();
    return;
  }
  salvage(aside);
}

void TCache::salvage(const std::string& file) {
  std::ostringstream dump;
  {
    Db damaged(nullptr, DB_CXX_NO_EXCEPTIONS);
    damaged.set_errcall(quiet);
    damaged.verify(file.c_str(), nullptr, &dump, DB_SALVAGE | DB_AGGRESSIVE);
  }
  std::istringstream lines(dump.str());
  std::string line, key, bytes;
  bool haveKey = false;
  int saved = 0;
  while (std::getline(lines, line)) {
    // Pages found without the file's header come without the dump's header lines too.
    if (line == "HEADER=END" || line == "DATA=END") {
      haveKey = false;
    } else if (salvagedBytes(line, bytes)) {
      // An aggressive salvage also reports stale bytes of free space: a pair that is no cache record puts
      // the reading one item further, so that keys and values fall into step again.
      if (haveKey && looksLikeRecord(key, bytes)) {
        Dbt k = textDbt(key), d = textDbt(bytes);
        if (m_db->put(nullptr, &k, &d, 0) == 0) ++saved;
        haveKey = false;
      } else {
        key = bytes;
        haveKey = true;
      }
    }
  }
  m_db->sync(0);
  TErr::trace(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, __FILE__, __LINE__,
              "%1 records of the damaged network cache %2 were carried into the new one.", std::to_string(saved).c_str(),
              file.c_str());
}

std::string TCache::hostPath(const std::string& host) const {
  return m_folder + (m_folder.empty() || m_folder.back() == '/' ? "" : "/") + host;
}

namespace {

// The text a URL's host is read from, "scheme://authority/", where that authority is a plain host name with
// at most a port: no user, no escapes, no brackets, nothing the rest of the URL could change. Empty for any
// other URL.
std::string_view hostDecidingText(const std::string& url) {
  if (TPelinorUrlInfo::isInternal(url.c_str())) return {};
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || url.compare(colon, 3, "://") != 0) return {};
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(url[i]))) return {};
  size_t end = colon + 3;
  for (; end < url.size() && url[end] != '/'; ++end) {
    unsigned char c = static_cast<unsigned char>(url[end]);
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':') return {};
  }
  if (end == colon + 3 || end == url.size()) return {};
  return std::string_view(url).substr(0, end + 1);
}

}  // namespace

std::string TCache::hostOf(const CacheUrl& url) {
  std::string_view deciding = hostDecidingText(url.plain);
  if (deciding.empty()) return url.host();
  std::lock_guard<std::mutex> guard(m_hostLock);
  std::string key(deciding);
  auto known = m_hosts.find(key);
  if (known != m_hosts.end()) return known->second;
  if (m_hosts.size() >= kKeptHosts) m_hosts.clear();
  return m_hosts.emplace(std::move(key), url.host()).first->second;
}

std::string TCache::hostFolder(const std::string& host) {
  std::string path = hostPath(host);
  struct stat st;
  if (mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return path;
  return {};
}

bool TCache::heldByAnotherWriter(std::string_view key) const {
  auto it = m_writing.find(key);
  return it != m_writing.end() && it->second->owner != std::this_thread::get_id();
}

void TCache::waitForWriter(std::unique_lock<std::mutex>& lock, const std::string& key) {
  while (heldByAnotherWriter(key)) {
    // A version committed without waiting: its group goes to the disk now rather than when it closes.
    if (m_writing.find(key)->second->owner == std::thread::id()) {
      std::lock_guard<std::mutex> g(m_syncLock);
      m_hurryTo = std::max(m_hurryTo, m_queued);
      m_syncWake.notify_one();
    }
    m_writeEnded.wait(lock);
  }
}

namespace {

// A search key the database may grow (DB_DBT_REALLOC) as the cursor moves: it starts in a malloc'd copy of the
// text and goes with the last buffer the database gave it.
class SearchKey {
 public:
  explicit SearchKey(const std::string& text) {
    if (void* copy = std::malloc(text.size() + 1)) {
      std::memcpy(copy, text.data(), text.size());
      m_dbt = Dbt(copy, u_int32_t(text.size()));
    }
    m_dbt.set_flags(DB_DBT_REALLOC);
  }
  ~SearchKey() { std::free(m_dbt.get_data()); }
  SearchKey(const SearchKey&) = delete;
  SearchKey& operator=(const SearchKey&) = delete;
  bool made() const { return m_dbt.get_data() != nullptr; }
  Dbt* dbt() { return &m_dbt; }

 private:
  Dbt m_dbt;
};

std::string_view textOf(const Dbt& t) { return std::string_view(static_cast<const char*>(t.get_data()), t.get_size()); }

bool keyStartsWith(const Dbt& k, const std::string& prefix) {
  return k.get_size() >= prefix.size() && std::memcmp(k.get_data(), prefix.data(), prefix.size()) == 0;
}

// Steps the cursor while its key starts with prefix, counting the steps; the values are not read.
int32_t stepsWithin(Dbc* cursor, u_int32_t direction, const std::string& prefix) {
  Dbt k, d;
  k.set_flags(DB_DBT_REALLOC);
  d.set_flags(DB_DBT_PARTIAL);
  d.set_dlen(0);
  int32_t steps = 0;
  while (cursor->get(&k, &d, direction) == 0 && keyStartsWith(k, prefix)) ++steps;
  std::free(k.get_data());
  return steps;
}

}  // namespace

// The number of version records of the URL, read without touching its count record.
int32_t TCache::countVersions(const std::string& key) {
  const std::string prefix = tomelo::cache::versionPrefix(key);
  Dbc* cursor = nullptr;
  if (m_db->cursor(nullptr, &cursor, 0) != 0) return 0;
  SearchKey k(prefix);
  Dbt d;
  d.set_flags(DB_DBT_PARTIAL);
  d.set_dlen(0);
  int32_t count = 0;
  if (k.made() && cursor->get(k.dbt(), &d, DB_SET_RANGE) == 0 && keyStartsWith(*k.dbt(), prefix))
    count = 1 + stepsWithin(cursor, DB_NEXT, prefix);
  cursor->close();
  return count;
}

// The record is put through a cursor, which then stands among the URL's version records: they are
// counted from there, without a second search from the root.
bool TCache::putVersion(const std::string& key, const std::string& versionKey, const std::string& value,
                        int32_t& count) {
  Dbc* cursor = nullptr;
  if (m_db->cursor(nullptr, &cursor, 0) != 0) return false;
  Dbt k = textDbt(versionKey), d = textDbt(value);
  bool put = cursor->put(&k, &d, DB_KEYLAST) == 0;
  Dbc* back = nullptr;
  if (put && cursor->dup(&back, DB_POSITION) == 0) {
    const std::string prefix = tomelo::cache::versionPrefix(key);
    count = 1 + stepsWithin(cursor, DB_NEXT, prefix) + stepsWithin(back, DB_PREV, prefix);
    back->close();
  }
  cursor->close();
  return put;
}

bool TCache::writeCount(const std::string& key, int32_t count) {
  Dbt k = textDbt(key);
  if (count < 1) {
    int rc = m_db->del(nullptr, &k, 0);
    return rc == 0 || rc == DB_NOTFOUND;
  }
  std::string bytes = tomelo::cache::encodeCount(count);
  Dbt d = textDbt(bytes);
  return m_db->put(nullptr, &k, &d, 0) == 0;
}

TCache::VersionRef TCache::readVersion(const std::string& key, size_t prefixSize, std::string_view versionKey,
                                       std::string_view record) const {
  tomelo::cache::ReadVersion::Parts parts;
  parts.id = tomelo::cache::versionIdAfter(versionKey, prefixSize).value_or(0);
  // The internal text with the id, as buildInternal makes it: the key as a C text after the head.
  char head[tomelo::cache::kInternalHeadRoom];
  if (parts.id) parts.urlHead = tomelo::cache::internalHead(parts.id, head);
  parts.url = parts.id ? std::string_view(key.c_str()) : std::string_view(key);
  parts.whole = SUCCEEDED(tomelo::cache::HeaderRun::tableOrder(record, parts.pairs, parts.count));
  // Most paths are the prefix and the relative path joined, and are kept as that; any other is kept whole.
  std::optional<std::string_view> relative = tomelo::cache::HeaderRun(parts.pairs, parts.count).first("x-localfile");
  std::string file;
  if (relative && TCacheEntry::isJoinedBodyPath(*relative)) {
    parts.fileJoined = true;
  } else {
    // The value as the entry's own header reads it, bytes that are no UTF-8 replaced.
    std::optional<std::string> value;
    if (relative) value = tomelo::cache::utf8AsRead(*relative);
    file = TCacheEntry::bodyPath(m_folder, value);
    parts.path = file;
  }
  return VersionRef::make(parts);
}

// Takes one record of a walk from the bare key; false once the walk has passed the URL's records.
bool TCache::takeRecord(const std::string& key, std::string_view k, std::string_view d, Walked& walked) const {
  if (k == key) {
    walked.stored = tomelo::cache::decodeCount(d.data(), d.size());
    return true;
  }
  // Keys of other URLs may sort between the bare key and the first version key.
  if (!k.starts_with(key)) return false;
  if (!k.starts_with(walked.prefix)) return k < walked.prefix;
  walked.found.push_back(readVersion(key, walked.prefix.size(), k, d));
  return true;
}

// The walk from the bare key a record a call, keys and values read into the walks' buffer: a URL's records
// stand together, most often on one page. False when a record does not fit there: the caller walks again.
bool TCache::walkInPlace(Dbc* cursor, const std::string& key, Walked& walked) {
  if (m_bulk.empty()) m_bulk.resize(16 << 10);
  const size_t keyRoom = m_bulk.size() / 4;
  if (key.size() > keyRoom) return false;
  std::memcpy(m_bulk.data(), key.data(), key.size());
  Dbt k(m_bulk.data(), u_int32_t(key.size()));
  k.set_ulen(u_int32_t(keyRoom));
  k.set_flags(DB_DBT_USERMEM);
  Dbt d(m_bulk.data() + keyRoom, 0);
  d.set_ulen(u_int32_t(m_bulk.size() - keyRoom));
  d.set_flags(DB_DBT_USERMEM);
  for (u_int32_t how = DB_SET_RANGE;; how = DB_NEXT) {
    int rc = cursor->get(&k, &d, how);
    if (rc == DB_NOTFOUND) return true;
    if (rc != 0) return false;
    if (!takeRecord(key, textOf(k), textOf(d), walked)) return true;
  }
}

// The same walk a record a call.
void TCache::walkByRecord(Dbc* cursor, const std::string& key, Walked& walked) {
  SearchKey k(key);
  if (!k.made()) return;
  Dbt d;
  d.set_flags(DB_DBT_REALLOC);
  for (int rc = cursor->get(k.dbt(), &d, DB_SET_RANGE); rc == 0 && takeRecord(key, textOf(*k.dbt()), textOf(d), walked);
       rc = cursor->get(k.dbt(), &d, DB_NEXT)) {
  }
  std::free(d.get_data());
}

std::vector<TCache::VersionRef>* TCache::walkVersions(const std::string& key) {
  Dbc* cursor = nullptr;
  if (m_db->cursor(nullptr, &cursor, 0) != 0) return nullptr;
  // One walk from the bare key: the count record sorts right before the version records it counts.
  Walked& walked = m_walked;
  auto restart = [&] {
    walked.prefix.assign(key).append(tomelo::cache::kVersionOpen);
    walked.stored.reset();
    walked.found.clear();
  };
  restart();
  if (!walkInPlace(cursor, key, walked)) {
    restart();
    walkByRecord(cursor, key, walked);
  }
  cursor->close();
  // The version records are the truth; a count left behind by a crash or an old writer follows them.
  if (walked.stored.value_or(0) != int32_t(walked.found.size()) && writeCount(key, int32_t(walked.found.size())))
    m_db->sync(0);
  return &walked.found;
}

size_t TCache::TextHash::operator()(std::u16string_view text) const {
  char room[512];
  std::optional<std::string_view> bytes = tomelo::cache::asciiBytes(text, room, sizeof room);
  return bytes ? (*this)(*bytes) : (*this)(tomelo::com::toUtf8(text));
}

// Two texts of one UTF-8 form are one asked text: what is kept for it is read from that form.
bool TCache::sameText(std::u16string_view a, std::string_view b) {
  if (!tomelo::IsAscii(a)) return tomelo::com::toUtf8(a) == b;
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char y) { return x == char16_t(y); });
}

TCache::Asked* TCache::findAsked(size_t hash, std::u16string_view text, size_t& at) const {
  at = 0;
  if (m_asked.empty()) return nullptr;
  const size_t mask = m_asked.size() - 1;
  for (at = hash & mask;; at = (at + 1) & mask) {
    const AskedSlot& slot = m_asked[at];
    if (!slot.asked) return nullptr;
    if (slot.hash == hash && sameText(text, slot.asked->text())) return slot.asked;
  }
}

TCache::Asked* TCache::readAsked(size_t hash, std::string_view text, const std::string& keyText, int32_t id,
                                 bool internal, size_t at, Asked* stale) {
  // The blocks below are cut from memory no processor cache holds yet: it comes in while the database is read.
  tomelo::cache::KeptArena::prefetch(512);
  std::vector<VersionRef>* walked = walkVersions(keyText);
  if (!walked) return nullptr;
  std::vector<VersionRef>& found = *walked;
  const bool keyEndsText = text.size() >= keyText.size() && text.ends_with(keyText);
  const size_t bytes =
      sizeof(Asked) + found.size() * sizeof(VersionRef) + text.size() + (keyEndsText ? 0 : keyText.size());
  auto* made = new (tomelo::cache::KeptArena::allocate(bytes)) Asked;
  made->hash = hash;
  made->slot = writeSlotOf(keyText);
  made->writes = m_writes[made->slot];
  made->id = id;
  made->internal = internal;
  made->count = uint32_t(found.size());
  made->textSize = text.size();
  made->keyBegin = keyEndsText ? text.size() - keyText.size() : text.size();
  made->keySize = keyText.size();
  made->bytes = bytes;
  m_keptBytes += bytes;
  for (size_t i = 0; i < found.size(); ++i) {
    m_keptBytes += found[i]->bytes();
    new (made->versions() + i) VersionRef(std::move(found[i]));
  }
  found.clear();
  char* texts = const_cast<char*>(made->text().data());
  std::memcpy(texts, text.data(), text.size());
  if (!keyEndsText) std::memcpy(texts + text.size(), keyText.data(), keyText.size());
  if (stale) {
    dropAsked(stale);
    m_asked[at].asked = made;
    return made;
  }
  // At most half of the slots are taken, so that a search meets an empty one within a few steps.
  if (2 * (m_askedCount + 1) > m_asked.size()) {
    decltype(m_asked) grown(std::max<size_t>(1024, 2 * m_asked.size()));
    const size_t mask = grown.size() - 1;
    for (const AskedSlot& slot : m_asked) {
      if (!slot.asked) continue;
      size_t i = slot.hash & mask;
      while (grown[i].asked) i = (i + 1) & mask;
      grown[i] = slot;
    }
    m_asked.swap(grown);
    at = hash & mask;
    while (m_asked[at].asked) at = (at + 1) & mask;
  }
  m_asked[at] = AskedSlot{hash, made};
  ++m_askedCount;
  return made;
}

void TCache::dropAsked(Asked* asked) {
  for (uint32_t i = 0; i < asked->count; ++i) asked->versions()[i].~VersionRef();
  const size_t bytes = asked->bytes;
  asked->~Asked();
  tomelo::cache::KeptArena::deallocate(asked, bytes);
}

void TCache::clearAsked() {
  for (const AskedSlot& slot : m_asked)
    if (slot.asked) dropAsked(slot.asked);
  decltype(m_asked)().swap(m_asked);
  m_askedCount = 0;
  m_keptBytes = 0;
}

void TCache::keepWithinBudget() {
  if (m_keptBytes > kKeptVersionBytes) clearAsked();
}

HRESULT TCache::makeReadEntry(const VersionRef& version, TCacheEntry** entry) {
  TCacheEntry* e = nullptr;
  HRESULT hr = TCacheEntry::make(&e);
  if (FAILED(hr)) return hr;
  e->setCache(this);
  e->share(version);
  *entry = e;
  return S_OK;
}

HRESULT TCache::findVersion(bool internal, int32_t id, const VersionRef* versions, size_t count, LONG flags,
                            VersionRef& found) {
  found.reset();
  if (count == 0) return E_FAIL;
  if (flags & 3) {
    if (!internal) {
      if (flags & 1) return E_INVALIDARG;
    } else {
      char digits[16];
      const char* end = std::to_chars(digits, digits + sizeof digits, uint32_t(id), 16).ptr;
      const std::string_view wanted(digits, size_t(end - digits));
      for (size_t i = 0; i < count; ++i)
        if (versions[i]->headers().first("x-url-id") == wanted) {
          found = versions[i];
          return S_OK;
        }
      if (flags & 1) return E_FAIL;
    }
  }
  // The latest version is the one of the highest id, ids being unsigned 32-bit numbers.
  const VersionRef* latest = versions;
  for (size_t i = 1; i < count; ++i)
    if (uint32_t(versions[i]->id()) > uint32_t((*latest)->id())) latest = versions + i;
  found = *latest;
  return S_OK;
}

STDMETHODIMP TCache::CreateEntry(BSTR url, IPelinorCacheEntry** entry) {
  if (!entry) return E_INVALIDARG;
  *entry = nullptr;
  if (!url) return E_INVALIDARG;
  CacheUrl parsed = CacheUrl::parse(tomelo::com::toUtf8(url));
  Write write;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_db) return E_FAIL;
    waitForWriter(lock, parsed.keyText());
    auto it = m_writing.find(parsed.keyText());
    if (it != m_writing.end()) {
      write = it->second;  // the writer's own thread opens its URL again
    } else {
      write = std::make_shared<tomelo::cache::TCacheWrite>(
          tomelo::cache::TCacheWrite{parsed.keyText(), std::this_thread::get_id()});
      m_writing.emplace(parsed.keyText(), write);
    }
  }
  TCacheEntry* e = nullptr;
  HRESULT hr = TCacheEntry::make(&e);
  if (FAILED(hr)) {
    endWrite(write);
    return hr;
  }
  e->setCache(this);
  e->setUrl(parsed.extendedText(), parsed);
  e->setWrite(write);
  *entry = e;
  return S_OK;
}

STDMETHODIMP TCache::GetEntry(BSTR url, IPelinorCacheEntry** entry, LONG flags) {
  if (!entry) return E_INVALIDARG;
  *entry = nullptr;
  if (!url) return E_INVALIDARG;
  const std::u16string_view text(url, SysStringLen(url));
  const size_t hash = TextHash()(text);
  std::unique_lock<std::mutex> lock(m_lock);
  if (!m_db) return E_FAIL;
  keepWithinBudget();
  VersionRef found;
  HRESULT hr = E_FAIL;
  while (true) {
    size_t at = 0;
    Asked* asked = findAsked(hash, text, at);
    std::string utf8;
    CacheUrl parsed;
    if (!asked) {
      utf8 = tomelo::com::toUtf8(text);
      parsed = CacheUrl::parse(utf8);
    }
    const std::string_view key = asked ? asked->key() : std::string_view(parsed.plain);
    if (heldByAnotherWriter(key)) {
      // Others write while this thread waits, and what is kept may go: the lookup starts again after.
      waitForWriter(lock, std::string(key));
      continue;
    }
    if (!asked) {
      asked = readAsked(hash, utf8, parsed.plain, parsed.id, parsed.internal, at, nullptr);
    } else if (asked->writes != m_writes[asked->slot]) {
      const std::string staleKey(key);  // the stale block goes
      asked = readAsked(hash, asked->text(), staleKey, asked->id, asked->internal, at, asked);
    }
    if (!asked) return E_FAIL;
    if (asked->flags != (flags & 3)) {
      asked->hr = findVersion(asked->internal, asked->id, asked->versions(), asked->count, flags, asked->answer);
      asked->flags = flags & 3;
    }
    hr = asked->hr;
    found = asked->answer;
    break;
  }
  if (FAILED(hr)) return hr;
  TCacheEntry* made = nullptr;
  hr = makeReadEntry(found, &made);
  *entry = made;
  return hr;
}

STDMETHODIMP TCache::RemoveEntry(BSTR url) {
  if (!url) return E_INVALIDARG;
  CacheUrl parsed = CacheUrl::parse(tomelo::com::toUtf8(url));
  TCacheEntry* found = nullptr;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_db) return E_FAIL;
    waitForWriter(lock, parsed.keyText());
    VersionRef version;
    std::vector<VersionRef>* versions = walkVersions(parsed.keyText());
    HRESULT hr = versions ? findVersion(parsed.internal, parsed.id, versions->data(), versions->size(), 1, version)
                          : E_FAIL;
    if (versions) versions->clear();
    if (SUCCEEDED(hr)) hr = makeReadEntry(version, &found);
    if (FAILED(hr)) return hr;
  }
  // A write nobody waits for: the entry's Remove deletes the record and the body file.
  found->setWrite(std::make_shared<tomelo::cache::TCacheWrite>());
  HRESULT hr = found->Remove();
  found->Release();
  return hr;
}

namespace {

// A group gathers versions while they come less than kGroupGap apart (the resources of a page), for at most
// kGroupLongest, unless someone waits for it.
constexpr auto kGroupGap = std::chrono::milliseconds(25);
constexpr auto kGroupLongest = std::chrono::milliseconds(100);
constexpr size_t kGroupMost = 256;

// Bodies whose write-back was started at commit: the first sync commits the file system's journal for
// them all, the others find their blocks written.
void syncBodies(std::vector<TCache::PendingVersion>& group) {
  for (TCache::PendingVersion& v : group) {
    if (v.bodyFd < 0) continue;
    ::fdatasync(v.bodyFd);
    ::close(v.bodyFd);
    v.bodyFd = -1;
  }
}

}  // namespace

void TCache::commitVersion(PendingVersion version, bool wait) {
  if (version.bodyFd >= 0) ::sync_file_range(version.bodyFd, 0, 0, SYNC_FILE_RANGE_WRITE);
  const Write write = version.write;
  // Queued first, then every thread waits for the record, the writer's own too (it is not there before its
  // body): those waiting already look again, and hurry the group.
  auto waitForTheRecord = [&] {
    if (!write) return;
    std::lock_guard<std::mutex> guard(m_lock);
    write->owner = std::thread::id();
    m_writeEnded.notify_all();
  };
  std::unique_lock<std::mutex> g(m_syncLock);
  if (!m_syncer.joinable()) {
    m_stopping = false;
    try {
      m_syncer = std::thread([this] { syncVersions(); });
    } catch (...) {
      // Without a thread of its own the version is stored by its committer.
      g.unlock();
      waitForTheRecord();
      std::vector<PendingVersion> alone;
      alone.push_back(std::move(version));
      syncBodies(alone);
      storeGroup(alone);
      return;
    }
  }
  m_pending.push_back(std::move(version));
  const uint64_t seq = ++m_queued;
  m_syncWake.notify_one();
  g.unlock();
  waitForTheRecord();
  if (!wait) return;
  g.lock();
  waitDurable(g, seq);
}

void TCache::waitDurable(std::unique_lock<std::mutex>& lock, uint64_t seq) {
  if (m_durable >= seq) return;
  m_hurryTo = std::max(m_hurryTo, seq);
  m_syncWake.notify_one();
  m_synced.wait(lock, [&] { return m_durable >= seq; });
}

void TCache::syncVersions() {
  std::unique_lock<std::mutex> g(m_syncLock);
  for (;;) {
    m_syncWake.wait(g, [&] { return m_stopping || !m_pending.empty(); });
    if (m_pending.empty()) break;  // stopping, and nothing is left
    const auto longest = std::chrono::steady_clock::now() + kGroupLongest;
    auto due = [&] { return m_stopping || m_hurryTo > m_durable || m_pending.size() >= kGroupMost; };
    for (size_t seen = m_pending.size(); !due();) {
      const auto gap = std::min(std::chrono::steady_clock::now() + kGroupGap, longest);
      if (!m_syncWake.wait_until(g, gap, [&] { return due() || m_pending.size() != seen; })) break;
      if (std::chrono::steady_clock::now() >= longest) break;
      seen = m_pending.size();
    }
    std::vector<PendingVersion> group;
    group.swap(m_pending);
    const uint64_t last = m_queued;
    g.unlock();
    syncBodies(group);
    storeGroup(group);
    group.clear();
    g.lock();
    m_durable = last;
    m_synced.notify_all();
  }
}

void TCache::stopSyncer() {
  {
    std::lock_guard<std::mutex> g(m_syncLock);
    if (!m_syncer.joinable()) return;
    m_stopping = true;
    m_syncWake.notify_one();
  }
  // What was queued is stored first: the thread ends with the queue empty.
  m_syncer.join();
  std::lock_guard<std::mutex> g(m_syncLock);
  m_syncer = std::thread();
  m_stopping = false;
}

void TCache::storeGroup(std::vector<PendingVersion>& group) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_db) {
    for (const PendingVersion& v : group) {
      ++m_writes[writeSlotOf(v.key)];
      int32_t count = -1;
      putVersion(v.key, v.versionKey, v.value, count);
      if (count < 0) count = countVersions(v.key);
      // The count follows the records in the same write, so one sync makes both durable together.
      writeCount(v.key, count);
    }
    m_db->sync(0);
    reserveAhead();
  }
  for (const PendingVersion& v : group) releaseWrite(v.write);
}

STDMETHODIMP TCache::CommitLater(IPelinorCacheEntry* entry) {
  auto* e = dynamic_cast<TCacheEntry*>(entry);
  if (!e) return E_INVALIDARG;
  return e->commit(this, false);
}

STDMETHODIMP TCache::Flush() {
  std::unique_lock<std::mutex> g(m_syncLock);
  waitDurable(g, m_queued);
  return S_OK;
}

// Neither the file's size nor its bytes change: the blocks past its end are only set aside for its growth.
void TCache::reserveAhead() {
  if (m_reservedEnd < 0) return;
  // Once synced, the file ends with the pool's last page: its size is known without asking the file system.
  db_pgno_t last = 0;
  u_int32_t pageSize = 0;
  int fd = -1;
  if (m_db->get_mpf()->get_last_pgno(&last) != 0 || m_db->get_pagesize(&pageSize) != 0) return;
  off_t size = (off_t(last) + 1) * off_t(pageSize);
  off_t ahead = std::clamp(off_t(size / 4), kReserveLeast, kReserveMost);
  // More is set aside once less than a quarter of it is left.
  if (size + ahead / 4 <= m_reservedEnd || m_db->fd(&fd) != 0) return;
  off_t end = size + ahead;
  // A file system that cannot reserve is not asked again while the cache is open; a full one is asked again
  // only once the file has grown as far as a reservation would have reached.
  bool unsupported = fallocate(fd, FALLOC_FL_KEEP_SIZE, size, end - size) != 0 &&
                     (errno == EOPNOTSUPP || errno == ENOSYS);
  m_reservedEnd = unsupported ? -1 : end;
}

bool TCache::eraseVersion(const std::string& key, const std::string& versionKey, const Write& write) {
  std::lock_guard<std::mutex> guard(m_lock);
  bool erased = false;
  if (m_db) {
    ++m_writes[writeSlotOf(key)];
    Dbt k = textDbt(versionKey);
    erased = m_db->del(nullptr, &k, 0) == 0;
    writeCount(key, countVersions(key));
    // A copy given up before its commit changed nothing that must reach the disk.
    if (erased) m_db->sync(0);
  }
  releaseWrite(write);
  return erased;
}

void TCache::releaseWrite(const Write& write) {
  if (!write) return;
  auto it = m_writing.find(write->key);
  if (it == m_writing.end() || it->second != write) return;  // never another writer's hold
  m_writing.erase(it);
  m_writeEnded.notify_all();
}

void TCache::endWrite(const Write& write) {
  std::lock_guard<std::mutex> guard(m_lock);
  releaseWrite(write);
}

STDMETHODIMP TCache::get_Path(BSTR* path) {
  if (!path) return E_INVALIDARG;
  *path = CComBSTR(std::string_view(m_folder)).Detach();
  return S_OK;
}

STDMETHODIMP TCache::put_Mode(LONG mode) {
  m_mode = mode & 3;
  return S_OK;
}

STDMETHODIMP TCache::get_Mode(LONG* mode) {
  if (!mode) return E_INVALIDARG;
  *mode = (m_mode ^ 2) - 2;  // two bits, sign-extended
  return S_OK;
}
