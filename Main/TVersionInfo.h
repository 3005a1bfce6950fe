// TVersionInfo: the version block of a file, its fixed information and its strings in the block's first language.
#pragma once
#include <vector>

#include "Platform/Mfc/CString.h"
#include "Platform/Win32/Version.h"

class TVersionInfo {
 public:
  // Reads the block; false for a file without one.
  bool load(LPCSTR path);
  // The string of the block's first translation; false without a loaded block or without that string.
  bool queryString(LPCSTR name, CString& text) const;

  const VS_FIXEDFILEINFO& fixedInfo() const { return m_fixed; }
  WORD language() const { return m_language; }
  WORD codePage() const { return m_codePage; }

 private:
  VS_FIXEDFILEINFO m_fixed{};
  std::vector<BYTE> m_data;
  // US English when the block has no translation table.
  WORD m_language = 0x0409;
  WORD m_codePage = 1252;
};
