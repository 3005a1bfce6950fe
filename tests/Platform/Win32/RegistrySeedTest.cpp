// What a new registry holds: the MIME database, the protocol handlers and the user agent.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/RegistrySeed.h"
#include "Platform/Win32/SystemHandlers.h"
#include "tests/support/TestHome.h"

namespace {

// Checks the entries a new registry starts with, then the seeding itself against a recording sink.
// The first tests read the real registry through helpers that turn errors into text, so an absent
// entry shows up as a readable mismatch. The last one hands seedRegistry a small types file and a
// sink that keeps the first text offered for a name, as the registry would. This makes the order
// of writing visible: built-in entries come before those of the file.
std::string text(HKEY root, const std::string& path, const char* name) {
  HKEY key;
  LONG e = RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key);
  if (e) return "<error " + std::to_string(e) + ">";
  char buf[256];
  DWORD size = sizeof buf, type = 0;
  e = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  if (e) return "<error " + std::to_string(e) + ">";
  // The zero must be among the stored bytes before the buffer can be returned as a C string; a
  // size of 0 is caught before size - 1 is used.
  if (type != REG_SZ || size == 0 || buf[size - 1] != '\0') return "<not a terminated text>";
  return buf;
}

bool keyExists(HKEY root, const std::string& path) {
  HKEY key;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key)) return false;
  RegCloseKey(key);
  return true;
}

// The browser's question: does the type's class show it in place?
bool browsable(const std::string& type) {
  // "DataBase" is spelt differently from the seeded path, and the look-up has to find it
  // regardless of case.
  std::string clsid = text(HKEY_CLASSES_ROOT, "MIME\\DataBase\\Content Type\\" + type, "CLSID");
  // An error text begins with "<", so the test for the brace keeps a failed look-up from being
  // used as a class identifier.
  return clsid[0] == '{' && keyExists(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\BrowseInPlace");
}

TEST(RegistrySeed, MimeDatabaseAnswersBothDirections) {
  struct Case {
    const char* type;
    const char* extension;
    bool browsable;
  };
  // The last column says whether a class for showing the type in place is expected; pdf, zip and
  // css have a type and an extension but no such class.
  const Case cases[] = {
      {"text/html", ".htm", true},        {"text/plain", ".txt", true},     {"image/gif", ".gif", true},
      {"image/jpeg", ".jpg", true},       {"image/png", ".png", true},      {"image/bmp", ".bmp", true},
      {"text/xml", ".xml", true},         {"application/pdf", ".pdf", false},
      {"application/zip", ".zip", false}, {"text/css", ".css", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, std::string("MIME\\Database\\Content Type\\") + c.type, "Extension"),
              c.extension)
        << c.type;
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, c.extension, "Content Type"), c.type) << c.extension;
    EXPECT_EQ(browsable(c.type), c.browsable) << c.type;
  }
  // Several extensions may lead to one type, while the type names just one of them: .htm above,
  // not .html.
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".html", "Content Type"), "text/html");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".jpeg", "Content Type"), "image/jpeg");
}

TEST(RegistrySeed, ProtocolHandlersAndUserAgent) {
  const std::map<std::string, std::string> handlers = {
      {"http", TOMELO_CLSID_TEXT_HTTP_PROTOCOL},     {"https", TOMELO_CLSID_TEXT_HTTPS_PROTOCOL},
      {"ftp", TOMELO_CLSID_TEXT_FTP_PROTOCOL},       {"file", TOMELO_CLSID_TEXT_FILE_PROTOCOL},
      {"res", TOMELO_CLSID_TEXT_RES_PROTOCOL},       {"about", TOMELO_CLSID_TEXT_ABOUT_PROTOCOL},
      {"javascript", TOMELO_CLSID_TEXT_JAVASCRIPT_PROTOCOL},
  };
  for (const auto& [scheme, clsid] : handlers)
    EXPECT_EQ(text(HKEY_CLASSES_ROOT, "PROTOCOLS\\Handler\\" + scheme, "CLSID"), clsid) << scheme;
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, "PROTOCOLS\\Handler\\gopher"));
  const std::string agent =
      text(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "User Agent");
  // The closing bracket also rules out a failed read, because "<error 2>" contains none.
  EXPECT_NE(agent.find(')'), std::string::npos) << agent;

  // The compile-time identifiers agree with their texts.
  EXPECT_EQ(CLSID_HttpProtocol.Data1, 0x79EAC9E2u);
  EXPECT_EQ(CLSID_HttpProtocol.Data4[7], 0x0Bu);
  EXPECT_EQ(CLSID_BrowserDocument.Data2, 0xD501u);
  EXPECT_EQ(CLSID_BrowserDocument.Data4[0], 0x8Eu);
  EXPECT_EQ(CLSID_BrowserDocument.Data4[2], 0x39u);
}

// Records what the seed writes.
class RecordingSink : public tomelo::win32::SeedSink {
 public:
  // Keyed by path and name with a bar between them; the root is not recorded.
  std::map<std::string, std::string> values;
  // The index operator alone creates the entry, and the number stored with it has no meaning.
  void ensureKey(tomelo::win32::RegistryStore::Root, std::string_view path) override { keys[std::string(path)]; }
  void textIfAbsent(tomelo::win32::RegistryStore::Root, std::string_view path, std::string_view name,
                    std::string_view text) override {
    // emplace leaves an existing entry untouched, which is exactly the rule that a text is written
    // if absent.
    values.emplace(std::string(path) + "|" + std::string(name), std::string(text));
  }
  std::map<std::string, int> keys;
};

TEST(RegistrySeed, MimeTypesFileIsReadWithCareAndTheTableWins) {
  const std::string file = tomelo::test::makeTempDir() + "/mime.types";
  // The backslash separates registry keys, so a type containing one is dropped with its whole
  // line, while a bad extension is skipped alone and "ok" becomes the first of its type. A word
  // without a slash is no type, and a type without extensions leaves nothing behind.
  std::ofstream(file) << "# comment\n"
                         "text/html html htm\n"
                         "application/x-new  nw   nw2 # trailing comment\n"
                         "bad\\type/x ext\n"
                         "application/x-odd a\\b ok\n"
                         "noslash abc\n"
                         "application/x-none\n";
  RecordingSink sink;
  tomelo::win32::seedRegistry(sink, file.c_str());
  auto at = [&](const std::string& key) {
    auto it = sink.values.find(key);
    return it == sink.values.end() ? std::string("<none>") : it->second;
  };
  // The table's ".htm" stays first: textIfAbsent sees the table's value before the file's.
  auto first = sink.values.find("MIME\\Database\\Content Type\\text/html|Extension");
  ASSERT_NE(first, sink.values.end());
  EXPECT_EQ(first->second, ".htm");
  // The first extension of the line becomes the type's own; the second still leads back to the
  // type.
  EXPECT_EQ(at("MIME\\Database\\Content Type\\application/x-new|Extension"), ".nw");
  EXPECT_EQ(at(".nw2|Content Type"), "application/x-new");
  EXPECT_EQ(at("MIME\\Database\\Content Type\\application/x-odd|Extension"), ".ok");
  EXPECT_EQ(at(".abc|Content Type"), "<none>");
  for (const auto& [key, value] : sink.values) {
    EXPECT_EQ(key.find("bad"), std::string::npos) << key;
    EXPECT_EQ(key.find("x-none"), std::string::npos) << key;
  }
}

}  // namespace
