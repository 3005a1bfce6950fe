// CVLTString: blocks placed by their owner, nil data per database, sharing only inside one database.
#include "Engine/Mfc/VLTString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/DbRoot.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/vaultine.h"
#include "Platform/Win32/Text.h"

using vl_vlt::VLDB;
using vl_vlt::vaultine;

namespace {

// Part of the stored data: under another name the root would not be found, a second nil would be
// made, and strings holding the old one would no longer count as nil.
constexpr const char kNilRoot[] = "__afxDataNil";

// The header lies directly in front of the characters, so one CStringData back from the text is
// its header.
CStringData* DataOf(LPCSTR chars) { return reinterpret_cast<CStringData*>(const_cast<char*>(chars)) - 1; }

VLDB* DatabaseOf(const void* address) { return VLDB::of(address); }

bool ReadOnly(VLDB* db) { return !db->is_transient() && db->read_only; }

// Returns the count after the change, which is what Release tests.
LONG AddRef(CStringData* data, LONG delta) { return __atomic_add_fetch(&data->nRefs, delta, __ATOMIC_ACQ_REL); }

}  // namespace

// ---- nil data and blocks ----

CStringData* CVLTString::_afxDataNil(vl_vlt::vl_database* db) {
  // One nil per database, found through its root. The first empty string in a database creates it,
  // so even a default constructor may allocate there.
  if (vl_vlt::vl_database_root* root = db->find_root(kNilRoot))
    return static_cast<CStringData*>(root->get_value(nullptr));
  vl_vlt::vl_database_root* root = db->create_root(kNilRoot);
  auto* nil = static_cast<CStringData*>(::operator new(sizeof(CStringData) + 1, db, vl_vlt::vl_typespec::get_char(),
                                                       unsigned(sizeof(CStringData) + 1)));
  // A negative count marks data that is not shared by counting: the nil data here, and a block
  // held by LockBuffer.
  nil->nRefs = -1;
  nil->nDataLength = 0;
  nil->nAllocLength = 0;
  nil->data()[0] = 0;
  root->set_value(nil, nullptr);
  return nil;
}

CStringData* CVLTString::NilFor(const void* placement) {
  // Transient strings use the class library's own empty data; only an address inside a database
  // leads to a stored nil.
  if (!vaultine::is_persistent(placement)) return AfxGetEmptyStringData();
  VLDB* db = DatabaseOf(placement);
  return db->is_transient() ? AfxGetEmptyStringData() : _afxDataNil(db);
}

CStringData* CVLTString::GetData() const {
  vaultine::touch(m_pchData, 0);
  return DataOf(m_pchData);
}

void CVLTString::_InitNil() { m_pchData = NilFor(this)->data(); }

// Compares addresses, not lengths: a block of its own with length 0 is not nil.
bool CVLTString::IsNil() const { return DataOf(m_pchData) == NilFor(this); }

void CVLTString::VL_AllocBuffer(int length, const void* placement) {
  // No empty block is ever allocated; zero or less selects the nil data.
  if (length <= 0) {
    m_pchData = NilFor(placement)->data();
    return;
  }
  // Header, characters and the terminator, which is written below; callers fill in the characters
  // alone.
  const unsigned bytes = unsigned(sizeof(CStringData)) + unsigned(length) + 1;
  VLDB* db = DatabaseOf(placement);
  auto* data = static_cast<CStringData*>(::operator new(bytes, db, vl_vlt::vl_typespec::get_char(), bytes));
  data->nRefs = 1;
  data->nDataLength = length;
  data->nAllocLength = length;
  data->data()[length] = 0;
  // The old pointer is overwritten without a release, so callers must have released or saved the
  // previous data.
  m_pchData = data->data();
}

void CVLTString::Release(CStringData* data) {
  vaultine::touch(data, 0);
  // Asks for the nil of the block's own database, not the string's. Nil data is neither counted
  // nor freed.
  if (data == NilFor(data)) return;
  // The last holder takes 1 to 0. A locked block goes from -1 to -2 and is freed as well.
  if (AddRef(data, -1) <= 0) vaultine::free_memory(data);
}

void CVLTString::Release() {
  Release(GetData());
  // Leaves a valid empty string behind, so the object can be used or destroyed again.
  _InitNil();
}

