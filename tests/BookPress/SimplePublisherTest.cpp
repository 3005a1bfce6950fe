// The publisher's codes and results, the binding's checks, and posting through the folder provider.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ErrorInfo.h"
#include "tests/BookPress/PublisherFixture.h"

// Exercises the publisher by making a call and then reading the recorded outcome back through the
// last code, its text and the own-code flag. Refused operations mostly answer S_FALSE, so the
// detail has to come from that record. The posting tests lay out temporary folders, create a site
// over one of them and then compare the files that arrive. The binding check needs only a table of
// function pointers, and the last test reaches the publisher through registration, its ProgID and
// IDispatch.
CComModule _Module;

namespace tomelo::test {
namespace {

TEST_F(PublisherTest, OwnCodesHaveTheirTextsAndRange) {
  const std::vector<std::pair<LONG, const char*>> codes = {
      {1798000, "Empty Dir Path"},
      {1798001, "No WpPostExtA function"},
      {1798002, "No pCreateSiteExA"},
      {1798003, "Cannot found WebPost DLL"},
      {1798004, "Publish canceled by user"},
      {1798005, "No Site connected"},
      {1798006, "Missing function in WebPost.dll"},
      {1798007, "The site uses an unknown provider"},
      {1798008, "The site exists but not his keys"},
      {1798009, "Cannot get interface for this provider"},
      {1798010, "Site deconnected"},
  };
  for (const auto& [code, expected] : codes) {
    // The code is passed as a provider's result while no site is connected. An own code must still
    // find its text then, unlike the foreign provider code at the end of the next test.
    publisher->RecordResult(code, true, "test");
    LONG own = 0;
    publisher->get_IsTomeloCode(&own);
    EXPECT_EQ(lastCode(), code);
    EXPECT_EQ(own, 1) << code;
    EXPECT_EQ(lastText(), expected);
  }
  CComBSTR version;
  EXPECT_EQ(publisher->get_Version(&version), S_OK);
  EXPECT_EQ(text(version), "Simple Publisher : 1.0");
}

TEST_F(PublisherTest, RecordResultKeepsFailuresAndMapsTheNetworkAndCancelCodes) {
  // fromProvider tells RecordResult who produced the result, recorded is what the last code must
  // then be, and own is the flag that get_IsTomeloCode gives.
  struct Case {
    HRESULT result;
    bool fromProvider;
    LONG recorded;
    LONG own;
  };
  // S_FALSE, 1797999 and 1798011 are not negative and lie outside 1798000 to 1798010, so they are
  // recorded as 0. E_FAIL is negative and is kept unchanged. Three provider results are turned
  // into own codes, which also sets the flag: for example 0xC0042116 is recorded as 1798004.
  const Case cases[] = {
      {S_OK, false, 0, 0},
      {S_FALSE, true, 0, 0},
      {1797999, false, 0, 0},  // positive and outside the range: success
      {1798011, false, 0, 0},
      {HRESULT(0x80072EFE), true, 1798010, 1},
      {HRESULT(0x80072EFF), true, 1798010, 1},
      {HRESULT(0xC0042116), true, 1798004, 1},
      {E_FAIL, false, LONG(E_FAIL), 0},
      {HRESULT(0x80190194), false, LONG(0x80190194), 0},
  };
  for (const Case& c : cases) {
    // A failure goes in first, so the rows that expect 0 prove that a success overwrites the old
    // code instead of leaving it.
    publisher->RecordResult(E_OUTOFMEMORY, false, "before");
    publisher->RecordResult(c.result, c.fromProvider, "test");
    // Starting at -1 exposes a getter that writes nothing, since only 0 and 1 are expected.
    LONG own = -1;
    publisher->get_IsTomeloCode(&own);
    EXPECT_EQ(lastCode(), c.recorded) << std::hex << c.result;
    EXPECT_EQ(own, c.own) << std::hex << c.result;
  }
  // The API's text of a code; a provider's code without a connected site has no text.
  publisher->RecordResult(HRESULT(0x80190194), false, "test");
  // The low word of 0x80190194 is 0x194, which is 404, the status named in the text.
  EXPECT_EQ(lastText(), "The Web server answered HTTP status 404 (Not Found).");
  publisher->RecordResult(HRESULT(0x80190194), true, "test");
  EXPECT_EQ(lastText(), "");
}

TEST(PublisherBinding, CheckSystemTestsTheLibraryThenCreateSiteExThenPostExThenTheRest) {
  WebPostApi full;
  // The value 1 serves as a non-null address. CheckBinding may only compare these members with
  // null, because calling or reading through one would crash.
  full.library = reinterpret_cast<HMODULE>(1);
  auto any = reinterpret_cast<void*>(1);
  full.createSiteEx = reinterpret_cast<PFN_WPCREATESITEEXA>(any);
  full.createSite = reinterpret_cast<PFN_WPCREATESITEA>(any);
  full.deleteSite = reinterpret_cast<PFN_WPDELETESITEA>(any);
  full.listSites = reinterpret_cast<PFN_WPLISTSITESA>(any);
  full.getErrorString = reinterpret_cast<PFN_WPGETERRORSTRINGA>(any);
  full.doesSiteExist = reinterpret_cast<PFN_WPDOESSITEEXISTA>(any);
  full.post = reinterpret_cast<PFN_WPPOSTA>(any);
  full.postEx = reinterpret_cast<PFN_WPPOSTEXA>(any);
  full.enumProviders = reinterpret_cast<PFN_WPENUMPROVIDERSA>(any);
  EXPECT_EQ(SimplePublisher::CheckBinding(full), 0);
  struct Case {
    // Clears members of a copy of the full table; code is what CheckBinding must then answer.
    void (*spoil)(WebPostApi&);
    LONG code;
  };
  // Rows that clear several members fix the order of the checks. With createSiteEx, postEx and
  // post all gone the answer is 1798002, so createSiteEx is tested before postEx. With
  // createSiteEx back in place, the missing postEx gives 1798001. The emptied table lacks
  // everything, yet reports the library.
  const Case cases[] = {
      {[](WebPostApi& a) { a = WebPostApi(); }, 1798003},
      {[](WebPostApi& a) { a.createSiteEx = nullptr, a.postEx = nullptr, a.post = nullptr; }, 1798002},
      {[](WebPostApi& a) { a.postEx = nullptr, a.post = nullptr; }, 1798001},
      {[](WebPostApi& a) { a.createSite = nullptr; }, 1798006},
      {[](WebPostApi& a) { a.listSites = nullptr; }, 1798006},
      {[](WebPostApi& a) { a.enumProviders = nullptr; }, 1798006},
  };
  for (const Case& c : cases) {
    // A new copy for each row keeps the members cleared by one row from affecting the next.
    WebPostApi api = full;
    c.spoil(api);
    EXPECT_EQ(SimplePublisher::CheckBinding(api), c.code);
  }
}

TEST_F(PublisherTest, TheSystemIsFitAndListsItsProviders) {
  LONG ok = 0;
  EXPECT_EQ(publisher->get_CheckSystem(&ok), S_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(lastCode(), 0);
  // Asserted rather than expected, because the next line reads the first element.
  ASSERT_EQ(publisher->providers().size(), 3u);
  EXPECT_EQ(publisher->providers()[0].clsid, "{02b5e1d1-8b7c-11d0-ad45-00aa00a219aa}");
  // Every provider's library is in the program folder.
  for (const auto& p : publisher->providers()) EXPECT_NE(p.library.find("/WebPost.dll"), std::string::npos);
}

TEST_F(PublisherTest, ResultsOfMembersWithoutAConnectedSiteOrWithBadArguments) {
  EXPECT_EQ(publisher->get_Version(nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->get_LastErrorString(nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->get_LastErrorCode(nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->get_IsTomeloCode(nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->get_NbSites(nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->get_CheckSystem(nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->SiteExists(CComBSTR("x"), nullptr), E_INVALIDARG);
  EXPECT_EQ(publisher->PostErrorString(0, nullptr), E_INVALIDARG);
  CComBSTR none;
  // Without a connected site the call still succeeds, but yields no text for the code.
  EXPECT_EQ(publisher->PostErrorString(5, &none), S_OK);
  EXPECT_EQ(text(none), "");

  EXPECT_EQ(publisher->PostFile(CComBSTR("/tmp/x"), CComBSTR("file:///tmp/y"), nullptr), S_FALSE);
  EXPECT_EQ(lastCode(), 1798005);
  // The result pointer is optional here: null is accepted, unlike in the getters above, and the
  // code is read from the record instead.
  EXPECT_EQ(publisher->DisconnectSite(nullptr), S_FALSE);
  EXPECT_EQ(lastCode(), 1798005);
  LONG res = 0;
  EXPECT_EQ(publisher->NewPostDir(CComBSTR("/tmp"), CComBSTR("file:///tmp/"), &res), S_FALSE);
  EXPECT_EQ(res, 1798005);
  // No site named "s" was created, yet the code is the one for an empty folder, so the folder is
  // checked before the site is looked up. The null folder below counts as empty too.
  EXPECT_EQ(publisher->PostDir(CComBSTR("s"), CComBSTR("")), S_FALSE);
  EXPECT_EQ(lastCode(), 1798000);
  EXPECT_EQ(publisher->FullPostDir(CComBSTR("s"), nullptr, CComBSTR("file:///tmp/")), S_FALSE);
  EXPECT_EQ(lastCode(), 1798000);

  // A site the API does not know: the query succeeded, nothing is connected.
  EXPECT_EQ(connect("nowhere"), S_OK);
  // The S_OK from connect does not prove a connection; the post that follows reveals that there is
  // none.
  EXPECT_EQ(post("/tmp/x", "file:///tmp/y"), S_FALSE);
  EXPECT_EQ(lastCode(), 1798005);
}

TEST_F(PublisherTest, SitesAreListedCreatedAndDeleted) {
  const std::string root = makeTempDir("root");
  LONG count = -1;
  EXPECT_EQ(publisher->get_NbSites(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(createSite("Beta", "file://" + root), S_OK);
  EXPECT_EQ(createSite("alpha", "http://example.org/books"), S_OK);
  EXPECT_EQ(createSite("ALPHA", "http://example.org/"), S_FALSE);  // names compare without case
  // A site is stored as a key named after it under publish::kSitesKey, and a backslash in a
  // registry path separates two keys.
  EXPECT_EQ(createSite("bad\\name", "http://example.org/"), S_FALSE);
  EXPECT_EQ(createSite("gopher", "gopher://example.org/"), S_FALSE);
  EXPECT_EQ(createSite(std::string(300, 'n'), "http://example.org/"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)));
  EXPECT_EQ(publisher->get_NbSites(&count), S_OK);
  // The four refused calls must have added nothing, which leaves Beta and alpha.
  ASSERT_EQ(count, 2);
  CComBSTR name, url;
  EXPECT_EQ(publisher->get_SiteNames(0, &name), S_OK);
  EXPECT_EQ(publisher->get_SiteURLs(0, &url), S_OK);
  // Beta was created first and also sorts first by bytes ('B' is 0x42, 'a' is 0x61), but index 0
  // must be alpha, as in an order that ignores case. Its address has gained a closing slash.
  EXPECT_EQ(text(name), "alpha");
  EXPECT_EQ(text(url), "http://example.org/books/");
  CComBSTR out;
  // With two sites the valid indexes are 0 and 1, so -1 and 2 are the nearest values outside.
  EXPECT_EQ(publisher->get_SiteNames(-1, &out), E_INVALIDARG);
  EXPECT_EQ(publisher->get_SiteNames(2, &out), E_INVALIDARG);
  EXPECT_EQ(publisher->get_SiteURLs(2, &out), E_INVALIDARG);
  LONG exists = 0;
  EXPECT_EQ(publisher->SiteExists(CComBSTR("BETA"), &exists), S_OK);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(publisher->DeleteSite(CComBSTR("beta")), S_OK);
  // A missing site is an answer, not a failure: the call gives S_OK and must overwrite the 1 left
  // in exists.
  EXPECT_EQ(publisher->SiteExists(CComBSTR("Beta"), &exists), S_OK);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(publisher->DeleteSite(CComBSTR("beta")), S_FALSE);
}

TEST_F(PublisherTest, ConnectSiteFindsTheProviderOfTheSiteKey) {
  const std::string root = makeTempDir("root");
  ASSERT_EQ(createSite("Local", "file://" + root + "/"), S_OK);
  HKEY key = nullptr;
  // The site's key is edited directly to control which provider value, if any, the next connect
  // finds.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(publish::kSitesKey) + "\\Local").c_str(), 0, KEY_ALL_ACCESS,
                         &key),
            ERROR_SUCCESS);
  // No provider value: the default provider.
  RegDeleteValue(key, "Provider");
  EXPECT_EQ(connect("Local"), S_OK);
  EXPECT_EQ(lastCode(), 0);
  const char unknown[] = "{00000000-0000-0000-0000-000000000001}";
  // sizeof counts the closing null of the array, which the stored size of a REG_SZ value has to
  // include.
  RegSetValueEx(key, "Provider", 0, REG_SZ, reinterpret_cast<const BYTE*>(unknown), sizeof unknown);
  // Connecting again disconnects first; the unknown provider fails.
  EXPECT_EQ(connect("Local"), S_FALSE);
  EXPECT_EQ(lastCode(), 1798007);
  // The failed connect has also ended the earlier connection, so this post finds no site.
  EXPECT_EQ(post("/tmp", "file://" + root + "/x"), S_FALSE);
  EXPECT_EQ(lastCode(), 1798005);
  RegCloseKey(key);
  // A folder that is not there: the login fails with the provider's code and its text.
  ASSERT_EQ(createSite("Gone", "file://" + root + "/missing/"), S_OK);
  EXPECT_EQ(connect("Gone"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)));
  EXPECT_EQ(lastText(), "The folder does not exist.");
}

TEST_F(PublisherTest, PostsFilesAndFoldersThroughTheFolderProvider) {
  const std::string book = makeTempDir("book"), root = makeTempDir("root");
  mkdir((book + "/img").c_str(), 0700);
  // The explicit length of 9 keeps the zero byte and the two bytes after it; built from the bare
  // literal, the string would end after GIF89a.
  writeFile(book + "/img/a.gif", std::string("GIF89a\0\1\2", 9));
  writeFile(book + "/index.htm", "<p>home</p>");
  const std::string site = "file://" + root + "/";
  ASSERT_EQ(createSite("Local", site), S_OK);
  ASSERT_EQ(connect("Local"), S_OK);
  // Neither books nor books/one exists under root yet, so posting one file must create the folders
  // above it.
  EXPECT_EQ(post(book + "/index.htm", site + "books/one/index.htm"), S_OK);
  EXPECT_EQ(readFile(root + "/books/one/index.htm"), "<p>home</p>");
  EXPECT_EQ(post(book + "/img/", site + "books/one/img/"), S_OK);
  EXPECT_EQ(post(book + "/img/", site + "books/one/img/"), S_OK);  // a folder that exists
  struct stat st;
  EXPECT_EQ(stat((root + "/books/one/img").c_str(), &st), 0);
  // Refused, nothing written: a dot segment, another server, a path longer than 259 characters.
  EXPECT_EQ(post(book + "/index.htm", site + "books/../../escape.htm"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(0x80072EE5));
  EXPECT_EQ(post(book + "/index.htm", "http://example.org/index.htm"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(0x80042118));
  EXPECT_EQ(post(book + "/index.htm", "file://" + book + "/beside.htm"), S_FALSE);  // outside the site's folder
  EXPECT_EQ(lastCode(), LONG(0x80042118));
  EXPECT_EQ(post(book + "/img/", "file://" + book + "/made/"), S_FALSE);
  // The slash and 300 letters make 301 characters, over the limit of 259.
  EXPECT_EQ(post("/" + std::string(300, 'p'), site + "long.htm"), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)));
  EXPECT_EQ(post(book + "/absent.htm", site + "absent.htm"), S_FALSE);
  LONG code = 0;
  EXPECT_EQ(publisher->DisconnectSite(&code), S_OK);
  EXPECT_EQ(code, 0);
  // The first call ended the connection, so the second reports that there is none and overwrites
  // the 0 in code.
  EXPECT_EQ(publisher->DisconnectSite(&code), S_FALSE);
  EXPECT_EQ(code, 1798005);
}

TEST_F(PublisherTest, NewPostDirPostsTheSubFolderThenItsFilesAndOnlyItsOwnFolder) {
  const std::string first = makeTempDir("first"), second = makeTempDir("second"), root = makeTempDir("root");
  mkdir((first + "/img").c_str(), 0700);
  // The first folder holds only a subfolder and the second only a file, so what each call posts
  // can be told apart.
  writeFile(first + "/img/a.gif", "GIF");
  writeFile(second + "/page.htm", "page");
  const std::string site = "file://" + root + "/";
  ASSERT_EQ(createSite("Local", site), S_OK);
  ASSERT_EQ(connect("Local"), S_OK);
  LONG res = -1;
  EXPECT_EQ(publisher->NewPostDir(CComBSTR(first.c_str()), CComBSTR((site + "book/").c_str()), &res), S_OK);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(readFile(root + "/book/img/a.gif"), "GIF");
  // The target is emptied so that anything found there later can only come from the second call.
  removeTree(root + "/book");
  EXPECT_EQ(publisher->NewPostDir(CComBSTR(second.c_str()), CComBSTR((site + "book/").c_str()), &res), S_OK);
  EXPECT_EQ(readFile(root + "/book/page.htm"), "page");
  struct stat st;
  // img belongs to the first folder. Its absence shows that the second call kept no entries from
  // the one before.
  EXPECT_NE(stat((root + "/book/img").c_str(), &st), 0);
  EXPECT_EQ(publisher->NewPostDir(CComBSTR(""), CComBSTR(site.c_str()), &res), S_FALSE);
  EXPECT_EQ(res, 1798000);
}

TEST_F(PublisherTest, TheApiPostsAWholeFolder) {
  const std::string book = makeTempDir("book"), root = makeTempDir("root");
  mkdir((book + "/sub").c_str(), 0700);
  writeFile(book + "/sub/b.htm", "b");
  writeFile(book + "/a.htm", "a");
  ASSERT_EQ(createSite("Local", "file://" + root + "/"), S_OK);
  // PostDir takes the site by name, so no connect comes first, and it posts to the site's own
  // address. FullPostDir below also takes the destination, whose folder does not exist yet.
  EXPECT_EQ(publisher->PostDir(CComBSTR("Local"), CComBSTR(book.c_str())), S_OK);
  EXPECT_EQ(readFile(root + "/a.htm"), "a");
  EXPECT_EQ(readFile(root + "/sub/b.htm"), "b");
  const std::string there = "file://" + root + "/elsewhere/";
  EXPECT_EQ(publisher->FullPostDir(CComBSTR("Local"), CComBSTR(book.c_str()), CComBSTR(there.c_str())), S_OK);
  EXPECT_EQ(readFile(root + "/elsewhere/sub/b.htm"), "b");
  // Unlike connect, which answers S_OK for an unknown name, posting a folder to one fails and
  // records a code.
  EXPECT_EQ(publisher->PostDir(CComBSTR("Unknown"), CComBSTR(book.c_str())), S_FALSE);
  EXPECT_EQ(lastCode(), LONG(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
}

}  // namespace
}  // namespace tomelo::test

namespace tomelo::test {
namespace {

// The module as the program meets it: registered, created by its ProgID, read through IDispatch.
TEST(BookPressModule, RegistersAndAnswersThroughDispatch) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(com::registerServerModule(testsDir() + "/BookPress.so", true), S_OK);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"BookPress.SimplePublisher", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_SimplePublisher);
  {
    // The inner block releases both interface pointers before CoUninitialize, which must not run
    // while objects are still held.
    CComPtr<IDispatch> publisher;
    // An ISimplePublisher pointer is stored as IDispatch, which works only while that interface
    // derives from IDispatch.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ISimplePublisher,
                               reinterpret_cast<void**>(&publisher)),
              S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(publisher->Invoke(ISimplePublisher::DISPID_CheckSystem, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                                nullptr, nullptr),
              S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 1);
    // The variant is reused without clearing because a VT_I4 owns nothing. The string it receives
    // here does need the VariantClear below.
    ASSERT_EQ(publisher->Invoke(ISimplePublisher::DISPID_Version, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                                nullptr, nullptr),
              S_OK);
    EXPECT_EQ(text(value.bstrVal), "Simple Publisher : 1.0");
    VariantClear(&value);
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(publisher->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISimplePublisher), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  }
  CoUninitialize();
}

}  // namespace
}  // namespace tomelo::test
