// The cache entry: header table, body file names kept inside the cache folder, Commit stamps, freshness, copies.
#include <sys/stat.h>
#include <sys/time.h>

#include <unistd.h>

#include <ctime>
#include <map>

#include "Platform/Com/Storage.h"
#include "tests/Net/Cache/CacheFixture.h"
#include "tests/support/TestHome.h"

using namespace cachetest;

namespace {

// Checks what a cache entry promises its callers, working through the cache's COM interfaces. A
// test opens a cache with the fixture's openCache, makes a writer's entry with create or a
// committed version with store, then reads headers, the body path and the file's state back. Some
// tests write the records of cache.db themselves before the cache is opened, so that paths no
// entry has produced reach the reading code. The fixture's folder_ ends with a slash, so relative
// body paths are joined to it as plain text.
class Entry : public CacheTest {
 protected:
  // The entry comes back uncommitted and holds the write of its URL until Commit, Remove or its
  // release. The calling thread may go on using that URL meanwhile, but a lookup from another
  // thread would wait. A failure is recorded without stopping the test.
  CComPtr<IPelinorCacheEntry> create(IPelinorCache* cache, const char* url) {
    CComPtr<IPelinorCacheEntry> entry;
    EXPECT_EQ(cache->CreateEntry(CComBSTR(url), &entry), S_OK);
    return entry;
  }
};

// Formats a time the way HTTP headers carry it, in GMT whatever the machine's time zone:
// 1000000000 gives "Sun, 09 Sep 2001 01:46:40 GMT".
std::string internetDate(time_t t) {
  char text[64];
  struct tm u;
  gmtime_r(&t, &u);
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &u);
  return text;
}

HRESULT set(IPelinorCacheEntry* e, const char* name, const char* value) {
  return e->SetHeader(CComBSTR(name), CComBSTR(value));
}

// A null name asks for the count over all names. Starting from -1 keeps a call that never stored a
// count apart from a true count of zero.
LONG count(IPelinorCacheEntry* e, const char* name) {
  LONG n = -1;
  e->GetHeaderCount(name ? CComBSTR(name) : CComBSTR(), &n);
  return n;
}

}  // namespace

