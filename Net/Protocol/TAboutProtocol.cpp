// The about: protocol: the page table, the browser's start page and list of about URLs, the fixed text.
#include "Net/Protocol/TAboutProtocol.h"

#include <cstring>

#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComText.h"

namespace {

// Answers about: URLs by finding another URL to delegate to, or with a fixed text when there is
// none. setUrl leaves the name after the colon in m_delegateUrl; doStart looks it up in the table
// and then in the registry, and delegateToUrl replaces it with the target for the base class to
// start. Without a target the text is reported at once and doRead hands it out from m_position.
struct AboutPage {
  const char* name;
  const char* target;
};
const AboutPage kPages[] = {
    {"NavigationCanceled", "internal://language/&10021"},
    {"NavigationFailure", "internal://language/&10020"},
    {"OfflineInformation", "internal://language/&10022"},
    {"PostNotCached", "internal://language/&10023"},
};

CString machineValue(LPCSTR key, LPCSTR name) {
  TRegKey reg;
  CString value;
  if (reg.Open(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS) return {};
  if (reg.QueryValue(value, name) != ERROR_SUCCESS) return {};
  return value;
}

}  // namespace

HRESULT TAboutProtocol::setUrl(LPCWSTR url) {
  std::string text = tomelo::com::toUtf8(url);
  size_t colon = text.find(':');
  // The scheme has to be "about" in lower case; the names after the colon are compared without
  // regard to case.
  if (colon == std::string::npos || text.compare(0, colon, "about") != 0) return INET_E_UNKNOWN_PROTOCOL;
  m_delegateUrl = text.substr(colon + 1).c_str();
  return S_OK;
}

HRESULT TAboutProtocol::doStart() {
  m_position = 0;
  CString name = m_delegateUrl;
  // The table is searched first, so a registry entry cannot replace these four names.
  for (const AboutPage& page : kPages)
    if (name.CompareNoCase(page.name) == 0) return delegateToUrl(page.target);
  if (name.CompareNoCase("home") == 0) {
    CString start = machineValue("Software\\Microsoft\\Internet Explorer\\Main", "Start Page");
    if (!start.IsEmpty()) return delegateToUrl(start);
  } else {
    CString listed = machineValue("Software\\Microsoft\\Internet Explorer\\AboutURLs", name);
    if (!listed.IsEmpty()) return delegateToUrl(listed);
  }
  // The page and m_position must be ready before ReportData, since the sink may call Read from
  // inside that report.
  m_page = "Not Available Yet !!!!";
  ULONG length = ULONG(m_page.GetLength());
  ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, length, length);
  if (m_sink) m_sink->ReportResult(S_OK, 0, nullptr);
  return S_OK;
}

HRESULT TAboutProtocol::doRead(void* buffer, ULONG size, ULONG* read) {
  return readText(m_page, m_position, buffer, size, read);
}
