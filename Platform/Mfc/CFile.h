// CFile, CStdioFile and CFileFind: files of the class library over the Win32 file handles.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/CTime.h"
#include "Platform/Mfc/Exceptions.h"
#include "Platform/Mfc/Object.h"
#include "Platform/Win32/Files.h"

#include <vector>

struct CFileStatus {
  CTime m_ctime;
  CTime m_mtime;
  CTime m_atime;
  LONG m_size;
  BYTE m_attribute;
  BYTE m_padding;
  char m_szFullName[MAX_PATH];
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10,
                   archive = 0x20 };
  enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

  static const HANDLE hFileNull;

  CFile();
  explicit CFile(HANDLE file);
  CFile(LPCSTR fileName, UINT openFlags);  // throws CFileException* on failure
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure, with the cause in `error` when given.
  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
  virtual void Close();
  virtual void Abort();  // closes, ignoring every failure
  virtual void Flush();
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual LONG Seek(LONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  DWORD SeekToEnd() { return static_cast<DWORD>(Seek(0, end)); }
  virtual DWORD GetPosition() const;
  virtual DWORD GetLength() const;
  virtual void SetLength(DWORD newLength);

  virtual CString GetFileName() const;
  virtual CString GetFilePath() const { return m_strFileName; }
  virtual void SetFilePath(LPCSTR path) { m_strFileName = path; }
  BOOL GetStatus(CFileStatus& status) const;
  static BOOL GetStatus(LPCSTR fileName, CFileStatus& status);
  static void Rename(LPCSTR oldName, LPCSTR newName);
  static void Remove(LPCSTR fileName);

  HANDLE m_hFile;
  BOOL m_bCloseOnDelete;
  CString m_strFileName;

 protected:
  [[noreturn]] void ThrowLastError() const;
};

// A buffered file that, in text mode (the default unless typeBinary is given), stores each
// "\n" as CR LF and reads CR LF back as "\n".
class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile();
  CStdioFile(LPCSTR fileName, UINT openFlags);
  ~CStdioFile() override;

  BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
  void Close() override;
  void Abort() override;
  void Flush() override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  LONG Seek(LONG offset, UINT from) override;
  DWORD GetPosition() const override;
  DWORD GetLength() const override;
  void SetLength(DWORD newLength) override;

  // Up to max - 1 characters, stopping after a "\n" (kept); null at the end of the file.
  virtual LPSTR ReadString(LPSTR buffer, UINT max);
  // The next line without its "\n"; FALSE at the end of the file.
  virtual BOOL ReadString(CString& line);
  virtual void WriteString(LPCSTR text);

 private:
  bool text_ = true;
  std::vector<char> writeBuffer_;  // bytes as they go to the file (already translated)
  std::vector<char> readBuffer_;   // raw bytes read ahead of the caller
  size_t readPos_ = 0;
  void FlushWrites();
  void DropReadAhead();
  bool FillReadAhead();
  int GetRawByte();
  int PeekRawByte();
  int GetChar();  // one character after text translation, or -1 at the end
};

class CFileFind : public CObject {
  DECLARE_DYNAMIC(CFileFind)
 public:
  CFileFind();
  ~CFileFind() override;
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // "*.*" matches every name; a null pattern means "*.*" in the current folder.
  virtual BOOL FindFile(LPCSTR pattern = nullptr, DWORD unused = 0);
  virtual BOOL FindNextFile();  // FALSE when the entry now current is the last one
  void Close();

  CString GetFileName() const;
  CString GetFilePath() const;
  CString GetFileTitle() const;
  CString GetFileURL() const;
  CString GetRoot() const { return m_strRoot; }
  ULONGLONG GetLength() const;
  BOOL GetLastWriteTime(FILETIME* time) const;
  BOOL GetLastWriteTime(CTime& time) const;
  BOOL GetCreationTime(CTime& time) const;
  BOOL GetLastAccessTime(CTime& time) const;
  BOOL MatchesMask(DWORD mask) const;
  BOOL IsDots() const;
  BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
  BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
  BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
  BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }
  BOOL IsNormal() const { return MatchesMask(FILE_ATTRIBUTE_NORMAL); }

 protected:
  WIN32_FIND_DATAA m_found{};  // the current entry
  WIN32_FIND_DATAA m_next{};   // the entry FindNextFile makes current
  HANDLE m_hContext = nullptr;
  BOOL m_bGotLast = FALSE;
  BOOL m_bHaveCurrent = FALSE;
  CString m_strRoot;
};
