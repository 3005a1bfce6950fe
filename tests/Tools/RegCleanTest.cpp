// The clean-up tool over a seeded registry: what goes, what stays, file types given back, a second run idle.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/RegistryStore.h"
#include "Tools/regclean/TRegCleanApp.h"
#include "tests/Tools/RegistryHome.h"
#include "tests/support/TestHome.h"

// Seeds a registry of the test's own, runs the clean-up over it and compares what is left. One
// test calls the application object in this process and looks up chosen keys and values one by
// one. The other starts the built program twice and compares full text dumps taken after each run.
// Because the registry store is a singleton of each process, that test closes it before handing
// the registry to a child and lets the next dump open it again. The child finds the same registry
// through the home set in the environment, which is passed on to it here.
extern char** environ;

namespace {

// Each test gets a registry file of its own.
class RegCleanTest : public tomelo::test::RegistryHome {
 protected:
  RegCleanTest() : RegistryHome("regclean") {}
};

// Creates the key with any missing parents, or opens it if it is there, so several calls can add
// values to one key. A null name sets the default value. The function returns void because a
// failed ASSERT returns from it, and only from it: the caller carries on.
void setText(HKEY root, const std::string& path, const char* name, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS)
      << path;
  // The stored size counts the terminating NUL, as REG_SZ data should: "kept" is written as 5
  // bytes.
  ASSERT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Any failure to open counts as absent. A key made only as the parent of another counts as
// present, which is how "TypeLib" can be checked although nothing seeds it directly.
bool exists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The text of a value, "<none>" when the key or the value is missing.
std::string text(HKEY root, const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char buffer[512] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  LSTATUS read = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? std::string(buffer) : "<none>";
}

// Every key below a root with its values, one line each, for comparing whole registries.
void dump(HKEY key, const std::string& path, std::ostringstream& out) {
  // Values come before subkeys, in enumeration order. The first failing call ends the loop, so
  // seeded names and data must fit these buffers.
  for (DWORD i = 0;; ++i) {
    char name[300];
    // Both sizes are in-out arguments: each call replaces the capacity with the length found, so
    // they are set afresh for each value.
    DWORD room = sizeof name;
    char data[600];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegEnumValue(key, i, name, &room, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) != ERROR_SUCCESS)
      break;
    out << path << " [" << name << "] " << type << " " << std::string(data, size) << "\n";
  }
  for (DWORD i = 0;; ++i) {
    char name[300];
    DWORD room = sizeof name;
    if (RegEnumKeyEx(key, i, name, &room, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    // The key's own line is written before it is opened, so a key without values still shows up,
    // and an empty key left behind or lost changes the dump.
    out << path << "\\" << name << "\n";
    if (RegOpenKeyEx(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    dump(child, path + "\\" + name, out);
    RegCloseKey(child);
  }
}

std::string dumpAll() {
  std::ostringstream out;
  dump(HKEY_CURRENT_USER, "HKCU", out);
  dump(HKEY_LOCAL_MACHINE, "HKLM", out);
  return out.str();
}

// What the tool removes, and neighbours that must stay, as the program and the shell leave them.
void seed() {
  const std::string user = "Software\\Tomelo\\Tomelo\\";
  for (const char* section : {"Clips", "Discover", "HtmlHelp", "Indexer", "Interface", "InternetSession", "Profile",
                              "Settings", "Stretcher"})
    setText(HKEY_CURRENT_USER, user + section, "Value", section);
  // Nested keys with values at every level.
  setText(HKEY_CURRENT_USER, user + "Profile\\Deep", "A", "1");
  setText(HKEY_CURRENT_USER, user + "Profile\\Deep\\Deeper", "B", "2");
  setText(HKEY_CURRENT_USER, user + "Profile\\Deep\\Deeper\\Deepest", nullptr, "3");
  setText(HKEY_CURRENT_USER, user + "Profile\\Other", "C", "4");
  setText(HKEY_CURRENT_USER, user + "Library", "Path", "kept");  // not the tool's to remove
  setText(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData", "ReaderID", "kept");

  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tomelo.exe", nullptr,
          "/opt/tomelo/tomelo");
  setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Other.exe", nullptr, "kept");
  setText(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo", "Protocol Syntax", "pelinor");
  setText(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo", "Install Path", "kept");

  // Only the innermost key is named, but the test expects the whole GUID branch to go while its
  // parent "TypeLib" stays.
  setText(HKEY_CLASSES_ROOT, "TypeLib\\{053C4226-041F-11D2-830C-0060979B3BF2}\\1.0\\0\\linux64", nullptr, "Pagelet.so");
  setText(HKEY_CLASSES_ROOT, "Tomelo.Pagelet.Chapter\\CLSID", nullptr, "{x}");
  setText(HKEY_CLASSES_ROOT, "CLSID\\{354D0830-61B4-11d2-B7DB-0060979B3BF2}\\InprocServer32", "ThreadingModel",
          "Both");
  setText(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, "kept");
  setText(HKEY_CLASSES_ROOT, "Software\\Tomelo\\TomeloPad", "X", "1");
  // ".plx" goes before the file types are handed back, so its saved value is never restored.
  setText(HKEY_CLASSES_ROOT, ".plx", nullptr, "Tomelo.Tomelo.Document");
  setText(HKEY_CLASSES_ROOT, ".plx", "Tomelo Swap", "Other.Document");
  // The default value names the current owner of the extension and "Tomelo Swap" the one before
  // it. After the clean-up the default must be "txtfile" and the swap value gone.
  setText(HKEY_CLASSES_ROOT, ".txt", nullptr, "Tomelo.Text");
  setText(HKEY_CLASSES_ROOT, ".txt", "Tomelo Swap", "txtfile");
  // With no saved value there is nothing to give back, so the default must stay as it is.
  setText(HKEY_CLASSES_ROOT, ".doc", nullptr, "Word.Document");
  setText(HKEY_CLASSES_ROOT, "txtfile", "Tomelo Swap", "not an extension");
}

TEST_F(RegCleanTest, RemovesTheProgramsEntriesAndGivesFileTypesBack) {
  seed();
  // One of the listed keys missing: the step fails, the later ones still go.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Clips"), ERROR_SUCCESS);
  // Proves that deleting this key now reports an error, which is the condition the tool has to get
  // past.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Clips"), ERROR_FILE_NOT_FOUND);

  TRegCleanApp app;
  // In MFC a false result means that no message loop follows, so for a tool that does its work
  // here it is the normal ending, not a failure.
  EXPECT_FALSE(app.InitInstance());

  struct Case {
    HKEY root;
    const char* path;
    bool there;
  };
  const Case keys[] = {
      {HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Discover", false},
      {HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Profile", false},
      {HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Stretcher", false},
      {HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Library", true},
      {HKEY_CURRENT_USER, "Software\\Tomelo\\UserData", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tomelo.exe", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Other.exe", true},
      {HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo", true},
      {HKEY_CLASSES_ROOT, "TypeLib\\{053C4226-041F-11D2-830C-0060979B3BF2}", false},
      {HKEY_CLASSES_ROOT, "TypeLib", true},
      {HKEY_CLASSES_ROOT, "Tomelo.Pagelet.Chapter", false},
      {HKEY_CLASSES_ROOT, "CLSID\\{354D0830-61B4-11d2-B7DB-0060979B3BF2}", false},
      {HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", true},
      {HKEY_CLASSES_ROOT, "Software\\Tomelo\\TomeloPad", false},
      {HKEY_CLASSES_ROOT, ".plx", false},
  };
  for (const Case& c : keys) EXPECT_EQ(exists(c.root, c.path), c.there) << c.path;

  struct Value {
    HKEY root;
    const char* path;
    const char* name;
    const char* expected;
  };
  const Value values[] = {
      {HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo", "Protocol Syntax", "<none>"},
      {HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo", "Install Path", "kept"},
      {HKEY_CLASSES_ROOT, ".txt", nullptr, "txtfile"},
      {HKEY_CLASSES_ROOT, ".txt", "Tomelo Swap", "<none>"},
      {HKEY_CLASSES_ROOT, ".doc", nullptr, "Word.Document"},
      {HKEY_CLASSES_ROOT, "txtfile", "Tomelo Swap", "not an extension"},
  };
  for (const Value& v : values)
    EXPECT_EQ(text(v.root, v.path, v.name), v.expected) << v.path << " " << (v.name ? v.name : "(default)");
}

// The program as the user runs it: no output, exit status 0, and nothing left to do the second time.
TEST_F(RegCleanTest, TheToolRunsSilentlyAndASecondRunChangesNothing) {
  seed();
  tomelo::win32::RegistryStore::instance().closeFile();
  auto run = [&] {
    const std::string program = tomelo::test::binDir() + "/regclean";
    const std::string output = home_ + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order added: standard output is opened first, then standard error is
    // made a copy of it, so both are caught. Truncation keeps the first run's output out of the
    // second check.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = 0;
    // If the spawn fails, status stays -1. Its low seven bits are not zero, so WIFEXITED is false
    // and the lambda answers -1, which no exit status can equal.
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(output);
    std::stringstream printed;
    // Inserting an empty file sets the stream's failbit, but str() still gives the empty text
    // expected.
    printed << in.rdbuf();
    EXPECT_EQ(printed.str(), "");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run(), 0);
  const std::string once = dumpAll();
  // The dump opened the registry in this process again, so it is closed once more before the
  // second child starts.
  tomelo::win32::RegistryStore::instance().closeFile();
  EXPECT_EQ(once.find("Protocol Syntax"), std::string::npos);
  // An empty name is the default value and 1 is REG_SZ. The entry was seeded under
  // HKEY_CLASSES_ROOT, which is not dumped by itself, so it is found through one of the two roots
  // that are. Together with the line above, this shows that the first run did its work, without
  // which an unchanged second dump would prove little.
  EXPECT_NE(once.find("[] 1 txtfile"), std::string::npos) << once;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(dumpAll(), once);
}

}  // namespace
