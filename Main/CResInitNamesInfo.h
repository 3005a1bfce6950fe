// CResInitNamesInfo: a list of string ids kept in a resource of the pack chain, each entry also naming a nested list.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Win32/WinTypes.h"

// The main program's own reader until the main-window library exports its layout readers. The record is
// RCDATA of 16-bit little-endian words: word i is a string id for getName(i) and the numeric name of a
// nested list for getSubNames(i); 0 leaves a hole.
class CResInitNamesInfo {
 public:
  explicit CResInitNamesInfo(LPCSTR name);
  explicit CResInitNamesInfo(UINT id);
  virtual ~CResInitNamesInfo();
  CResInitNamesInfo(const CResInitNamesInfo&) = delete;
  CResInitNamesInfo& operator=(const CResInitNamesInfo&) = delete;

  // Finds the record along the resource chain; the data pointer, null when there is no such record.
  virtual const WORD* LoadInfo();
  virtual void FreeInfo();

  // The string of entry i; empty without a record, past its end, or for a hole.
  CString getName(int i) const;
  // A new reader, not loaded yet, on the list named by entry i (the caller deletes it); null in the same cases.
  CResInitNamesInfo* getSubNames(int i) const;

 private:
  WORD entry(int i) const;
  CString m_name;  // empty for a numeric name
  UINT m_id = 0;
  HGLOBAL m_handle = nullptr;
  const BYTE* m_data = nullptr;
  DWORD m_size = 0;
};
