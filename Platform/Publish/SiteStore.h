// The publishing sites of the user: their keys in the registry, and their passwords kept apart from it.
//
// HKCU\Software\MicroSoft\WebPost\Sites\<name> holds "URL" (the posting URL, never with a user name or
// password in it), "Provider" (the class of its provider), "UserName", and "ClearTextPassword" (1 once
// the user agreed to send the password unencrypted to this site). The password goes to the desktop's
// secret store when a Secret Service answers, else to a file of its own beside registry.db with mode
// 0600; "PasswordKept" tells which.
#pragma once
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::publish {

inline constexpr char kSitesKey[] = "Software\\MicroSoft\\WebPost\\Sites";

struct Site {
  std::string name;  // as the registry spells it
  std::string url;
  std::string provider;
  std::string user;
  bool clearTextAgreed = false;
};

// Where a password went.
enum class PasswordKeeper { None, SecretService, File };

// S_OK, HRESULT_FROM_WIN32(ERROR_INVALID_NAME) for an empty name or one holding "\" or a control
// character, ERROR_FILENAME_EXCED_RANGE beyond kWebPostMaxSiteName.
HRESULT CheckSiteName(const std::string& name);

// A new site; a user name and password written into the URL move into the site's fields (the
// arguments, when not empty, win). ERROR_ALREADY_EXISTS for a name in use; the URL's codes of
// ParseSiteUrl.
HRESULT CreateSite(const std::string& name, const std::string& url, const std::string& provider,
                   const std::string& user, const std::string& password, PasswordKeeper& kept);
HRESULT DeleteSite(const std::string& name);
HRESULT SiteExists(const std::string& name, bool& exists);
// ERROR_FILE_NOT_FOUND for a site the registry does not hold.
HRESULT ReadSite(const std::string& name, Site& out);
std::vector<Site> ListSites();
HRESULT AgreeClearText(const std::string& name);

// The site's password, empty when it has none.
std::string SitePassword(const std::string& name);

// Forgets the password (on deletion); the file is rewritten without it.
void ErasePassword(const std::string& name);

// The file that keeps passwords when no Secret Service answers.
std::string PasswordFilePath();

}  // namespace tomelo::publish
