// TPageletControlSite: the site of a pagelet in its container: the host's sink of the pagelet's reports and the filter of the keys it gives back.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Interface/System/Pagelet/IPageletControl.h"
#include "Interface/Utils/TOleControlSite.h"

class TPageletContainerView;

class TLGUI_API TPageletControlSite : public TOleControlSite {
  DECLARE_INTERFACE_MAP()
 public:
  explicit TPageletControlSite(COleControlContainer* container);

  // A key the pagelet did not use: a reserved accelerator goes to the main window; another key message
  // is translated into its characters.
  STDMETHODIMP TranslateAccelerator(LPMSG msg, DWORD modifiers) override;

  // The container window the site belongs to, found at first use; null outside a pagelet container.
  TPageletContainerView* getContainer();

  class XPageletSink : public IPageletSink {
   public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(get_Context)(IDispatch** context) override;
    STDMETHOD(put_Status)(BSTR status) override;
    STDMETHOD(CreateLoadTab)(IUnknown* loadControl) override;
    STDMETHOD(ReportProgress)(LONG size, LONG total) override;
    STDMETHOD(ReportResult)(HRESULT result) override;
    STDMETHOD(SetDestroyCallback)(IPageletDestroyCallback* callback) override;
  } m_xPageletSink;

 private:
  TPageletContainerView* m_pContainer = nullptr;
};
