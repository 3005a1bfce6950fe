// The file: handler: a local file read whole through the protocol interfaces.
#include "Platform/Net/FileProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/MimeSniff.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Net/Session.h"

namespace tomelo::net {

namespace {

// Serves file: URLs by turning the URL into a local path, opening it and making every report
// inside Start, so the sink has the result before Start returns. The descriptor opened there stays
// with the object; Read and Seek share its offset until Terminate, a failing Start or the
// destructor closes it. Path escapes are decoded byte by byte, with -1 marking a character that is
// no hex digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it stays as it is, and the result is not decoded again:
// "%2541" gives "%41".
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

class FileProtocol : public NetObject<IInternetProtocol, IWinInetInfo> {
 public:
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD grfPI, HANDLE_PTR) override {
    if (!url) return E_INVALIDARG;
    std::string path;
    bool mine = FilePathOfUrl(url, path);
    // A parse request only asks whether the URL is ours, so it is answered before the sink is
    // needed and opens nothing.
    if (grfPI & PI_PARSE_URL) return mine ? S_OK : S_FALSE;
    if (!sink) return E_INVALIDARG;
    if (!EqualsIgnoringCase(SchemeOfUrl(url), u"file")) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    // The scheme is file: but the path or host is unusable, so this is a reported failure and not
    // a pass to another handler.
    if (!mine) return fail(sink, ERROR_PATH_NOT_FOUND);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return fail(sink, errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    struct stat st {};
    // Opening a folder for reading succeeds, so the file type has to be checked separately.
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return fail(sink, ERROR_ACCESS_DENIED);
    char head[512];
    // pread leaves the offset at 0, so the first Read still returns these bytes.
    ssize_t n = pread(fd_, head, sizeof(head), 0);
    // The type registered for the file's extension is proposed, as for a download's Content-Type: the bytes
    // still say more about a picture or a text, but a document keeps the type its name gives it.
    std::string narrowUrl = com::toUtf8(url);
    std::string type = SniffMimeType(std::string_view(head, n > 0 ? size_t(n) : 0), n > 0, narrowUrl,
                                     TypeOfUrlExtension(narrowUrl));
    // A size that does not fit 32 bits is reported as 0xFFFFFFFF; Read is not limited by it.
    ULONG size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : ULONG(st.st_size);
    std::u16string widePath = com::toUtf16(path), wideType = com::toUtf16(type);
    sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, widePath.c_str());
    sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, wideType.c_str());
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size);
    sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
  STDMETHODIMP Terminate(DWORD) override {
    closeFile();
    return S_OK;
  }
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (fd_ < 0) return S_FALSE;
    if (!buffer) return E_POINTER;
    ssize_t n;
    do n = ::read(fd_, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return INET_E_DOWNLOAD_FAILURE;
    if (read) *read = ULONG(n);
    // Zero bytes mean the end only when some were asked for; a Read of size 0 answers S_OK.
    return n == 0 && size ? S_FALSE : S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    if (fd_ < 0) return E_FAIL;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) return E_INVALIDARG;
    off_t at = lseek(fd_, off_t(move.QuadPart), whence);
    if (at < 0) return E_FAIL;
    if (position) position->QuadPart = uint64_t(at);
    return S_OK;
  }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }
  STDMETHODIMP QueryOption(DWORD, LPVOID, DWORD*) override { return E_NOTIMPL; }

 protected:
  void* queryMore(REFIID riid) override {
    return riid == IID_IInternetProtocolRoot ? static_cast<IInternetProtocolRoot*>(this) : nullptr;
  }

 private:
  ~FileProtocol() override { closeFile(); }
  void closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  HRESULT fail(IInternetProtocolSink* sink, DWORD error) {
    // Closed before the report, so a sink that calls Read from it finds no data.
    closeFile();
    sink->ReportResult(INET_E_RESOURCE_NOT_FOUND, error, nullptr);
    return INET_E_RESOURCE_NOT_FOUND;
  }

  int fd_ = -1;
};

}  // namespace

bool FilePathOfUrl(const std::u16string& url, std::string& path) {
  if (!EqualsIgnoringCase(SchemeOfUrl(url), u"file")) return false;
  // Skips the five characters of "file:".
  std::string rest = com::toUtf8(url.substr(5));
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.rfind("//", 0) == 0) {
    size_t slash = rest.find('/', 2);
    // For "//localhost/a" the slash is at 11, so the host is the 9 characters from 2.
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && host != "localhost") return false;
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;
  path = decode(rest);
  // A decoded "%00" would end the C string given to open early and name another file.
  return path.find('\0') == std::string::npos;
}

IInternetProtocol* NewFileProtocol() { return new FileProtocol; }

}  // namespace tomelo::net