void CVLTString::AllocCopy(CVLTString& dest, int count, int first, int extra) const {
  const int length = count + extra;
  if (length == 0) {
    dest._InitNil();
    return;
  }
  // The block is placed by the source string, not by dest.
  dest.VL_AllocBuffer(length, this);
  std::memcpy(dest.m_pchData, m_pchData + first, size_t(count));
}

void CVLTString::AllocBeforeWrite(int length) {
  CStringData* data = GetData();
  // A block is reused only if it is not shared and large enough. The old text is not carried over;
  // this serves full assignments.
  if (data->nRefs > 1 || length > data->nAllocLength) {
    Release();
    VL_AllocBuffer(length, this);
  }
}

void CVLTString::AssignCopy(int length, LPCSTR text) {
  AllocBeforeWrite(length);
  // Nil data is shared by every empty string of its database and must not be written to.
  if (length == 0 && IsNil()) return;
  // memmove, since text may lie inside this string's own block, which AllocBeforeWrite kept
  // because a part of it always fits.
  std::memmove(m_pchData, text, size_t(length));
  GetData()->nDataLength = length;
  m_pchData[length] = 0;
}

void CVLTString::ConcatCopy(int length1, LPCSTR text1, int length2, LPCSTR text2) {
  const int length = length1 + length2;
  // Old data is not released here: operator+ starts from a fresh nil string, and ConcatInPlace
  // releases the block it saved.
  VL_AllocBuffer(length, this);
  if (length == 0) return;
  std::memcpy(m_pchData, text1, size_t(length1));
  std::memcpy(m_pchData + length1, text2, size_t(length2));
}

void CVLTString::ConcatInPlace(int length, LPCSTR text) {
  if (length == 0) return;
  CStringData* data = GetData();
  // With "abc" in a block of 5, adding 2 characters stays in place; adding 3 needs 6 and takes a
  // new block, sized exactly.
  if (data->nRefs > 1 || data->nDataLength + length > data->nAllocLength) {
    ConcatCopy(data->nDataLength, m_pchData, length, text);
    // Released last, because text may point into the old block, as in s += s.
    Release(data);
    return;
  }
  std::memcpy(m_pchData + data->nDataLength, text, size_t(length));
  data->nDataLength += length;
  m_pchData[data->nDataLength] = 0;
}

void CVLTString::CopyBeforeWrite() {
  CStringData* data = GetData();
  // Nil data and locked blocks have a negative count and pass through unchanged.
  if (data->nRefs <= 1) return;
  // The count was above one, so this only gives up our share, and the text can still be copied
  // from data below.
  Release(data);
  VL_AllocBuffer(data->nDataLength, this);
  std::memcpy(m_pchData, data->data(), size_t(data->nDataLength) + 1);
}

int CVLTString::SafeStrlen(LPCSTR text) { return text ? int(std::strlen(text)) : 0; }

// ---- construction ----

CVLTString::CVLTString() { _InitNil(); }

CVLTString::CVLTString(const CVLTString& other) {
  CStringData* data = other.GetData();
  // Shared only within one database, so a block is never counted from strings in two of them. Nil
  // and locked data take the copying path.
  if (data->nRefs >= 0 && DatabaseOf(this) == DatabaseOf(&other)) {
    AddRef(data, 1);
    m_pchData = other.m_pchData;
    return;
  }
  // AssignCopy reads the current data, so the object needs a valid nil first.
  _InitNil();
  *this = static_cast<LPCSTR>(other.m_pchData);
}

CVLTString::CVLTString(const CString& other) : CVLTString(static_cast<LPCSTR>(other)) {}

CVLTString::CVLTString(char ch, int repeat) {
  _InitNil();
  if (repeat <= 0) return;
  VL_AllocBuffer(repeat, this);
  std::memset(m_pchData, ch, size_t(repeat));
}

CVLTString::CVLTString(LPCSTR text) {
  _InitNil();
  // A pointer value up to 0xFFFF is taken as a resource id, the MAKEINTRESOURCE convention. Null
  // passes this test by and gives an empty string.
  if (text && reinterpret_cast<uintptr_t>(text) <= 0xFFFF) {
    LoadString(UINT(reinterpret_cast<uintptr_t>(text)));
    return;
  }
  const int length = SafeStrlen(text);
  if (length == 0) return;
  VL_AllocBuffer(length, this);
  std::memcpy(m_pchData, text, size_t(length));
}

