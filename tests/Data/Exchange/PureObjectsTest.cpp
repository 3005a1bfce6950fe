// The document's pure objects: the file and book descriptions, and URL contents between the caches and the archive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "Data/Exchange/TImportManager.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBookAvailableDescription.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLFileDescriptionObject.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLUrlContentObject.h"
#include "Data/Exchange/Xml/XmlExport/TXMLExportManager.h"
#include "Data/Exchange/Xml/XmlImport/TVersion10XMLImport.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TStringToStringHashTable.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "tests/Data/Exchange/DocumentSession.h"

namespace {

namespace fs = std::filesystem;
using tlshare::test::base64;
using tlshare::test::PropertyPtr;
using tlshare::test::readAll;

// The cache is keyed by the text of the URL, so fixture addresses pass through here before being
// stored, exported or looked up; a raw spelling could miss an entry that is there.
CString internalUrl(const char* url) { return TPelinorUrl(url, 0).extendedUrlString(true); }

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to commit or read it. Binary mode keeps line ends as given, and an
// existing file is replaced.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An entry of the named cache holding the body, with extra headers.
std::string store(const CString& url, const char* cacheName, const std::string& body,
                  const std::vector<std::pair<const char*, const char*>>& headers = {}) {
  CComPtr<IPelinorCache> cache;
  EXPECT_EQ(GetCache(CComBSTR(cacheName), &cache), S_OK);
  CComPtr<IPelinorCacheEntry> entry;
  EXPECT_EQ(cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(url)), &entry), S_OK);
  // EXPECT_EQ records a failure but lets the function run on, so a null entry has to be caught
  // here before it is dereferenced. The empty string then stands for no file.
  if (!entry) return std::string();
  for (auto [name, value] : headers) entry->SetHeader(CComBSTR(name), CComBSTR(value));
  CComBSTR path;
  // The entry chooses its own file. The body is written to that path before Commit, and the path
  // is returned so that a caller can delete the file or compare it with the name used in the
  // archive.
  entry->GetLocalFile(&path);
  writeBytes(path.ToUtf8(), body);
  EXPECT_EQ(entry->Commit(), S_OK);
  return path.ToUtf8();
}


// The body and a header of the entry, or nothing when there is none.
struct Stored {
  bool found = false;
  std::string body;
  // Names are compared without regard to letter case and the first match wins. A missing header
  // gives "(none)", which keeps it apart from a header whose value is empty.
  std::string header(const char* name) const {
    for (auto& [key, value] : headers)
      if (CString(key.c_str()).CompareNoCase(name) == 0) return value;
    return "(none)";
  }
  std::vector<std::pair<std::string, std::string>> headers;
};

Stored lookUp(const CString& url, const char16_t* cacheName) {
  Stored result;
  IPelinorCacheEntry* raw = nullptr;
  // A failed call and a success that hands back no entry both count as not found, and the default
  // Stored is returned with found still false.
  if (FAILED(CacheGetEntry(CComBSTR(static_cast<LPCSTR>(url)), cacheName, &raw, 1)) || !raw) return result;
  CComPtr<IPelinorCacheEntry> entry;
  // Attach takes over the reference already held by raw without adding another, so the smart
  // pointer's release is the only one needed. A plain assignment would add a reference and leak
  // the entry.
  entry.Attach(raw);
  result.found = true;
  CComBSTR path;
  entry->GetLocalFile(&path);
  result.body = readAll(path.ToUtf8());
  // There is no count to ask for: the index rises until GetHeaderAt answers something other than
  // S_OK. The two strings are declared inside the loop so that each pass starts with empty ones to
  // receive into.
  for (LONG i = 0;; ++i) {
    CComBSTR name, value;
    if (entry->GetHeaderAt(i, &name, &value) != S_OK) break;
    // A null name or value becomes an empty string, because a std::string must not be built from a
    // null pointer.
    result.headers.emplace_back(name ? name.ToUtf8() : "", value ? value.ToUtf8() : "");
  }
  return result;
}

