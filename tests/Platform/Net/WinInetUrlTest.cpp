// WinINet's URL functions and the shell's address translation: cracking, creating, canonicalising, combining.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Net/TranslateUrl.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Text.h"

namespace {

// Checks how URLs are split into parts, put together, canonicalised and combined, and how typed
// addresses gain a protocol. Parts holds one split URL as plain strings, both as the expected
// value in tables and as what crack() fills in. The helpers crack(), canonical() and create() wrap
// one call each with a fixed buffer and turn a failure into an error code or a marker text, so
// that the tables can compare plain values. Sizes go in as capacity and come out as length, and
// the helpers check this on success. GetLastError is read straight after a failed call, before
// another call can change it.
struct Parts {
  std::string scheme, host, user, password, path, extra;
  int number = 0;
  int port = 0;
};

// Cracks with buffers for every part; the error code when it fails.
DWORD crack(const std::string& url, Parts& p, DWORD flags = 0) {
  char b[6][256];
  URL_COMPONENTSA uc{};
  uc.dwStructSize = sizeof uc;
  // The order here must match the order of the string fields in Parts, since the buffers are
  // copied across by position.
  LPSTR* ptrs[6] = {&uc.lpszScheme, &uc.lpszHostName, &uc.lpszUserName, &uc.lpszPassword, &uc.lpszUrlPath, &uc.lpszExtraInfo};
  DWORD* lens[6] = {&uc.dwSchemeLength, &uc.dwHostNameLength, &uc.dwUserNameLength, &uc.dwPasswordLength, &uc.dwUrlPathLength, &uc.dwExtraInfoLength};
  // A pointer with a length asks for a copy in that buffer, the length being its capacity.
  for (int i = 0; i < 6; ++i) *ptrs[i] = b[i], *lens[i] = sizeof b[i];
  if (!InternetCrackUrlA(url.c_str(), 0, flags, &uc)) return GetLastError();
  // The strings are read up to their terminators and the buffers start uninitialised, so this
  // relies on an absent part being written as an empty string.
  p = {b[0], b[1], b[2], b[3], b[4], b[5], uc.nScheme, uc.nPort};
  return 0;
}

std::string canonical(const std::string& url, DWORD flags, DWORD* error = nullptr) {
  char buffer[512];
  DWORD size = sizeof buffer;
  if (!InternetCanonicalizeUrlA(url.c_str(), buffer, &size, flags)) {
    if (error) *error = GetLastError();
    return "<fail>";
  }
  EXPECT_EQ(size, std::strlen(buffer));
  return buffer;
}

TEST(InternetCrackUrl, SplitsThePartsOfEachForm) {
  struct Case {
    const char* url;
    Parts want;
  } cases[] = {
      {"http://user:pw@Host.com:8080/a/b.htm?x=1#f", {"http", "Host.com", "user", "pw", "/a/b.htm", "?x=1#f", INTERNET_SCHEME_HTTP, 8080}},
      {"ftp://a/b.htm", {"ftp", "a", "", "", "/b.htm", "", INTERNET_SCHEME_FTP, 21}},
      {"https://h", {"https", "h", "", "", "", "", INTERNET_SCHEME_HTTPS, 443}},
      {"http://h/#top", {"http", "h", "", "", "/", "#top", INTERNET_SCHEME_HTTP, 80}},
      {"http://[::1]:81/x", {"http", "[::1]", "", "", "/x", "", INTERNET_SCHEME_HTTP, 81}},
      {"http://h:/x", {"http", "h", "", "", "/x", "", INTERNET_SCHEME_HTTP, 80}},
      {"file:///home/a/b.htm", {"file", "", "", "", "/home/a/b.htm", "", INTERNET_SCHEME_FILE, 0}},
      {"file:/home/a", {"file", "", "", "", "/home/a", "", INTERNET_SCHEME_FILE, 0}},
      {"file://c:/a.htm", {"file", "", "", "", "c:/a.htm", "", INTERNET_SCHEME_FILE, 0}},
      {"x-own://h/p?q", {"x-own", "h", "", "", "/p", "?q", INTERNET_SCHEME_UNKNOWN, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Parts p;
    ASSERT_EQ(crack(c.url, p), 0u);
    EXPECT_EQ(p.scheme, c.want.scheme);
    EXPECT_EQ(p.host, c.want.host);
    EXPECT_EQ(p.user, c.want.user);
    EXPECT_EQ(p.password, c.want.password);
    EXPECT_EQ(p.path, c.want.path);
    EXPECT_EQ(p.extra, c.want.extra);
    EXPECT_EQ(p.number, c.want.number);
    EXPECT_EQ(p.port, c.want.port);
  }
}

// Two kinds of refusal are kept apart: text whose scheme cannot be split into host and path, and a
// known scheme with a malformed host or port. Port 99999 is in the second group because a port has
// 16 bits and ends at 65535.
TEST(InternetCrackUrl, RefusesWhatHasNoHostAndPathForm) {
  struct Case {
    const char* url;
    DWORD error;
  } cases[] = {
      {"javascript:go()", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"mailto:a@b", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"res://m.dll/a/b", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"res:///opt/t/S.plr/23/1", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"www.x.com", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"c:/a/b.htm", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"http://h:99999/", ERROR_INTERNET_INVALID_URL},
      {"http://h:8a/", ERROR_INTERNET_INVALID_URL},
      {"http://[::1/", ERROR_INTERNET_INVALID_URL},
  };
  for (const Case& c : cases) {
    Parts p;
    EXPECT_EQ(crack(c.url, p), c.error) << c.url;
  }
}

TEST(InternetCrackUrl, PointersIntoTheTextAndPathWithExtraWhenExtraIsNotAsked) {
  const char* url = "http://h.org/a/b.htm?x#y";
  URL_COMPONENTSA uc{};
  uc.dwStructSize = sizeof uc;
  // A null pointer with a length other than zero asks for a pointer into the caller's text, with
  // no copy made. The value 1 is just a mark that the part is wanted.
  uc.dwHostNameLength = uc.dwUrlPathLength = 1;
  uc.dwUserNameLength = 1;
  ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &uc));
  EXPECT_EQ(uc.lpszHostName, url + 7);
  EXPECT_EQ(uc.dwHostNameLength, 5u);
  // The part is not terminated where it ends, so it must be read with its length. The extra part
  // was not asked for, so the path runs on to the end of the text.
  EXPECT_EQ(std::string(uc.lpszUrlPath, uc.dwUrlPathLength), "/a/b.htm?x#y");
  // Asked for but absent from the URL: the pointer is null and the mark of 1 has become 0.
  EXPECT_EQ(uc.lpszUserName, nullptr);
  EXPECT_EQ(uc.dwUserNameLength, 0u);
  EXPECT_EQ(uc.lpszScheme, nullptr);  // not asked for

  // A length limits the text; decoding needs buffers.
  uc = URL_COMPONENTSA{};
  uc.dwStructSize = sizeof uc;
  uc.dwUrlPathLength = 1;
  ASSERT_TRUE(InternetCrackUrlA(url, 14, 0, &uc));
  EXPECT_EQ(std::string(uc.lpszUrlPath, uc.dwUrlPathLength), "/a");
  // Back to asking for a pointer, as the length left by the last call is still not zero. Decoded
  // text differs from the source, so no pointer into the source could show it.
  uc.lpszUrlPath = nullptr;
  EXPECT_FALSE(InternetCrackUrlA(url, 0, ICU_DECODE, &uc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A structure size that does not match is refused, which is why dwStructSize is set before each
  // call.
  uc.dwStructSize = 60;
  EXPECT_FALSE(InternetCrackUrlA(url, 0, 0, &uc));
}

TEST(InternetCrackUrl, DecodesIntoBuffersAndReportsTheSizeNeeded) {
  Parts p;
  ASSERT_EQ(crack("http://h/a%20b%zz", p, ICU_DECODE), 0u);
  // "%20" is decoded, but "%zz" is not a hexadecimal escape and stays as it is.
  EXPECT_EQ(p.path, "/a b%zz");

  char small[4];
  URL_COMPONENTSA uc{};
  uc.dwStructSize = sizeof uc;
  uc.lpszUrlPath = small;
  uc.dwUrlPathLength = sizeof small;
  EXPECT_FALSE(InternetCrackUrlA("http://h/abcd", 0, 0, &uc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // "/abcd" has five characters, and the size needed includes the terminator.
  EXPECT_EQ(uc.dwUrlPathLength, 6u);
}

// Leaves the lengths at zero, which makes InternetCreateUrlA read the strings up to their
// terminators. The structure only borrows the pointers, so the strings must outlive it; the
// literals passed here do. The casts are needed because the fields are not const.
URL_COMPONENTSA parts(const char* scheme, const char* host, int port, const char* path, const char* extra = nullptr) {
  URL_COMPONENTSA uc{};
  uc.dwStructSize = sizeof uc;
  uc.lpszScheme = const_cast<LPSTR>(scheme);
  uc.lpszHostName = const_cast<LPSTR>(host);
  uc.nPort = static_cast<INTERNET_PORT>(port);
  uc.lpszUrlPath = const_cast<LPSTR>(path);
  uc.lpszExtraInfo = const_cast<LPSTR>(extra);
  return uc;
}

std::string create(URL_COMPONENTSA uc, DWORD flags = 0) {
  char buffer[256];
  DWORD size = sizeof buffer;
  // The error number goes into the text, so a comparison can check which failure it was.
  if (!InternetCreateUrlA(&uc, flags, buffer, &size)) return "<fail " + std::to_string(GetLastError()) + ">";
  EXPECT_EQ(size, std::strlen(buffer));
  return buffer;
}

// A port that is the scheme's default is left out, as with 21 for ftp and 443 for https, while
// 8080 for http is written. A path without a leading slash gets one after a host: "a.htm" becomes
// "/a.htm". With neither a scheme text nor a number, http is used.
TEST(InternetCreateUrl, ComposesEachForm) {
  struct Case {
    URL_COMPONENTSA uc;
    DWORD flags;
    const char* want;
  } cases[] = {
      {parts("ftp", "h", 21, "/a"), 0, "ftp://h/a"},
      {parts("http", "h", 8080, "a.htm", "?q=1"), 0, "http://h:8080/a.htm?q=1"},
      {parts("https", "h", 443, "/"), 0, "https://h/"},
      {parts("file", "", 0, "/home/a/b.htm"), 0, "file:///home/a/b.htm"},
      {parts("file", "", 0, "c:/a.htm"), 0, "file://c:/a.htm"},
      {parts("res", "", 0, "/opt/t/S.plr", "/23/10015"), 0, "res:///opt/t/S.plr/23/10015"},
      {parts("res", "", 0, "m.dll", "/a/b"), 0, "res://m.dll/a/b"},
      {parts("javascript", "", 0, "go()"), 0, "javascript:go()"},
      {parts("http", "h", 80, "/a b"), ICU_ESCAPE, "http://h/a%20b"},
      {parts(nullptr, "h", 0, "/x"), 0, "http://h/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(create(c.uc, c.flags), c.want);

  URL_COMPONENTSA withUser = parts("ftp", "h", 2121, "/f");
  withUser.lpszUserName = const_cast<LPSTR>("ann");
  withUser.lpszPassword = const_cast<LPSTR>("pw");
  EXPECT_EQ(create(withUser), "ftp://ann:pw@h:2121/f");
  // Without a scheme text the number chooses the scheme, and the unknown number has no name to
  // write.
  URL_COMPONENTSA byNumber = parts(nullptr, "h", 0, "/x");
  byNumber.nScheme = INTERNET_SCHEME_FTP;
  EXPECT_EQ(create(byNumber), "ftp://h/x");
  byNumber.nScheme = INTERNET_SCHEME_UNKNOWN;
  EXPECT_EQ(create(byNumber), "<fail " + std::to_string(ERROR_INTERNET_UNRECOGNIZED_SCHEME) + ">");
}

TEST(InternetCreateUrl, AsksForTheSizeNeededAndRoundTripsCrackedParts) {
  URL_COMPONENTSA uc = parts("http", "h", 80, "/abc");
  DWORD size = 5;
  char small[5];
  EXPECT_FALSE(InternetCreateUrlA(&uc, 0, small, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 13u);  // "http://h/abc" and the terminator
  // No buffer and a size of zero is the way to ask for the size alone.
  size = 0;
  EXPECT_FALSE(InternetCreateUrlA(&uc, 0, nullptr, &size));
  EXPECT_EQ(size, 13u);

  for (const char* url : {"http://user:pw@host.com:8080/a/b.htm?x=1#f", "ftp://a/b.htm", "file:///home/a/b.htm",
                          "file://c:/a.htm", "https://h/"}) {
    URL_COMPONENTSA c{};
    c.dwStructSize = sizeof c;
    c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = c.dwUrlPathLength =
        c.dwExtraInfoLength = 1;
    ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &c)) << url;
    EXPECT_EQ(create(c), url);
  }
}

// The rows pair up to show one flag at a time. ICU_BROWSER_MODE keeps the query and fragment as
// they are, so "?q=%20" survives decoding with it and becomes "?q= " without it. A lone percent
// sign is encoded only under ICU_ENCODE_PERCENT.
TEST(InternetCanonicalizeUrl, FlagsTable) {
  const DWORD kDefault = ICU_NO_ENCODE | ICU_DECODE | ICU_BROWSER_MODE;
  struct Case {
    const char* url;
    DWORD flags;
    const char* want;
  } cases[] = {
      {"HTTP://WWW.X.COM", 0, "http://www.x.com/"},
      {"http://Ann@H.Org/A/B.htm", 0, "http://Ann@h.org/A/B.htm"},
      {"http://a/b/../c/./d.htm", 0, "http://a/c/d.htm"},
      {"http://a/b/../../../c", 0, "http://a/c"},
      {"http://a/b/../c", ICU_NO_META, "http://a/b/../c"},
      {"http://a/b c.htm", 0, "http://a/b%20c.htm"},
      {"http://a/<\"x\">", 0, "http://a/%3C%22x%22%3E"},
      {"http://a/x y?z w", ICU_ENCODE_SPACES_ONLY, "http://a/x%20y?z%20w"},
      {"http://a/100%", 0, "http://a/100%"},
      {"http://a/100%", ICU_ENCODE_PERCENT, "http://a/100%25"},
      {"http://a/b%20c.htm?q=%20#%41", kDefault, "http://a/b c.htm?q=%20#%41"},
      {"http://a/b%20c.htm?q=%20", ICU_DECODE | ICU_NO_ENCODE, "http://a/b c.htm?q= "},
      {"http://a/?q ", ICU_BROWSER_MODE | ICU_NO_ENCODE, "http://a/?q "},
      {"  http://a/b  ", 0, "http://a/b"},
      {"file:///home/a/b.htm", kDefault, "file:///home/a/b.htm"},
      {"FILE:///Home/A%20b.htm", kDefault, "file:///Home/A b.htm"},
      {"res:///opt/t/S.plr/23/10015", kDefault, "res:///opt/t/S.plr/23/10015"},
      {"javascript:go(%22x%22)", kDefault, "javascript:go(\"x\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical(c.url, c.flags), c.want) << c.url;

  // A drive letter or a rooted path is not taken for a scheme.
  for (const char* refused : {"", "no scheme at all", "c:/a.htm", "/home/a"}) {
    DWORD error = 0;
    EXPECT_EQ(canonical(refused, kDefault, &error), "<fail>") << refused;
    EXPECT_EQ(error, DWORD(ERROR_INTERNET_INVALID_URL));
  }
  char small[4];
  DWORD size = sizeof small;
  EXPECT_FALSE(InternetCanonicalizeUrlA("http://a/b", small, &size, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Ten characters and the terminator.
  EXPECT_EQ(size, 11u);
}

// The base has a parameter and a query to show what each form keeps: "?y" keeps "d;p" and replaces
// the query, "#s" keeps the query too, and "g" replaces the last segment whole. Surplus ".." steps
// stop at the root, and an empty relative part gives the base itself.
TEST(InternetCombineUrl, ResolvesAgainstTheBase) {
  const char* base = "http://a/b/c/d;p?q";
  struct Case {
    const char* relative;
    const char* want;
  } cases[] = {
      {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},     {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},            {"//g", "http://g/"},          {"?y", "http://a/b/c/d;p?y"},
      {"#s", "http://a/b/c/d;p?q#s"},  {"../g", "http://a/b/g"},      {"../../../g", "http://a/g"},
      {"g h", "http://a/b/c/g%20h"},   {"ftp://x/y", "ftp://x/y"},    {"", "http://a/b/c/d;p?q"},
  };
  for (const Case& c : cases) {
    char buffer[256];
    DWORD size = sizeof buffer;
    ASSERT_TRUE(InternetCombineUrlA(base, c.relative, buffer, &size, 0)) << c.relative;
    EXPECT_STREQ(buffer, c.want) << c.relative;
  }
  char buffer[256];
  DWORD size = sizeof buffer;
  EXPECT_FALSE(InternetCombineUrlA("javascript:go()", "a.htm", buffer, &size, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_URL));
}

TEST(TranslateURL, GuessesOrDefaultsTheProtocol) {
  const DWORD kGuess = TRANSLATEURL_FL_GUESS_PROTOCOL, kDefault = TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL;
  struct Case {
    const char* text;
    DWORD flags;
    HRESULT hr;
    const char* want;
  } cases[] = {
      {"www.x.com/a", kGuess, S_OK, "http://www.x.com/a"},
      {"WWW.X.COM", kGuess, S_OK, "http://WWW.X.COM"},
      {"ftp.x.com", kGuess, S_OK, "ftp://ftp.x.com"},
      {"  www.x.com ", kGuess, S_OK, "http://www.x.com"},
      {"x.com", kGuess, S_FALSE, nullptr},
      {"www.", kGuess, S_FALSE, nullptr},
      {"x.com", kDefault, S_OK, "http://x.com"},
      {"ftp.x.com", kDefault, S_OK, "http://ftp.x.com"},
      {"ftp.x.com", kGuess | kDefault, S_OK, "ftp://ftp.x.com"},
      {"http://www.x.com", kGuess | kDefault, S_FALSE, nullptr},
      {"file:///home/a", kGuess | kDefault, S_FALSE, nullptr},
      {"", kGuess | kDefault, S_FALSE, nullptr},
      {"www.x.com", 4, E_FLAGS, nullptr},
  };
  for (const Case& c : cases) {
    // A pointer that is neither null nor usable, so the null expected on failure must have been
    // written by the call.
    LPSTR out = reinterpret_cast<LPSTR>(1);
    EXPECT_EQ(TranslateURLA(c.text, c.flags, &out), c.hr) << c.text;
    if (c.want) {
      ASSERT_NE(out, nullptr);
      EXPECT_STREQ(out, c.want);
      // The translated text belongs to the caller and is released with LocalFree.
      LocalFree(out);
    } else {
      EXPECT_EQ(out, nullptr) << c.text;
    }
  }
  EXPECT_EQ(TranslateURLA("www.x", kGuess, nullptr), E_POINTER);
}

}  // namespace
