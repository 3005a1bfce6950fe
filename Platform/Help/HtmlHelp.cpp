// HtmlHelp: the help topic call, the record of calls, compiled help files through chmlib and the "its:" protocol that serves their pages.
#include "Platform/Help/HtmlHelp.h"

#include <chm_lib.h>

#include <strings.h>

#include <algorithm>
#include <mutex>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/MimeSniff.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Net/Session.h"
#include "Platform/Win32/HeadlessUi.h"

namespace tomelo::help {

namespace {

// Guards the record of calls. Readers get a copy, so they need no lock afterwards.
std::mutex& callsLock() {
  static std::mutex lock;
  return lock;
}
std::vector<HelpCall>& calls() {
  static std::vector<HelpCall> recorded;
  return recorded;
}

// Called by chmlib for each object; the context is the vector that ChmFile::objects passes.
int collect(::chmFile*, struct chmUnitInfo* info, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(info->path);
  return CHM_ENUMERATOR_CONTINUE;
}

// "<file>::/<page>" of an its: URL.
bool splitUrl(const std::u16string& url, std::string& file, std::string& page) {
  std::string text = com::toUtf8(url);
  // The scheme is matched in any case. "its:guide.chm::/intro.htm" gives the file "guide.chm" and
  // the page "intro.htm"; a URL that lacks either is refused.
  if (text.size() < 4 || strncasecmp(text.c_str(), "its:", 4) != 0) return false;
  HelpTopic topic = SplitTopic(text.substr(4));
  if (topic.file.empty() || topic.page.empty()) return false;
  file = topic.file;
  page = topic.page;
  return true;
}

// Pages of a help file, read whole at Start.
class HelpProtocol : public net::NetObject<IInternetProtocol> {
 public:
  // Everything happens within this call: the page is read whole, then the sink hears of the type,
  // the data and the result, in that order. Read afterwards hands out the bytes kept in data_.
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD grfPI, HANDLE_PTR) override {
    if (!url) return E_INVALIDARG;
    std::string file, page;
    const bool mine = splitUrl(url, file, page);
    // Here the caller asks only whether the URL can be handled, so the answer comes before the
    // sink is needed and no file is opened.
    if (grfPI & PI_PARSE_URL) return mine ? S_OK : S_FALSE;
    if (!sink) return E_INVALIDARG;
    ChmFile help(file);
    // Objects in a help file have paths that start with a slash, which SplitTopic removed. For a
    // URL that was refused the file name is empty, and ChmFile opens nothing.
    if (!mine || !help.isOpen() || !help.read("/" + page, data_)) {
      sink->ReportResult(INET_E_RESOURCE_NOT_FOUND, ERROR_FILE_NOT_FOUND, nullptr);
      return INET_E_RESOURCE_NOT_FOUND;
    }
    const std::string type = net::SniffMimeType(data_, true, com::toUtf8(url), "");
    const std::u16string wideType = com::toUtf16(type);
    sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, wideType.c_str());
    const ULONG size = ULONG(std::min<size_t>(data_.size(), 0xFFFFFFFFu));
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size);
    sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
  STDMETHODIMP Terminate(DWORD) override { return S_OK; }
  STDMETHODIMP Suspend() override { return S_OK; }
  STDMETHODIMP Resume() override { return S_OK; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer) return E_POINTER;
    // The count is capped at what is left, so offset_ never passes the end and the subtraction
    // cannot wrap. Ten bytes read with a buffer of eight come as 8, then 2, then S_FALSE.
    const size_t n = std::min<size_t>(size, data_.size() - offset_);
    std::copy_n(data_.data() + offset_, n, static_cast<char*>(buffer));
    offset_ += n;
    if (read) *read = ULONG(n);
    // S_FALSE marks the end of the data. A request for zero bytes is no sign of the end and gets
    // S_OK.
    return n == 0 && size ? S_FALSE : S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }

 protected:
  void* queryMore(REFIID riid) override {
    return riid == IID_IInternetProtocolRoot ? static_cast<IInternetProtocolRoot*>(this) : nullptr;
  }

 private:
  ~HelpProtocol() override = default;
  std::string data_;
  size_t offset_ = 0;
};

HRESULT newHelpProtocol(REFIID riid, void** ppv) {
  IInternetProtocol* protocol = new HelpProtocol;
  HRESULT hr = protocol->QueryInterface(riid, ppv);
  // Gives up the reference held since creation. The caller's reference from QueryInterface keeps
  // the object alive; if that failed, the object goes away here.
  protocol->Release();
  return hr;
}

// {7E00A4C7-CA0B-11D1-829E-0060979B3BF2}: the class of the its: handler in the process's namespace.
TOMELO_GUID(CLSID_HelpProtocol, "7E00A4C7-CA0B-11D1-829E-0060979B3BF2");

}  // namespace

std::vector<HelpCall> RecordedHelpCalls() {
  std::lock_guard<std::mutex> guard(callsLock());
  return calls();
}

void ClearRecordedHelpCalls() {
  std::lock_guard<std::mutex> guard(callsLock());
  calls().clear();
}

