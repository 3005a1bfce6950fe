// The export step of the wizards: the request filled from the sheet, the exporter run in a read transaction on a file
// in a private folder beside the destination, which replaces the destination in one rename once it is complete.
#include "Interface/Wizard/TExportWork.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Data/Exchange/TExportManager.h"
#include "Data/Models/LibraryTransaction.h"
#include "Interface/Main/TGuiApplication.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Data/Models/TMediumModel.h"
#include "Collections/TLockedArray.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Platform/Win32/Threads.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT IDS_DEFAULT_REASON = 1193;

// A folder of our own beside the destination, so that the finished file reaches the destination by a rename on
// the same file system; removed with what it holds when it goes out of scope.
class ScratchBeside {
 public:
  explicit ScratchBeside(const fs::path& destination) {
    std::string pattern = (destination.parent_path() / ".tomelo-export-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_folder = pattern;
  }
  ~ScratchBeside() {
    if (m_folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  ScratchBeside(const ScratchBeside&) = delete;
  ScratchBeside& operator=(const ScratchBeside&) = delete;

  bool made() const { return !m_folder.empty(); }
  const fs::path& folder() const { return m_folder; }

 private:
  fs::path m_folder;
};

void failed(const CString& path, const CString& reason) {
  CString why = reason;
  if (why.IsEmpty()) why.LoadString(IDS_DEFAULT_REASON);
  TL_TRACE(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, TExportWork::IDM_EXPORT_FAILED, static_cast<LPCSTR>(path),
           static_cast<LPCSTR>(why));
}

CString systemReason(int error) { return CString(std::strerror(error)); }

bool switchOn(bool (TGuiApplication::*which)()) {
  TGuiApplication* app = TGuiApplication::Get();
  return app && (app->*which)();
}

// The first `count` characters of UTF-8 text: a character is never cut in two.
CString firstCharacters(const CString& text, int count) {
  int at = 0;
  for (int n = 0; at < text.GetLength() && n < count; ++n) {
    ++at;
    while (at < text.GetLength() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.Left(at);
}

}  // namespace

CString TExportWork::DefaultBaseName(TPtrArray* books) {
  CString name;
  const int count = books ? books->getSize() : 0;
  for (int i = 0; i < count && name.IsEmpty(); ++i)
    if (auto* book = static_cast<TMediumModel*>(books->getAt(i))) name = book->getName();
  CString books110;
  books110.LoadString(IDS_BOOKS);
  if (name.IsEmpty()) {
    name = books110;
  } else {
    name = firstCharacters(name, NAME_LENGTH);
    TPath::ReplaceForbiddenCharsInFileName(name, "_");
    if (count >= 2) {
      CString several;
      several.Format("%s ('%s',etc)", static_cast<LPCSTR>(books110), static_cast<LPCSTR>(name));
      name = several;
    }
  }
  name.TrimLeft(' ');
  name.TrimRight(' ');
  TPath::RemoveExtension(name);
  return name;
}

LPCSTR TExportWork::ExporterName(int format) {
  switch (format) {
    case FORMAT_ARCHIVE: return "XML";
    case FORMAT_WEB_BOOK: return "DHTML";
    default: return nullptr;
  }
}

bool TExportWork::FillRequest(TExportData& request, int format, int options, TPtrArray* books,
                              TBooksMessageBridge* bridge) {
  if (!ExporterName(format)) return false;
  const bool archive = format == FORMAT_ARCHIVE;
  request.models = books;
  request.includeContents = archive ? (options & OPTION_CONTENTS) != 0 : true;
  request.includeStickers = (options & OPTION_STICKERS) != 0;
  request.includeHighlighters = (options & OPTION_HIGHLIGHTS) != 0;
  request.reservedOption = archive && (options & OPTION_RESERVED) != 0;
  // The switches only take the branding and the photo out of book archives; a Web book keeps the defaults.
  if (archive) {
    request.includeBranding = !switchOn(&TGuiApplication::IsExportNoBranding);
    request.includePhotos = !switchOn(&TGuiApplication::IsExportNoAuthorPhoto);
  }
  request.callback = &BooksExport_MessageCallback;
  request.userData = bridge;
  request.exportType = 1;
  request.outputFormat = archive ? 3 : 1;
  return true;
}

bool TExportWork::WaitForFile(const CString& path) {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, "The file [%1] could not be opened",
             static_cast<LPCSTR>(path));
    ::Sleep(OPEN_INTERVAL_MS);
  }
  return false;
}

bool TExportWork::Export(TProgressOutputCallbackData* progress, void* driver, TPtrArray* books, int format, int options,
                         const CString& path) {
  const LPCSTR name = ExporterName(format);
  if (!name) return false;
  std::unique_ptr<TExportManager> exporter(TExportManager::createExportManager(name));
  if (!exporter) return false;
  TBooksMessageBridge bridge;
  bridge.m_pDriver = driver;
  bridge.m_pProgress = progress;
  TExportData request;
  FillRequest(request, format, options, books, &bridge);
  CString status;
  status.LoadString(IDS_EXPORTING);
  ReportProgress(progress, 2, 0, 0, status);

  const fs::path destination(static_cast<LPCSTR>(path));
  ScratchBeside scratch(destination);
  if (!scratch.made()) {
    failed(path, systemReason(errno));
    return false;
  }
  // The exporters name what they write after the target's file name: the file keeps the destination's name.
  const fs::path written = scratch.folder() / destination.filename();
  bool exported = false;
  {
    tldata::ReadTransaction transaction;
    exported = exporter->exportBooks(&request, CString(written.c_str()));
    transaction.commit();
  }
  exporter.reset();
  std::error_code error;
  if (!exported || !fs::is_regular_file(written, error)) {
    failed(path, CString());
    return false;
  }
  if (std::rename(written.c_str(), destination.c_str()) != 0) {
    failed(path, systemReason(errno));
    return false;
  }
  WaitForFile(path);
  return true;
}

int TExportWork::ExportBookFromBook(TProgressOutputCallbackData* progress, CPropSheetTavu* sheet, void* driver) {
  ReportProgress(progress, 5);
  if (!sheet) return 0;
  const CString path = sheet->m_strExportPath;
  if (path.IsEmpty()) return 0;
  const fs::path folder = fs::path(static_cast<LPCSTR>(path)).parent_path();
  std::error_code error;
  if (!folder.empty()) fs::create_directories(folder, error);
  if (folder.empty() || !fs::is_directory(folder, error)) return 0;
  if (!ExporterName(sheet->m_nExportFormat)) return 0;
  // The file already there stays until the new one replaces it: a failed export keeps it.
  return Export(progress, driver, sheet->m_pBooks, sheet->m_nExportFormat, sheet->m_nExportOptions, path) ? 1 : 0;
}

int TExportWork::doWork_exportBookFromBook(TProgressOutputCallbackData* progress, void* userData) {
  auto* driver = static_cast<TCreateBookWizard*>(userData);
  return ExportBookFromBook(progress, driver ? driver->getSheet() : nullptr, driver);
}

int TExportWork::doWork_exportBookFromPage(TProgressOutputCallbackData* progress, void*) {
  ReportProgress(progress, 5);
  return 1;
}
