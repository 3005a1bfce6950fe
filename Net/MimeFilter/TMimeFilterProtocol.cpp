// The protocol machinery of the document and picture filters.
#include "Net/MimeFilter/TMimeFilterProtocol.h"

#include "Net/MimeFilter/TExportEngine.h"
#include "Net/TLPFilter.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Net/FileProtocol.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Resources.h"

// After the platform's headers: the system's lock names would clash with the storage ones.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Stands between an incoming protocol and a consumer and swaps the document's bytes for converted
// ones. Start takes both neighbours and the bind information; ReportData then drains the incoming
// protocol into a staging file, or merely to its end when the source is a local file. At the end
// of the data convertAndReport runs the engine, announces type and length to the sink, and Read
// serves the result from disk. If conversion fails, an HTML error page takes its place. Without an
// engine m_active is false, and calls such as Read and ReportData go straight to the neighbours.
constexpr ULONG kChunk = 4096;
constexpr DWORD kLastData = BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE;

std::u16string wide(const CString& text) { return tomelo::com::toUtf16(static_cast<LPCSTR>(text)); }

// A write may accept only part of the bytes: of 4096 it may take 1000, and the loop goes on with
// the remaining 3096. An interrupted call is repeated, while a return of zero counts as failure so
// that the loop cannot spin.
bool writeAll(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool writeFile(const CString& path, const void* bytes, size_t size) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and 0600 gives
  // a new file to its owner alone.
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, bytes, size);
  // The close stands first in the expression so that the descriptor is closed even after a failed
  // write; an error it reports also counts as failure.
  return close(fd) == 0 && ok;
}

CString temporaryPath() {
  CString path;
  TPath::CreateRandomFilePath(TSystemInfo::GetTempPathA(), nullptr, path);
  return path;
}

}  // namespace

long long filterFileLength(const CString& path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  long long length = fstat(fd, &st) == 0 ? (long long)st.st_size : -1;
  close(fd);
  return length;
}

TMimeFilterProtocol::TMimeFilterProtocol(TExportEngine* (*engine)(), bool holdReferences)
    : m_engine(engine), m_holdReferences(holdReferences) {}

TMimeFilterProtocol::~TMimeFilterProtocol() {
  closeOutput();
  closeStaging();
  if (m_cacheEntry) m_cacheEntry->Release();
  forget();
}

void TMimeFilterProtocol::forget() {
  // References are given back only if Start took them; otherwise the pointers are borrowed and the
  // caller must keep the objects alive.
  if (m_holdReferences) {
    if (m_incoming) m_incoming->Release();
    if (m_sink) m_sink->Release();
    if (m_bindInfo) m_bindInfo->Release();
  }
  m_incoming = nullptr;
  m_sink = nullptr;
  m_bindInfo = nullptr;
}

CString TMimeFilterProtocol::bindUrl(IInternetBindInfo* info) {
  if (!info) return CString();
  LPOLESTR strings[1] = {nullptr};
  ULONG fetched = 0;
  HRESULT hr = info->GetBindString(BINDSTRING_URL, strings, 1, &fetched);
  CString url;
  // Success alone is not enough: this class's own GetBindString returns S_OK with a count of zero.
  if (SUCCEEDED(hr) && fetched == 1 && strings[0]) url = tomelo::com::toUtf8(strings[0]).c_str();
  // Returned strings are the caller's to free, through the COM task allocator; the bound of 1
  // matches the array.
  for (ULONG i = 0; i < fetched && i < 1; ++i) CoTaskMemFree(strings[i]);
  return url;
}

void TMimeFilterProtocol::askBindInfo(IInternetBindInfo* info) {
  if (!info) return;
  BINDINFO record{};
  record.cbSize = sizeof(BINDINFO);
  DWORD flags = 0;
  info->GetBindInfo(&flags, &record);
}

