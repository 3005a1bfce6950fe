// The layout of a self-extracting package: the stub program, then records, then a trailer that finds them.
#pragma once
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace tomelo::package {

// After the stub's own bytes come records, each a little-endian uint32 id, a uint64 size and
// the bytes; the file ends with the uint64 offset of the first record and the eight-byte magic.
// Text properties keep their ids; the content of a file named by a property is stored under
// the property's id with kFileContent added.
constexpr char kMagic[8] = {'T', 'M', 'L', 'A', 'U', 'T', 'O', '1'};
constexpr uint32_t kFileContent = 0x40000000u;
constexpr uint64_t kTrailerSize = 16;

// The properties the stub reads.
enum Property : uint32_t {
  kArchive = 100,
  kTarget = 101,
  kInstallFolder = 203,
  kProgram1 = 8000,
  kParameters1 = 8100,
  kCommand1 = 8200,
  kProgram2 = 8500,
  kParameters2 = 8600,
  kCommand2 = 8700,
};

// The whole file; false when it cannot be read.
inline bool readWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return !in.bad();
}

// A program's value "1;<text>": the part after the first semicolon.
inline std::string afterCount(const std::string& value) {
  const size_t at = value.find(';');
  return at == std::string::npos ? value : value.substr(at + 1);
}

}  // namespace tomelo::package
