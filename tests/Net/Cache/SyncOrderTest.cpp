// What a Commit makes durable, and in which order: the body first, then "cache.db" once.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/Net/Cache/CacheFixture.h"

namespace {

std::mutex gSyncLock;
std::vector<std::string>* gSynced = nullptr;  // while a test listens

std::string pathOf(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return {};
  target[n] = 0;
  std::string path = target;
  return path.substr(path.rfind('/') + 1);
}

void noteSync(int fd) {
  std::lock_guard<std::mutex> guard(gSyncLock);
  if (gSynced) gSynced->push_back(pathOf(fd));
}

template <class F>
F real(const char* name) {
  static_assert(sizeof(F) == sizeof(void*));
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The program's own definitions stand before the C library's for every module it loads, the cache's too.
extern "C" int fsync(int fd) {
  noteSync(fd);
  static auto next = real<int (*)(int)>("fsync");
  return next(fd);
}

extern "C" int fdatasync(int fd) {
  noteSync(fd);
  static auto next = real<int (*)(int)>("fdatasync");
  return next(fd);
}

namespace cachetest {
namespace {

class SyncOrder : public CacheTest {
 protected:
  void listen() {
    std::lock_guard<std::mutex> guard(gSyncLock);
    synced_.clear();
    gSynced = &synced_;
  }
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> guard(gSyncLock);
    gSynced = nullptr;
    return synced_;
  }
  void TearDown() override {
    heard();
    CacheTest::TearDown();
  }
  std::vector<std::string> synced_;
};

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// How a writer may leave the body at Commit.
enum class Writer {
  ByPath,         // written into the file the entry made, opened again by its path
  ThroughEntry,   // written through the entry's own handle
  Replaced,       // written through the entry, then another file renamed over it
};

TEST_F(SyncOrder, CommitSyncsTheBodyThenTheDatabaseOnce) {
  auto cache = openCache("Order");
  struct Case {
    const char* url;
    const char* body;  // null: the version has no body on disk
    Writer writer;
  };
  const Case cases[] = {
      {"pelinor:(id=1)http://h/first.htm", "first body", Writer::ByPath},
      {"pelinor:(id=2)http://h/first.htm", "second version of the same URL", Writer::ThroughEntry},
      {"pelinor:(id=1)http://h/first.htm", "the first version replaced", Writer::ByPath},
      {"pelinor:(id=3)http://other/page.htm", "", Writer::ThroughEntry},
      {"pelinor:(id=4)http://other/page.htm", "the file that took the body's name", Writer::Replaced},
  };
  for (const Case& c : cases) {
    CComPtr<IPelinorCacheEntry> entry;
    ASSERT_EQ(cache->CreateEntry(CComBSTR(c.url), &entry), S_OK);
    std::string body = localFile(entry);
    if (c.writer == Writer::ByPath) writeFile(body, c.body);
    if (c.writer == Writer::ThroughEntry) writeThrough(entry, c.body);
    if (c.writer == Writer::Replaced) {
      writeThrough(entry, "the first text, replaced before Commit");
      writeFile(body + ".new", c.body);
      ASSERT_EQ(rename((body + ".new").c_str(), body.c_str()), 0);
    }
    listen();
    ASSERT_EQ(entry->Commit(), S_OK) << c.url;
    // The file synced is the one the record names, never a handle's file that lost its name.
    EXPECT_EQ(heard(), (std::vector<std::string>{fileName(body), "cache.db"})) << c.url;
    EXPECT_EQ(header(entry, "Size"), std::to_string(strlen(c.body))) << c.url;
  }
}

TEST_F(SyncOrder, ACommitWithoutBodyAndARemoveSyncTheDatabaseOnce) {
  auto cache = openCache("NoBody");
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=1)http://h/x"), &entry), S_OK);
  unlink(localFile(entry).c_str());
  listen();
  ASSERT_EQ(entry->Commit(), S_OK);
  EXPECT_EQ(heard(), std::vector<std::string>{"cache.db"});

  store(cache, "pelinor:(id=2)http://h/y", {}, "body");
  listen();
  ASSERT_EQ(cache->RemoveEntry(CComBSTR("pelinor:(id=2)http://h/y")), S_OK);
  EXPECT_EQ(heard(), std::vector<std::string>{"cache.db"});
}

// The resources of a page committed together: each body synced once, then "cache.db" once for the group
// (twice at most, should the group's window close in the middle of it).
TEST_F(SyncOrder, APageCommittedTogetherSyncsEachBodyThenTheDatabase) {
  auto cache = openCache("Group");
  CComQIPtr<IPelinorCacheGroupCommit> group(cache.p);
  ASSERT_TRUE(group);
  std::vector<CComPtr<IPelinorCacheEntry>> entries(10);
  std::vector<std::string> bodies;
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(cache->CreateEntry(CComBSTR(("pelinor:(id=7)http://h/r" + std::to_string(i)).c_str()), &entries[i]), S_OK);
    writeThrough(entries[i], "body " + std::to_string(i));
    bodies.push_back(fileName(localFile(entries[i])));
  }
  listen();
  for (auto& entry : entries) ASSERT_EQ(group->CommitLater(entry), S_OK);
  ASSERT_EQ(group->Flush(), S_OK);
  std::vector<std::string> synced = heard();
  ASSERT_FALSE(synced.empty());
  EXPECT_EQ(synced.back(), "cache.db");
  EXPECT_LE(std::count(synced.begin(), synced.end(), "cache.db"), 2);
  for (const std::string& body : bodies) EXPECT_EQ(std::count(synced.begin(), synced.end(), body), 1) << body;
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(header(entries[i], "Size"), std::to_string(("body " + std::to_string(i)).size()));
}

// A copy given up before its commit leaves nothing to sync.
TEST_F(SyncOrder, ACopyRemovedBeforeItsCommitSyncsNothing) {
  auto cache = openCache("GivenUp");
  CComPtr<IPelinorCacheEntry> entry;
  ASSERT_EQ(cache->CreateEntry(CComBSTR("pelinor:(id=1)http://h/gone"), &entry), S_OK);
  writeThrough(entry, "half a body");
  listen();
  ASSERT_EQ(entry->Remove(), S_OK);
  EXPECT_TRUE(heard().empty());
}

TEST_F(SyncOrder, ReadingACommittedVersionSyncsNothing) {
  auto cache = openCache("Read");
  for (int i = 1; i <= 3; ++i) store(cache, "pelinor:(id=" + std::to_string(i) + ")http://h/p", {}, "b");
  listen();
  for (int i = 1; i <= 3; ++i) {
    CComPtr<IPelinorCacheEntry> entry;
    EXPECT_EQ(cache->GetEntry(CComBSTR(("pelinor:(id=" + std::to_string(i) + ")http://h/p").c_str()), &entry, 1), S_OK);
  }
  EXPECT_TRUE(heard().empty());
}

}  // namespace
}  // namespace cachetest
