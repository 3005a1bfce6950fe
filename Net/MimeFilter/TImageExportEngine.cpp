// The picture engine: every extra file of the kit's export goes to the one destination, the page is dropped.
#include "Net/MimeFilter/TImageExportEngine.h"

#include <cstring>

#include "Os/Utils/TPath.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Win32/Files.h"

namespace {

// Runs the kit's export of a picture and directs the extra graphic file to m_destination.
// exportFile takes the lock, opens the document, stores the destination and starts the export; the
// kit then calls exportCallback, which finds the engine through this table by its number. The HTML
// page goes to a temporary path and is deleted afterwards, whether or not the export succeeded.
TPtrArray& engineTable() {
  static TPtrArray* table = new TPtrArray;
  return *table;
}

}  // namespace

TImageExportEngine::TImageExportEngine() : TExportEngine("Net/MimeFilter/TImageExportEngine", engineTable()) {}

int TImageExportEngine::exportFile(const CString& source, const CString& destination, const CString& url) {
  if (!m_initialized && FAILED(initialize())) return 1;
  TLockerGuard guard(&m_lock);
  if (source.IsEmpty() || destination.IsEmpty()) return 1;
  enterTable();
  // The main output file is named after the document options are set.
  if (!openDocument(source)) return 1;
  CString mainPath;
  TPath::CreateRandomFilePath(TSystemInfo::GetTempPathA(), nullptr, mainPath);
  // Set before runExport, because exportCallback reads it while the export is running.
  m_destination = destination;
  bool ok = runExport(mainPath, &exportCallback);
  DeleteFileA(mainPath);
  return ok ? 0 : 1;
}

KITERR TImageExportEngine::exportCallback(KITHANDLE, uintptr_t engineNumber, uint32_t command, void* record) {
  if (command == kKitCmdFileDone) return kKitHandled;
  if (command != kKitCmdNewFile || !record) return kKitDefault;
  auto& file = *static_cast<KitNewFile*>(record);
  if (file.parentFile == 0 || file.association == kKitAssocStyle) return kKitDefault;
  auto* engine = static_cast<TImageExportEngine*>(engineTable().getAt(int(engineNumber) - 1));
  if (!engine) return kKitDefault;
  file.nameKind = kKitPathText;
  std::strncpy(file.path, engine->m_destination, kKitPathChars - 1);
  file.path[kKitPathChars - 1] = '\0';
  if (file.link && file.link->text && file.link->textBytes > 4) {
    CString url = "file://" + engine->m_destination;
    // Four leading bytes and the terminator make up the 5: with textBytes 300 at most 295
    // characters go to offsets 4 to 298, and offset 299 gets the zero.
    std::strncpy(file.link->text + 4, url, file.link->textBytes - 5);
    file.link->text[file.link->textBytes - 1] = '\0';
  }
  return kKitHandled;
}
