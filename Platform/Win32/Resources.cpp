// Finding and reading resources of module handles: raw data, string tables, icon, cursor and bitmap data, res: URLs.
#include "Platform/Win32/Resources.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ModuleRecord.h"
#include "Platform/Win32/Text.h"

namespace tomelo::win32 {
namespace {

// Looks up resources in a module's index and hands them out as handles that are plain addresses:
// an HRSRC is an index entry, an icon, cursor or bitmap handle is a ResourcePicture. Pictures have
// three kinds of owner: module records, the drawn system pictures, and the icons read or copied
// for ExtractIconEx. Each owner enters its pictures in the shared live set, and ResourcePictureOf
// accepts a handle only while it is listed there. The set's lock is the innermost: it may be taken
// under an owner's lock, but no other lock is taken under it.
struct PictureRegistry {
  std::mutex lock;
  std::set<const void*> live;
};

// Never freed, so a ModuleRecord destroyed during process exit still finds the set and its lock.
PictureRegistry& pictures() {
  static PictureRegistry* r = new PictureRegistry;
  return *r;
}

HRSRC handleOf(const ResourceEntry* e) { return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e)); }
const ResourceEntry* entryOf(HRSRC h) { return reinterpret_cast<const ResourceEntry*>(h); }

// A null, empty or malformed "#" argument ends as ERROR_INVALID_PARAMETER; a well-formed
// identifier without an entry gives ERROR_RESOURCE_NAME_NOT_FOUND.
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

// Callers keep the shared pointer in scope while they use entries or pictures, since it holds the
// record alive if the module is freed meanwhile.
std::shared_ptr<ModuleRecord> recordOrError(HMODULE module) {
  auto rec = moduleRecord(module);
  if (!rec) SetLastError(ERROR_INVALID_HANDLE);
  return rec;
}

// String `id` of the module: strings are kept in blocks of 16, block id / 16 + 1 holding
// id % 16, each a length in UTF-16 units followed by the units.
// The units are copied out: a record whose header size is odd leaves its data unaligned.
std::optional<std::u16string> findString(const ModuleRecord& rec, UINT id) {
  // The largest id, 65535, falls in block 4096, so the cast to WORD below loses nothing.
  if (id > 0xFFFF) return std::nullopt;
  const ResourceEntry* block =
      rec.resources.find(ResourceId::fromOrdinal(6), ResourceId::fromOrdinal(static_cast<WORD>(id / 16 + 1)));
  if (!block) return std::nullopt;
  size_t pos = 0;
  // For id 37 the block is 3 and the slot 5, so five strings are stepped over by their lengths. A
  // slot of length 0 yields an empty text, which LoadString reports as not found.
  for (UINT i = 0;; ++i) {
    if (pos + 2 > block->size) return std::nullopt;
    size_t length = loadWord(block->data + pos);
    pos += 2;
    if (length * 2 > block->size - pos) return std::nullopt;
    if (i == id % 16) {
      std::u16string text(length, u'\0');
      for (size_t k = 0; k < length; ++k) text[k] = static_cast<char16_t>(loadWord(block->data + pos + 2 * k));
      return text;
    }
    pos += length * 2;
  }
}