HRESULT TMimeFilterProtocol::Start(LPCWSTR, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD,
                                   HANDLE_PTR reserved) {
  askBindInfo(bindInfo);
  // This must run while the members still hold the earlier Start's pointers, or those references
  // would never be released.
  forget();
  closeOutput();
  closeStaging();
  m_sink = sink;
  m_bindInfo = bindInfo;
  auto* data = reinterpret_cast<PROTOCOLFILTERDATA*>(reserved);
  m_incoming = data ? data->pProtocol : nullptr;
  if (m_holdReferences) {
    if (m_incoming) m_incoming->AddRef();
    if (m_sink) m_sink->AddRef();
    if (m_bindInfo) m_bindInfo->AddRef();
  }
  m_localSource = false;
  m_sourcePath.Empty();
  m_allDataRead = false;
  m_resultReady = false;
  m_endOfOutput = false;
  m_outputIsOwnTemporary = false;
  m_active = m_engine() != nullptr;
  return m_active ? S_OK : INET_E_USE_DEFAULT_PROTOCOLHANDLER;
}

HRESULT TMimeFilterProtocol::Continue(PROTOCOLDATA* data) { return m_incoming ? m_incoming->Continue(data) : E_FAIL; }

HRESULT TMimeFilterProtocol::Abort(HRESULT reason, DWORD options) {
  if (!m_active) return m_incoming ? m_incoming->Abort(reason, options) : E_FAIL;
  closeOutput();
  closeStaging();
  return S_OK;
}

HRESULT TMimeFilterProtocol::Terminate(DWORD options) {
  if (!m_active) return m_incoming ? m_incoming->Terminate(options) : E_FAIL;
  closeOutput();
  // Only the staged copy is deleted; with m_localSource set the path names a file that this object
  // did not create.
  if (!m_localSource && !m_sourcePath.IsEmpty()) DeleteFileA(m_sourcePath);
  closeStaging();
  if (m_outputIsOwnTemporary && !m_outputPath.IsEmpty()) DeleteFileA(m_outputPath);
  m_outputIsOwnTemporary = false;
  if (m_incoming) {
    // The lock lets the incoming protocol keep the request's resources through Terminate until
    // UnlockRequest, so the order of the three calls matters.
    m_incoming->LockRequest(0);
    m_incoming->Terminate(0);
    m_incoming->UnlockRequest();
  }
  return S_OK;
}

HRESULT TMimeFilterProtocol::Suspend() { return m_active ? S_OK : m_incoming ? m_incoming->Suspend() : E_FAIL; }
HRESULT TMimeFilterProtocol::Resume() { return m_active ? S_OK : m_incoming ? m_incoming->Resume() : E_FAIL; }

HRESULT TMimeFilterProtocol::Read(void* buffer, ULONG size, ULONG* read) {
  if (!m_active) return m_incoming ? m_incoming->Read(buffer, size, read) : E_FAIL;
  if (read) *read = 0;
  if (!m_resultReady) return INET_E_DATA_NOT_AVAILABLE;
  if (m_endOfOutput) return S_FALSE;
  if (m_output < 0) {
    m_output = open(m_outputPath, O_RDONLY | O_CLOEXEC);
    if (m_output < 0) return E_FAIL;
  }
  ssize_t n;
  do n = ::read(m_output, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return E_FAIL;
  if (read) *read = ULONG(n);
  struct stat st {};
  off_t at = lseek(m_output, 0, SEEK_CUR);
  // The end is noticed with the last bytes, not one read later. For a 5000-byte result and a
  // 4096-byte buffer the calls normally give 4096 with S_OK, 904 with S_OK, then S_FALSE with a
  // count of zero.
  if (fstat(m_output, &st) != 0 || at >= st.st_size) {
    m_endOfOutput = true;
    closeOutput();
  }
  return S_OK;
}

HRESULT TMimeFilterProtocol::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  if (m_active) return E_FAIL;
  return m_incoming ? m_incoming->Seek(move, origin, position) : E_FAIL;
}

HRESULT TMimeFilterProtocol::LockRequest(DWORD options) {
  return m_active ? S_OK : m_incoming ? m_incoming->LockRequest(options) : E_FAIL;
}

HRESULT TMimeFilterProtocol::UnlockRequest() { return m_active ? S_OK : m_incoming ? m_incoming->UnlockRequest() : E_FAIL; }

