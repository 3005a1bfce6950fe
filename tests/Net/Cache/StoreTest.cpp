// The cache store: its record bytes, version lookup by flags, count repair, the write lock, crashes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

#include "tests/Net/Cache/CacheFixture.h"
#include "tests/support/TestHome.h"

using namespace cachetest;

namespace {

class Store : public CacheTest {};

CComPtr<IPelinorCacheEntry> get(IPelinorCache* cache, const std::string& url, LONG flags, HRESULT* hr = nullptr) {
  CComPtr<IPelinorCacheEntry> entry;
  HRESULT r = cache->GetEntry(CComBSTR(url.c_str()), &entry, flags);
  if (hr) *hr = r;
  return entry;
}

}  // namespace

TEST_F(Store, FirstVersionWritesCountAndVersionRecordBytes) {
  auto cache = openCache("Bytes");
  // id 255 is "7a" in base 35; scheme and host are keyed in lower case, "root" plays no part.
  std::string file = store(cache, "pelinor:(id=7a,root)HTTP://Example.COM/Dir/Page.htm",
                           {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Content-Type", "text/html"}});
  std::string local = file.substr(folder_.size());
  auto records = readRecords(folder_ + "cache.db");
  std::map<std::string, std::string> expected = {
      {"http://example.com/Dir/Page.htm", countBytes(1)},
      {"http://example.com/Dir/Page.htm - (255)",
       pairs({{"content-type", "text/html"}, {"date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"size", "0"}, {"x-localfile", local},
              {"x-url-id", "ff"}})}};
  EXPECT_EQ(records, expected);
  EXPECT_EQ(std::string(countBytes(1)), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(pairs({{"ab", "c"}}), std::string("\x01\x02\x02\x00" "ab" "\x02\x02\x01\x00" "c", 11));
  EXPECT_EQ(local.substr(0, 13), "example.com/c");
  // Blocks set aside for the file's growth leave its size as Berkeley DB wrote it: a few pages.
  struct stat st;
  ASSERT_EQ(stat((folder_ + "cache.db").c_str(), &st), 0);
  EXPECT_LT(st.st_size, 64 * 1024);
}

TEST_F(Store, GetEntryFlagsTable) {
  auto cache = openCache("Flags");
  // Ids 9, 10 and 100: by key bytes "(9)" would come last, by id 100 is the latest.
  for (const char* id : {"9", "a", "2u"}) store(cache, std::string("pelinor:(id=") + id + ")http://h/p");
  struct Case {
    const char* url;
    LONG flags;
    HRESULT hr;
    const char* urlId;
  } cases[] = {
      {"pelinor:(id=9)http://h/p", 1, S_OK, "9"},
      {"pelinor:(id=a)http://h/p", 3, S_OK, "a"},
      {"pelinor:(id=9,root)http://h/p", 2, S_OK, "9"},
      {"pelinor:(id=b)http://h/p", 1, E_FAIL, nullptr},
      {"pelinor:(id=b)http://h/p", 3, E_FAIL, nullptr},
      {"pelinor:(id=b)http://h/p", 2, S_OK, "64"},
      {"pelinor:(id=9)http://h/p", 0, S_OK, "64"},
      {"http://h/p", 0, S_OK, "64"},
      {"http://h/p", 2, S_OK, "64"},
      {"http://h/p", 1, E_INVALIDARG, nullptr},
      {"http://h/p", 3, E_INVALIDARG, nullptr},
      {"http://h/other", 0, E_FAIL, nullptr},
      {"pelinor:(id=9)http://h/other", 1, E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " flags " + std::to_string(c.flags));
    HRESULT hr;
    auto entry = get(cache, c.url, c.flags, &hr);
    EXPECT_EQ(hr, c.hr);
    ASSERT_EQ(entry != nullptr, c.urlId != nullptr);
    if (entry) {
      EXPECT_EQ(header(entry, "X-Url-ID"), c.urlId);
    }
  }
  IPelinorCacheEntry* untouched = reinterpret_cast<IPelinorCacheEntry*>(1);
  EXPECT_EQ(cache->GetEntry(CComBSTR("http://h/none"), &untouched, 0), E_FAIL);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(cache->GetEntry(CComBSTR("http://h/p"), nullptr, 0), E_INVALIDARG);
}

TEST_F(Store, ReadEntriesAreReadOnlyAndCarryTheirVersionUrl) {
  auto cache = openCache("Read");
  store(cache, "pelinor:(id=20)http://h/x.htm");
  auto entry = get(cache, "pelinor:(id=20)http://h/x.htm", 1);
  ASSERT_TRUE(entry);
  CComBSTR url;
  entry->get_Url(&url);
  EXPECT_EQ(utf8(url), "pelinor:(id=20)http://h/x.htm");
  EXPECT_EQ(entry->SetHeader(CComBSTR("A"), CComBSTR("b")), S_FALSE);
  EXPECT_EQ(entry->Commit(), S_FALSE);
  EXPECT_EQ(entry->Remove(), S_FALSE);
}

// Lookups are answered from what was read before: every write of the URL, a miss included, shows at once,
// and an entry read before a write keeps the version it was read from.
TEST_F(Store, LookupsSeeEveryWriteOfTheirUrl) {
  auto cache = openCache("Fresh");
  const std::string latest = "http://h/p", first = "pelinor:(id=1)http://h/p", second = "pelinor:(id=2)http://h/p";
  EXPECT_FALSE(get(cache, latest, 0));
  EXPECT_FALSE(get(cache, first, 1));
  store(cache, first, {{"Content-Type", "text/plain"}});
  auto one = get(cache, latest, 0);
  ASSERT_TRUE(one);
  EXPECT_EQ(header(one, "X-Url-ID"), "1");
  EXPECT_TRUE(get(cache, first, 1));
  store(cache, second, {{"Content-Type", "text/html"}});
  EXPECT_EQ(header(get(cache, latest, 0), "X-Url-ID"), "2");
  EXPECT_EQ(header(get(cache, "HTTP://H/p", 0), "X-Mime-Type"), "text/html");
  EXPECT_EQ(header(one, "X-Mime-Type"), "text/plain");
  ASSERT_EQ(cache->RemoveEntry(CComBSTR(second.c_str())), S_OK);
  EXPECT_FALSE(get(cache, second, 1));
  EXPECT_EQ(header(get(cache, latest, 0), "X-Url-ID"), "1");
}

// Asked texts are kept in UTF-8: texts beyond ASCII find their versions as ASCII ones do, and a write of their
// URL is seen by every text that reached it.
TEST_F(Store, TextsBeyondAsciiFindTheirVersions) {
  auto cache = openCache("Wide");
  const std::string url = "pelinor:(id=1)http://h/caf\xc3\xa9", plain = "http://h/caf\xc3\xa9";
  const std::string other = "pelinor:(id=1)http://h/caf\xc3\xa8";
  store(cache, url, {{"Content-Type", "text/plain"}});
  EXPECT_TRUE(get(cache, url, 1));
  EXPECT_TRUE(get(cache, "pelinor:(id=1)HTTP://H/caf\xc3\xa9", 1));
  EXPECT_FALSE(get(cache, other, 1));
  EXPECT_EQ(header(get(cache, plain, 0), "X-Mime-Type"), "text/plain");
  store(cache, "pelinor:(id=2)" + plain, {{"Content-Type", "text/html"}});
  EXPECT_EQ(header(get(cache, plain, 0), "X-Mime-Type"), "text/html");
  EXPECT_EQ(header(get(cache, url, 1), "X-Mime-Type"), "text/plain");
  // A lone surrogate has no UTF-8 form of its own: the text reads as its replacement does.
  CComPtr<IPelinorCacheEntry> odd;
  const char16_t lone[] = u"pelinor:(id=1)http://h/\xd800";
  EXPECT_EQ(cache->GetEntry(CComBSTR(lone), &odd, 1), E_FAIL);
}

TEST_F(Store, CountRecordsAreRepairedFromTheVersionRecords) {
  std::string folder = tomelo::test::makeTempDir("repair") + "/";
  auto version = [](const char* id) { return pairs({{"x-url-id", id}}); };
  writeRecords(folder + "cache.db", {
                                        {"http://a/", countBytes(3)},  // too high
                                        {"http://a/ - (1)", version("1")},
                                        {"http://a/ - (2)", version("2")},
                                        {"http://b/", countBytes(0)},  // too low
                                        {"http://b/ - (5)", version("5")},
                                        {"http://c/ - (7)", version("7")},  // count record lost
                                        {"http://d/", countBytes(2)},       // no versions left
                                    });
  auto cache = openCache("Repair", folder);
  for (const char* url : {"http://a/", "http://b/", "http://c/"}) EXPECT_TRUE(get(cache, url, 0)) << url;
  EXPECT_FALSE(get(cache, "http://d/", 0));
  auto records = readRecords(folder + "cache.db");
  EXPECT_EQ(records["http://a/"], countBytes(2));
  EXPECT_EQ(records["http://b/"], countBytes(1));
  EXPECT_EQ(records["http://c/"], countBytes(1));
  EXPECT_EQ(records.count("http://d/"), 0u);
}

// A URL's records are read a page at a time: versions that fill many pages, one larger than a page, and the
// last URL of the file are all found, and their count repaired from them.
TEST_F(Store, VersionsBeyondAPageAreAllFound) {
  std::string folder = tomelo::test::makeTempDir("pages") + "/";
  const std::string big(3000, 'b'), huge(20000, 'h');
  std::map<std::string, std::string> records = {
      {"http://a/", countBytes(2)},  // too low
      {"http://b/", countBytes(1)},
      {"http://b/ - (1)", pairs({{"x-url-id", "1"}, {"body", huge}})},
      {"http://c/ - (9)", pairs({{"x-url-id", "9"}})},  // the last key of the file
  };
  const int versions = 30;
  for (int id = 1; id <= versions; ++id) {
    char hex[16];
    snprintf(hex, sizeof hex, "%x", id);
    records["http://a/ - (" + std::to_string(id) + ")"] = pairs({{"x-url-id", hex}, {"body", big + hex}});
  }
  writeRecords(folder + "cache.db", records);
  auto cache = openCache("Pages", folder);
  for (int id = 1; id <= versions; ++id) {
    char hex[16];
    snprintf(hex, sizeof hex, "%x", id);
    const char digit = id < 10 ? char('0' + id) : char('a' + id - 10);  // the id in base 35
    auto entry = get(cache, std::string("pelinor:(id=") + digit + ")http://a/", 1);
    ASSERT_TRUE(entry) << id;
    EXPECT_EQ(header(entry, "body"), big + hex) << id;
  }
  auto huge1 = get(cache, "pelinor:(id=1)http://b/", 1);
  ASSERT_TRUE(huge1);
  EXPECT_EQ(header(huge1, "body"), huge);
  EXPECT_TRUE(get(cache, "pelinor:(id=9)http://c/", 1));
  EXPECT_EQ(readRecords(folder + "cache.db")["http://a/"], countBytes(versions));
}

TEST_F(Store, DamagedRecordKeepsThePairsBeforeTheDamage) {
  std::string folder = tomelo::test::makeTempDir("damaged") + "/";
  std::string value = pairs({{"a", "1"}, {"b", "2"}}) + std::string("\x01\x02\x09\x00xy", 6);
  writeRecords(folder + "cache.db", {{"http://a/", countBytes(1)}, {"http://a/ - (1)", value}});
  auto cache = openCache("Damaged", folder);
  auto entry = get(cache, "http://a/", 0);
  ASSERT_TRUE(entry);
  LONG count = 0;
  entry->GetHeaderCount(nullptr, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(header(entry, "B"), "2");
}

TEST_F(Store, RemoveEntryDeletesTheVersionAndItsBody) {
  auto cache = openCache("Remove");
  std::string body = store(cache, "pelinor:(id=1)http://h/p", {}, "one");
  store(cache, "pelinor:(id=2)http://h/p", {}, "two");
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=1)http://h/p")), S_OK);
  EXPECT_FALSE(fileExists(body));
  EXPECT_FALSE(get(cache, "pelinor:(id=1)http://h/p", 1));
  EXPECT_EQ(readRecords(folder_ + "cache.db")["http://h/p"], countBytes(1));
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=1)http://h/p")), E_FAIL);
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("http://h/p")), E_INVALIDARG);
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=2)http://h/p")), S_OK);
  EXPECT_EQ(readRecords(folder_ + "cache.db").count("http://h/p"), 0u);
  EXPECT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=2)http://never/")), E_FAIL);
}

