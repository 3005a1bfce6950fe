// CString: shared blocks with copy on write, locked buffers, searching, trimming and formatting.
#include "Platform/Mfc/CString.h"

#include "Platform/Com/Bstr.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/CRuntime.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The one empty block: every empty string points at its characters. Its count of -1
// keeps it from ever being freed or written through.
struct EmptyBlock {
  // The zero capacity makes a write that needs room allocate a block first. The text sits right
  // behind the header, where a heap block has its characters, so an empty string reads as a
  // terminator.
  CStringData header{-1, 0, 0};
  char text[4] = {0, 0, 0, 0};
};
EmptyBlock gEmpty;

char* EmptyChars() { return gEmpty.header.data(); }

// Only ASCII letters change. Bytes from 0x80 up pass through, so UTF-8 sequences stay whole and
// accented letters keep their case.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int CompareFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII, as they do in strcmp.
    const unsigned char ca = static_cast<unsigned char>(AsciiLower(*a));
    const unsigned char cb = static_cast<unsigned char>(AsciiLower(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// The C library promises only the sign of a comparison; this narrows it to -1, 0 or 1.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

std::string Folded(const char* text) {
  std::string s(text);
  for (char& c : s) c = AsciiLower(c);
  return s;
}

}  // namespace

CStringData* AfxGetEmptyStringData() { return &gEmpty.header; }

int CString::SafeStrlen(LPCSTR text) { return text ? static_cast<int>(strlen(text)) : 0; }

// Releases nothing, so a block held until now must already be released or be kept track of by the
// caller.
void CString::Init() { m_pchData = EmptyChars(); }

CString::CString() { Init(); }

CString::CString(const CString& other) {
  // A negative count marks the empty block or a locked one, and neither may be shared. The other
  // branch copies the text instead, up to its first null byte.
  if (other.GetData()->nRefs >= 0) {
    m_pchData = other.m_pchData;
    __atomic_add_fetch(&GetData()->nRefs, 1, __ATOMIC_ACQ_REL);
  } else {
    Init();
    *this = other.m_pchData;
  }
}

CString::CString(char ch, int repeat) {
  Init();
  if (repeat <= 0) return;
  AllocBuffer(repeat);
  memset(m_pchData, ch, repeat);
}

CString::CString(LPCSTR text) {
  Init();
  // A pointer value of 65535 or less is a string resource number, not an address, and must not be
  // read through. Null is ruled out first and gives an empty string.
  if (text && IS_INTRESOURCE(text)) {
    LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(text)));
    return;
  }
  const int n = SafeStrlen(text);
  if (n) {
    AllocBuffer(n);
    memcpy(m_pchData, text, n);
  }
}

// Copies exactly `length` bytes, null bytes included, without looking for a terminator, so that
// many must be readable.
CString::CString(LPCSTR text, int length) {
  Init();
  if (length > 0 && text) {
    AllocBuffer(length);
    memcpy(m_pchData, text, length);
  }
}

CString::CString(const unsigned char* text) : CString(reinterpret_cast<LPCSTR>(text)) {}

CString::CString(LPCWSTR text) {
  Init();
  if (text) AssignWide(text, static_cast<int>(tomelo::WideLength(text)));
}

CString::CString(LPCWSTR text, int length) {
  Init();
  if (text && length > 0) AssignWide(text, length);
}

CString::~CString() { Release(GetData()); }

void CString::FreeData(CStringData* data) { free(data); }

void CString::Release(CStringData* data) {
  if (data == &gEmpty.header) return;
  // One test serves both kinds of block: the last counted holder goes from 1 to 0 and a locked
  // block from -1 to -2, and either is freed.
  if (__atomic_sub_fetch(&data->nRefs, 1, __ATOMIC_ACQ_REL) <= 0) FreeData(data);
}

void CString::Release() {
  Release(GetData());
  Init();
}

