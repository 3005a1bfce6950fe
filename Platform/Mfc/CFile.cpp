// CFile, CStdioFile and CFileFind: open flags to Win32 access and sharing, text translation, enumeration.
#include "Platform/Mfc/CFile.h"

#include "Platform/Win32/LastError.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CFileFind, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

DWORD AccessOf(UINT flags) {
  switch (flags & 3) {
    case CFile::modeWrite:
      return GENERIC_WRITE;
    case CFile::modeReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

DWORD ShareOf(UINT flags) {
  switch (flags & 0x70) {
    case CFile::shareDenyWrite:
      return FILE_SHARE_READ;
    case CFile::shareDenyRead:
      return FILE_SHARE_WRITE;
    case CFile::shareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:  // compatibility and exclusive modes let nobody else in
      return 0;
  }
}

DWORD DispositionOf(UINT flags) {
  if (!(flags & CFile::modeCreate)) return OPEN_EXISTING;
  return (flags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

CTime TimeOfSpec(const timespec& ts) { return CTime(static_cast<time_t>(ts.tv_sec)); }

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(HANDLE file) : m_hFile(file), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCSTR fileName, UINT openFlags) : CFile() {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, fileName);
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  m_bCloseOnDelete = FALSE;
  m_hFile = hFileNull;
  m_strFileName = fileName;
  HANDLE h = CreateFileA(fileName, AccessOf(openFlags), ShareOf(openFlags), nullptr, DispositionOf(openFlags),
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (error) {
      error->m_lOsError = static_cast<LONG>(code);
      error->m_cause = CFileException::OsErrorToException(static_cast<LONG>(code));
      error->m_strFileName = fileName;
    }
    return FALSE;
  }
  m_hFile = h;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

void CFile::ThrowLastError() const { CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName); }

void CFile::Close() {
  const bool failed = m_hFile != hFileNull && !CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  if (failed) ThrowLastError();
}

void CFile::Abort() {
  if (m_hFile != hFileNull) CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
}

void CFile::Flush() {
  if (m_hFile != hFileNull && !FlushFileBuffers(m_hFile)) ThrowLastError();
}

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  DWORD read = 0;
  if (!ReadFile(m_hFile, buffer, count, &read, nullptr)) ThrowLastError();
  return read;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD written = 0;
  if (!WriteFile(m_hFile, buffer, count, &written, nullptr)) ThrowLastError();
  if (written < count) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

LONG CFile::Seek(LONG offset, UINT from) {
  SetLastError(NO_ERROR);
  const DWORD pos = SetFilePointer(m_hFile, offset, nullptr, from);
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError();
  return static_cast<LONG>(pos);
}

DWORD CFile::GetPosition() const {
  SetLastError(NO_ERROR);
  const DWORD pos = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
  if (pos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ThrowLastError();
  return pos;
}

DWORD CFile::GetLength() const {
  SetLastError(NO_ERROR);
  const DWORD size = GetFileSize(m_hFile, nullptr);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) ThrowLastError();
  return size;
}

void CFile::SetLength(DWORD newLength) {
  const DWORD pos = GetPosition();
  Seek(static_cast<LONG>(newLength), begin);
  if (!SetEndOfFile(m_hFile)) ThrowLastError();
  Seek(static_cast<LONG>(pos), begin);
}

CString CFile::GetFileName() const {
  const int slash = m_strFileName.ReverseFind('/');
  return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

BOOL CFile::GetStatus(CFileStatus& status) const { return GetStatus(m_strFileName, status); }

BOOL CFile::GetStatus(LPCSTR fileName, CFileStatus& status) {
  memset(status.m_szFullName, 0, sizeof status.m_szFullName);
  if (!fileName || !GetFullPathNameA(fileName, MAX_PATH, status.m_szFullName, nullptr)) return FALSE;
  struct stat st;
  if (stat(fileName, &st) != 0) return FALSE;
  status.m_ctime = TimeOfSpec(st.st_ctim);
  status.m_mtime = TimeOfSpec(st.st_mtim);
  status.m_atime = TimeOfSpec(st.st_atim);
  status.m_size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<LONG>(st.st_size);
  const DWORD attributes = tomelo::win32::AttributesOfMode(st.st_mode);
  status.m_attribute = static_cast<BYTE>(attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes);
  status.m_padding = 0;
  return TRUE;
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
  if (!MoveFileA(oldName, newName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), oldName);
}

void CFile::Remove(LPCSTR fileName) {
  if (!DeleteFileA(fileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}

// ---- CStdioFile ----

namespace {
constexpr size_t kBufferSize = 4096;
}

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(LPCSTR fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, fileName);
}

CStdioFile::~CStdioFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) {
    try {
      FlushWrites();
    } catch (CException* e) {
      e->Delete();
    }
    Abort();
  }
}

BOOL CStdioFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  writeBuffer_.clear();
  DropReadAhead();
  text_ = !(openFlags & typeBinary);
  return CFile::Open(fileName, openFlags & ~static_cast<UINT>(typeText | typeBinary), error);
}

void CStdioFile::FlushWrites() {
  if (writeBuffer_.empty()) return;
  std::vector<char> pending;
  pending.swap(writeBuffer_);
  CFile::Write(pending.data(), static_cast<UINT>(pending.size()));
}

// Read-ahead bytes belong to the file position: give them back before the position moves.
void CStdioFile::DropReadAhead() {
  const size_t unread = readBuffer_.size() - readPos_;
  readBuffer_.clear();
  readPos_ = 0;
  if (unread && m_hFile != hFileNull) CFile::Seek(-static_cast<LONG>(unread), current);
}

bool CStdioFile::FillReadAhead() {
  FlushWrites();
  // Filled aside: a read that throws (a file open for writing only) must leave no read-ahead behind, or the
  // next write would move the position back over it.
  std::vector<char> chunk(kBufferSize);
  const UINT n = CFile::Read(chunk.data(), kBufferSize);
  chunk.resize(n);
  readBuffer_.swap(chunk);
  readPos_ = 0;
  return n > 0;
}

int CStdioFile::GetRawByte() {
  if (readPos_ == readBuffer_.size() && !FillReadAhead()) return -1;
  return static_cast<unsigned char>(readBuffer_[readPos_++]);
}

int CStdioFile::PeekRawByte() {
  if (readPos_ == readBuffer_.size() && !FillReadAhead()) return -1;
  return static_cast<unsigned char>(readBuffer_[readPos_]);
}

int CStdioFile::GetChar() {
  const int c = GetRawByte();
  if (c == '\r' && text_ && PeekRawByte() == '\n') return GetRawByte();
  return c;
}

void CStdioFile::Close() {
  try {
    FlushWrites();
  } catch (...) {
    Abort();
    throw;
  }
  readBuffer_.clear();
  readPos_ = 0;
  CFile::Close();
}

void CStdioFile::Abort() {
  writeBuffer_.clear();
  readBuffer_.clear();
  readPos_ = 0;
  CFile::Abort();
}

void CStdioFile::Flush() {
  FlushWrites();
  CFile::Flush();
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  auto* out = static_cast<char*>(buffer);
  UINT n = 0;
  while (n < count) {
    const int c = GetChar();
    if (c < 0) break;
    out[n++] = static_cast<char>(c);
  }
  return n;
}

void CStdioFile::Write(const void* buffer, UINT count) {
  if (!readBuffer_.empty()) DropReadAhead();
  const auto* in = static_cast<const char*>(buffer);
  for (UINT i = 0; i < count; ++i) {
    if (in[i] == '\n' && text_) writeBuffer_.push_back('\r');
    writeBuffer_.push_back(in[i]);
  }
  if (writeBuffer_.size() >= kBufferSize) FlushWrites();
}

LONG CStdioFile::Seek(LONG offset, UINT from) {
  FlushWrites();
  DropReadAhead();
  return CFile::Seek(offset, from);
}

DWORD CStdioFile::GetPosition() const {
  const DWORD raw = CFile::GetPosition();
  return raw + static_cast<DWORD>(writeBuffer_.size()) - static_cast<DWORD>(readBuffer_.size() - readPos_);
}

DWORD CStdioFile::GetLength() const {
  const DWORD onDisk = CFile::GetLength();
  const DWORD pending = CFile::GetPosition() + static_cast<DWORD>(writeBuffer_.size());
  return pending > onDisk ? pending : onDisk;
}

void CStdioFile::SetLength(DWORD newLength) {
  FlushWrites();
  DropReadAhead();
  CFile::SetLength(newLength);
}

LPSTR CStdioFile::ReadString(LPSTR buffer, UINT max) {
  if (!buffer || max == 0) return nullptr;
  UINT n = 0;
  while (n + 1 < max) {
    const int c = GetChar();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n ? buffer : nullptr;
}

BOOL CStdioFile::ReadString(CString& line) {
  std::string text;
  int c = GetChar();
  if (c < 0) {
    line.Empty();
    return FALSE;
  }
  for (; c >= 0 && c != '\n'; c = GetChar()) text += static_cast<char>(c);
  line = CString(text.data(), static_cast<int>(text.size()));
  return TRUE;
}

void CStdioFile::WriteString(LPCSTR text) {
  if (!text) AfxThrowFileException(CFileException::genericException, -1, m_strFileName);
  Write(text, static_cast<UINT>(strlen(text)));
}

// ---- CFileFind ----

CFileFind::CFileFind() = default;

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
  if (m_hContext && m_hContext != INVALID_HANDLE_VALUE) FindClose(m_hContext);
  m_hContext = nullptr;
  m_bGotLast = FALSE;
  m_bHaveCurrent = FALSE;
}

BOOL CFileFind::FindFile(LPCSTR pattern, DWORD) {
  Close();
  const std::string spec = pattern && *pattern ? pattern : "*.*";
  const size_t slash = spec.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : spec.substr(0, slash);
  char full[4096];
  if (!GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr)) return FALSE;
  m_strRoot = full;
  if (m_strRoot.GetLength() > 1 && m_strRoot[m_strRoot.GetLength() - 1] == '/')
    m_strRoot = m_strRoot.Left(m_strRoot.GetLength() - 1);
  HANDLE h = FindFirstFileA(spec.c_str(), &m_next);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  m_hContext = h;
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (!m_hContext || m_bGotLast) return FALSE;
  m_found = m_next;
  m_bHaveCurrent = TRUE;
  if (!::FindNextFileA(m_hContext, &m_next)) m_bGotLast = TRUE;
  return !m_bGotLast;
}

