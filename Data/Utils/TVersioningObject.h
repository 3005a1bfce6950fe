// The persistent record of the library database's schema version, kept under the root "Versioning Object".
#pragma once
#include "Platform/Win32/WinTypes.h"

// No virtual operations and no class-name text: its typespec (TLDataSchema.h) names it.
class TVersioningObject {
 public:
  static constexpr int VERSION_SIZE = 32;

  TVersioningObject();
  ~TVersioningObject() = default;

  // Keeps at most VERSION_SIZE - 1 characters of the text.
  void setVersion(LPCSTR text);
  // The buffer holds at least VERSION_SIZE characters.
  void getVersion(LPSTR buffer) const;

 private:
  char m_version[VERSION_SIZE];
};