CVLTString::CVLTString(LPCSTR text, int length) {
  _InitNil();
  if (length <= 0) return;
  VL_AllocBuffer(length, this);
  // Copies exactly length characters without looking for a terminator, so text must hold that
  // many.
  std::memcpy(m_pchData, text, size_t(length));
}

CVLTString::CVLTString(LPCWSTR text) {
  _InitNil();
  *this = text;
}

CVLTString::~CVLTString() {
  if (!IsNil()) Release(GetData());
}

// ---- assignment and concatenation ----

const CVLTString& CVLTString::operator=(const CVLTString& other) {
  // Covers self-assignment and two strings that already share a block.
  if (m_pchData == other.m_pchData) return *this;
  CStringData* mine = GetData();
  CStringData* theirs = other.GetData();
  VLDB* db = DatabaseOf(this);
  // A locked target keeps its own block and gets a copy. Sharing also needs a countable source and
  // one writable or transient database for both.
  const bool share = (mine->nRefs >= 0 || IsNil()) && theirs->nRefs >= 0 && db == DatabaseOf(&other) &&
                     (db->is_transient() || !ReadOnly(db));
  if (!share) {
    AssignCopy(theirs->nDataLength, other.m_pchData);
    return *this;
  }
  Release();
  AddRef(theirs, 1);
  m_pchData = other.m_pchData;
  return *this;
}

const CVLTString& CVLTString::operator=(LPCSTR text) {
  AssignCopy(SafeStrlen(text), text);
  return *this;
}

const CVLTString& CVLTString::operator=(char ch) {
  AssignCopy(1, &ch);
  return *this;
}

// UTF-8 needs up to three bytes for one UTF-16 unit (a pair of units takes four): twice
// the wide length would cut the text.
const CVLTString& CVLTString::operator=(LPCWSTR text) {
  const int wide = int(tomelo::WideLength(text));
  if (wide == 0) {
    Empty();
    return *this;
  }
  const int room = wide * 3;
  LPSTR buffer = GetBuffer(room);
  const int n = WideCharToMultiByte(CP_ACP, 0, text, wide, buffer, room, nullptr, nullptr);
  // A failed conversion returns 0 and leaves an empty text.
  buffer[n > 0 ? n : 0] = 0;
  // Measures the result again and sets the length, which GetBuffer had left at the old value.
  ReleaseBuffer(-1);
  return *this;
}

const CVLTString& CVLTString::operator+=(LPCSTR text) {
  ConcatInPlace(SafeStrlen(text), text);
  return *this;
}

const CVLTString& CVLTString::operator+=(char ch) {
  ConcatInPlace(1, &ch);
  return *this;
}

const CVLTString& CVLTString::operator+=(const CVLTString& other) {
  // The length is read before anything is written, so appending a string to itself doubles it
  // once.
  ConcatInPlace(other.GetLength(), other.m_pchData);
  return *this;
}

CVLTString operator+(const CVLTString& a, const CVLTString& b) {
  // The operands may live in databases, but s is a local, so the result is placed as transient
  // data.
  CVLTString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, b.GetLength(), b.m_pchData);
  return s;
}

CVLTString operator+(const CVLTString& a, char ch) {
  CVLTString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, 1, &ch);
  return s;
}

CVLTString operator+(char ch, const CVLTString& b) {
  CVLTString s;
  s.ConcatCopy(1, &ch, b.GetLength(), b.m_pchData);
  return s;
}

CVLTString operator+(const CVLTString& a, LPCSTR b) {
  CVLTString s;
  s.ConcatCopy(a.GetLength(), a.m_pchData, CVLTString::SafeStrlen(b), b);
  return s;
}

CVLTString operator+(LPCSTR a, const CVLTString& b) {
  CVLTString s;
  s.ConcatCopy(CVLTString::SafeStrlen(a), a, b.GetLength(), b.m_pchData);
  return s;
}

// ---- access and comparison ----

CVLTString::operator LPCSTR() const {
  vaultine::touch(m_pchData, 0);
  return m_pchData;
}

