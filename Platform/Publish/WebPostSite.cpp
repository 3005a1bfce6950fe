// The site a provider is bound to: connect, login, posts of files and folder trees, and the texts of codes.
#include "Platform/Publish/WebPostSite.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "Platform/Com/ComText.h"
#include "Platform/Publish/PublishErrors.h"
#include "Platform/Win32/HeadlessUi.h"

namespace tomelo::publish {
namespace {

// Holds one stored site through its connection and posts local files and folder trees to it. Bind
// reads the site from the store, NetworkConnect parses its URL and builds the transport, and
// ServerLogin sets the flag without which postPath refuses to work. PostFiles and post differ only
// in their text types and address handling; both send each path through postPath, which calls
// itself for folder contents. The transport works from the object's context, which also carries
// the password and the question about sending it unencrypted.
std::string narrow(LPCWSTR text) { return text ? tomelo::com::toUtf8(std::u16string_view(text)) : std::string(); }

// Writing through a volatile pointer keeps the compiler from dropping the zeros as dead stores
// before the string is cleared.
void wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

HRESULT WebPostSite::Bind(const std::string& siteName, WebPostSite** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  Site site;
  if (HRESULT hr = ReadSite(siteName, site); FAILED(hr)) return hr;
  auto* bound = new (std::nothrow) WebPostSite;
  if (!bound) return E_OUTOFMEMORY;
  bound->context_.site = site;
  // The capture is a plain pointer because the function lives inside the object it points to; a
  // counted reference would keep the object from ever being deleted.
  bound->context_.agreeClearText = [bound] { return bound->askClearText(); };
  *out = bound;
  return S_OK;
}

WebPostSite::~WebPostSite() {
  // The transport was made from a reference to context_, so it goes before the password is wiped.
  transport_.reset();
  wipe(context_.password);
}

STDMETHODIMP WebPostSite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IWPSite) return E_NOINTERFACE;
  *ppv = static_cast<IWPSite*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) WebPostSite::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

void WebPostSite::useCredentials(const std::string& user, const std::string& password) {
  if (!user.empty()) context_.site.user = user;
  if (!password.empty()) context_.password = password;
}

STDMETHODIMP WebPostSite::NetworkConnect(LPCWSTR, LPCWSTR) {
  // A second connect keeps the transport in place; credentials or a URL are taken up afresh only
  // after NetworkDisconnect.
  if (transport_) return S_OK;
  if (HRESULT hr = ParseSiteUrl(context_.site.url, context_.address); FAILED(hr)) return hr;
  // A password set by useCredentials wins over the stored one.
  if (context_.password.empty()) context_.password = SitePassword(context_.site.name);
  transport_ = MakeTransport(context_);
  return transport_ ? S_OK : WEBPOST_E_UNRECOGNIZED_SCHEME;
}

STDMETHODIMP WebPostSite::ServerLogin(LPCWSTR, LPCWSTR) {
  if (!transport_) return E_UNEXPECTED;
  HRESULT hr = transport_->login();
  loggedIn_ = SUCCEEDED(hr);
  return hr;
}

STDMETHODIMP WebPostSite::ServerLogout() {
  loggedIn_ = false;
  return S_OK;
}

STDMETHODIMP WebPostSite::NetworkDisconnect() {
  loggedIn_ = false;
  transport_.reset();
  return S_OK;
}

STDMETHODIMP WebPostSite::PostFiles(DWORD count, LPWSTR* localPaths, LPDWORD urlLength, LPWSTR url, DWORD flags) {
  if (!localPaths || !url) return E_INVALIDARG;
  // Counting stops at the terminator or at *urlLength, whichever comes first, so the address need
  // not be terminated when a length is given.
  size_t length = 0;
  while ((!urlLength || length < *urlLength) && url[length]) ++length;
  std::string target = tomelo::com::toUtf8(std::u16string_view(url, length));
  std::string finalUrl;
  for (DWORD i = 0; i < count; ++i) {
    if (!localPaths[i]) return E_INVALIDARG;
    // Only the first path reports its final address; later ones pass null. The first failure ends
    // the loop, and paths already sent stay on the server.
    if (HRESULT hr = postPath(narrow(localPaths[i]), target, !(flags & WPF_NO_RECURSIVE_POST), i ? nullptr : &finalUrl);
        FAILED(hr))
      return hr;
  }
  if (urlLength) {
    std::u16string out = tomelo::com::toUtf16(finalUrl);
    // The address is copied only if its terminator fits, but its length is reported either way, so
    // a caller can tell that the buffer was too short.
    if (*urlLength > out.size()) std::memcpy(url, out.c_str(), (out.size() + 1) * sizeof(char16_t));
    *urlLength = DWORD(out.size());
  }
  return S_OK;
}

