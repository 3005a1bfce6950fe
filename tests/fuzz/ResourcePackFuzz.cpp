// Fuzz target: a resource pack loaded as a data module and every kind of resource the program reads taken from it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/Version.h"
#include "tests/fuzz/FuzzTarget.h"

// Writes the input to a scratch file, since the loader and the version calls take a path, then
// loads it and asks for strings, pictures and raw resources by number. The process id in the name
// keeps parallel fuzzing processes apart, while runs within one process overwrite the same file.
// An input the loader refuses ends the run before any lookup.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir ? dir : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".plr";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  HMODULE pack = LoadLibrary(path.c_str());
  if (!pack) return 0;
  char text[512];
  for (UINT id = 0; id < 48; ++id) LoadString(pack, id, text, sizeof text);
  for (WORD id = 1; id < 8; ++id) {
    LoadIcon(pack, MAKEINTRESOURCE(id));
    LoadCursor(pack, MAKEINTRESOURCE(id));
    LoadBitmap(pack, MAKEINTRESOURCE(id));
    for (WORD type : {2, 4, 5, 6, 9, 10, 16, 23}) {
      HRSRC r = FindResource(pack, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type));
      if (r && LockResource(LoadResource(pack, r))) SizeofResource(pack, r);
    }
  }
  DWORD handle = 0;
  DWORD n = GetFileVersionInfoSize(path.c_str(), &handle);
  // The size is read from the input's file, so a block of 1,048,576 bytes or more is skipped
  // rather than allocated.
  if (n && n < (1u << 20)) {
    std::string block(n, '\0');
    if (GetFileVersionInfo(path.c_str(), 0, n, block.data())) {
      void* value = nullptr;
      UINT length = 0;
      VerQueryValue(block.data(), "\\", &value, &length);
      VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &length);
      VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &length);
    }
  }
  // Released on each run, so that modules do not pile up over a long session.
  FreeLibrary(pack);
  return 0;
}
