// Base types, handles, result codes and macros of the Win32 API, with the LP64 rules of the Linux build.
#pragma once

#include <cstddef>
#include <cstdint>

// 32-bit integer types stay 32-bit; pointer-carrying types are pointer-sized.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
// Stays at 32 bits although long has 64 on LP64 Linux, so a LONG* is not a long* and printf needs
// %d rather than %ld.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef float FLOAT;
typedef double DOUBLE;
// Plain char, whose signedness depends on the target processor; BYTE and UCHAR are the types for
// unsigned byte values.
typedef char CHAR;
typedef unsigned char UCHAR;
// Not wchar_t, which has 32 bits on Linux: literals for it are written u"...", not L"...".
typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
typedef char TCHAR;
// One byte wide, while BOOL takes four, so the two cannot stand in for each other in a structure
// or behind a pointer.
typedef BYTE BOOLEAN;
typedef void VOID;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
// Pointer-sized in spite of its name; storing one in a DWORD loses the upper 32 bits.
typedef uintptr_t DWORD_PTR;
typedef uintptr_t HANDLE_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef UINT_PTR WPARAM;
// Signed where WPARAM is unsigned, so a negative int keeps its value when widened into an LPARAM.
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// The sign bit is the failure bit, so this type has to stay signed and 32 bits wide for SUCCEEDED
// and FAILED to work.
typedef int32_t HRESULT;
typedef LONG SCODE;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD COLORREF;
typedef WORD ATOM;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef UINT* LPUINT;
typedef UINT* PUINT;
typedef INT* LPINT;
typedef INT* PINT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// The same type as LPOLESTR, so the compiler does not notice a plain string passed where an
// allocated BSTR is required.
typedef OLECHAR* BSTR;

// Handles are distinct opaque pointer types so that overloads and mistakes are caught.
#define TOMELO_DECLARE_HANDLE(name) \
  struct name##__ {                 \
    int unused;                     \
  };                                \
  typedef struct name##__* name
