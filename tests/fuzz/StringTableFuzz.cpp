// Fuzz target: a string-table file loaded, saved and loaded again, which must give the same table.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Os/Utils/TStringToStringHashTable.h"
#include "Platform/Mfc/CFile.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

void loadFrom(const std::string& path, TStringToStringHashTable& table, int invert) {
  CStdioFile file(path.c_str(), CFile::modeRead | CFile::typeBinary);
  table.load(file, invert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".txt";
  std::string saved = path + ".saved";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  TStringToStringHashTable first;
  loadFrom(path, first, 0);
  {
    CStdioFile out(saved.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    first.save(out, CString(reinterpret_cast<const char*>(data), int(size < 40 ? size : 40)), 0);
  }
  TStringToStringHashTable second;
  loadFrom(saved, second, 0);
  // What was saved reads back as it was: the same keys with the same values.
  if (second.getCount() != first.getCount()) std::abort();
  TStringToStringHashTable::KeyIterator* keys = first.createKeyIterator();
  while (keys->hasMoreElements()) {
    CString key = keys->nextElement();
    if (second.get(key) != first.get(key)) std::abort();
  }
  delete keys;
  return 0;
}
