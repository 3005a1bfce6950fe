// Finding and reading resources of module handles: raw data, string tables, icon, cursor and bitmap data, res: URLs.
#include "Platform/Win32/Resources.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/ModuleRecord.h"
#include "Platform/Win32/Text.h"

namespace tomelo::win32 {
namespace {

struct PictureRegistry {
  std::mutex lock;
  std::set<const void*> live;
};

PictureRegistry& pictures() {
  static PictureRegistry* r = new PictureRegistry;
  return *r;
}

HRSRC handleOf(const ResourceEntry* e) { return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e)); }
const ResourceEntry* entryOf(HRSRC h) { return reinterpret_cast<const ResourceEntry*>(h); }

const ResourceEntry* find(const ModuleRecord& rec, LPCSTR type, LPCSTR name, std::optional<WORD> language) {
  auto t = ResourceId::fromArgument(type);
  auto n = ResourceId::fromArgument(name);
  if (!t || !n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ResourceEntry* e = rec.resources.find(*t, *n, language);
  if (!e) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return e;
}

std::shared_ptr<ModuleRecord> recordOrError(HMODULE module) {
  auto rec = moduleRecord(module);
  if (!rec) SetLastError(ERROR_INVALID_HANDLE);
  return rec;
}

// String `id` of the module: strings are kept in blocks of 16, block id / 16 + 1 holding
// id % 16, each a length in UTF-16 units followed by the units.
std::optional<std::u16string_view> findString(const ModuleRecord& rec, UINT id) {
  if (id > 0xFFFF) return std::nullopt;
  const ResourceEntry* block =
      rec.resources.find(ResourceId::fromOrdinal(6), ResourceId::fromOrdinal(static_cast<WORD>(id / 16 + 1)));
  if (!block) return std::nullopt;
  size_t pos = 0;
  for (UINT i = 0;; ++i) {
    if (pos + 2 > block->size) return std::nullopt;
    size_t length = loadWord(block->data + pos);
    pos += 2;
    if (length * 2 > block->size - pos) return std::nullopt;
    if (i == id % 16) return std::u16string_view(reinterpret_cast<const char16_t*>(block->data + pos), length);
    pos += length * 2;
  }
}

ResourcePicture::Image bitmapImage(const BYTE* data, DWORD size) {
  ResourcePicture::Image image;
  image.data = data;
  image.size = size;
  if (size >= 12 && loadDword(data) == 12) {  // the old core header
    image.width = loadWord(data + 4);
    image.height = loadWord(data + 6);
    image.bitCount = loadWord(data + 10);
  } else if (size >= 16 && loadDword(data) >= 16) {
    image.width = static_cast<LONG>(loadDword(data + 4));
    image.height = std::abs(static_cast<LONG>(loadDword(data + 8)));
    image.bitCount = loadWord(data + 14);
  }
  return image;
}

// An icon or cursor group: a 6-byte header (reserved, kind, count) and 14-byte entries
// naming the images by ordinal. Icon entries give byte sizes, cursor entries word sizes
// with the height of the masks; a cursor image begins with its hot spot.
std::unique_ptr<ResourcePicture> groupPicture(const ModuleRecord& rec, const ResourceEntry& group, bool cursor) {
  if (group.size < 6) return nullptr;
  auto picture = std::make_unique<ResourcePicture>();
  picture->kind = cursor ? ResourcePicture::Kind::Cursor : ResourcePicture::Kind::Icon;
  WORD count = loadWord(group.data + 4);
  for (WORD i = 0; i < count && 6 + (i + 1) * 14u <= group.size; ++i) {
    const BYTE* d = group.data + 6 + i * 14;
    WORD id = loadWord(d + 12);
    const ResourceEntry* img = rec.resources.find(ResourceId::fromOrdinal(cursor ? 1 : 3), ResourceId::fromOrdinal(id),
                                                  group.language);
    if (!img) continue;
    ResourcePicture::Image image;
    image.data = img->data;
    image.size = img->size;
    if (cursor) {
      if (img->size < 4) continue;
      image.width = loadWord(d);
      image.height = loadWord(d + 2) / 2;
      image.bitCount = loadWord(d + 6);
      image.hotspotX = loadWord(img->data);
      image.hotspotY = loadWord(img->data + 2);
      image.data += 4;
      image.size -= 4;
    } else {
      image.width = d[0] ? d[0] : 256;
      image.height = d[1] ? d[1] : 256;
      image.bitCount = loadWord(d + 6);
    }
    picture->images.push_back(image);
  }
  if (picture->images.empty()) return nullptr;
  return picture;
}

const ResourcePicture* loadPicture(HINSTANCE module, LPCSTR name, LPCSTR groupType, ResourcePicture::Kind kind) {
  if (!module) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto rec = recordOrError(module);
  if (!rec) return nullptr;
  const ResourceEntry* e = find(*rec, groupType, name, std::nullopt);
  if (!e) return nullptr;
  std::lock_guard<std::mutex> guard(rec->picturesLock);
  auto& slot = rec->pictures[e];
  if (!slot) {
    if (kind == ResourcePicture::Kind::Bitmap) {
      slot = std::make_unique<ResourcePicture>();
      slot->images.push_back(bitmapImage(e->data, e->size));
    } else {
      slot = groupPicture(*rec, *e, kind == ResourcePicture::Kind::Cursor);
    }
    if (!slot) {
      rec->pictures.erase(e);
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    std::lock_guard<std::mutex> reg(pictures().lock);
    pictures().live.insert(slot.get());
  }
  return slot.get();
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string percentDecoded(std::string_view text) { return tomelo::PercentDecoded(text); }

std::vector<std::string> splitComponents(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = text.find('/', start);
    parts.emplace_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

// A type or name as FindResource takes it: a number as "#<number>".
std::string resourceArgument(const std::string& component) {
  std::string text = percentDecoded(component);
  bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits && std::atoi(text.c_str()) <= 0xFFFF) return "#" + std::to_string(std::atoi(text.c_str()));
  return text;
}

// The index of the component that ends the module in an absolute path, or -1.
int moduleEnd(const std::vector<std::string>& parts, bool decode) {
  std::string path;
  for (size_t i = 1; i < parts.size(); ++i) {
    path += "/" + (decode ? percentDecoded(parts[i]) : parts[i]);
    if (isRegularFile(path)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

ModuleRecord::~ModuleRecord() {
  PictureRegistry& registry = tomelo::win32::pictures();
  std::lock_guard<std::mutex> reg(registry.lock);
  for (auto& [entry, picture] : pictures) registry.live.erase(picture.get());
}

const ResourcePicture* ResourcePictureOf(const void* handle) {
  std::lock_guard<std::mutex> guard(pictures().lock);
  return pictures().live.count(handle) ? static_cast<const ResourcePicture*>(handle) : nullptr;
}

bool SplitResUrl(std::string_view url, ResUrl& out) {
  out = ResUrl{};
  constexpr std::string_view kScheme = "res://";
  if (url.size() < kScheme.size() || strncasecmp(url.data(), kScheme.data(), kScheme.size()) != 0) return false;
  std::string_view rest = url.substr(kScheme.size());
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '#' && rest[i - 1] != '/') {
      out.fragment = std::string(rest.substr(i + 1));
      rest = rest.substr(0, i);
      break;
    }
  }
  std::vector<std::string> parts = splitComponents(rest);
  size_t end = 0;
  if (!rest.empty() && rest[0] == '/') {
    int raw = moduleEnd(parts, false);
    bool decode = raw < 0;
    int at = decode ? moduleEnd(parts, true) : raw;
    if (at < 0) return false;
    for (int i = 1; i <= at; ++i) out.module += "/" + (decode ? percentDecoded(parts[i]) : parts[i]);
    end = static_cast<size_t>(at);
  } else {
    if (parts[0].empty()) return false;
    out.module = percentDecoded(parts[0]);
  }
  size_t left = parts.size() - end - 1;
  if (left < 1 || left > 2) return false;
  for (size_t i = end + 1; i < parts.size(); ++i)
    if (parts[i].empty()) return false;
  out.type = left == 2 ? resourceArgument(parts[end + 1]) : "#23";
  out.name = resourceArgument(parts.back());
  return true;
}

size_t ResModulePathLength(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::string_view::npos;
  std::vector<std::string> parts = splitComponents(path);
  int at = moduleEnd(parts, false);
  if (at < 0) at = moduleEnd(parts, true);
  if (at < 0) return std::string_view::npos;
  size_t length = 0;
  for (int i = 1; i <= at; ++i) length += 1 + parts[i].size();
  return length;
}

}  // namespace tomelo::win32

using namespace tomelo::win32;

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  auto rec = recordOrError(module);
  return rec ? handleOf(find(*rec, type, name, std::nullopt)) : nullptr;
}

HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  auto rec = recordOrError(module);
  return rec ? handleOf(find(*rec, type, name, language)) : nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  auto rec = recordOrError(module);
  if (!rec) return nullptr;
  if (!resource || !rec->resources.owns(entryOf(resource))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE*>(entryOf(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  auto rec = recordOrError(module);
  if (!rec) return 0;
  if (!resource || !rec->resources.owns(entryOf(resource))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entryOf(resource)->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = 0;
  auto rec = recordOrError(module);
  if (!rec) return 0;
  auto text = findString(*rec, id);
  if (!text || text->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::string utf8 = tomelo::Utf16ToUtf8(*text);
  size_t n = std::min(utf8.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
  return reinterpret_cast<HICON>(
      const_cast<ResourcePicture*>(loadPicture(module, name, RT_GROUP_ICON, ResourcePicture::Kind::Icon)));
}

HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) {
  return reinterpret_cast<HCURSOR>(
      const_cast<ResourcePicture*>(loadPicture(module, name, RT_GROUP_CURSOR, ResourcePicture::Kind::Cursor)));
}

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
  return reinterpret_cast<HBITMAP>(
      const_cast<ResourcePicture*>(loadPicture(module, name, RT_BITMAP, ResourcePicture::Kind::Bitmap)));
}