// Being void*, it accepts each of the typed handles below without a cast; the way back needs one.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
TOMELO_DECLARE_HANDLE(HINSTANCE);
// One type with HINSTANCE, so functions cannot be overloaded on the two.
typedef HINSTANCE HMODULE;
TOMELO_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
TOMELO_DECLARE_HANDLE(HWND);
TOMELO_DECLARE_HANDLE(HDC);
TOMELO_DECLARE_HANDLE(HMENU);
TOMELO_DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
TOMELO_DECLARE_HANDLE(HBITMAP);
TOMELO_DECLARE_HANDLE(HBRUSH);
TOMELO_DECLARE_HANDLE(HPEN);
TOMELO_DECLARE_HANDLE(HFONT);
TOMELO_DECLARE_HANDLE(HRGN);
TOMELO_DECLARE_HANDLE(HPALETTE);
TOMELO_DECLARE_HANDLE(HRSRC);
TOMELO_DECLARE_HANDLE(HACCEL);
TOMELO_DECLARE_HANDLE(HIMAGELIST);
TOMELO_DECLARE_HANDLE(HDROP);
TOMELO_DECLARE_HANDLE(HGLOBAL__);
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
// Lets HBITMAP, HBRUSH, HPEN, HFONT and the like be passed without a cast, while a result of this
// type must be cast back to the specific handle.
typedef void* HGDIOBJ;
typedef HANDLE HDDEDATA;
// In C++ the empty parentheses mean no parameters, so a pointer of this type is cast to the
// function's real signature before it is called with arguments.
typedef INT_PTR (*FARPROC)();
typedef INT_PTR (*NEARPROC)();
typedef INT_PTR (*PROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// Widened through LONG_PTR so that all 64 bits are set. It differs from null, so a null test does
// not detect it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

#define CALLBACK
#define WINAPI
#define APIENTRY
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define __stdcall
#define __cdecl
#define FAR
#define NEAR
#define PASCAL
#define IN
#define OUT
#define OPTIONAL
#define CONST const

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The high half becomes a DWORD before the shift, which keeps the shift unsigned. A high word of
// 0x8000 or more makes the resulting LONG negative.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
// The result is unsigned: a coordinate of -5 packed into a word comes back as 65531 unless it is
// cast to SHORT.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// The primary language takes the low ten bits and the sublanguage the six above: MAKELANGID(9, 1)
// is 0x409, which PRIMARYLANGID and SUBLANGID split into 9 and 1 again.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// Red lies in the lowest byte, so RGB(255, 128, 0) is 0x000080FF, the reverse of the usual
// 0xRRGGBB notation.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// Carries a 16-bit number in the pointer itself, so the result must not be dereferenced before
// IS_INTRESOURCE has ruled a number out.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// True for any pointer value below 0x10000, which includes null.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// HRESULT construction and tests.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// The mask removes the severity bit along with the copies of the sign that the shift brings in:
// 0x80070005 gives 7.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define SCODE_CODE(sc) ((sc) & 0xFFFF)
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_WINDOWS 8
#define FACILITY_INTERNET 12
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
// The fields are combined without masking, so a code above 0xFFFF would spill into the facility.
// MAKE_HRESULT(1, 7, 5) is 0x80070005.
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define MAKE_SCODE MAKE_HRESULT
// Zero stays S_OK and a value that is already a failing HRESULT passes through unchanged; 5
// becomes 0x80070005. Being a function, it evaluates its argument once, so a call may be passed to
// it.
inline constexpr HRESULT HRESULT_FROM_WIN32(uint32_t x) {
  return (HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}

#define S_OK ((HRESULT)0)
// A success code: SUCCEEDED accepts it, so callers that must tell it from S_OK compare explicitly.
#define S_FALSE ((HRESULT)1)
#define NOERROR 0
// The literal is a positive 64-bit long here; the cast turns it into the negative 32-bit value
// that FAILED and comparisons with an HRESULT expect.
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_NOTIMPL ((HRESULT)0x80004001L)
// Equals HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), code 14; ERROR_NOT_ENOUGH_MEMORY, code 8, converts
// to 0x80070008 and does not match it.
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_PENDING ((HRESULT)0x8000000AL)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define REGDB_E_READREGDB ((HRESULT)0x80040150L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8L)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9L)
// Codes of FACILITY_ITF have meaning only together with the interface that returned them: this
// value is also CONNECT_E_ADVISELIMIT, and the next one CONNECT_E_NOCONNECTION.
#define SELFREG_E_CLASS ((HRESULT)0x80040201L)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200L)
#define OLE_E_BLANK ((HRESULT)0x80040007L)
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003L)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009L)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000AL)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000FL)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
// The low word is often the matching Win32 code, here 2, but the facility is storage, so
// HRESULT_FROM_WIN32 does not produce these values.
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define STG_E_PATHNOTFOUND ((HRESULT)0x80030003L)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001L)
#define STG_E_FILEALREADYEXISTS ((HRESULT)0x80030050L)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009L)
#define STG_E_INSUFFICIENTMEMORY ((HRESULT)0x80030008L)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FCL)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070L)
#define STG_E_WRITEFAULT ((HRESULT)0x8003001DL)
#define STG_E_READFAULT ((HRESULT)0x8003001EL)
#define STG_E_SHAREVIOLATION ((HRESULT)0x80030020L)
#define STG_E_LOCKVIOLATION ((HRESULT)0x80030021L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)
#define STG_E_INVALIDHANDLE ((HRESULT)0x80030006L)
#define STG_E_SEEKERROR ((HRESULT)0x80030019L)
#define STG_E_INVALIDHEADER ((HRESULT)0x800300FBL)
#define STG_E_UNIMPLEMENTEDFUNCTION ((HRESULT)0x800300FEL)
#define STG_E_REVERTED ((HRESULT)0x80030102L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define DISP_E_UNKNOWNLCID ((HRESULT)0x8002000CL)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000DL)
#define DISP_E_DIVBYZERO ((HRESULT)0x80020012L)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151L)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152L)
#define REGDB_E_INVALIDVALUE ((HRESULT)0x80040153L)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201L)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202L)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)
#define SCRIPT_E_REPORTED ((HRESULT)0x80020101L)  // a script error already given to the site
#define OLESCRIPT_E_SYNTAX ((HRESULT)0x80020101L)