TEST_F(Entry, HeaderTable) {
  auto cache = openCache("Headers");
  auto e = create(cache, "pelinor:(id=1)http://h/p");
  EXPECT_EQ(set(e, "Content-Type", "text/html; charset=utf-8"), S_OK);
  EXPECT_EQ(set(e, "Vary", "a"), S_OK);
  // Names compare without letter case and a pair already in the table is not added again, so
  // S_FALSE here leaves one "vary=a". The next line has a new value and adds a second one.
  EXPECT_EQ(set(e, "VARY", "a"), S_FALSE);
  EXPECT_EQ(set(e, "vary", "b"), S_OK);
  struct Case {
    const char* name;
    LONG index;
    HRESULT hr;
    const char* value;
  } cases[] = {
      {"X-Mime-Type", 0, S_OK, "text/html"},
      {"x-mime-type", 0, S_FALSE, "<null>"},  // the alias is written exactly so
      {"CONTENT-type", 0, S_OK, "text/html; charset=utf-8"},
      {"Vary", 0, S_OK, "a"},
      {"Vary", 1, S_OK, "b"},
      {"Vary", 2, S_FALSE, "<null>"},
      {"Missing", 0, S_FALSE, "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComBSTR value;
    EXPECT_EQ(e->GetHeader(CComBSTR(c.name), c.index, &value), c.hr);
    EXPECT_EQ(utf8(value), c.value);
  }
  // Unlike GetHeader, the count takes the name exactly as given, and the table holds names in
  // lower case: "Content-Type" finds nothing where "content-type" finds one.
  EXPECT_EQ(count(e, "Content-Type"), 0);
  EXPECT_EQ(count(e, "content-type"), 1);
  EXPECT_EQ(count(e, "vary"), 2);
  EXPECT_EQ(count(e, nullptr), 4);  // with x-localfile
  // Table order: by lower-case name, values of a name as added.
  std::string order;
  for (LONG i = 0;; ++i) {
    CComBSTR name, value;
    if (e->GetHeaderAt(i, &name, &value) != S_OK) break;
    // The body file's name differs from entry to entry, so a star stands in for it and the whole
    // order can be compared as one text.
    order += utf8(name) + "=" + (utf8(name) == "x-localfile" ? "*" : utf8(value)) + ";";
  }
  EXPECT_EQ(order, "content-type=text/html; charset=utf-8;vary=a;vary=b;x-localfile=*;");
  // Removing the alias removes the header it is derived from, which is why the next call finds no
  // Content-Type left to remove.
  EXPECT_EQ(e->RemoveHeader(CComBSTR("X-Mime-Type")), S_OK);
  EXPECT_EQ(e->RemoveHeader(CComBSTR("Content-Type")), S_FALSE);
  EXPECT_EQ(e->GetHeader(nullptr, 0, nullptr), E_INVALIDARG);
  CComBSTR v;
  EXPECT_EQ(e->GetHeader(nullptr, 0, &v), E_INVALIDARG);
  EXPECT_EQ(e->SetHeader(CComBSTR("a"), nullptr), E_INVALIDARG);
  // A record states the length of a text in two bytes, at most 65535, so 70000 characters could
  // not be stored. The refusal comes when the header is set, not at Commit.
  std::string tooLong(70000, 'x');
  EXPECT_EQ(set(e, "Long", tooLong.c_str()), E_INVALIDARG);
}

// Every header in table order, as GetHeaderAt lists them.
std::string listing(IPelinorCacheEntry* e) {
  std::string out;
  // The loop has no bound of its own: it ends with the first answer other than S_OK, which
  // GetHeaderAt gives for the index after the last header.
  for (LONG i = 0;; ++i) {
    CComBSTR name, value;
    if (e->GetHeaderAt(i, &name, &value) != S_OK) return out;
    out += utf8(name) + "=" + utf8(value) + ";";
  }
}

// A read entry answers from the version its cache keeps, laid out apart from a writer's table: it reads the
// same table the writer committed.
TEST_F(Entry, ReadEntryAnswersAsItsCommittedWriter) {
  auto cache = openCache("ReadTable");
  auto writer = create(cache, "pelinor:(id=1)http://h/p");
  // The values of "Vary" go in as "b" then "a", so a reader that sorted values as well as names
  // would be caught. Only the first element spells out std::pair; the type of the list is deduced
  // from it.
  for (auto [name, value] : {std::pair{"Vary", "b"}, {"Content-Type", "text/html; charset=utf-8"}, {"Vary", "a"},
                             {"Empty", ""}, {"Text", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"}})
    EXPECT_EQ(set(writer, name, value), S_OK);
  ASSERT_EQ(writer->Commit(), S_OK);
  CComPtr<IPelinorCacheEntry> reader;
  // Flag 1 asks for exactly the version named by the id and fails if it is absent, so no other
  // version can answer here. The listings are compared after Commit, with its stamps in both.
  ASSERT_EQ(cache->GetEntry(CComBSTR("pelinor:(id=1)http://h/p"), &reader, 1), S_OK);
  EXPECT_EQ(listing(reader), listing(writer));
  // The cast gives the null the same type as the other names; a bare nullptr would leave the list
  // without one common element type.
  for (const char* name : {"vary", "content-type", "empty", "x-localfile", "missing", static_cast<const char*>(nullptr)})
    EXPECT_EQ(count(reader, name), count(writer, name)) << (name ? name : "all");
  const struct {
    const char* name;
    LONG index;
    const char* value;
  } cases[] = {
      {"X-Mime-Type", 0, "text/html"},  {"CONTENT-TYPE", 0, "text/html; charset=utf-8"},
      {"Vary", 0, "b"},                 {"Vary", 1, "a"},
      {"Vary", 2, "<null>"},            {"Empty", 0, ""},
      {"text", 0, "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"}, {"X-Url-Id", 0, "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(header(reader, c.name, c.index), c.value) << c.name << " " << c.index;
  EXPECT_EQ(localFile(reader), localFile(writer));
  CComPtr<IPelinorCacheEntry> copy;
  ASSERT_EQ(reader->Clone(&copy), S_OK);
  // The counts agree because the copy's own "x-localfile" takes the place of the reader's instead
  // of being added to it.
  EXPECT_EQ(count(copy, nullptr), count(reader, nullptr));
  EXPECT_EQ(header(copy, "Vary", 1), "a");
}

TEST_F(Entry, BodyFileNames) {
  auto cache = openCache("Names");
  CComQIPtr<IPelinorCacheMode> mode(cache);
  ASSERT_TRUE(mode);
  // The host is lower-cased and loses its user and port; a missing host, "." or ".." becomes
  // "unknown.host.name". With mode 1 the extension comes from the last path segment once query and
  // fragment are cut: "a.tar.gz#part" gives ".gz", while the dot in "v1.2/file" belongs to a
  // folder and gives none.
  struct Case {
    LONG mode;
    const char* url;
    const char* folder;
    const char* extension;
  } cases[] = {
      {0, "pelinor:(id=1)http://Host.Example/Doc.HTM", "host.example", ""},
      {1, "pelinor:(id=1)http://Host.Example/Doc.HTM?q=1", "host.example", ".htm"},
      {1, "pelinor:(id=1)http://h/dir/", "h", ""},
      {1, "pelinor:(id=1)http://h/page.phtmlx", "h", ""},
      {1, "pelinor:(id=1)http://h/dir/.htaccess", "h", ""},
      {1, "pelinor:(id=1)http://h/v1.2/file", "h", ""},
      {1, "pelinor:(id=1)http://h/a.tar.gz#part", "h", ".gz"},
      {0, "pelinor:(id=1)http://h:8080/p", "h", ""},
      {0, "pelinor:(id=1)http://me@host.example:8080/p", "host.example", ""},
      {0, "pelinor:(id=1)http://me@h/p", "h", ""},
      {0, "pelinor:(id=1)https://host.example/p", "host.example", ""},
      {0, "pelinor:(id=1)about:blank", "unknown.host.name", ""},
      {0, "pelinor:(id=1)http://../x", "unknown.host.name", ""},
      {0, "pelinor:(id=1)http://./x", "unknown.host.name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The mode must be set before the entry is created, because the body's name, extension
    // included, is already fixed when CreateEntry returns.
    mode->put_Mode(c.mode);
    auto e = create(cache, c.url);
    std::string relative = header(e, "X-LocalFile");
    std::string expectedStart = std::string(c.folder) + "/c";
    EXPECT_EQ(relative.substr(0, expectedStart.size()), expectedStart);
    // Six characters follow the "c", then the extension. For "Doc.HTM?q=1" on Host.Example that is
    // 14 for "host.example/c", plus 6, plus 4 for ".htm": 24 in all.
    EXPECT_EQ(relative.size(), expectedStart.size() + 6 + strlen(c.extension));
    EXPECT_EQ(relative.substr(relative.size() - strlen(c.extension)), c.extension);
    for (char ch : relative) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << relative;
    EXPECT_EQ(localFile(e), folder_ + relative);
    struct stat st;
    ASSERT_EQ(stat((folder_ + c.folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    e->Remove();
  }
  // The mode reads back as the low two bits taken as a signed number: 2 (binary 10) gives -2, 3
  // (11) gives -1, and 5 (101) keeps only 01 and gives 1.
  for (auto [put, got] : {std::pair<LONG, LONG>{0, 0}, {1, 1}, {2, -2}, {3, -1}, {5, 1}}) {
    LONG m = 9;
    mode->put_Mode(put);
    mode->get_Mode(&m);
    EXPECT_EQ(m, got) << put;
  }
}

// A body path never leaves the cache folder, whatever the host or a stored "X-LocalFile" says, and Remove
// never deletes outside it.
TEST_F(Entry, BodyPathsStayInsideTheCacheFolder) {
  auto cache = openCache("Confined");
  std::string victim = folder_ + "../victim";
  writeFile(victim, "keep");
  // A path is used only if it is relative and each of its segments is a real name: "..", "." and
  // empty segments, a leading slash and an empty text all leave the entry without a body path.
  struct Case {
    const char* localFile;
    bool used;
  } cases[] = {
      {"../victim", false},       {"h/../../victim", false}, {"/etc/passwd", false}, {"./victim", false},
      {"h//c1", false},           {"", false},               {"h/..", false},        {"h/c1", true},
      {"h/sub/c2.htm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localFile);
    auto e = create(cache, "pelinor:(id=1)http://h/p");
    // The entry's own header has to go first. The first "X-LocalFile" names the body, so a value
    // added behind it would be ignored and the case would test nothing.
    EXPECT_EQ(e->RemoveHeader(CComBSTR("X-LocalFile")), S_OK);
    set(e, "X-LocalFile", c.localFile);
    CComBSTR path;
    EXPECT_EQ(e->GetLocalFile(&path), c.used ? S_OK : S_FALSE);
    EXPECT_EQ(utf8(path), c.used ? folder_ + c.localFile : "<null>");
    // Remove succeeds even when the path was refused: the write ends and there is simply no body
    // to delete.
    EXPECT_EQ(e->Remove(), S_OK);
    EXPECT_TRUE(fileExists(victim));
  }
  // The entry's own first "X-LocalFile" names the body; a later one (a server's header) does not.
  auto e = create(cache, "pelinor:(id=1)http://h/p");
  std::string own = localFile(e);
  set(e, "X-LocalFile", "../victim");
  EXPECT_EQ(localFile(e), own);
  EXPECT_EQ(e->Commit(), S_OK);
  // This deletes through the stored record, which now holds both "X-LocalFile" values, and not
  // through the entry that wrote them.
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=1)http://h/p")), S_OK);
  EXPECT_TRUE(fileExists(victim));
}

TEST_F(Entry, StoredVersionWithForeignLocalFileIsRemovedWithoutTouchingIt) {
  std::string folder = tomelo::test::makeTempDir("foreign") + "/";
  writeFile(folder + "../victim2", "keep");
  // The records are written before the cache opens, so the path comes from disk and has passed
  // through neither CreateEntry nor SetHeader. The plain URL is the key of the count record, and "
  // - (1)" marks its version 1.
  writeRecords(folder + "cache.db", {{"http://h/p", countBytes(1)},
                                     {"http://h/p - (1)", pairs({{"x-localfile", "../victim2"}, {"x-url-id", "1"}})}});
  auto cache = openCache("Foreign", folder);
  CComPtr<IPelinorCacheEntry> e;
  ASSERT_EQ(cache->GetEntry(CComBSTR("pelinor:(id=1)http://h/p"), &e, 1), S_OK);
  CComBSTR path;
  EXPECT_EQ(e->GetLocalFile(&path), S_FALSE);
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=1)http://h/p")), S_OK);
  EXPECT_TRUE(fileExists(folder + "../victim2"));
}

// A stored path beyond ASCII names one file for every reader: the one its entry reports is the one removed,
// bytes that are no UTF-8 read as their replacement.
TEST_F(Entry, StoredPathsBeyondAsciiNameTheFileTheEntryReports) {
  std::string folder = tomelo::test::makeTempDir("wide") + "/";
  const struct {
    const char* url;
    const char* stored;
    const char* file;
  } cases[] = {
      {"http://h/a", "h/caf\xc3\xa9", "h/caf\xc3\xa9"},
      {"http://h/b", "h/c\xff", "h/c\xef\xbf\xbd"},
  };
  std::map<std::string, std::string> records;
  // No CreateEntry runs in this test to make the host's folder, so it is made here before the
  // bodies are written into it.
  mkdir((folder + "h").c_str(), 0700);
  for (const auto& c : cases) {
    records[c.url] = countBytes(1);
    records[std::string(c.url) + " - (1)"] = pairs({{"x-localfile", c.stored}, {"x-url-id", "1"}});
    // The body is written under the name as it reads, not as it is stored: the byte ff is no UTF-8
    // and becomes U+FFFD, the bytes ef bf bd. Removal has to reach that same file.
    writeFile(folder + c.file, "body");
  }
  writeRecords(folder + "cache.db", records);
  auto cache = openCache("WidePaths", folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string internal = std::string("pelinor:(id=1)") + c.url;
    CComPtr<IPelinorCacheEntry> e;
    ASSERT_EQ(cache->GetEntry(CComBSTR(internal.c_str()), &e, 1), S_OK);
    EXPECT_EQ(localFile(e), folder + c.file);
    EXPECT_EQ(cache->RemoveEntry(CComBSTR(internal.c_str())), S_OK);
    EXPECT_FALSE(fileExists(folder + c.file));
  }
}

TEST_F(Entry, CommitStamps) {
  auto cache = openCache("Stamps");
  auto e = create(cache, "pelinor:(id=1f)http://h/p");
  std::string body = localFile(e);
  writeFile(body, "four");
  // The time is set after the body is written, since writing would move it again. Commit then
  // takes X-Local-Date from the file's modification time.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  utimes(body.c_str(), times);
  EXPECT_EQ(e->Commit(), S_OK);
  EXPECT_EQ(header(e, "Size"), "4");
  EXPECT_EQ(header(e, "X-Local-Date"), internetDate(1000000000));
  // The URL carries the id in base 35 but the header holds it in hexadecimal: 1 * 35 + 15 = 50,
  // which is 32 in hexadecimal.
  EXPECT_EQ(header(e, "X-Url-ID"), "32");  // 1f in base 35 is 50
  struct stat st;
  ASSERT_EQ(stat(body.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An entry is committed once; a second Commit changes nothing and says so with S_FALSE.
  EXPECT_EQ(e->Commit(), S_FALSE);

  auto dated = create(cache, "pelinor:(id=2)http://h/q");
  set(dated, "Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
  set(dated, "X-Url-ID", "own");
  // CreateEntry has already made the body file, so it must be deleted to get an entry without one.
  // Commit still succeeds, adds neither Size nor X-Local-Date, and leaves an X-Url-ID set by the
  // caller alone.
  unlink(localFile(dated).c_str());  // no body: no size
  EXPECT_EQ(dated->Commit(), S_OK);
  EXPECT_EQ(header(dated, "X-Local-Date"), "<null>");
  EXPECT_EQ(header(dated, "Size"), "<null>");
  EXPECT_EQ(header(dated, "X-Url-ID"), "own");

  // A URL without the "pelinor:(id=...)" prefix is stored as version 0.
  auto now = create(cache, "http://h/r");
  time_t before = time(nullptr);
  EXPECT_EQ(now->Commit(), S_OK);
  std::string stamp = header(now, "X-Local-Date");
  EXPECT_TRUE(stamp == internetDate(before) || stamp == internetDate(before + 1)) << stamp;
  EXPECT_EQ(header(now, "X-Url-ID"), "0");
}

TEST_F(Entry, FreshnessOfCachedLocalFiles) {
  auto cache = openCache("Fresh");
  std::string file = tomelo::test::makeTempDir("doc") + "/doc.htm";
  writeFile(file, "<p>");
  const time_t saved = 1500000000;
  struct timeval times[2] = {{saved, 0}, {saved, 0}};
  utimes(file.c_str(), times);
  // The file's time is compared with the entry's date, with a few seconds of tolerance: a date 4
  // seconds before the file's time still gives 3, one 6 seconds before it gives 4, as does having
  // no date at all. X-Local-Date serves where Date is missing. A file that is gone gives 5 with
  // E_FAIL, an http URL 5 with S_OK.
  struct Case {
    std::string url;
    const char* header;
    time_t date;
    HRESULT hr;
    LONG state;
  } cases[] = {
      {"pelinor:(id=1)file://" + file, "Date", saved - 4, S_OK, 3},
      {"pelinor:(id=1)file://" + file, "Date", saved - 6, S_OK, 4},
      {"pelinor:(id=1)file://" + file, "X-Local-Date", saved, S_OK, 3},
      {"pelinor:(id=1)file://" + file, nullptr, 0, S_OK, 4},
      {"pelinor:(id=1)file://" + file + ".gone", "Date", saved, E_FAIL, 5},
      {"pelinor:(id=1)http://h/doc.htm", "Date", saved, S_OK, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto e = create(cache, c.url.c_str());
    if (c.header) set(e, c.header, internetDate(c.date).c_str());
    // No case expects 0, so a state that was never stored shows up. That matters for the E_FAIL
    // case too, which must still set 5.
    LONG state = 0;
    EXPECT_EQ(e->GetFreshness(&state), c.hr);
    EXPECT_EQ(state, c.state);
    e->Remove();
  }
}

TEST_F(Entry, CloneIsAWritableCopyWithItsOwnBodyFile) {
  auto cache = openCache("Clone");
  store(cache, "pelinor:(id=1)http://h/p", {{"Content-Type", "text/css"}, {"Vary", "a"}});
  CComPtr<IPelinorCacheEntry> stored, copy;
  ASSERT_EQ(cache->GetEntry(CComBSTR("pelinor:(id=1)http://h/p"), &stored, 1), S_OK);
  ASSERT_EQ(stored->Clone(&copy), S_OK);
  EXPECT_EQ(header(copy, "X-Mime-Type"), "text/css");
  EXPECT_EQ(header(copy, "Vary"), "a");
  // Sharing one body file would let a change or removal of either entry's body reach the other's.
  EXPECT_NE(localFile(copy), localFile(stored));
  EXPECT_EQ(count(copy, "x-localfile"), 1);
  EXPECT_EQ(set(copy, "Vary", "b"), S_OK);
  // The copy's header table can be changed, but it holds no write of the URL, so there is nothing
  // for Commit to store or for Remove to end.
  EXPECT_EQ(copy->Commit(), S_FALSE);
  EXPECT_EQ(copy->Remove(), S_FALSE);
  CComBSTR url;
  copy->get_Url(&url);
  EXPECT_EQ(utf8(url), "pelinor:(id=1)http://h/p");
  EXPECT_EQ(stored->Clone(nullptr), E_INVALIDARG);
}

// Only a writer's entry writes its body through its handle, and only until Commit or Remove; nobody reads
// a body through an entry.
TEST_F(Entry, TheBodyStreamIsTheWritersUntilCommitOrRemove) {
  auto cache = openCache("Stream");
  store(cache, "pelinor:(id=1)http://h/p", {}, "stored");
  CComPtr<IPelinorCacheEntry> reader;
  ASSERT_EQ(cache->GetEntry(CComBSTR("pelinor:(id=1)http://h/p"), &reader, 1), S_OK);
  // The entries that follow are different versions of one URL and can be open side by side only
  // because one thread creates them all.
  auto committed = create(cache, "pelinor:(id=2)http://h/p");
  ASSERT_EQ(committed->Commit(), S_OK);
  auto removed = create(cache, "pelinor:(id=3)http://h/p");
  ASSERT_EQ(removed->Remove(), S_OK);
  auto writer = create(cache, "pelinor:(id=4)http://h/p");
  // The entry pointers are borrowed from the smart pointers above, which outlive the table.
  struct Case {
    const char* name;
    IPelinorCacheEntry* entry;
    const char* data;
    HRESULT write;
  };
  // The order matters for the last two rows: the refused null write must leave the writer open,
  // and the last write leaves the four bytes that Commit measures below.
  const Case cases[] = {
      {"read-only entry", reader, "x", STG_E_ACCESSDENIED},
      {"committed entry", committed, "x", STG_E_ACCESSDENIED},
      {"removed entry", removed, "x", STG_E_ACCESSDENIED},
      {"writer, no data", writer, nullptr, STG_E_INVALIDPOINTER},
      {"writer", writer, "body", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComQIPtr<ISequentialStream> body(c.entry);
    ASSERT_TRUE(body);
    // Starting from 99 shows that a refused write sets the count to 0 and does not leave it
    // untouched.
    ULONG done = 99;
    EXPECT_EQ(body->Write(c.data, 4, &done), c.write);
    EXPECT_EQ(done, c.write == S_OK ? 4u : 0u);
    char buffer[8];
    // Even the writer cannot read its body back. After its successful write the count still holds
    // 4, so the 0 expected below must come from Read itself.
    EXPECT_EQ(body->Read(buffer, sizeof buffer, &done), STG_E_ACCESSDENIED);
    EXPECT_EQ(done, 0u);
  }
  ASSERT_EQ(writer->Commit(), S_OK);
  EXPECT_EQ(header(writer, "Size"), "4");
  // The reader keeps the size of its own version, the six bytes of "stored", whatever is committed
  // for the URL afterwards.
  EXPECT_EQ(header(reader, "Size"), "6");
}

TEST_F(Entry, CacheIdentityAndPath) {
  auto cache = openCache("Identity");
  CComQIPtr<IPelinorCacheIdentity> identity(cache);
  EXPECT_TRUE(identity);
  CComBSTR path;
  ASSERT_EQ(cache->get_Path(&path), S_OK);
  EXPECT_EQ(utf8(path), folder_);
  auto e = create(cache, "http://h/p");
  // Only the cache answers to the identity interface, so asking for it tells a cache from other
  // objects; an entry has to refuse.
  CComQIPtr<IPelinorCacheIdentity> notACache(e);
  EXPECT_FALSE(notACache);
}
