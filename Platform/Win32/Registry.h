// The registry calls of the Win32 API (narrow, UTF-8 names), kept in one SQLite database per user.
#pragma once
#include "Platform/Win32/WinTypes.h"

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// Predefined roots. HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))
// A root of its own, empty at first as HKEY_USERS is (0x80000004, the performance data, has no key here).
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u)))

// Access rights (the standard read and write rights folded in, as the system's values carry them).
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

// Creation options and dispositions.
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// Change notification filters.
#define REG_NOTIFY_CHANGE_NAME 0x00000001L
#define REG_NOTIFY_CHANGE_ATTRIBUTES 0x00000002L
#define REG_NOTIFY_CHANGE_LAST_SET 0x00000004L
#define REG_NOTIFY_CHANGE_SECURITY 0x00000008L
#define REG_NOTIFY_THREAD_AGNOSTIC 0x10000000L

// Every call answers a Win32 error code: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for an absent key or
// value, ERROR_MORE_DATA when a buffer is too small (the needed size is written back),
// ERROR_NO_MORE_ITEMS past the end of an enumeration, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED
// when the handle lacks the right (KEY_QUERY_VALUE to read, KEY_SET_VALUE to write,
// KEY_CREATE_SUB_KEY to create, KEY_ENUMERATE_SUB_KEYS, KEY_NOTIFY), ERROR_KEY_DELETED for a
// handle whose key was deleted. Names compare without regard to ASCII case and keep the case they
// were created with; a null or empty value name is the key's default value. The keys live in
// registry.db ($TOMELO_HOME, else $XDG_CONFIG_HOME/Tomelo, else ~/.config/Tomelo), shared by the
// processes of the user; every write is committed before the call returns.
LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Creates the missing keys of the path in one transaction; the disposition tells whether the last
// one was new. Class texts are not kept, and a volatile key is kept like any other.
LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                       REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                       LPDWORD lpdwDisposition);
LSTATUS RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);
LSTATUS RegFlushKey(HKEY hKey);

// The raw bytes of any type; a null lpData answers the size in *lpcbData (a REG_SZ written with its
// terminating zero counts it).
LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                        LPDWORD lpcbData);
// The default value of a subkey as text; lpcbData counts bytes including the terminating zero.
LSTATUS RegQueryValue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
LSTATUS RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                      DWORD cbData);
// Sets the default value of a subkey (created if absent); only REG_SZ is accepted.
LSTATUS RegSetValue(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD cbData);
LSTATUS RegDeleteValue(HKEY hKey, LPCSTR lpValueName);
// Refuses a key that still has subkeys (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
// Deletes the subkey with all the keys below it (ERROR_FILE_NOT_FOUND when it does not exist); a null
// subkey is refused.
LSTATUS RegDeleteTree(HKEY hKey, LPCSTR lpSubKey);

// Subkeys come sorted by name without regard to case, values in the order they were created.
// lpcchName (lpcchValueName) gives the buffer's room in characters with the terminating zero and
// comes back as the name's length without it. A null name buffer, or a buffer too small
// (ERROR_MORE_DATA), answers the room needed, zero included; a null data buffer answers the data size.
LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                     LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LSTATUS RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                     LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                        LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                        LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                        PFILETIME lpftLastWriteTime);

// Signals hEvent (an event of CreateEvent) once when the key, or with bWatchSubtree one of its
// subkeys, changes in this process. Each call arms one notification.
LSTATUS RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                                BOOL fAsynchronous);