class PureObjects : public tlshare::test::DocumentSession {
 protected:
  // The cache module is registered in the constructor, so it is in place before a test body calls
  // GetCache. gtest builds a new fixture for each test, so this runs once per test.
  PureObjects() { EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true), S_OK); }

};

TEST_F(PureObjects, EachClassAnswersItsNameAndItsBases) {
  struct Case {
    const char* name;
    // The kinds an object must answer to: its own name first, then its bases up to XMLPureObject.
    // The book description has three, since it goes through XMLObjectAvailableDescription.
    std::vector<const char*> kinds;
  } cases[] = {
      {"XMLPureObject", {"XMLPureObject"}},
      {"XMLUrlContentObject", {"XMLUrlContentObject", "XMLPureObject"}},
      {"XMLFileDescriptionObject", {"XMLFileDescriptionObject", "XMLPureObject"}},
      {"XMLObjectAvailableDescription", {"XMLObjectAvailableDescription", "XMLPureObject"}},
      {"XMLBookAvailableDescription", {"XMLBookAvailableDescription", "XMLObjectAvailableDescription", "XMLPureObject"}},
  };
  TXMLUtils utils;
  for (const Case& c : cases) {
    // The caller owns what createXMLObject returns, so the unique_ptr deletes it at the end of the
    // pass.
    std::unique_ptr<XMLPureObject> object(utils.createXMLObject(c.name));
    ASSERT_TRUE(object) << c.name;
    EXPECT_EQ(std::string(object->getClassName()), c.name);
    for (const char* kind : c.kinds) EXPECT_TRUE(object->isKindOf(kind)) << c.name << " " << kind;
    // A name outside the family must be refused; without this check an isKindOf that agreed to
    // everything would pass.
    EXPECT_FALSE(object->isKindOf("TObjectModel")) << c.name;
  }
  EXPECT_EQ(utils.createXMLObject("XMLBrandingObject"), nullptr) << "the branding base has no kind to be made as";
  // Class names are matched by exact letter case, and an unknown name gives null rather than a
  // plain XMLPureObject.
  EXPECT_EQ(utils.createXMLObject("xmlpureobject"), nullptr);
}

// writeObject returns the ID given to the written object. Pure objects are not remembered by
// identity, so the same description written again gets ID 2 instead of a reference back to ID 1.
TEST_F(PureObjects, APureObjectWrittenTwiceIsTwoObjects) {
  TXMLExportManager exporter;
  exporter.beginTables();
  XMLObjectAvailableDescription description;
  description.objectRef = "[TBookModel;3]";
  EXPECT_EQ(description.writeObject(&exporter), 1);
  EXPECT_EQ(description.writeObject(&exporter), 2);
  exporter.endTables();
}

