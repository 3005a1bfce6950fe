// CString: the class library's reference-counted narrow (UTF-8) string with its classic layout.
#pragma once
#include "Platform/Win32/Text.h"
#include "Platform/Win32/WinTypes.h"

#include <cstdarg>
#include <type_traits>

// The header before the characters of every string. Persistent strings share this layout,
// so it stays three 32-bit integers whatever the pointer size.
struct CStringData {
  LONG nRefs;        // strings sharing the block; -1 for a locked block and for the empty block
  int nDataLength;   // characters in use, terminator excluded
  int nAllocLength;  // characters the block can hold, terminator excluded
  // The characters follow the header directly, so one allocation holds both and the text begins 12
  // bytes into the block. GetData makes the opposite step.
  char* data() { return reinterpret_cast<char*>(this + 1); }
};
// Adding a field, or a LONG wider than 32 bits, stops the build here instead of shifting the
// characters of persistent strings.
static_assert(sizeof(CStringData) == 12, "the string header is three 32-bit integers");

// The object is a single pointer to the characters; length, capacity and count sit in the
// CStringData header just before them. Strings can share one block, so a member that changes
// characters needs a block of its own first.
class CString {
 public:
  CString();
  CString(const CString& other);
  CString(char ch, int repeat = 1);
  CString(LPCSTR text);  // an integer resource id loads that string resource
  CString(LPCSTR text, int length);
  CString(const unsigned char* text);
  CString(LPCWSTR text);
  CString(LPCWSTR text, int length);
  ~CString();

  // Read from the header without scanning the text. The count is in bytes of UTF-8, so "é" counts
  // as 2.
  int GetLength() const { return GetData()->nDataLength; }
  int GetAllocLength() const { return GetData()->nAllocLength; }
  BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
  void Empty();

  // The index is a byte position and is not checked here; the caller keeps it within the block.
  char GetAt(int index) const { return m_pchData[index]; }
  char operator[](int index) const { return m_pchData[index]; }
  void SetAt(int index, char ch);
  // Hands out the block's own text, not a copy, so the pointer must not be kept past a change to
  // the string or its destruction.
  operator LPCSTR() const { return m_pchData; }

  const CString& operator=(const CString& other);
  const CString& operator=(char ch);
  const CString& operator=(LPCSTR text);
  const CString& operator=(const unsigned char* text);
  const CString& operator=(LPCWSTR text);

