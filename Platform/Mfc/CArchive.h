// CArchive: the class library's binary serialization of numbers, strings and objects to a CFile.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Mfc/Object.h"

#include <map>
#include <vector>

class CFile;
class CDocument;

// Stream format (little-endian): integers at their own width (int and long as 4 bytes);
// texts as a length (one byte, or 0xFF and a 16-bit length, or 0xFF 0xFFFF and a 32-bit
// length) and their bytes; objects as a 16-bit tag: 0 for null, 0xFFFF before a new class
// (schema, name length, name), 0x8000 | n for a class seen before, n for an object seen
// before (0x7FFF and a 32-bit index past 0x7FFE), each new class and object taking the
// next index from 1.
class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsBufferEmpty() const { return m_readPos == m_buffer.size(); }
  CFile* GetFile() const { return m_pFile; }
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  void Flush();
  void Close();
  void Abort();

  // Text lines: WriteString writes the bytes alone; ReadString stops after "\n" and drops CR LF.
  void WriteString(LPCSTR text);
  LPSTR ReadString(LPSTR buffer, UINT max);
  BOOL ReadString(CString& line);

  void WriteObject(const CObject* object);
  CObject* ReadObject(const CRuntimeClass* expected);
  void WriteClass(const CRuntimeClass* runtimeClass);
  CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr, DWORD* tag = nullptr);
  DWORD_PTR ReadCount();
  void WriteCount(DWORD_PTR count);

  CArchive& operator<<(BYTE v) { return Put(v); }
  CArchive& operator<<(WORD v) { return Put(v); }
  CArchive& operator<<(LONG v) { return Put(v); }
  CArchive& operator<<(DWORD v) { return Put(v); }
  CArchive& operator<<(float v) { return Put(v); }
  CArchive& operator<<(double v) { return Put(v); }
  CArchive& operator<<(LONGLONG v) { return Put(v); }
  CArchive& operator<<(ULONGLONG v) { return Put(v); }
  CArchive& operator<<(char v) { return Put(static_cast<BYTE>(v)); }
  CArchive& operator<<(signed char v) { return Put(static_cast<BYTE>(v)); }
  CArchive& operator<<(short v) { return Put(static_cast<WORD>(v)); }
  CArchive& operator<<(bool v) { return Put(static_cast<BYTE>(v)); }
  CArchive& operator<<(const CObject* object) { return WriteObject(object), *this; }

  CArchive& operator>>(BYTE& v) { return Get(v); }
  CArchive& operator>>(WORD& v) { return Get(v); }
  CArchive& operator>>(LONG& v) { return Get(v); }
  CArchive& operator>>(DWORD& v) { return Get(v); }
  CArchive& operator>>(float& v) { return Get(v); }
  CArchive& operator>>(double& v) { return Get(v); }
  CArchive& operator>>(LONGLONG& v) { return Get(v); }
  CArchive& operator>>(ULONGLONG& v) { return Get(v); }
  CArchive& operator>>(char& v) { return GetAs<BYTE>(v); }
  CArchive& operator>>(signed char& v) { return GetAs<BYTE>(v); }
  CArchive& operator>>(short& v) { return GetAs<WORD>(v); }
  CArchive& operator>>(bool& v) { return GetAs<BYTE>(v); }
  CArchive& operator>>(CObject*& object) { return object = ReadObject(nullptr), *this; }

  CDocument* m_pDocument = nullptr;
  BOOL m_bForceFlat = TRUE;

 private:
  template <class T>
  CArchive& Put(T v) {
    Write(&v, sizeof v);
    return *this;
  }
  template <class T>
  CArchive& Get(T& v) {
    if (Read(&v, sizeof v) != sizeof v) AfxThrowArchiveException(CArchiveException::endOfFile);
    return *this;
  }
  template <class Wire, class T>
  CArchive& GetAs(T& v) {
    Wire w;
    Get(w);
    v = static_cast<T>(w);
    return *this;
  }
  void WriteIndex(DWORD index);
  bool FillBuffer();

  CFile* m_pFile;
  UINT m_nMode;
  UINT m_nObjectSchema = static_cast<UINT>(-1);
  size_t m_bufferSize;
  std::vector<BYTE> m_buffer;
  size_t m_readPos = 0;
  std::map<const void*, DWORD> m_stored;     // class records and objects written, by index
  std::vector<const void*> m_loaded{nullptr};  // index to class record or object read
  std::vector<bool> m_loadedIsClass{false};
};

CArchive& operator<<(CArchive& ar, const CString& text);
CArchive& operator>>(CArchive& ar, CString& text);
