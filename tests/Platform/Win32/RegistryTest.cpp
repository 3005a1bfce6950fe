// The registry calls: result codes, name rules, enumeration order, buffer sizes, files and processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/RegistryStore.h"
#include "tests/support/TestHome.h"

namespace {

// Exercises the registry calls against a real database file: result codes, name rules,
// enumeration, buffer sizes, and several processes at once. Small helpers write values and turn
// reads and enumerations into strings and lists that can be compared whole. Most tests share the
// process's registry and keep apart by using their own keys under Software; those that need a
// fresh or damaged file use OwnRegistry, which switches the store to another home and back. The
// last tests fork, so that writers meet in the same file or die in the middle of their work.
LONG setText(HKEY key, const char* name, const std::string& text) {
  // The size counts the terminating zero, so "abc" is stored as 4 bytes.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

LONG setDword(HKEY key, const char* name, DWORD v) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The text of a value, or "<error N>".
std::string text(HKEY root, const char* path, const char* name) {
  HKEY key;
  LONG e = RegOpenKeyEx(root, path, 0, KEY_READ, &key);
  if (e) return "<error " + std::to_string(e) + ">";
  char buf[512];
  DWORD size = sizeof buf;
  DWORD type = 0;
  e = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (e) return "<error " + std::to_string(e) + ">";
  // Stops at the stored zero, or at the answered size if the value was stored without one.
  return std::string(buf, strnlen(buf, size));
}

// The names an enumeration gives, index by index until ERROR_NO_MORE_ITEMS.
std::vector<std::string> names(HKEY key, bool values) {
  std::vector<std::string> out;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The call replaces this with the length of the name found, so it is set to the full room
    // again for each index.
    DWORD len = sizeof name;
    LONG e = values ? RegEnumValue(key, i, name, &len, nullptr, nullptr, nullptr, nullptr)
                    : RegEnumKeyEx(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(e, ERROR_SUCCESS);
    // Any other error would come back for every further index and the loop would not end.
    if (e) break;
    // On success the length leaves out the terminating zero.
    out.emplace_back(name, len);
  }
  return out;
}
// A registry of its own in a new home for one test: the store's file closed at both ends and
// the profile's variables put back, so the tests after it find the registry they began with.
class OwnRegistry {
 public:
  explicit OwnRegistry(const std::string& home) {
    // Only variables that are set get saved; a missing one is remembered by its absence from the
    // list.
    for (const char* name : kNames)
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    setenv("TOMELO_HOME", home.c_str(), 1);
    // The store works on an open file, so closing it makes the next registry call open the one
    // under the new home.
    tomelo::win32::RegistryStore::instance().closeFile();
  }
  ~OwnRegistry() {
    // All are removed before the saved ones return, so a variable the test introduced does not
    // outlive it.
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    tomelo::win32::RegistryStore::instance().closeFile();
  }

 private:
  // The variables that decide where the database lies.
  static constexpr const char* kNames[] = {"TOMELO_HOME", "XDG_CONFIG_HOME", "HOME"};
  // Copies of the texts, because the pointers getenv returns may become invalid when the
  // environment changes.
  std::vector<std::pair<std::string, std::string>> saved_;
};

std::vector<std::string> subkeys(HKEY key) { return names(key, false); }
std::vector<std::string> valueNames(HKEY key) { return names(key, true); }

TEST(Registry, CallsAnswerTheirResultCodes) {
  // The steps share these through their captures: handles opened by one are used, closed or made
  // stale by later ones, so the order of the table matters.
  HKEY a = nullptr, readOnly = nullptr, gone = nullptr, scratch = nullptr;
  DWORD disposition = 0;
  DWORD size = 0;
  // The expected value is usually a result code, but a step may return the disposition instead to
  // have it checked.
  struct Step {
    const char* what;
    std::function<LONG()> call;
    LONG expected;
  };
  const Step steps[] = {
      {"open a missing key", [&] { return RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\T", 0, KEY_READ, &scratch); },
       ERROR_FILE_NOT_FOUND},
      {"create a path of three keys",
       [&] {
         // Creates the missing "T" on the way to "A"; the new handle has full access.
         return RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\T\\A", 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_ALL_ACCESS, nullptr, &a, &disposition);
       },
       ERROR_SUCCESS},
      {"created", [&] { return static_cast<LONG>(disposition); }, REG_CREATED_NEW_KEY},
      {"create it again in other case",
       [&] {
         // Opens the same key with read access alone, for the steps that must be refused.
         LONG e = RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\t\\a", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                                 nullptr, &readOnly, &disposition);
         // The two outcomes share one number: an error if there is one, otherwise the disposition.
         return e ? e : static_cast<LONG>(disposition);
       },
       REG_OPENED_EXISTING_KEY},
      {"a path starting with a backslash",
       [&] { return RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, KEY_READ, &scratch); }, ERROR_BAD_PATHNAME},
      {"a missing value", [&] { return RegQueryValueEx(a, "v", nullptr, nullptr, nullptr, &size); },
       ERROR_FILE_NOT_FOUND},
      {"set a value", [&] { return setText(a, "Name", "x"); }, ERROR_SUCCESS},
      {"read it in other case", [&] { return RegQueryValueEx(a, "NAME", nullptr, nullptr, nullptr, &size); },
       ERROR_SUCCESS},
      {"set through a read-only handle", [&] { return setText(readOnly, "Name", "y"); }, ERROR_ACCESS_DENIED},
      {"delete through a read-only handle", [&] { return RegDeleteValue(readOnly, "Name"); }, ERROR_ACCESS_DENIED},
      {"read through a read-only handle",
       [&] { return RegQueryValueEx(readOnly, "name", nullptr, nullptr, nullptr, &size); }, ERROR_SUCCESS},
      {"delete a missing value", [&] { return RegDeleteValue(a, "nothing"); }, ERROR_FILE_NOT_FOUND},
      {"delete a value", [&] { return RegDeleteValue(a, "name"); }, ERROR_SUCCESS},
      {"delete a key with subkeys", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Software\\T"); },
       ERROR_ACCESS_DENIED},
      {"delete a missing key", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Software\\T\\B"); },
       ERROR_FILE_NOT_FOUND},
      {"open a key to delete", [&] { return RegOpenKey(HKEY_CURRENT_USER, "Software\\T\\A", &gone); }, ERROR_SUCCESS},
      {"delete the leaf", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Software\\t\\A"); }, ERROR_SUCCESS},
      {"write into the deleted key", [&] { return setText(gone, "v", "x"); }, ERROR_KEY_DELETED},
      {"enumerate the deleted key",
       [&] { return RegEnumValue(gone, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr); },
       ERROR_KEY_DELETED},
      {"now the parent goes", [&] { return RegDeleteKey(HKEY_CURRENT_USER, "Software\\T"); }, ERROR_SUCCESS},
      {"a root cannot be deleted", [&] { return RegDeleteKey(HKEY_CLASSES_ROOT, ""); }, ERROR_ACCESS_DENIED},
      {"enumerate past the end",
       [&] { return RegEnumKeyEx(HKEY_USERS, 0, nullptr, &size, nullptr, nullptr, nullptr, nullptr); },
       ERROR_NO_MORE_ITEMS},
      {"close a handle", [&] { return RegCloseKey(a); }, ERROR_SUCCESS},
      {"close it twice", [&] { return RegCloseKey(a); }, ERROR_INVALID_HANDLE},
      {"use a closed handle", [&] { return setText(a, "v", "x"); }, ERROR_INVALID_HANDLE},
      {"a null handle", [&] { return RegOpenKeyEx(nullptr, "x", 0, KEY_READ, &scratch); }, ERROR_INVALID_HANDLE},
      {"close a predefined root", [&] { return RegCloseKey(HKEY_LOCAL_MACHINE); }, ERROR_SUCCESS},
      {"a root spelt sign-extended",
       [&] {
         // Going through a signed 32-bit number fills the upper half of a 64-bit handle with ones,
         // 0xFFFFFFFF80000001; it has to mean the same root as 0x80000001.
         LONG e = RegOpenKey(reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u))),
                             "Software", &scratch);
         return e ? e : RegCloseKey(scratch);
       },
       ERROR_SUCCESS},
      {"the old default-value write", [&] { return RegSetValue(HKEY_CURRENT_USER, "Software\\D", REG_SZ, "d", 0); },
       ERROR_SUCCESS},
      {"only text goes through it",
       [&] { return RegSetValue(HKEY_CURRENT_USER, "Software\\D", REG_DWORD, "d", 0); }, ERROR_INVALID_PARAMETER},
  };
  for (const Step& s : steps) EXPECT_EQ(s.call(), s.expected) << s.what;
  // The table has closed the first handle itself; these two are still open, one of them on a
  // deleted key.
  RegCloseKey(readOnly);
  RegCloseKey(gone);
  EXPECT_EQ(text(HKEY_CURRENT_USER, "Software\\D", ""), "d");
  // A null name and an empty one both mean the key's default value.
  EXPECT_EQ(text(HKEY_CURRENT_USER, "Software\\D", nullptr), "d");
}

