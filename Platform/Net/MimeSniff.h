// The MIME type of data from its first bytes, and of a URL from its extension.
#pragma once

#include <string>
#include <string_view>

namespace tomelo::net {

// The type a signature of the data names ("image/gif", "application/pdf" ...), or empty.
std::string SignatureType(std::string_view data);
// Text without a signature: "text/html" when it opens with markup, else "text/plain"; data that is not
// text: "application/octet-stream".
std::string TextOrBinaryType(std::string_view data);
// The "Content Type" the registry gives the extension of a URL's path (lower case), or empty.
std::string TypeOfUrlExtension(std::string_view url);
// The whole rule of FindMimeFromData on narrow texts (empty for none).
std::string SniffMimeType(std::string_view data, bool haveData, std::string_view url, std::string_view proposed);

}  // namespace tomelo::net
