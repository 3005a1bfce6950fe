// Zip archives written byte by byte, so that tests can declare what no zip tool would write.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tomelo::test {

// Builds zip archives in memory with no compression, so that a test can give an entry a false size
// or checksum, an odd name or a special mode. rawZip writes a local header, name and data per
// entry while it collects the central directory in a second string, then appends the directory and
// the end records. The fields of an entry default to honest values, with UINT32_MAX and 0 as marks
// for "work it out from the data".
struct RawEntry {
  std::string name;
  std::string data;
  uint32_t declaredSize = UINT32_MAX;  // UINT32_MAX: the data's own size
  uint32_t crc = 0;                    // 0: the data's own CRC
  uint32_t unixMode = 0100644;         // in the external attributes, made by Unix
  uint16_t flags = 0;                  // bit 0: encrypted
};

// Low byte first, as zip requires, whatever the host's order; 0x0314 becomes 14 03. Bits above the
// lowest 16 are dropped.
inline void put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Stored entries; a declared size other than the data's is written in both headers.
inline std::string rawZip(const std::vector<RawEntry>& entries) {
  std::string out, directory;
  for (const RawEntry& e : entries) {
    // Taken before the header is appended, because the directory must point at the header's first
    // byte.
    const uint32_t offset = uint32_t(out.size());
    const uint32_t crc = e.crc ? e.crc : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    const uint32_t size = e.declaredSize == UINT32_MAX ? uint32_t(e.data.size()) : e.declaredSize;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, 0);  // stored
    put32(out, 0);
    put32(out, crc);
    // The stored length stays true even when the declared one is false, so a reader can still find
    // the next entry.
    put32(out, uint32_t(e.data.size()));
    put32(out, size);
    put16(out, uint32_t(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;
    put32(directory, 0x02014b50);
    put16(directory, 0x0314);  // made by Unix
    put16(directory, 20);
    put16(directory, e.flags);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, uint32_t(e.data.size()));
    put32(directory, size);
    put16(directory, uint32_t(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    // With Unix as the maker, readers take the file mode from the upper 16 bits.
    put32(directory, e.unixMode << 16);
    put32(directory, offset);
    directory += e.name;
  }
  const uint32_t start = uint32_t(out.size());
  out += directory;
  // The plain end record counts entries in 16 bits, so larger archives also get the ZIP64 record
  // and its locator.
  if (entries.size() > 0xFFFF) {
    const uint32_t record = uint32_t(out.size());
    put32(out, 0x06064b50);
    // The size of what follows in the record: 56 bytes in all, less the signature and this 8-byte
    // field.
    put32(out, 44);
    put32(out, 0);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    // Written twice: the entries on this disk and the entries in total.
    for (int i = 0; i < 2; ++i) {
      put32(out, uint32_t(entries.size()));
      put32(out, 0);
    }
    put32(out, uint32_t(directory.size()));
    put32(out, 0);
    put32(out, start);
    put32(out, 0);
    put32(out, 0x07064b50);
    put32(out, 0);
    put32(out, record);
    put32(out, 0);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // 0xFFFF sends the reader to the ZIP64 record for the real count.
  const uint32_t count = entries.size() > 0xFFFF ? 0xFFFF : uint32_t(entries.size());
  put16(out, count);
  put16(out, count);
  put32(out, uint32_t(directory.size()));
  put32(out, start);
  put16(out, 0);
  return out;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tomelo::test
