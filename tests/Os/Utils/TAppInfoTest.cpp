// Application information: folders, the wizards' folders, the partner identity and the maker's Web addresses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/stat.h>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/Kernel.h"
#include "Resources/ProductInfo.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace {

// Checks the folders, partner identity and Web addresses that TAppInfo derives from preferences,
// registry values, resource packs and the branding object. A test sets those sources up first,
// then compares the answers with paths built here from the environment and the user name. Several
// tests ask a second TAppInfo object, which shows what is shared between objects and what is read
// anew.
std::string userRoot() {
  char name[256];
  DWORD size = sizeof name;
  GetUserName(name, &size);
  return std::string(std::getenv("XDG_DATA_HOME")) + "/Tomelo/Users/" + name;
}

// A path that does not exist and one that is a plain file both give false.
bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class AppInfoTest : public tomelo::test::PackTest {};

struct DatabasesCase {
  const char* name;
  const char* relativePath;
  const char* absolutePath;
  std::string expected;  // below the program folder when it does not start with "/"
};

class AppDataFolder : public AppInfoTest, public testing::WithParamInterface<DatabasesCase> {};

}  // namespace

TEST_P(AppDataFolder, FromTheDatabasesPreferences) {
  const DatabasesCase& c = GetParam();
  TPreferences databases("Databases");
  // A null column leaves its preference unset, which is not the same case as an empty text.
  if (c.relativePath) databases.SetString("RelativePath", CString(c.relativePath));
  if (c.absolutePath) databases.SetString("AbsolutePath", CString(c.absolutePath));
  std::string expected = c.expected;
  // The user's folder is filled in first; it begins with "/", so the next line does not put the
  // program folder before it.
  if (expected.empty()) expected = userRoot() + "/Application Data";
  if (expected[0] != '/') expected = tomelo::test::programFolder() + "/" + expected;
  // The answer is the parent of the databases folder: "/srv/Data/Databases" gives "/srv/Data".
  EXPECT_EQ(std::string(TAppInfo().GetOSUserAppDataPath()), expected);
  // The user's own folder stays the same whatever the databases preferences say.
  EXPECT_EQ(std::string(TAppInfo().GetOSUserDataPath()), userRoot());
}

// With both paths set the relative one wins: the last row expects "Data" below the program folder
// and not "/srv/Data".
INSTANTIATE_TEST_SUITE_P(
    Table, AppDataFolder,
    testing::Values(DatabasesCase{"Neither", nullptr, nullptr, ""},
                    DatabasesCase{"Absolute", nullptr, "/srv/Data/Databases", "/srv/Data"},
                    DatabasesCase{"Relative", "Data/Databases", nullptr, "Data"},
                    DatabasesCase{"RelativeFirst", "Data/Databases", "/srv/Data/Databases", "Data"}),
    [](const testing::TestParamInfo<DatabasesCase>& info) { return std::string(info.param.name); });

