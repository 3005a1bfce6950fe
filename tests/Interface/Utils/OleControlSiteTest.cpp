// The control site's three interface parts: found before the class library's, each method answered by its hook or by the class library.
#include <gtest/gtest.h>

#include "Interface/Utils/TOleControlSite.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/MfcWin/AfxWin.h"

namespace {

// A site that decides one hook otherwise, as the pagelet and browser sites do.
class KeySite : public TOleControlSite {
 public:
  using TOleControlSite::TOleControlSite;
  // The base class answers E_NOTIMPL here, so S_OK together with the counter proves that this
  // override was reached.
  STDMETHODIMP TranslateAccelerator(LPMSG, DWORD) override {
    ++keys;
    return S_OK;
  }
  int keys = 0;
};

struct OleControlSite : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr));
    container = new COleControlContainer(&host);
  }
  // A test's local site is destroyed before TearDown runs, so the container outlives the sites
  // built on it, and the host window outlives the container.
  void TearDown() override {
    delete container;
    host.DestroyWindow();
  }
  template <class I>
  CComPtr<I> query(IUnknown* from) {
    // The reference from QueryInterface belongs to the returned pointer and is dropped at the end
    // of the caller's statement. The checks compare addresses only, so the queries leave the
    // site's count as it was.
    CComPtr<I> out;
    EXPECT_EQ(from->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&out)), S_OK);
    return out;
  }
  CWnd host;
  COleControlContainer* container = nullptr;
};

}  // namespace

TEST_F(OleControlSite, ItsPartsAnswerBeforeTheClassLibrarysInterfacesAndCountWithTheSite) {
  TOleControlSite site(container);
  // What a control holds: the client site given at SetClientSite, the class library's own interface.
  IUnknown* given = static_cast<IOleClientSite*>(static_cast<COleControlSite*>(&site));
  EXPECT_EQ(query<IOleClientSite>(given).p, &site.m_xOleClientSite);
  EXPECT_EQ(query<IOleInPlaceSite>(given).p, &site.m_xOleInPlaceSite);
  // IOleWindow is the base of IOleInPlaceSite, so the in-place part has to answer for it as well.
  EXPECT_EQ(query<IOleWindow>(given).p, static_cast<IOleWindow*>(&site.m_xOleInPlaceSite));
  EXPECT_EQ(query<IOleControlSite>(given).p, &site.m_xOleControlSite);
  // The identity and the ambient properties stay the class library's.
  EXPECT_EQ(query<IUnknown>(&site.m_xOleControlSite).p, site.GetControllingUnknown());
  EXPECT_EQ(query<IDispatch>(&site.m_xOleInPlaceSite).p, static_cast<IDispatch*>(&site));
  // The parts share the site's count. If it stands at 1, this AddRef returns 2, the AddRef through
  // one part returns 3, and the Release through another returns 2 again; the last Release restores
  // 1.
  const ULONG before = site.AddRef();
  EXPECT_EQ(site.m_xOleControlSite.AddRef(), before + 1);
  EXPECT_EQ(site.m_xOleClientSite.Release(), before);
  site.Release();
}

TEST_F(OleControlSite, EachMethodAnswersAsItsHookOrTheClassLibrarySays) {
  TOleControlSite site(container);
  IOleClientSite* client = &site.m_xOleClientSite;
  IOleInPlaceSite* inPlace = &site.m_xOleInPlaceSite;
  IOleControlSite* control = &site.m_xOleControlSite;
  // These pointers start as a nonzero marker that is never dereferenced. Only then do the null
  // checks after the loop prove that the methods cleared their output even when they answered
  // E_NOTIMPL.
  IMoniker* moniker = reinterpret_cast<IMoniker*>(1);
  IOleContainer* holder = reinterpret_cast<IOleContainer*>(1);
  IDispatch* extended = reinterpret_cast<IDispatch*>(1);
  MSG msg{};
  HWND window = nullptr;
  // The calls are made once, from top to bottom, while the table is being built; the loop below
  // only compares the results. GetContainer is expected to answer exactly what the class library's
  // own method does.
  struct Case {
    const char* method;
    HRESULT got;
    HRESULT expected;
  } cases[] = {
      {"SaveObject", client->SaveObject(), E_NOTIMPL},
      {"GetMoniker", client->GetMoniker(0, 0, &moniker), E_NOTIMPL},
      {"GetContainer", client->GetContainer(&holder), site.COleControlSite::GetContainer(&holder)},
      {"ShowObject", client->ShowObject(), S_OK},
      {"OnShowWindow", client->OnShowWindow(TRUE), S_OK},
      {"RequestNewObjectLayout", client->RequestNewObjectLayout(), E_NOTIMPL},
      {"ContextSensitiveHelp", inPlace->ContextSensitiveHelp(TRUE), E_NOTIMPL},
      {"GetWindow", inPlace->GetWindow(&window), S_OK},
      {"CanInPlaceActivate", inPlace->CanInPlaceActivate(), S_OK},
      {"Scroll", inPlace->Scroll(SIZE{1, 1}), S_FALSE},
      {"ShowPropertyFrame", control->ShowPropertyFrame(), E_NOTIMPL},
      {"TranslateAccelerator", control->TranslateAccelerator(&msg, 0), E_NOTIMPL},
      {"LockInPlaceActive", control->LockInPlaceActive(TRUE), E_NOTIMPL},
      {"GetExtendedControl", control->GetExtendedControl(&extended), E_NOTIMPL},
      {"OnFocus", control->OnFocus(TRUE), S_OK},
      {"OnControlInfoChanged", control->OnControlInfoChanged(), S_OK},
      {"TransformCoords", control->TransformCoords(nullptr, nullptr, 0), E_NOTIMPL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.method;
  EXPECT_EQ(moniker, nullptr);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(extended, nullptr);
  EXPECT_EQ(window, host.m_hWnd);
  // Kept out of the table because its return value is not enough: the class library's active flag
  // must be set as well.
  EXPECT_EQ(inPlace->OnInPlaceActivate(), S_OK);
  EXPECT_TRUE(site.m_bInPlaceActive) << "the class library's state follows";
}

TEST_F(OleControlSite, ADerivedHookAnswersThroughThePartAndThroughTheInterfaceTheControlWasGiven) {
  KeySite site(container);
  MSG msg{};
  // The control can reach the hook in two ways: through the part found by a query, and through the
  // class library's interface it was given. Both must end in KeySite's override, which makes two
  // counted keys.
  CComPtr<IOleControlSite> part = query<IOleControlSite>(site.GetControllingUnknown());
  EXPECT_EQ(part->TranslateAccelerator(&msg, 0), S_OK);
  EXPECT_EQ(static_cast<IOleControlSite*>(static_cast<COleControlSite*>(&site))->TranslateAccelerator(&msg, 0), S_OK);
  EXPECT_EQ(site.keys, 2);
}
