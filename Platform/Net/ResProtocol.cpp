// The res: handler: the bytes of one resource of a module file, which is read and never loaded as code.
#include "Platform/Net/ResProtocol.h"

#include <cstring>
#include <string>

#include "Platform/Com/ComText.h"
#include "Platform/Net/MimeSniff.h"
#include "Platform/Net/NetObject.h"
#include "Platform/Net/Session.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
// Serves a res: URL by copying the named resource into memory during Start, which also reports its
// type, size and result to the sink before returning. Read and Seek then work on that copy through
// one shared offset, so the module is closed again before the sink hears of any data. A URL that
// doesn't split, a missing module and a missing resource share one failure path, which tells the
// sink and the caller the same code.
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#endif

namespace tomelo::net {

namespace {

class ResProtocol : public NetObject<IInternetProtocol> {
 public:
  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD grfPI, HANDLE_PTR) override {
    if (!url) return E_INVALIDARG;
    const std::string narrowUrl = com::toUtf8(url);
    win32::ResUrl parts;
    // Another scheme and a malformed res: URL are told apart below: the first is passed on to the
    // default handler, the second fails as a missing file.
    const bool mine = EqualsIgnoringCase(SchemeOfUrl(url), u"res") && win32::SplitResUrl(narrowUrl, parts);
    // A parse-only call just tests the URL, so it is answered before the sink is required and
    // nothing is loaded or reported.
    if (grfPI & PI_PARSE_URL) return mine ? S_OK : S_FALSE;
    if (!sink) return E_INVALIDARG;
    if (!EqualsIgnoringCase(SchemeOfUrl(url), u"res")) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    if (!mine) return fail(sink, ERROR_FILE_NOT_FOUND);
    HMODULE module = LoadLibraryEx(parts.module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return fail(sink, ERROR_FILE_NOT_FOUND);
    HRSRC found = FindResource(module, parts.name.c_str(), parts.type.c_str());
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // The copy must be made before FreeLibrary, because the locked pointer refers to memory of the
    // mapped module. Afterwards the pointer serves only as a found-or-not flag.
    if (bytes) data_.assign(static_cast<const char*>(bytes), SizeofResource(module, found));
    FreeLibrary(module);
    if (!bytes) return fail(sink, ERROR_RESOURCE_NAME_NOT_FOUND);
    const std::string type = SniffMimeType(data_, true, parts.name, TypeOfUrlExtension(parts.name));
    const std::u16string wideType = com::toUtf16(type.empty() ? std::string("text/html") : type);
    const ULONG size = ULONG(data_.size());
    sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, wideType.c_str());
    // One call carries the first, last and fully-available flags, since the data is already
    // complete; a sink may therefore call Read from inside it.
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size);
    sink->ReportResult(S_OK, 0, nullptr);
    return S_OK;
  }
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
  STDMETHODIMP Terminate(DWORD) override { return S_OK; }
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (at_ >= data_.size()) return S_FALSE;
    if (!buffer) return E_POINTER;
    // With 10 bytes held and a buffer of 4, successive reads give 4, 4 and 2 bytes, and the next
    // one returns S_FALSE.
    const size_t n = std::min<size_t>(size, data_.size() - at_);
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    if (read) *read = ULONG(n);
    return n == 0 && size ? S_FALSE : S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    const long long base = origin == 0 ? 0 : origin == 1 ? (long long)at_ : origin == 2 ? (long long)data_.size() : -1;
    if (base < 0) return E_INVALIDARG;
    const long long to = base + move.QuadPart;
    // Landing exactly on the end is allowed, and Read then returns S_FALSE. With 100 bytes, origin
    // 2 and a move of -10 give 90; a move of 1 fails and leaves the offset as it was.
    if (to < 0 || to > (long long)data_.size()) return E_FAIL;
    at_ = size_t(to);
    if (position) position->QuadPart = uint64_t(to);
    return S_OK;
  }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }

 protected:
  void* queryMore(REFIID riid) override {
    return riid == IID_IInternetProtocolRoot ? static_cast<IInternetProtocolRoot*>(this) : nullptr;
  }

 private:
  HRESULT fail(IInternetProtocolSink* sink, DWORD error) {
    sink->ReportResult(INET_E_RESOURCE_NOT_FOUND, error, nullptr);
    return INET_E_RESOURCE_NOT_FOUND;
  }

  std::string data_;
  size_t at_ = 0;
};

}  // namespace

IInternetProtocol* NewResProtocol() { return new ResProtocol; }

}  // namespace tomelo::net
