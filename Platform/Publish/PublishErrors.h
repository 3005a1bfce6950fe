// The texts of the publishing codes, and libcurl's results turned into them.
#pragma once
#include <curl/curl.h>

#include <string>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::publish {

// A sentence for the user; an unknown code gives "Error 0x8XXXXXXX.".
std::string ErrorText(HRESULT code);

// A transfer's result: the disconnected codes for a connection closed or reset under way, the
// cancelled code for an abort by callback, a server's refusal (HTTP status or FTP reply of 400
// and above) as its own code. `response` is the last status or reply, 0 when none came.
HRESULT FromCurl(CURLcode result, long response, bool ftp);

}  // namespace tomelo::publish
