// The locked string-to-string map, read from and written to text files of key=value lines with escaped values.
#pragma once
#include "Collections/TLockedMap.h"

class CStdioFile;

class TStringToStringHashTable : public TLockedMap<CString, CString, CString, CString> {
 public:
  TStringToStringHashTable() = default;
  ~TStringToStringHashTable() override = default;

  // Each gives the empty string where the base gives no value.
  CString get(CString key) override;
  // A key holding a NUL or a line break is refused (false, nothing stored): keys are written
  // as they are and could not be read back.
  bool setAt(CString key, CString value, CString* previous) override;
  CString put(CString key, CString value) override;
  CString remove(CString key) override;

  // Adds the pairs of every line up to the end of the file; with `invert` the values are the keys.
  void load(CStdioFile& file, int invert);
  // A comment block (none for an empty comment), then one line per entry; with `invert` each
  // entry is written as its value, "=" and its escaped key.
  void save(CStdioFile& file, const CString& comment, int invert);

 private:
  static bool isWritableKey(const CString& key);
  // Each returns what it read and leaves in `line` what follows; readKey leaves the line at the value.
  static CString readKey(CString& line);
  static CString readValue(CString& line);
};
