// The document filter's three faces and its class object.
#include "Net/MimeFilter/TPelinorMimeFilter.h"

#include <new>

#include "Net/TLPFilter.h"

// Three COM faces inside one allocation pass their calls to one state machine, m_machine, so reads
// from the consumer and reports from the incoming protocol meet in the same state. The protocol
// and bind-information faces send IUnknown calls to m_controlling, which is the outer object under
// aggregation and the filter itself otherwise. The filter's own IUnknown, on its sink face, does
// the real counting. The factory makes a filter with a count of 0, and the first successful
// QueryInterface supplies the first reference.
STDMETHODIMP TPMimeFilterProtocolRoot::QueryInterface(REFIID riid, void** ppv) {
  return m_owner.m_controlling->QueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) TPMimeFilterProtocolRoot::AddRef() { return m_owner.m_controlling->AddRef(); }
STDMETHODIMP_(ULONG) TPMimeFilterProtocolRoot::Release() { return m_owner.m_controlling->Release(); }
STDMETHODIMP TPMimeFilterProtocolRoot::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* info,
                                             DWORD flags, HANDLE_PTR reserved) {
  return m_owner.m_machine.Start(url, sink, info, flags, reserved);
}
STDMETHODIMP TPMimeFilterProtocolRoot::Continue(PROTOCOLDATA* data) { return m_owner.m_machine.Continue(data); }
STDMETHODIMP TPMimeFilterProtocolRoot::Abort(HRESULT reason, DWORD options) { return m_owner.m_machine.Abort(reason, options); }
STDMETHODIMP TPMimeFilterProtocolRoot::Terminate(DWORD options) { return m_owner.m_machine.Terminate(options); }
STDMETHODIMP TPMimeFilterProtocolRoot::Suspend() { return m_owner.m_machine.Suspend(); }
STDMETHODIMP TPMimeFilterProtocolRoot::Resume() { return m_owner.m_machine.Resume(); }
STDMETHODIMP TPMimeFilterProtocolRoot::Read(void* buffer, ULONG size, ULONG* read) {
  return m_owner.m_machine.Read(buffer, size, read);
}
STDMETHODIMP TPMimeFilterProtocolRoot::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  return m_owner.m_machine.Seek(move, origin, position);
}
STDMETHODIMP TPMimeFilterProtocolRoot::LockRequest(DWORD options) { return m_owner.m_machine.LockRequest(options); }
STDMETHODIMP TPMimeFilterProtocolRoot::UnlockRequest() { return m_owner.m_machine.UnlockRequest(); }

STDMETHODIMP TPMimeFilterBindInfo::QueryInterface(REFIID riid, void** ppv) {
  return m_owner.m_controlling->QueryInterface(riid, ppv);
}
STDMETHODIMP_(ULONG) TPMimeFilterBindInfo::AddRef() { return m_owner.m_controlling->AddRef(); }
STDMETHODIMP_(ULONG) TPMimeFilterBindInfo::Release() { return m_owner.m_controlling->Release(); }
// Bind information comes from static functions of TMimeFilterProtocol and not from m_machine, so
// it is the same for every filter object.
STDMETHODIMP TPMimeFilterBindInfo::GetBindInfo(DWORD* flags, BINDINFO* info) {
  return TMimeFilterProtocol::GetBindInfo(flags, info);
}
STDMETHODIMP TPMimeFilterBindInfo::GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) {
  return TMimeFilterProtocol::GetBindString(type, strings, count, fetched);
}

// The outer object is kept without AddRef, as COM aggregation requires: it owns this filter, and a
// counted pointer back would form a cycle that never frees either.
TPelinorMimeFilter::TPelinorMimeFilter(IUnknown* outer)
    : m_controlling(outer ? outer : static_cast<IUnknown*>(this)), m_machine(&GetHTMLExportEngine, false) {
  LockFilterModule();
}

// Pairs with the lock taken in the constructor, so the module stays locked for as long as a filter
// exists.
TPelinorMimeFilter::~TPelinorMimeFilter() { UnlockFilterModule(); }

STDMETHODIMP TPelinorMimeFilter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown gets the same pointer on every query, because COM compares these pointers to decide
  // whether two interfaces belong to one object. The other two faces are separate member objects,
  // so their own addresses are handed out instead of a cast of this.
  if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink) *ppv = static_cast<IInternetProtocolSink*>(this);
  else if (riid == IID_IInternetProtocolRoot || riid == IID_IInternetProtocol) *ppv = static_cast<IInternetProtocol*>(&m_protocol);
  else if (riid == IID_IInternetBindInfo) *ppv = static_cast<IInternetBindInfo*>(&m_bindInfo);
  else return E_NOINTERFACE;
  // Through the face handed out: an inner face counts on the controlling object, as its Release does.
  static_cast<IUnknown*>(*ppv)->AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TPelinorMimeFilter::AddRef() { return ULONG(++m_refs); }

STDMETHODIMP_(ULONG) TPelinorMimeFilter::Release() {
  // The result is kept in a local because m_refs no longer exists after the delete. The atomic
  // decrement lets just one thread see 0.
  LONG n = --m_refs;
  if (n == 0) delete this;
  return ULONG(n);
}

// The reports of the incoming protocol arrive on this face and go to the machine that also serves
// Start and Read.
STDMETHODIMP TPelinorMimeFilter::Switch(PROTOCOLDATA* data) { return m_machine.Switch(data); }
STDMETHODIMP TPelinorMimeFilter::ReportProgress(ULONG status, LPCWSTR text) { return m_machine.ReportProgress(status, text); }
STDMETHODIMP TPelinorMimeFilter::ReportData(DWORD flags, ULONG progress, ULONG progressMax) {
  return m_machine.ReportData(flags, progress, progressMax);
}
STDMETHODIMP TPelinorMimeFilter::ReportResult(HRESULT result, DWORD error, LPCWSTR text) {
  return m_machine.ReportResult(result, error, text);
}

STDMETHODIMP TPelinorMimeFilterFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TPelinorMimeFilterFactory::AddRef() { return ULONG(++m_refs); }

STDMETHODIMP_(ULONG) TPelinorMimeFilterFactory::Release() {
  LONG n = --m_refs;
  if (n == 0) delete this;
  return ULONG(n);
}

STDMETHODIMP TPelinorMimeFilterFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object must ask for IUnknown, since that is the interface through which it controls
  // the inner object's lifetime; the protocol face would count on the outer object instead.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* filter = new (std::nothrow) TPelinorMimeFilter(outer);
  if (!filter) return E_OUTOFMEMORY;
  // Raises the count from 0 to 1 on success, which is the caller's reference.
  HRESULT hr = filter->QueryInterface(riid, ppv);
  if (FAILED(hr)) {
    // A failed query added no reference, so the count is still 0. Release would take it to -1 and
    // never reach the delete, hence the direct delete.
    delete filter;
    return hr;
  }
  return S_OK;
}

STDMETHODIMP TPelinorMimeFilterFactory::LockServer(BOOL lock) {
  // Uses the same pair of functions as the filter's constructor and destructor, so server locks
  // and living filters keep the module locked alike. Each TRUE call needs a matching FALSE call.
  if (lock) LockFilterModule();
  else UnlockFilterModule();
  return S_OK;
}
