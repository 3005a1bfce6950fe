// CVLTString: the reference-counted string of the class library whose characters live in the database of the string object.
#pragma once
#include "Engine/Mfc/VLTFrame.h"
#include "Platform/Mfc/CString.h"

#include <cstdarg>

namespace vl_vlt {
class vl_database;
}

// One pointer, to the characters 12 bytes into a block {count, length, allocation length,
// characters, zero}. A new block is placed by the object that will own it, so a string
// inside a persistent object keeps its text in that object's database and any other
// string keeps it on the heap. Empty strings point at the nil data of their placement:
// the process's empty block, or the block under the database root "__afxDataNil".
class CVLTString {
 public:
  CVLTString();
  CVLTString(const CVLTString& other);
  CVLTString(const CString& other);
  CVLTString(char ch, int repeat = 1);
  CVLTString(LPCSTR text);  // an integer resource id loads that string resource
  CVLTString(LPCSTR text, int length);
  CVLTString(const unsigned char* text) : CVLTString(reinterpret_cast<LPCSTR>(text)) {}
  CVLTString(LPCWSTR text);
  ~CVLTString();

  int GetLength() const { return GetData()->nDataLength; }
  int GetAllocLength() const { return GetData()->nAllocLength; }
  BOOL IsEmpty() const { return GetLength() == 0; }
  void Empty();

  char GetAt(int index) const { return m_pchData[index]; }
  char operator[](int index) const { return m_pchData[index]; }
  void SetAt(int index, char ch);
  operator LPCSTR() const;
  // The same object seen as the class library's string: the layouts are equal.
  operator const CString&() const { return *reinterpret_cast<const CString*>(this); }
  const CString& operator*() const { return *this; }
  LPCSTR _get_data() const { return m_pchData; }

  const CVLTString& operator=(const CVLTString& other);
  const CVLTString& operator=(const CString& other) { return *this = static_cast<LPCSTR>(other); }
  const CVLTString& operator=(char ch);
  const CVLTString& operator=(LPCSTR text);
  const CVLTString& operator=(const unsigned char* text) { return *this = reinterpret_cast<LPCSTR>(text); }
  const CVLTString& operator=(LPCWSTR text);

  const CVLTString& operator+=(const CVLTString& other);
  const CVLTString& operator+=(char ch);
  const CVLTString& operator+=(LPCSTR text);

  friend CVLTString operator+(const CVLTString& a, const CVLTString& b);
  friend CVLTString operator+(const CVLTString& a, char ch);
  friend CVLTString operator+(char ch, const CVLTString& b);
  friend CVLTString operator+(const CVLTString& a, LPCSTR b);
  friend CVLTString operator+(LPCSTR a, const CVLTString& b);

  int Compare(LPCSTR text) const;
  int CompareNoCase(LPCSTR text) const;
  int Collate(LPCSTR text) const;

  CVLTString Mid(int first, int count) const;
  CVLTString Mid(int first) const;
  CVLTString Left(int count) const;
  CVLTString Right(int count) const;
  CVLTString SpanIncluding(LPCSTR set) const;
  CVLTString SpanExcluding(LPCSTR set) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();
  void TrimRight();
  void TrimLeft();

  int Find(char ch) const;
  int Find(LPCSTR sub) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR set) const;

  template <class... A>
  void Format(LPCSTR format, const A&... args) {
    FormatArgs(format, PassArg(args)...);
  }
  template <class... A>
  void Format(UINT formatId, const A&... args) {
    CVLTString format;
    if (format.LoadString(formatId)) FormatArgs(format.m_pchData, PassArg(args)...);
  }

  // Message-formatter inserts ("%1", "%2!d!"); failure throws CMemoryException.
  template <class... A>
  void FormatMessage(LPCSTR format, const A&... args) {
    CString text;
    text.FormatMessage(format, PassArg(args)...);
    *this = static_cast<LPCSTR>(text);
  }
  template <class... A>
  void FormatMessage(UINT formatId, const A&... args) {
    CVLTString format;
    format.LoadString(formatId);
    FormatMessage(static_cast<LPCSTR>(format), args...);
  }

  BOOL LoadString(UINT id);

  // System strings of the characters' UTF-16 form; failure throws CMemoryException.
  BSTR AllocSysString() const { return static_cast<const CString&>(*this).AllocSysString(); }
  BSTR SetSysString(BSTR* target) const { return static_cast<const CString&>(*this).SetSysString(target); }
  // The OEM code page is the narrow one (UTF-8): nothing to convert.
  void CharToOem() {}
  void OemToChar() {}

  LPSTR GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
  LPSTR GetBufferSetLength(int newLength);
  void FreeExtra();
  LPSTR LockBuffer();
  void UnlockBuffer();

  static int SafeStrlen(LPCSTR text);

  // The nil data of a database, made (root and block) on first use.
  static CStringData* _afxDataNil(vl_vlt::vl_database* db);
  // The nil data for a string object at placement.
  static CStringData* NilFor(const void* placement);

 protected:
  LPSTR m_pchData;

  CStringData* GetData() const;
  void FormatV(LPCSTR format, va_list args);
  void Init() { _InitNil(); }
  void _InitNil();
  bool IsNil() const;
  void VL_AllocBuffer(int length, const void* placement);
  void AllocCopy(CVLTString& dest, int count, int first, int extra) const;
  void AssignCopy(int length, LPCSTR text);
  void ConcatCopy(int length1, LPCSTR text1, int length2, LPCSTR text2);
  void ConcatInPlace(int length, LPCSTR text);
  void CopyBeforeWrite();
  void AllocBeforeWrite(int length);
  void Release();
  static void Release(CStringData* data);

 private:
  template <class T>
  static decltype(auto) PassArg(const T& value) {
    if constexpr (std::is_class_v<T> && std::is_convertible_v<const T&, LPCSTR>)
      return static_cast<LPCSTR>(value);
    else
      return (value);
  }
  void FormatArgs(LPCSTR format, ...);
  friend struct VLTLayouts;
};

#define VLT_STRING_COMPARE(op)                                                  \
  bool operator op(const CVLTString& a, const CVLTString& b);                   \
  bool operator op(const CVLTString& a, const CString& b);                      \
  bool operator op(const CString& a, const CVLTString& b);                      \
  bool operator op(const CVLTString& a, LPCSTR b);                              \
  bool operator op(LPCSTR a, const CVLTString& b);
VLT_STRING_COMPARE(==)
VLT_STRING_COMPARE(!=)
VLT_STRING_COMPARE(<)
VLT_STRING_COMPARE(>)
VLT_STRING_COMPARE(<=)
VLT_STRING_COMPARE(>=)
#undef VLT_STRING_COMPARE