HRESULT TMimeFilterProtocol::Switch(PROTOCOLDATA* data) {
  if (!m_active) return m_sink ? m_sink->Switch(data) : E_FAIL;
  // An active filter answers the incoming protocol itself by calling Continue on it at once,
  // without going through the consumer; a result other than S_OK becomes E_FAIL.
  return m_incoming && m_incoming->Continue(data) == S_OK ? S_OK : E_FAIL;
}

HRESULT TMimeFilterProtocol::ReportProgress(ULONG status, LPCWSTR text) {
  if (!m_active) return m_sink ? m_sink->ReportProgress(status, text) : E_FAIL;
  // A cache file named by the incoming protocol serves as the source, so no staging file is opened
  // for it. The status is not passed on; the consumer gets its type reports from convertAndReport.
  if (status == BINDSTATUS_CACHEFILENAMEAVAILABLE && text) {
    m_sourcePath = tomelo::com::toUtf8(text).c_str();
    m_localSource = true;
  }
  return S_OK;
}

// Chooses where the engine will read from. A file URL names a local file that is used in place;
// for other URLs, or when there is none, a staging file in the temporary folder is opened for
// appendToStaging.
void TMimeFilterProtocol::prepareSource() {
  CString url = bindUrl(m_bindInfo);
  if (!url.IsEmpty()) {
    TUrl first(url);
    TUrl simple(first.simpleUrlString(true));
    if (simple.getProtocol().CompareNoCase("file") == 0) {
      std::string path;
      m_localSource = true;
      m_sourcePath = tomelo::net::FilePathOfUrl(wide(simple.simpleUrlString(true)), path) ? CString(path.c_str())
                                                                                          : simple.getFile();
      return;
    }
  }
  m_sourcePath = temporaryPath();
  m_staging = open(m_sourcePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool TMimeFilterProtocol::appendToStaging(const char* bytes, ULONG count) {
  // A local source needs no copy, yet ReportData still reads the incoming bytes, because only the
  // S_FALSE at their end starts the conversion.
  if (m_localSource || !count) return true;
  return m_staging >= 0 && writeAll(m_staging, bytes, count);
}

void TMimeFilterProtocol::closeStaging() {
  if (m_staging >= 0) close(m_staging);
  m_staging = -1;
}

void TMimeFilterProtocol::closeOutput() {
  if (m_output >= 0) close(m_output);
  m_output = -1;
}

HRESULT TMimeFilterProtocol::ReportData(DWORD flags, ULONG progress, ULONG progressMax) {
  if (!m_active) return m_sink ? m_sink->ReportData(flags, progress, progressMax) : E_FAIL;
  if (m_allDataRead) return S_OK;
  if (!m_localSource && m_staging < 0) prepareSource();
  if (!m_incoming) return E_FAIL;
  char buffer[kChunk];
  for (;;) {
    ULONG count = 0;
    HRESULT hr = m_incoming->Read(buffer, kChunk, &count);
    if (hr == S_OK) {
      appendToStaging(buffer, count);
      continue;
    }
    // There is no more data for now: bytes that came with the call are kept, and a later
    // ReportData resumes the reading.
    if (hr == E_PENDING) {
      appendToStaging(buffer, count);
      return S_OK;
    }
    if (hr == S_FALSE) {
      appendToStaging(buffer, count);
      if (!m_localSource && m_staging >= 0) {
        fsync(m_staging);
        closeStaging();
      }
      // Set before the conversion, so that a ReportData arriving during or after it returns at
      // once and the document is not converted twice.
      m_allDataRead = true;
      return convertAndReport();
    }
    return E_FAIL;
  }
}

HRESULT TMimeFilterProtocol::convertAndReport() {
  TExportEngine* engine = m_engine();
  CString url = bindUrl(m_bindInfo);
  m_outputPath.Empty();
  if (!url.IsEmpty()) {
    IPelinorCache* cache = nullptr;
    if (SUCCEEDED(GetCache(u"Filter", &cache)) && cache) {
      IPelinorCacheEntry* entry = nullptr;
      CComBSTR key(static_cast<LPCSTR>(url));
      CComBSTR local;
      if (SUCCEEDED(cache->CreateEntry(key, &entry)) && entry) {
        if (SUCCEEDED(entry->GetLocalFile(&local)) && local) {
          // The entry's reference passes to the member; it is released after Commit or Remove
          // below, or by the destructor.
          m_cacheEntry = entry;
          m_outputPath = tomelo::com::toUtf8(std::u16string_view(local, local.Length())).c_str();
        } else {
          entry->Remove();
          entry->Release();
        }
      }
      cache->Release();
    }
  }
  if (m_outputPath.IsEmpty()) m_outputPath = temporaryPath();
  bool converted = engine && engine->exportFile(m_sourcePath, m_outputPath, url) == 0;
  if (converted) {
    // Set before the sink hears of the data, because the consumer may call Read from within
    // ReportData.
    m_resultReady = true;
    CString mime = engine->getExportedMime();
    if (m_cacheEntry) {
      m_cacheEntry->SetHeader(CComBSTR("Content-Type"), CComBSTR(static_cast<LPCSTR>(mime)));
      m_cacheEntry->Commit();
      m_cacheEntry->Release();
      m_cacheEntry = nullptr;
    }
    long long length = filterFileLength(m_outputPath);
    if (length < 0) {
      m_resultReady = false;
      m_sink->ReportResult(E_FAIL, 0, nullptr);
      return E_FAIL;
    }
    std::u16string type = wide(mime);
    m_sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, type.c_str());
    m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, type.c_str());
    m_sink->ReportData(kLastData, ULONG(length), ULONG(length));
    m_sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  m_resultReady = false;
  if (m_cacheEntry) {
    m_cacheEntry->Remove();
    m_cacheEntry->Release();
    m_cacheEntry = nullptr;
    // The removed entry's body file is no place for the error page: it would stay in the cache folder.
    DeleteFileA(m_outputPath);
    m_outputPath = temporaryPath();
  }
  // Marks the file for deletion at Terminate; a converted result in the cache leaves the flag
  // false and so stays.
  m_outputIsOwnTemporary = true;
  CString page = writeErrorPage(m_outputPath);
  long long length = page.IsEmpty() ? -1 : filterFileLength(page);
  if (length < 0) {
    DeleteFileA(m_outputPath);
    m_sink->ReportResult(E_FAIL, 0, nullptr);
    return E_FAIL;
  }
  m_resultReady = true;
  m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/html");
  m_sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, u"text/html");
  m_sink->ReportData(kLastData, ULONG(length), ULONG(length));
  m_sink->ReportResult(S_OK, 0, nullptr);
  return S_OK;
}

