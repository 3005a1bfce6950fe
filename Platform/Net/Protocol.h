// The asynchronous pluggable protocol interfaces of the URL-moniker layer, their records, flags and result codes.
#pragma once

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/DispatchEx.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Net/UrlMon.h"

// Result codes, with those of the URL helpers (UrlMon.h).
#define INET_E_NO_SESSION ((HRESULT)0x800C0003L)
#define INET_E_CANNOT_CONNECT ((HRESULT)0x800C0004L)
#define INET_E_RESOURCE_NOT_FOUND ((HRESULT)0x800C0005L)
#define INET_E_OBJECT_NOT_FOUND ((HRESULT)0x800C0006L)
#define INET_E_DOWNLOAD_FAILURE ((HRESULT)0x800C0008L)
#define INET_E_AUTHENTICATION_REQUIRED ((HRESULT)0x800C0009L)
#define INET_E_NO_VALID_MEDIA ((HRESULT)0x800C000AL)
#define INET_E_CONNECTION_TIMEOUT ((HRESULT)0x800C000BL)
#define INET_E_INVALID_REQUEST ((HRESULT)0x800C000CL)
#define INET_E_SECURITY_PROBLEM ((HRESULT)0x800C000EL)
#define INET_E_CANNOT_LOAD_DATA ((HRESULT)0x800C000FL)
#define INET_E_CANNOT_INSTANTIATE_OBJECT ((HRESULT)0x800C0010L)
#define INET_E_USE_DEFAULT_PROTOCOLHANDLER ((HRESULT)0x800C0011L)
#define INET_E_USE_DEFAULT_SETTING ((HRESULT)0x800C0012L)
#define INET_E_REDIRECT_FAILED ((HRESULT)0x800C0014L)
#define INET_E_REDIRECT_TO_DIR ((HRESULT)0x800C0015L)
#define INET_E_CANNOT_LOCK_REQUEST ((HRESULT)0x800C0016L)

// Flags of IInternetProtocolRoot::Start.
#define PI_PARSE_URL 0x00000001
#define PI_FILTER_MODE 0x00000002
#define PI_FORCE_ASYNC 0x00000004
#define PI_USE_WORKERTHREAD 0x00000008
#define PI_MIMEVERIFICATION 0x00000010
#define PI_CLSIDLOOKUP 0x00000020
#define PI_DATAPROGRESS 0x00000040
#define PI_SYNCHRONOUS 0x00000080
#define PI_APARTMENTTHREADED 0x00000100
#define PI_CLASSINSTALL 0x00000200
#define PI_PASSONBINDCTX 0x00002000
#define PI_NOMIMEHANDLER 0x00008000
#define PI_LOADAPPDIRECT 0x00004000
#define PD_FORCE_SWITCH 0x00010000
#define PI_PREFERDEFAULTHANDLER 0x00020000

// Flags of IInternetProtocolSink::ReportData.
#define BSCF_FIRSTDATANOTIFICATION 0x01
#define BSCF_INTERMEDIATEDATANOTIFICATION 0x02
#define BSCF_LASTDATANOTIFICATION 0x04
#define BSCF_DATAFULLYAVAILABLE 0x08
#define BSCF_AVAILABLEDATASIZEUNKNOWN 0x10

// Codes of IInternetProtocolSink::ReportProgress.
enum BINDSTATUS : ULONG {
  BINDSTATUS_FINDINGRESOURCE = 1,
  BINDSTATUS_CONNECTING,
  BINDSTATUS_REDIRECTING,
  BINDSTATUS_BEGINDOWNLOADDATA,
  BINDSTATUS_DOWNLOADINGDATA,
  BINDSTATUS_ENDDOWNLOADDATA,
  BINDSTATUS_BEGINDOWNLOADCOMPONENTS,
  BINDSTATUS_INSTALLINGCOMPONENTS,
  BINDSTATUS_ENDDOWNLOADCOMPONENTS,
  BINDSTATUS_USINGCACHEDCOPY,
  BINDSTATUS_SENDINGREQUEST,
  BINDSTATUS_CLASSIDAVAILABLE,
  BINDSTATUS_MIMETYPEAVAILABLE,
  BINDSTATUS_CACHEFILENAMEAVAILABLE,
  BINDSTATUS_BEGINSYNCOPERATION,
  BINDSTATUS_ENDSYNCOPERATION,
  BINDSTATUS_BEGINUPLOADDATA,
  BINDSTATUS_UPLOADINGDATA,
  BINDSTATUS_ENDUPLOADDATA,
  BINDSTATUS_PROTOCOLCLASSID,
  BINDSTATUS_ENCODING,
  BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE,
  BINDSTATUS_CLASSINSTALLLOCATION,
  BINDSTATUS_DECODING,
  BINDSTATUS_LOADINGMIMEHANDLER,
  BINDSTATUS_CONTENTDISPOSITIONATTACH,
  BINDSTATUS_FILTERREPORTMIMETYPE,
  BINDSTATUS_CLSIDCANINSTANTIATE,
  BINDSTATUS_IUNKNOWNAVAILABLE,
  BINDSTATUS_DIRECTBIND,
  BINDSTATUS_RAWMIMETYPE,
  BINDSTATUS_PROXYDETECTING,
  BINDSTATUS_ACCEPTRANGES,
};

