// One stored version as its readers see it, in one block of the kept memory, and the references to it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "Net/Cache/CacheRecord.h"

namespace tomelo::cache {

// Made once from its record and shared by every entry read from it; the block holds the version's URL, its
// body file's path where that is not the cache's prefix and the x-localfile value joined, and its record's
// pairs in table order. It goes when the last reference to it does.
class ReadVersion {
 public:
  struct Parts {
    int32_t id = 0;
    bool whole = false;       // every pair of the record read
    bool fileJoined = false;  // the body file is the cache's body prefix and the x-localfile value joined
    std::string_view urlHead, url;  // the URL its entries carry, in two pieces
    std::string_view path;    // the body file's path when not joined; empty when it names none the cache may use
    std::string_view pairs;   // as HeaderRun::tableOrder gave them
    size_t count = 0;         // of the pairs
  };

  int32_t id() const { return m_id; }
  bool whole() const { return m_whole; }
  bool fileJoined() const { return m_fileJoined; }
  std::string_view url() const { return {text(), m_urlSize}; }
  std::string_view path() const { return {text() + m_urlSize, m_pathSize}; }
  HeaderRun headers() const { return HeaderRun({text() + m_urlSize + m_pathSize, m_pairsSize}, m_count); }
  // The bytes of its block.
  size_t bytes() const { return m_bytes; }

 private:
  friend class VersionRef;
  explicit ReadVersion(const Parts& parts, size_t bytes);
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  void release() const noexcept;

  mutable std::atomic<uint32_t> m_refs{1};
  int32_t m_id;
  bool m_whole, m_fileJoined;
  size_t m_bytes;
  size_t m_urlSize, m_pathSize, m_pairsSize, m_count;
};

// A counted reference to a version; copies may be made and dropped on any thread.
class VersionRef {
 public:
  VersionRef() = default;
  // A new version holding its parts; throws std::bad_alloc when no memory is left.
  static VersionRef make(const ReadVersion::Parts& parts);
  VersionRef(const VersionRef& other) noexcept : m_version(other.m_version) {
    if (m_version) m_version->m_refs.fetch_add(1, std::memory_order_relaxed);
  }
  VersionRef(VersionRef&& other) noexcept : m_version(std::exchange(other.m_version, nullptr)) {}
  VersionRef& operator=(VersionRef other) noexcept {
    std::swap(m_version, other.m_version);
    return *this;
  }
  ~VersionRef() {
    if (m_version) m_version->release();
  }
  void reset() noexcept { VersionRef().swap(*this); }
  void swap(VersionRef& other) noexcept { std::swap(m_version, other.m_version); }
  const ReadVersion* get() const { return m_version; }
  const ReadVersion* operator->() const { return m_version; }
  const ReadVersion& operator*() const { return *m_version; }
  explicit operator bool() const { return m_version != nullptr; }

 private:
  const ReadVersion* m_version = nullptr;
};

}  // namespace tomelo::cache
