// TExportBuffer: growth in steps of 256 bytes, indentation, and the number forms of the book document.
#include "Data/Exchange/Export/TExportBuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Os/Utils/CBase64Coding.h"
#include "Os/Utils/TErr.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Win32/CRuntime.h"

namespace {
// Unit of the block size: the constructor and reset start with one step, and grow rounds up to
// whole steps.
constexpr int kStep = 256;
}

// A replacement must behave like realloc: on failure it returns null and leaves the old block
// intact, and its result must suit std::free, which the destructor and reset call on it.
TExportBuffer::Reallocate TExportBuffer::s_reallocate = &std::realloc;

TExportBuffer::TExportBuffer() : m_text(nullptr), m_capacity(0), m_length(0), m_hasText(false) {
  m_text = static_cast<char*>(std::malloc(kStep));
  if (!m_text) AfxThrowMemoryException();
  m_text[0] = 0;
  m_capacity = kStep;
}

TExportBuffer::~TExportBuffer() { std::free(m_text); }

void TExportBuffer::reset() {
  // The new block is obtained before the old one is freed, so a failed allocation throws with the
  // text still whole. A block that had grown large shrinks back to 256 bytes here.
  char* fresh = static_cast<char*>(std::malloc(kStep));
  if (!fresh) AfxThrowMemoryException();
  std::free(m_text);
  m_text = fresh;
  m_text[0] = 0;
  m_capacity = kStep;
  m_length = 0;
  m_hasText = false;
}

void TExportBuffer::flush(CFile* file, bool resetAfter) {
  // Without a file the text is kept, even when resetAfter is set.
  if (!file) return;
  // The length stays below the int capacity, so the cast to UINT loses nothing. An exception from
  // Write skips the reset, and the text remains in the buffer.
  if (m_length > 0) file->Write(m_text, UINT(m_length));
  if (resetAfter) reset();
}

CString TExportBuffer::makeIndent(int level) {
  CString indent;
  for (int i = 0; i < level; ++i) indent += "    ";
  return indent;
}

bool TExportBuffer::grow(size_t added) {
  const size_t length = m_length;
  // The strict comparison reserves the byte for the terminating zero. With capacity 256 and length
  // 250, adding 5 fits (255), while adding 6 needs 257 bytes, which round up to two steps, 512.
  if (added + length < size_t(m_capacity)) return true;
  const size_t needed = added + length + 1;
  const size_t steps = (needed + kStep - 1) / kStep;
  // The capacity is an int: a text that would pass it is refused like a failed allocation.
  const bool fits = steps <= size_t(INT_MAX / kStep);
  // When the size is refused, INT_MAX only serves as the number in the trace; nothing is allocated
  // with it.
  const int capacity = fits ? int(steps * kStep) : INT_MAX;
  // The result goes to a local first: on failure m_text still owns the old block with its text,
  // and capacity and length are unchanged.
  void* block = fits ? s_reallocate(m_text, size_t(capacity)) : nullptr;
  if (!block) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID,
             "The Export buffer couldn't be reallocated at the size : [%1!d!] bytes", capacity);
    return false;
  }
  m_text = static_cast<char*>(block);
  m_capacity = capacity;
  return true;
}

void TExportBuffer::appendRaw(const char* indent, size_t indentLength, const char* text, size_t textLength) {
  // The text is a C string: what a text holds after a zero byte would never be read back.
  textLength = strnlen(text, textLength);
  if (!grow(indentLength + textLength)) AfxThrowMemoryException();
  // Taken only after grow, because the reallocation may have moved the block.
  char* end = m_text + m_length;
  std::memcpy(end, indent, indentLength);
  std::memcpy(end + indentLength, text, textLength);
  end[indentLength + textLength] = 0;
  m_length += indentLength + textLength;
  // Set even when nothing was added, so after append of an empty text hasText is true while the
  // length is still 0.
  m_hasText = true;
}

void TExportBuffer::append(const CString& text, int level) {
  const CString indent = level != 0 ? makeIndent(level) : CString();
  appendRaw(indent, size_t(indent.GetLength()), text, size_t(text.GetLength()));
}

void TExportBuffer::appendLine(const CString& text, int level) {
  append(text, level);
  appendNewLine();
}

void TExportBuffer::appendNewLine() { appendRaw("", 0, "\r\n", 2); }

// The encoded text is added at level 0, without indentation or a line end, so it continues the
// current line.
void TExportBuffer::appendBase64(const CString& text) {
  CBase64Coding coder;
  CString encoded;
  coder.Encode(text, encoded);
  append(encoded, 0);
}

void TExportBuffer::appendNumber(const char* printed, int level) { append(CString(printed), level); }

namespace {
template <class T>
void printed(char (&buffer)[512], const char* format, T value) {
  // The 512 bytes hold the longest "%f" result: the largest double has 309 digits before the
  // point, and sign, point and six decimals bring it to 317.
  tomelo::CFormat(buffer, sizeof buffer, format, value);
}
}  // namespace

void TExportBuffer::appendShort(short value, int level) {
  char text[512];
  printed(text, "%d", int(value));
  appendNumber(text, level);
}
void TExportBuffer::appendInt(int value, int level) {
  char text[512];
  printed(text, "%d", value);
  appendNumber(text, level);
}
void TExportBuffer::appendLong(LONG value, int level) {
  char text[512];
  printed(text, "%d", int(value));
  appendNumber(text, level);
}
void TExportBuffer::appendFloat(float value, int level) {
  char text[512];
  // "%f" gives six decimals and no exponent: 0.5 becomes 0.500000, and 0.0000001 becomes 0.000000.
  printed(text, "%f", double(value));
  appendNumber(text, level);
}
void TExportBuffer::appendDouble(double value, int level) {
  char text[512];
  printed(text, "%f", value);
  appendNumber(text, level);
}
void TExportBuffer::appendBool(bool value, int level) {
  char text[512];
  printed(text, "%d", int(value == 1));
  appendNumber(text, level);
}

void TExportBuffer::appendShortLine(short value, int level) {
  appendShort(value, level);
  appendNewLine();
}
void TExportBuffer::appendIntLine(int value, int level) {
  appendInt(value, level);
  appendNewLine();
}
void TExportBuffer::appendLongLine(LONG value, int level) {
  appendLong(value, level);
  appendNewLine();
}
void TExportBuffer::appendFloatLine(float value, int level) {
  appendFloat(value, level);
  appendNewLine();
}
void TExportBuffer::appendDoubleLine(double value, int level) {
  appendDouble(value, level);
  appendNewLine();
}
void TExportBuffer::appendBoolLine(bool value, int level) {
  appendBool(value, level);
  appendNewLine();
}
