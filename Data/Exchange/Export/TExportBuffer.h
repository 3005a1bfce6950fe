// TExportBuffer: the growing text in which the XML writer builds one object or one document before it goes to its file.
#pragma once
#include <cstddef>

#include "Platform/Mfc/CString.h"

class CFile;

// Invariant: the text and its terminating zero fit in the block (length < capacity); the
// capacity is a multiple of 256, at least 256. Lines end with CR LF; each level of
// indentation is four spaces. Numbers are printed in the C locale.
class TExportBuffer {
 public:
  TExportBuffer();
  virtual ~TExportBuffer();
  TExportBuffer(const TExportBuffer&) = delete;
  TExportBuffer& operator=(const TExportBuffer&) = delete;

  CString getText() const { return CString(m_text); }
  // Writes the text without its zero at the file's position; file exceptions reach the caller.
  void flush(CFile* file, bool reset);
  void reset();
  static CString makeIndent(int level);

  // Out of memory: traced, then the class library's memory exception; the text stays as it was.
  void append(const CString& text, int level);
  void appendLine(const CString& text, int level);
  void appendNewLine();
  void appendBase64(const CString& text);

  void appendShort(short value, int level);
  void appendShortLine(short value, int level);
  void appendInt(int value, int level);
  void appendIntLine(int value, int level);
  void appendLong(LONG value, int level);
  void appendLongLine(LONG value, int level);
  void appendFloat(float value, int level);
  void appendFloatLine(float value, int level);
  void appendDouble(double value, int level);
  void appendDoubleLine(double value, int level);
  void appendBool(bool value, int level);
  void appendBoolLine(bool value, int level);

  int getCapacity() const { return m_capacity; }
  bool hasText() const { return m_hasText; }

  // The block's reallocation; tests put a failing one here.
  using Reallocate = void* (*)(void* block, size_t size);
  static Reallocate s_reallocate;

 private:
  bool grow(size_t added);
  void appendRaw(const char* indent, size_t indentLength, const char* text, size_t textLength);
  void appendNumber(const char* printed, int level);

  char* m_text;
  int m_capacity;
  size_t m_length;  // of the text, kept so that appending never measures it again
  bool m_hasText;
};
