// A stand-in of the internal protocol's URL information for tests: it answers for the inner URL of "pelinor" URLs.
#pragma once
#include <atomic>
#include <string>

#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Net/UrlMon.h"

namespace tomelo::test {

// Answers questions about "pelinor" URLs by asking them of the URL inside. The object registers
// itself for the scheme on construction and unregisters on destruction, so it must outlive the
// calls that can reach it. CombineUrl and QueryInfo unwrap the inner URL with TPelinorUrlInfo and
// hand it to the CoInternet functions; ParseUrl and CompareUrl decline with INET_E_DEFAULT_ACTION.
class TestPelinorProtocol : public IInternetProtocolInfo {
 public:
  // Registered for "pelinor" while the object lives.
  TestPelinorProtocol() { tomelo::net::RegisterProtocolInfo(u"pelinor", this); }
  ~TestPelinorProtocol() { tomelo::net::UnregisterProtocolInfo(u"pelinor"); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown || riid == IID_IInternetProtocolInfo ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing: whoever declared the object owns it, and its own reference is
  // the initial 1.
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }

  STDMETHODIMP ParseUrl(LPCWSTR, PARSEACTION, DWORD, LPWSTR, DWORD, DWORD*, DWORD) override {
    return INET_E_DEFAULT_ACTION;
  }
  // The inner URLs combined, the base's prefix put back in front.
  STDMETHODIMP CombineUrl(LPCWSTR base, LPCWSTR relative, DWORD flags, LPWSTR result, DWORD chars, DWORD* length,
                          DWORD) override {
    // Must stay the same object down to build(), which puts back the prefix that parse() took off
    // the base.
    TPelinorUrlInfo info;
    CString inner = info.parse(CString(base));
    std::u16string wideInner = tomelo::com::toUtf16((LPCSTR)inner);
    DWORD innerLength = 0;
    // At least one unit, so that c_str() below reads a terminated string even when chars is 0.
    std::u16string buffer(chars ? chars : 1, u'\0');
    HRESULT hr = CoInternetCombineUrl(wideInner.c_str(), relative, flags, buffer.data(), chars, &innerLength, 0);
    if (hr == S_FALSE) *length = innerLength + DWORD(std::char_traits<char16_t>::length(base));  // enough for the prefix
    if (hr != S_OK) return hr;
    std::u16string out = tomelo::com::toUtf16((LPCSTR)info.build(CString(buffer.c_str())));
    // The terminator needs room too: a result of 20 units fits from chars = 21 on. The length
    // reported here counts the terminator, the one reported on success does not.
    if (chars <= out.size()) return *length = DWORD(out.size() + 1), S_FALSE;
    std::char_traits<char16_t>::copy(result, out.c_str(), out.size() + 1);
    *length = DWORD(out.size());
    return S_OK;
  }
  STDMETHODIMP CompareUrl(LPCWSTR, LPCWSTR, DWORD) override { return INET_E_DEFAULT_ACTION; }
  STDMETHODIMP QueryInfo(LPCWSTR url, QUERYOPTION option, DWORD flags, LPVOID buffer, DWORD bytes, DWORD* used,
                         DWORD) override {
    TPelinorUrlInfo info;
    std::u16string inner = tomelo::com::toUtf16((LPCSTR)info.parse(CString(url)));
    return CoInternetQueryInfo(inner.c_str(), option, flags, buffer, bytes, used, 0);
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace tomelo::test
