// The site a provider is bound to: its transport, opened by network connect and checked by server login.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "Platform/Publish/Transport.h"
#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {

class WebPostSite : public IWPSite {
 public:
  // S_OK and a site with one reference, or the code of a site that cannot be read.
  static HRESULT Bind(const std::string& siteName, WebPostSite** out);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP NetworkConnect(LPCWSTR userName, LPCWSTR password) override;
  STDMETHODIMP ServerLogin(LPCWSTR userName, LPCWSTR password) override;
  STDMETHODIMP PostFiles(DWORD count, LPWSTR* localPaths, LPDWORD urlLength, LPWSTR url, DWORD flags) override;
  STDMETHODIMP Commit() override { return S_OK; }
  STDMETHODIMP ServerLogout() override;
  STDMETHODIMP NetworkDisconnect() override;
  STDMETHODIMP GetError(LPDWORD errorType, HRESULT code, DWORD bufferLength, LPWSTR buffer) override;

  // The same posts with narrow texts, for the API's own posting; `finalUrl` gets the first path's address.
  HRESULT post(DWORD count, LPSTR* localPaths, const std::string& url, bool recursive, std::string& finalUrl);
  // Credentials standing for the site's own for this binding (empty: the site's).
  void useCredentials(const std::string& user, const std::string& password);

 private:
  WebPostSite() = default;
  virtual ~WebPostSite();
  HRESULT postPath(const std::string& localPath, const std::string& url, bool recursive, std::string* finalUrl);
  bool askClearText();

  std::atomic<ULONG> references_{1};
  SiteContext context_;
  std::unique_ptr<Transport> transport_;
  bool loggedIn_ = false;
};

}  // namespace tomelo::publish