// Reads only dimensions and depth; data keeps pointing at the caller's bytes, header included.
// Input that fits neither header keeps the default dimensions.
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
    // A negative height marks a top-down bitmap; only the magnitude is kept, so -32 gives 32.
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
  // The size bounds the count: a group of 34 bytes yields two entries at most, even if its header
  // claims five.
  for (WORD i = 0; i < count && 6 + (i + 1) * 14u <= group.size; ++i) {
    const BYTE* d = group.data + 6 + i * 14;
    WORD id = loadWord(d + 12);
    // Type 1 holds single cursor images, type 3 single icon images. The group's own language is
    // passed so that images of the same translation are preferred.
    const ResourceEntry* img = rec.resources.find(ResourceId::fromOrdinal(cursor ? 1 : 3), ResourceId::fromOrdinal(id),
                                                  group.language);
    // A missing image is left out; the group fails only when no image remains.
    if (!img) continue;
    ResourcePicture::Image image;
    image.data = img->data;
    image.size = img->size;
    if (cursor) {
      if (img->size < 4) continue;
      image.width = loadWord(d);
      // The word counts colour and mask rows together: 64 means a height of 32.
      image.height = loadWord(d + 2) / 2;
      image.bitCount = loadWord(d + 6);
      image.hotspotX = loadWord(img->data);
      image.hotspotY = loadWord(img->data + 2);
      image.data += 4;
      image.size -= 4;
    } else {
      // A byte cannot hold 256, so the format writes that size as 0.
      image.width = d[0] ? d[0] : 256;
      image.height = d[1] ? d[1] : 256;
      image.bitCount = loadWord(d + 6);
    }
    picture->images.push_back(image);
  }
  if (picture->images.empty()) return nullptr;
  return picture;
}

// The system's own pictures, drawn here once: the message icons (a blue disc, a yellow triangle, a red
// disc, each with a white mark) and the menu check mark. Each is a bottom-up DIB with no file header.
std::vector<BYTE> systemDib(int size, int bitCount, const std::function<uint32_t(int x, int y)>& pixel) {
  const bool icon = bitCount == 32;
  // Rows are padded to whole DWORDs: 13 pixels of 1 bit take 4 bytes, 32 pixels of 32 bits take
  // 128.
  const int rowBytes = ((size * bitCount + 31) / 32) * 4;
  const int maskRow = ((size + 31) / 32) * 4;
  struct {  // the layout of BITMAPINFOHEADER, which lives in the drawing layer
    DWORD biSize;
    LONG biWidth, biHeight;
    WORD biPlanes, biBitCount;
    DWORD rest[6];
  } h{};
  static_assert(sizeof h == 40);
  h.biSize = sizeof h;
  h.biWidth = size;
  // An icon's DIB states colour rows plus mask rows; systemPicture halves the figure again.
  h.biHeight = icon ? size * 2 : size;
  h.biPlanes = 1;
  h.biBitCount = WORD(bitCount);
  const int colors = bitCount == 1 ? 2 : 0;
  // Zero-filled, which supplies the black table entry and the icon's mask. A 32-pixel icon needs
  // 40 + 4096 + 128 = 4264 bytes, the 13-pixel check mark 40 + 8 + 52 = 100.
  std::vector<BYTE> out(sizeof h + size_t(colors) * 4 + size_t(rowBytes) * size + (icon ? size_t(maskRow) * size : 0));
  std::memcpy(out.data(), &h, sizeof h);
  BYTE* table = out.data() + sizeof h;
  if (colors) {  // 0 black, 1 white
    table[4] = table[5] = table[6] = 0xFF;
  }
  BYTE* bits = table + colors * 4;
  for (int y = 0; y < size; ++y) {
    BYTE* row = bits + size_t(size - 1 - y) * rowBytes;
    for (int x = 0; x < size; ++x) {
      const uint32_t argb = pixel(x, y);
      if (icon) {
        row[x * 4] = BYTE(argb), row[x * 4 + 1] = BYTE(argb >> 8), row[x * 4 + 2] = BYTE(argb >> 16);
        row[x * 4 + 3] = BYTE(argb >> 24);
      } else if (argb & 0xFFFFFF) {
        // The leftmost pixel is the highest bit: x 3 sets 0x10, and x 8 starts the next byte with
        // 0x80.
        row[x >> 3] |= BYTE(0x80 >> (x & 7));
      }
    }
  }
  return out;
}

