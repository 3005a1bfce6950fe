// The seed of a new registry: one table of fixed entries, then the MIME types of the system's mime.types.
#include "Platform/Win32/RegistrySeed.h"
#include "Platform/Win32/Programs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Win32/SystemHandlers.h"

namespace tomelo::win32 {

namespace {

using Root = RegistryStore::Root;

constexpr const char* kContentTypes = "MIME\\Database\\Content Type\\";

// A text value, or with a null name only the key.
struct SeedEntry {
  Root root;
  const char* key;
  const char* name;
  const char* text;
};

// Types the browser shows in place carry the browser document's class; the first extension listed
// for a type is its "Extension", and each extension's "Content Type" names the type unless an
// earlier row claimed the extension.
struct BrowsableType {
  const char* type;
  const char* extensions[4];
};

const BrowsableType kBrowsable[] = {
    {"text/html", {".htm", ".html", ".shtml"}},
    {"text/plain", {".txt", ".text"}},
    {"text/xml", {".xml"}},
    {"application/xml", {".xml"}},
    {"application/xhtml+xml", {".xhtml", ".xht"}},
    {"image/gif", {".gif"}},
    {"image/jpeg", {".jpg", ".jpeg", ".jpe"}},
    {"image/pjpeg", {".jpg"}},
    {"image/png", {".png"}},
    {"image/x-png", {".png"}},
    {"image/bmp", {".bmp"}},
    {"image/x-ms-bmp", {".bmp"}},
    {"image/x-xbitmap", {".xbm"}},
};

const SeedEntry kFixed[] = {
    {Root::ClassesRoot, "CLSID\\" TOMELO_CLSID_TEXT_BROWSER_DOCUMENT "\\BrowseInPlace", nullptr, nullptr},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\http", "CLSID", TOMELO_CLSID_TEXT_HTTP_PROTOCOL},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\https", "CLSID", TOMELO_CLSID_TEXT_HTTPS_PROTOCOL},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\ftp", "CLSID", TOMELO_CLSID_TEXT_FTP_PROTOCOL},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\file", "CLSID", TOMELO_CLSID_TEXT_FILE_PROTOCOL},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\res", "CLSID", TOMELO_CLSID_TEXT_RES_PROTOCOL},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\about", "CLSID", TOMELO_CLSID_TEXT_ABOUT_PROTOCOL},
    {Root::ClassesRoot, "PROTOCOLS\\Handler\\javascript", "CLSID", TOMELO_CLSID_TEXT_JAVASCRIPT_PROTOCOL},
    // The product token goes into the first parenthesised comment of this text.
    {Root::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "User Agent",
     "Mozilla/5.0 (X11; Linux x86_64)"},
};

// The desktop's opener, found on PATH when the registry is made.
std::string desktopOpener() {
  const std::string found = tomelo::win32::FindProgram("xdg-open");
  return found.empty() ? "/usr/bin/xdg-open" : found;
}

// A name from the file becomes part of a key path: refuse anything that could split or bend it.
bool plainName(const std::string& s) {
  if (s.empty() || s.size() > 200) return false;
  for (unsigned char c : s)
    if (c < 0x21 || c == 0x7f || c == '\\') return false;
  return true;
}

void addType(SeedSink& sink, const std::string& type, const std::string& extension) {
  sink.textIfAbsent(Root::ClassesRoot, kContentTypes + type, "Extension", extension);
  sink.textIfAbsent(Root::ClassesRoot, extension, "Content Type", type);
}

// Lines of "type ext ext …"; '#' starts a comment.
void addMimeTypesFile(SeedSink& sink, const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string type, ext;
    if (!(words >> type) || type.find('/') == std::string::npos || !plainName(type)) continue;
    while (words >> ext) {
      if (plainName(ext)) addType(sink, type, "." + ext);
    }
  }
}

}  // namespace

void seedRegistry(SeedSink& sink, const char* mimeTypesPath) {
  for (const SeedEntry& e : kFixed) {
    if (e.name) sink.textIfAbsent(e.root, e.key, e.name, e.text);
    else sink.ensureKey(e.root, e.key);
  }
  // Web pages open in the desktop's browser: the class of ".htm" and its open command.
  sink.textIfAbsent(Root::ClassesRoot, ".htm", "", "htmlfile");
  sink.textIfAbsent(Root::ClassesRoot, "htmlfile\\shell\\open\\command", "", "\"" + desktopOpener() + "\" \"%1\"");
  for (const BrowsableType& b : kBrowsable) {
    sink.textIfAbsent(Root::ClassesRoot, std::string(kContentTypes) + b.type, "CLSID",
                      TOMELO_CLSID_TEXT_BROWSER_DOCUMENT);
    for (const char* ext : b.extensions)
      if (ext) addType(sink, b.type, ext);
  }
  if (mimeTypesPath) addMimeTypesFile(sink, mimeTypesPath);
}

}  // namespace tomelo::win32