// Bind flags (IInternetBindInfo::GetBindInfo).
#define BINDF_ASYNCHRONOUS 0x00000001
#define BINDF_ASYNCSTORAGE 0x00000002
#define BINDF_NOPROGRESSIVERENDERING 0x00000004
#define BINDF_OFFLINEOPERATION 0x00000008
#define BINDF_GETNEWESTVERSION 0x00000010
#define BINDF_NOWRITECACHE 0x00000020
#define BINDF_NEEDFILE 0x00000040
#define BINDF_PULLDATA 0x00000080
#define BINDF_IGNORESECURITYPROBLEM 0x00000100
#define BINDF_RESYNCHRONIZE 0x00000200
#define BINDF_HYPERLINK 0x00000400
#define BINDF_NO_UI 0x00000800
#define BINDF_SILENTOPERATION 0x00001000
#define BINDF_PRAGMA_NO_CACHE 0x00002000
#define BINDF_GETCLASSOBJECT 0x00004000
#define BINDF_FREE_THREADED 0x00010000
#define BINDF_DIRECT_READ 0x00020000
#define BINDF_FORMS_SUBMIT 0x00040000
#define BINDF_GETFROMCACHE_IF_NET_FAIL 0x00080000
#define BINDF_FROMURLMON 0x00100000
#define BINDF_FWD_BACK 0x00200000
#define BINDF_PREFERDEFAULTHANDLER 0x00400000
#define BINDF_ENFORCERESTRICTED 0x00800000

// Strings of IInternetBindInfo::GetBindString.
enum BINDSTRING : ULONG {
  BINDSTRING_HEADERS = 1,
  BINDSTRING_ACCEPT_MIMES,
  BINDSTRING_EXTRA_URL,
  BINDSTRING_LANGUAGE,
  BINDSTRING_USERNAME,
  BINDSTRING_PASSWORD,
  BINDSTRING_UA_PIXELS,
  BINDSTRING_UA_COLOR,
  BINDSTRING_OS,
  BINDSTRING_USER_AGENT,
  BINDSTRING_ACCEPT_ENCODINGS,
  BINDSTRING_POST_COOKIE,
  BINDSTRING_POST_DATA_MIME,
  BINDSTRING_URL,
};

enum BINDVERB : DWORD {
  BINDVERB_GET = 0,
  BINDVERB_POST,
  BINDVERB_PUT,
  BINDVERB_CUSTOM,
};

// The data of a request body as the bind information carries it; only its type and pointer are read here.
struct BINDINFO_MEDIUM {
  DWORD tymed;
  void* data;
  IUnknown* pUnkForRelease;
};

struct BINDINFO {
  ULONG cbSize;  // set by the caller; only that many bytes are written
  LPWSTR szExtraInfo;
  BINDINFO_MEDIUM stgmedData;
  DWORD grfBindInfoF;
  DWORD dwBindVerb;
  LPWSTR szCustomVerb;
  DWORD cbstgmedData;
  DWORD dwOptions;
  DWORD dwOptionsFlags;
  DWORD dwCodePage;
  SECURITY_ATTRIBUTES securityAttributes;
  IID iid;
  IUnknown* pUnk;
  DWORD dwReserved;
};

// What a protocol hands to its sink's Switch and gets back in Continue, on the thread that drives the binding.
struct PROTOCOLDATA {
  DWORD grfFlags;
  DWORD dwState;
  LPVOID pData;
  ULONG cbData;
};

// Passed to a MIME filter's Start (as its reserved argument, with PI_FILTER_MODE): the protocol it reads from.
struct PROTOCOLFILTERDATA {
  DWORD cbSize;
  struct IInternetProtocolSink* pProtocolSink;
  struct IInternetProtocol* pProtocol;
  IUnknown* pUnk;
  DWORD dwFilterFlags;
};

TOMELO_INTERFACE_IID(IInternet, "79EAC9E0-BAF9-11CE-8C82-00AA004BA90B");
struct IInternet : IUnknown {};

