// TDBString: the persistent string of the library's classes, its text in the database of the string.
#pragma once
#include "Engine/Mfc/VLTString.h"

// No virtual operations: a string is embedded in its owner or allocated on its own.
class TDBString : public CVLTString {
 public:
  TDBString();
  TDBString(LPCSTR text);
  TDBString(const CString& text);
  ~TDBString();
  TDBString(const TDBString&) = delete;

  const TDBString& operator=(const CString& text);
  // Exact comparison of the whole text.
  bool operator==(const CString& text) const;
  bool operator!=(const CString& text) const { return !(*this == text); }
  CString getText() const;
};