TEST_F(PureObjects, ABookIsDescribedAndListedWithItsStyleCarriedTwice) {
  auto book = made<TBookModel>(T_BOOK_MODEL_NAME);
  book->setName("Trip");
  // Style 9 leaves in two attributes: BookStyle carries 2 and BookCoverStyle carries the real 9.
  // The reader prefers the cover style, so the wizard data further down shows 9 again.
  book->setBookStyle(9, true);
  PropertyPtr author = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  author->putString("Name", "Ann");
  // The author's name is not a field of the book. The description's AuthorName comes from the
  // "Name" string of this property object.
  book->putProperty("Author Properties", author);
  TPtrArray models;
  models.add(static_cast<TBookModel*>(book));
  TExportData request = xmlRequest(&models);
  const std::string document = exportDocument({book}, nullptr, &request);
  const std::string files = bagOf(document, "XMLFileDescriptionObject");
  EXPECT_NE(files.find("NAME=\"ObjectsAvailable\" HOLDER=\"XMLFileDescriptionObject\">\r\n"
                       "        [XMLBookAvailableDescription;1]\r\n"),
            std::string::npos)
      << files;
  const std::string books = bagOf(document, "XMLBookAvailableDescription");
  const char* order[] = {"Title", "AuthorName", "PageCount", "BookStyle", "BookCoverStyle", "ObjectRef"};
  // Each search starts where the previous name was found, so the loop passes only if the
  // attributes stand in the listed order, not merely if they are present.
  size_t at = 0;
  for (const char* name : order) {
    const size_t found = books.find(std::string("NAME=\"") + name + "\"", at);
    ASSERT_NE(found, std::string::npos) << name << " in order in " << books;
    at = found;
  }
  EXPECT_NE(books.find("\"BookStyle\" HOLDER=\"XMLBookAvailableDescription\">\r\n        [2]"), std::string::npos);
  EXPECT_NE(books.find("\"BookCoverStyle\" HOLDER=\"XMLBookAvailableDescription\">\r\n        [9]"), std::string::npos);
  // ObjectRef is a string attribute, so its reference is written in base64, while the references
  // in ObjectsAvailable above stand as plain text.
  EXPECT_NE(books.find("[" + base64("[TBookModel;1]") + "]"), std::string::npos) << books;

  TPtrArray list;
  ASSERT_TRUE(read(document).getBooksInfo(root_, &list));
  ASSERT_EQ(list.GetSize(), 1);
  auto* offered = static_cast<TImportWizardData*>(list.getAt(0));
  EXPECT_EQ(std::string(offered->reference), "[TBookModel;1]");
  EXPECT_EQ(std::string(offered->title), "Trip");
  EXPECT_EQ(std::string(offered->authorName), "Ann");
  EXPECT_EQ(std::string(offered->pageCount), std::to_string(book->getPageCount()));
  EXPECT_EQ(offered->bookStyle, 9);
  EXPECT_TRUE(offered->selected);
  // getBooksInfo hands its entries over to the caller; the array holds bare pointers, so each
  // entry must be deleted by hand.
  delete offered;
}

TEST_F(PureObjects, TheReaderTakesTheCoverStyleWhereverItStandsAndSkipsWhatDoesNotResolve) {
  const auto description = [](const std::vector<std::string>& attributes) {
    std::string object;
    for (const std::string& a : attributes) object += a;
    return object;
  };
  const std::string style4 = field("BookStyle", "[4]", "XMLBookAvailableDescription");
  const std::string cover11 = field("BookCoverStyle", "[11]", "XMLBookAvailableDescription");
  const std::string title = field("Title", "[" + base64("Second") + "]", "XMLBookAvailableDescription");
  // The holder here is the base class XMLObjectAvailableDescription, where the other attributes
  // name the book class, so the reader has to accept an inherited attribute.
  const std::string ref = field("ObjectRef", "[" + base64("[TBookModel;2]") + "]", "XMLObjectAvailableDescription");
  // The first book has only BookStyle 4 and must give 4. The second has cover style 11 ahead of
  // BookStyle 4, so a reader that let the last attribute win would give 4 instead of 11. Both
  // share one ObjectRef, and they must still be listed as two books.
  const std::vector<std::string> books = {description({style4, ref}), description({cover11, style4, title, ref})};
  std::string bag = "<PL_OBJECT_BAG TYPE=\"XMLBookAvailableDescription\">\r\n";
  for (size_t i = 0; i < books.size(); ++i)
    bag += "<PL_OBJECT ID=\"" + std::to_string(i + 1) + "\">\r\n" + books[i] + "</PL_OBJECT>\r\n";
  // The list names IDs 1, 7 and 2, but only 1 and 2 were written above. The gap sits in the middle
  // to show that reading goes on after a reference that does not resolve.
  bag += "</PL_OBJECT_BAG>\r\n<PL_OBJECT_BAG TYPE=\"XMLFileDescriptionObject\">\r\n<PL_OBJECT ID=\"1\">\r\n" +
         field("ObjectsAvailable",
               "[XMLBookAvailableDescription;1]\r\n[XMLBookAvailableDescription;7]\r\n[XMLBookAvailableDescription;2]",
               "XMLFileDescriptionObject") +
         "</PL_OBJECT>\r\n</PL_OBJECT_BAG>\r\n";
  const std::string document = handWritten({}, bag.c_str());
  TPtrArray list;
  ASSERT_TRUE(read(document).getBooksInfo(root_, &list));
  ASSERT_EQ(list.GetSize(), 2) << "the description of id 7 is not in the document";
  std::vector<int> styles;
  for (int i = 0; i < list.GetSize(); ++i) {
    auto* offered = static_cast<TImportWizardData*>(list.getAt(i));
    styles.push_back(offered->bookStyle);
    delete offered;
  }
  // The order follows ObjectsAvailable: ID 1 gives 4, ID 7 adds nothing, ID 2 gives 11.
  EXPECT_EQ(styles, (std::vector<int>{4, 11}));
  EXPECT_NE(traced().find("The object of ID [XMLBookAvailableDescription,7] wasn't found"), std::string::npos);
}