TOMELO_INTERFACE_IID(IInternetBindInfo, "79EAC9E1-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetBindInfo : IUnknown {
  STDMETHOD(GetBindInfo)(DWORD* grfBINDF, BINDINFO* bindInfo) PURE;
  // Strings in memory of CoTaskMemAlloc, freed by the caller.
  STDMETHOD(GetBindString)(ULONG stringType, LPOLESTR* strings, ULONG count, ULONG* fetched) PURE;
};

TOMELO_INTERFACE_IID(IInternetProtocolSink, "79EAC9E5-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetProtocolSink : IUnknown {
  STDMETHOD(Switch)(PROTOCOLDATA* data) PURE;
  STDMETHOD(ReportProgress)(ULONG statusCode, LPCWSTR statusText) PURE;
  STDMETHOD(ReportData)(DWORD grfBSCF, ULONG progress, ULONG progressMax) PURE;
  STDMETHOD(ReportResult)(HRESULT result, DWORD error, LPCWSTR resultText) PURE;
};

TOMELO_INTERFACE_IID(IInternetProtocolRoot, "79EAC9E3-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetProtocolRoot : IUnknown {
  STDMETHOD(Start)(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD grfPI,
                   HANDLE_PTR reserved) PURE;
  STDMETHOD(Continue)(PROTOCOLDATA* data) PURE;
  STDMETHOD(Abort)(HRESULT reason, DWORD options) PURE;
  STDMETHOD(Terminate)(DWORD options) PURE;
  STDMETHOD(Suspend)() PURE;
  STDMETHOD(Resume)() PURE;
};

TOMELO_INTERFACE_IID(IInternetProtocol, "79EAC9E4-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetProtocol : IInternetProtocolRoot {
  // S_OK with bytes, E_PENDING when more will come (after the next ReportData), S_FALSE at the end.
  STDMETHOD(Read)(void* buffer, ULONG size, ULONG* read) PURE;
  STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) PURE;
  STDMETHOD(LockRequest)(DWORD options) PURE;
  STDMETHOD(UnlockRequest)() PURE;
};

TOMELO_INTERFACE_IID(IInternetPriority, "79EAC9EB-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetPriority : IUnknown {
  STDMETHOD(SetPriority)(LONG priority) PURE;
  STDMETHOD(GetPriority)(LONG* priority) PURE;
};

TOMELO_INTERFACE_IID(IInternetSession, "79EAC9E7-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetSession : IUnknown {
  STDMETHOD(RegisterNameSpace)(IClassFactory* factory, REFCLSID clsid, LPCWSTR scheme, ULONG patternCount,
                               const LPCWSTR* patterns, DWORD reserved) PURE;
  STDMETHOD(UnregisterNameSpace)(IClassFactory* factory, LPCWSTR scheme) PURE;
  STDMETHOD(RegisterMimeFilter)(IClassFactory* factory, REFCLSID clsid, LPCWSTR mimeType) PURE;
  STDMETHOD(UnregisterMimeFilter)(IClassFactory* factory, LPCWSTR mimeType) PURE;
  // The binding of url (bindContext, outer, option unused): an IInternetProtocol that the caller starts.
  STDMETHOD(CreateBinding)(IUnknown* bindContext, LPCWSTR url, IUnknown* outer, IUnknown** unknown,
                           IInternetProtocol** protocol, DWORD option) PURE;
  STDMETHOD(SetSessionOption)(DWORD option, LPVOID buffer, DWORD length, DWORD reserved) PURE;
  STDMETHOD(GetSessionOption)(DWORD option, LPVOID buffer, DWORD* length, DWORD reserved) PURE;
};

TOMELO_INTERFACE_IID(IWinInetInfo, "79EAC9D6-BAFA-11CE-8C82-00AA004BA90B");
struct IWinInetInfo : IUnknown {
  STDMETHOD(QueryOption)(DWORD option, LPVOID buffer, DWORD* length) PURE;
};

// Header queries: texts are narrow and zero-terminated; with HTTP_QUERY_FLAG_NUMBER a DWORD. A buffer too
// small (or none) answers S_FALSE with *length the bytes needed; a header that is not there answers
// HRESULT_FROM_WIN32(ERROR_HTTP_HEADER_NOT_FOUND).
TOMELO_INTERFACE_IID(IWinInetHttpInfo, "79EAC9D8-BAFA-11CE-8C82-00AA004BA90B");
struct IWinInetHttpInfo : IWinInetInfo {
  STDMETHOD(QueryInfo)(DWORD option, LPVOID buffer, DWORD* length, DWORD* flags, DWORD* reserved) PURE;
};

