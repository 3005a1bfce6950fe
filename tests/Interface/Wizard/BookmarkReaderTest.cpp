// The bookmark-file reader on fixture files: the order of its calls and reports, the schemes it keeps, the two
// ways a file loads, a load that never ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Interface/Wizard/TBookmarkFileReader.h"
#include "Interface/Wizard/TCallbackData.h"
#include "Os/UserInterface/TProgressHelper.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

// One Recording collects what a whole read produces: read() hands the same object to the reader as
// its context and to the progress callback as its user pointer. Folder calls, link calls and
// status lines therefore land in one vector in the order they happen, which is what the tests
// compare. Percentages are kept apart so that they don't break up that sequence.
struct Recording {
  std::vector<std::string> calls;
  std::vector<int> percents;
};

void folderBegins(void* context, const char* title) {
  static_cast<Recording*>(context)->calls.push_back(std::string("begin ") + title);
}
void folderEnds(void* context) { static_cast<Recording*>(context)->calls.push_back("end"); }
void link(void* context, const char* address, const char* text) {
  static_cast<Recording*>(context)->calls.push_back(std::string("link ") + address + " " + text);
}
// Kind 9 carries a percentage in a, and kind 1 carries a status line in text, where null is
// recorded as empty text. Other kinds leave no trace in the recording.
int progress(unsigned kind, int a, int, const char* text, const char*, void* user) {
  auto* recording = static_cast<Recording*>(user);
  if (kind == 9) recording->percents.push_back(a);
  if (kind == 1) recording->calls.push_back(std::string("status ") + (text ? text : ""));
  return 1;
}

// write() puts this head before the lists of each fixture. Its title and heading must cause no
// calls, since no expected sequence mentions "Bookmarks".
const char* const kHead =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n";

class BookmarkReader : public wizard::test::WizardSession {
 protected:
  BookmarkReader() { std::filesystem::create_directories(folder_); }
  ~BookmarkReader() override {
    // The time-out is set through a static call, so the 300 used by the time-out test would
    // otherwise carry over to later tests.
    TBookmarkFileReader::SetLoadTimeout(30000);
    std::filesystem::remove_all(folder_);
  }

  std::string write(const std::string& name, const std::string& lists) {
    const auto path = folder_ / name;
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the path is handed to the reader. Writing the same name again replaces the old
    // contents, which lets a table of cases reuse one file.
    std::ofstream(path) << kHead << lists;
    return path.string();
  }
  // Open, Read and Close as the wizard's work does them; the result of Read (of Open when it failed).
  HRESULT read(const std::string& path, Recording& recording, bool reporting = true) {
    // Built even when reporting is off; in that case Read gets a null pointer instead, while the
    // helper is passed either way.
    TProgressOutputCallbackData record(&progress, &recording);
    TProgressHelper helper;
    // A single phase owns the full 100 percent, so the percentages of one Read run over the whole
    // scale.
    helper.setPhaseCount(1);
    helper.setTotalPercentageForPhase(1, 100);
    auto* reader = new TBookmarkFileReader;
    HRESULT hr = reader->Open(path.c_str());
    // Read and Close follow only a successful Open, while Release runs on both paths because the
    // reader is created with new here.
    if (SUCCEEDED(hr)) {
      hr = reader->Read(&recording, &folderBegins, &folderEnds, &link, reporting ? &record : nullptr, &helper, 1);
      reader->Close();
    }
    reader->Release();
    return hr;
  }

  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("bookmark-reader-" + std::to_string(::getpid()));
};

