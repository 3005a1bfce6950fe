// The class library's exceptions: messages, the Win32/errno mapping of file causes, the throw helpers.
#include "Platform/Mfc/Exceptions.h"

#include "Platform/Win32/Text.h"

#include <cerrno>
#include <cstring>
#include <string>

// Turns failures into exception objects that are thrown by pointer and can describe themselves.
// Operating system and errno codes are first reduced to a small set of causes, and the cause later
// selects a message text into which the file name is inserted. Memory and unsupported-operation
// exceptions are single static objects, while file and archive exceptions are allocated for each
// throw. A handler therefore ends with Delete, which frees an object only if it is marked for
// that.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {
// Truncates to fit and always terminates the text: with maxError 5, "Out of memory." becomes "Out
// ". The result is still TRUE then; FALSE means there was no buffer to write to. The help context
// is cleared in either case.
BOOL CopyMessage(const std::string& text, LPSTR error, UINT maxError, PUINT helpContext) {
  if (helpContext) *helpContext = 0;
  if (!error || maxError == 0) return FALSE;
  const size_t n = std::min<size_t>(text.size(), maxError - 1);
  memcpy(error, text.data(), n);
  error[n] = '\0';
  return TRUE;
}

// Replaces each %1 by hand instead of using a printf function, so other percent signs pass through
// and a name containing %1 is not expanded again.
std::string WithName(const char* format, const CString& name) {
  std::string out;
  const char* insert = name.IsEmpty() ? "an unnamed file" : static_cast<LPCSTR>(name);
  for (const char* p = format; *p; ++p) {
    // Looking one character ahead stays within the text, since a final % is followed by the
    // terminator.
    if (p[0] == '%' && p[1] == '1') {
      out += insert;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}
// The text of a cause (an unknown one reads as the generic cause, 1) with the file name inserted.
BOOL CauseMessage(const char* const* texts, int last, int cause, const CString& name, LPSTR error, UINT maxError,
                  PUINT helpContext) {
  // The cause is used as an index, so it has to be checked against the last entry. The order of
  // each text table must therefore follow the numbering of its cause constants.
  if (cause < 0 || cause > last) cause = 1;
  return CopyMessage(WithName(texts[cause], name), error, maxError, helpContext);
}
}  // namespace

// Lets a handler release any caught exception in the same way, whether static or allocated. The
// object must not be used after this call.
void CException::Delete() {
  if (m_bAutoDelete > 0) delete this;
}

// The base class has no text: it returns FALSE and leaves an empty string, so a caller that
// ignores the result still reads a terminated buffer.
BOOL CException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  if (error && maxError) error[0] = '\0';
  return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  return CopyMessage("Out of memory.", error, maxError, helpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  return CopyMessage("An unsupported operation was attempted.", error, maxError, helpContext);
}

BOOL CFileException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unexpected error occurred while accessing %1.",
      "%1 was not found.",
      "%1 contains an incorrect path.",
      "%1 could not be opened because there are too many open files.",
      "Access to %1 was denied.",
      "An incorrect file handle was associated with %1.",
      "%1 could not be removed because it is the current directory.",
      "%1 could not be created because the directory is full.",
      "Seek failed on %1.",
      "A hardware I/O error was reported while accessing %1.",
      "A sharing violation occurred while accessing %1.",
      "A locking violation occurred while accessing %1.",
      "Disk full while accessing %1.",
      "An attempt was made to access %1 past its end.",
  };
  // endOfFile is passed as the index of the last text; a cause added after it needs both a new
  // text and a new limit here.
  return CauseMessage(kTexts, endOfFile, m_cause, m_strFileName, error, maxError, helpContext);
}

BOOL CArchiveException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  static const char* const kTexts[] = {
      "No error occurred.",
      "An unexpected error occurred while reading %1.",
      "An attempt was made to write to the reading archive %1.",
      "An attempt was made to read past the end of %1.",
      "An attempt was made to read from the writing archive %1.",
      "%1 has a bad format.",
      "%1 contained an unexpected object.",
      "%1 contains an incorrect schema.",
  };
  return CauseMessage(kTexts, CArchiveException::badSchema, m_cause, m_strFileName, error, maxError, helpContext);
}

// Many codes share one cause, so the mapping cannot be reversed; ThrowOsError passes the original
// code along with the cause.
int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case NO_ERROR:
      return none;
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    // An existing file that blocks creation is reported as denied access, and EEXIST is treated
    // alike below.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
      return invalidFile;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return badSeek;
    case ERROR_CRC:
    case ERROR_NOT_READY:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
      return hardIO;
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION:
      return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
      return diskFull;
    case ERROR_HANDLE_EOF:
      return endOfFile;
    default:
      return genericException;
  }
}

int CFileException::ErrnoToException(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
      return accessDenied;
    case EBADF:
      return invalidFile;
    // lseek reports a pipe with ESPIPE and a negative target offset with EINVAL. An EINVAL from
    // another call gets the seek cause too.
    case ESPIPE:
    case EINVAL:
      return badSeek;
    case EIO:
      return hardIO;
    case ENOSPC:
    case EDQUOT:
    // A file that would exceed the size limit counts as a full disk, although space may remain.
    case EFBIG:
      return diskFull;
    default:
      return genericException;
  }
}

void CFileException::ThrowOsError(LONG osError, LPCSTR fileName) {
  AfxThrowFileException(OsErrorToException(osError), osError, fileName);
}

// The errno value travels in the same argument as a Win32 code, and the numbers overlap: 5 is EIO
// here but ERROR_ACCESS_DENIED there. Handlers should decide by the cause.
void CFileException::ThrowErrno(int errnoValue, LPCSTR fileName) {
  AfxThrowFileException(ErrnoToException(errnoValue), errnoValue, fileName);
}

void AfxThrowMemoryException() {
  // Preallocated: reporting a lack of memory must not need any.
  static CMemoryException instance(FALSE);
  // Every throw hands out the same object, so a handler must never delete it directly.
  throw &instance;
}

void AfxThrowNotSupportedException() {
  // Built with FALSE like the memory exception, so that Delete leaves this shared object alone.
  static CNotSupportedException instance(FALSE);
  throw &instance;
}

// Each throw allocates its own object, which the handler has to release through Delete or pass on.
void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, LPCSTR fileName) { throw new CArchiveException(cause, fileName); }