// Win32 error codes (GetLastError and the registry functions).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_DRIVE 15L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_CRC 23L
#define ERROR_SEEK 25L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_DIRECTORY 267L
#define ERROR_NOT_OWNER 288L
#define ERROR_PARTIAL_COPY 299L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_PENDING 997L
#define ERROR_NOACCESS 998L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_REGISTRY_IO_FAILED 1016L
#define ERROR_KEY_DELETED 1018L
#define ERROR_KEY_HAS_CHILDREN 1020L
#define ERROR_CHILD_MUST_BE_VOLATILE 1021L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_TIMEOUT 1460L
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#define ERROR_CANCELLED 1223L
#define ERROR_NOT_FOUND 1168L
#define ERROR_BAD_ENVIRONMENT 10L
#define ERROR_INVALID_ACCESS 12L
#define ERROR_CURRENT_DIRECTORY 16L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_BAD_LENGTH 24L
#define ERROR_NETWORK_ACCESS_DENIED 65L
#define ERROR_CANNOT_MAKE 82L
#define ERROR_DRIVE_LOCKED 108L
#define ERROR_OPEN_FAILED 110L
#define ERROR_DIRECT_ACCESS_HANDLE 130L
// Also defined above, as are a few names below; the preprocessor accepts the repetition only while
// both definitions read the same, so they change together.
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_NOT_LOCKED 158L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define ERROR_LOCK_FAILED 167L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_ARITHMETIC_OVERFLOW 534L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_FILE_INVALID 1006L
#define ERROR_NO_DATA_DETECTED 1104L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_IO_DEVICE 1117L
#define ERROR_PRIVILEGE_NOT_HELD 1314L
#define ERROR_FILE_CORRUPT 1392L
#define ERROR_DISK_CORRUPT 1393L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
// What a wait returns when its time runs out, distinct from the error code ERROR_TIMEOUT.
#define WAIT_TIMEOUT 258L
// Unsigned, unlike its neighbours, so that it equals a DWORD holding all ones; a long of -1 would
// not.
#define WAIT_FAILED 0xFFFFFFFFu

// Structures shared by many areas.
struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;
typedef POINT* PPOINT;
struct SIZE {
  LONG cx;
  LONG cy;
};
typedef SIZE* LPSIZE;
typedef SIZE* PSIZE;
// By Win32 convention right and bottom lie just outside the rectangle, so the width is right -
// left with nothing added.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef RECT* PRECT;
struct POINTS {
  SHORT x;
  SHORT y;
};

// Counts 100-nanosecond steps since the start of 1601 in two halves. It is only 4-byte aligned, so
// the halves are joined through ULARGE_INTEGER rather than by casting the pointer to a 64-bit
// type.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;
typedef FILETIME* PFILETIME;
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  // Counted from 0 for Sunday, whereas wMonth starts at 1 for January.
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;
typedef SYSTEMTIME* PSYSTEMTIME;

// The halves line up with QuadPart only on a little-endian machine. HighPart carries the sign: -1
// is a LowPart of 0xFFFFFFFF and a HighPart of -1.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// Sixteen bytes without padding. The first three fields are integers in the machine's byte order,
// so on a little-endian machine their bytes in memory run opposite to the written form.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// An alias, as is CLSID, so the compiler does not catch an interface id passed where a class id
// belongs.
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;
// Compared field by field: reading Data4 through a wider type would break the aliasing rules.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// Takes the GUIDs themselves, not pointers to them: two pointers would be compared by address.
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualCLSID(a, b) ((a) == (b))
#define InlineIsEqualGUID(a, b) ((a) == (b))

struct SECURITY_ATTRIBUTES {
  // Holds the size of the structure, 24 on LP64, where padding follows both this field and
  // bInheritHandle.
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