HRESULT TMimeFilterProtocol::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  if (!m_sink) return E_FAIL;
  if (m_active && result == S_OK) {
    m_sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  return m_sink->ReportResult(result, error, text);
}

HRESULT TMimeFilterProtocol::GetBindInfo(DWORD* flags, BINDINFO*) {
  if (flags) *flags = BINDF_NO_UI | BINDF_SILENTOPERATION;
  return S_OK;
}

HRESULT TMimeFilterProtocol::GetBindString(ULONG, LPOLESTR*, ULONG, ULONG* fetched) {
  if (fetched) *fetched = 0;
  return S_OK;
}

CString TMimeFilterProtocol::writeErrorPage(const CString& path) {
  // The program's formatted page is tried first. If there is no application object, or the page
  // cannot be formatted or written, the module's own resource is used, and O_TRUNC in writeFile
  // clears what a failed first write left.
  if (AfxGetApp()) {
    THTMLString page;
    if (page.StdFormat(IDR_PACK_NOT_SUPPORTED_PAGE) && !page.IsEmpty() &&
        writeFile(path, static_cast<LPCSTR>(page), size_t(page.GetLength())))
      return path;
  }
  HINSTANCE module = GetFilterModuleInstance();
  HRSRC found = module ? FindResource(module, MAKEINTRESOURCE(IDR_FILTER_ERROR_PAGE), RT_HTML) : nullptr;
  HGLOBAL data = found ? LoadResource(module, found) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes || !writeFile(path, bytes, SizeofResource(module, found))) return CString();
  return path;
}
