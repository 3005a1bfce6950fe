// book_archive check ARCHIVE: opens an archive as the importer does and says whether it is a book archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Data/Exchange/TImportManager.h"
#include "Os/Utils/TPath.h"
#include "Platform/Win32/Module.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "check") != 0) {
    std::fprintf(stderr, "usage: book_archive check ARCHIVE\n");
    return 2;
  }
  // Run from the build's tests folder, the engines are those of the build's bin.
  if (!std::getenv("TOMELO_PROGRAM_DIR")) {
    char self[4096] = {};
    GetModuleFileName(nullptr, self, sizeof self - 1);
    CString bin(self);
    TPath::RemoveFileSpec(bin);
    TPath::AddPath(bin, "../bin");
    char canonical[4096] = {};
    if (realpath(bin, canonical)) setenv("TOMELO_PROGRAM_DIR", canonical, 1);
  }
  setenv("TOMELO_HEADLESS", "1", 1);
  std::unique_ptr<TImportManager> manager(TImportManager::createImportManager(argv[2]));
  if (!manager) {
    std::printf("refused\n");
    return 1;
  }
  CString document = manager->getXmlDocumentPath(), name;
  TPath::FindFileName(document, name);
  std::printf("opened %s\n", (LPCSTR)name);
  return 0;
}
