// Streams, storages and the persistence interfaces; an in-memory stream and compound files.
#pragma once

#include "Platform/Com/Unknown.h"

#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_NOSNAPSHOT 0x00200000L

#define STG_E_TOOMANYOPENFILES ((HRESULT)0x80030004L)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFL)
#define STG_E_NOMOREFILES ((HRESULT)0x80030012L)

enum STGMOVE : DWORD { STGMOVE_MOVE = 0, STGMOVE_COPY = 1, STGMOVE_SHALLOWCOPY = 2 };

enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum STGC : DWORD {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8,
};
// <fcntl.h> of the C library has a LOCK_WRITE of its own; it is kept for code that includes both.
#pragma push_macro("LOCK_WRITE")
#undef LOCK_WRITE
enum LOCKTYPE : DWORD { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 };
#pragma pop_macro("LOCK_WRITE")

struct STATSTG {
  LPOLESTR pwcsName;  // from CoTaskMemAlloc, unless STATFLAG_NONAME
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};
typedef OLECHAR** SNB;

TOMELO_INTERFACE_IID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");
struct ISequentialStream : IUnknown {
  STDMETHOD(Read)(void* pv, ULONG cb, ULONG* read) PURE;
  STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* written) PURE;
};

TOMELO_INTERFACE_IID(IStream, "0000000C-0000-0000-C000-000000000046");
struct IStream : ISequentialStream {
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER size) PURE;
  STDMETHOD(CopyTo)(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) PURE;
  STDMETHOD(Commit)(DWORD flags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) PURE;
  STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
  STDMETHOD(Clone)(IStream** clone) PURE;
};
typedef IStream* LPSTREAM;

TOMELO_INTERFACE_IID(IEnumSTATSTG, "0000000D-0000-0000-C000-000000000046");
struct IEnumSTATSTG : IUnknown {
  STDMETHOD(Next)(ULONG count, STATSTG* items, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumSTATSTG** clone) PURE;
};

TOMELO_INTERFACE_IID(IStorage, "0000000B-0000-0000-C000-000000000046");
struct IStorage : IUnknown {
  STDMETHOD(CreateStream)(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream) PURE;
  STDMETHOD(OpenStream)(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) PURE;
  STDMETHOD(CreateStorage)(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2, IStorage** storage) PURE;
  STDMETHOD(OpenStorage)(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                         IStorage** storage) PURE;
  STDMETHOD(CopyTo)(DWORD excludeCount, const IID* excludeIids, SNB exclude, IStorage* to) PURE;
  STDMETHOD(MoveElementTo)(const OLECHAR* name, IStorage* to, const OLECHAR* newName, DWORD flags) PURE;
  STDMETHOD(Commit)(DWORD flags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(EnumElements)(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** items) PURE;
  STDMETHOD(DestroyElement)(const OLECHAR* name) PURE;
  STDMETHOD(RenameElement)(const OLECHAR* oldName, const OLECHAR* newName) PURE;
  STDMETHOD(SetElementTimes)(const OLECHAR* name, const FILETIME* ctime, const FILETIME* atime,
                             const FILETIME* mtime) PURE;
  STDMETHOD(SetClass)(REFCLSID clsid) PURE;
  STDMETHOD(SetStateBits)(DWORD bits, DWORD mask) PURE;
  STDMETHOD(Stat)(STATSTG* stat, DWORD flags) PURE;
};
typedef IStorage* LPSTORAGE;

TOMELO_INTERFACE_IID(IPersist, "0000010C-0000-0000-C000-000000000046");
struct IPersist : IUnknown {
  STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

TOMELO_INTERFACE_IID(IPersistStream, "00000109-0000-0000-C000-000000000046");
struct IPersistStream : IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(IStream* stream) PURE;
  STDMETHOD(Save)(IStream* stream, BOOL clearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;
};

TOMELO_INTERFACE_IID(IPersistStreamInit, "7FD52380-4E07-101B-AE2D-08002B2EC713");
struct IPersistStreamInit : IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(Load)(IStream* stream) PURE;
  STDMETHOD(Save)(IStream* stream, BOOL clearDirty) PURE;
  STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;
  STDMETHOD(InitNew)() PURE;
};

TOMELO_INTERFACE_IID(IPersistStorage, "0000010A-0000-0000-C000-000000000046");
struct IPersistStorage : IPersist {
  STDMETHOD(IsDirty)() PURE;
  STDMETHOD(InitNew)(IStorage* storage) PURE;
  STDMETHOD(Load)(IStorage* storage) PURE;
  STDMETHOD(Save)(IStorage* storage, BOOL sameAsLoad) PURE;
  STDMETHOD(SaveCompleted)(IStorage* storage) PURE;
  STDMETHOD(HandsOffStorage)() PURE;
};

extern "C" {
// A stream over memory. Only a null hGlobal is supported (the stream owns a fresh, growing buffer);
// deleteOnRelease is then irrelevant. E_INVALIDARG for a non-null hGlobal.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL deleteOnRelease, IStream** stream);

// Compound files, read and written by libgsf. The file on disk changes only when the root storage commits
// (in direct mode also at every stream commit and at the last release): a new file is written beside it,
// synced and renamed over it, so a crash leaves the old file or the new one. A null name creates a new
// file in the temporary folder. Refusals: STG_E_FILENOTFOUND, STG_E_PATHNOTFOUND, STG_E_FILEALREADYEXISTS
// (an existing file without STGM_CREATE; a file that is not a compound file), STG_E_ACCESSDENIED,
// STG_E_SHAREVIOLATION (another opener's share mode, in this process or another), STG_E_INVALIDFLAG,
// STG_E_INVALIDNAME, STG_E_INVALIDPOINTER. Transactions are kept by the root storage only: a sub-storage's
// Commit writes the file in direct mode and does nothing in transacted mode, and its Revert does nothing.
HRESULT StgCreateDocfile(const OLECHAR* name, DWORD mode, DWORD reserved, IStorage** storage);
HRESULT StgOpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                       IStorage** storage);
// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when there is none.
HRESULT StgIsStorageFile(const OLECHAR* name);
}

namespace tomelo::com {
// Test hook: the next commit of a compound file ends the process with exit_status after the new file is
// written and synced beside the old one, before the rename. 0 switches it off.
void StorageTestStopBeforeRename(int exit_status);
}  // namespace tomelo::com
