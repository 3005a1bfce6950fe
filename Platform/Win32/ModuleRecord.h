// What a module handle stands for inside the platform layer: a loaded code module or a data-only image, with its resources.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Win32/Module.h"
#include "Platform/Win32/ResourceIndex.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/WinTypes.h"

namespace tomelo::win32 {


struct ModuleRecord {
  enum class Kind { Code, Data };

  Kind kind = Kind::Data;
  std::string path;          // as it was found
  std::string identity;      // of a data module: the real path, so that one file has one handle
  void* dl = nullptr;        // a dlopen reference of a code module (never of a data one)
  uintptr_t base = 0;        // load bias of a code module: its identity among loaded objects
  bool pinned = false;       // found already loaded: stays for the life of the process
  int loads = 0;             // LoadLibrary calls not yet matched by FreeLibrary
  LPDLLMAIN dllMain = nullptr;  // set once the module's DllMain accepted DLL_PROCESS_ATTACH
  std::vector<std::unique_ptr<BYTE[]>> images;  // resource images copied from files
  std::vector<std::shared_ptr<void>> mappings;   // resource files mapped whole (copy on write), unmapped with the record
  ResourceIndex resources;

  // Pictures handed out by LoadIcon, LoadCursor and LoadBitmap: one per resource, owned here.
  std::mutex picturesLock;
  std::map<const ResourceEntry*, std::unique_ptr<ResourcePicture>> pictures;

  ~ModuleRecord();
};

// The record of a handle (null: the executable), kept alive while the caller holds it;
// null for a handle that is not (or no longer) a module.
std::shared_ptr<ModuleRecord> moduleRecord(HMODULE module);

// The resources of a file without loading it or giving it a handle: a .res image as it
// is, or the images embedded in an ELF file. False when the file cannot be read or has
// no readable image.
bool readResourceFile(const std::string& path, ModuleRecord& into);

// Where LoadLibrary finds a name (see Module.h); empty when no such file exists.
std::string resolveModulePath(const std::string& name);

// The folder of the running executable.
std::string programFolder();

}  // namespace tomelo::win32
