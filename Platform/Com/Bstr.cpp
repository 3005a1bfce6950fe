// BSTR allocation: one block holding the 4-byte byte length, the characters and a zero character.
#include "Platform/Com/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr UINT kMaxBytes = 0x7FFFFFF0u;  // keeps the byte length and the block size in range

uint32_t* header(BSTR b) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(b) - kPrefix); }

// A block for `bytes` bytes of text; the bytes may be odd, so two zero bytes always follow them.
BSTR allocBytes(const void* src, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  uint32_t len = bytes;
  memcpy(block, &len, kPrefix);
  char* text = block + kPrefix;
  if (src)
    memcpy(text, src, bytes);
  else
    memset(text, 0, bytes);
  memset(text + bytes, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(text);
}

UINT textLen(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n > kMaxBytes / 2 ? kMaxBytes : UINT(n);
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text) { return text ? SysAllocStringLen(text, textLen(text)) : nullptr; }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return allocBytes(text, length * UINT(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT length) { return allocBytes(bytes, length); }

INT SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  return SysReAllocStringLen(bstr, text, text ? textLen(text) : 0);
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
  if (!bstr) return FALSE;
  // The new text may lie inside the old string, so it is copied before the old block goes.
  BSTR fresh = SysAllocStringLen(text, length);
  if (!fresh) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

UINT SysStringLen(BSTR bstr) { return bstr ? *header(bstr) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR bstr) { return bstr ? *header(bstr) : 0; }

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(header(bstr));
}

}  // extern "C"
