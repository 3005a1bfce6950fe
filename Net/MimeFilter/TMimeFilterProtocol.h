// The protocol machinery of the document and picture filters: the document collected from the incoming
// protocol, converted by the filter's engine, stored in the "Filter" cache and handed to the consumer.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Net/Protocol.h"

class TExportEngine;
struct IPelinorCacheEntry;

class TMimeFilterProtocol {
 public:
  // `engine` gives the module's engine of the filter; with `holdReferences` Start references the incoming
  // protocol, the outgoing sink and the bind information until the object goes.
  TMimeFilterProtocol(TExportEngine* (*engine)(), bool holdReferences);
  ~TMimeFilterProtocol();
  TMimeFilterProtocol(const TMimeFilterProtocol&) = delete;
  TMimeFilterProtocol& operator=(const TMimeFilterProtocol&) = delete;

  // Protocol face.
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags, HANDLE_PTR reserved);
  HRESULT Continue(PROTOCOLDATA* data);
  HRESULT Abort(HRESULT reason, DWORD options);
  HRESULT Terminate(DWORD options);
  HRESULT Suspend();
  HRESULT Resume();
  HRESULT Read(void* buffer, ULONG size, ULONG* read);
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position);
  HRESULT LockRequest(DWORD options);
  HRESULT UnlockRequest();
  // Sink face.
  HRESULT Switch(PROTOCOLDATA* data);
  HRESULT ReportProgress(ULONG status, LPCWSTR text);
  HRESULT ReportData(DWORD flags, ULONG progress, ULONG progressMax);
  HRESULT ReportResult(HRESULT result, DWORD error, LPCWSTR text);
  // Bind-information face: silent, no user interface, no strings.
  static HRESULT GetBindInfo(DWORD* flags, BINDINFO* info);
  static HRESULT GetBindString(ULONG type, LPOLESTR* strings, ULONG count, ULONG* fetched);

  // Writes the conversion-error page to `path` (the packs' page in the main program, else the module's own);
  // the path, or empty when nothing could be written.
  static CString writeErrorPage(const CString& path);
  // Asks the bind information for its record (the answer is not used), as every filter's Start does.
  static void askBindInfo(IInternetBindInfo* info);
  // The URL the binding gives its layers, or empty.
  static CString bindUrl(IInternetBindInfo* info);

 private:
  void prepareSource();
  bool appendToStaging(const char* bytes, ULONG count);
  void closeStaging();
  void closeOutput();
  HRESULT convertAndReport();
  void forget();

  TExportEngine* (*m_engine)();
  bool m_holdReferences;
  bool m_active = false;
  IInternetProtocol* m_incoming = nullptr;
  IInternetProtocolSink* m_sink = nullptr;
  IInternetBindInfo* m_bindInfo = nullptr;
  bool m_localSource = false;
  CString m_sourcePath;
  int m_staging = -1;
  bool m_allDataRead = false;
  CString m_outputPath;
  bool m_outputIsOwnTemporary = false;  // an error page of ours, deleted at Terminate
  IPelinorCacheEntry* m_cacheEntry = nullptr;
  bool m_resultReady = false;
  bool m_endOfOutput = false;
  int m_output = -1;
};

// The length of a file, or -1 when it cannot be opened.
long long filterFileLength(const CString& path);
