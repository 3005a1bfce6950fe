// Publishing to real servers on 127.0.0.1: lighttpd's WebDAV, pyftpdlib's FTP, and a server that resets the
// connection in the middle of an upload. Trees are compared byte for byte on the servers' own roots.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "tests/BookPress/LoopbackServers.h"
#include "tests/BookPress/PublisherFixture.h"

namespace tomelo::test {
namespace {

using Tree = std::map<std::string, std::string>;  // relative path ("/" after folders) and content

void readTree(const std::string& root, const std::string& relative, Tree& out) {
  DIR* dir = opendir((root + relative).c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string path = relative + name;
    if (lstat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out[path + "/"] = "";
      readTree(root, path + "/", out);
    } else {
      out[path] = readFile(root + path);
    }
  }
  closedir(dir);
}

Tree treeOf(const std::string& root) {
  Tree t;
  readTree(root + "/", "", t);
  return t;
}

// A small Web book: a binary picture, names with a space, "#", "?" and "%", a folder two levels deep.
std::string makeBook() {
  std::string book = makeTempDir("book");
  mkdir((book + "/img").c_str(), 0700);
  mkdir((book + "/img/deep dir").c_str(), 0700);
  std::string picture;
  for (int i = 0; i < 70000; ++i) picture += char(i * 7 % 256);
  writeFile(book + "/img/a.gif", picture);
  writeFile(book + "/img/deep dir/b 1#2?3%4.htm", "<p>odd name</p>");
  writeFile(book + "/index.htm", "<html>home</html>");
  return book;
}

// Posted as the upload worker does: a folder (with its final "/") to its own URL before its content.
HRESULT postTree(PublisherTest& test, std::function<HRESULT(const std::string&, const std::string&)> post,
                 const std::string& folder, const std::string& url) {
  Tree local;
  readTree(folder + "/", "", local);
  for (const auto& [relative, content] : local) {
    HRESULT hr = post(folder + "/" + relative, url + relative);
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class DavTest : public PublisherTest {
 protected:
  void SetUp() override {
    PublisherTest::SetUp();
    if (std::string why = DavServer::missing(); !why.empty()) GTEST_SKIP() << why;
    root = makeTempDir("davroot");
    ASSERT_TRUE(server.start(root, "ann", kPassword, method())) << "lighttpd did not start";
  }
  virtual const char* method() const { return "digest"; }
  static constexpr char kPassword[] = "Dav-pass-7431";
  std::string root;
  DavServer server;
};

TEST_F(DavTest, LogsInMakesFoldersPostsATreeAndKeepsThePasswordOutOfTheRegistryAndTraces) {
  setenv("TOMELO_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(createSite("Dav", server.url(), "ann", kPassword), S_OK);
  ASSERT_EQ(createSite("Wrong", server.url(), "ann", "not-the-password"), S_OK);
  EXPECT_EQ(connect("Wrong"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(0x80072EEF));
  ASSERT_EQ(connect("Dav"), S_OK);
  const std::string book = makeBook();
  auto postOne = [this](const std::string& p, const std::string& u) { return post(p, u); };
  EXPECT_EQ(post(book + "/img/", server.url() + "img/"), S_OK);
  EXPECT_EQ(post(book + "/img/", server.url() + "img/"), S_OK);  // made twice
  ASSERT_EQ(postTree(*this, postOne, book, server.url()), S_OK) << lastText();
  EXPECT_EQ(treeOf(root), treeOf(book));
  // NewPostDir posts each sub-folder to its parent's URL: the files' folders are made as they come.
  LONG res = -1;
  EXPECT_EQ(publisher->NewPostDir(CComBSTR(book.c_str()), CComBSTR((server.url() + "copy/").c_str()), &res), S_OK)
      << lastText();
  EXPECT_EQ(treeOf(root + "/copy"), treeOf(book));
  EXPECT_EQ(post(book + "/index.htm", server.url() + "missing"), S_OK);
  EXPECT_EQ(post(book + "/index.htm", server.url() + "index.htm/inside"), S_FALSE);
  EXPECT_GE(uint32_t(lastCode()), 0x80190190u);  // an HTTP status of 400 and above
  EXPECT_TRUE(contains(lastText(), "HTTP status")) << lastText();
  EXPECT_EQ(publisher->DisconnectSite(nullptr), S_OK);
  release();
  std::string traces = testing::internal::GetCapturedStderr();
  unsetenv("TOMELO_DEBUG");
  EXPECT_TRUE(contains(traces, "PostFiles -> 0")) << traces;
  EXPECT_FALSE(contains(traces, kPassword));
  // Nothing beside the registry holds the password readable; its own file is the user's alone.
  for (const auto& [name, content] : treeOf(std::getenv("TOMELO_HOME")))
    EXPECT_FALSE(contains(content, kPassword)) << name;
  struct stat st;
  ASSERT_EQ(stat(publish::PasswordFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(publish::SitePassword("dav"), kPassword);
}

class DavBasicTest : public DavTest {
  const char* method() const override { return "basic"; }
};

TEST_F(DavBasicTest, SendsAPasswordInTheClearOnlyAfterTheUserAgreedForTheSite) {
  ASSERT_EQ(createSite("Clear", server.url(), "ann", kPassword), S_OK);
  answerBoxes(IDNO);
  EXPECT_EQ(connect("Clear"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(0x80042117));
  EXPECT_TRUE(contains(lastText(), "unencrypted")) << lastText();
  answerBoxes(IDYES);
  EXPECT_EQ(connect("Clear"), S_OK) << lastText();
  publish::Site site;
  ASSERT_EQ(publish::ReadSite("Clear", site), S_OK);
  EXPECT_TRUE(site.clearTextAgreed);
  // Agreed once: no question any more.
  int asked = 0;
  headless::SetAnswerer([&asked](const headless::ModalRecord&) { return ++asked, IDNO; });
  EXPECT_EQ(connect("Clear"), S_OK);
  EXPECT_EQ(asked, 0);
}

TEST_F(PublisherTest, AResetInTheMiddleOfAnUploadIsTheDisconnectedCodeAndReleaseCloses) {
  ResettingServer server;
  const std::string book = makeBook();
  ASSERT_EQ(createSite("Reset", server.url()), S_OK);
  ASSERT_EQ(connect("Reset"), S_OK) << lastText();
  EXPECT_EQ(post(book + "/img/a.gif", server.url() + "a.gif"), S_FALSE);
  EXPECT_EQ(lastCode(), 1798010);
  EXPECT_EQ(lastText(), "Site deconnected");
  EXPECT_GE(server.resets(), 1);
  ASSERT_EQ(connect("Reset"), S_OK) << lastText();
  int closedBefore = server.closedByClient();
  release();  // destruction disconnects the site
  for (int i = 0; i < 100 && server.closedByClient() == closedBefore; ++i) usleep(20000);
  EXPECT_GT(server.closedByClient(), closedBefore);
}

TEST_F(PublisherTest, AServerWhoseCertificateCannotBeVerifiedIsRefused) {
  if (std::string why = SelfSignedServer::missing(); !why.empty()) GTEST_SKIP() << why;
  SelfSignedServer server;
  ASSERT_TRUE(server.start()) << "the HTTPS server did not start";
  ASSERT_EQ(createSite("Tls", server.url(), "ann", "tls-pass"), S_OK);
  EXPECT_EQ(connect("Tls"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(0x80072F0D));
  EXPECT_EQ(lastText(), "The server's certificate could not be verified.");
}

class FtpTest : public PublisherTest {
 protected:
  void SetUp() override {
    PublisherTest::SetUp();
    if (std::string why = FtpServer::missing(); !why.empty()) GTEST_SKIP() << why;
    root = makeTempDir("ftproot");
    ASSERT_TRUE(server.start(root, "bob", kPassword)) << "pyftpdlib did not start";
  }
  static constexpr char kPassword[] = "Ftp-pass-2294";
  std::string root;
  FtpServer server;
};

TEST_F(FtpTest, LogsInMakesFoldersAndPostsATree) {
  ASSERT_EQ(createSite("Ftp", server.url(), "bob", kPassword), S_OK);
  ASSERT_EQ(createSite("Wrong", server.url(), "bob", "nope"), S_OK);
  answerBoxes(IDNO);
  EXPECT_EQ(connect("Ftp"), S_FALSE);  // plain FTP: the password would go in the clear
  EXPECT_EQ(lastCode(), LONG(0x80042117));
  answerBoxes(IDYES);
  EXPECT_EQ(connect("Wrong"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(0x80072EEF));
  ASSERT_EQ(connect("Ftp"), S_OK) << lastText();
  const std::string book = makeBook();
  EXPECT_EQ(post(book + "/img/", server.url() + "img/"), S_OK) << lastText();
  EXPECT_EQ(post(book + "/img/", server.url() + "img/"), S_OK) << lastText();
  EXPECT_EQ(post(book + "/img/deep dir/", server.url() + "a/b/c/"), S_OK) << lastText();  // parents made
  removeTree(root + "/a");
  auto postOne = [this](const std::string& p, const std::string& u) { return post(p, u); };
  ASSERT_EQ(postTree(*this, postOne, book, server.url()), S_OK) << lastText();
  EXPECT_EQ(treeOf(root), treeOf(book));
  LONG res = -1;
  EXPECT_EQ(publisher->NewPostDir(CComBSTR(book.c_str()), CComBSTR((server.url() + "copy/").c_str()), &res), S_OK)
      << lastText();
  EXPECT_EQ(treeOf(root + "/copy"), treeOf(book));
  EXPECT_EQ(publisher->DisconnectSite(nullptr), S_OK);
}

TEST_F(FtpTest, AUserAndPasswordInTheUrlMoveIntoTheSite) {
  answerBoxes(IDYES);
  std::string url = server.url();
  url.insert(6, std::string("bob:") + "Ftp-pass%2D2294@");
  ASSERT_EQ(createSite("Info", url), S_OK);
  CComBSTR listed;
  ASSERT_EQ(publisher->get_SiteURLs(0, &listed), S_OK);
  EXPECT_EQ(text(listed), server.url());
  publish::Site site;
  ASSERT_EQ(publish::ReadSite("Info", site), S_OK);
  EXPECT_EQ(site.user, "bob");
  EXPECT_EQ(publish::SitePassword("Info"), kPassword);
  EXPECT_EQ(connect("Info"), S_OK) << lastText();
}

}  // namespace
}  // namespace tomelo::test
