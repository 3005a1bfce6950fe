// The system's handler of res: URLs: a resource of a module read as data.
#pragma once

#include "Platform/Net/Protocol.h"

namespace tomelo::net {

// Start reads the resource the URL names (tomelo::win32::SplitResUrl; no type: RT_HTML) from its module, opened
// as data only (never run), and reports it whole: BINDSTATUS_MIMETYPEAVAILABLE (sniffed from its bytes and
// name), one ReportData, ReportResult(S_OK). A module or resource that is not there answers
// INET_E_RESOURCE_NOT_FOUND, reported with ERROR_FILE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
IInternetProtocol* NewResProtocol();

}  // namespace tomelo::net
