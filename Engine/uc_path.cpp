// Path services of the engine on the platform's file functions.
//
// Paths are POSIX paths: "/" is the only separator, and nothing here changes the case of
// a letter, because on Linux "Name.DB" and "name.db" are two different files.
#include "Engine/uc_path.h"

#include <cstring>

#include "Engine/env_util.h"
#include "Engine/vl_err.h"
#include "Platform/Win32/Files.h"

// Path helpers that edit the caller's buffer or answer from the platform's file calls. Two kinds
// of failure handling meet here: the functions that rewrite a path throw an engine exception when
// the result is impossible or too long, while the mode, delete and temporary-file functions hand
// failure back as a return value. Lengths are checked before the bytes are copied into the path.
extern "C" void _VKR_get_full_path(char* path) {
  char full[vl_vlt::vl_full_path_size];
  DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n == 0) throw vl_vlt::vl_err_file("%s: %s", path, vl_vlt::system_error_text());
  if (n >= sizeof full) throw vl_vlt::vl_err_invalid_pathname("%s", path);
  std::memcpy(path, full, n + 1);
}

extern "C" void _VKR_get_short_path(char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* last = slash ? slash + 1 : path;
  // A path that ends in "/", such as "a/b/", has no last component and is refused with path still
  // unchanged.
  if (!*last) throw vl_vlt::vl_err_file("%s", path);
  // Source and destination lie in the same buffer and can overlap, hence memmove; the extra byte
  // carries the zero.
  std::memmove(path, last, std::strlen(last) + 1);
}

extern "C" void _VKR_uppercase(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

extern "C" int _VKR_get_mode(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

extern "C" int _VKR_delete_file(const char* path) { return DeleteFileA(path) ? 1 : 0; }

extern "C" const char* _VKR_get_tmp_dir() {
  static char folder[1024];
  if (!folder[0]) {
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) {
      std::strcpy(folder, "/tmp");
      return folder;
    }
    while (n > 1 && folder[n - 1] == '/') folder[--n] = '\0';
  }
  return folder;
}

extern "C" unsigned _VKR_get_tmp_filename(const char* folder, const char* prefix, char* name) {
  return GetTempFileNameA(folder, prefix, 0, name);
}

namespace vl_vlt {

void last_component(char* destination, size_t size, const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* last = slash ? slash + 1 : path;
  if (size == 0) return;
  // strncpy writes no zero when it cuts the text, so the next line sets one: size 4 and "a/bcdef"
  // give "bcd".
  std::strncpy(destination, last, size - 1);
  destination[size - 1] = '\0';
}

void add_extension(char* path, size_t size, const char* extension) {
  size_t length = std::strlen(path);
  if (_VKR_getenv("VL_FATFS")) {
    VL_ASSERT(std::strlen(path) > 1);
    VL_ASSERT(std::strlen(extension) <= 3);
    if (length >= 5) {
      // The length check above keeps length - 4 at 1 or more, so the unsigned bound cannot wrap.
      // For "data.db" (length 7) i runs from 6 down to 3, finds the dot at 4 and leaves "data".
      for (size_t i = length - 1; i >= length - 4 && i >= 1; --i) {
        if (path[i] != '.') continue;
        path[i] = '\0';
        length = i;
        break;
      }
    }
  }
  // The sum leaves out the final zero, so equality already means too long: "data" and "log" make 8
  // characters and need a size of 9.
  if (length + 1 + std::strlen(extension) >= size) throw vl_err_invalid_pathname("%s.%s", path, extension);
  path[length] = '.';
  std::strcpy(path + length + 1, extension);
}

}  // namespace vl_vlt
