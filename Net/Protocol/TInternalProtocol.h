// The internal: protocol: the program's own pages from the resource packs, and redirections to other URLs.
#pragma once
#include "Net/Protocol/NetLib.h"
#include "Net/Protocol/TDelegatingProtocol.h"

// Decides for each internal: URL whether a resource page or another protocol object answers it,
// while the base supplies the COM interfaces and the forwarding. setUrl must have stored the path
// before doStart chooses the source. A resource page is kept in this object and read through
// doRead; after a redirection the calls go to the delegate.
class TInternalProtocol : public TDelegatingProtocol,
                          public CComCoClass<TInternalProtocol, &CLSID_TInternalProtocol> {
 public:
  DECLARE_REGISTRY(TInternalProtocol, "Net.Protocol.internal.1", "Net.Protocol.internal", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TInternalProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY_CHAIN(TDelegatingProtocol)
  END_COM_MAP()

 protected:
  HRESULT setUrl(LPCWSTR url) override;
  HRESULT doStart() override;
  HRESULT doRead(void* buffer, ULONG size, ULONG* read) override;
  HRESULT doCombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD resultChars,
                       DWORD* resultLength, DWORD reserved) override;
  HRESULT doQueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bufferBytes,
                      DWORD* resultBytes, DWORD reserved) override;
  // Answering S_DELEGATE instead of E_NOTIMPL matters for pages served from a resource: they have
  // no delegate, and these calls then simply succeed.
  HRESULT doAbort(HRESULT, DWORD) override { return S_DELEGATE; }
  HRESULT doTerminate(DWORD) override { return S_DELEGATE; }
  HRESULT doSuspend() override { return S_DELEGATE; }
  HRESULT doResume() override { return S_DELEGATE; }
  HRESULT doContinue(PROTOCOLDATA*) override { return S_DELEGATE; }
  HRESULT doLockRequest(DWORD) override { return S_DELEGATE; }
  HRESULT doUnlockRequest() override { return S_DELEGATE; }

 private:
  HRESULT serveResource(const CString& packPath, const CString& name);
  void setText(const BYTE* bytes, ULONG size);

  // The page as served, after any expansion; setText fills it before the data is reported, and
  // m_total is its length.
  CString m_page;
  // Offset of the next unread byte in m_page, set back to 0 by doStart.
  ULONG m_position = 0;
};

// Below HKEY_CURRENT_USER: the sub-key "internal" names paths whose pages are replaced by other URLs.
#define TOMELO_NETLIB_HOOKS_KEY "Software\\Tomelo\\NetLib\\Protocols\\Hooks"