TEST_F(AppInfoTest, WizardFoldersAreMadeOneLevelDeepAndRemembered) {
  // The folder names, such as "Exports", are texts of this pack, so it must be in the chain before
  // the first path is asked for.
  TGlobalResource().AddLibrary(
      LoadLibraryEx(tomelo::test::utilsPack("UtilsEnu").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  TAppInfo app;
  const std::string user = userRoot();
  // The path is returned and stored even though the folder could not be made.
  EXPECT_EQ(std::string(app.GetDefaultExportPath()), user + "/Exports");
  EXPECT_FALSE(isFolder(user + "/Exports")) << "the user's folder does not exist yet";
  CString stored;
  EXPECT_EQ(TPreferences(TAppInfo::m_szRegKey).GetString(TAppInfo::m_szRegExportPath, stored), 0);
  EXPECT_EQ(std::string(stored), user + "/Exports");

  // Once the user's folder exists, a folder directly below it can be made.
  ASSERT_TRUE(tomelo::win32::CreateFolderTree(user));
  EXPECT_EQ(std::string(app.GetDefaultImportPath()), user + "/Imports");
  EXPECT_TRUE(isFolder(user + "/Imports"));
  // Has to be asked before the Documents folder is, since line by line that later call makes the
  // parent whose absence is tested here.
  EXPECT_EQ(std::string(app.GetDefaultNewImportedDocumentPath()), user + "/Documents/Imported");
  EXPECT_FALSE(isFolder(user + "/Documents/Imported")) << "its parent is not made";
  EXPECT_EQ(std::string(app.GetDefaultNewDocumentPath()), user + "/Documents");
  EXPECT_TRUE(isFolder(user + "/Documents"));

  // A stored path is taken as it is in place of the default, and its missing parent keeps it from
  // being made.
  TPreferences(TAppInfo::m_szRegKey).SetString(TAppInfo::m_szRegPhotoPath, CString("/nonexistent/Photos"));
  EXPECT_STREQ(app.GetSessionPhotoPath(), "/nonexistent/Photos");
  EXPECT_FALSE(isFolder("/nonexistent/Photos"));
  // The session's path goes before the stored one and is shared by all TAppInfo objects. It does
  // not overwrite the preference, so clearing it brings the stored path back.
  app.SetSessionPhotoPath(CString("/chosen"));
  EXPECT_STREQ(TAppInfo().GetSessionPhotoPath(), "/chosen");
  app.SetSessionPhotoPath(CString());
  EXPECT_STREQ(app.GetSessionPhotoPath(), "/nonexistent/Photos");
}

TEST_F(AppInfoTest, PartnerIdentityFromTheBrandingObject) {
  registerBranding();
  TRegKey user;
  ASSERT_EQ(user.Create(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData"), ERROR_SUCCESS);
  // The user's name comes from the registry, unlike the partner values, which need the branding
  // object registered above.
  user.SetValue("ann", "UserID");
  TAppInfo app;
  EXPECT_STREQ(app.GetAuthorSKU(), "Tomelo-2.0FR");
  EXPECT_STREQ(app.GetAuthorPartner(), TOMELO_MAKER_PARTNER);
  EXPECT_STREQ(app.GetRootAuthorPartner(), "Tome");
  EXPECT_STREQ(app.GetAuthorPublicPartner(), "");
  EXPECT_STREQ(app.GetAuthorPartnerDefaultRedirect(), TOMELO_HOME_PAGE);
  EXPECT_STREQ(app.GetAuthorUser(), "ann");
}

TEST_F(AppInfoTest, WithoutBrandingEveryParameterIsStillThere) {
  TAppInfo app;
  EXPECT_TRUE(app.GetAuthorPartner().IsEmpty());
  EXPECT_TRUE(app.GetAuthorUser().IsEmpty());
  const std::string query(app.BuildFullUrlParameters());
  // An unknown value leaves its parameter in place with nothing after the "=", so the order and
  // number of parameters stay fixed.
  std::regex form(
      "\\?Lang=[A-Z]*&Look=[^&]*&AuthorPartner=&AuthorUser=&AuthorSKU=&LocalZone=[^&# ]*&"
      "LocalTime=\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2}");
  EXPECT_TRUE(std::regex_match(query, form)) << query;
}

// Characters that have a meaning in a query become % and two hex digits: "&" is %26 and a blank
// %20. Slash, colon, hyphen and dot stay, so the local time remains readable. The two UTF-8 bytes
// of the accented letter are escaped one by one.
TEST_F(AppInfoTest, QueryValuesAreEscapedWhereTheyWouldBreakTheQuery) {
  struct Case {
    const char* value;
    const char* escaped;
  } cases[] = {
      {"a&b#c%d+e=f g", "a%26b%23c%25d%2Be%3Df%20g"},
      {"2024/05/01-12:00:00", "2024/05/01-12:00:00"},
      {"Tomelo-2.0FR", "Tomelo-2.0FR"},
      {"caf\xC3\xA9\t\x7F", "caf%C3%A9%09%7F"},
  };
  for (const Case& c : cases) EXPECT_STREQ(tomelo::EscapeQueryValue(CString(c.value)), c.escaped) << c.value;

  TRegKey user;
  ASSERT_EQ(user.Create(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData"), ERROR_SUCCESS);
  user.SetValue("ann&co #1", "UserID");
  // The closing "&" in the searched text shows that the value ends there and did not split into a
  // further parameter.
  EXPECT_NE(std::string(TAppInfo().BuildFullUrlParameters()).find("&AuthorUser=ann%26co%20%231&"),
            std::string::npos);
}

TEST_F(AppInfoTest, WebAddressIsTheMakersHostWithTheBlanksEncoded) {
  // Only the blank changes here; the slashes of the path are kept. An empty path gives the bare
  // host.
  EXPECT_EQ(std::string(TAppInfo().BuildTomeloWebUrl(CString("/help/a page.htm"))),
            std::string(TOMELO_WEB_HOST) + "/help/a%20page.htm");
  EXPECT_STREQ(TAppInfo().BuildTomeloWebUrl(CString()), TOMELO_WEB_HOST);
}

TEST_F(AppInfoTest, PhotoAddressOnlyWithTheNeutralPack) {
  // Without a neutral pack there is no address, so this is checked before useLanguages brings one
  // in.
  EXPECT_TRUE(TAppInfo().GetDefaultAppPhotoUrl().IsEmpty());
  useLanguages({"UtilsNeu"});
  // The empty catalogue was filled by the first construction; read the folder again.
  TLanguagesInfo().Clear();
  EXPECT_STREQ(TAppInfo().GetDefaultAppPhotoUrl(), "internal://neutral/1011");
}
