// The shell's address translation: protocols guessed from the first word of a host, or the default protocol.
#include "Platform/Net/TranslateUrl.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Platform/Net/UrlText.h"
#include "Platform/Win32/Text.h"

// Trims blanks and control characters from a typed address and puts a protocol in front when a
// flag allows it. A guess from the start of the host wins over the default. The result pointer is
// cleared before the other checks, so each return but the last leaves the caller nothing to free.
HRESULT TranslateURLA(LPCSTR url, DWORD flags, LPSTR* translated) {
  if (!translated) return E_POINTER;
  *translated = nullptr;
  if (!url) return E_POINTER;
  if (flags & ~DWORD(TRANSLATEURL_FLAGS_MASK)) return E_FLAGS;
  std::string_view text(url);
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  if (text.empty() || !tomelo::net::schemeOf(text).empty()) return S_FALSE;

  struct Guess {
    const char* start;
    const char* protocol;
  };
  const char* protocol = nullptr;
  if (flags & TRANSLATEURL_FL_GUESS_PROTOCOL) {
    for (const Guess& g : {Guess{"www.", "http://"}, Guess{"ftp.", "ftp://"}})
      if (text.size() > std::strlen(g.start) && tomelo::net::iequals(text.substr(0, std::strlen(g.start)), g.start))
        protocol = g.protocol;
  }
  if (!protocol && (flags & TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL)) protocol = "http://";
  if (!protocol) return S_FALSE;

  std::string out = protocol + std::string(text);
  auto* memory = static_cast<LPSTR>(LocalAlloc(LMEM_FIXED, out.size() + 1));
  if (!memory) return E_OUTOFMEMORY;
  std::memcpy(memory, out.c_str(), out.size() + 1);
  *translated = memory;
  return S_OK;
}