// Where initFromUrl finds a URL's file.
TEST_F(PureObjects, AUrlsFileIsTakenFromTheNetworkCacheALocalFileOrTheFilterCache) {
  const CString network = internalUrl("http://fixture.test/network"), filter = internalUrl("http://fixture.test/filter"),
                both = internalUrl("http://fixture.test/both"), deleted = internalUrl("http://fixture.test/deleted"),
                nowhere = internalUrl("http://fixture.test/nowhere");
  // Despite its name this holds the path of the entry's file, as returned by store, not the text
  // "N". The last check of the test compares it with the path in the archive.
  const std::string networkBody =
      store(network, "Network", "N", {{"Content-Type", "text/html"}, {"Set-Cookie", "s=1"}, {"set-cookie2", "t=2"}});
  store(filter, "Filter", "F");
  // The same URL sits in both caches with different bodies, so the body found tells which cache
  // was asked first: "BN" means the network cache.
  store(both, "Network", "BN");
  store(both, "Filter", "BF");
  // Only the file is removed; the network entry itself stays. Such an entry must not count as
  // found, and the search has to go on to the filter cache.
  fs::remove(store(deleted, "Network", "gone"));
  store(deleted, "Filter", "DF");
  const std::string folder = tomelo::test::makeTempDir("local");
  writeBytes(folder + "/a.txt", "A");
  writeBytes(folder + "/b.txt", "B");

  struct Case {
    CString url;
    const char* cacheName;  // null: not found
    const char* folder;
    std::string body;
  } cases[] = {
      {network, "Network Cache", "nc/", "N"},
      {filter, "Filter Cache", "fc/", "F"},
      {both, "Network Cache", "nc/", "BN"},
      {deleted, "Filter Cache", "fc/", "DF"},
      {CString(("file://" + folder + "/a.txt").c_str()), "Network Cache", "nc/", "A"},
      {CString((folder + "/b.txt").c_str()), "Network Cache", "nc/", "B"},
      {nowhere, nullptr, nullptr, ""},
      {CString(), nullptr, nullptr, ""},
      {CString(folder.c_str()), nullptr, nullptr, ""},
  };
  std::set<std::string> localFolders;
  for (const Case& c : cases) {
    // A new exporter for each case keeps the registered files apart, so exactly one is expected
    // when the URL is found and none when it is not.
    TXMLExportManager exporter;
    exporter.beginTables();
    XMLUrlContentObject object;
    const bool found = object.initFromUrl(c.url, &exporter);
    EXPECT_EQ(found, c.cacheName != nullptr) << c.url;
    const auto registered = archiveEntries(exporter);
    if (!c.cacheName) {
      EXPECT_TRUE(registered.empty()) << c.url;
      exporter.endTables();
      continue;
    }
    EXPECT_EQ(std::string(object.url), std::string(c.url));
    EXPECT_EQ(std::string(object.cacheName), c.cacheName);
    const std::string inArchive(object.filePathInArchive);
    ASSERT_EQ(registered.size(), 1u) << c.url;
    // The archive entry is the cache's folder plus filePathInArchive, for example "nc/" followed
    // by the path. The object itself stores the path without that folder, and importContent has to
    // add it again from the cache name.
    EXPECT_EQ(registered.begin()->first, c.folder + inArchive);
    EXPECT_EQ(registered.begin()->second, c.body) << c.url;
    EXPECT_NE(inArchive.front(), '/');
    EXPECT_EQ(inArchive.find(".."), std::string::npos);
    // The cases without the fixture host are the local files, whose path in the archive is built
    // differently from that of a cache entry.
    if (c.url.Find("fixture.test") < 0) {
      const std::string six = inArchive.substr(0, inArchive.find('/'));
      EXPECT_EQ(six.size(), 6u);
      EXPECT_TRUE(std::all_of(six.begin(), six.end(), [](char ch) { return std::isalnum((unsigned char)ch); })) << six;
      // The folder starts with a slash, so the path is six characters followed directly by the
      // full local path: a made-up "abc123" and "/tmp/local/a.txt" give "abc123/tmp/local/a.txt".
      EXPECT_EQ(inArchive.substr(6), folder + (c.body == "A" ? "/a.txt" : "/b.txt"));
      EXPECT_TRUE(object.cacheEntryHeaders.IsEmpty());
      localFolders.insert(six);
    }
    exporter.endTables();
  }
  EXPECT_EQ(localFolders.size(), 1u) << "files of one root share one folder";

  // What the network entry carries: its own headers, without cookies and the cache's own ones.
  TXMLExportManager exporter;
  exporter.beginTables();
  XMLUrlContentObject object;
  ASSERT_TRUE(object.initFromUrl(network, &exporter));
  const std::string headers(object.cacheEntryHeaders);
  // The header was stored as "Content-Type" but is written with a lower-case name. Each header is
  // one line of the form [name;value], with both parts in base64.
  EXPECT_NE(headers.find("[" + base64("content-type") + ";" + base64("text/html") + "]\n"), std::string::npos) << headers;
  for (const char* secret : {"Set-Cookie", "set-cookie2", "X-LocalFile", "size"})
    EXPECT_EQ(headers.find(base64(secret)), std::string::npos) << secret;
  // True when the archive path is the tail of the file's path in the cache. With
  // "/x/Network/ab/c", 15 characters long, and "ab/c", 4 long, rfind gives 11, which is 15 - 4.
  EXPECT_EQ(networkBody.rfind(std::string(object.filePathInArchive)), networkBody.size() - object.filePathInArchive.GetLength());
  exporter.endTables();
}

