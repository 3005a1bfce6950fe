// The desktop's templates folder read into the registry's shell "New" keys: types by mimeapps.list, names and icons by desktop files.
#include "Platform/Win32/ShellTemplates.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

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

// "key=value" of a section of an ini-like desktop file.
std::string iniValue(const std::string& file, const std::string& section, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + section + "]";
      continue;
    }
    if (inside && line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
  }
  return {};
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

// The desktop file of the type's default application: the user's mimeapps.list, then the system's.
std::string defaultApplication(const std::string& type) {
  if (type.empty()) return {};
  const std::string config = env("XDG_CONFIG_HOME", home() + "/.config");
  for (const std::string& list : {config + "/mimeapps.list", std::string("/usr/share/applications/mimeapps.list")}) {
    std::string app = iniValue(list, "Default Applications", type);
    app = app.substr(0, app.find(';'));
    if (!app.empty()) return app;
  }
  return {};
}

std::string desktopFile(const std::string& app) {
  const std::string data = env("XDG_DATA_HOME", home() + "/.local/share");
  for (const std::string& dir : {data + "/applications/", std::string("/usr/share/applications/")})
    if (isFile(dir + app)) return dir + app;
  return {};
}

// A PNG or ICO theme icon of that name (an absolute name stands for itself).
std::string themeIcon(const std::string& name) {
  if (name.empty()) return {};
  const auto usable = [](const std::string& p) {
    const std::string l = lower(p);
    return isFile(p) && (l.size() > 4 && (l.compare(l.size() - 4, 4, ".png") == 0 || l.compare(l.size() - 4, 4, ".ico") == 0));
  };
  if (name[0] == '/') return usable(name) ? name : std::string();
  const std::string data = env("XDG_DATA_HOME", home() + "/.local/share");
  for (const std::string& dir : {data + "/icons/hicolor/48x48/apps/", std::string("/usr/share/icons/hicolor/48x48/apps/"),
                                 std::string("/usr/share/icons/hicolor/32x32/apps/"), std::string("/usr/share/pixmaps/")})
    if (usable(dir + name + ".png")) return dir + name + ".png";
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
  const std::string app = defaultApplication(mimeTypeOf(extension));
  const std::string desktop = desktopFile(app);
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
    std::string title = desktop.empty() ? std::string() : iniValue(desktop, "Desktop Entry", "Name");
    if (title.empty()) title = name.substr(0, dot);
    writeString(type, nullptr, title);
    RegCloseKey(type);
  }
  if (HKEY icon = ownKey(progId + "\\DefaultIcon")) {
    const std::string theme = themeIcon(desktop.empty() ? std::string() : iniValue(desktop, "Desktop Entry", "Icon"));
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
