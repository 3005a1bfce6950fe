// An IStream over a growing memory buffer (CreateStreamOnHGlobal).
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Com/Storage.h"

namespace {

// The bytes are shared by a stream and its clones; each has its own position.
struct Buffer {
  // Held while the bytes are used, and also while a stream reads or moves its own position.
  std::mutex lock;
  std::vector<unsigned char> bytes;
};

// Each stream holds a share of the Buffer, so the bytes last until the last stream or clone is
// released. What one writes or resizes, the others see at once.
class MemoryStream final : public IStream {
 public:
  explicit MemoryStream(std::shared_ptr<Buffer> buffer, uint64_t position = 0)
      : buffer_(std::move(buffer)), position_(position) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(buffer_->lock);
    uint64_t size = buffer_->bytes.size();
    // A position at or past the end reads nothing; testing it first keeps the unsigned subtraction
    // from wrapping. With 10 bytes, position 8 and cb 5, n is 2.
    ULONG n = position_ >= size ? 0 : ULONG(std::min<uint64_t>(cb, size - position_));
    if (n) memcpy(pv, buffer_->bytes.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    // A short or empty read is still S_OK; the caller recognises the end by the count in *read.
    return S_OK;
  }

  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(buffer_->lock);
    // Cleared first, so that a failed write reports 0 bytes.
    if (written) *written = 0;
    // An empty write does not grow the buffer, even with the position past the end.
    if (cb == 0) return S_OK;
    uint64_t end = position_ + cb;
    try {
      // Grows but never shrinks, so overwriting in the middle keeps the tail. A gap is filled with
      // zeros: with 4 bytes and position 10, writing 2 gives 12 bytes, of which 4 to 9 are zero.
      if (end > buffer_->bytes.size()) buffer_->bytes.resize(size_t(end));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    memcpy(buffer_->bytes.data() + position_, pv, cb);
    position_ = end;
    if (written) *written = cb;
    return S_OK;
  }

  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard<std::mutex> g(buffer_->lock);
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = int64_t(position_); break;
      case STREAM_SEEK_END: base = int64_t(buffer_->bytes.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    int64_t target;
    // A target past the end is allowed, one before the start is not. With 10 bytes, END and -3
    // give 7; CUR at 2 with -3 gives -1 and is refused, leaving the position alone.
    if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = uint64_t(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    std::lock_guard<std::mutex> g(buffer_->lock);
    try {
      // No position moves. After a cut, a stream may stand past the end, where Read gives 0 bytes
      // and Write fills the gap with zeros.
      buffer_->bytes.resize(size_t(size.QuadPart));
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  // Works through Read and Write and takes no lock of its own: the mutex is not recursive, and the
  // target may be a clone that shares this buffer.
  STDMETHODIMP CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* readOut, ULARGE_INTEGER* writtenOut) override {
    if (!to) return STG_E_INVALIDPOINTER;
    uint64_t total = 0, totalWritten = 0;
    unsigned char chunk[8192];
    HRESULT hr = S_OK;
    while (total < cb.QuadPart) {
      ULONG got = 0, put = 0;
      // Asking for 20000 bytes reads 8192, 8192 and 3616.
      Read(chunk, ULONG(std::min<uint64_t>(sizeof chunk, cb.QuadPart - total)), &got);
      // The source ended before cb bytes; that is not an error, and the counts tell how much was
      // copied.
      if (got == 0) break;
      total += got;
      hr = to->Write(chunk, got, &put);
      // Added before the result is tested, so bytes taken by a failing write are counted too.
      totalWritten += put;
      if (FAILED(hr)) break;
    }
    if (readOut) readOut->QuadPart = total;
    if (writtenOut) writtenOut->QuadPart = totalWritten;
    return hr;
  }

  // Writes go straight into the shared bytes, so Commit has nothing to flush and Revert restores
  // nothing.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(buffer_->lock);
    // Zeroing also leaves the name null whatever flag was passed, so the caller has no name to
    // free.
    memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = buffer_->bytes.size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  STDMETHODIMP Clone(IStream** clone) override {
    if (!clone) return STG_E_INVALIDPOINTER;
    // Keeps the position steady while it is copied; from then on the clone moves by itself.
    std::lock_guard<std::mutex> g(buffer_->lock);
    *clone = new MemoryStream(buffer_, position_);
    return S_OK;
  }

 private:
  ~MemoryStream() = default;

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<Buffer> buffer_;
  uint64_t position_;
};

}  // namespace

extern "C" {

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  // Only a null handle is accepted: the stream starts with an empty buffer of its own.
  if (hGlobal) return E_INVALIDARG;
  *stream = new MemoryStream(std::make_shared<Buffer>());
  return S_OK;
}

}  // extern "C"
