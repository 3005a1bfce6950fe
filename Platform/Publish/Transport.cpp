// The transport of a site's scheme, and the options every libcurl request of publishing shares.
#include "Platform/Publish/Transport.h"

#include <curl/curl.h>
#include <sys/stat.h>

namespace tomelo::publish {
namespace {

// Chooses the transport for a site's scheme and supplies what transports share: local files opened
// for upload, and a libcurl handle given common options before each request. MakeTransport reads
// the parsed address in the context, so the URL must be parsed first; WebPostSite::NetworkConnect
// keeps that order. CurlHandle::reset then binds the request to that same scheme and adds the
// context's credentials. Response bodies are dropped unless a caller sets its own write function
// after reset.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

UploadFile OpenUpload(const std::string& localPath) {
  UploadFile upload;
  upload.file.reset(std::fopen(localPath.c_str(), "rb"));
  struct stat st;
  // fstat looks at the stream already open, so type and size belong to the file that will be read;
  // fopen can succeed on a folder, which S_ISREG turns away.
  if (!upload.file || fstat(fileno(upload.file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
    upload.file.reset();
    return upload;
  }
  upload.size = st.st_size;
  return upload;
}

std::unique_ptr<Transport> MakeTransport(SiteContext& context) {
  const std::string& scheme = context.address.scheme;
  if (scheme == "http" || scheme == "https") return MakeDavTransport(context);
  if (scheme == "ftp" || scheme == "ftps") return MakeFtpTransport(context);
  if (scheme == "file") return MakeFolderTransport(context);
  return nullptr;
}

CurlHandle::CurlHandle() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  curl_ = curl_easy_init();
}

CurlHandle::~CurlHandle() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void* CurlHandle::reset(const std::string& url, const SiteContext& context) {
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl) return nullptr;
  // Options a caller set for the previous request are gone after this, so its own must be set
  // after each reset.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, context.address.scheme.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stops taking or giving bytes for a minute has gone.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  if (!context.site.user.empty() || !context.password.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, context.site.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, context.password.c_str());
  }
  return curl;
}

}  // namespace tomelo::publish