std::vector<BYTE> messageIcon(int id) {
  constexpr int n = 32;
  return systemDib(n, 32, [id](int x, int y) -> uint32_t {
    // Measured from pixel centres, so the shapes come out symmetric: |cx| < 2 covers columns 14 to
    // 17.
    const double cx = x + 0.5 - n / 2.0, cy = y + 0.5 - n / 2.0;
    const bool mark = std::abs(cx) < 2 && ((y >= 8 && y < 20) || (y >= 22 && y < 25));
    if (id == 32515) {  // exclamation: a triangle, point up
      // The half-width grows by 0.55 a row, from 1 at y 3 to 14.75 at y 28.
      const bool inside = y >= 3 && y < 29 && std::abs(cx) <= (y - 3) * 0.55 + 1;
      if (!inside) return 0;
      return mark ? 0xFF000000 : 0xFFF0C020;
    }
    if (cx * cx + cy * cy > 14.5 * 14.5) return 0;
    if (id == 32516) {  // information: an "i", the dot above
      const bool i = std::abs(cx) < 2 && ((y >= 13 && y < 25) || (y >= 7 && y < 10));
      return i ? 0xFFFFFFFF : 0xFF2060C0;
    }
    const bool cross = std::abs(std::abs(cx) - std::abs(cy)) < 2 && std::abs(cx) < 8;  // hand: a white cross
    return cross ? 0xFFFFFFFF : 0xFFC02020;
  });
}

std::vector<BYTE> checkMark() {
  constexpr int n = 13;
  // White ground; the check in black, three pixels thick, down from (3, 6) to (5, 8) and up to (9, 4).
  return systemDib(n, 1, [](int x, int y) -> uint32_t {
    // The top is 6 at column 3, 8 at column 5, 7 at column 6 and 4 at column 9.
    const int top = x <= 5 ? x + 3 : 13 - x;
    const bool ink = x >= 3 && x <= 9 && y >= top && y <= top + 2;
    return ink ? 0 : 0xFFFFFF;
  });
}

// Draws a picture at its first request and keeps it, so later calls give the same handle. Any
// other name gives null without an error code; loadPicture sets that.
const ResourcePicture* systemPicture(LPCSTR name, ResourcePicture::Kind kind) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const int id = int(reinterpret_cast<uintptr_t>(name));
  const bool icon = kind == ResourcePicture::Kind::Icon && (id == 32513 || id == 32515 || id == 32516);
  const bool check = kind == ResourcePicture::Kind::Bitmap && id == 32760;
  if (!icon && !check) return nullptr;
  // Bytes and picture stay together because the picture's image points into data.
  struct Made {
    std::vector<BYTE> data;
    ResourcePicture picture;
  };
  static std::mutex lock;
  static std::map<std::pair<int, int>, std::unique_ptr<Made>> made;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = made[{int(kind), id}];
  if (!slot) {
    slot = std::make_unique<Made>();
    slot->data = icon ? messageIcon(id) : checkMark();
    slot->picture.kind = kind;
    ResourcePicture::Image image = bitmapImage(slot->data.data(), DWORD(slot->data.size()));
    if (icon) image.height /= 2;
    slot->picture.images.push_back(image);
    std::lock_guard<std::mutex> reg(pictures().lock);
    pictures().live.insert(&slot->picture);
  }
  return &slot->picture;
}

