// The desktop's templates written as shell "New" keys: ProgIDs from mimeapps.list or "<ext>file", names, icons, and keys of others left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/ShellTemplates.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

std::string value(HKEY root, const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  const bool read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return read ? std::string(buffer) : "<none>";
}

void set(const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

class ShellTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    root = makeTempDir("templates");
    templates = root + "/Templates";
    for (const char* dir : {"/Templates", "/config", "/data", "/data/applications"}) ::mkdir((root + dir).c_str(), 0700);
    for (const char* name : {"Letter.odt", "Notes.txt", "Plan.zzz", "README"}) std::ofstream(templates + "/" + name) << "x";
    icon = root + "/writer.png";
    std::ofstream(icon) << "png";
    std::ofstream(root + "/config/mimeapps.list")
        << "[Added Associations]\napplication/x-odt=other.desktop;\n[Default Applications]\napplication/x-odt=writer.desktop;\n";
    std::ofstream(root + "/data/applications/writer.desktop") << "[Desktop Entry]\nName=Writer\nIcon=" << icon << "\n";
    saveAndSet("XDG_TEMPLATES_DIR", templates);
    saveAndSet("XDG_CONFIG_HOME", root + "/config");
    saveAndSet("XDG_DATA_HOME", root + "/data");
    set(".odt", "Content Type", "application/x-odt");
    set(".txt", nullptr, "txtfile");
    set("txtfile", nullptr, "Text Document");  // another writer's
  }
  void TearDown() override {
    for (const auto& [name, old] : saved) {
      if (old.first) setenv(name.c_str(), old.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    for (const char* key : {".odt", ".txt", ".zzz", "writer", "txtfile", "zzzfile"}) RegDeleteKey(HKEY_CLASSES_ROOT, key);
    removeTree(root);
  }
  void saveAndSet(const char* name, const std::string& to) {
    const char* old = std::getenv(name);
    saved.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name, to.c_str(), 1);
  }
  std::string root, templates, icon;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};

TEST_F(ShellTemplates, EachTemplateBecomesAShellNewKeyOfItsType) {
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
  };
  for (const Case& c : cases) EXPECT_EQ(value(HKEY_CLASSES_ROOT, c.key, c.name), c.expected) << c.key;

  // A second run rewrites its own keys only.
  set("zzzfile", nullptr, "Changed by the program's run");
  std::ofstream(root + "/data/applications/writer.desktop") << "[Desktop Entry]\nName=Writer 2\n";
  tomelo::shell::PublishTemplates("/packs/Neutral.plr,-1012");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "writer"), "Writer 2");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "writer\\DefaultIcon"), "/packs/Neutral.plr,-1012");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "zzzfile"), "Plan") << "marked as ours: rewritten";
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "txtfile"), "Text Document");
}

}  // namespace
}  // namespace tomelo::test
