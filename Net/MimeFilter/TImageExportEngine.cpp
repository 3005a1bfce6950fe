// The picture engine: every extra file of the kit's export goes to the one destination, the page is dropped.
#include "Net/MimeFilter/TImageExportEngine.h"

#include <cstring>

#include "Os/Utils/TPath.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Win32/Files.h"

namespace {

TPtrArray& engineTable() {
  static TPtrArray* table = new TPtrArray;
  return *table;
}

}  // namespace

TImageExportEngine::TImageExportEngine() : TExportEngine("Net/MimeFilter/TImageExportEngine", engineTable()) {}

int TImageExportEngine::exportFile(const CString& source, const CString& destination, const CString& url) {
  if (!m_initialized && FAILED(initialize())) return 1;
  TLockerGuard guard(&m_lock);
  CString mainPath;
  auto fail = [&] {
    if (!mainPath.IsEmpty()) DeleteFileA(mainPath);
    return 1;
  };
  if (source.IsEmpty() || destination.IsEmpty()) return fail();
  enterTable();
  if (m_DAOpenDocument(&m_document, kKitSpecPath, static_cast<LPCSTR>(source), 0) != 0) {
    m_DACloseDocument(m_document);
    return fail();
  }
  if (setPreliminaryOptions() != 0) {
    m_DACloseDocument(m_document);
    return fail();
  }
  TPath::CreateRandomFilePath(TSystemInfo::GetTempPathA(), nullptr, mainPath);
  m_destination = destination;
  if (m_EXOpenExport(m_document, kKitFormatHtml, kKitSpecPath, static_cast<LPCSTR>(mainPath), 0, 0, &exportCallback,
                     uintptr_t(m_engineNumber), &m_export) != 0 ||
      setDefaultHTMLOptions() != 0) {
    m_EXCloseExport(m_export);
    m_DACloseDocument(m_document);
    return fail();
  }
  try {
    m_EXRunExport(m_export);
  } catch (...) {
    // As for documents: the run's failure does not end the export.
  }
  m_EXCloseExport(m_export);
  bool ok = m_DACloseDocument(m_document) == 0;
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
  file.specType = kKitSpecPath;
  std::strncpy(file.path, engine->m_destination, kKitPathChars - 1);
  file.path[kKitPathChars - 1] = '\0';
  if (file.link && file.link->text && file.link->textBytes > 4) {
    CString url = "file://" + engine->m_destination;
    std::strncpy(file.link->text + 4, url, file.link->textBytes - 5);
    file.link->text[file.link->textBytes - 1] = '\0';
  }
  return kKitHandled;
}
