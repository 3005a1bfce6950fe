// Publisher failure codes to string ids, and the preferences of publishing profiles.
#include <gtest/gtest.h>

#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Mfc/WinApp.h"

// Checks two helpers of web publishing: the mapping of failure codes to string ids, and profile
// values written through TPreferences into the registry. The profile test reads each value first
// with TRegKey, past the cache, and then through the profile class after a purge, so both the
// place and the reading back are covered.
TEST(WebPublisherHelpers, CodesToStringIds) {
  struct Case {
    DWORD code;
    HRESULT result;
    UINT id;
  } cases[] = {
      {1798000, S_OK, 200}, {1798001, S_OK, 201}, {1798002, S_OK, 202}, {1798003, S_OK, 203},
      {1798004, S_OK, 204}, {1798005, S_OK, 205}, {1798006, S_OK, 206}, {1798007, S_OK, 259},
      {1798008, S_OK, 260}, {1798009, S_OK, 261}, {1798010, S_OK, 262}, {1797999, S_FALSE, 0},
      {1798011, S_FALSE, 0}, {0, S_FALSE, 0},       {0x80004005, S_FALSE, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so an unknown code has to set the id to 0 itself, not
    // just leave it alone.
    UINT id = 77;
    EXPECT_EQ(TWebPublisherHelpers::getStringResIdFromTomeloErrorCode(c.code, id), c.result) << c.code;
    EXPECT_EQ(id, c.id) << c.code;
  }
}

TEST(WebPublisherProfiles, ValuesLiveInTheProfileSections) {
  // The registry key and the application name each add a path segment, hence
  // "Software\\Tomelo\\Tomelo" below.
  CWinApp app("Tomelo");
  app.SetRegistryKey("Tomelo");
  EXPECT_EQ(TWebPublisherProfileExtension::SetLastUsedWebPublisherProfileName("My site"), 0);
  TWebPublisherProfileExtension site("My site"), other("Other");
  EXPECT_EQ(site.SetBrowsingBaseUrl("http://example.org/books/"), 0);

  TRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\WebPublisher\\Profiles", KEY_READ), ERROR_SUCCESS);
  CString text;
  EXPECT_EQ(key.QueryValue(text, "LastUsedProfileName"), ERROR_SUCCESS);
  EXPECT_STREQ(text, "My site");
  key.Close();
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\WebPublisher\\Profiles\\My site", KEY_READ),
            ERROR_SUCCESS);
  EXPECT_EQ(key.QueryValue(text, "BrowsingBaseUrl"), ERROR_SUCCESS);
  EXPECT_STREQ(text, "http://example.org/books/");
  key.Close();

  TPreferences::Purge();  // read back from the registry, not the cache
  EXPECT_EQ(TWebPublisherProfileExtension::GetLastUsedWebPublisherProfileName(text), 0);
  EXPECT_STREQ(text, "My site");
  EXPECT_EQ(site.GetBrowsingBaseUrl(text), 0);
  EXPECT_STREQ(text, "http://example.org/books/");
  // 1 reports a value that is not there; "Other" never had a base URL.
  EXPECT_EQ(other.GetBrowsingBaseUrl(text), 1);

  // The copy names the same profile, so removing through it takes the values away from "site" as
  // well.
  TWebPublisherProfileExtension copy = site;
  EXPECT_EQ(copy.Remove(), 0);
  EXPECT_EQ(site.GetBrowsingBaseUrl(text), 1);
  EXPECT_EQ(other.Remove(), 0);  // nothing to remove: still 0
  TPreferences::Purge();
}
