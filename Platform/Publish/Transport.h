// The ways to a site's server: WebDAV over http and https, FTP and FTPS, and a mounted folder, each behind
// the same few calls the site object makes.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Publish/PublishUrl.h"
#include "Platform/Publish/SiteStore.h"

namespace tomelo::publish {

// What a transport knows of its site. `agreeClearText` asks the user (once per site) whether the
// password may travel unencrypted; true when agreed.
struct SiteContext {
  Site site;
  SiteAddress address;
  std::string password;
  std::function<bool()> agreeClearText;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Checks the user name and password against the site's base folder.
  virtual HRESULT login() = 0;
  // One local file to the target; missing folders above it are made.
  virtual HRESULT putFile(const std::string& localPath, const PostTarget& target) = 0;
  // A folder at the target; one that exists already is success.
  virtual HRESULT makeFolder(const PostTarget& target) = 0;
};

// A local file opened for upload, with its size; null for anything but a readable regular file.
struct UploadFile {
  struct Closer {
    void operator()(FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  std::unique_ptr<FILE, Closer> file;
  long long size = 0;
};
UploadFile OpenUpload(const std::string& localPath);

// The transport for the site's scheme; null for a scheme none serves.
std::unique_ptr<Transport> MakeTransport(SiteContext& context);

std::unique_ptr<Transport> MakeDavTransport(SiteContext& context);
std::unique_ptr<Transport> MakeFtpTransport(SiteContext& context);
std::unique_ptr<Transport> MakeFolderTransport(SiteContext& context);

// A libcurl handle kept for a site's life (its connections are reused), set up afresh for each request
// with the options every request shares: no signals, no redirects, TLS verified, bounded waits.
class CurlHandle {
 public:
  CurlHandle();
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  // Resets the handle to the shared options for a request to `url` (connections are kept).
  void* reset(const std::string& url, const SiteContext& context);
  void* get() const { return curl_; }

 private:
  void* curl_ = nullptr;
};

}  // namespace tomelo::publish