HRESULT WebPostSite::post(DWORD count, LPSTR* localPaths, const std::string& url, bool recursive, std::string& finalUrl) {
  if (count && !localPaths) return E_INVALIDARG;
  for (DWORD i = 0; i < count; ++i) {
    if (!localPaths[i]) return E_INVALIDARG;
    if (HRESULT hr = postPath(localPaths[i], url, recursive, i ? nullptr : &finalUrl); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT WebPostSite::postPath(const std::string& localPath, const std::string& url, bool recursive,
                              std::string* finalUrl) {
  if (!loggedIn_ || !transport_) return E_UNEXPECTED;
  if (localPath.empty()) return E_INVALIDARG;
  if (localPath.size() >= PATH_MAX) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  // Trailing slashes go, so "/a/pics//" becomes "/a/pics" while "/" stays. A file's baseName would
  // otherwise be empty.
  std::string path = localPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  PostTarget target;
  if (S_ISDIR(st.st_mode)) {
    if (HRESULT hr = TargetOf(context_.address, url, target); FAILED(hr)) return hr;
    // The folder is made before its contents, and one already there is a success, so a tree can be
    // posted again.
    if (HRESULT hr = transport_->makeFolder(target); FAILED(hr)) return hr;
    if (finalUrl) *finalUrl = target.url.back() == '/' ? target.url : target.url + "/";
    if (!recursive) return S_OK;
    DIR* folder = opendir(path.c_str());
    if (!folder) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    std::string below = url.back() == '/' ? url : url + "/";
    HRESULT hr = S_OK;
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Leaves by break rather than return so that closedir still runs; hr carries the failure up
      // through each level of folders.
      if (FAILED(hr = postPath(path + "/" + name, below + name, true, nullptr))) break;
    }
    closedir(folder);
    return hr;
  }
  // Pipes, sockets and devices are refused; one inside a folder ends that folder's post with this
  // code.
  if (!S_ISREG(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  std::string destination = url.back() == '/' ? url + baseName(path) : url;
  if (HRESULT hr = TargetOf(context_.address, destination, target); FAILED(hr)) return hr;
  if (finalUrl) *finalUrl = target.url;
  return transport_->putFile(path, target);
}

bool WebPostSite::askClearText() {
  std::string text = "The server of the site \"" + context_.site.name + "\" (" + context_.address.origin() +
                     ") takes the password only unencrypted: anyone able to watch the network on the way could "
                     "read it.\n\nSend the password of this site unencrypted, now and from now on?";
  // No is the default button, and any answer but Yes counts as a refusal.
  if (MessageBoxA(nullptr, text.c_str(), "Web Publishing", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return false;
  // The store remembers the consent for later binds; the flag below covers this object, whose site
  // was read earlier.
  AgreeClearText(context_.site.name);
  context_.site.clearTextAgreed = true;
  return true;
}

STDMETHODIMP WebPostSite::GetError(LPDWORD errorType, HRESULT code, DWORD bufferLength, LPWSTR buffer) {
  if (errorType) *errorType = 0;
  if (!buffer || bufferLength == 0) return E_INVALIDARG;
  std::u16string text = tomelo::com::toUtf16(ErrorText(code));
  // One place is kept for the terminator: a buffer of 10 takes at most 9 characters of text.
  size_t n = std::min<size_t>(text.size(), bufferLength - 1);
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return S_OK;
}

}  // namespace tomelo::publish