// importContent over an unzip folder holding nc/, fc/ and lf/.
TEST_F(PureObjects, AnArchivedFileIsPutBackIntoItsCache) {
  const std::string unzipped = tomelo::test::makeTempDir("unzipped");
  for (const char* sub : {"/nc/p", "/fc", "/lf"}) fs::create_directories(unzipped + sub);
  writeBytes(unzipped + "/nc/p/body", "restored");
  writeBytes(unzipped + "/fc/body", "filtered");
  writeBytes(unzipped + "/lf/body", "local");
  const std::string secret = tomelo::test::makeTempDir("home") + "/id_key";
  writeBytes(secret, "PRIVATE KEY");
  // A path that climbs out of nc/ to a file which really exists. If the file were absent, the
  // import would fail for that reason alone and the case would prove nothing.
  const std::string escape = fs::relative(secret, unzipped + "/nc").string();
  ASSERT_EQ(escape.rfind("..", 0), 0u);

  const CString kept = internalUrl("http://fixture.test/kept");
  // This URL already has an entry, and the import must leave it alone: the call succeeds and
  // returns the URL, but the body stays "mine".
  store(kept, "Network", "mine");
  // Four lines with different fates: the content type is restored, the cookie is dropped, the size
  // of 999 is not taken over, and the malformed last line must not stop the import.
  const std::string headers = "[" + base64("Content-Type") + ";" + base64("text/plain") + "]\n[" + base64("Set-Cookie") +
                              ";" + base64("s=1") + "]\n[" + base64("size") + ";" + base64("999") + "]\n[broken]\n";
  struct Case {
    const char* name;
    const char* cacheName;
    std::string path;
    std::string headers;
    const char16_t* cache;   // where the file must land; null: nowhere
    const char* body;
    const char* warning;     // null: none
  } cases[] = {
      {"network", "Network Cache", "p/body", headers, u"Network", "restored", nullptr},
      {"filter", "Filter Cache", "body", "", u"Filter", "filtered", nullptr},
      {"no cache", "No Cache", "body", "", u"Network", "local", nullptr},
      {"kept", "Network Cache", "p/body", "", u"Network", "mine", nullptr},
      {"letter case", "network cache", "p/body", "", nullptr, nullptr, "Unknown Cache Identifier : network cache"},
      {"missing", "Network Cache", "p/none", "", nullptr, nullptr, "File Exception Problem"},
      {"hostile", "Network Cache", escape, "", nullptr, nullptr, "File Exception Problem"},
  };
  for (const Case& c : cases) {
    const CString url = std::string(c.name) == "kept" ? kept : internalUrl(("http://fixture.test/" + std::string(c.name)).c_str());
    // The trace is one growing text, so its length is noted here and only what this case adds is
    // searched for the warning.
    const size_t logStart = traced().size();
    read(handWritten({}));
    // importContent looks for its files below this folder, in the subfolder that goes with the
    // cache name: "Network Cache" with "p/body" means nc/p/body, and "No Cache" with "body" means
    // lf/body. It is set after read, on the reader the import will use.
    reader_->setTempFolder(unzipped.c_str());
    XMLUrlContentObject object;
    object.url = url;
    object.cacheName = c.cacheName;
    object.filePathInArchive = c.path.c_str();
    object.cacheEntryHeaders = c.headers.c_str();
    // The result is the URL under which the content can now be found, or an empty string when
    // nothing was imported.
    const std::string imported(object.importContent(reader_.get()));
    const std::string log = traced().substr(logStart);
    if (!c.cache) {
      EXPECT_EQ(imported, "") << c.name;
      EXPECT_NE(log.find(c.warning), std::string::npos) << c.name << ": " << log;
      EXPECT_FALSE(lookUp(url, u"Network").found) << c.name;
      continue;
    }
    EXPECT_EQ(imported, std::string(url)) << c.name;
    EXPECT_EQ(log.find("Problem"), std::string::npos) << c.name;
    // The cache searched is the one named by the case, since content marked "No Cache" also ends
    // up in the network cache.
    const Stored stored = lookUp(url, c.cache);
    ASSERT_TRUE(stored.found) << c.name;
    EXPECT_EQ(stored.body, c.body) << c.name;
    if (std::string(c.name) == "network") {
      EXPECT_EQ(stored.header("Content-Type"), "text/plain");
      EXPECT_EQ(stored.header("Set-Cookie"), "(none)");
      EXPECT_NE(stored.header("size"), "999");
    }
  }
  EXPECT_EQ(readAll(secret), "PRIVATE KEY");
}

