// TVersionInfo: reads a version block through the system's version calls.
#include "Main/TVersionInfo.h"

#include <cstring>

// Loads a file's version block and answers string queries from the kept copy. The block is stored
// in m_data last, after its fixed part has been read, so queryString returns false after a failed
// load. The language and code page that load finds select the string table queryString looks in.
bool TVersionInfo::load(LPCSTR path) {
  m_codePage = 1252;
  m_fixed = {};
  m_data.clear();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(path, &handle);
  if (size == 0) return false;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfo(path, handle, size, data.data())) return false;
  LPVOID root = nullptr;
  UINT length = 0;
  if (!VerQueryValue(data.data(), "\\", &root, &length) || !root || length < sizeof m_fixed) return false;
  std::memcpy(&m_fixed, root, sizeof m_fixed);
  LPVOID translation = nullptr;
  if (VerQueryValue(data.data(), "\\VarFileInfo\\Translation", &translation, &length) && translation && length > 3) {
    const auto* pair = static_cast<const BYTE*>(translation);
    // Both words are little-endian: bytes 09 04 E4 04 give 0x0409 and 0x04E4, and queryString then
    // asks for table 040904e4.
    m_language = WORD(pair[0] | (pair[1] << 8));
    m_codePage = WORD(pair[2] | (pair[3] << 8));
  }
  m_data = std::move(data);
  return true;
}

bool TVersionInfo::queryString(LPCSTR name, CString& text) const {
  if (m_data.empty()) return false;
  CString subBlock;
  subBlock.Format("\\StringFileInfo\\%04x%04x\\%s", m_language, m_codePage, name);
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValue(m_data.data(), subBlock, &value, &length) || !value) return false;
  text = static_cast<LPCSTR>(value);
  return true;
}
