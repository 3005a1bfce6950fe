// A host UI handler whose members answer "nothing done", so that a test overrides only those it watches.
#pragma once
#include "Platform/Html/WebBrowser.h"

namespace tomelo::test {

// IUnknown stays to the deriving class (some tests count references, some are sites of their own).
class DocHostUIHandlerStub : public IDocHostUIHandler {
 public:
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
    return S_FALSE;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(MSG*, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override { return *key = nullptr, S_FALSE; }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** r) override { return *r = nullptr, E_NOTIMPL; }
  STDMETHODIMP GetExternal(IDispatch** out) override { return *out = nullptr, S_FALSE; }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override { return *out = nullptr, S_FALSE; }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** r) override { return *r = nullptr, S_FALSE; }
};

}  // namespace tomelo::test