// A photo and a page's stored file through a whole document: written with their files, read back
// into this machine's network cache.
TEST_F(PureObjects, APhotoAndAPagesFileTravelWithTheDocument) {
  const std::string folder = tomelo::test::makeTempDir("photo");
  writeBytes(folder + "/ann.gif", "GIF89a-ann");
  PropertyPtr author = made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
  author->putString("Photo", CString((folder + "/ann.gif").c_str()));
  TPtrArray none;
  TExportData request = xmlRequest(&none);
  for (bool photos : {false, true}) {
    request.includePhotos = photos;
    const std::string document = exportDocument({author}, nullptr, &request);
    const std::string bag = bagOf(document, "TPropertyObjectModel");
    // The comparison works both ways: the reference must be there when photos are included and
    // absent when they are not.
    EXPECT_EQ(bag.find("[URL_CONTENT_OBJECT;[XMLUrlContentObject;1]]") != std::string::npos, photos) << bag;
    EXPECT_EQ(bag.find("[STRING;"), std::string::npos) << "a photo never travels as its text";
    if (!photos) continue;
    read(document);
    // The archived files have to be on disk before the model is asked for, because making the
    // property object also imports the photo's content.
    unzipArchived();
    PropertyPtr imported(static_cast<TPropertyObjectModel*>(reader_->getModelObject(T_PROPERTY_OBJECT_MODEL_NAME, "1")));
    ASSERT_TRUE(imported);
    CString photo;
    ASSERT_TRUE(imported->getString("Photo", photo));
    // The photo left as a plain local path and comes back as an internal URL, which is then the
    // key to its bytes in the network cache.
    EXPECT_TRUE(TPelinorUrlInfo::isInternal(photo)) << photo;
    EXPECT_EQ(lookUp(photo, u"Network").body, "GIF89a-ann");
  }

  const CString page = internalUrl("http://fixture.test/page");
  store(page, "Network", "<p>one</p>", {{"Content-Type", "text/html"}});
  auto content = made<TContentModel>(T_CONTENT_MODEL_NAME);
  content->setUrl(page);
  for (bool contents : {false, true}) {
    request.includeContents = contents;
    const std::string document = exportDocument({content}, nullptr, &request);
    EXPECT_EQ(bagOf(document, "TContentModel").find("NAME=\"UrlContent\"") != std::string::npos, contents);
    if (!contents) continue;
    CComPtr<IPelinorCache> cache;
    ASSERT_EQ(GetCache(CComBSTR("Network"), &cache), S_OK);
    // The original entry has to go first. An import keeps an entry that already exists, so without
    // this the checks below would pass on the old copy even if nothing came out of the archive.
    cache->RemoveEntry(CComBSTR(static_cast<LPCSTR>(page)));
    ASSERT_FALSE(lookUp(page, u"Network").found);
    read(document);
    unzipArchived();
    TObjectModel* imported = reader_->getModelObject(T_CONTENT_MODEL_NAME, "1");
    ASSERT_TRUE(imported);
    EXPECT_EQ(std::string(static_cast<TContentModel*>(imported)->getUrl()), std::string(page));
    const Stored stored = lookUp(page, u"Network");
    EXPECT_EQ(stored.body, "<p>one</p>");
    EXPECT_EQ(stored.header("Content-Type"), "text/html");
  }
}