// The whole call vector is compared, so an extra, missing or misplaced call fails a case as surely
// as a wrong one.
TEST_F(BookmarkReader, ListsBecomeFoldersAndLinksInTheFilesOrderWithTheirStatusLines) {
  struct Case {
    const char* what;
    const char* lists;
    std::vector<std::string> calls;
  };
  // A folder's status line comes just before its begin. Closing Inner inside Outer reports
  // nothing; the file's own status line returns only once the outermost folder has ended, and a
  // file without folders gives no status line at all. The last case shows that schemes are matched
  // without regard to case, while the address is passed on as written.
  const std::vector<Case> cases = {
      {"a folder of two links beside a link of the top list",
       "<DL><p>\n<DT><A HREF=\"http://top.example/\">Top</A>\n<DT><H3>News</H3>\n<DL><p>\n"
       "<DT><A HREF=\"http://one.example/\">One</A>\n<DT><A HREF=\"https://two.example/a?b=c\">Two</A>\n</DL><p>\n"
       "</DL><p>\n",
       {"link http://top.example/ Top", "status Reading the folder News...", "begin News",
        "link http://one.example/ One", "link https://two.example/a?b=c Two", "end",
        "status Reading the bookmark file..."}},
      {"folders in folders",
       "<DL><p><DT><H3>Outer</H3><DL><p><DT><H3>Inner</H3><DL><p><DT><A HREF=\"ftp://files.example/x\">X</A>"
       "</DL><p></DL><p></DL>",
       {"status Reading the folder Outer...", "begin Outer", "status Reading the folder Inner...", "begin Inner",
        "link ftp://files.example/x X", "end", "end", "status Reading the bookmark file..."}},
      {"a title without its list goes to the next list",
       "<DL><p><DT><H3>Lost</H3><DT><A HREF=\"http://a.example/\">A</A><DL><p>"
       "<DT><A HREF=\"http://b.example/\">B</A></DL><p></DL>",
       {"link http://a.example/ A", "status Reading the folder Lost...", "begin Lost", "link http://b.example/ B",
        "end", "status Reading the bookmark file..."}},
      {"a title left pending by one top list is dropped by the next",
       "<DL><p><DT><H3>Dropped</H3></DL><p><DL><p><DT><A HREF=\"http://c.example/\">C</A></DL>",
       {"link http://c.example/ C"}},
      {"only addresses of documents are kept",
       "<DL><p><DT><A HREF=\"javascript:alert(1)\">Script</A><DT><A HREF=\"data:text/html,<b>x</b>\">Data</A>"
       "<DT><A HREF=\"mailto:me@example.org\">Mail</A><DT><A HREF=\"file:///tmp/page.html\">Local</A>"
       "<DT><A HREF=\"HTTP://CAPS.EXAMPLE/\">Caps</A></DL>",
       {"link file:///tmp/page.html Local", "link HTTP://CAPS.EXAMPLE/ Caps"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording;
    EXPECT_EQ(read(write("bookmarks.html", c.lists), recording), S_OK);
    EXPECT_EQ(recording.calls, c.calls);
  }
}

TEST_F(BookmarkReader, APathLoadsAsAFileAndAFileUrlThroughAMonikerWithTheSameCallsAndNothingOfTheFileRuns) {
  const std::string path = write("marks.html",
                                 "<SCRIPT>document.title='ran'; location.href='http://evil.example/'</SCRIPT>"
                                 "<IMG SRC=\"http://127.0.0.1:1/picture.gif\">"
                                 "<DL><p><DT><H3>Tools</H3><DL><p><DT><A HREF=\"http://t.example/\">T</A></DL></DL>");
  // No status lines are expected because these reads run with reporting off.
  const std::vector<std::string> expected = {"begin Tools", "link http://t.example/ T", "end"};
  for (const std::string& source : {path, "file://" + path}) {
    SCOPED_TRACE(source);
    Recording recording;
    EXPECT_EQ(read(source, recording, false), S_OK);
    EXPECT_EQ(recording.calls, expected);
  }
  // Both failing reads share this recording, so one check at the end proves that neither made a
  // call.
  Recording none;
  EXPECT_EQ(read("news://server/group", none), E_FAIL);
  EXPECT_TRUE(FAILED(read((folder_ / "missing.html").string(), none)));
  EXPECT_TRUE(none.calls.empty());
}

TEST_F(BookmarkReader, ProgressRunsOverListsAndLinksOfTenThousandLinks) {
  std::string lists = "<DL><p>\n";
  // 100 folders of 100 links each give the 10000 links and 100 begins counted below.
  for (int folder = 0; folder < 100; ++folder) {
    lists += "<DT><H3>F" + std::to_string(folder) + "</H3>\n<DL><p>\n";
    for (int i = 0; i < 100; ++i)
      lists += "<DT><A HREF=\"http://site.example/" + std::to_string(folder) + "/" + std::to_string(i) + "\">L</A>\n";
    lists += "</DL><p>\n";
  }
  lists += "</DL>\n";
  Recording recording;
  EXPECT_EQ(read(write("big.html", lists), recording), S_OK);
  size_t links = 0, begins = 0;
  for (const auto& call : recording.calls) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // whose result adds 0 or 1.
    links += call.rfind("link ", 0) == 0;
    begins += call.rfind("begin ", 0) == 0;
  }
  EXPECT_EQ(links, 10000u);
  EXPECT_EQ(begins, 100u);
  // Must stop the test here, since front() and back() on an empty vector are undefined.
  ASSERT_FALSE(recording.percents.empty());
  EXPECT_EQ(recording.percents.front(), 0);
  EXPECT_EQ(recording.percents.back(), 99) << "the last visit is counted after its report";
  // Sorted order alone would allow repeats; the count of 100 with ends 0 and 99 is what limits the
  // number of reports.
  EXPECT_TRUE(std::is_sorted(recording.percents.begin(), recording.percents.end()));
  EXPECT_EQ(recording.percents.size(), 100u) << "one report per percent";
}

TEST_F(BookmarkReader, ALoadThatNeverEndsStopsAtTheTimeOutWithNoCall) {
  // A server that takes the connection and never answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one; getsockname reads it back for the address
  // below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The system completes connections waiting in this queue without any accept, so the client
  // connects and then waits for an answer that never comes.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  TBookmarkFileReader::SetLoadTimeout(300);
  Recording recording;
  // The port is stored in network byte order and must be turned back before it is written as text.
  EXPECT_EQ(read("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/bookmarks.html", recording),
            HRESULT_FROM_WIN32(ERROR_TIMEOUT));
  EXPECT_TRUE(recording.calls.empty());
  ::close(listener);
}

}  // namespace
