// Addresses of uploads: names percent-encoded, dot segments and other servers refused, user information taken
// out of a site's URL; and libcurl's results as publishing codes.
#include <gtest/gtest.h>

#include "Platform/Publish/PublishErrors.h"
#include "Platform/Publish/PublishUrl.h"
#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {
namespace {

TEST(PublishAddresses, SiteUrlsLoseTheirUserInformationAndKeepTheirEscapes) {
  SiteAddress site;
  ASSERT_EQ(ParseSiteUrl("FTP://u%40x:p%3Aw@Example.ORG:21/web%20root", site), S_OK);
  EXPECT_EQ(site.text(), "ftp://example.org/web%20root/");
  EXPECT_EQ(site.user, "u@x");
  EXPECT_EQ(site.password, "p:w");
  EXPECT_EQ(site.segments, std::vector<std::string>{"web root"});
  EXPECT_EQ(ParseSiteUrl("gopher://example.org/", site), WEBPOST_E_UNRECOGNIZED_SCHEME);
  EXPECT_EQ(ParseSiteUrl("http:///nohost", site), WEBPOST_E_INVALID_URL);
  EXPECT_EQ(ParseSiteUrl("http://example.org/a/%2e%2e/b", site), WEBPOST_E_INVALID_URL);
  EXPECT_EQ(ParseSiteUrl("http://example.org/" + std::string(3000, 'a'), site),
            HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(WithoutUserInfo("ftp://u:secret@host/x@y"), "ftp://host/x@y");
}

TEST(PublishAddresses, NamesBelowTheSiteAreEncodedWhole) {
  SiteAddress site;
  ASSERT_EQ(ParseSiteUrl("http://127.0.0.1:8080/dav%20books/", site), S_OK);
  struct Case {
    const char* url;
    HRESULT result;
    const char* target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/dav%20books/a b#c?d%e.htm", S_OK, "http://127.0.0.1:8080/dav%20books/a%20b%23c%3Fd%25e.htm"},
      {"http://127.0.0.1:8080/dav%20books/img/", S_OK, "http://127.0.0.1:8080/dav%20books/img/"},
      {"http://127.0.0.1:8080/dav%20books", S_OK, "http://127.0.0.1:8080/dav%20books/"},
      {"HTTP://user:pw@127.0.0.1:8080/dav%20books/x", S_OK, "http://127.0.0.1:8080/dav%20books/x"},
      {"http://127.0.0.1:8080/other/\xC3\xA9.htm", S_OK, "http://127.0.0.1:8080/other/%C3%A9.htm"},
      {"http://127.0.0.1:8080/dav%20books/../x", WEBPOST_E_INVALID_URL, ""},
      {"http://127.0.0.1:8080/dav%20books/a/./x", WEBPOST_E_INVALID_URL, ""},
      {"http://127.0.0.1:8080/dav%20books/a//x", WEBPOST_E_INVALID_URL, ""},
      {"http://127.0.0.1:8080/dav%20books/a\r\nb", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), ""},
      {"http://127.0.0.2:8080/dav%20books/x", WEBPOST_E_OTHER_SERVER, ""},
      {"https://127.0.0.1:8080/dav%20books/x", WEBPOST_E_OTHER_SERVER, ""},
      {"http://127.0.0.1/dav%20books/x", WEBPOST_E_OTHER_SERVER, ""},
      {"no scheme", WEBPOST_E_INVALID_URL, ""},
  };
  for (const Case& c : cases) {
    PostTarget target;
    EXPECT_EQ(TargetOf(site, c.url, target), c.result) << c.url;
    if (c.result == S_OK) EXPECT_EQ(target.url, c.target);
  }
}

TEST(PublishErrors, CurlResultsBecomeTheCodesTheUploadWorkerActsOn) {
  struct Case {
    CURLcode result;
    long response;
    bool ftp;
    HRESULT code;
  };
  const Case cases[] = {
      {CURLE_OK, 201, false, S_OK},
      {CURLE_OK, 207, false, S_OK},
      {CURLE_OK, 401, false, WEBPOST_E_LOGIN_FAILURE},
      {CURLE_OK, 404, false, HRESULT(0x80190194)},
      {CURLE_OK, 507, false, HRESULT(0x801901FB)},
      {CURLE_SEND_ERROR, 0, false, WEBPOST_E_CONNECTION_RESET},
      {CURLE_RECV_ERROR, 0, true, WEBPOST_E_CONNECTION_RESET},
      {CURLE_GOT_NOTHING, 0, false, WEBPOST_E_CONNECTION_ABORTED},
      {CURLE_PARTIAL_FILE, 0, true, WEBPOST_E_CONNECTION_ABORTED},
      {CURLE_ABORTED_BY_CALLBACK, 0, false, WEBPOST_E_CANCELLED},
      {CURLE_LOGIN_DENIED, 530, true, WEBPOST_E_LOGIN_FAILURE},
      {CURLE_UPLOAD_FAILED, 553, true, HRESULT(0x801A0229)},
      {CURLE_PEER_FAILED_VERIFICATION, 0, false, WEBPOST_E_CERTIFICATE},
      {CURLE_COULDNT_CONNECT, 0, false, WEBPOST_E_CANNOT_CONNECT},
      {CURLE_OPERATION_TIMEDOUT, 0, false, WEBPOST_E_TIMEOUT},
  };
  for (const Case& c : cases) EXPECT_EQ(FromCurl(c.result, c.response, c.ftp), c.code) << c.result << " " << c.response;
  EXPECT_EQ(ErrorText(HRESULT(0x801901FB)), "The Web server answered HTTP status 507 (Insufficient Storage).");
  EXPECT_EQ(ErrorText(HRESULT(0x801A0229)), "The FTP server refused the request (reply 553).");
}

}  // namespace
}  // namespace tomelo::publish
