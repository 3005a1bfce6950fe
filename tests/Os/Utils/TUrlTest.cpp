// The URL class: texts and parts, the internal prefix beside the plain text, canonical forms, combination, comparison.
#include <gtest/gtest.h>

#include <fstream>

#include "Os/Utils/TPelinorUrl.h"
#include "tests/Os/Utils/TestPelinorProtocol.h"
#include "tests/support/TestHome.h"

namespace {

TEST(TUrl, ConstructionFromText) {
  struct Case {
    const char* text;
    const char* simple;
    const char* extended;
  } cases[] = {
      {"pelinor:(id=20,root)ftp://a/b.htm", "ftp://a/b.htm", "pelinor:(id=20,root)ftp://a/b.htm"},
      {"file:///c:/a.htm", "file://c:/a.htm", "file://c:/a.htm"},
      {"file:///home/a/b.htm", "file:///home/a/b.htm", "file:///home/a/b.htm"},
      {"www.x.com", "http://www.x.com", "http://www.x.com"},
      {"ftp.x.com/f", "ftp://ftp.x.com/f", "ftp://ftp.x.com/f"},
      {"x.com/a", "x.com/a", "x.com/a"},
      {"javascript:go()", "javascript:go()", "javascript:go()"},
      {"pelinor:www.x.com", "http://www.x.com", "pelinor:http://www.x.com"},
      {"pelinor:(id=1)pelinor:(id=2)http://h/", "pelinor:(id=2)http://h/", "pelinor:(id=1)pelinor:(id=2)http://h/"},
      {"Pelinor:(id=1)http://h/", "Pelinor:(id=1)http://h/", "Pelinor:(id=1)http://h/"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    TUrl url(c.text);
    EXPECT_STREQ((LPCSTR)url.simpleUrlString(), c.simple) << c.text;
    EXPECT_STREQ((LPCSTR)url.extendedUrlString(), c.extended) << c.text;
  }
  // Wide text is kept as UTF-8, so U+00E4 becomes the two bytes C3 A4.
  TUrl wide(u"pelinor:(id=5)http://h/\u00e4.htm");
  EXPECT_STREQ((LPCSTR)wide.simpleUrlString(), "http://h/\xc3\xa4.htm");
  EXPECT_STREQ((LPCSTR)wide.getExtendedScheme(), "pelinor");
  EXPECT_STREQ((LPCSTR)TUrl().simpleUrlString(), "");
}

TEST(TUrl, AssignmentUsesTheDefaultProtocolAndKeepsTheThirdSlash) {
  struct Case {
    const char* text;
    const char* simple;
  } cases[] = {
      {"file:///c:/a.htm", "file:///c:/a.htm"},
      {"x.com/a", "http://x.com/a"},
      {"ftp.x.com", "http://ftp.x.com"},
      {"ftp://x.com/", "ftp://x.com/"},
      {"pelinor:(id=20)x.com", "http://x.com"},
  };
  for (const Case& c : cases) {
    // Starts with an internal URL so that a leftover of the old text or prefix would show.
    TUrl url("pelinor:(id=9,root)http://old/");
    url = c.text;
    EXPECT_STREQ((LPCSTR)url.simpleUrlString(), c.simple) << c.text;
  }
  TUrl url("pelinor:(id=9,root)http://old/");
  url = "http://new/";
  EXPECT_EQ(url.getExtendedInfo(), nullptr) << "an assignment drops the old information";
  url = CString("pelinor:(id=20)http://new/");
  EXPECT_STREQ((LPCSTR)url.extendedUrlString(), "pelinor:(id=20)http://new/");
  // The argument comes from the object being assigned to, so the assignment must not lose that
  // text while it replaces its own. The simple text has no prefix, and the id is gone afterwards.
  url = url.simpleUrlString();  // its own text
  EXPECT_STREQ((LPCSTR)url.extendedUrlString(), "http://new/");
}

// A missing port is filled in from the scheme, 21 for ftp and 80 for http, and is 0 for the other
// schemes in the table. The user and password do not show up in the host. A text without a scheme
// goes whole into the extra part. The extension starts at the last dot of the last path segment:
// ".gz" for "file.tar.gz" and none for "/a.b/c". A name that is only ".htm" has none, and neither
// has one as long as ".backup", while ".jpeg" still counts.
TEST(TUrl, PartsOfEachForm) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* file;
    const char* extra;
    const char* extension;
  } cases[] = {
      {"http://user:pw@h.org:8080/a/b.htm?x#y", "http", "h.org", 8080, "/a/b.htm", "?x#y", ".htm"},
      {"ftp://a/b.htm", "ftp", "a", 21, "/b.htm", "", ".htm"},
      {"pelinor:(id=20,root)ftp://a/b.htm", "ftp", "a", 21, "/b.htm", "", ".htm"},
      {"file:///home/a/b.htm", "file", "", 0, "/home/a/b.htm", "", ".htm"},
      {"file:///c:/a.htm", "file", "", 0, "c:/a.htm", "", ".htm"},
      {"http://h/a%20b.htm", "http", "h", 80, "/a%20b.htm", "", ".htm"},
      {"res://m.dll/a/b", "res", "", 0, "m.dll", "/a/b", ".dll"},
      {"res://m.dll", "res", "", 0, "m.dll", "", ".dll"},
      {"res:///no/such/Skin.plr/23/10015", "res", "", 0, "", "/no/such/Skin.plr/23/10015", ""},
      {"javascript:go()", "javascript", "", 0, "", "go()", ""},
      {"about:blank", "about", "", 0, "", "blank", ""},
      {"x.com/a", "", "", 0, "", "x.com/a", ""},
      {"http://h/x.jpeg", "http", "h", 80, "/x.jpeg", "", ".jpeg"},
      {"http://h/dir/file.tar.gz", "http", "h", 80, "/dir/file.tar.gz", "", ".gz"},
      {"http://h/dir/archive.backup", "http", "h", 80, "/dir/archive.backup", "", ""},
      {"http://h/dir/.htm", "http", "h", 80, "/dir/.htm", "", ""},
      {"http://h/file", "http", "h", 80, "/file", "", ""},
      {"http://h/a.b/c", "http", "h", 80, "/a.b/c", "", ""},
      {"http://h/d\\e.txt", "http", "h", 80, "/d\\e.txt", "", ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TUrl url(c.text);
    EXPECT_STREQ((LPCSTR)url.getScheme(), c.scheme);
    EXPECT_STREQ((LPCSTR)url.getHost(), c.host);
    EXPECT_EQ(url.getPort(), c.port);
    EXPECT_STREQ((LPCSTR)url.getFile(), c.file);
    EXPECT_STREQ((LPCSTR)url.getExtra(), c.extra);
    EXPECT_STREQ((LPCSTR)url.getExtension(), c.extension);
  }
}

// Where the module path ends and the resource path begins is decided by which file exists. This
// module is really created, so its path becomes the file part and "/23/10015" the extra; in the
// table above "/no/such/Skin.plr/23/10015" names no file and lands in the extra part whole.
TEST(TUrl, ResUrlsNameTheirModuleByItsPath) {
  std::string folder = tomelo::test::makeTempDir("skins");
  std::string module = folder + "/Hi Tech.plr";
  // The unnamed stream is closed at the end of the statement, so the file is on disk before the
  // URL is taken apart.
  std::ofstream(module) << "pack";
  TUrl url(("res://" + module + "/23/10015").c_str());
  EXPECT_STREQ((LPCSTR)url.getScheme(), "res");
  EXPECT_EQ(std::string(url.getFile()), module);
  EXPECT_STREQ((LPCSTR)url.getExtra(), "/23/10015");
  EXPECT_STREQ((LPCSTR)url.getExtension(), ".plr");

  // A "res:" text without "//" after its first "/" has no parts; each request tries again.
  for (const char* text : {"res:/x", "res:x"}) {
    TUrl bad(text);
    EXPECT_STREQ((LPCSTR)bad.getScheme(), "") << text;
    EXPECT_STREQ((LPCSTR)bad.getFile(), "") << text;
    // The failure is not recorded as a result: the parts stay marked as not valid and the text is
    // untouched.
    EXPECT_EQ(bad.getState() & TUrl::kPartsValid, 0) << text;
    EXPECT_STREQ((LPCSTR)bad.simpleUrlString(), text);
  }
}

// Text and parts are two forms of the same URL, and the state bits say which of them are up to
// date. set stores the parts and leaves only their bit; the next request for the text composes it
// and adds the text bit. A port that is the scheme's default is left out of the text, so 21
// disappears for ftp and 8080 stays for http.
TEST(TUrl, PartsComposeTheText) {
  TUrl url("http://old/");
  url.set("ftp", "h", 21, "/a", "");
  EXPECT_EQ(url.getState(), TUrl::kPartsValid);
  EXPECT_STREQ((LPCSTR)url.simpleUrlString(), "ftp://h/a");
  EXPECT_EQ(url.getState() & (TUrl::kPartsValid | TUrl::kTextValid), TUrl::kPartsValid | TUrl::kTextValid);
  EXPECT_STREQ((LPCSTR)url.getHost(), "h");

  struct Case {
    TUrl url;
    const char* want;
  } cases[] = {
      {TUrl("http", "h", "/x.htm"), "http://h/x.htm"},
      {TUrl("http", "h", 8080, "/x.htm"), "http://h:8080/x.htm"},
      {TUrl("http", "h", 80, "/x.htm", "?q=1"), "http://h/x.htm?q=1"},
      {TUrl("file", "", 0, "/home/a.htm"), "file:///home/a.htm"},
      {TUrl("res", "", 0, "m.dll", "/a/b"), "res://m.dll/a/b"},
  };
  for (Case& c : cases) EXPECT_STREQ((LPCSTR)c.url.simpleUrlString(), c.want);

  // The information stays through set.
  TUrl internal("pelinor:(id=20)http://h/a");
  // Unlike an assignment, set replaces only the inner URL, so the prefix with its id is carried
  // over to the new one.
  internal.set("http", "k", 80, "/b", "");
  EXPECT_STREQ((LPCSTR)internal.extendedUrlString(), "pelinor:(id=20)http://k/b");
}

// The source is asked for its host first so that it has its parts ready when it is copied, and it
// is destroyed before the copies are questioned. A copy that still pointed into the source's text
// or shared its extended information would fail here.
TEST(TUrl, CopiesAnswerAsTheirSource) {
  auto source = std::make_unique<TUrl>("pelinor:(id=20,root)http://user@h.org:81/a/b.htm?q");
  source->getHost();  // cracked
  TUrl copy(*source);
  TUrl assigned;
  assigned = *source;
  source.reset();
  for (TUrl* u : {&copy, &assigned}) {
    EXPECT_STREQ((LPCSTR)u->getHost(), "h.org");
    EXPECT_EQ(u->getPort(), 81);
    EXPECT_STREQ((LPCSTR)u->getFile(), "/a/b.htm");
    EXPECT_STREQ((LPCSTR)u->getExtra(), "?q");
    EXPECT_STREQ((LPCSTR)u->extendedUrlString(), "pelinor:(id=20,root)http://user@h.org:81/a/b.htm?q");
  }
  // The argument is the object's own information, so it has to be copied before the old one is
  // released.
  copy.setExtendedInfo(copy.getExtendedInfo());  // its own information: kept, as a copy
  EXPECT_STREQ((LPCSTR)copy.getExtendedScheme(), "pelinor");
  // Null does not remove the information; the scheme is still there afterwards. An assignment
  // without a prefix is what drops it.
  copy.setExtendedInfo(nullptr);
  EXPECT_STREQ((LPCSTR)copy.getExtendedScheme(), "pelinor");
}

// Canonical form puts scheme and host in lower case, resolves "..", and by default decodes %20 in
// the path but not after the '?'. The first call answers S_OK for a change, the second S_FALSE
// because nothing is left to do.
TEST(TUrl, CanonicalForms) {
  TUrl url("HTTP://H.org/a%20b/../c%20d.htm?x=%20");
  EXPECT_EQ(url.canonicalize(), S_OK);
  EXPECT_EQ(url.canonicalize(), S_FALSE);
  EXPECT_STREQ((LPCSTR)url.simpleUrlString(true), "http://h.org/c d.htm?x=%20");
  EXPECT_STREQ((LPCSTR)url.getFile(), "/c d.htm") << "the parts follow the canonical text";

  // The second argument decides whether the prefix is kept in the result. With flags 0, two lines
  // on, the blank is escaped to %20 instead of being left decoded.
  EXPECT_STREQ((LPCSTR)TUrl::canonicalizedUrlString("pelinor:(id=20,root)HTTP://H/x", true),
               "pelinor:(id=20,root)http://h/x");
  EXPECT_STREQ((LPCSTR)TUrl::canonicalizedUrlString("pelinor:(id=20,root)HTTP://H/x", false), "http://h/x");
  EXPECT_STREQ((LPCSTR)TUrl::canonicalizedUrlString("http://h/a b", false, 0), "http://h/a%20b");
  EXPECT_TRUE(TUrl::isCanonical("http://h/x"));
  EXPECT_TRUE(TUrl::isCanonical("pelinor:(id=20)http://h/x"));
  EXPECT_FALSE(TUrl::isCanonical("HTTP://h/x"));
  // The canonical form has a slash after the host. The prefix counts as well: it must be in the
  // order that build writes, with the id before the options.
  EXPECT_FALSE(TUrl::isCanonical("http://h"));
  EXPECT_FALSE(TUrl::isCanonical("pelinor:(root,id=20)http://h/x"));

  // A text the system refuses: empty from the first canonical request on, and never tried again.
  TUrl refused("x.com/a");
  EXPECT_STREQ((LPCSTR)refused.simpleUrlString(), "x.com/a");
  EXPECT_STREQ((LPCSTR)refused.simpleUrlString(true), "");
  // After the failed attempt the URL counts as canonical, so this answers S_FALSE and the text
  // stays empty. A new object with the same text shows the E_FAIL that the first attempt gives.
  EXPECT_EQ(refused.canonicalize(), S_FALSE);
  EXPECT_STREQ((LPCSTR)refused.simpleUrlString(true), "");
  TUrl again("x.com/a");
  EXPECT_EQ(again.canonicalize(), E_FAIL);
}

// All the comparisons use canonical forms, so case in the host and %20 against a blank do not
// matter, but case in the path does. equals also overlooks one trailing slash, though not two,
// while sameFile does not. With the second argument true the prefix must agree too, so id 1 and id
// 2 differ.
TEST(TUrl, EqualsAndSameFile) {
  struct Case {
    const char* a;
    const char* b;
    bool equals, equalsExtended, sameFile;
  } cases[] = {
      {"http://h/a", "http://h/a/", true, true, false},
      {"http://h/a/", "http://h/a", true, true, false},
      {"http://h/a//", "http://h/a", false, false, false},
      {"HTTP://H/a", "http://h/a", true, true, true},
      {"http://h/a%20b", "http://h/a b", true, true, true},
      {"http://h/A", "http://h/a", false, false, false},
      {"pelinor:(id=1)http://h/a", "pelinor:(id=2)http://h/a", true, false, true},
      {"pelinor:(id=1,root)http://h/a", "pelinor:(id=1)http://h/a/", true, false, false},
      {"pelinor:(id=1)http://h/a", "http://h/a", true, false, true},
      {"http://h/a", "http://h/b", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
    TUrl a(c.a), b(c.b);
    EXPECT_EQ(a.equals(b), c.equals);
    EXPECT_EQ(a.equals(c.b), c.equals);
    EXPECT_EQ(a.equals(b, true), c.equalsExtended);
    EXPECT_EQ(a.sameFile(b), c.sameFile);
    // A fresh URL from the same text serves as the reference, since the canonical forms made for
    // comparing must not be written back.
    EXPECT_STREQ((LPCSTR)a.simpleUrlString(), TUrl(c.a).simpleUrlString()) << "comparing changes neither side";
  }
}

// With true, a scheme nobody handles is answered as empty, while getProtocol still gives it.
// "javascript" passes the check as well.
TEST(TUrl, SchemeWithTheHandlerCheck) {
  TUrl known("http://h/"), unknown("x-none://h/"), script("javascript:go()");
  EXPECT_STREQ((LPCSTR)known.getScheme(true), "http");
  EXPECT_STREQ((LPCSTR)unknown.getScheme(true), "");
  EXPECT_STREQ((LPCSTR)unknown.getProtocol(), "x-none");
  EXPECT_STREQ((LPCSTR)script.getScheme(true), "javascript");
}

// The constructor with a base combines into the new object and leaves the base alone. "../" climbs
// out of "/a/", and the blank in the relative text is escaped, giving "/c%20d.htm".
TEST(TUrl, CombineUrl) {
  TUrl base("http://h/a/b.htm");
  TUrl combined(base, "../c d.htm");
  EXPECT_STREQ((LPCSTR)combined.simpleUrlString(), "http://h/c%20d.htm");
  EXPECT_STREQ((LPCSTR)combined.getFile(), "/c%20d.htm");
  EXPECT_STREQ((LPCSTR)base.getFile(), "/a/b.htm");

  TUrl cracked("HTTP://H/a/b.htm");
  // Asking for the host makes the object keep its parts. CombineUrl has to discard them, or
  // getHost would go on answering with the old host after the text has changed to "k".
  cracked.getHost();
  EXPECT_EQ(cracked.CombineUrl("//k/x.gif"), S_OK);
  EXPECT_STREQ((LPCSTR)cracked.getHost(), "k") << "the parts are the combined URL's";
  EXPECT_STREQ((LPCSTR)cracked.simpleUrlString(), "http://k/x.gif");

  TUrl script("javascript:go()");
  // A script URL cannot serve as a base. The failure empties the URL instead of leaving the old
  // text.
  EXPECT_NE(script.CombineUrl("a.htm"), S_OK);
  EXPECT_STREQ((LPCSTR)script.simpleUrlString(), "");
}

// For an internal URL the combination is left to the protocol of its scheme. Without one it fails
// and the text is emptied, as with any failed combination.
TEST(TUrl, CombiningAnInternalUrlGoesThroughItsProtocol) {
  TUrl internal("pelinor:(id=20,root)http://h/a/b.htm");
  EXPECT_NE(internal.CombineUrl("c.htm"), S_OK) << "no protocol information for the scheme yet";
  EXPECT_STREQ((LPCSTR)internal.simpleUrlString(), "");

  // From here on the scheme has its protocol. The base must be built again because the failed
  // attempt emptied the first URL.
  tomelo::test::TestPelinorProtocol protocol;
  TUrl base("pelinor:(id=20,root)http://h/a/b.htm");
  TUrl url(base, "../c.htm");
  EXPECT_STREQ((LPCSTR)url.extendedUrlString(), "pelinor:(id=20,root)http://h/c.htm");
  EXPECT_STREQ((LPCSTR)url.simpleUrlString(), "http://h/c.htm");
  // The prefix passes through the combination: id "20" is read back as 70, and the new inner URL
  // supplies the host.
  auto* info = static_cast<TPelinorUrlInfo*>(url.getExtendedInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getId(), 70);
  EXPECT_STREQ((LPCSTR)url.getHost(), "h");
}

}  // namespace
