// The publishing sites of the user: registry keys, URL checks, and passwords in the secret store or their own file.
#include "Platform/Publish/SiteStore.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Platform/Publish/PublishUrl.h"
#include "Platform/Publish/WebPost.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/RegistryStore.h"

namespace tomelo::publish {
namespace {

// Keeps each site as a registry key under kSitesKey, with its password held elsewhere. CreateSite
// checks the input, writes the key's values and hands the password to the secret store or, failing
// that, to the password file; the value "PasswordKept" records which. SitePassword and
// ErasePassword read that value to find the password again, so the key has to exist while they
// run. Access to the password file goes through one lock in this process, and both keepers file
// passwords under the lowered site name.
constexpr char kSecretService[] = "Secret Service";
// The two texts are stored as "PasswordKept" and compared on reading; with a changed text,
// passwords already kept would no longer be found.
constexpr char kFile[] = "file";

std::string lowerName(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string siteKey(const std::string& name) { return std::string(kSitesKey) + "\\" + name; }

// Owns one registry handle and closes it on leaving the scope. Call open or create once per
// object: a second call would overwrite key_ without closing the first handle.
class Key {
 public:
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  LONG open(const std::string& path, REGSAM access) { return RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, access, &key_); }
  LONG create(const std::string& path) {
    return RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  std::string text(const char* value) const {
    char data[kWebPostMaxUrl + 2] = {};
    // The last byte is withheld from the query and stays zero. A failed query, or a value that is
    // not text, reads as an empty string, so callers cannot tell it from an empty value.
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueEx(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return std::string();
    // Registry text may be stored with or without its final zero; strnlen stops at the first zero
    // or at the size returned.
    return std::string(data, strnlen(data, size));
  }
  // A missing value or one of another type reads as 0, which ReadSite takes as no agreement to
  // clear text.
  DWORD number(const char* value) const {
    DWORD data = 0, size = sizeof data, type = 0;
    if (RegQueryValueEx(key_, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return 0;
    return data;
  }
  LONG setText(const char* value, const std::string& text) {
    // The size of a REG_SZ value is in bytes and counts the final zero.
    return RegSetValueEx(key_, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  }
  LONG setNumber(const char* value, DWORD number) {
    return RegSetValueEx(key_, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// ---- the secret store ----

const SecretSchema* schema() {
  // The attribute list ends with the entry whose name is null. The schema's name and "site" are
  // what stored passwords are matched by, so changing either would lose sight of them.
  static const SecretSchema s = {"org.tomelo.WebPost.Site",
                                 SECRET_SCHEMA_NONE,
                                 {{"site", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Only a running session bus is asked: none is ever started for it.
bool sessionBusRuns() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A set address is taken as it stands, without a connection attempt; otherwise the socket "bus"
  // in the runtime folder must exist.
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st;
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool storeSecret(const std::string& name, const std::string& password) {
  if (!sessionBusRuns()) return false;
  GError* error = nullptr;
  std::string label = "Tomelo publishing site " + name;
  // The attribute is the lowered name, so a password stored for "Home" is found for "HOME"; the
  // label keeps the name as given. Storing again under the same attributes replaces the password.
  gboolean done = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                             nullptr, &error, "site", lowerName(name).c_str(), nullptr);
  if (error) g_error_free(error);
  return done;
}

std::string lookupSecret(const std::string& name) {
  if (!sessionBusRuns()) return std::string();
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "site", lowerName(name).c_str(), nullptr);
  // An error and a missing password both end as an empty string for the caller.
  if (error) g_error_free(error);
  if (!found) return std::string();
  std::string out = found;
  // libsecret's own free function, which wipes the password's memory before releasing it.
  secret_password_free(found);
  return out;
}

void clearSecret(const std::string& name) {
  if (!sessionBusRuns()) return;
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "site", lowerName(name).c_str(), nullptr);
  if (error) g_error_free(error);
}

// ---- the password file: one line per site, "hex(name) hex(password)" ----

std::mutex& fileLock() {
  // Held by the callers over the whole of reading, changing and writing, so that two threads
  // cannot undo each other's entry. readPasswordFile and writePasswordFile do not take it
  // themselves; doing so would deadlock, as std::mutex is not recursive.
  static std::mutex lock;
  return lock;
}

// Hex keeps spaces and line ends out of the fields, so one space and one newline are enough as
// separators: the name "my site" is written "6d792073697465".
std::string hex(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Accepts just what hex writes: an even number of digits, letters in lower case. Empty text is
// valid and gives an empty string; after a false result `out` may hold a part.
bool unhex(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (char c : text.substr(i, 2)) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out += char(v);
  }
  return true;
}

std::map<std::string, std::string> readPasswordFile() {
  std::map<std::string, std::string> out;
  int fd = open(PasswordFilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // No file yet is the normal state before the first password is kept, and gives an empty map.
  if (fd < 0) return out;
  std::string content;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, size_t(n));
    if (content.size() > (size_t{1} << 24)) break;
  }
  close(fd);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    start = end + 1;
    size_t space = line.find(' ');
    std::string name, password;
    if (space == std::string_view::npos || !unhex(line.substr(0, space), name) || !unhex(line.substr(space + 1), password))
      continue;
    // When a name occurs twice, the later line wins.
    out[name] = password;
  }
  return out;
}

// Written whole to a new file of mode 0600 and renamed over the old: never half a file.
bool writePasswordFile(const std::map<std::string, std::string>& entries) {
  std::string path = PasswordFilePath();
  std::string folder = path.substr(0, path.rfind('/'));
  // The result is not needed: the folder usually exists, and if it could not be made the open
  // below fails.
  mkdir(folder.c_str(), 0700);
  std::string temporary = path + ".new";
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string content;
  for (const auto& [name, password] : entries) content += hex(name) + " " + hex(password) + "\n";
  // The umask can take bits from the mode given to open, so fchmod sets it exactly. A short write
  // counts as a failure, and fsync brings the content to the disk before the rename puts it in the
  // old file's place.
  bool ok = fchmod(fd, 0600) == 0 && write(fd, content.data(), content.size()) == ssize_t(content.size()) && fsync(fd) == 0;
  // close stands on the left so that it runs even when ok is already false.
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool storeInFile(const std::string& name, const std::string& password) {
  std::lock_guard<std::mutex> guard(fileLock());
  auto entries = readPasswordFile();
  entries[lowerName(name)] = password;
  return writePasswordFile(entries);
}

HRESULT fromWin32(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(status)); }

}  // namespace

std::string PasswordFilePath() {
  std::string registry = tomelo::win32::RegistryStore::databasePath();
  // The password file lies in the folder of the registry's database, found by cutting that path at
  // its last "/".
  return registry.substr(0, registry.rfind('/')) + "/WebPostPasswords";
}

HRESULT CheckSiteName(const std::string& name) {
  if (name.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  if (name.size() > kWebPostMaxSiteName) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  // A backslash separates key levels, so "a\b" would name a key inside another site's key.
  for (unsigned char c : name)
    if (c == '\\' || c < 0x20 || c == 0x7F) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  return S_OK;
}

HRESULT CreateSite(const std::string& name, const std::string& url, const std::string& provider,
                   const std::string& user, const std::string& password, PasswordKeeper& kept) {
  kept = PasswordKeeper::None;
  if (HRESULT hr = CheckSiteName(name); FAILED(hr)) return hr;
  if (provider.size() > 999) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  SiteAddress address;
  if (HRESULT hr = ParseSiteUrl(url, address); FAILED(hr)) return hr;
  bool exists = false;
  if (HRESULT hr = SiteExists(name, exists); FAILED(hr)) return hr;
  // RegCreateKeyEx also opens a key that is there, so without this test a second site of the same
  // name would overwrite the first one's values.
  if (exists) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  const std::string siteUser = user.empty() ? address.user : user;
  const std::string sitePassword = password.empty() && user.empty() ? address.password : password;
  Key key;
  if (LONG status = key.create(siteKey(name)); status != ERROR_SUCCESS) return fromWin32(status);
  // Rebuilt from the parsed address, so the user name and password typed in the URL do not reach
  // this value.
  LONG status = key.setText("URL", address.text());
  if (status == ERROR_SUCCESS) status = key.setText("Provider", provider.empty() ? kWebPostDefaultProvider : provider);
  if (status == ERROR_SUCCESS && !siteUser.empty()) status = key.setText("UserName", siteUser);
  if (status == ERROR_SUCCESS && !sitePassword.empty()) {
    // The password file is the second choice, used when no session bus is found or the secret
    // store refuses. If that fails as well, the site is not created.
    if (storeSecret(name, sitePassword)) {
      kept = PasswordKeeper::SecretService;
    } else if (storeInFile(name, sitePassword)) {
      kept = PasswordKeeper::File;
    } else {
      status = ERROR_WRITE_FAULT;
    }
    if (kept != PasswordKeeper::None) status = key.setText("PasswordKept", kept == PasswordKeeper::File ? kFile : kSecretService);
  }
  if (status != ERROR_SUCCESS) {
    // A half-written site would appear in ListSites and block its name. The first failure is the
    // one returned; the result of the deletion is dropped.
    DeleteSite(name);
    return fromWin32(status);
  }
  return S_OK;
}

HRESULT DeleteSite(const std::string& name) {
  if (HRESULT hr = CheckSiteName(name); FAILED(hr)) return hr;
  bool exists = false;
  SiteExists(name, exists);
  if (!exists) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Before the key is deleted, because ErasePassword learns from its "PasswordKept" where the
  // password lies.
  ErasePassword(name);
  return fromWin32(RegDeleteTree(HKEY_CURRENT_USER, siteKey(name).c_str()));
}

HRESULT SiteExists(const std::string& name, bool& exists) {
  exists = false;
  if (HRESULT hr = CheckSiteName(name); FAILED(hr)) return hr;
  Key key;
  LONG status = key.open(siteKey(name), KEY_READ);
  // A missing key is an answer, not a failure: S_OK with `exists` false. Other errors are
  // returned, so check the result before trusting `exists`.
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  exists = status == ERROR_SUCCESS;
  return fromWin32(status);
}

HRESULT ReadSite(const std::string& name, Site& out) {
  out = Site();
  if (HRESULT hr = CheckSiteName(name); FAILED(hr)) return hr;
  Key key;
  if (LONG status = key.open(siteKey(name), KEY_READ); status != ERROR_SUCCESS) return fromWin32(status);
  out.name = name;
  out.url = key.text("URL");
  out.provider = key.text("Provider");
  out.user = key.text("UserName");
  // Only the exact number 1, as AgreeClearText writes it, counts as consent. The password is not
  // part of Site and is fetched through SitePassword.
  out.clearTextAgreed = key.number("ClearTextPassword") == 1;
  return S_OK;
}

std::vector<Site> ListSites() {
  std::vector<Site> out;
  Key sites;
  if (sites.open(kSitesKey, KEY_READ) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    char name[kWebPostMaxSiteName + 2];
    DWORD length = sizeof name;
    // On entry `length` is the size of the buffer, on return the name's length without its final
    // zero, so it is set anew in each round. The end of the keys is reported as an error and ends
    // the loop.
    if (RegEnumKeyEx(sites.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    Site site;
    if (SUCCEEDED(ReadSite(std::string(name, length), site))) out.push_back(site);
  }
  return out;
}

HRESULT AgreeClearText(const std::string& name) {
  Key key;
  // Opens but does not create, so agreeing for a site that does not exist fails instead of leaving
  // a key with nothing but the consent.
  if (LONG status = key.open(siteKey(name), KEY_ALL_ACCESS); status != ERROR_SUCCESS) return fromWin32(status);
  return fromWin32(key.setNumber("ClearTextPassword", 1));
}

std::string SitePassword(const std::string& name) {
  Key key;
  if (key.open(siteKey(name), KEY_READ) != ERROR_SUCCESS) return std::string();
  std::string where = key.text("PasswordKept");
  if (where == kSecretService) return lookupSecret(name);
  // A site without a password has no "PasswordKept" value and ends here with an empty string.
  if (where != kFile) return std::string();
  std::lock_guard<std::mutex> guard(fileLock());
  auto entries = readPasswordFile();
  auto found = entries.find(lowerName(name));
  return found == entries.end() ? std::string() : found->second;
}

void ErasePassword(const std::string& name) {
  Key key;
  if (key.open(siteKey(name), KEY_READ) != ERROR_SUCCESS) return;
  std::string where = key.text("PasswordKept");
  if (where == kSecretService) clearSecret(name);
  if (where != kFile) return;
  std::lock_guard<std::mutex> guard(fileLock());
  auto entries = readPasswordFile();
  // The file is written again only when an entry was really removed.
  if (entries.erase(lowerName(name))) writePasswordFile(entries);
}

}  // namespace tomelo::publish
