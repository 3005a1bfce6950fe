// The bindings of the zip engines: DUNZIP32.DLL ("dunzip") and DZIP32.DLL ("dzip"), loaded once per process.
#pragma once
#include "Platform/Win32/WinTypes.h"
#include "Platform/Zip/DynaZip.h"

// A binding goes from unbound to bound once and stays bound; a failed one stays unbound, so
// the next use tries (and reports a missing library) again. Not guarded: the program binds
// from one thread at a time.
class TUnZipManager {
 public:
  static DUNZIP_PROC DUnZip_proc;

  // True when DUnZip_proc is usable.
  static bool initDynaZip32_UNZIP();
  static void initUNZIPCmdStruct(UNZIPCMDSTRUCT* command);
  // Frees the module; the entry point is not cleared.
  static void unloadLibrary();
  static void reportLoadFailure(LPCSTR libraryName);

 private:
  static HMODULE s_module;
};

class TZipManager {
 public:
  static DZIP_PROC DZip_proc;

  static bool initDynaZip32_ZIP();
  static void initZIPCmdStruct(ZIPCMDSTRUCT* command);
  static void unloadLibrary();
  static void reportLoadFailure(LPCSTR libraryName);

 private:
  static HMODULE s_module;
};
