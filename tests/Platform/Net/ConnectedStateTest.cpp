// Connected state, the user's offline mode, and the security URL and comparison of the URL helpers.
#include <gtest/gtest.h>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/UrlMon.h"
#include "Platform/Net/WinInet.h"
#include "Platform/Win32/LastError.h"

namespace {

// Checks the offline mode kept behind the connected-state option, then how security URLs are cut
// and URLs compared. The function lan stands in for the machine's network and reports a LAN
// connection, so results do not depend on the host. The state and setState helpers read and write
// the mode through the option calls. Both the source and the mode outlast a single call, so the
// first test puts them back at its end.
BOOL lan(LPDWORD flags) {
  *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

// A failed query is recorded by EXPECT and leaves the zeroed value, which matches neither state
// the tests compare with.
DWORD state() {
  INTERNET_CONNECTED_INFO info{};
  DWORD size = sizeof info;
  EXPECT_TRUE(InternetQueryOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, &size));
  return info.dwConnectedState;
}

// The null handle addresses the process-wide option, not one session.
bool setState(DWORD connected) {
  INTERNET_CONNECTED_INFO info{connected, 0};
  return InternetSetOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, sizeof info);
}

TEST(ConnectedState, TheOfflineModeIsKeptAndReportedBesideTheConnection) {
  tomelo::net::SetConnectedStateSource(&lan);
  EXPECT_EQ(state(), DWORD(INTERNET_STATE_CONNECTED)) << "online unless the user chose otherwise";
  ASSERT_TRUE(setState(INTERNET_STATE_DISCONNECTED_BY_USER));
  EXPECT_EQ(state(), DWORD(INTERNET_STATE_DISCONNECTED_BY_USER));
  DWORD flags = 0;
  EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
  // Offline is added to what the source reports and does not replace it: the LAN flag stays.
  EXPECT_EQ(flags, DWORD(INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_OFFLINE));
  ASSERT_TRUE(setState(INTERNET_STATE_CONNECTED));
  EXPECT_EQ(state(), DWORD(INTERNET_STATE_CONNECTED));
  InternetGetConnectedState(&flags, 0);
  EXPECT_EQ(flags, DWORD(INTERNET_CONNECTION_LAN));
  tomelo::net::SetConnectedStateSource(nullptr);
}

TEST(ConnectedState, OtherOptionsAndShortBuffersAreRefused) {
  INTERNET_CONNECTED_INFO info{};
  // One byte too few: the call must refuse and write the size it needs back into the variable.
  DWORD size = sizeof info - 1;
  EXPECT_FALSE(InternetQueryOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, sizeof info);
  // With a buffer of full size, the next refusal can only be due to the option number.
  size = sizeof info;
  EXPECT_FALSE(InternetQueryOption(nullptr, 51, &info, &size));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_OPTION));
  EXPECT_FALSE(InternetSetOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, &info, sizeof info - 1));
  EXPECT_FALSE(setState(0)) << "neither connected nor disconnected by the user";
}

// Cutting needs both the flag and a host. The first address keeps its port and loses path and
// query; the file address has an empty host and comes back whole even with the flag.
TEST(SecurityUrl, AUrlWithAHostIsCutToItsOriginOnlyWhenAsked) {
  struct Case {
    const char* url;
    PSUACTION action;
    const char* security;  // null: INET_E_INVALID_URL
  } cases[] = {
      {"http://h.example:8080/a/b.htm?q", PSU_SECURITY_URL_ONLY, "http://h.example:8080/"},
      {"http://h.example/a/b.htm", PSU_DEFAULT, "http://h.example/a/b.htm"},
      {"file:///home/a.htm", PSU_SECURITY_URL_ONLY, "file:///home/a.htm"},
      {"no scheme", PSU_DEFAULT, nullptr},
  };
  for (const Case& c : cases) {
    LPWSTR out = nullptr;
    HRESULT hr = CoInternetGetSecurityUrl(tomelo::com::toUtf16(c.url).c_str(), &out, c.action, 0);
    if (!c.security) {
      EXPECT_EQ(hr, INET_E_INVALID_URL) << c.url;
      continue;
    }
    ASSERT_EQ(hr, S_OK) << c.url;
    EXPECT_EQ(tomelo::com::toUtf8(out), c.security);
    // The string comes from COM's task allocator and is the caller's to free.
    CoTaskMemFree(out);
  }
  EXPECT_EQ(CoInternetCompareUrl(u"http://h.example/", u"http://h.example/", 0), S_OK);
  // S_FALSE is a success code too, so unequal addresses show only when the exact value is
  // compared.
  EXPECT_EQ(CoInternetCompareUrl(u"http://h.example/", u"http://h.example/a", 0), S_FALSE);
}

}  // namespace