  const CString& operator+=(const CString& other);
  const CString& operator+=(char ch);
  const CString& operator+=(LPCSTR text);

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, char ch);
  friend CString operator+(char ch, const CString& b);
  friend CString operator+(const CString& a, LPCSTR b);
  friend CString operator+(LPCSTR a, const CString& b);

  int Compare(LPCSTR text) const;
  int CompareNoCase(LPCSTR text) const;
  int Collate(LPCSTR text) const;
  int CollateNoCase(LPCSTR text) const;

  CString Mid(int first, int count) const;
  CString Mid(int first) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(LPCSTR set) const;
  CString SpanExcluding(LPCSTR set) const;

  void MakeUpper();
  void MakeLower();
  void MakeReverse();

  void TrimRight();
  void TrimRight(char target);
  void TrimRight(LPCSTR targets);
  void TrimLeft();
  void TrimLeft(char target);
  void TrimLeft(LPCSTR targets);
  // The comma operator runs both trims in order, the right end first and then the left.
  void Trim() { TrimRight(), TrimLeft(); }
  void Trim(char target) { TrimRight(target), TrimLeft(target); }
  void Trim(LPCSTR targets) { TrimRight(targets), TrimLeft(targets); }

  int Replace(char oldChar, char newChar);
  int Replace(LPCSTR oldText, LPCSTR newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, LPCSTR text);
  int Delete(int index, int count = 1);

  int Find(char ch) const { return Find(ch, 0); }
  int Find(char ch, int start) const;
  int Find(LPCSTR sub) const { return Find(sub, 0); }
  int Find(LPCSTR sub, int start) const;
  int ReverseFind(char ch) const;
  int FindOneOf(LPCSTR set) const;

  // printf-style formatting in the C locale; CString arguments are passed as their text.
  template <class... A>
  void Format(LPCSTR format, const A&... args) {
    // PassArg runs on each argument before the C varargs call, which cannot convert a class by
    // itself: Format("%s: %d", name, 3) passes the character pointer of name and the int 3.
    FormatArgs(format, PassArg(args)...);
  }
  template <class... A>
  void Format(UINT formatId, const A&... args) {
    CString format;
    // If the resource does not load, nothing is formatted and this string keeps its former text.
    if (format.LoadString(formatId)) FormatArgs(format.m_pchData, PassArg(args)...);
  }
  void FormatV(LPCSTR format, va_list args);

  // Message-formatter inserts ("%1", "%2!d!"); failure throws CMemoryException.
  template <class... A>
  void FormatMessage(LPCSTR format, const A&... args) {
    // Kept in a named local so that the packed arguments last until FormatMessageWith has
    // returned.
    const auto packed = tomelo::MakeMessageArgs(PassArg(args)...);
    FormatMessageWith(format, tomelo::MessageArgs(packed));
  }
  template <class... A>
  void FormatMessage(UINT formatId, const A&... args) {
    CString format;
    format.LoadString(formatId);
    const auto packed = tomelo::MakeMessageArgs(PassArg(args)...);
    // The local format owns the text passed here, so it has to outlive the call.
    FormatMessageWith(format.m_pchData, tomelo::MessageArgs(packed));
  }
  // Both FormatMessage templates end here. The arguments arrive already packed, so this part needs
  // no template.
  void FormatMessageWith(LPCSTR format, tomelo::MessageArgs args);

  BOOL LoadString(UINT id);

  BSTR AllocSysString() const;
  BSTR SetSysString(BSTR* target) const;

  // Writing through the returned pointer does not touch the header: GetLength goes on reporting
  // the old nDataLength until ReleaseBuffer sets the new one.
  LPSTR GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
  LPSTR GetBufferSetLength(int newLength);
  void FreeExtra();
  LPSTR LockBuffer();
  void UnlockBuffer();

  static int SafeStrlen(LPCSTR text);

 protected:
  // Points at the first character, never at the header, and must not be null: GetLength and
  // IsEmpty read the header in front of it without a test, so even an empty string needs a block.
  LPSTR m_pchData;

  // Subtracting 1 after the cast steps back one whole header, 12 bytes: characters at address 1012
  // have their header at 1000.
  CStringData* GetData() const { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
  void Init();
  void AllocBuffer(int length);
  // The count comes before the first index here, the reverse of Mid(first, count); both are int,
  // so swapped arguments would still compile.
  void AllocCopy(CString& dest, int count, int first, int extra) const;
  void AssignCopy(int length, LPCSTR text);
  void ConcatCopy(int length1, LPCSTR text1, int length2, LPCSTR text2);
  void ConcatInPlace(int length, LPCSTR text);
  void CopyBeforeWrite();
  void AllocBeforeWrite(int length);
  void Release();
  static void Release(CStringData* data);
  static void FreeData(CStringData* data);
  void AssignWide(LPCWSTR text, int length);

 private:
  // Turns a class argument that converts to LPCSTR into its text pointer and returns the rest by
  // reference, so numbers and literals pass through uncopied.
  template <class T>
  static decltype(auto) PassArg(const T& value) {
    // The test must be made at compile time, because the cast to LPCSTR would not compile for an
    // argument such as an int.
    if constexpr (std::is_class_v<T> && std::is_convertible_v<const T&, LPCSTR>)
      return static_cast<LPCSTR>(value);
    else
      return (value);
  }
  // A C varargs function: a float arrives as double and a char as int, and the compiler does not
  // match the arguments against the format.
  void FormatArgs(LPCSTR format, ...);
};

// The address of the process's empty-string block (reference count -1, length 0).
CStringData* AfxGetEmptyStringData();

// The mixed overloads are needed because CString converts to LPCSTR and back: with only the first
// form, comparing a string with a literal would be ambiguous. With none, two strings would be
// compared by address.
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCSTR b);
bool operator==(LPCSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCSTR b);
bool operator!=(LPCSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCSTR b);
bool operator<(LPCSTR a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, LPCSTR b);
bool operator>(LPCSTR a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, LPCSTR b);
bool operator<=(LPCSTR a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, LPCSTR b);
bool operator>=(LPCSTR a, const CString& b);