// Both readers list and import the books of the file description, counting the descriptions.
TEST_F(PureObjects, BothVersionsImportTheDescribedBooks) {
  auto trip = made<TBookModel>(T_BOOK_MODEL_NAME);
  trip->setName("Trip");
  TPtrArray models;
  models.add(static_cast<TBookModel*>(trip));
  TExportData request = xmlRequest(&models);
  const std::string document = exportDocument({trip}, nullptr, &request);
  read(document);
  TVersion10XMLImport first(nullptr);
  TVersion11XMLImport second(nullptr);
  // Both readers are reached through TVersion10XMLImport pointers, so the same steps run on each.
  // Each one gets its own array and job, and its own count of descriptions.
  for (TVersion10XMLImport* reader : std::vector<TVersion10XMLImport*>{&first, &second}) {
    TPtrArray imported;
    TImportData job;
    job.importedObjects = &imported;
    ASSERT_TRUE(reader->import(root_, &job));
    ASSERT_EQ(imported.GetSize(), 1);
    auto* book = static_cast<TObjectModel*>(imported.getAt(0));
    ASSERT_TRUE(book->isKindOf(T_BOOK_MODEL_NAME));
    EXPECT_EQ(std::string(static_cast<TBookModel*>(book)->getName()), "Trip");
    // The import must create a new book in the database, not hand back the one that was exported.
    EXPECT_NE(book->getDBObject(), trip->getDBObject());
    EXPECT_EQ(reader->describedBooks, 1);
    // The array holds a bare pointer, so the reference that came with the imported book is given
    // back here.
    book->release();
  }
}

}  // namespace