// Stops at the first zero byte, whatever length the header holds.
int CVLTString::Compare(LPCSTR text) const { return std::strcmp(*this, text); }
int CVLTString::CompareNoCase(LPCSTR text) const { return strcasecmp(*this, text); }
int CVLTString::Collate(LPCSTR text) const { return std::strcoll(*this, text); }

#define VLT_STRING_COMPARE(op)                                                                               \
  bool operator op(const CVLTString& a, const CVLTString& b) { return std::strcmp(a, b) op 0; }              \
  bool operator op(const CVLTString& a, const CString& b) { return std::strcmp(a, b) op 0; }                 \
  bool operator op(const CString& a, const CVLTString& b) { return std::strcmp(a, b) op 0; }                 \
  bool operator op(const CVLTString& a, LPCSTR b) { return std::strcmp(a, b) op 0; }                         \
  bool operator op(LPCSTR a, const CVLTString& b) { return std::strcmp(a, b) op 0; }
// Each line defines five overloads for one operator, with CString and plain text on either side.
VLT_STRING_COMPARE(==)
VLT_STRING_COMPARE(!=)
VLT_STRING_COMPARE(<)
VLT_STRING_COMPARE(>)
VLT_STRING_COMPARE(<=)
VLT_STRING_COMPARE(>=)
#undef VLT_STRING_COMPARE

// ---- extraction and search ----

CVLTString CVLTString::Mid(int first, int count) const {
  // Arguments are cut to the text: for "hello", Mid(3, 10) gives count 2 and "lo"; a start beyond
  // the end gives an empty string.
  const int length = GetLength();
  first = std::max(first, 0);
  count = std::max(count, 0);
  if (first > length) first = length;
  if (first + count > length) count = length - first;
  CVLTString s;
  AllocCopy(s, count, first, 0);
  return s;
}

CVLTString CVLTString::Mid(int first) const { return Mid(first, GetLength() - first); }

CVLTString CVLTString::Left(int count) const {
  // A negative count gives an empty string, one beyond the length the whole text.
  count = std::clamp(count, 0, GetLength());
  CVLTString s;
  AllocCopy(s, count, 0, 0);
  return s;
}

CVLTString CVLTString::Right(int count) const {
  const int length = GetLength();
  count = std::clamp(count, 0, length);
  CVLTString s;
  AllocCopy(s, count, length - count, 0);
  return s;
}

CVLTString CVLTString::SpanIncluding(LPCSTR set) const { return Left(int(std::strspn(m_pchData, set))); }
CVLTString CVLTString::SpanExcluding(LPCSTR set) const { return Left(int(std::strcspn(m_pchData, set))); }

int CVLTString::Find(char ch) const {
  const char* at = std::strchr(m_pchData, ch);
  // strchr finds the terminator when asked for a zero byte; the test on ch turns that into -1.
  return at && ch ? int(at - m_pchData) : -1;
}

int CVLTString::Find(LPCSTR sub) const {
  const char* at = std::strstr(m_pchData, sub);
  return at ? int(at - m_pchData) : -1;
}

int CVLTString::ReverseFind(char ch) const {
  const char* at = std::strrchr(m_pchData, ch);
  return at && ch ? int(at - m_pchData) : -1;
}

int CVLTString::FindOneOf(LPCSTR set) const {
  const char* at = std::strpbrk(m_pchData, set);
  return at ? int(at - m_pchData) : -1;
}

// ---- modification in place ----

void CVLTString::SetAt(int index, char ch) {
  // Detaches from strings sharing the block, which would otherwise change too. The index must be
  // below the length; it is not checked.
  CopyBeforeWrite();
  m_pchData[index] = ch;
}