// Splits "guide.chm::/intro.htm>main" into the file "guide.chm", the page "intro.htm" and the
// window "main". Parts that are absent stay empty.
HelpTopic SplitTopic(const std::string& text) {
  HelpTopic topic;
  std::string rest = text;
  // The window name is cut off first, from the last '>', so that it does not end up in the page.
  const size_t window = rest.rfind('>');
  if (window != std::string::npos) {
    topic.window = rest.substr(window + 1);
    rest = rest.substr(0, window);
  }
  const size_t separator = rest.find("::");
  // Without a separator the length is npos, and the whole text is the file.
  topic.file = rest.substr(0, separator);
  if (separator != std::string::npos) {
    topic.page = rest.substr(separator + 2);
    while (!topic.page.empty() && topic.page[0] == '/') topic.page.erase(0, 1);
  }
  return topic;
}

std::string TopicUrl(const std::string& file, const std::string& page) { return "its:" + file + "::/" + page; }

ChmFile::ChmFile(const std::string& path) : handle_(path.empty() ? nullptr : chm_open(path.c_str())) {}

ChmFile::~ChmFile() {
  if (handle_) chm_close(handle_);
}

// Returns false with an empty result when the object is missing, too large or cannot be read in
// full. An object of length zero is a success, so callers must test the result and not the text.
bool ChmFile::read(const std::string& object, std::string& out) const {
  out.clear();
  if (!handle_) return false;
  chmUnitInfo unit{};
  if (chm_resolve_object(handle_, object.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return false;
  // A length beyond what a help page can be is a damaged file, not something to allocate.
  constexpr LONGUINT64 kLargest = 64u << 20;
  if (unit.length > kLargest) return false;
  out.resize(size_t(unit.length));
  if (unit.length == 0) return true;
  const LONGINT64 got = chm_retrieve_object(handle_, &unit, reinterpret_cast<unsigned char*>(out.data()), 0,
                                            LONGINT64(unit.length));
  if (got != LONGINT64(unit.length)) {
    out.clear();
    return false;
  }
  return true;
}

std::vector<std::string> ChmFile::objects() const {
  std::vector<std::string> paths;
  if (handle_) chm_enumerate(handle_, CHM_ENUMERATE_ALL, &collect, &paths);
  return paths;
}

std::string ChmFile::defaultTopic() const {
  // The system object: a 4-byte version, then records of a 16-bit code, a 16-bit length and that many bytes;
  // code 2 holds the default topic, ended by a zero.
  std::string system;
  if (read("/#SYSTEM", system)) {
    size_t at = 4;
    // A record header takes four bytes, so the loop ends when fewer are left.
    while (at + 4 <= system.size()) {
      // The numbers are stored low byte first. The casts keep bytes from 0x80 up from turning
      // negative: 02 00 0A 00 is code 2 with length 10.
      const unsigned code = uint8_t(system[at]) | uint8_t(system[at + 1]) << 8;
      const size_t length = uint8_t(system[at + 2]) | uint8_t(system[at + 3]) << 8;
      at += 4;
      // A record that claims more bytes than there are ends the search, and the fallback below is
      // used.
      if (at + length > system.size()) break;
      if (code == 2) {
        std::string topic = system.substr(at, length);
        topic = topic.substr(0, topic.find('\0'));
        while (!topic.empty() && topic[0] == '/') topic.erase(0, 1);
        if (!topic.empty()) return topic;
      }
      at += length;
    }
  }
  return "index.htm";
}

void RegisterHelpProtocol() {
  // The registration is tried once in the process, from whichever thread comes first. A failed
  // attempt is not repeated.
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, because the session is handed its address and uses it after this function has
    // returned.
    static com::BuiltinClassFactory factory(&newHelpProtocol);
    IInternetSession* session = nullptr;
    if (FAILED(CoInternetGetSession(0, &session, 0)) || !session) return;
    session->RegisterNameSpace(&factory, CLSID_HelpProtocol, u"its", 0, nullptr, 0);
    session->Release();
  });
}

}  // namespace tomelo::help

HWND HtmlHelp(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  using namespace tomelo::help;
  {
    std::lock_guard<std::mutex> guard(callsLock());
    // Recorded before any test, so calls that show nothing are in the record too. The lock ends
    // with this block and is not held while windows are created or destroyed.
    calls().push_back(HelpCall{caller, file ? file : "", command, data});
  }
  if (command == HH_CLOSE_ALL) {
    CloseHelpWindows();
    return nullptr;
  }
  if (command == HH_TP_HELP_WM_HELP) return ShowControlPopupHelp(caller, file, reinterpret_cast<const DWORD*>(data));
  if (command != HH_DISPLAY_TOPIC || !file || tomelo::headless::IsHeadless()) return nullptr;
  HelpTopic topic = SplitTopic(file);
  // Opened here to check the file and find its default topic. The page itself is read later by
  // HelpProtocol, which opens the file again.
  ChmFile help(topic.file);
  if (!help.isOpen()) return nullptr;
  // A file named alone opens on its default topic.
  if (topic.page.empty()) topic.page = help.defaultTopic();
  // The browser loads the page through the its: handler, so it has to be registered before the
  // window navigates.
  RegisterHelpProtocol();
  return ShowHelpWindow(TopicUrl(topic.file, topic.page), topic.window);
}
