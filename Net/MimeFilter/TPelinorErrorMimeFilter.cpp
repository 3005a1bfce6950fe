// The error filter: incoming data dropped, one HTML page reported once the data has ended.
#include "Net/MimeFilter/TPelinorErrorMimeFilter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Os/Utils/TPath.h"
#include "Os/Utils/TSystemInfo.h"
#include "Platform/Win32/Files.h"

// Replaces whatever the incoming protocol delivers with an HTML error page. ReportData reads the
// data to its end and throws it away, then announces the page's type and length to the sink; Read
// serves the page from a temporary file. ensurePage writes that file on first need, and
// FinalRelease deletes it. Start may be called again: it uses this method to give back the earlier
// references before it takes new ones.
void TPelinorErrorMimeFilter::release() {
  if (m_sink) m_sink->Release();
  if (m_incoming) m_incoming->Release();
  if (m_bindInfo) m_bindInfo->Release();
  m_sink = nullptr;
  m_incoming = nullptr;
  m_bindInfo = nullptr;
}

void TPelinorErrorMimeFilter::closePage() {
  if (m_page >= 0) close(m_page);
  m_page = -1;
}

void TPelinorErrorMimeFilter::FinalRelease() {
  closePage();
  if (!m_pagePath.IsEmpty()) DeleteFileA(m_pagePath);
  release();
}

// The path is stored only after a successful write, so a non-empty m_pagePath means a finished
// page. ReportData and Read share that file, which keeps the reported length and the bytes served
// in step.
bool TPelinorErrorMimeFilter::ensurePage() {
  if (!m_pagePath.IsEmpty()) return true;
  CString path;
  TPath::CreateRandomFilePath(TSystemInfo::GetTempPathA(), ".html", path);
  if (TMimeFilterProtocol::writeErrorPage(path).IsEmpty()) {
    DeleteFileA(path);
    return false;
  }
  m_pagePath = path;
  return true;
}

STDMETHODIMP TPelinorErrorMimeFilter::Start(LPCWSTR, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD,
                                            HANDLE_PTR reserved) {
  TMimeFilterProtocol::askBindInfo(info);
  release();
  m_sink = sink;
  auto* data = reinterpret_cast<PROTOCOLFILTERDATA*>(reserved);
  m_incoming = data ? data->pProtocol : nullptr;
  m_bindInfo = info;
  if (m_sink) m_sink->AddRef();
  if (m_incoming) m_incoming->AddRef();
  if (m_bindInfo) m_bindInfo->AddRef();
  m_allDataRead = false;
  m_endOfOutput = false;
  // A page left open by an earlier run is closed, so the next Read opens it from the beginning.
  closePage();
  return S_OK;
}

STDMETHODIMP TPelinorErrorMimeFilter::Continue(PROTOCOLDATA* data) {
  if (m_incoming) m_incoming->Continue(data);
  return S_OK;
}

STDMETHODIMP TPelinorErrorMimeFilter::Abort(HRESULT reason, DWORD options) {
  if (m_incoming) m_incoming->Abort(reason, options);
  return S_OK;
}

STDMETHODIMP TPelinorErrorMimeFilter::Terminate(DWORD) {
  if (m_incoming) {
    m_incoming->LockRequest(0);
    m_incoming->Terminate(0);
    m_incoming->UnlockRequest();
  }
  return S_OK;
}

STDMETHODIMP TPelinorErrorMimeFilter::Read(void* buffer, ULONG size, ULONG* read) {
  if (read) *read = 0;
  if (m_endOfOutput) return S_FALSE;
  if (m_page < 0) {
    if (!ensurePage()) return E_FAIL;
    m_page = open(m_pagePath, O_RDONLY | O_CLOEXEC);
    if (m_page < 0) return E_FAIL;
  }
  ssize_t n;
  do n = ::read(m_page, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return E_FAIL;
  if (read) *read = ULONG(n);
  // Seeking to the end gives the size, and the position must then be put back or the next read
  // would find nothing. For a 3000-byte page and a 2000-byte buffer, the first call stops at 2000,
  // the second at 3000 and sets m_endOfOutput; the third returns S_FALSE.
  off_t at = lseek(m_page, 0, SEEK_CUR), end = lseek(m_page, 0, SEEK_END);
  lseek(m_page, at, SEEK_SET);
  if (at >= end) {
    m_endOfOutput = true;
    closePage();
  }
  return S_OK;
}

STDMETHODIMP TPelinorErrorMimeFilter::Switch(PROTOCOLDATA* data) {
  return m_incoming && m_incoming->Continue(data) == S_OK ? S_OK : E_FAIL;
}

STDMETHODIMP TPelinorErrorMimeFilter::ReportData(DWORD, ULONG, ULONG) {
  if (m_allDataRead) return S_OK;
  if (!m_incoming || !m_sink) return E_FAIL;
  char buffer[4096];
  for (;;) {
    ULONG count = 0;
    HRESULT hr = m_incoming->Read(buffer, sizeof buffer, &count);
    // The buffer is simply overwritten by the next read, as the data is read only to reach its
    // end.
    if (hr == S_OK) continue;
    if (hr == E_PENDING) return S_OK;
    if (hr != S_FALSE) return E_FAIL;
    // Set before the sink is called, so that a further ReportData does not announce the page
    // twice.
    m_allDataRead = true;
    m_sink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, u"text/html");
    m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/html");
    long long length = ensurePage() ? filterFileLength(m_pagePath) : -1;
    if (length < 0) {
      // No page to show: the consumer gets a failure, not an empty page.
      m_sink->ReportResult(E_FAIL, 0, nullptr);
      return E_FAIL;
    }
    m_sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, ULONG(length), ULONG(length));
    m_sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
}

STDMETHODIMP TPelinorErrorMimeFilter::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  if (!m_sink) return E_FAIL;
  // A success goes on without the error number and text; a failure keeps both.
  if (result == S_OK) {
    m_sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  return m_sink->ReportResult(result, error, text);
}
