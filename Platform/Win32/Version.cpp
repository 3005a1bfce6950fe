// Version blocks: found as the RT_VERSION resource of a file, and queried as the tree of
// nodes it is: each node a length, a value length, a kind (0 binary, 1 text), a UTF-16 key,
// its value and its children, each part DWORD-aligned from the start of the block.
#include "Platform/Win32/Version.h"

#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/ModuleRecord.h"
#include "Platform/Win32/Text.h"

namespace tomelo::win32 {
namespace {

struct Node {
  const BYTE* start = nullptr;
  size_t length = 0;
  WORD type = 0;
  std::u16string key;  // in upper case
  const BYTE* value = nullptr;
  size_t valueBytes = 0;
  size_t children = 0;  // offset of the first child
};

// A node at p, within `room` bytes; its parts are clamped to its own length.
bool readNode(const BYTE* p, size_t room, Node& node) {
  if (room < 6) return false;
  node = Node{};
  node.start = p;
  node.length = loadWord(p);
  if (node.length < 6 || node.length > room) return false;
  size_t valueLength = loadWord(p + 2);
  node.type = loadWord(p + 4);
  size_t pos = 6;
  for (;;) {
    if (pos + 2 > node.length) return false;
    char16_t c = loadWord(p + pos);
    pos += 2;
    if (c == 0) break;
    node.key += upperAscii(c);
  }
  pos = std::min(alignDword(pos), node.length);
  node.value = p + pos;
  node.valueBytes = std::min(node.type == 1 ? valueLength * 2 : valueLength, node.length - pos);
  node.children = std::min(alignDword(pos + node.valueBytes), node.length);
  return true;
}

bool findChild(const Node& parent, const std::u16string& key, Node& child) {
  size_t pos = parent.children;
  while (pos + 6 <= parent.length) {
    if (!readNode(parent.start + pos, parent.length - pos, child)) return false;
    if (child.key == key) return true;
    pos = alignDword(pos + child.length);
  }
  return false;
}

// Texts handed out by VerQueryValue: one UTF-8 copy of each, kept for the process.
const char* internedText(std::string text) {
  static std::mutex lock;
  static std::set<std::string>* texts = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(lock);
  return texts->insert(std::move(text)).first->c_str();
}

// The version resource of a file: the one named 1, else the first.
const ResourceEntry* versionEntry(const ModuleRecord& rec) {
  ResourceId type = ResourceId::fromOrdinal(16);
  const ResourceEntry* e = rec.resources.find(type, ResourceId::fromOrdinal(1));
  return e ? e : rec.resources.findFirstOfType(type);
}

const ResourceEntry* readVersion(LPCSTR path, ModuleRecord& rec) {
  std::string file = path && *path == '/' ? std::string(path) : resolveModulePath(path ? path : "");
  if (file.empty() || access(file.c_str(), F_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!readResourceFile(file, rec)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const ResourceEntry* e = versionEntry(rec);
  if (!e || e->size < 6) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return e;
}

}  // namespace
}  // namespace tomelo::win32

using namespace tomelo::win32;

DWORD GetFileVersionInfoSize(LPCSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  ModuleRecord rec;
  const ResourceEntry* e = readVersion(path, rec);
  return e ? e->size : 0;
}

BOOL GetFileVersionInfo(LPCSTR path, DWORD, DWORD size, LPVOID data) {
  if (!data || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ModuleRecord rec;
  const ResourceEntry* e = readVersion(path, rec);
  if (!e) return FALSE;
  size_t n = std::min<size_t>(size, e->size);
  std::memcpy(data, e->data, n);
  // The block's own length bounds every query: a cut block must not claim more.
  if (n >= 2 && loadWord(e->data) > n) {
    WORD cut = static_cast<WORD>(n);
    std::memcpy(data, &cut, sizeof cut);
  }
  return TRUE;
}

BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  if (buffer) *buffer = nullptr;
  if (length) *length = 0;
  if (!block || !subBlock || !buffer) return FALSE;
  const auto* p = static_cast<const BYTE*>(block);
  Node node;
  if (!readNode(p, loadWord(p), node)) return FALSE;
  std::string path(subBlock);
  bool root = true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t sep = path.find('\\', start);
    std::string part = path.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    start = sep == std::string::npos ? path.size() + 1 : sep + 1;
    if (part.empty()) continue;
    std::u16string key;
    for (char16_t c : tomelo::Utf8ToUtf16(part)) key += upperAscii(c);
    Node child;
    if (!findChild(node, key, child)) return FALSE;
    node = child;
    root = false;
  }
  if (root) {
    if (node.valueBytes < sizeof(VS_FIXEDFILEINFO)) return FALSE;
    *buffer = const_cast<BYTE*>(node.value);
    if (length) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (node.type == 1) {
    std::u16string text;
    for (size_t i = 0; i + 2 <= node.valueBytes; i += 2) {
      char16_t c = loadWord(node.value + i);
      if (c == 0) break;
      text += c;
    }
    const char* utf8 = internedText(tomelo::Utf16ToUtf8(text));
    *buffer = const_cast<char*>(utf8);
    if (length) *length = static_cast<UINT>(std::strlen(utf8) + 1);
    return TRUE;
  }
  *buffer = const_cast<BYTE*>(node.value);
  if (length) *length = static_cast<UINT>(node.valueBytes);
  return TRUE;
}
