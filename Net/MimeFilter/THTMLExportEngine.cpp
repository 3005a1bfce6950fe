// The document engine: the kit's export of a document, its extra files named in the document's URL space.
#include "Net/MimeFilter/THTMLExportEngine.h"

#include <cstring>

#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TRandomString.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Files.h"

namespace {

// Exports a document through the kit to a temporary HTML page and moves that page to the
// destination once the export has succeeded. While runExport works, the kit calls the static
// exportCallback with an engine number; this table turns the number back into the object, whose
// newFile names the extra files. With a document URL these become entries of the "Filter" cache,
// otherwise plain temporary files. The entries gather in m_subFiles until endExport commits or
// removes them together.
TPtrArray& engineTable() {
  static TPtrArray* table = new TPtrArray;  // positions are never cleared; callbacks may come at any time
  return *table;
}

void copyOut(char* buffer, size_t size, const CString& text) {
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = '\0';
}

void writeRecord(KitNewFile& record, const CString& path, const CString& url) {
  record.nameKind = kKitPathText;
  copyOut(record.path, kKitPathChars, path);
  // The first 4 bytes of the link text stay as they are and the URL goes after them. With
  // textBytes 5 there is room for the terminator alone; at 4 or less the size handed to copyOut
  // would be zero or wrap around.
  if (record.link && record.link->text && record.link->textBytes > 4) copyOut(record.link->text + 4, record.link->textBytes - 4, url);
}

}  // namespace

void exportFormatNames(uint32_t format, CString& extension, CString& mime) {
  switch (format) {
    case kKitFormatHtml: extension = ".html"; mime = "text/html"; break;
    case kKitFormatGif: extension = ".gif"; mime = "image/gif"; break;
    case kKitFormatJpeg: extension = ".jpg"; mime = "image/jpeg"; break;
    default: extension.Empty(); mime.Empty();
  }
}

THTMLExportEngine::THTMLExportEngine() : TExportEngine("Net/MimeFilter/THTMLExportEngine", engineTable()) {}

THTMLExportEngine::~THTMLExportEngine() = default;

int THTMLExportEngine::exportFile(const CString& source, const CString& destination, const CString& url) {
  if (!m_initialized && FAILED(initialize())) return 1;
  TLockerGuard guard(&m_lock);
  CString mainPath;
  if (source.IsEmpty() || destination.IsEmpty()) {
    endExport(false, mainPath, destination);
    return 1;
  }
  enterTable();
  m_documentUrl = url;
  TPath::CreateRandomFilePath(TSystemInfo::GetTempPathA(), nullptr, mainPath);
  bool ok = openDocument(source) && runExport(mainPath, &exportCallback);
  endExport(ok, mainPath, destination);
  return ok ? 0 : 1;
}

void THTMLExportEngine::endExport(bool success, const CString& mainPath, const CString& destination) {
  for (int i = 0; i < m_subFiles.getSize(); ++i) {
    auto* entry = static_cast<IPelinorCacheEntry*>(m_subFiles.getAt(i));
    if (success) entry->Commit();
    else entry->Remove();
    entry->Release();
  }
  m_subFiles.removeAll();
  // An empty path means the export stopped before a page was named, so there is no file to move or
  // delete.
  if (mainPath.IsEmpty()) return;
  // MOVEFILE_COPY_ALLOWED lets the move work when the temporary folder and the destination lie on
  // different volumes.
  if (success) MoveFileExA(mainPath, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
  else DeleteFileA(mainPath);
}

KITERR THTMLExportEngine::exportCallback(KITHANDLE, uintptr_t engineNumber, uint32_t command, void* record) {
  if (command == kKitCmdFileDone) return kKitHandled;
  if (command != kKitCmdNewFile || !record) return kKitDefault;
  auto& file = *static_cast<KitNewFile*>(record);
  // The file without a parent is the page itself; it and style files are left to the kit's default
  // handling.
  if (file.parentFile == 0 || file.association == kKitAssocStyle) return kKitDefault;
  // Engine numbers start at one, table positions at zero: number 1 is position 0.
  auto* engine = static_cast<THTMLExportEngine*>(engineTable().getAt(int(engineNumber) - 1));
  if (!engine) return kKitDefault;
  return engine->newFile(file);
}

KITERR THTMLExportEngine::newFile(KitNewFile& record) {
  CString extension, mime;
  exportFormatNames(record.outputFormat, extension, mime);
  IPelinorCache* cache = nullptr;
  bool haveCache = !m_documentUrl.IsEmpty() && SUCCEEDED(GetCache(u"Filter", &cache)) && cache;
  if (!haveCache) {
    CString path = TSystemInfo::GetTempPathA();
    CString name;
    TPath::CreateRandomFilePath("", extension, name);
    TPath::AddPath(path, name);
    writeRecord(record, path, "file://" + path);
    return kKitHandled;
  }
  TPelinorUrl document(m_documentUrl, 0);
  CString chosen;
  // Random names are tried until the cache lookup gives something other than S_OK, which is taken
  // to mean that the URL is free. After 1000 taken names the last one is used.
  for (int attempts = 0; attempts < 1000; ++attempts) {
    CString name = TRandomString(6);
    name += extension;
    TUrl resolved(document, name);
    chosen = resolved.extendedUrlString(true);
    IPelinorCacheEntry* probe = nullptr;
    HRESULT hr = CacheGetEntry(tomelo::com::toUtf16(static_cast<LPCSTR>(chosen)).c_str(), u"Filter", &probe, 1);
    if (probe) probe->Release();
    if (hr != S_OK) break;
  }
  CString key = TPelinorUrl(chosen, 0).extendedUrlString(true);
  IPelinorCacheEntry* entry = nullptr;
  CComBSTR keyText(static_cast<LPCSTR>(key));
  HRESULT hr = cache->CreateEntry(keyText, &entry);
  cache->Release();
  if (FAILED(hr) || !entry) return kKitDefault;
  entry->SetHeader(CComBSTR("Content-Type"), CComBSTR(static_cast<LPCSTR>(mime)));
  // The array takes over the reference from CreateEntry. The entry is added before GetLocalFile,
  // so that endExport still finds and releases it if that call fails.
  m_subFiles.add(entry);
  CComBSTR local;
  if (FAILED(entry->GetLocalFile(&local)) || !local) return kKitDefault;
  writeRecord(record, CString(tomelo::com::toUtf8(std::u16string_view(local, local.Length())).c_str()), key);
  return kKitHandled;
}