// A block for `length` characters, count 1, both lengths `length`; 0 gives the empty block.
void CString::AllocBuffer(int length) {
  // Header, text and terminator together must fit an int. The block held before is not released
  // here; callers see to that.
  if (length < 0 || length > INT_MAX - static_cast<int>(sizeof(CStringData)) - 1) AfxThrowMemoryException();
  if (length == 0) {
    Init();
    return;
  }
  auto* data = static_cast<CStringData*>(malloc(sizeof(CStringData) + length + 1));
  if (!data) AfxThrowMemoryException();
  data->nRefs = 1;
  data->nDataLength = length;
  data->nAllocLength = length;
  data->data()[length] = '\0';
  m_pchData = data->data();
}

// Overwrites dest's pointer without a release, so dest must hold the empty block. The length
// becomes count + extra, and the last `extra` bytes are left for the caller to fill.
void CString::AllocCopy(CString& dest, int count, int first, int extra) const {
  const int total = count + extra;
  if (total == 0) {
    dest.Init();
    return;
  }
  dest.AllocBuffer(total);
  memcpy(dest.m_pchData, m_pchData + first, count);
}

void CString::CopyBeforeWrite() {
  CStringData* data = GetData();
  // A count of 1, or -1 for a locked or empty block, needs no copy. A shared block is copied at
  // its text length, so spare capacity is not carried over.
  if (data->nRefs <= 1) return;
  Release();
  AllocBuffer(data->nDataLength);
  memcpy(m_pchData, data->data(), data->nDataLength + 1);
}

// For callers about to replace the whole text: if the block is shared or too small, the old text
// is dropped, not copied.
void CString::AllocBeforeWrite(int length) {
  if (GetData()->nRefs > 1 || length > GetData()->nAllocLength) {
    Release();
    AllocBuffer(length);
  }
}

void CString::AssignCopy(int length, LPCSTR text) {
  AllocBeforeWrite(length);
  // Without text or a block of its own there is nothing to store, and the shared empty block must
  // not be written.
  if (length == 0 && m_pchData == EmptyChars()) return;
  // memmove, because text may point into this same buffer, as when a string is assigned its own
  // tail.
  memmove(m_pchData, text, length);
  GetData()->nDataLength = length;
  m_pchData[length] = '\0';
}

void CString::ConcatCopy(int length1, LPCSTR text1, int length2, LPCSTR text2) {
  // Summed in 64 bits, since two int lengths can overflow an int. The target's old block is not
  // released, so ConcatInPlace does that itself.
  const long long total = static_cast<long long>(length1) + length2;
  if (total > INT_MAX - 64) AfxThrowMemoryException();
  if (total == 0) return;
  AllocBuffer(static_cast<int>(total));
  memcpy(m_pchData, text1, length1);
  memcpy(m_pchData + length1, text2, length2);
}

void CString::ConcatInPlace(int length, LPCSTR text) {
  if (length == 0) return;
  CStringData* data = GetData();
  // A new block gets exactly the joined length: 5 characters plus 3 gives a block of 8. The next
  // append therefore allocates again, unless GetBuffer has reserved room.
  if (data->nRefs > 1 || data->nDataLength + static_cast<long long>(length) > data->nAllocLength) {
    ConcatCopy(data->nDataLength, data->data(), length, text);
    // Released only after the copy, since text may lie in the old block, as in s += s.
    Release(data);
    return;
  }
  memcpy(m_pchData + data->nDataLength, text, length);
  data->nDataLength += length;
  m_pchData[data->nDataLength] = '\0';
}

void CString::AssignWide(LPCWSTR text, int length) {
  if (length <= 0) {
    Empty();
    return;
  }
  // The UTF-8 form can be three bytes per UTF-16 unit: ask for the size instead of guessing.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    Empty();
    return;
  }
  char* p = GetBuffer(bytes);
  WideCharToMultiByte(CP_ACP, 0, text, length, p, bytes, nullptr, nullptr);
  // With an explicit length the conversion adds no terminator, and ReleaseBuffer(-1) needs one to
  // find the length.
  p[bytes] = '\0';
  ReleaseBuffer(-1);
}

