// Posting a Web book of 500 files to a loopback WebDAV server (lighttpd) through the publisher, as the upload
// worker does (connect, one PostFile per folder and file, disconnect), beside curl -T of the same files in
// one curl process. Run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=7.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BookPress/SimplePublisher.h"
#include "Platform/Publish/SiteStore.h"
#include "Platform/Win32/Registry.h"
#include "tests/BookPress/LoopbackServers.h"
#include "tests/support/TestHome.h"

// Times the upload of one book to a local WebDAV server by two routes: the SimplePublisher object
// inside this process, and a single curl process per pass. A shared Setup, made at first use,
// isolates the home, writes the book, starts the server and writes curl's list of uploads. If it
// cannot finish, ready stays false and both benchmarks skip with an error. The publisher posts the
// entries in list order, so each folder has to stand before its files.
CComModule _Module;
extern char** environ;

namespace {

using namespace tomelo::test;

struct Entry {
  std::string path;
  std::string relative;  // "/" at the end of a folder
};

struct Book {
  std::string folder;
  std::vector<Entry> entries;  // folders before their files
};

// Five folders of 100 files each, pages and pictures of 1 to 30 KB.
Book makeBook() {
  Book book{makeTempDir("book"), {}};
  unsigned seed = 86;
  for (int f = 0; f < 5; ++f) {
    std::string name = "part" + std::to_string(f) + "/";
    mkdir((book.folder + "/" + name).c_str(), 0700);
    // The trailing slash marks the entry as a folder, which Setup tests for. With these the list
    // holds 505 entries, 5 folders and 500 files.
    book.entries.push_back({book.folder + "/" + name, name});
    for (int i = 0; i < 100; ++i) {
      // The fixed seed gives the same sizes in each run, and the unsigned product simply wraps.
      // The sizes below run from 1024 to 1024 + 29695 = 30719 bytes.
      seed = seed * 1103515245 + 12345;
      // Every third file is a picture, starting at 0: "part0/picture0.gif", then
      // "part0/page1.htm". That makes 34 pictures and 66 pages per folder.
      std::string file = name + (i % 3 ? "page" : "picture") + std::to_string(i) + (i % 3 ? ".htm" : ".gif");
      std::string content(1024 + seed % (29 * 1024), char('a' + i % 26));
      std::ofstream(book.folder + "/" + file, std::ios::binary) << content;
      book.entries.push_back({book.folder + "/" + file, file});
    }
  }
  return book;
}

struct Setup {
  Book book;
  std::string root;
  DavServer server;
  std::string curlConfig;
  bool ready = false;

  Setup() {
    isolateHome();
    if (!DavServer::missing().empty()) return;
    book = makeBook();
    root = makeTempDir("davroot");
    if (!server.start(root, "ann", "bench-pass", "none")) return;
    curlConfig = makeTempDir("curl") + "/uploads.cfg";
    // Closed when the constructor ends, so the list is completely written before a benchmark
    // starts curl.
    std::ofstream cfg(curlConfig);
    for (const Entry& e : book.entries) {
      // curl is given files only, so the folders are made straight in the server's root; a WebDAV
      // upload into a missing folder is refused.
      if (e.relative.back() == '/') {
        mkdir((root + "/" + e.relative).c_str(), 0755);
        continue;
      }
      cfg << "url = \"" << server.url() << e.relative << "\"\nupload-file = \"" << e.path << "\"\n";
    }
    ready = true;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_PublisherPostsTheBook(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("lighttpd with mod_webdav is not installed");
  // The library may call this function several times, so the site of an earlier call is removed
  // before CreateSite adds it again.
  RegDeleteTree(HKEY_CURRENT_USER, tomelo::publish::kSitesKey);
  CComObject<SimplePublisher>* publisher = nullptr;
  CComObject<SimplePublisher>::CreateInstance(&publisher);
  // CreateInstance hands out an object with a reference count of zero; this reference is the one
  // that Release gives back below.
  publisher->AddRef();
  publisher->CreateSite(CComBSTR("Bench"), CComBSTR(s.server.url().c_str()));
  std::vector<std::pair<CComBSTR, CComBSTR>> posts;
  // The strings are converted before the loop, so only the posting is timed.
  for (const Entry& e : s.book.entries)
    posts.emplace_back(CComBSTR(e.path.c_str()), CComBSTR((s.server.url() + e.relative).c_str()));
  for (auto _ : state) {
    LONG code = 0;
    publisher->ConnectSite(CComBSTR("Bench"), &code);
    for (auto& [path, url] : posts) {
      publisher->PostFile(path, url, &code);
      if (code != 0) return state.SkipWithError("a post failed");
    }
    publisher->DisconnectSite(&code);
  }
  publisher->Release();
  state.counters["files"] = double(s.book.entries.size());
}

void BM_CurlUploadsTheBook(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ready) return state.SkipWithError("lighttpd with mod_webdav is not installed");
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-K", s.curlConfig};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged while argv is in use.
  // posix_spawn needs the closing null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      return state.SkipWithError("curl cannot start");
    int status = 0;
    waitpid(pid, &status, 0);
    // A process ended by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("curl failed");
  }
  posix_spawn_file_actions_destroy(&actions);
}

// Real time, because much of the work is done in other processes, which this process's CPU time
// leaves out.
BENCHMARK(BM_PublisherPostsTheBook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlUploadsTheBook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
