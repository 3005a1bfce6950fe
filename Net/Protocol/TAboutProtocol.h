// The about: protocol: the browser's own pages replaced by the program's, the start page, and a fixed text.
#pragma once
#include "Net/Protocol/NetLib.h"
#include "Net/Protocol/TDelegatingProtocol.h"

class TAboutProtocol : public TDelegatingProtocol, public CComCoClass<TAboutProtocol, &CLSID_TAboutProtocol> {
 public:
  DECLARE_REGISTRY(TAboutProtocol, "Net.Protocol.about.1", "Net.Protocol.about", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TAboutProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY_CHAIN(TDelegatingProtocol)
  END_COM_MAP()

 protected:
  HRESULT setUrl(LPCWSTR url) override;
  HRESULT doStart() override;
  HRESULT doRead(void* buffer, ULONG size, ULONG* read) override;

 private:
  CString m_page;
  ULONG m_position = 0;
};