void CString::Empty() {
  CStringData* data = GetData();
  if (data->nDataLength == 0) return;
  // Letting go of a counted block also gives up its capacity, so room reserved with GetBuffer does
  // not outlast this call.
  if (data->nRefs >= 0) {
    Release();
  } else {
    *this = "";  // a locked block is kept and emptied
  }
}

// The index is used as given and must lie below the length. Copying first keeps strings that share
// the block unchanged.
void CString::SetAt(int index, char ch) {
  CopyBeforeWrite();
  m_pchData[index] = ch;
}

const CString& CString::operator=(const CString& other) {
  // Without this test, self-assignment could free the only block and then take it again.
  if (m_pchData == other.m_pchData) return *this;
  // A locked target keeps its block if the text fits, as a caller may hold the pointer from
  // LockBuffer. A locked or empty source cannot be shared, so its text is copied too.
  const bool ownLocked = GetData()->nRefs < 0 && GetData() != &gEmpty.header;
  if (ownLocked || other.GetData()->nRefs < 0) {
    AssignCopy(other.GetData()->nDataLength, other.m_pchData);
  } else {
    Release();
    m_pchData = other.m_pchData;
    __atomic_add_fetch(&GetData()->nRefs, 1, __ATOMIC_ACQ_REL);
  }
  return *this;
}

const CString& CString::operator=(char ch) {
  AssignCopy(1, &ch);
  return *this;
}

const CString& CString::operator=(LPCSTR text) {
  AssignCopy(SafeStrlen(text), text);
  return *this;
}

const CString& CString::operator=(const unsigned char* text) { return *this = reinterpret_cast<LPCSTR>(text); }

const CString& CString::operator=(LPCWSTR text) {
  AssignWide(text, static_cast<int>(tomelo::WideLength(text)));
  return *this;
}

const CString& CString::operator+=(const CString& other) {
  ConcatInPlace(other.GetData()->nDataLength, other.m_pchData);
  return *this;
}

const CString& CString::operator+=(char ch) {
  ConcatInPlace(1, &ch);
  return *this;
}

const CString& CString::operator+=(LPCSTR text) {
  ConcatInPlace(SafeStrlen(text), text);
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  CString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, b.GetLength(), b.m_pchData);
  return s;
}

CString operator+(const CString& a, char ch) {
  CString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, 1, &ch);
  return s;
}

CString operator+(char ch, const CString& b) {
  CString s;
  s.ConcatCopy(1, &ch, b.GetLength(), b.m_pchData);
  return s;
}

CString operator+(const CString& a, LPCSTR b) {
  CString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, CString::SafeStrlen(b), b);
  return s;
}

CString operator+(LPCSTR a, const CString& b) {
  CString s;
  s.ConcatCopy(CString::SafeStrlen(a), a, b.GetLength(), b.m_pchData);
  return s;
}

int CString::Compare(LPCSTR text) const { return Sign(strcmp(m_pchData, text ? text : "")); }

int CString::CompareNoCase(LPCSTR text) const { return CompareFolded(m_pchData, text ? text : ""); }

int CString::Collate(LPCSTR text) const { return Sign(strcoll(m_pchData, text ? text : "")); }

int CString::CollateNoCase(LPCSTR text) const {
  return Sign(strcoll(Folded(m_pchData).c_str(), Folded(text ? text : "").c_str()));
}

CString CString::Mid(int first, int count) const {
  const int length = GetLength();
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first > length) first = length;
  // Widened because first + count can overflow an int: Mid(5, INT_MAX) on 8 characters must come
  // out with a count of 3.
  if (static_cast<long long>(first) + count > length) count = length - first;
  if (first == 0 && count == length) return *this;
  CString dest;
  AllocCopy(dest, count, first, 0);
  return dest;
}

// A start beyond the end makes the count negative, which the other overload turns into 0.
CString CString::Mid(int first) const { return Mid(first, GetLength() - std::max(first, 0)); }

CString CString::Left(int count) const {
  if (count < 0) count = 0;
  return Mid(0, std::min(count, GetLength()));
}