// A null module reaches only the system pictures. Otherwise the picture is cached under its entry,
// so loading a resource again returns the same handle, which the module record owns.
const ResourcePicture* loadPicture(HINSTANCE module, LPCSTR name, LPCSTR groupType, ResourcePicture::Kind kind) {
  if (!module) {
    if (const ResourcePicture* own = systemPicture(name, kind)) return own;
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
      // Removes the empty slot, so the map holds finished pictures only; the reference slot is
      // invalid from here on.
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

// Empty parts are kept: "/a/b" gives "", "a" and "b", and an empty text gives one empty part, so
// parts[0] exists.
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
  // At most five digits keep atoi in range. "023" becomes "#23", while "70000" is too large for an
  // ordinal and stays a name.
  bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
  if (digits && std::atoi(text.c_str()) <= 0xFFFF) return "#" + std::to_string(std::atoi(text.c_str()));
  return text;
}

// The index of the component that ends the module in an absolute path, or -1.
int moduleEnd(const std::vector<std::string>& parts, bool decode) {
  std::string path;
  // Starts at 1 because the leading slash leaves part 0 empty. The shortest prefix that is a
  // regular file wins: with a file /opt/x.dll, /opt/x.dll/23/a.htm gives 2.
  for (size_t i = 1; i < parts.size(); ++i) {
    path += "/" + (decode ? percentDecoded(parts[i]) : parts[i]);
    if (isRegularFile(path)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Runs before the members are destroyed, so no picture is still listed as live when its memory
// goes. The qualified call is needed because the member hides the function.
ModuleRecord::~ModuleRecord() {
  PictureRegistry& registry = tomelo::win32::pictures();
  std::lock_guard<std::mutex> reg(registry.lock);
  for (auto& [entry, picture] : pictures) registry.live.erase(picture.get());
}

// The handle is looked up by address before anything reads through it, so an unlisted value gives
// null. The lock ends with the call; the result is usable only while its owner keeps the picture.
const ResourcePicture* ResourcePictureOf(const void* handle) {
  std::lock_guard<std::mutex> guard(pictures().lock);
  return pictures().live.count(handle) ? static_cast<const ResourcePicture*>(handle) : nullptr;
}

// For an absolute path the file system decides where the module ends; otherwise the first
// component is the module. When the result is false, out may already be partly filled.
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
    // Literal names are tried first, so a file really called "a%20b" is found before one called "a
    // b".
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
  // A single remaining component is the name, with the type defaulting to 23 (HTML); two are type
  // and name.
  size_t left = parts.size() - end - 1;
  if (left < 1 || left > 2) return false;
  for (size_t i = end + 1; i < parts.size(); ++i)
    if (parts[i].empty()) return false;
  out.type = left == 2 ? resourceArgument(parts[end + 1]) : "#23";
  out.name = resourceArgument(parts.back());
  return true;
}

// Counts the undecoded text, so the result can cut path itself: for "/a%20b/c" and a file "/a b"
// it is 6. A relative path, or one without a file, gives npos.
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

// Takes name before type, the reverse of FindResourceEx, as Win32 does; find wants the type first
// in both cases.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  auto rec = recordOrError(module);
  return rec ? handleOf(find(*rec, type, name, std::nullopt)) : nullptr;
}

HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  auto rec = recordOrError(module);
  return rec ? handleOf(find(*rec, type, name, language)) : nullptr;
}

// owns must accept the handle before it is read through. The result points into the module's
// image, not at a copy, so it is valid only as long as those bytes.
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

// An empty resource also gives 0; only a failure sets the last error.
DWORD SizeofResource(HMODULE module, HRSRC resource) {
  auto rec = recordOrError(module);
  if (!rec) return 0;
  if (!resource || !rec->resources.owns(entryOf(resource))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entryOf(resource)->size;
}

// FALSE is the success answer of this Win32 call; LoadResource allocated nothing to release.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set first, so that every later failure leaves an empty string.
  buffer[0] = 0;
  auto rec = recordOrError(module);
  if (!rec) return 0;
  auto text = findString(*rec, id);
  if (!text || text->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::string utf8 = tomelo::Utf16ToUtf8(*text);
  // size counts UTF-8 bytes including the terminator: a size of 4 takes at most three bytes of
  // text.
  size_t n = std::min(utf8.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
  return reinterpret_cast<HICON>(
      const_cast<ResourcePicture*>(loadPicture(module, name, RT_GROUP_ICON, ResourcePicture::Kind::Icon)));
}

// With a null module this fails, since systemPicture has no cursors.
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) {
  return reinterpret_cast<HCURSOR>(
      const_cast<ResourcePicture*>(loadPicture(module, name, RT_GROUP_CURSOR, ResourcePicture::Kind::Cursor)));
}

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
  return reinterpret_cast<HBITMAP>(
      const_cast<ResourcePicture*>(loadPicture(module, name, RT_BITMAP, ResourcePicture::Kind::Bitmap)));
}

namespace {

// An icon read from a .ico or .png file: its bytes and the picture over them, alive until DestroyIcon.
struct FileIcon {
  // The images point into this buffer, so it must not grow or be reassigned once they are set.
  std::vector<BYTE> data;
  // Its address is the HICON, so a registered FileIcon must stay where it was allocated.
  tomelo::win32::ResourcePicture picture;
};

std::mutex& fileIconsLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<const void*, std::unique_ptr<FileIcon>>& fileIcons() {
  static auto* icons = new std::map<const void*, std::unique_ptr<FileIcon>>;
  return *icons;
}

uint32_t bigEndian32(const BYTE* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t little16(const BYTE* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t little32(const BYTE* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// The images of a .ico file (each checked to lie inside it), or of a .png file; none when it is neither.
bool readIconFile(const std::string& path, FileIcon& icon) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  icon.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<BYTE>& d = icon.data;
  icon.picture.kind = tomelo::win32::ResourcePicture::Kind::Icon;
  static const BYTE kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // A PNG has its width at byte 16 and height at byte 20, big-endian, hence the minimum of 24. The
  // whole file becomes one image.
  if (d.size() >= 24 && std::memcmp(d.data(), kPng, 8) == 0) {
    tomelo::win32::ResourcePicture::Image image;
    image.width = int(bigEndian32(&d[16]));
    image.height = int(bigEndian32(&d[20]));
    image.bitCount = 32;
    image.data = d.data();
    image.size = DWORD(d.size());
    icon.picture.images.push_back(image);
    // Sizes above the range of int turn negative in the casts and are refused here together with
    // 0.
    return image.width > 0 && image.height > 0;
  }
  // Kind 1 is an icon file; a cursor file has 2 and is refused.
  if (d.size() < 6 || little16(&d[0]) != 0 || little16(&d[2]) != 1) return false;
  const size_t count = little16(&d[4]);
  if (count == 0 || d.size() < 6 + count * 16) return false;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = &d[6 + i * 16];
    const uint32_t size = little32(e + 8), offset = little32(e + 12);
    // offset is tested before it is subtracted, so the difference cannot wrap. One bad entry
    // refuses the whole file, and the caller drops the partly filled icon.
    if (offset > d.size() || size > d.size() - offset || size < 8) return false;
    tomelo::win32::ResourcePicture::Image image;
    image.width = e[0] ? e[0] : 256;
    image.height = e[1] ? e[1] : 256;
    image.bitCount = little16(e + 6);
    image.data = d.data() + offset;
    image.size = size;
    icon.picture.images.push_back(image);
  }
  return true;
}

// Only s is folded, so tail must be given in lower case.
bool endsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// A handle of its own over the icon's images, alive until DestroyIcon.
HICON registeredIcon(std::unique_ptr<FileIcon> icon) {
  HICON handle = reinterpret_cast<HICON>(&icon->picture);
  {
    std::lock_guard<std::mutex> guard(fileIconsLock());
    // std::move alone moves nothing: the key is still read from icon before the assignment empties
    // it.
    fileIcons()[&icon->picture] = std::move(icon);
  }
  std::lock_guard<std::mutex> reg(pictures().lock);
  pictures().live.insert(handle);
  return handle;
}

// A module's icon with its images' bytes copied, so that it outlives the module.
HICON copiedIcon(const tomelo::win32::ResourcePicture* picture) {
  // Lets a failed LoadIcon pass straight through to giveIcon, which then answers 0.
  if (!picture) return nullptr;
  auto icon = std::make_unique<FileIcon>();
  icon->picture.kind = picture->kind;
  size_t total = 0;
  for (const auto& image : picture->images) total += image.size;
  icon->data.reserve(total);
  for (const auto& image : picture->images) icon->data.insert(icon->data.end(), image.data, image.data + image.size);
  size_t offset = 0;
  // Pointers are set only after all bytes are in, when the buffer no longer moves. Images of 744
  // and 296 bytes start at offsets 0 and 744; each is a copy, so the module's picture stays
  // unchanged.
  for (auto image : picture->images) {
    image.data = icon->data.data() + offset;
    offset += image.size;
    icon->picture.images.push_back(image);
  }
  return registeredIcon(std::move(icon));
}

// Both pointers receive the same handle, so a single DestroyIcon ends it for both.
UINT giveIcon(HICON icon, HICON* large, HICON* small) {
  if (!icon) return 0;
  if (large) *large = icon;
  if (small) *small = icon;
  return 1;
}

}  // namespace

UINT ExtractIconEx(LPCSTR fileName, int index, HICON* large, HICON* small, UINT count) {
  if (!fileName || (count == 0 && (large || small))) return 0;
  const std::string file = fileName;
  if (endsWithNoCase(file, ".ico") || endsWithNoCase(file, ".png")) {
    // With no place for handles, index -1 asks for the number of icons, and a file counts as one.
    if (!large && !small && index == -1) return 1;
    if (index != 0) return 0;
    auto icon = std::make_unique<FileIcon>();
    if (!readIconFile(file, *icon)) return 0;
    return giveIcon(registeredIcon(std::move(icon)), large, small);
  }
  // The icon is copied out of the module, which is let go again: like an icon file's, it lives
  // until DestroyIcon, and no call leaves the module loaded behind it.
  HMODULE module = LoadLibraryEx(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  // Frees the module on every return. It is declared before rec, so the record reference goes
  // first, and the returned icon has been copied by then.
  const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> hold(module, &FreeLibrary);
  auto rec = recordOrError(module);
  if (!rec) return 0;
  std::vector<const ResourceEntry*> groups;
  const auto groupType = ResourceId::fromArgument(RT_GROUP_ICON);
  for (const ResourceEntry& e : rec->resources.entries())
    if (e.type == *groupType) groups.push_back(&e);
  if (!large && !small && index == -1) return UINT(groups.size());
  const ResourceEntry* chosen = nullptr;
  if (index >= 0 && size_t(index) < groups.size()) chosen = groups[size_t(index)];
  // A negative index names an ordinal: -5 looks for icon group 5. With several languages the last
  // match is taken, but only its name is used, and LoadIcon picks the language again.
  if (index < 0)
    for (const ResourceEntry* e : groups)
      if (e->name.isOrdinal() && e->name.ordinal == WORD(-index)) chosen = e;
  if (!chosen) return 0;
  if (!large && !small) return 1;
  const std::string name = chosen->name.isOrdinal() ? "#" + std::to_string(chosen->name.ordinal)
                                                    : tomelo::Utf16ToUtf8(chosen->name.name);
  return giveIcon(copiedIcon(ResourcePictureOf(LoadIcon(module, name.c_str()))), large, small);
}

BOOL DestroyIcon(HICON icon) {
  // Declared first so that it is destroyed last: the bytes are freed only after the handle has
  // left the live set.
  std::unique_ptr<FileIcon> gone;
  {
    std::lock_guard<std::mutex> guard(fileIconsLock());
    auto it = fileIcons().find(icon);
    // Handles from LoadIcon are not in this map: they stay valid with their owner, and the answer
    // is TRUE. Null gives FALSE.
    if (it == fileIcons().end()) return icon != nullptr;
    gone = std::move(it->second);
    fileIcons().erase(it);
  }
  std::lock_guard<std::mutex> reg(pictures().lock);
  pictures().live.erase(icon);
  return TRUE;
}