CString CFileFind::GetFileName() const { return m_bHaveCurrent ? CString(m_found.cFileName) : CString(); }

CString CFileFind::GetFilePath() const {
  if (!m_bHaveCurrent) return CString();
  return m_strRoot == "/" ? "/" + GetFileName() : m_strRoot + "/" + GetFileName();
}

CString CFileFind::GetFileTitle() const {
  CString name = GetFileName();
  const int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

CString CFileFind::GetFileURL() const { return m_bHaveCurrent ? "file://" + GetFilePath() : CString(); }

ULONGLONG CFileFind::GetLength() const {
  return (static_cast<ULONGLONG>(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* time) const {
  if (!m_bHaveCurrent || !time) return FALSE;
  *time = m_found.ftLastWriteTime;
  return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& time) const {
  if (!m_bHaveCurrent) return FALSE;
  time = CTime(m_found.ftLastWriteTime);
  return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime& time) const {
  if (!m_bHaveCurrent) return FALSE;
  time = CTime(m_found.ftCreationTime);
  return TRUE;
}

BOOL CFileFind::GetLastAccessTime(CTime& time) const {
  if (!m_bHaveCurrent) return FALSE;
  time = CTime(m_found.ftLastAccessTime);
  return TRUE;
}

BOOL CFileFind::MatchesMask(DWORD mask) const { return m_bHaveCurrent && (m_found.dwFileAttributes & mask) != 0; }

BOOL CFileFind::IsDots() const {
  return m_bHaveCurrent && (strcmp(m_found.cFileName, ".") == 0 || strcmp(m_found.cFileName, "..") == 0);
}
