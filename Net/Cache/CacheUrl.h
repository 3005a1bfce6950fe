// The forms of a URL the cache keys its records by: key text, extended text, version id, host, extension.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tomelo::cache {

// One URL as the cache sees it: the plain URL in canonical form and the internal-form information.
struct CacheUrl {
  std::string plain;      // canonical, without the internal prefix
  bool internal = false;  // the text carried the internal prefix
  int32_t id = 0;         // its version id (0: none)
  bool noCache = false, noReload = false;

  static CacheUrl parse(const std::string& text);

  // The record key of the URL: the plain canonical text.
  const std::string& keyText() const { return plain; }
  // The canonical internal text with its id, without "root"; the plain text when it carried no prefix.
  std::string extendedText() const;
  std::string scheme() const;
  std::string host() const;
  // The file's extension with its dot as TUrl::getExtension gives it, empty when there is none.
  std::string extension() const;
  // Host and path joined directly, as a file URL names its file.
  std::string hostAndPath() const;
};

// The internal text "pelinor:(id=<base 35>…)<url>" of a plain URL; "pelinor:<url>" for id 0.
std::string buildInternal(const std::string& plain, int32_t id, bool noCache = false, bool noReload = false);
// What buildInternal puts before the URL, written into room.
constexpr size_t kInternalHeadRoom = 48;
std::string_view internalHead(int32_t id, char (&room)[kInternalHeadRoom], bool noCache = false, bool noReload = false);

}  // namespace tomelo::cache
