// The creatable document: loads from a file and from a URL moniker, told through the property sinks, and nothing
// of the file runs.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ShellLink.h"
#include "Platform/Win32/Threads.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Html/HtmlDocument.h"
#include "Platform/Html/WebBrowser.h"
#include "Platform/Net/UrlMoniker.h"

namespace {

// A property sink writing down the ready states it is told of.
class Sink final : public IPropertyNotifySink {
 public:
  explicit Sink(IHTMLDocument2* document) : document_(document) {}
  // Hands out the sink without counting, which fits the fixed counts below. An unknown interface
  // nulls the out pointer before failing.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown && riid != IID_IPropertyNotifySink) return (*ppv = nullptr, E_NOINTERFACE);
    *ppv = static_cast<IPropertyNotifySink*>(this);
    return S_OK;
  }
  // Fixed counts, because the sink lives on the test's stack and must not be deleted by a Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Reads the ready state back from the document at the moment of the call. A change of another
  // property, or a value that is no long, is noted as -1, so it would spoil the expected list
  // instead of passing unseen.
  STDMETHODIMP OnChanged(DISPID id) override {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant state;
    document_->Invoke(DISPID_READYSTATE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &state, nullptr, nullptr);
    states.push_back(id == DISPID_READYSTATE && state.vt == VT_I4 ? state.lVal : -1);
    return S_OK;
  }
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }
  std::vector<long> states;

 private:
  // Not counted. The sink is declared after the document's smart pointer and so is destroyed
  // before it.
  IHTMLDocument2* document_;
};

// Failure, a missing body and null text all give an empty string, so a comparison with real text
// fails cleanly.
std::string bodyText(IHTMLDocument2* document) {
  CComPtr<IHTMLElement> body;
  CComBSTR text;
  if (FAILED(document->get_body(&body)) || !body || FAILED(body->get_innerText(&text)) || !text) return {};
  return tomelo::com::toUtf8(std::u16string_view(text, SysStringLen(text)));
}

TEST(HtmlDocument, LoadsAFileOrAMonikerLaterAndTellsTheSinksOfEachReadyState) {
  CoInitializeEx(nullptr, 0);
  // The process id keeps runs at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("html-document-" + std::to_string(::getpid()) + ".html");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is loaded. The script would change the title if it ran.
  std::ofstream(path) << "<TITLE>Kept</TITLE><SCRIPT>document.title='ran'</SCRIPT><P>Hello <A HREF='x.html'>there</A>";
  for (const bool moniker : {false, true}) {
    SCOPED_TRACE(moniker);
    CComPtr<IHTMLDocument2> document;
    ASSERT_EQ(CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IHTMLDocument2,
                               reinterpret_cast<void**>(&document)),
              S_OK);
    Sink sink(document);
    CComQIPtr<IConnectionPointContainer> container(document);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
    DWORD cookie = 0;
    // The sink is registered before Load, because the loading state is told during that call.
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    const std::u16string wide = tomelo::com::toUtf16(path.string());
    if (moniker) {
      CComPtr<IMoniker> name;
      CComPtr<IBindCtx> context;
      ASSERT_EQ(CreateURLMoniker(nullptr, (u"file://" + wide).c_str(), &name), S_OK);
      ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
      CComQIPtr<IPersistMoniker> persist(document);
      // The moniker load answers that it is pending where the file load answers S_OK, yet both
      // finish later, through the message loop.
      EXPECT_EQ(persist->Load(FALSE, name, context, STGM_READ), E_PENDING);
    } else {
      CComQIPtr<IPersistFile> persist(document);
      EXPECT_EQ(persist->Load(wide.c_str(), STGM_READ), S_OK);
    }
    EXPECT_EQ(sink.states, std::vector<long>{1}) << "loading, and nothing more before the loop runs";
    MSG msg;
    const DWORD start = GetTickCount();
    // The tick difference is unsigned, so it holds across a wrap of the counter. Five seconds
    // without a second state ends the wait and lets the checks below fail.
    while (sink.states.size() < 2 && GetTickCount() - start < 5000) {
      if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      else Sleep(1);
    }
    // State 1 is loading and 4 is complete; the states between are not told.
    EXPECT_EQ(sink.states, (std::vector<long>{1, 4}));
    EXPECT_EQ(bodyText(document), "Hello there");
    CComBSTR title;
    document->get_title(&title);
    EXPECT_EQ(tomelo::com::toUtf8(std::u16string_view(title, SysStringLen(title))), "Kept") << "no script runs";
    // The connection must go before the sink leaves the scope.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
  }
  std::filesystem::remove(path);

  CComPtr<IHTMLDocument2> empty;
  ASSERT_EQ(CoCreateInstance(CLSID_HTMLDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IHTMLDocument2,
                             reinterpret_cast<void**>(&empty)),
            S_OK);
  CComQIPtr<IPersistFile> persist(empty);
  // The file was removed above, so the same path now tests the missing file.
  EXPECT_EQ(persist->Load(tomelo::com::toUtf16(path.string()).c_str(), STGM_READ), STG_E_FILENOTFOUND);
  // Both pointers are let go by hand, since their destructors would run after CoUninitialize.
  persist.Release();
  empty.Release();
  CoUninitialize();
}

}  // namespace
