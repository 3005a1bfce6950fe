// The desktop's templates written as shell "New" keys: ProgIDs of the default applications or "<ext>file", names, icons, and keys of others left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellTemplates.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

std::string value(HKEY root, const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char buffer[1024] = {};
  // One byte less than the buffer is offered. The buffer starts zeroed, so the last byte always
  // ends the text, even if the value was stored without a terminator.
  DWORD size = sizeof buffer - 1, type = 0;
  const bool read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return read ? std::string(buffer) : "<none>";
}

// Writes a text value below HKEY_CLASSES_ROOT and creates the key if needed. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void set(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // The stored size includes the terminator, as is the rule for REG_SZ values.
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

// The desktop's folders are the test home's (the desktop library reads them once per process): the user's
// configuration and data, and the first of the system's (XDG_CONFIG_DIRS, XDG_DATA_DIRS).
class ShellTemplates : public ::testing::Test {
 protected:
  // Lays out everything PublishTemplates reads before a test calls it: template files, two lists
  // of default applications, two desktop entries with their icons, and the registry keys that give
  // extensions their content types.
  void SetUp() override {
    root = makeTempDir("templates");
    templates = root + "/Templates";
    ::mkdir(templates.c_str(), 0700);
    // The names cover different routes: .odt and .ods lead to an application through their content
    // type, .txt already has a ProgID in the registry, .zzz is known to nobody, and README has no
    // extension.
    for (const char* name : {"Letter.odt", "Notes.txt", "Plan.zzz", "Sheet.ods", "README"})
      std::ofstream(templates + "/" + name) << "x";
    icon = root + "/writer.png";
    std::ofstream(icon) << "png";
    const std::string config = std::getenv("XDG_CONFIG_HOME"), data = std::getenv("XDG_DATA_HOME");
    const std::string systemConfig = first("XDG_CONFIG_DIRS"), systemData = first("XDG_DATA_DIRS");
    // mkdir makes only the last level of a path. Its result is ignored because the folders may be
    // left from an earlier test.
    for (const std::string& dir : {config, data + "/applications", systemData + "/applications", systemData + "/pixmaps"})
      ::mkdir(dir.c_str(), 0700);
    // The order is fixed: the lines below address the files by index, and TearDown deletes
    // whatever is listed here.
    made = {config + "/mimeapps.list", systemConfig + "/mimeapps.list", data + "/applications/writer.desktop",
            systemData + "/applications/calc.desktop", systemData + "/pixmaps/calc.png"};
    // The same type has an added association with another application. The default must win, so
    // the test expects "writer" and not "other".
    std::ofstream(made[0]) << "[Added Associations]\napplication/x-odt=other.desktop;\n[Default Applications]\n"
                              "application/x-odt=writer.desktop;\n";
    std::ofstream(made[1]) << "[Default Applications]\napplication/x-ods=calc.desktop;\n";
    writer = made[2];
    std::ofstream(writer) << entry("Writer", icon);
    // The icon is a bare name here, to be found as calc.png among the system's pixmaps, while the
    // writer entry gives a full path.
    std::ofstream(made[3]) << entry("Calc", "calc");
    std::ofstream(made[4]) << "png";
    calcIcon = made[4];
    const char* before = std::getenv("XDG_TEMPLATES_DIR");
    // The flag keeps "not set" apart from "set but empty", so TearDown can restore either. The
    // text is copied because setenv may invalidate the pointer from getenv.
    savedTemplates = {before != nullptr, before ? before : ""};
    setenv("XDG_TEMPLATES_DIR", templates.c_str(), 1);
    set(".odt", "Content Type", "application/x-odt");
    set(".ods", "Content Type", "application/x-ods");
    set(".txt", nullptr, "txtfile");
    set(".txt", "Content Type", "application/x-tomelo-no-application");  // whatever the machine has installed
    set("txtfile", nullptr, "Text Document");  // another writer's
  }
  void TearDown() override {
    if (savedTemplates.first) setenv("XDG_TEMPLATES_DIR", savedTemplates.second.c_str(), 1);
    else unsetenv("XDG_TEMPLATES_DIR");
    // Covers the keys written by SetUp as well as the ones publishing adds, such as "zzzfile", so
    // that they don't decide the outcome of the next test.
    for (const char* key : {".odt", ".ods", ".txt", ".zzz", "writer", "calc", "txtfile", "zzzfile"})
      RegDeleteKey(HKEY_CLASSES_ROOT, key);
    for (const std::string& file : made) std::remove(file.c_str());
    removeTree(root);
  }
  // Takes the first folder of a list separated by colons. Without a colon, find returns npos and
  // the whole text is used.
  static std::string first(const char* list) {
    const std::string all = std::getenv(list);
    return all.substr(0, all.find(':'));
  }
  // An empty icon name leaves the Icon line out altogether, which the second run below uses to get
  // the fallback icon.
  static std::string entry(const std::string& name, const std::string& iconName) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %f\n" +
           (iconName.empty() ? "" : "Icon=" + iconName + "\n");
  }
  std::string root, templates, icon, calcIcon, writer;
  std::vector<std::string> made;
  std::pair<bool, std::string> savedTemplates;
};

// Follows each extension to its ProgID, then to the name, icon and template file stored for it. A
// second run then shows which keys are rewritten and which are left as they were.
TEST_F(ShellTemplates, EachTemplateBecomesAShellNewKeyOfItsType) {
  // The argument is the icon for types that have none of their own, seen below at
  // "txtfile\DefaultIcon".
  tomelo::shell::PublishTemplates("/packs/Neutral.plr,-1012");
  EXPECT_EQ(value(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Templates"),
            templates);
  struct Case {
    const char* key;
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {".odt", nullptr, "writer"},
      {".odt\\writer\\ShellNew", "FileName", templates + "/Letter.odt"},
      {"writer", nullptr, "Writer"},
      {"writer\\DefaultIcon", nullptr, icon + ",0"},
      {".txt", nullptr, "txtfile"},
      {".txt\\txtfile\\ShellNew", "FileName", templates + "/Notes.txt"},
      {"txtfile", nullptr, "Text Document"},  // not ours: left as it was
      {"txtfile\\DefaultIcon", nullptr, "/packs/Neutral.plr,-1012"},
      {".zzz", nullptr, "zzzfile"},
      {"zzzfile", nullptr, "Plan"},
      {".zzz\\zzzfile\\ShellNew", "FileName", templates + "/Plan.zzz"},
      // The system's configuration names the default, the system's data folder holds its entry and icon.
      {".ods", nullptr, "calc"},
      {"calc", nullptr, "Calc"},
      {"calc\\DefaultIcon", nullptr, calcIcon + ",0"},
  };
  for (const Case& c : cases) EXPECT_EQ(value(HKEY_CLASSES_ROOT, c.key, c.name), c.expected) << c.key;

  // A second run rewrites its own keys only.
  set("zzzfile", nullptr, "Changed by the program's run");
  // The entry now has a new name and no icon, so the second run has to read it again: the old icon
  // must give way to the fallback.
  std::ofstream(writer) << entry("Writer 2", "");
  tomelo::shell::PublishTemplates("/packs/Neutral.plr,-1012");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "writer"), "Writer 2");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "writer\\DefaultIcon"), "/packs/Neutral.plr,-1012");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "zzzfile"), "Plan") << "marked as ours: rewritten";
  // This name was there before the first run, so it survives the second one too, unlike the
  // changed "zzzfile".
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "txtfile"), "Text Document");
}

}  // namespace
}  // namespace tomelo::test
