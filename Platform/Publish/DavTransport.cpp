// WebDAV over http and https: login by PROPFIND, files by PUT, folders by MKCOL, missing parents made.
//
// Over plain http a password goes only by a method that does not send it readable (digest and the like)
// unless the user agreed, for this site, to send it in the clear (Basic).
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Platform/Publish/PublishErrors.h"
#include "Platform/Publish/Transport.h"
#include "Platform/Publish/WebPost.h"

namespace tomelo::publish {
namespace {

constexpr char kPropfindBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>";

class DavTransport : public Transport {
 public:
  explicit DavTransport(SiteContext& context) : context_(context) {}

  HRESULT login() override {
    long status = 0;
    HRESULT hr = propfind(context_.address.text(), status);
    // A 401 leads to one more try, and only when the server offers nothing better than Basic and
    // the user agrees. Without a function to ask with, the answer counts as no.
    if (status == 401 && needsClearTextAgreement()) {
      if (!context_.agreeClearText || !context_.agreeClearText()) return WEBPOST_E_CLEARTEXT_REFUSED;
      clearTextAllowed_ = true;
      hr = propfind(context_.address.text(), status);
    }
    if (FAILED(hr)) return hr;
    // WebDAV answers PROPFIND with 207. Another success, such as 200 from a plain web server,
    // means the address is no WebDAV folder.
    if (status != 207) return status >= 400 ? WebPostHttpStatus(status) : WEBPOST_E_INVALID_URL;
    return S_OK;
  }

  HRESULT putFile(const std::string& localPath, const PostTarget& target) override {
    long status = 0;
    HRESULT hr = put(localPath, target.url, status);
    // 409 is WebDAV's answer when a parent folder is missing. The file is tried first, so the
    // folders cost requests only when needed, and the upload is repeated once.
    if (hr == WebPostHttpStatus(409)) {
      if (HRESULT made = makeParents(target); FAILED(made)) return made;
      hr = put(localPath, target.url, status);
    }
    return hr;
  }

  HRESULT makeFolder(const PostTarget& target) override {
    long status = 0;
    HRESULT hr = mkcol(folderUrl(target.url), status);
    if (status == 409) {
      if (HRESULT made = makeParents(target); FAILED(made)) return made;
      hr = mkcol(folderUrl(target.url), status);
    }
    if (status == 405) {
      // 405: something is there already; a collection is what was asked.
      long found = 0;
      HRESULT probe = propfind(folderUrl(target.url), found);
      return SUCCEEDED(probe) && found == 207 ? S_OK : hr;
    }
    return hr;
  }

 private:
  // Folder addresses are sent with a trailing slash. The url must not be empty, because back() is
  // read at once.
  static std::string folderUrl(const std::string& url) { return url.back() == '/' ? url : url + "/"; }

  bool needsClearTextAgreement() const {
    if (context_.address.scheme != "http" || clearTextAllowed_ || context_.password.empty()) return false;
    long offered = 0;
    // Tells what the last response on this handle offered, so it has to be read before the next
    // request starts.
    curl_easy_getinfo(static_cast<CURL*>(handle_.get()), CURLINFO_HTTPAUTH_AVAIL, &offered);
    // With Basic and Digest both offered this is false: the Digest login was already open to
    // libcurl, so agreeing to clear text is not what is lacking.
    return (offered & CURLAUTH_BASIC) && !(offered & (CURLAUTH_ANYSAFE & ~CURLAUTH_BASIC));
  }

  CURL* start(const std::string& url) {
    CURL* curl = static_cast<CURL*>(handle_.reset(url, context_));
    if (!curl) return nullptr;
    bool safe = context_.address.scheme == "https" || clearTextAllowed_ || context_.site.clearTextAgreed;
    // CURLAUTH_ANYSAFE leaves Basic out. The choice is made anew for each request, so an agreement
    // given in login takes effect from the next one.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, safe ? CURLAUTH_ANY : CURLAUTH_ANYSAFE);
    return curl;
  }

  HRESULT perform(CURL* curl, long& status, curl_slist* headers) {
    if (!curl) return E_OUTOFMEMORY;
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    CURLcode result = curl_easy_perform(curl);
    status = 0;
    // Read even after a failed transfer, so callers can tell 401, 405 and 409 apart beside the
    // HRESULT.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl uses the list without copying it, so it is freed only after the transfer; callers
    // must not free it again.
    if (headers) curl_slist_free_all(headers);
    return FromCurl(result, status, false);
  }

  HRESULT propfind(const std::string& url, long& status) {
    CURL* curl = start(url);
    if (!curl) return E_OUTOFMEMORY;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PROPFIND");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, kPropfindBody);
    // The size leaves out the literal's closing NUL.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(sizeof kPropfindBody - 1));
    // Depth 0 asks about the address itself and not about what the folder holds.
    curl_slist* headers = curl_slist_append(nullptr, "Depth: 0");
    headers = curl_slist_append(headers, "Content-Type: application/xml; charset=utf-8");
    return perform(curl, status, headers);
  }

  HRESULT mkcol(const std::string& url, long& status) {
    CURL* curl = start(url);
    if (!curl) return E_OUTOFMEMORY;
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "MKCOL");
    HRESULT hr = perform(curl, status, nullptr);
    return status == 201 ? S_OK : hr;
  }

  HRESULT put(const std::string& localPath, const std::string& url, long& status) {
    // Stays open until put returns, after the transfer has read it. A repeated put opens the file
    // anew.
    UploadFile upload = OpenUpload(localPath);
    if (!upload.file) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    CURL* curl = start(url);
    if (!curl) return E_OUTOFMEMORY;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, upload.file.get());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.size));
    return perform(curl, status, nullptr);
  }

  // The folders from the site's base (or the server's root, for a target outside it) down to the
  // target's parent, each made unless it is there.
  HRESULT makeParents(const PostTarget& target) {
    const auto& base = context_.address.segments;
    // With base dav/site and target dav/site/img/a.png this is true, and only img is made. Outside
    // the base the walk starts at the server's root. The size test also keeps std::equal from
    // reading past a shorter target.
    bool under = target.segments.size() > base.size() &&
                 std::equal(base.begin(), base.end(), target.segments.begin());
    std::string url = under ? context_.address.text() : context_.address.origin() + "/";
    for (size_t i = under ? base.size() : 0; i + 1 < target.segments.size(); ++i) {
      url += EncodeSegment(target.segments[i]) + "/";
      long status = 0;
      HRESULT hr = mkcol(url, status);
      // 405 means that something already stands at this address, so the walk goes on; any other
      // failure ends it.
      if (FAILED(hr) && status != 405) return hr;
    }
    return S_OK;
  }

  // Held by reference, so the context must outlive the transport.
  SiteContext& context_;
  CurlHandle handle_;
  // Set once the user agrees in login, and kept for the rest of this transport's life.
  bool clearTextAllowed_ = false;
};

}  // namespace

std::unique_ptr<Transport> MakeDavTransport(SiteContext& context) { return std::make_unique<DavTransport>(context); }

}  // namespace tomelo::publish
