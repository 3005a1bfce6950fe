// The proxy protocol: every resource of a shown page rewritten into the internal form with the page's version id.
#pragma once
#include "Net/Protocol/NetLib.h"
#include "Net/Protocol/TDelegatingProtocol.h"

class TProxyProtocol : public IProtocolPageBinding,
                       public TDelegatingProtocol,
                       public CComCoClass<TProxyProtocol, &CLSID_TProxyProtocol> {
 public:
  DECLARE_REGISTRY(TProxyProtocol, "Net.Protocol.proxy.1", "Net.Protocol.proxy", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TProxyProtocol)
    COM_INTERFACE_ENTRY(IProtocolPageBinding)
    COM_INTERFACE_ENTRY_IID(IID_IInternet, IProtocolPageBinding)
    COM_INTERFACE_ENTRY_CHAIN(TDelegatingProtocol)
  END_COM_MAP()

  STDMETHOD(SetPageUrl)(LPCWSTR url) override;

 protected:
  HRESULT setUrl(LPCWSTR url) override;  // the mapping to the internal form
  HRESULT doStart() override;            // the handler of the mapped URL

 private:
  CString m_pageUrl;
};
