// The block of a shared version: its fields, then its texts, cut from the kept memory in one piece.
#include "Net/Cache/ReadVersion.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "Net/Cache/KeptArena.h"

namespace tomelo::cache {

// Copies the four texts back to back right behind the object, in the order url(), path() and
// headers() add up their offsets; make() sizes one block for both, and release() gives it back
// whole at the last reference.
ReadVersion::ReadVersion(const Parts& parts, size_t bytes)
    : m_id(parts.id),
      m_whole(parts.whole),
      m_fileJoined(parts.fileJoined),
      m_bytes(bytes),
      m_urlSize(parts.urlHead.size() + parts.url.size()),
      m_pathSize(parts.path.size()),
      m_pairsSize(parts.pairs.size()),
      m_count(parts.count) {
  char* at = reinterpret_cast<char*>(this + 1);
  for (std::string_view part : {parts.urlHead, parts.url, parts.path, parts.pairs}) {
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!part.empty()) std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
}

void ReadVersion::release() const noexcept {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  size_t bytes = m_bytes;
  void* block = const_cast<ReadVersion*>(this);
  static_assert(std::is_trivially_destructible_v<std::atomic<uint32_t>>);
  // Must be the size allocated: it decides between heap and chunk.
  KeptArena::deallocate(block, bytes);
}

VersionRef VersionRef::make(const ReadVersion::Parts& parts) {
  const size_t texts = parts.urlHead.size() + parts.url.size() + parts.path.size() + parts.pairs.size();
  if (texts > size_t(-1) / 2) throw std::bad_alloc();
  const size_t bytes = sizeof(ReadVersion) + texts;
  VersionRef made;
  // The count starts at 1, which is the reference made now holds.
  made.m_version = new (KeptArena::allocate(bytes)) ReadVersion(parts, bytes);
  return made;
}

}  // namespace tomelo::cache
