// The network initialisation: the process's registration of the listed protocol handlers and MIME filters, and
// the handler of a scheme for the protocols.
#pragma once
#include "Net/Protocol/NetLib.h"
#include "Platform/Com/AtlCom.h"

class TNetworkInit : public CComObjectRoot, public CComCoClass<TNetworkInit, &CLSID_TNetworkInit>, public INetworkInit {
 public:
  DECLARE_REGISTRY(TNetworkInit, "Tomelo.NetworkInit.1", "Tomelo.NetworkInit", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TNetworkInit)
    COM_INTERFACE_ENTRY(INetworkInit)
  END_COM_MAP()

  STDMETHOD(Init)() override;
  STDMETHOD(Uninit)() override;

 private:
  LONG m_count = 0;  // 0 or 1: an Uninit without Init leaves it at 0
};

// Where each handler listed in HKLM "Software\Tomelo\NetLib\Protocols\Handler" is written down by Init: the
// program's schemes first, then the system's built-in handlers (compared case-sensitively), then HKCR
// "PROTOCOLS\Handler\<scheme>" value "CLSID". CLASS_E_CLASSNOTAVAILABLE for a scheme none of them knows.
HRESULT GetSchemeHandlerClsid(LPCSTR scheme, CLSID* clsid);
// The handler object of a scheme, created in process and asked for riid; INET_E_UNKNOWN_PROTOCOL for an empty
// scheme.
HRESULT CreateSchemeHandler(LPCSTR scheme, REFIID riid, void** ppv);

#define TOMELO_NETLIB_HANDLER_KEY "Software\\Tomelo\\NetLib\\Protocols\\Handler"
#define TOMELO_NETLIB_FILTER_KEY "Software\\Tomelo\\NetLib\\Protocols\\Filter"
