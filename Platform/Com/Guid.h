// GUID texts in registry form ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case) and new random GUIDs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Com/Unknown.h"

// Parses the braced form; a text that is not one is looked up as a ProgID. Null gives CLSID_NULL.
// CO_E_CLASSSTRING when neither.
STDAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// Braced form only; E_INVALIDARG otherwise. Null gives IID_NULL.
STDAPI IIDFromString(LPCOLESTR text, LPGUID iid);
// The braced text in memory of CoTaskMemAlloc, freed by the caller with CoTaskMemFree.
STDAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
STDAPI StringFromIID(REFIID iid, LPOLESTR* text);
// Writes the braced text and its terminator; answers the characters written (39) or 0 when cchMax is too small.
STDAPI_(int) StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);
// A random (version 4) GUID from the kernel's random source.
STDAPI CoCreateGuid(GUID* guid);

namespace tomelo::com {

// The braced upper-case form, as registry key names hold it.
std::string guidToString(const GUID& guid);
// Parses the braced form (hexadecimal in either case); nothing for any other text.
std::optional<GUID> guidFromString(std::string_view text);

}  // namespace tomelo::com
