// DDE management calls: services, conversations and execute commands between processes of one user.
#pragma once
#include <string>

#include "Platform/Gui/WinUser.h"

TOMELO_DECLARE_HANDLE(HSZ);
TOMELO_DECLARE_HANDLE(HCONV);

typedef HDDEDATA(CALLBACK* PFNCALLBACK)(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                        ULONG_PTR data1, ULONG_PTR data2);
struct CONVCONTEXT;
typedef CONVCONTEXT* PCONVCONTEXT;

// Transaction classes and types.
#define XCLASS_BOOL 0x1000
#define XCLASS_DATA 0x2000
#define XCLASS_FLAGS 0x4000
#define XCLASS_NOTIFICATION 0x8000
#define XTYPF_NOBLOCK 0x0002
#define XTYP_CONNECT (0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK)
#define XTYP_EXECUTE (0x0050 | XCLASS_FLAGS)
#define XTYP_CONNECT_CONFIRM (0x0070 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_DISCONNECT (0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_REGISTER (0x00A0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)
#define XTYP_UNREGISTER (0x00D0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK)

// DdeInitialize flags.
#define APPCMD_CLIENTONLY 0x00000010L
#define APPCMD_FILTERINITS 0x00000020L

// Code pages of string handles.
#define CP_WINANSI 1004
#define CP_WINUNICODE 1200

// DdeNameService commands.
#define DNS_REGISTER 0x0001
#define DNS_UNREGISTER 0x0002

// Answers of an execute transaction.
#define DDE_FACK 0x8000
#define DDE_FBUSY 0x4000
#define DDE_FNOTPROCESSED 0x0000

#define TIMEOUT_ASYNC 0xFFFFFFFF

// DdeGetLastError codes.
#define DMLERR_NO_ERROR 0
#define DMLERR_DLL_USAGE 0x4004
#define DMLERR_EXECACKTIMEOUT 0x4005
#define DMLERR_INVALIDPARAMETER 0x4006
#define DMLERR_NOTPROCESSED 0x4009
#define DMLERR_NO_CONV_ESTABLISHED 0x400a
#define DMLERR_SYS_ERROR 0x400f

// The callback runs on the thread that called DdeInitialize, from its message loop.
UINT DdeInitialize(LPDWORD instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);
BOOL DdeUninitialize(DWORD instance);
UINT DdeGetLastError(DWORD instance);

// Handles of equal texts (compared without regard to case) are the same handle.
HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int codePage);
BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz);
// -1, 0 or 1; case is not considered.
int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2);
DWORD DdeQueryString(DWORD instance, HSZ hsz, LPSTR buffer, DWORD capacity, int codePage);

// Registers (one owner per service for the whole user) or unregisters a service; a null service
// with DNS_UNREGISTER unregisters every service of the instance.
HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command);

// Copies at most capacity bytes from offset; with a null destination, the bytes from offset.
DWORD DdeGetData(HDDEDATA data, LPBYTE destination, DWORD capacity, DWORD offset);

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT context);
BOOL DdeDisconnect(HCONV conv);
// Only XTYP_EXECUTE: non-zero when the server acknowledged the command within the timeout (ms).
HDDEDATA DdeClientTransaction(LPBYTE data, DWORD bytes, HCONV conv, HSZ item, UINT format, UINT type, DWORD timeout,
                              LPDWORD result);

#define DdeCreateStringHandleA DdeCreateStringHandle
#define DdeQueryStringA DdeQueryString

namespace tomelo::gui {

// The folder of the services' sockets (made on demand, mode 0700); empty when it cannot be had.
std::string DdeSocketFolder();

// Windows of other processes: FindWindow asks the processes serving DDE when none of its own matches.
HWND FindRemoteWindow(LPCSTR className, LPCSTR windowName);
bool IsRemoteWindow(HWND hwnd);
enum class RemoteCall { IsWindow = 1, IsIconic = 2, ShowWindow = 3 };
BOOL CallRemoteWindow(HWND hwnd, RemoteCall call, int argument);

}  // namespace tomelo::gui