CString CString::Right(int count) const {
  if (count < 0) count = 0;
  count = std::min(count, GetLength());
  return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(LPCSTR set) const { return Left(static_cast<int>(strspn(m_pchData, set))); }

CString CString::SpanExcluding(LPCSTR set) const { return Left(static_cast<int>(strcspn(m_pchData, set))); }

void CString::MakeUpper() {
  CopyBeforeWrite();
  for (char* p = m_pchData; *p; ++p) *p = AsciiUpper(*p);
}

void CString::MakeLower() {
  CopyBeforeWrite();
  for (char* p = m_pchData; *p; ++p) *p = AsciiLower(*p);
}

// Reverses characters, not bytes, so that a UTF-8 sequence keeps its byte order.
void CString::MakeReverse() {
  CopyBeforeWrite();
  const int length = GetLength();
  // This leaves each UTF-8 sequence backwards with its lead byte last, and the loop turns those
  // runs round again: 61 C3 A9 becomes A9 C3 61, then C3 A9 61.
  std::reverse(m_pchData, m_pchData + length);
  int i = 0;
  while (i < length) {
    int j = i;
    while (j < length && (static_cast<unsigned char>(m_pchData[j]) & 0xC0) == 0x80) ++j;
    // Here j stands on the lead byte. A run that reaches the end without one is left alone, which
    // keeps j + 1 within the text.
    if (j < length && j > i) std::reverse(m_pchData + i, m_pchData + j + 1);
    i = j + 1;
  }
}

namespace {
template <class Pred>
int TrailingRun(const char* text, int length, Pred pred) {
  // Despite the name, the result is the length that remains once the matching tail is dropped, and
  // 0 if every byte matches.
  int end = length;
  while (end > 0 && pred(text[end - 1])) --end;
  return end;
}
template <class Pred>
int LeadingRun(const char* text, int length, Pred pred) {
  int start = 0;
  while (start < length && pred(text[start])) ++start;
  return start;
}
}  // namespace

// White space of the C locale.
constexpr char kSpaces[] = " \t\n\v\f\r";

void CString::TrimRight() { TrimRight(kSpaces); }

void CString::TrimRight(char target) {
  char set[2] = {target, 0};
  TrimRight(set);
}

void CString::TrimRight(LPCSTR targets) {
  if (!targets || !*targets) return;
  CopyBeforeWrite();
  // strchr also finds the terminator of the set, so null bytes at the end of the counted text are
  // trimmed along with the targets.
  const int end = TrailingRun(m_pchData, GetLength(), [&](char c) { return strchr(targets, c) != nullptr; });
  if (end == GetLength()) return;
  m_pchData[end] = '\0';
  GetData()->nDataLength = end;
}

void CString::TrimLeft() { TrimLeft(kSpaces); }

void CString::TrimLeft(char target) {
  char set[2] = {target, 0};
  TrimLeft(set);
}

void CString::TrimLeft(LPCSTR targets) {
  if (!targets || !*targets) return;
  CopyBeforeWrite();
  const int start = LeadingRun(m_pchData, GetLength(), [&](char c) { return strchr(targets, c) != nullptr; });
  if (start == 0) return;
  const int rest = GetLength() - start;
  // The ranges overlap, hence memmove; the extra byte brings the terminator along.
  memmove(m_pchData, m_pchData + start, rest + 1);
  GetData()->nDataLength = rest;
}

int CString::Replace(char oldChar, char newChar) {
  // Searching first spares a shared block from being copied when nothing would change.
  if (oldChar == newChar || Find(oldChar) < 0) return 0;
  CopyBeforeWrite();
  int count = 0;
  for (char* p = m_pchData; *p; ++p)
    if (*p == oldChar) {
      *p = newChar;
      ++count;
    }
  return count;
}

int CString::Replace(LPCSTR oldText, LPCSTR newText) {
  const int oldLength = SafeStrlen(oldText);
  if (oldLength == 0) return 0;
  const int newLength = SafeStrlen(newText);
  std::string result;
  int count = 0;
  const char* p = m_pchData;
  const char* end = m_pchData + GetLength();
  while (p < end) {
    const char* hit = strstr(p, oldText);
    if (!hit) break;
    result.append(p, hit);
    result.append(newText ? newText : "", newLength);
    // The search goes on behind the old text, so inserted text is not searched again: replacing
    // "a" with "aa" in "aba" gives "aabaa" and a count of 2.
    p = hit + oldLength;
    ++count;
  }
  if (count == 0) return 0;
  result.append(p, end);
  // Stored only now, because oldText and newText may point into this string.
  AssignCopy(static_cast<int>(result.size()), result.data());
  return count;
}

int CString::Remove(char ch) {
  if (Find(ch) < 0) return 0;
  CopyBeforeWrite();
  char* out = m_pchData;
  int count = 0;
  // The write position never passes the read position, so unread bytes are not overwritten.
  // Removing 'a' from "banana" leaves "bnn" and a length of 6 - 3.
  for (const char* p = m_pchData; *p; ++p) {
    if (*p == ch)
      ++count;
    else
      *out++ = *p;
  }
  *out = '\0';
  GetData()->nDataLength -= count;
  return count;
}

int CString::Insert(int index, char ch) {
  char text[2] = {ch, 0};
  return Insert(index, text);
}

int CString::Insert(int index, LPCSTR text) {
  const int length = GetLength();
  index = std::clamp(index, 0, length);
  const int add = SafeStrlen(text);
  if (add == 0) return length;
  // Built outside the buffer, so text may point into this string. The index was clamped above, so
  // one past the end appends.
  std::string result(m_pchData, index);
  result.append(text, add);
  result.append(m_pchData + index, length - index);
  AssignCopy(static_cast<int>(result.size()), result.data());
  return GetLength();
}

int CString::Delete(int index, int count) {
  const int length = GetLength();
  if (index < 0) index = 0;
  if (count <= 0 || index >= length) return length;
  // Deleting 10 from index 3 of 5 characters removes 2. The + 1 in the move below carries the
  // terminator.
  count = std::min(count, length - index);
  CopyBeforeWrite();
  memmove(m_pchData + index, m_pchData + index + count, length - index - count + 1);
  GetData()->nDataLength = length - count;
  return length - count;
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  if (start >= GetLength()) return -1;
  const char* hit = strchr(m_pchData + start, ch);
  // strchr finds the terminator when ch is null; testing ch keeps that from counting as a hit.
  return hit && ch ? static_cast<int>(hit - m_pchData) : -1;
}

int CString::Find(LPCSTR sub, int start) const {
  if (start < 0) start = 0;
  // A start equal to the length is allowed here, unlike in the character overload, so an empty sub
  // is found at the very end.
  if (start > GetLength() || !sub) return -1;
  const char* hit = strstr(m_pchData + start, sub);
  return hit ? static_cast<int>(hit - m_pchData) : -1;
}

int CString::ReverseFind(char ch) const {
  const char* hit = strrchr(m_pchData, ch);
  return hit && ch ? static_cast<int>(hit - m_pchData) : -1;
}

int CString::FindOneOf(LPCSTR set) const {
  const char* hit = strpbrk(m_pchData, set);
  return hit ? static_cast<int>(hit - m_pchData) : -1;
}

void CString::FormatArgs(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// The text is measured by the formatter itself, so no conversion can outrun the buffer.
void CString::FormatV(LPCSTR format, va_list args) {
  // Formatted into a separate string first, so the arguments may refer to this string's own text.
  const std::string text = tomelo::CFormatStringV(format, args);
  AssignCopy(static_cast<int>(strlen(text.c_str())), text.c_str());
}

void CString::FormatMessageWith(LPCSTR format, tomelo::MessageArgs args) {
  // An empty format (a text a pack lacks) formats to nothing; it is no reason to end the program.
  if (!format || !*format) {
    Empty();
    return;
  }
  LPSTR buffer = nullptr;
  // With ALLOCATE_BUFFER the function allocates the text and stores its address through the buffer
  // argument, hence the cast and the LocalFree afterwards.
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                   reinterpret_cast<LPSTR>(&buffer), 0, args);
  if (n == 0 || !buffer) {
    if (buffer) LocalFree(buffer);
    AfxThrowMemoryException();
  }
  *this = buffer;
  LocalFree(buffer);
}

LPSTR CString::GetBuffer(int minLength) {
  if (minLength < 0) minLength = 0;
  CStringData* data = GetData();
  if (data->nRefs > 1 || minLength > data->nAllocLength) {
    const int oldLength = data->nDataLength;
    // Existing text is kept: asking for 3 on a shared string of 10 characters still allocates 10.
    // The old block is released only after the copy.
    if (minLength < oldLength) minLength = oldLength;
    AllocBuffer(minLength);
    memcpy(m_pchData, data->data(), oldLength + 1);
    GetData()->nDataLength = oldLength;
    Release(data);
  }
  return m_pchData;
}

void CString::ReleaseBuffer(int newLength) {
  CopyBeforeWrite();
  if (m_pchData == EmptyChars()) return;
  // The search stops at the capacity, so a buffer without a terminator takes its full capacity as
  // the length.
  if (newLength == -1) newLength = static_cast<int>(strnlen(m_pchData, GetData()->nAllocLength));
  newLength = std::clamp(newLength, 0, GetData()->nAllocLength);
  GetData()->nDataLength = newLength;
  m_pchData[newLength] = '\0';
}

LPSTR CString::GetBufferSetLength(int newLength) {
  if (newLength < 0) newLength = 0;
  // When this grows the string, the bytes behind the old text are left for the caller to fill.
  GetBuffer(newLength);
  if (m_pchData != EmptyChars()) {
    GetData()->nDataLength = newLength;
    m_pchData[newLength] = '\0';
  }
  return m_pchData;
}

void CString::FreeExtra() {
  CStringData* data = GetData();
  if (data->nDataLength == data->nAllocLength) return;
  AllocBuffer(data->nDataLength);
  memcpy(m_pchData, data->data(), data->nDataLength);
  Release(data);
}

LPSTR CString::LockBuffer() {
  // The block must be this string's alone first, as -1 replaces the count and would forget other
  // holders. A string on the empty block stays there, unlocked.
  LPSTR p = GetBuffer(0);
  if (GetData() != &gEmpty.header) GetData()->nRefs = -1;
  return p;
}

void CString::UnlockBuffer() {
  if (GetData() != &gEmpty.header) GetData()->nRefs = 1;
}

// A new system string holding the UTF-16 form of the text.
static BSTR ToSysString(LPCSTR text, int length) {
  // A zero length is not passed on, since MultiByteToWideChar fails on it. SysAllocStringLen adds
  // the terminator beyond the `wide` units.
  const int wide = length ? MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0) : 0;
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
  if (!s) AfxThrowMemoryException();
  if (wide) MultiByteToWideChar(CP_ACP, 0, text, length, s, wide);
  return s;
}

BSTR CString::AllocSysString() const { return ToSysString(m_pchData, GetLength()); }

BSTR CString::SetSysString(BSTR* target) const {
  // Made before the old string is freed, so a failed allocation throws with *target intact. The
  // return value is the same string as *target and must be freed only once.
  BSTR s = ToSysString(m_pchData, GetLength());
  SysFreeString(*target);
  *target = s;
  return s;
}

bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
bool operator!=(const CString& a, LPCSTR b) { return a.Compare(b) != 0; }
bool operator!=(LPCSTR a, const CString& b) { return b.Compare(a) != 0; }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
// With the C string on the left the operands are swapped, so the test is mirrored: a < b holds
// when b compares greater than a.
bool operator<(LPCSTR a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
bool operator>(LPCSTR a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator<=(const CString& a, LPCSTR b) { return a.Compare(b) <= 0; }
bool operator<=(LPCSTR a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
bool operator>=(const CString& a, LPCSTR b) { return a.Compare(b) >= 0; }
bool operator>=(LPCSTR a, const CString& b) { return b.Compare(a) <= 0; }
