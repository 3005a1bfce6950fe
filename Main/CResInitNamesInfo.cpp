// CResInitNamesInfo: the names list of a record, read along the resource chain.
#include "Main/CResInitNamesInfo.h"

#include "Os/Utils/TGlobalResource.h"
#include "Platform/Win32/Resources.h"

// Turns the 16-bit words of an RCDATA resource into strings and into readers for nested lists. The
// constructors only keep the key; both getters go through entry, which answers 0 until LoadInfo
// has found the record, so a reader from getSubNames needs its own LoadInfo first.
CResInitNamesInfo::CResInitNamesInfo(LPCSTR name) : m_name(name) {}
CResInitNamesInfo::CResInitNamesInfo(UINT id) : m_id(id) {}
CResInitNamesInfo::~CResInitNamesInfo() { CResInitNamesInfo::FreeInfo(); }

const WORD* CResInitNamesInfo::LoadInfo() {
  // Without this a second load would lose the first handle, and a failed search would leave the
  // old record readable.
  FreeInfo();
  LPCSTR name = m_id ? MAKEINTRESOURCE(m_id) : static_cast<LPCSTR>(m_name);
  HINSTANCE module = TLFindResourceHandle(name, RT_RCDATA);
  HRSRC found = FindResource(module, name, RT_RCDATA);
  if (!found) return nullptr;
  m_handle = LoadResource(module, found);
  if (!m_handle) return nullptr;
  m_data = static_cast<const BYTE*>(LockResource(m_handle));
  m_size = m_data ? SizeofResource(module, found) : 0;
  return reinterpret_cast<const WORD*>(m_data);
}

void CResInitNamesInfo::FreeInfo() {
  m_data = nullptr;
  m_size = 0;
  if (m_handle) FreeResource(m_handle);
  m_handle = nullptr;
}

// Read byte by byte: a record inside a pack file need not be aligned.
WORD CResInitNamesInfo::entry(int i) const {
  // An odd last byte is no entry: 5 bytes hold words 0 and 1, so i = 2 gives 0.
  if (!m_data || i < 0 || DWORD(i) >= m_size / 2) return 0;
  return WORD(m_data[2 * i] | (m_data[2 * i + 1] << 8));
}

CString CResInitNamesInfo::getName(int i) const {
  CString text;
  if (WORD id = entry(i)) text.LoadString(id);
  return text;
}

CResInitNamesInfo* CResInitNamesInfo::getSubNames(int i) const {
  WORD id = entry(i);
  return id ? new CResInitNamesInfo(UINT(id)) : nullptr;
}
