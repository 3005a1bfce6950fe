// The URL-moniker session of the process: namespace handlers and MIME filters registered per process, and
// where a binding finds the handler of a URL's scheme.
#pragma once

#include <string>
#include <vector>

#include "Platform/Net/Protocol.h"

namespace tomelo::net {

// The scheme of a URL as written (letters, digits, '+', '-', '.' from a letter, at least two characters, then
// ':'), or empty.
std::u16string SchemeOfUrl(const std::u16string& url);
bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b);

// The factories registered for a scheme (compared without regard to case), newest first, with a reference each.
std::vector<IClassFactory*> NameSpaceFactories(const std::u16string& scheme);
// The newest MIME filter registered for a type (compared without regard to case, parameters after ';'
// ignored), with a reference; null when none.
IClassFactory* MimeFilterFactory(const std::u16string& mimeType);

// The handler the system has for a scheme: HKEY_CLASSES_ROOT\PROTOCOLS\Handler\<scheme>, value "CLSID",
// created in process. CLASS_E_CLASSNOTAVAILABLE when the scheme has none.
HRESULT CreateSystemHandler(const std::u16string& scheme, IInternetProtocol** protocol);

// Makes sure the system's own handlers (http, https, ftp, file) are registered as class objects of the
// process under the class identifiers the registry names. Done once; also done when the library loads.
void RegisterSystemHandlers();

}  // namespace tomelo::net
