// The system's handler of file: URLs.
#pragma once

#include <string>

#include "Platform/Net/Protocol.h"

namespace tomelo::net {

// Start reads the file at once: BINDSTATUS_CACHEFILENAMEAVAILABLE with its path, BINDSTATUS_MIMETYPEAVAILABLE
// (FindMimeFromData of its first bytes and its name), one ReportData with the whole size, ReportResult(S_OK).
// A missing file (or a host other than localhost) answers INET_E_RESOURCE_NOT_FOUND, reported with
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND; a folder or an unreadable file the same with ERROR_ACCESS_DENIED.
IInternetProtocol* NewFileProtocol();

// The local path of a file: URL ("file:///a%20b", "file://localhost/a", "file:/a"), escapes decoded; false for
// another scheme or host.
bool FilePathOfUrl(const std::u16string& url, std::string& path);

}  // namespace tomelo::net
