// UTF-8/UTF-16 conversion, local memory, and the message formatter with its system message table.
#include "Platform/Win32/Text.h"

#include "Platform/Win32/CRuntime.h"
#include "Platform/Win32/LastError.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tomelo {
namespace {

// Converts text between UTF-8 and UTF-16 and expands Win32 message formats, reporting failures
// through the last-error value. The Win32 conversion calls check their arguments, run the shared
// Widen or Narrow over the whole input and copy the result only if it fits. FormatMessageA picks a
// format from the caller's string or the system table, has FormatMessageText expand it, and hands
// the text back in the caller's buffer or in memory from LocalAlloc. Malformed input turns into
// U+FFFD and raises a flag, so each caller decides whether that counts as an error.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at p (before end). An invalid sequence yields U+FFFD and
// consumes its maximal valid prefix (at least one byte), as recommended by Unicode.
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end, bool& invalid) {
  // The lead byte is consumed before it is judged, so the caller's loop advances even on garbage.
  const unsigned char b0 = *p++;
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  // Range allowed for the next continuation byte. Some lead bytes narrow it for the first one
  // only, which shuts out overlong forms, surrogates and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are missing here because they could only begin overlong forms of ASCII, so they end
  // in the invalid branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    invalid = true;
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed: E2 82 41 gives one U+FFFD for E2 82, and 41 is then read
    // as "A". ED A0 80, an encoded surrogate, fails at A0 and gives three U+FFFD, one per byte.
    if (p == end || *p < lo || *p > hi) {
      invalid = true;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 2, 0x82, 0x20AC.
    cp = (cp << 6) | (*p++ & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

// Both conversions write into a buffer sized for the longest result (a UTF-16 unit per byte at most;
// three bytes per unit at most) and trim it once: texts are converted on every call across the COM line.
std::u16string Widen(std::string_view text, bool& invalid) {
  std::u16string out(text.size(), u'\0');
  char16_t* to = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      *to++ = *p++;
      continue;
    }
    char32_t cp = DecodeUtf8(p, end, invalid);
    if (cp < 0x10000) {
      *to++ = static_cast<char16_t>(cp);
    } else {
      // Code points beyond the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, whose
      // upper bits 0x3D give D83D and lower ten bits 0x200 give DE00. Four input bytes make two
      // units, within the one unit per byte reserved.
      cp -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  // The buffer was sized for the worst case, so the unused tail must go or the text would end in
  // zero units.
  out.resize(size_t(to - out.data()));
  return out;
}

// Sets the flag for a surrogate without its partner and writes U+FFFD for it; the flag is never
// cleared here, so the caller must start it at false.
std::string Narrow(std::u16string_view text, bool& invalid) {
  // Most texts are ASCII: a string of their own size, copied unit by unit.
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  // Three bytes per unit also covers pairs, since two units then reserve six bytes and need four.
  std::string out(text.size() * 3, '\0');
  char* to = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      *to++ = static_cast<char>(cp);
      continue;
    }
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // counts as unpaired. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, and the extra step
    // of i skips the second half.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      invalid = true;
      cp = kReplacement;
    }
    // Each branch writes the lead byte and the middle bytes; the last six bits are common to the
    // three and follow below. U+00E9 gives C3 here and A9 there.
    if (cp < 0x800) {
      *to++ = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      *to++ = static_cast<char>(0xE0 | (cp >> 12));
      *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      *to++ = static_cast<char>(0xF0 | (cp >> 18));
      *to++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *to++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *to++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.resize(size_t(to - out.data()));
  return out;
}

// The ANSI, OEM, Mac and thread code pages are all taken as UTF-8; a numbered page such as 1252 is
// refused rather than converted wrongly.
bool IsNarrowCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP ||
         codePage == CP_UTF8;
}

}  // namespace

// Cannot fail: malformed bytes come out as U+FFFD and the flag is dropped, so a caller that must
// detect them needs MultiByteToWideChar with MB_ERR_INVALID_CHARS.
std::u16string Utf8ToUtf16(std::string_view text) {
  bool invalid = false;
  return Widen(text, invalid);
}

namespace {

// Returns -1 for a character that is no hex digit, which lets PercentDecoded test both digits
// before combining them.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Makes a single pass, so "%2541" becomes "%41" and not "A". The result is raw bytes: "%00" puts a
// zero byte into the string, and nothing checks that the bytes form UTF-8.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs both digits inside the text; otherwise the percent sign is copied as it
    // stands, so "%41%2" gives "A%2".
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// An unpaired surrogate comes out as U+FFFD without notice, so such text does not survive a round
// trip.
std::string Utf16ToUtf8(std::u16string_view text) {
  bool invalid = false;
  return Narrow(text, invalid);
}

}  // namespace tomelo