TEST(Registry, NamesKeepTheirCaseAndKeysSortWithoutRegardToIt) {
  HKEY k;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Sort", &k), ERROR_SUCCESS);
  // Given out of order, so the sorted result cannot come from the order of creation.
  for (const char* name : {"beta", "_under", "Alpha", "gamma", "ALPHA2", "Zeta", "a.b", "10"}) {
    HKEY sub;
    ASSERT_EQ(RegCreateKey(k, name, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  HKEY again;
  ASSERT_EQ(RegCreateKey(k, "BETA", &again), ERROR_SUCCESS);  // opens "beta": no new key, case kept
  RegCloseKey(again);
  // Upper-case folding: digits and "." before letters, "_" after them.
  EXPECT_EQ(subkeys(k), (std::vector<std::string>{"10", "a.b", "Alpha", "ALPHA2", "beta", "gamma", "Zeta", "_under"}));

  // Values stay in creation order; rewriting keeps the place and the first spelling; re-creating goes last.
  for (const char* name : {"z", "A", "m", ""}) ASSERT_EQ(setText(k, name, name), ERROR_SUCCESS);
  // Writes over "A" with another type; neither its place nor its spelling may change.
  ASSERT_EQ(setDword(k, "a", 7), ERROR_SUCCESS);
  EXPECT_EQ(valueNames(k), (std::vector<std::string>{"z", "A", "m", ""}));
  ASSERT_EQ(RegDeleteValue(k, "Z"), ERROR_SUCCESS);
  ASSERT_EQ(setText(k, "Z", "again"), ERROR_SUCCESS);
  EXPECT_EQ(valueNames(k), (std::vector<std::string>{"A", "m", "", "Z"}));

  // An enumeration that deletes as it goes keeps to plain indexes.
  ASSERT_EQ(RegDeleteValue(k, "A"), ERROR_SUCCESS);
  char name[16];
  DWORD len = sizeof name;
  // With "A" gone the values are "m", the default value and "Z", so index 1 is now the default
  // value with its empty name.
  ASSERT_EQ(RegEnumValue(k, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "");
  RegCloseKey(k);
}

TEST(Registry, SizeQueriesAndShortBuffers) {
  HKEY k;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Sizes\\LongerName", &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // Opened again one level up, where "LongerName" is the single subkey that the later size checks
  // count.
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Sizes", &k), ERROR_SUCCESS);
  ASSERT_EQ(setText(k, "Text", "abc"), ERROR_SUCCESS);
  // Zeros inside the data show that binary values are measured by their size and not as text.
  const BYTE bin[] = {0, 1, 2, 0, 255};
  ASSERT_EQ(RegSetValueEx(k, "Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  // No data at all is allowed when the size is 0.
  ASSERT_EQ(RegSetValueEx(k, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  struct Case {
    const char* name;
    DWORD given;  // buffer size, 0 with a null buffer
    bool buffer;
    LONG expected;
    DWORD answered;
    DWORD type;
  };
  // A buffer that is too short still learns the size needed and the type, so the caller can try
  // again with enough room.
  const Case cases[] = {
      {"Text", 0, false, ERROR_SUCCESS, 4, REG_SZ},  // the terminating zero counts
      {"Text", 3, true, ERROR_MORE_DATA, 4, REG_SZ},
      {"Text", 4, true, ERROR_SUCCESS, 4, REG_SZ},
      {"Text", 100, true, ERROR_SUCCESS, 4, REG_SZ},
      {"Bin", 0, false, ERROR_SUCCESS, 5, REG_BINARY},
      {"Bin", 4, true, ERROR_MORE_DATA, 5, REG_BINARY},
      {"Bin", 5, true, ERROR_SUCCESS, 5, REG_BINARY},
      {"Empty", 0, true, ERROR_SUCCESS, 0, REG_BINARY},
  };
  for (const Case& c : cases) {
    BYTE buf[128];
    std::memset(buf, 0xEE, sizeof buf);
    // 99 is none of the expected types, so the check below proves that the call filled it in.
    DWORD size = c.given, type = 99;
    EXPECT_EQ(RegQueryValueEx(k, c.name, nullptr, &type, c.buffer ? buf : nullptr, &size), c.expected)
        << c.name << " " << c.given;
    EXPECT_EQ(size, c.answered) << c.name << " " << c.given;
    EXPECT_EQ(type, c.type) << c.name;
    if (c.expected == ERROR_SUCCESS && c.buffer && std::string(c.name) == "Bin") {
      EXPECT_EQ(std::memcmp(buf, bin, 5), 0);
    }
  }

  // Any type reads as raw bytes: a text of three characters fills a 4-byte number.
  DWORD number = 0, size = sizeof number;
  ASSERT_EQ(RegQueryValueEx(k, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(&number, "abc", 4), 0);
  // A text stored without its zero still comes back terminated.
  ASSERT_EQ(RegSetValueEx(k, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3), ERROR_SUCCESS);
  char bare[8];
  // Filled with a letter, so a missing terminator would show up as extra characters.
  std::memset(bare, 'Q', sizeof bare);
  size = sizeof bare;
  ASSERT_EQ(RegQueryValueEx(k, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(bare), &size), ERROR_SUCCESS);
  // The added zero goes into spare room and is not counted: 3 bytes were stored and 3 are
  // answered.
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(bare, "xyz");

  // Enumeration with null buffers answers the room needed, the zero included.
  DWORD nameLen = 0, dataLen = 0, type = 0;
  ASSERT_EQ(RegEnumValue(k, 0, nullptr, &nameLen, nullptr, &type, nullptr, &dataLen), ERROR_SUCCESS);
  // The first value is "Text", whose name needs 4 characters and a zero; its data "abc" takes 4
  // bytes.
  EXPECT_EQ(nameLen, 5u);
  EXPECT_EQ(dataLen, 4u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  char name[8];
  // One short, as the name fits but its zero does not.
  nameLen = 4;
  EXPECT_EQ(RegEnumValue(k, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(nameLen, 5u);
  BYTE data[2];
  // Now the name fits and the data does not, which gives the same error and the full data size.
  nameLen = sizeof name, dataLen = sizeof data;
  EXPECT_EQ(RegEnumValue(k, 0, name, &nameLen, nullptr, nullptr, data, &dataLen), ERROR_MORE_DATA);
  EXPECT_EQ(dataLen, 4u);
  nameLen = 0;
  ASSERT_EQ(RegEnumKeyEx(k, 0, nullptr, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(nameLen, 11u);
  char key[16];
  // Ten characters fill this room and leave none for the zero, so the call asks for 11.
  nameLen = 10;
  EXPECT_EQ(RegEnumKeyEx(k, 0, key, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(nameLen, 11u);
  nameLen = 11;
  ASSERT_EQ(RegEnumKeyEx(k, 0, key, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // A successful call answers the length without the zero, 10, while a size query or a short
  // buffer answers 11 with it.
  EXPECT_EQ(nameLen, 10u);
  EXPECT_STREQ(key, "LongerName");

  DWORD subkeyCount = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subkeyCount, &maxSub, nullptr, &values, &maxName, &maxData,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  // The longest names are counted without their zero: 10 for "LongerName" and 5 for "Empty". The
  // values are Text, Bin, Empty and Bare, and the 5 bytes of Bin are the largest data.
  EXPECT_EQ(subkeyCount, 1u);
  EXPECT_EQ(maxSub, 10u);
  EXPECT_EQ(values, 4u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 5u);

  // The old text read of a subkey's default value.
  ASSERT_EQ(RegSetValue(k, "LongerName", REG_SZ, "hello", 0), ERROR_SUCCESS);
  LONG old = 0;
  ASSERT_EQ(RegQueryValue(k, "LongerName", nullptr, &old), ERROR_SUCCESS);
  // Five characters and the zero.
  EXPECT_EQ(old, 6);
  char small[3];
  old = sizeof small;
  EXPECT_EQ(RegQueryValue(k, "LongerName", small, &old), ERROR_MORE_DATA);
  RegCloseKey(k);
}

TEST(Registry, DatabaseIsPrivateAndClassesRootIsPartOfLocalMachine) {
  // The test itself does not make this folder; the first registry call has to create it along with
  // the database.
  const std::string home = tomelo::test::homeRoot() + "/fresh/place";
  OwnRegistry own(home);
  HKEY k;
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, ".tst", &k), ERROR_SUCCESS);
  ASSERT_EQ(setText(k, "Content Type", "text/x-test"), ERROR_SUCCESS);
  RegCloseKey(k);
  // What was written under the classes root is read back under the local machine, with the key and
  // the value name in other case.
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, "Software\\Classes\\.TST", "content type"), "text/x-test");

  EXPECT_EQ(tomelo::win32::RegistryStore::databasePath(), home + "/registry.db");
  struct stat st;
  ASSERT_EQ(stat((home + "/registry.db").c_str(), &st), 0);
  // The mask leaves the permission bits: the owner may read and write the file, and nobody else
  // has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(home.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Without TOMELO_HOME the configuration folder of XDG_CONFIG_HOME is used, and without that the
  // .config folder in HOME. Only the path is asked for here, so neither place is opened.
  unsetenv("TOMELO_HOME");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(tomelo::win32::RegistryStore::databasePath(), "/cfg/Tomelo/registry.db");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(tomelo::win32::RegistryStore::databasePath(), "/home/u/.config/Tomelo/registry.db");
}

// The current configuration is a root of its own, empty at first; a file written before it existed gains it.
TEST(Registry, CurrentConfigIsARootOfItsOwnThatOlderFilesGain) {
  OwnRegistry own(tomelo::test::makeTempDir("config-registry"));
  HKEY k;
  // An empty path opens the root itself.
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_CONFIG, "", &k), ERROR_SUCCESS);
  EXPECT_EQ(subkeys(k), std::vector<std::string>{});
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_CONFIG, "Probe\\Deep", &k), ERROR_SUCCESS);
  ASSERT_EQ(setDword(k, "Depth", 24), ERROR_SUCCESS);
  RegCloseKey(k);
  // The new key must not show through any other root.
  for (HKEY other : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CLASSES_ROOT})
    EXPECT_EQ(RegOpenKey(other, "Probe\\Deep", &k), ERROR_FILE_NOT_FOUND);
  // This number lies among those of the predefined roots but is not accepted as one, so it must
  // not be taken for its neighbour.
  EXPECT_EQ(RegOpenKey(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000004u)), "", &k), ERROR_INVALID_HANDLE);

  // An older file: no such root until its next opening makes it.
  tomelo::win32::RegistryStore::instance().closeFile();
  // The file is edited directly while the store has it closed, to give it the state of one without
  // this root.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(tomelo::win32::RegistryStore::databasePath().c_str(), &db), SQLITE_OK);
  // The values go first, because finding them needs the row of their key.
  ASSERT_EQ(sqlite3_exec(db,
                         "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE name = 'Deep');"
                         "DELETE FROM keys WHERE name IN ('Deep', 'Probe', 'HKEY_CURRENT_CONFIG');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // This call opens the file again, which has to add the root, empty, before the key is looked up.
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_CONFIG, "", &k), ERROR_SUCCESS);
  EXPECT_EQ(subkeys(k), std::vector<std::string>{});
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_CONFIG, "Other", &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_CONFIG, ""), ERROR_ACCESS_DENIED);
}

TEST(Registry, AFileThatIsNoDatabaseIsRefusedAndKept) {
  OwnRegistry own(tomelo::test::makeTempDir("junk-registry"));
  const std::string path = tomelo::win32::RegistryStore::databasePath();
  // Long enough to be read as a database page but without the header SQLite requires.
  const std::string junk(5000, 'J');
  std::ofstream(path, std::ios::binary) << junk;
  HKEY k;
  const LONG e = RegCreateKey(HKEY_CURRENT_USER, "Software\\X", &k);
  EXPECT_TRUE(e == ERROR_CANTOPEN || e == ERROR_BADDB) << e;
  // The second call must give the same error and must not start a new database in place of the
  // file.
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software", &k), e);  // the failure stays
  std::ifstream in(path, std::ios::binary);
  // Compared byte for byte: the refused file has not been emptied, repaired or replaced.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

// Runs body in a child process; the child's exit code is body's result.
pid_t inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit leaves at once, without running the exit handlers and test clean-up that the child
  // copied from its parent.
  if (pid == 0) _exit(body());
  return pid;
}

int exitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is told apart from an exit code by adding 100, so SIGKILL, signal 9, gives
  // 109.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(Registry, TwoProcessesWritingAtOnceBothSucceed) {
  constexpr int kWrites = 60;
  // The function it returns answers 0 or the number of the step that failed, which becomes the
  // exit code of the child.
  auto writer = [](const char* key) {
    return [key] {
      HKEY k;
      if (RegCreateKey(HKEY_CURRENT_USER, key, &k)) return 1;
      for (int i = 0; i < kWrites; ++i) {
        if (setDword(k, ("v" + std::to_string(i)).c_str(), static_cast<DWORD>(i))) return 2;
        HKEY sub;  // key creation too, under the shared parent
        // "Software\" has nine characters, so key[9] is the letter after it. The writers create
        // A0, A1 and so on, and B0, B1 and so on, under one parent without ever sharing a name.
        if (RegCreateKey(HKEY_CURRENT_USER, (std::string("Software\\Shared\\") + key[9] + std::to_string(i)).c_str(),
                         &sub))
          return 3;
        RegCloseKey(sub);
      }
      RegCloseKey(k);
      return 0;
    };
  };
  // Both children are started before either is waited for, so their writes overlap.
  pid_t a = inChild(writer("Software\\A"));
  pid_t b = inChild(writer("Software\\B"));
  EXPECT_EQ(exitCode(a), 0);
  EXPECT_EQ(exitCode(b), 0);
  for (const char* key : {"Software\\A", "Software\\B"}) {
    HKEY k;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, key, &k), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(k).size(), static_cast<size_t>(kWrites)) << key;
    RegCloseKey(k);
  }
  HKEY shared;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Shared", &shared), ERROR_SUCCESS);
  // Each writer added 60 keys under the shared parent; a lost update would leave fewer than 120.
  EXPECT_EQ(subkeys(shared).size(), static_cast<size_t>(2 * kWrites));
  RegCloseKey(shared);
}

TEST(Registry, AKilledWriterKeepsEverythingItWroteBefore) {
  int pipeFd[2];
  // Through the pipe the child reports the index of each value after it is written.
  ASSERT_EQ(pipe(pipeFd), 0);
  pid_t child = inChild([&] {
    close(pipeFd[0]);
    HKEY k;
    if (RegCreateKey(HKEY_CURRENT_USER, "Software\\Killed", &k)) return 1;
    std::string big(20000, 'x');  // large values keep the process inside writes most of the time
    // There is no end condition; the child runs until it is killed or a step fails.
    for (int i = 0;; ++i) {
      if (setText(k, ("v" + std::to_string(i)).c_str(), big + std::to_string(i))) return 2;
      // Sent only after the write has returned, so every index the parent receives stands for a
      // value that must survive.
      if (write(pipeFd[1], &i, sizeof i) != sizeof i) return 3;
    }
  });
  // Were the parent to keep its own writing end open, its read would not see the end of the pipe
  // if the child stopped early.
  close(pipeFd[1]);
  int last = -1, got = 0;
  while (last < 40 && read(pipeFd[0], &got, sizeof got) == sizeof got) last = got;
  kill(child, SIGKILL);
  // Proves that the signal ended the child and not one of its own error returns.
  EXPECT_EQ(exitCode(child), 100 + SIGKILL);
  close(pipeFd[0]);
  ASSERT_GE(last, 40);

  HKEY k;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Killed", &k), ERROR_SUCCESS);
  // The child may have written further values that were not reported in time; just those up to the
  // last index read are claimed.
  for (int i = 0; i <= last; ++i) {
    // Room for 20000 letters, the digits of the index and the zero.
    std::string v(21000, '\0');
    DWORD size = static_cast<DWORD>(v.size());
    ASSERT_EQ(RegQueryValueEx(k, ("v" + std::to_string(i)).c_str(), nullptr, nullptr,
                              reinterpret_cast<BYTE*>(v.data()), &size),
              ERROR_SUCCESS)
        << i;
    EXPECT_EQ(std::string(v.c_str()), std::string(20000, 'x') + std::to_string(i));
  }
  // The database must still accept writes after the kill, with no lock left behind by the dead
  // process.
  EXPECT_EQ(setText(k, "after", "ok"), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(Registry, ForkedChildGetsItsOwnConnectionAndTheSeedIsWrittenOnce) {
  HKEY k;
  // Opening this key creates the connection before the fork, so the child starts with the parent's
  // already in use.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                         KEY_READ | KEY_WRITE, &k),
            ERROR_SUCCESS);
  // Replaces a seeded text; if the seed were written again, this change would be lost or a second
  // entry would appear.
  ASSERT_EQ(setText(k, "User Agent", "changed"), ERROR_SUCCESS);
  // Parent and child write at once, each through its own connection.
  auto writeSome = [k](const char* prefix) {
    for (int i = 0; i < 30; ++i)
      if (setDword(k, (prefix + std::to_string(i)).c_str(), 1)) return 1;
    return 0;
  };
  // A child that finds the old text returns 1, the same code as for a failed write.
  pid_t child = inChild([&] {
    if (text(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "User Agent") !=
        "changed")
      return 1;
    return writeSome("child");
  });
  // The parent writes before it waits for the child, so the two work at the same time.
  EXPECT_EQ(writeSome("parent"), 0);
  EXPECT_EQ(exitCode(child), 0);
  // 30 values from the parent, 30 from the child and the "User Agent" itself.
  EXPECT_EQ(valueNames(k).size(), 61u);
  RegCloseKey(k);
}

}  // namespace
