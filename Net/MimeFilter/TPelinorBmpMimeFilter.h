// The picture filter: bitmaps, TIFF, metafiles, Photoshop, Targa, PICT and MacPaint pictures become a GIF.
#pragma once
#include "Net/MimeFilter/TMimeFilterProtocol.h"
#include "Net/TLPFilter.h"
#include "Platform/Com/AtlCom.h"

// One COM object that faces both ways: the consumer uses it as a protocol, while the incoming
// protocol reports to it as its sink and may ask it for bind information. The interface methods
// hand their arguments to m_machine, or to a static function of its class, and return the answer
// unchanged. A run begins with Start, goes on through ReportData until the document has been
// converted, and then Read delivers the result.
class TPelinorBmpMimeFilter : public CComObjectRoot,
                              public CComCoClass<TPelinorBmpMimeFilter, &CLSID_TPelinorBmpMimeFilter>,
                              public IInternetProtocol,
                              public IInternetProtocolSink,
                              public IInternetBindInfo {
 public:
  // The machine is given the getter of the picture engine rather than an engine, so the engine is
  // looked up at each Start and again at conversion, not when this object is made.
  TPelinorBmpMimeFilter();
  DECLARE_REGISTRY(TPelinorBmpMimeFilter, "Tomelo.Net.MimeFilter.bmp.1", "Tomelo.Net.MimeFilter.bmp", 0, THREADFLAGS_BOTH)
  BEGIN_COM_MAP(TPelinorBmpMimeFilter)
    COM_INTERFACE_ENTRY_IID(IID_IInternet, IInternetProtocol)
    COM_INTERFACE_ENTRY_IID(IID_IInternetProtocolRoot, IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocol)
    COM_INTERFACE_ENTRY(IInternetProtocolSink)
    COM_INTERFACE_ENTRY(IInternetBindInfo)
  END_COM_MAP()

  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD flags, HANDLE_PTR reserved) override {
    return m_machine.Start(url, sink, info, flags, reserved);
  }
  STDMETHODIMP Continue(PROTOCOLDATA* data) override { return m_machine.Continue(data); }
  STDMETHODIMP Abort(HRESULT reason, DWORD options) override { return m_machine.Abort(reason, options); }
  STDMETHODIMP Terminate(DWORD options) override { return m_machine.Terminate(options); }
  STDMETHODIMP Suspend() override { return m_machine.Suspend(); }
  STDMETHODIMP Resume() override { return m_machine.Resume(); }
  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override { return m_machine.Read(buffer, size, read); }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return m_machine.Seek(move, origin, position);
  }
  STDMETHODIMP LockRequest(DWORD options) override { return m_machine.LockRequest(options); }
  STDMETHODIMP UnlockRequest() override { return m_machine.UnlockRequest(); }
  STDMETHODIMP Switch(PROTOCOLDATA* data) override { return m_machine.Switch(data); }
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override { return m_machine.ReportProgress(status, text); }
  STDMETHODIMP ReportData(DWORD flags, ULONG progress, ULONG progressMax) override {
    return m_machine.ReportData(flags, progress, progressMax);
  }
  STDMETHODIMP ReportResult(HRESULT result, DWORD error, LPCWSTR text) override {
    return m_machine.ReportResult(result, error, text);
  }
  // Static in the machine, since the answer depends on no state: the flags ask for a silent
  // binding and the info record is left untouched.
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override { return TMimeFilterProtocol::GetBindInfo(flags, info); }
  STDMETHODIMP GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched) override {
    return TMimeFilterProtocol::GetBindString(type, strings, count, fetched);
  }

 private:
  // Held by value, so it is destroyed with the COM object, and its destructor closes the open
  // files and releases the references Start took.
  TMimeFilterProtocol m_machine;
};