// Returns the number of UTF-16 units, or 0 with the last error set. An output size of 0 asks for
// the needed length only, yet the text is converted in full for that, so a query costs as much as
// the real call.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outChars) {
  // Zero length is an error, not an empty result, which keeps a return of 0 free to mean failure.
  // Of the negative lengths only -1 is accepted.
  if (!text || length == 0 || length < -1 || outChars < 0 || (outChars > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!tomelo::IsNarrowCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Callers of the ANSI code page pass the composition flags; UTF-8 has nothing to compose.
  if (flags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted too: "é" is two bytes plus the zero, and the
  // call returns 2. With an explicit length no terminator is added to the output.
  const size_t bytes = length == -1 ? strlen(text) + 1 : static_cast<size_t>(length);
  bool invalid = false;
  const std::u16string wide = tomelo::Widen(std::string_view(text, bytes), invalid);
  // Without this flag malformed bytes are no error, and the output carries U+FFFD in their place.
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (outChars == 0) return static_cast<int>(wide.size());
  // Checked before the copy, so a buffer that is too small is left untouched and not partly
  // filled.
  if (wide.size() > static_cast<size_t>(outChars)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<int>(wide.size());
}

// Mirrors MultiByteToWideChar: the count is in bytes, 0 means failure, and an output size of 0 is
// a length query.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outBytes,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!text || length == 0 || length < -1 || outBytes < 0 || (outBytes > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!tomelo::IsNarrowCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD known = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS |
                      WC_NO_BEST_FIT_CHARS;
  // The known flags pass, but only WC_ERR_INVALID_CHARS changes the outcome; an unknown bit fails
  // the call.
  if (flags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // As above, -1 brings the terminator into both the output and the count, while an explicit
  // length leaves termination to the caller.
  const size_t chars = length == -1 ? tomelo::WideLength(text) + 1 : static_cast<size_t>(length);
  bool invalid = false;
  const std::string narrow = tomelo::Narrow(std::u16string_view(text, chars), invalid);
  if (invalid && (flags & WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // UTF-8 represents every character, so the default character is never used.
  if (usedDefaultChar) *usedDefaultChar = FALSE;
  (void)defaultChar;
  if (outBytes == 0) return static_cast<int>(narrow.size());
  // The limit is in bytes, not characters: "é" with its terminator needs 3, so a buffer of 2 fails
  // and stays unwritten.
  if (narrow.size() > static_cast<size_t>(outBytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, narrow.data(), narrow.size());
  return static_cast<int>(narrow.size());
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for 0 bytes is raised to 1, since malloc and calloc may return null for 0 and null
  // must mean failure here.
  void* p = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

// Takes only blocks that came from LocalAlloc, as it ends in free. Null is harmless, and the null
// result is the Win32 sign of success.
HLOCAL LocalFree(HLOCAL memory) {
  free(memory);
  return nullptr;
}

namespace tomelo {
namespace {

// The system's message table: the descriptions of the Win32 codes the program reports.
struct SystemMessage {
  DWORD code;
  const char* text;
};
// These texts are run through FormatMessageText, so a percent sign in a new entry must be doubled.
// They end without a line break because FormatMessageA adds one. A code should appear once: the
// search stops at the first match.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_CRC, "Data error (cyclic redundancy check)."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid application."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_PARTIAL_COPY, "Only part of a memory request was completed."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for the message number."},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT, "The registry is corrupted."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_KEY_HAS_CHILDREN, "Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_DISK_QUOTA_EXCEEDED, "Not enough quota is available to process this command."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file."},
};

// Returns false so that a failing check can set the error and leave in one statement.
bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

// One insert with a printf type: flags, width and precision are kept; the size prefix
// chooses the width of the integer as the 32-bit run time reads it.
bool FormatInsert(std::string_view spec, const MessageArg& arg, std::string& out) {
  size_t i = 0;
  // Rebuilds the printf specification piece by piece. For "08lx" and the value 255 the head
  // becomes "%08", the "l" keeps the size at 32 bits, and the final format "%08llx" prints
  // "000000ff".
  std::string head = "%";
  while (i < spec.size() && std::strchr("-+ #0", spec[i])) head += spec[i++];
  while (i < spec.size() && (std::isdigit(static_cast<unsigned char>(spec[i])) || spec[i] == '.')) head += spec[i++];
  // A star would take the width from a further argument, but an insert is given exactly one.
  if (i < spec.size() && spec[i] == '*') return Fail(ERROR_INVALID_PARAMETER);
  enum { Int, Short, Char, Long64 } size = Int;
  bool wide = false;
  // Longer prefixes are tried before the shorter ones they begin with; testing "h" before "hh"
  // would leave an "h" behind as the conversion letter.
  if (spec.substr(i, 3) == "I64") {
    size = Long64;
    i += 3;
  } else if (spec.substr(i, 3) == "I32") {
    i += 3;
  } else if (spec.substr(i, 2) == "ll") {
    size = Long64;
    i += 2;
  } else if (spec.substr(i, 2) == "hh") {
    size = Char;
    i += 2;
  } else if (i < spec.size() && spec[i] == 'h') {
    size = Short;
    ++i;
  } else if (i < spec.size() && (spec[i] == 'l' || spec[i] == 'w')) {
    wide = true;  // a long is 32 bits; "ls" is a wide text
    ++i;
  }
  // Exactly one character, the conversion letter, must remain. This rejects an empty specification
  // and trailing text, and makes the read of spec[i] below valid.
  if (i + 1 != spec.size()) return Fail(ERROR_INVALID_PARAMETER);
  const char conv = spec[i];
  using K = MessageArg::Kind;
  const bool number = arg.kind() == K::Signed || arg.kind() == K::Unsigned;
  switch (conv) {
    case 's':
    case 'S': {
      std::string text;
      // The kind of the argument, not the letter or prefix, decides how the text is read, so a
      // wide text under "s" is still converted to UTF-8. A null pointer prints as "(null)", and a
      // number prints in decimal, which lets a plain "%1" accept it.
      if (arg.kind() == K::Text) {
        text = arg.AsText() ? arg.AsText() : "(null)";
      } else if (arg.kind() == K::WideText) {
        text = arg.AsWideText() ? Utf16ToUtf8(arg.AsWideText()) : "(null)";
      } else if (number) {
        text = std::to_string(arg.AsSigned());
      } else {
        return Fail(ERROR_INVALID_PARAMETER);
      }
      (void)wide;
      out += CFormatString((head + "s").c_str(), text.c_str());
      return true;
    }
    case 'c':
    case 'C':
      if (!number) return Fail(ERROR_INVALID_PARAMETER);
      // Only the low byte is kept: 0x141 prints as "A".
      out += CFormatString((head + "c").c_str(), static_cast<int>(static_cast<unsigned char>(arg.AsSigned())));
      return true;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      if (!number) return Fail(ERROR_INVALID_PARAMETER);
      const bool isSigned = conv == 'd' || conv == 'i';
      // The value is passed as 64 bits whatever its prefix, so the format must say "ll" to match;
      // the prefix takes effect by cutting the value down below.
      const std::string f = head + "ll" + conv;
      long long s = arg.AsSigned();
      unsigned long long u = arg.AsUnsigned();
      switch (size) {
        case Long64:
          break;
        case Int:
          // 0x1FFFFFFFF is cut to 32 bits and prints as -1 under "d" and as ffffffff under "x".
          s = static_cast<int32_t>(s);
          u = static_cast<uint32_t>(u);
          break;
        case Short:
          s = static_cast<int16_t>(s);
          u = static_cast<uint16_t>(u);
          break;
        case Char:
          // With "hh", 200 prints as -56 when signed and as 200 when unsigned.
          s = static_cast<int8_t>(s);
          u = static_cast<uint8_t>(u);
          break;
      }
      out += isSigned ? CFormatString(f.c_str(), s) : CFormatString(f.c_str(), u);
      return true;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
      double d;
      // Integers are converted first, because handing one to a floating-point conversion of printf
      // is undefined; 3 under "f" prints 3.000000.
      if (arg.kind() == K::Double)
        d = arg.AsDouble();
      else if (arg.kind() == K::Signed)
        d = static_cast<double>(arg.AsSigned());
      else if (arg.kind() == K::Unsigned)
        d = static_cast<double>(arg.AsUnsigned());
      else
        return Fail(ERROR_INVALID_PARAMETER);
      out += CFormatString((head + conv).c_str(), d);
      return true;
    }
    case 'p':
      // The collected flags and width are not applied to pointers.
      if (arg.kind() == K::Pointer)
        out += CFormatString("%p", arg.AsPointer());
      else if (number)
        out += CFormatString("%p", reinterpret_cast<const void*>(static_cast<uintptr_t>(arg.AsUnsigned())));
      else
        return Fail(ERROR_INVALID_PARAMETER);
      return true;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

}  // namespace

// Copies the format to out while expanding the percent escapes. On false the last error is set and
// out may hold the part expanded so far, so use it only after true.
bool FormatMessageText(std::string_view format, MessageArgs args, bool ignoreInserts, std::string& out) {
  out.clear();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A line feed that already follows a carriage return is copied as it is, so "\r\n" in the
    // format does not become "\r\r\n".
    if (c == '\n' && (i == 0 || format[i - 1] != '\r')) {
      // A bare line feed of the format itself is a line break; inserts are never touched.
      out += "\r\n";
      continue;
    }
    if (c != '%') {
      out += c;
      continue;
    }
    // A percent sign that ends the format is dropped without an error.
    if (++i == format.size()) break;
    const char e = format[i];
    // "%0" ends the message on the spot, and whatever follows it in the format is left out.
    if (e == '0') return true;
    if (e >= '1' && e <= '9') {
      const size_t start = i - 1;
      int number = e - '0';
      // An insert number has at most two digits: "%12" is insert 12, and "%123" is insert 12
      // followed by the character "3".
      if (i + 1 < format.size() && std::isdigit(static_cast<unsigned char>(format[i + 1])))
        number = number * 10 + (format[++i] - '0');
      // An insert without a specification between exclamation marks is printed as text.
      std::string_view spec = "s";
      if (i + 1 < format.size() && format[i + 1] == '!') {
        const size_t close = format.find('!', i + 2);
        if (close == std::string_view::npos) return Fail(ERROR_INVALID_PARAMETER);
        spec = format.substr(i + 2, close - i - 2);
        // Moves to the closing mark, and the loop's own step then goes past it. For "%1!08lx!" the
        // specification is "08lx".
        i = close;
      }
      if (ignoreInserts) {
        // Copies the insert unchanged, from its percent sign through the digits or the closing
        // mark, so the text can be expanded later. The other escapes, such as "%n" and "%%", are
        // still replaced in this mode.
        out += format.substr(start, i + 1 - start);
        continue;
      }
      // Inserts count from 1 and the arguments from 0. The number is at least 1 because its first
      // digit is not zero, so this upper check is enough for the index below.
      if (static_cast<size_t>(number) > args.size()) return Fail(ERROR_INVALID_PARAMETER);
      if (!FormatInsert(spec, args[number - 1], out)) return false;
      continue;
    }
    switch (e) {
      case 'n':
        out += "\r\n";
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += e;  // "%%", "% ", "%.", "%!" and any other character stand for themselves
        break;
    }
  }
  return true;
}

// An empty result means the code is not in the table, which FormatMessageA reports as
// ERROR_MR_MID_NOT_FOUND. The text comes without a line break.
std::string SystemErrorText(DWORD code) {
  for (const auto& m : kSystemMessages)
    if (m.code == code) return m.text;
  return {};
}

}  // namespace tomelo

// Returns the length without the terminator, or 0. When several sources are flagged, the string
// wins over the system table, and a module is looked at only if neither of them is asked for.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     tomelo::MessageArgs args) {
  (void)languageId;  // one language: English
  std::string format;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    format = static_cast<const char*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    // Modules carry no message tables here: a module source falls through to the system's.
    format = tomelo::SystemErrorText(messageId);
    if (format.empty()) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    // Added before the expansion; the carriage return in front keeps FormatMessageText from
    // widening the line feed again.
    format += "\r\n";
  } else if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  // The formatter has already set the last error when it fails, so nothing is set here.
  if (!tomelo::FormatMessageText(format, args, (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, text)) return 0;
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // With this flag the argument is not a text buffer but the address of the caller's pointer. It
    // is nulled first, so the caller finds null after an allocation failure or an empty text.
    LPSTR* target = reinterpret_cast<LPSTR*>(buffer);
    *target = nullptr;
    if (text.empty()) {
      // A return of 0 also stands for failure, so ERROR_SUCCESS marks the case of a text that is
      // merely empty.
      SetLastError(ERROR_SUCCESS);
      return 0;
    }
    // Here size is the smallest block to allocate, not a limit: a five-character text with size 0
    // gets 6 bytes, and with size 100 gets 100.
    const size_t bytes = std::max<size_t>(size, text.size() + 1);
    // The block passes to the caller, who releases it with LocalFree. LocalAlloc sets the error
    // itself when it fails.
    auto* p = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
    if (!p) return 0;
    std::memcpy(p, text.c_str(), text.size() + 1);
    *target = p;
    return static_cast<DWORD>(text.size());
  }
  // The terminator needs room too, so a five-character text requires a size of 6; a shorter buffer
  // gets no partial text.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  // As in the allocating case, this tells an empty message from a failure, but here the buffer
  // does receive its terminator.
  if (text.empty()) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}
