// The desktop's templates folder read into the registry's shell "New" keys: default applications, their names and icons through GIO.
#include "Platform/Win32/ShellTemplates.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellFolders.h"

namespace tomelo::shell {
namespace {

// Keys this step made carry this value, so that a later run rewrites them and nothing else.
const char kMark[] = "Tomelo Templates";
const char kShellFolders[] = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string env(const char* name, const std::string& otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}
std::string home() { return env("HOME", "/"); }

bool isFile(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool readString(HKEY key, const char* name, std::string& out) {
  char buffer[2048] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) return false;
  out.assign(buffer, strnlen(buffer, size));
  return true;
}

void writeString(HKEY key, const char* name, const std::string& value) {
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
}

// A key of HKCR that is ours to write: missing (then made and marked) or marked by an earlier run.
HKEY ownKey(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    std::string mark;
    if (readString(key, kMark, mark)) return key;
    RegCloseKey(key);
    return nullptr;
  }
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                     &disposition) != ERROR_SUCCESS)
    return nullptr;
  writeString(key, kMark, "1");
  return key;
}

std::string mimeTypeOf(const std::string& extension) {
  HKEY key = nullptr;
  std::string type;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, extension.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    readString(key, "Content Type", type);
    RegCloseKey(key);
  }
  return type;
}

// The type's default application as the desktop knows it (mimeapps.list of the user's and the system's
// configuration folders, desktop entries of the data folders): its desktop-entry id and its file, or empty.
struct Application {
  std::string id, file;
};
Application defaultApplication(const std::string& type) {
  if (type.empty()) return {};
  GAppInfo* info = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (!info) return {};
  Application app;
  if (const char* id = g_app_info_get_id(info)) app.id = id;
  if (G_IS_DESKTOP_APP_INFO(info))
    if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) app.file = file;
  g_object_unref(info);
  return app;
}

// The entry's name and icon name (a theme name or an absolute file), read from its file as it is now.
void readEntry(const std::string& file, std::string& name, std::string& icon) {
  name.clear();
  icon.clear();
  if (file.empty()) return;
  GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(file.c_str());
  if (!entry) return;
  if (const char* n = g_app_info_get_name(G_APP_INFO(entry))) name = n;
  if (char* i = g_desktop_app_info_get_string(entry, "Icon")) {
    icon = i;
    g_free(i);
  }
  g_object_unref(entry);
}

// A PNG or ICO theme icon of that name (an absolute name stands for itself), from the hicolor theme and the
// pixmaps of the user's data folder, then of each of the system's (XDG_DATA_DIRS).
std::string themeIcon(const std::string& name) {
  if (name.empty()) return {};
  const auto usable = [](const std::string& p) {
    const std::string l = lower(p);
    return isFile(p) && (l.size() > 4 && (l.compare(l.size() - 4, 4, ".png") == 0 || l.compare(l.size() - 4, 4, ".ico") == 0));
  };
  if (name[0] == '/') return usable(name) ? name : std::string();
  std::vector<std::string> data{env("XDG_DATA_HOME", home() + "/.local/share")};
  for (const char* const* d = g_get_system_data_dirs(); d && *d; ++d) data.push_back(*d);
  for (const std::string& dir : data)
    for (const char* sub : {"/icons/hicolor/48x48/apps/", "/icons/hicolor/32x32/apps/", "/pixmaps/"})
      if (usable(dir + sub + name + ".png")) return dir + sub + name + ".png";
  return {};
}

void publish(const std::string& folder, const std::string& name, const std::string& genericIcon) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return;
  const std::string extension = lower(name.substr(dot));
  const std::string path = folder + "/" + name;

  HKEY ext = nullptr;
  std::string progId;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, extension.c_str(), 0, KEY_READ, &ext) == ERROR_SUCCESS) {
    readString(ext, nullptr, progId);
    RegCloseKey(ext);
  }
  const Application application = defaultApplication(mimeTypeOf(extension));
  const std::string& app = application.id;
  std::string entryName, entryIcon;
  readEntry(application.file, entryName, entryIcon);
  if (progId.empty()) {
    progId = app.size() > 8 && app.compare(app.size() - 8, 8, ".desktop") == 0 ? app.substr(0, app.size() - 8) : app;
    if (progId.empty()) progId = extension.substr(1) + "file";
    // An extension key without a ProgID (the MIME database's, say) gets one; later runs find it set.
    HKEY own = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, extension.c_str(), 0, KEY_READ | KEY_WRITE, &own) != ERROR_SUCCESS)
      own = ownKey(extension);
    if (!own) return;
    writeString(own, nullptr, progId);
    RegCloseKey(own);
  }
  if (HKEY shellNew = ownKey(extension + "\\" + progId + "\\ShellNew")) {
    writeString(shellNew, "FileName", path);
    RegCloseKey(shellNew);
  }
  if (HKEY type = ownKey(progId)) {
    std::string title = entryName;
    if (title.empty()) title = name.substr(0, dot);
    writeString(type, nullptr, title);
    RegCloseKey(type);
  }
  if (HKEY icon = ownKey(progId + "\\DefaultIcon")) {
    const std::string theme = themeIcon(entryIcon);
    writeString(icon, nullptr, theme.empty() ? genericIcon : theme + ",0");
    RegCloseKey(icon);
  }
}

}  // namespace

void PublishTemplates(const std::string& genericIcon) {
  char folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPath(nullptr, folder, CSIDL_TEMPLATES, FALSE)) return;
  HKEY folders = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &folders,
                     &disposition) == ERROR_SUCCESS) {
    writeString(folders, "Templates", folder);
    RegCloseKey(folders);
  }
  DIR* dir = ::opendir(folder);
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.' && isFile(std::string(folder) + "/" + e->d_name)) names.push_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) publish(folder, name, genericIcon);
}

}  // namespace tomelo::shell
