// System strings laid out as the COM layer expects: the byte length stands just before the text.
#include "Platform/Mfc/SysString.h"

#include <cstdlib>
#include <cstring>

namespace tomelo {

BSTR AllocBstr(const char16_t* text, UINT length) {
  const size_t bytes = static_cast<size_t>(length) * sizeof(char16_t);
  if (bytes > 0xFFFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(calloc(1, sizeof(uint32_t) + bytes + sizeof(char16_t)));
  if (!block) return nullptr;
  const uint32_t prefix = static_cast<uint32_t>(bytes);
  memcpy(block, &prefix, sizeof prefix);
  auto* s = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
  if (text && length) memcpy(s, text, bytes);
  return s;
}

void FreeBstr(BSTR text) {
  if (text) free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

UINT BstrLength(BSTR text) {
  if (!text) return 0;
  uint32_t prefix;
  memcpy(&prefix, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof prefix);
  return prefix / sizeof(char16_t);
}

}  // namespace tomelo
