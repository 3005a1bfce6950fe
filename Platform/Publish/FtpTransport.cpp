// FTP and FTPS: login by listing the base folder, files uploaded with missing folders made, folders by MKD.
//
// Over plain ftp the session is first asked to turn to TLS; a password goes in the clear only when the
// server cannot and the user agreed to it for this site.
#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include "Platform/Publish/PublishErrors.h"
#include "Platform/Publish/Transport.h"
#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {
namespace {

class FtpTransport : public Transport {
 public:
  explicit FtpTransport(SiteContext& context) : context_(context) {}

  HRESULT login() override {
    HRESULT hr = list(context_.address.text());
    if (hr == kTlsRefused) {
      if (!context_.agreeClearText || !context_.agreeClearText()) return WEBPOST_E_CLEARTEXT_REFUSED;
      clearTextAllowed_ = true;
      hr = list(context_.address.text());
    }
    if (FAILED(hr)) return hr;
    char* entry = nullptr;
    if (curl_easy_getinfo(static_cast<CURL*>(handle_.get()), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry &&
        entry[0] == '/')
      entryPath_ = entry;
    if (entryPath_.empty() || entryPath_.back() != '/') entryPath_ += '/';
    return S_OK;
  }

  HRESULT putFile(const std::string& localPath, const PostTarget& target) override {
    UploadFile upload = OpenUpload(localPath);
    if (!upload.file) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    CURL* curl = start(target.url);
    if (!curl) return E_OUTOFMEMORY;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, upload.file.get());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.size));
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    return perform(curl);
  }

  HRESULT makeFolder(const PostTarget& target) override {
    std::string folder = target.url.back() == '/' ? target.url : target.url + "/";
    if (target.segments.empty() || SUCCEEDED(mkd(target.segments.size(), target, false)) || exists(folder)) return S_OK;
    // A missing parent: every folder above is made (one that is there fails harmlessly), then this one.
    HRESULT hr = mkd(target.segments.size(), target, true);
    return SUCCEEDED(hr) || exists(folder) ? S_OK : hr;
  }

 private:
  static constexpr HRESULT kTlsRefused = HRESULT(0x80042FFF);

  CURL* start(const std::string& url) {
    CURL* curl = static_cast<CURL*>(handle_.reset(url, context_));
    if (!curl) return nullptr;
    if (context_.address.scheme == "ftp") {
      bool mayBeClear = context_.password.empty() || clearTextAllowed_ || context_.site.clearTextAgreed;
      curl_easy_setopt(curl, CURLOPT_USE_SSL, long(mayBeClear ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    }
    return curl;
  }

  HRESULT perform(CURL* curl) {
    CURLcode result = curl_easy_perform(curl);
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    if (result == CURLE_USE_SSL_FAILED) return kTlsRefused;
    return FromCurl(result, reply, true);
  }

  HRESULT list(const std::string& url) {
    CURL* curl = start(url);
    if (!curl) return E_OUTOFMEMORY;
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    return perform(curl);
  }

  bool exists(const std::string& folderUrl) {
    CURL* curl = start(folderUrl);
    if (!curl) return false;
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return perform(curl) == S_OK;
  }

  // MKD of the target's path from the server's root (the login folder with the URL's path); with
  // `withParents`, of every folder above it first, their failures ignored.
  HRESULT mkd(size_t depth, const PostTarget& target, bool withParents) {
    curl_slist* commands = nullptr;
    std::string path = entryPath_;
    for (size_t i = 0; i < depth; ++i) {
      path += target.segments[i];
      bool last = i + 1 == depth;
      if (last || withParents) commands = curl_slist_append(commands, ((last ? "MKD " : "*MKD ") + path).c_str());
      path += '/';
    }
    CURL* curl = start(context_.address.text());
    if (!curl) {
      curl_slist_free_all(commands);
      return E_OUTOFMEMORY;
    }
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
    HRESULT hr = perform(curl);
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(commands);
    return hr;
  }

  SiteContext& context_;
  CurlHandle handle_;
  std::string entryPath_ = "/";
  bool clearTextAllowed_ = false;
};

}  // namespace

std::unique_ptr<Transport> MakeFtpTransport(SiteContext& context) { return std::make_unique<FtpTransport>(context); }

}  // namespace tomelo::publish
