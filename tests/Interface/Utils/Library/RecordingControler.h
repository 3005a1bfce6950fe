// A book controller that records what it is asked, registered in place of the library's for a test.
#pragma once
#include <string>
#include <vector>

#include "Control/TLControl.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TModelPtr.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComText.h"

namespace tlgui::test {

// What the dialog asked of the book controllers it made; Add answers from `results`, a success adding
// a page of the address to `chapter`.
struct Recording {
  std::vector<std::string> calls;
  std::vector<HRESULT> results;
  // Not owned. While it is null, a successful Add still makes a page but puts it in no chapter.
  TChapterModel* chapter = nullptr;
  TModelPtr<TPageModel> added;
  std::vector<LONG_PTR> executed;  // the argument of each Execute
};
// Set by registerRecordingControler and null again after the revoke. The controller's methods use
// it without a check, so a controller may be called only between the two.
inline Recording* gRecording = nullptr;

class RecordingControler final : public IBookControler {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != __uuidof(IBookControler)) return E_NOINTERFACE;
    *ppv = static_cast<IBookControler*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP StartListening() override { return S_OK; }
  STDMETHODIMP Execute(LONG command, LONG param, VARIANT arg) override {
    LONG_PTR handle = 0;
    tlcontrol::pointerOfVariant(arg, handle);
    // The test for a nonzero handle keeps an Execute without a page from counting as "added" while
    // no page has been added yet.
    const bool isAdded = handle && handle == tlcontrol::modelHandle(static_cast<TPageModel*>(gRecording->added));
    gRecording->calls.push_back("execute " + std::to_string(command) + " " + std::to_string(param) +
                                (isAdded ? " added" : " other"));
    gRecording->executed.push_back(handle);
    return S_OK;
  }
  STDMETHODIMP Add(VARIANT item, LONG position, LONG_PTR* page) override {
    // Recorded before the result is drawn, so refused attempts appear in the list too. The item
    // must hold a BSTR, since its type is not looked at.
    gRecording->calls.push_back("add " + tomelo::com::toUtf8(item.bstrVal) + " " + std::to_string(position));
    *page = 0;
    const HRESULT hr = nextResult();
    if (FAILED(hr)) return hr;
    TModelPtr<TPageModel> made;
    TMetaManager::createModelInstance(T_PAGE_MODEL_NAME, &made, true);
    if (gRecording->chapter) gRecording->chapter->addPage(made, true);
    gRecording->added = made;
    // This extra reference goes to the caller together with the handle; the one held by `made`
    // ends with this method, and `added` keeps its own.
    made->addRef();
    *page = tlcontrol::modelHandle(static_cast<TPageModel*>(made));
    return S_OK;
  }
  STDMETHODIMP Copy(VARIANT, LONG, LONG_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Move(VARIANT, LONG) override { return E_NOTIMPL; }
  // Records "remove <title>"; answers from `results` like Add.
  STDMETHODIMP Remove(VARIANT item) override {
    LONG_PTR handle = 0;
    tlcontrol::pointerOfVariant(item, handle);
    auto* page = reinterpret_cast<TPageModel*>(handle);
    gRecording->calls.push_back("remove " + std::string(page ? static_cast<LPCSTR>(page->getTitle()) : ""));
    const HRESULT hr = nextResult();
    return hr;
  }
  STDMETHODIMP SetBook(LONG_PTR) override { return S_OK; }
  STDMETHODIMP GetBook(LONG_PTR*) override { return E_NOTIMPL; }

 private:
  // Add and Remove draw from the same queue, one result a call. With {E_FAIL, S_OK} the first call
  // fails and the second succeeds; from the third on the queue is empty and the answer stays S_OK.
  static HRESULT nextResult() {
    if (gRecording->results.empty()) return S_OK;
    const HRESULT hr = gRecording->results.front();
    gRecording->results.erase(gRecording->results.begin());
    return hr;
  }
  ULONG refs_ = 1;
};

// A new controller starts with one reference. A successful QueryInterface makes it two and Release
// brings it back to the caller's one; when the interface is refused, the same Release deletes the
// object.
inline HRESULT makeRecordingControler(REFIID riid, void** ppv) {
  auto* made = new RecordingControler;
  const HRESULT hr = made->QueryInterface(riid, ppv);
  made->Release();
  return hr;
}

// The class object that answers CLSID_TBookControler until revoked; its cookie.
inline DWORD registerRecordingControler(Recording* recording) {
  gRecording = recording;
  // Static because COM keeps the pointer after this function returns; later registrations use the
  // same factory, and only `gRecording` changes.
  static tomelo::com::BuiltinClassFactory factory(&makeRecordingControler);
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(CLSID_TBookControler, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  return cookie;
}

// The class object goes first, so no new controller can be made while the recording is taken away.
// Releasing `added` here drops the page while the session's library still runs, as the fixture's
// destructor comes before its base's.
inline void revokeRecordingControler(DWORD cookie) {
  CoRevokeClassObject(cookie);
  if (gRecording) gRecording->added.Release();
  gRecording = nullptr;
}

}  // namespace tlgui::test