TEST_F(Store, RemoveOfAnUncommittedEntryEndsTheWriteAndKeepsTheCount) {
  auto cache = openCache("Uncommitted");
  store(cache, "pelinor:(id=1)http://h/p");
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=2)http://h/p"), &entry), S_OK);
  EXPECT_EQ(entry->Remove(), S_OK);
  EXPECT_EQ(entry->Commit(), S_FALSE);
  EXPECT_EQ(readRecords(folder_ + "cache.db")["http://h/p"], countBytes(1));
  std::thread other([&] { EXPECT_TRUE(get(cache, "http://h/p", 0)); });  // would wait for ever if still held
  other.join();
}

// A reader of another thread waits for the writer; the writer's token ends the write from any thread, and
// a writer that gives its entry up frees the URL too.
TEST_F(Store, ReadersWaitForTheWriterOfTheirUrlOnly) {
  auto cache = openCache("Locks");
  store(cache, "pelinor:(id=1)http://h/p");
  CComPtr<IPelinorCacheEntry> writer;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=2)http://h/p"), &writer), S_OK);
  // The writer's own thread passes at once and shares the write, which the first Commit ends.
  CComPtr<IPelinorCacheEntry> again;
  EXPECT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=3)http://h/p"), &again), S_OK);

  std::atomic<bool> committed{false};
  std::string seen;
  std::thread reader([&] {
    store(cache, "pelinor:(id=1)http://h/other");
    auto entry = get(cache, "pelinor:(id=2)http://h/p", 1);
    seen = committed ? (entry ? header(entry, "X-Url-ID") : "none") : "did not wait";
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread committer([&] {
    committed = true;
    EXPECT_EQ(writer->Commit(), S_OK);
  });
  committer.join();
  reader.join();
  EXPECT_EQ(seen, "2");

  CComPtr<IPelinorCacheEntry> abandoned;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=4)http://h/p"), &abandoned), S_OK);
  std::thread late([&] { EXPECT_TRUE(get(cache, "pelinor:(id=2)http://h/p", 1)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  abandoned.Release();
  late.join();
}

TEST_F(Store, SecondWriterWaitsAndCountsTheCommittedVersion) {
  auto cache = openCache("Writers");
  CComPtr<IPelinorCacheEntry> first;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=1)http://h/p"), &first), S_OK);
  std::atomic<bool> committed{false};
  bool waited = false;
  std::thread second([&] {
    CComPtr<IPelinorCacheEntry> entry;
    EXPECT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=2)http://h/p"), &entry), S_OK);
    waited = committed;
    EXPECT_EQ(entry->Commit(), S_OK);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  committed = true;
  first->Commit();
  second.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(readRecords(folder_ + "cache.db")["http://h/p"], countBytes(2));
}

// A writer killed in the middle of its puts leaves a cache that opens again with every committed version.
TEST_F(Store, KilledWriterLeavesACacheThatOpensAgain) {
  std::string folder = tomelo::test::makeTempDir("killed") + "/";
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  pid_t child = fork();
  if (child == 0) {
    close(progress[0]);
    auto cache = openCache("Killed", folder);
    const std::string body(64 * 1024, 'x');
    for (int i = 1;; ++i) {
      store(cache, "pelinor:(id=" + std::to_string(i) + ")http://h/page", {{"Content-Type", "text/html"}},
            body.c_str(), i % 2 == 0);
      char c = 1;
      if (write(progress[1], &c, 1) != 1) _exit(1);
    }
  }
  close(progress[1]);
  int committed = 0;
  char c;
  while (committed < 40 && read(progress[0], &c, 1) == 1) ++committed;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(progress[0]);

  auto cache = openCache("Killed", folder);
  ASSERT_TRUE(cache);
  for (int i = 1; i <= committed; ++i)
    EXPECT_TRUE(get(cache, "pelinor:(id=" + std::to_string(i) + ")http://h/page", 1)) << i;
  // Every record names a body that is all there: the body is on the disk before its record. The writer
  // committed its versions one after the other, so they are found in a row.
  int found = 0;
  for (int i = 1;; ++i) {
    auto entry = get(cache, "pelinor:(id=" + std::to_string(i) + ")http://h/page", 1);
    if (!entry) break;
    ++found;
    CComBSTR size;
    ASSERT_EQ(entry->GetHeader(CComBSTR("Size"), 0, &size), S_OK) << i;
    struct stat st;
    ASSERT_EQ(stat(localFile(entry).c_str(), &st), 0) << i;
    EXPECT_EQ(std::to_string(st.st_size), utf8(size)) << i;
    EXPECT_EQ(st.st_size, 64 * 1024) << i;
  }
  int records = 0;
  for (const auto& [key, value] : readRecords(folder + "cache.db")) records += key.rfind("http://h/page - (", 0) == 0;
  EXPECT_EQ(found, records);
  store(cache, "pelinor:(id=zzz)http://h/page");
  auto after = readRecords(folder + "cache.db");
  int versions = 0;
  for (const auto& [key, value] : after) versions += key.rfind("http://h/page - (", 0) == 0;
  EXPECT_EQ(after["http://h/page"], countBytes(versions));
}

// A page's resources committed together, the writer killed among them: every page it had flushed is all
// there, and of the rest each resource is whole or absent.
TEST_F(Store, KilledInTheMiddleOfAPageKeepsEachResourceWholeOrNotAtAll) {
  constexpr int kResources = 12;
  constexpr size_t kBodyBytes = 16 * 1024;
  std::string folder = tomelo::test::makeTempDir("killedpage") + "/";
  auto url = [](int page, int resource) {
    return "pelinor:(id=" + std::to_string(page) + ")http://h/r" + std::to_string(resource);
  };
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  pid_t child = fork();
  if (child == 0) {
    close(progress[0]);
    auto cache = openCache("KilledPage", folder);
    CComQIPtr<IPelinorCacheGroupCommit> group(cache.p);
    if (!group) _exit(1);
    for (int page = 1;; ++page) {
      for (int r = 0; r < kResources; ++r) {
        CComPtr<IPelinorCacheEntry> entry;
        if (cache->CreateEntry(CComBSTR(url(page, r).c_str()), &entry) != S_OK) _exit(1);
        writeThrough(entry, std::string(kBodyBytes, char('a' + r)));
        if (group->CommitLater(entry) != S_OK) _exit(1);
        char c = 'c';
        if (write(progress[1], &c, 1) != 1) _exit(1);
      }
      group->Flush();
      char f = 'F';
      if (write(progress[1], &f, 1) != 1) _exit(1);
    }
  }
  close(progress[1]);
  // Killed after three pages, a few resources into the fourth.
  int flushed = 0, after = 0;
  char c;
  while ((flushed < 3 || after < 5) && read(progress[0], &c, 1) == 1) {
    if (c == 'F') ++flushed;
    else if (flushed >= 3) ++after;
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(progress[0]);

  auto cache = openCache("KilledPage", folder);
  ASSERT_TRUE(cache);
  int records = 0;
  for (const auto& [key, value] : readRecords(folder + "cache.db")) records += key.find(" - (") != std::string::npos;
  int found = 0;
  for (int page = 1; page <= flushed + 1; ++page)
    for (int r = 0; r < kResources; ++r) {
      auto entry = get(cache, url(page, r), 1);
      EXPECT_TRUE(entry || page > flushed) << url(page, r);
      if (!entry) continue;
      ++found;
      std::ifstream in(localFile(entry), std::ios::binary);
      std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(body, std::string(kBodyBytes, char('a' + r))) << url(page, r);
      EXPECT_EQ(header(entry, "Size"), std::to_string(kBodyBytes)) << url(page, r);
    }
  EXPECT_EQ(found, records);
}

// A version committed without waiting is found by the next lookup, on the writer's thread as on any other.
TEST_F(Store, AVersionCommittedLaterIsFoundAtOnce) {
  auto cache = openCache("Later");
  CComQIPtr<IPelinorCacheGroupCommit> group(cache.p);
  ASSERT_TRUE(group);
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=1)http://h/later"), &entry), S_OK);
  writeThrough(entry, "body");
  ASSERT_EQ(group->CommitLater(entry), S_OK);
  EXPECT_EQ(entry->Commit(), S_FALSE);  // committed once
  EXPECT_TRUE(get(cache, "pelinor:(id=1)http://h/later", 1));
  CComPtr<IPelinorCacheEntry> second;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=2)http://h/later"), &second), S_OK);
  writeThrough(second, "second");
  ASSERT_EQ(group->CommitLater(second), S_OK);
  std::thread other([&] { EXPECT_TRUE(get(cache, "pelinor:(id=2)http://h/later", 1)); });
  other.join();
  EXPECT_EQ(group->Flush(), S_OK);
  EXPECT_EQ(readRecords(folder_ + "cache.db")["http://h/later"], countBytes(2));
  // Another cache's entry is not this one's to commit.
  auto elsewhere = openCache("Elsewhere");
  CComPtr<IPelinorCacheEntry> foreign;
  ASSERT_EQ(elsewhere->CreateEntry(CComBSTR("pelinor:(id=1)http://h/x"), &foreign), S_OK);
  EXPECT_EQ(group->CommitLater(foreign), S_FALSE);
  EXPECT_EQ(group->CommitLater(nullptr), E_INVALIDARG);
}

// A file Berkeley DB refuses is moved aside, never deleted, and what can be read of it is carried over.
TEST_F(Store, UnreadableDatabaseIsMovedAsideAndSalvaged) {
  std::string folder = tomelo::test::makeTempDir("salvage") + "/";
  std::map<std::string, std::string> records;
  for (int i = 0; i < 50; ++i) {
    std::string key = "http://h/" + std::to_string(i);
    records[key] = countBytes(1);
    records[key + " - (1)"] = pairs({{"x-url-id", "1"}, {"content-type", "text/plain"}});
  }
  writeRecords(folder + "cache.db", records);
  {
    // The first page (the file's header) is lost.
    FILE* f = fopen((folder + "cache.db").c_str(), "r+b");
    ASSERT_TRUE(f);
    std::string zeros(512, '\0');
    fwrite(zeros.data(), 1, zeros.size(), f);
    fclose(f);
  }
  auto cache = openCache("Salvage", folder);
  ASSERT_TRUE(cache);
  int kept = 0;
  for (int i = 0; i < 50; ++i) kept += get(cache, "pelinor:(id=1)http://h/" + std::to_string(i), 1) != nullptr;
  EXPECT_EQ(kept, 50);
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    aside += e.path().filename().string().rfind("cache.db.damaged-", 0) == 0;
  EXPECT_EQ(aside, 1);
  store(cache, "pelinor:(id=2)http://h/new");
  EXPECT_TRUE(get(cache, "http://h/new", 0));
}

TEST_F(Store, GarbageInPlaceOfTheDatabaseIsKeptAside) {
  std::string folder = tomelo::test::makeTempDir("garbage") + "/";
  std::string garbage(10000, 'x');
  writeFile(folder + "cache.db", garbage);
  auto cache = openCache("Garbage", folder);
  store(cache, "pelinor:(id=2)http://h/new");
  EXPECT_TRUE(get(cache, "http://h/new", 0));
  std::string aside;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("cache.db.damaged-", 0) == 0) aside = e.path();
  ASSERT_FALSE(aside.empty());
  std::ifstream in(aside, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  struct stat st;
  ASSERT_EQ(stat((folder + "cache.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

namespace {

// Mappings of the size and alignment of the kept memory's chunks, anonymous, in this process.
int keptChunksMapped() {
  std::ifstream maps("/proc/self/maps");
  int chunks = 0;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char path[512] = "";
    if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %511s", &start, &end, path) < 2) continue;
    if (end - start == (2ul << 20) && start % (2ul << 20) == 0 && path[0] == '\0') ++chunks;
  }
  return chunks;
}

}  // namespace

// A URL written and read over and over while others are read now and then: what its dropped versions held is
// counted until the kept tables start again empty, so that the URLs read in between cannot each hold on to a
// chunk of the kept memory the churn filled.
TEST_F(Store, KeptMemoryStaysBoundedWhileAUrlIsWrittenAndReadOverAndOver) {
  auto cache = openCache("Churn");
  const std::string big(31000, 'v');  // read into some 62 KB of kept memory
  const int kOthers = 40;
  for (int i = 0; i < kOthers; ++i) store(cache, "http://h/other" + std::to_string(i));
  const int before = keptChunksMapped();
  const std::string churned = "pelinor:(id=1)http://h/churned";
  for (int i = 0; i < 600; ++i) {
    store(cache, churned, {{"X-Big", big.c_str()}});
    ASSERT_TRUE(get(cache, churned, 1)) << i;
    if (i % 15 == 0) {
      ASSERT_TRUE(get(cache, "http://h/other" + std::to_string(i / 15), 0)) << i;
    }
  }
  // The tables' own budget is 16 MB: eight chunks, and the one being cut.
  EXPECT_LE(keptChunksMapped() - before, 10);
}