TOMELO_INTERFACE_IID(IHttpNegotiate, "79EAC9D2-BAF9-11CE-8C82-00AA004BA90B");
struct IHttpNegotiate : IUnknown {
  // *additionalHeaders: lines ending with CRLF, in memory of CoTaskMemAlloc, or null.
  STDMETHOD(BeginningTransaction)(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additionalHeaders) PURE;
  STDMETHOD(OnResponse)(DWORD responseCode, LPCWSTR responseHeaders, LPCWSTR requestHeaders,
                        LPWSTR* additionalRequestHeaders) PURE;
};

// Header numbers of IWinInetHttpInfo::QueryInfo.
#define HTTP_QUERY_MIME_VERSION 0
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_TRANSFER_ENCODING 2
#define HTTP_QUERY_CONTENT_ID 3
#define HTTP_QUERY_CONTENT_DESCRIPTION 4
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_CONTENT_LANGUAGE 6
#define HTTP_QUERY_ALLOW 7
#define HTTP_QUERY_PUBLIC 8
#define HTTP_QUERY_DATE 9
#define HTTP_QUERY_EXPIRES 10
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_MESSAGE_ID 12
#define HTTP_QUERY_URI 13
#define HTTP_QUERY_DERIVED_FROM 14
#define HTTP_QUERY_COST 15
#define HTTP_QUERY_LINK 16
#define HTTP_QUERY_PRAGMA 17
#define HTTP_QUERY_VERSION 18
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS 21
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_CONNECTION 23
#define HTTP_QUERY_ACCEPT 24
#define HTTP_QUERY_ACCEPT_CHARSET 25
#define HTTP_QUERY_ACCEPT_ENCODING 26
#define HTTP_QUERY_ACCEPT_LANGUAGE 27
#define HTTP_QUERY_AUTHORIZATION 28
#define HTTP_QUERY_CONTENT_ENCODING 29
#define HTTP_QUERY_FORWARDED 30
#define HTTP_QUERY_FROM 31
#define HTTP_QUERY_IF_MODIFIED_SINCE 32
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_ORIG_URI 34
#define HTTP_QUERY_REFERER 35
#define HTTP_QUERY_RETRY_AFTER 36
#define HTTP_QUERY_SERVER 37
#define HTTP_QUERY_TITLE 38
#define HTTP_QUERY_USER_AGENT 39
#define HTTP_QUERY_WWW_AUTHENTICATE 40
#define HTTP_QUERY_PROXY_AUTHENTICATE 41
#define HTTP_QUERY_ACCEPT_RANGES 42
#define HTTP_QUERY_SET_COOKIE 43
#define HTTP_QUERY_COOKIE 44
#define HTTP_QUERY_REQUEST_METHOD 45
#define HTTP_QUERY_REFRESH 46
#define HTTP_QUERY_CONTENT_DISPOSITION 47
#define HTTP_QUERY_AGE 48
#define HTTP_QUERY_CACHE_CONTROL 49
#define HTTP_QUERY_CONTENT_BASE 50
#define HTTP_QUERY_CONTENT_LOCATION 51
#define HTTP_QUERY_CONTENT_MD5 52
#define HTTP_QUERY_CONTENT_RANGE 53
#define HTTP_QUERY_ETAG 54
#define HTTP_QUERY_CUSTOM 65535
#define HTTP_QUERY_MODIFIER_FLAGS_MASK 0xF0000000u
#define HTTP_QUERY_HEADER_MASK (~HTTP_QUERY_MODIFIER_FLAGS_MASK)
#define HTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000u
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u
#define HTTP_QUERY_FLAG_COALESCE 0x10000000u
#ifndef ERROR_HTTP_HEADER_NOT_FOUND
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#endif

// The process's session (dwSessionMode and reserved must be 0).
STDAPI CoInternetGetSession(DWORD sessionMode, IInternetSession** session, DWORD reserved);

// The MIME type of data, of a URL's extension when there is no data, weighed against a proposed type:
// a signature read from the data (pictures, PDF, archives ...) wins over a proposed text or picture type;
// a proposed type wins otherwise, unless it says nothing (application/octet-stream); text that shows no
// signature is text/html when it opens with markup, else text/plain, and data that is not text
// application/octet-stream. *mimeOut in memory of CoTaskMemAlloc. E_INVALIDARG without data and URL.
STDAPI FindMimeFromData(IUnknown* bindContext, LPCWSTR url, LPVOID buffer, DWORD size, LPCWSTR proposedMime,
                        DWORD mimeFlags, LPWSTR* mimeOut, DWORD reserved);
