// The classes and interfaces of the network library TLNet that the program and its other libraries use.
#pragma once
#include "Platform/Com/Unknown.h"

TOMELO_GUID(CLSID_TPelinorProtocol, "7E00A100-CA0B-11D1-829E-0060979B3BF2");
TOMELO_GUID(CLSID_TProxyProtocol, "7E00BB00-CA0B-11D1-829E-0060979B3BF2");
TOMELO_GUID(CLSID_TAboutProtocol, "7E00CC00-CA0B-11D1-829E-0060979B3BF2");
TOMELO_GUID(CLSID_TInternalProtocol, "3EEB0011-7001-11D1-829E-0060979B3BF2");
TOMELO_GUID(CLSID_TNetworkInit, "5269784E-F9A3-11D2-B7E0-0060979B3BF2");
TOMELO_GUID(CLSID_TInternetStatus, "72E15125-67E9-11D2-B7E0-0060979B3BF2");

// Registers the listed protocol handlers and MIME filters for the calling process (counted per object).
TOMELO_INTERFACE_IID(INetworkInit, "95F35961-6978-11D2-B7E0-0060979B3BF2");
struct INetworkInit : IUnknown {
  // S_OK when it registered, S_FALSE when this object had already done so.
  STDMETHOD(Init)() PURE;
  // S_OK when it revoked, S_FALSE otherwise.
  STDMETHOD(Uninit)() PURE;
};

// The process's one connection status object. Out pointers marked optional may be null.
TOMELO_INTERFACE_IID(IInternetStatus, "70E15111-6700-11D2-B7E0-0060979B3BF2");
struct IInternetStatus : IUnknown {
  STDMETHOD(get_ProductToken)(BSTR* token) PURE;
  STDMETHOD(put_ProductToken)(BSTR token) PURE;
  STDMETHOD(IsConfigured)(LONG* configured) PURE;
  STDMETHOD(IsConnected)(LONG* connected) PURE;
  STDMETHOD(Dial)() PURE;
  STDMETHOD(RunConnectionWizard)() PURE;
  STDMETHOD(SetOnline)(LONG online, LONG* connected /* optional */) PURE;
  STDMETHOD(IsOnline)(LONG* online, LONG* counter /* optional */) PURE;
};

// Tells a proxy protocol the URL of the page whose resource it fetches.
TOMELO_INTERFACE_IID(IProtocolPageBinding, "16031999-BAF1-B00E-8C82-042A504FE90A");
struct IProtocolPageBinding : IUnknown {
  STDMETHOD(SetPageUrl)(LPCWSTR url) PURE;
};

// The protocol's own result for a MIME type the browser cannot show.
#define TL_E_MIME_NOT_SHOWN ((HRESULT)0x800CFF01L)