void CVLTString::MakeUpper() {
  CopyBeforeWrite();
  // Only ASCII letters change, independent of the locale; other bytes stay as they are.
  for (char* p = m_pchData; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
}

void CVLTString::MakeLower() {
  CopyBeforeWrite();
  for (char* p = m_pchData; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
}

void CVLTString::MakeReverse() {
  CopyBeforeWrite();
  std::reverse(m_pchData, m_pchData + GetLength());
}

static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void CVLTString::TrimRight() {
  CopyBeforeWrite();
  int length = GetLength();
  while (length > 0 && IsSpace(m_pchData[length - 1])) --length;
  // Returns before writing when there is nothing to trim, which also keeps the nil data untouched.
  if (length == GetLength()) return;
  m_pchData[length] = 0;
  GetData()->nDataLength = length;
}

void CVLTString::TrimLeft() {
  CopyBeforeWrite();
  int skip = 0;
  const int length = GetLength();
  while (skip < length && IsSpace(m_pchData[skip])) ++skip;
  if (skip == 0) return;
  // Moves the terminator along: "  ab" has skip 2, so 3 bytes move and the length becomes 2.
  std::memmove(m_pchData, m_pchData + skip, size_t(length - skip) + 1);
  GetData()->nDataLength = length - skip;
}

// ---- buffers ----

LPSTR CVLTString::GetBuffer(int minLength) {
  CStringData* data = GetData();
  // The pointer is writable only if the block is unshared, so a shared one is replaced even when
  // it is large enough.
  if (data->nRefs > 1 || minLength > data->nAllocLength) {
    const int length = data->nDataLength;
    // Never smaller than the present text, which is copied over with its terminator before the old
    // block is released.
    VL_AllocBuffer(std::max(minLength, length), this);
    if (!IsNil()) {
      std::memcpy(m_pchData, data->data(), size_t(length) + 1);
      GetData()->nDataLength = length;
    }
    Release(data);
  }
  return m_pchData;
}

void CVLTString::ReleaseBuffer(int newLength) {
  CopyBeforeWrite();
  // -1 means the caller wrote a terminated text and wants it measured.
  if (newLength == -1) newLength = SafeStrlen(m_pchData);
  if (IsNil()) return;
  GetData()->nDataLength = newLength;
  m_pchData[newLength] = 0;
}

LPSTR CVLTString::GetBufferSetLength(int newLength) {
  GetBuffer(newLength);
  if (!IsNil()) {
    // Characters beyond the old text are not set here; the caller fills them.
    GetData()->nDataLength = newLength;
    m_pchData[newLength] = 0;
  }
  return m_pchData;
}

void CVLTString::FreeExtra() {
  CStringData* data = GetData();
  if (data->nDataLength == data->nAllocLength) return;
  AllocCopy(*this, data->nDataLength, 0, 0);
  Release(data);
}

LPSTR CVLTString::LockBuffer() {
  LPSTR buffer = GetBuffer(0);
  // GetBuffer(0) has made the block unshared, so -1 replaces a count of 1. From then on copies and
  // assignments duplicate the text.
  if (!IsNil()) GetData()->nRefs = -1;
  return buffer;
}

void CVLTString::UnlockBuffer() {
  // Belongs after LockBuffer: the count is set to 1 outright, which fits a block with a single
  // holder.
  if (!IsNil()) GetData()->nRefs = 1;
}

void CVLTString::Empty() {
  CStringData* data = GetData();
  if (data->nDataLength == 0) return;
  // A locked block is kept and only its length set to 0, so the pointer handed out by LockBuffer
  // stays valid.
  if (data->nRefs >= 0)
    Release();
  else
    AssignCopy(0, "");
}

// ---- formatting and resources ----

// The text is measured first and the buffer sized to it, so no conversion can write past
// the buffer whatever its arguments.
void CVLTString::FormatV(LPCSTR format, va_list args) {
  va_list measure;
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // real pass.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // An error and an empty result are treated alike.
  if (length <= 0) {
    Empty();
    return;
  }
  LPSTR buffer = GetBuffer(length);
  std::vsnprintf(buffer, size_t(length) + 1, format, args);
  ReleaseBuffer(length);
}

void CVLTString::FormatArgs(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

BOOL CVLTString::LoadString(UINT id) {
  char buffer[256];
  int n = AfxVLTLoadString(id, buffer, sizeof buffer);
  // A truncated load fills the buffer to 255 characters, so a gap of two or less counts as
  // possibly cut: 253 characters are accepted, 254 are read again with more room.
  if (int(sizeof buffer) - n > 2) {
    *this = buffer;
    return GetLength() > 0;
  }
  for (int size = 512;; size += 256) {
    // GetBuffer adds the terminator's byte itself, so size - 1 gives a buffer of exactly size
    // bytes.
    LPSTR p = GetBuffer(size - 1);
    n = AfxVLTLoadString(id, p, UINT(size));
    if (size - n > 2) break;
  }
  ReleaseBuffer(-1);
  return GetLength() > 0;
}
