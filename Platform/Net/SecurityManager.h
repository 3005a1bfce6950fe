// The URL security manager: the interface a browser asks about a URL's zone, security id and policies, and the system's own manager.
#pragma once
#include <string>

#include "Platform/Net/UrlMon.h"

// The system's manager, a class of the process (created with CoCreateInstance).
TOMELO_GUID(CLSID_InternetSecurityManager, "7B8A2D94-0AC9-11D1-896C-00C04FB6BFC4");

#define URLZONE_LOCAL_MACHINE 0
#define URLZONE_INTRANET 1
#define URLZONE_TRUSTED 2
#define URLZONE_INTERNET 3
#define URLZONE_UNTRUSTED 4
// The action of running a page's scripts, and the policies a manager answers.
#define URLACTION_SCRIPT_RUN 0x00001400
#define URLPOLICY_ALLOW 0x00
#define URLPOLICY_DISALLOW 0x03
#define MAX_SIZE_SECURITY_ID 512
#ifndef E_NOT_SUFFICIENT_BUFFER
#define E_NOT_SUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#endif

struct IInternetSecurityMgrSite;
struct IEnumString;

TOMELO_INTERFACE_IID(IInternetSecurityManager, "79EAC9EE-BAF9-11CE-8C82-00AA004BA90B");
struct IInternetSecurityManager : IUnknown {
  STDMETHOD(SetSecuritySite)(IInternetSecurityMgrSite* site) PURE;
  STDMETHOD(GetSecuritySite)(IInternetSecurityMgrSite** site) PURE;
  STDMETHOD(MapUrlToZone)(LPCWSTR url, DWORD* zone, DWORD flags) PURE;
  // id: the bytes of "scheme://host:port"; *size in: the room, out: the bytes written (or needed).
  STDMETHOD(GetSecurityId)(LPCWSTR url, BYTE* id, DWORD* size, DWORD_PTR reserved) PURE;
  STDMETHOD(ProcessUrlAction)(LPCWSTR url, DWORD action, BYTE* policy, DWORD policySize, BYTE* context,
                              DWORD contextSize, DWORD flags, DWORD reserved) PURE;
  STDMETHOD(QueryCustomPolicy)(LPCWSTR url, REFGUID key, BYTE** policy, DWORD* policySize, BYTE* context,
                               DWORD contextSize, DWORD reserved) PURE;
  STDMETHOD(SetZoneMapping)(DWORD zone, LPCWSTR pattern, DWORD flags) PURE;
  STDMETHOD(GetZoneMappings)(DWORD zone, IEnumString** patterns, DWORD flags) PURE;
};

namespace tomelo::net {
// The zone of a URL by its scheme: "file" and "res" are the local machine, every other URL the Internet.
DWORD ZoneOfUrl(const std::u16string& url);
}  // namespace tomelo::net
