// The proxy protocol: the mapping of a resource URL to the internal form of its page, and the choice of its handler.
#include "Net/Protocol/TProxyProtocol.h"

#include "Net/Protocol/TAboutProtocol.h"
#include "Net/Protocol/TNetworkInit.h"
#include "Net/Protocol/TPelinorProtocol.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"

STDMETHODIMP TProxyProtocol::SetPageUrl(LPCWSTR url) {
  m_pageUrl = url ? CString(tomelo::com::toUtf8(url).c_str()) : CString();
  return S_OK;
}

HRESULT TProxyProtocol::setUrl(LPCWSTR url) {
  CString text(tomelo::com::toUtf8(url).c_str());
  if (TPelinorUrlInfo::isInternal(text)) {
    m_delegateUrl = text;
    return S_OK;
  }
  LONG id = 0;
  if (!m_pageUrl.IsEmpty()) {
    TUrl page(m_pageUrl);
    if (auto* info = static_cast<TPelinorUrlInfo*>(page.getExtendedInfo())) id = info->getId();
  }
  TPelinorUrl mapped(text, DWORD(id));
  // A script URL gets no internal form and goes on as it was written.
  m_delegateUrl = mapped.getExtendedInfo() ? mapped.extendedUrlString(true) : text;
  return S_OK;
}

HRESULT TProxyProtocol::doStart() {
  TUrl url(m_delegateUrl);
  CString scheme = url.getExtendedScheme();
  if (scheme.IsEmpty()) scheme = url.getScheme(false);
  IInternetProtocol* handler = nullptr;
  HRESULT hr;
  if (scheme == "pelinor")
    hr = TPelinorProtocol::CreateInstance(&handler);
  else if (scheme == "about")
    hr = TAboutProtocol::CreateInstance(&handler);
  else
    hr = CreateSchemeHandler(scheme, IID_IInternetProtocol, reinterpret_cast<void**>(&handler));
  if (FAILED(hr)) return hr;
  hr = setDelegate(handler);
  handler->Release();
  return hr;
}
