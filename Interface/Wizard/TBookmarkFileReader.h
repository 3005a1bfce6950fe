// TBookmarkFileReader: a browser's bookmark file read as folders and links, through a hidden HTML document.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Com/Dispatch.h"
#include "Platform/Com/OleControl.h"
#include "Platform/Html/MsHtml.h"
#include "Platform/Mfc/CString.h"

class TProgressHelper;
class TProgressOutputCallbackData;

// The caller's functions, each given the caller's context first; texts in UTF-8.
typedef void (*TBookmarkFolderBegins)(void* context, const char* title);
typedef void (*TBookmarkFolderEnds)(void* context);
typedef void (*TBookmarkLink)(void* context, const char* address, const char* text);

// A bookmark file is a page of nested definition lists: a folder is a DT holding an H3 title and a DL of its
// entries, a bookmark an A inside a DT. The top list gives no folder of its own; a title whose list is missing
// is taken by the next list (and dropped when that is the top list). Only links to documents (http, https, ftp,
// file) reach the caller. The reader is the document's client site; its ambient download control lets nothing
// of the file run or load. It runs on the calling thread, whose messages it dispatches while the file loads.
class TLGUI_API TBookmarkFileReader : public IPropertyNotifySink, public IOleClientSite, public IDispatch {
 public:
  TBookmarkFileReader();
  TBookmarkFileReader(const TBookmarkFileReader&) = delete;
  TBookmarkFileReader& operator=(const TBookmarkFileReader&) = delete;

  // Makes the document for the path or URL and advises the reader on it.
  HRESULT Open(const char* path);
  // Loads the document, waits for it and walks it. A load that has not ended within the time-out gives
  // HRESULT_FROM_WIN32(ERROR_TIMEOUT) and no call.
  HRESULT Read(void* context, TBookmarkFolderBegins folderBegins, TBookmarkFolderEnds folderEnds, TBookmarkLink link,
               TProgressOutputCallbackData* progress, TProgressHelper* helper, int phase);
  void Close();

  // How long Read waits for the document, in milliseconds (30 s unless set).
  static void SetLoadTimeout(DWORD milliseconds);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IPropertyNotifySink
  STDMETHODIMP OnChanged(DISPID id) override;
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }
  // IOleClientSite: nothing is offered.
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override { return E_NOTIMPL; }
  STDMETHODIMP OnShowWindow(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IDispatch: the site's ambient properties.
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override;

 private:
  ~TBookmarkFileReader();
  HRESULT Walk();
  HRESULT WalkList(IHTMLElement* list);
  HRESULT WalkEntry(IHTMLElement* entry);
  HRESULT WalkLink(IHTMLElement* anchor);
  void CountVisit();

  long m_cRef = 1;
  IHTMLDocument2* m_pDocument = nullptr;
  IConnectionPoint* m_pConnectionPoint = nullptr;
  DWORD m_dwCookie = 0;
  HRESULT m_hrAdvise = E_FAIL;
  CString m_strPath;
  int m_nScheme = -1;
  long m_nReadyState = 0;
  CString m_strPendingTitle;
  bool m_bTitlePending = false;
  int m_nDepth = 0;
  bool m_bWalked = false;

  void* m_pContext = nullptr;
  TBookmarkFolderBegins m_pFolderBegins = nullptr;
  TBookmarkFolderEnds m_pFolderEnds = nullptr;
  TBookmarkLink m_pLink = nullptr;
  TProgressOutputCallbackData* m_pProgress = nullptr;
  TProgressHelper* m_pHelper = nullptr;
  int m_nPhase = 0;
  int m_nLastPercent = -1;
  long m_nToVisit = 0;
  long m_nVisited = 0;
};
