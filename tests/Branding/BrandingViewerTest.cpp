// The branding viewer without a window: its registration, properties, banner choice, fit and click address.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/AtlCtl.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Registry.h"
#include "tests/Branding/BrandingSession.h"

namespace {

using tomelo::test::BrandingSession;
using tomelo::test::registryText;
using tomelo::test::utf8;

// Drives the viewer control without a window, creating it by class id once the base fixture has
// registered the module. The tests write properties and then check what other members make of
// them, such as the picture address, the click address and the fitted size. Property values stay
// on the viewer for the length of a test, so later steps often depend on earlier ones, while the
// next test starts with a new viewer.
class ViewerTest : public BrandingSession {
 protected:
  ViewerTest() {
    EXPECT_EQ(viewer.CoCreateInstance(CLSID_TBrandingViewer, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  }
  // Reads a text property through a member pointer, copies it to UTF-8 and frees the BSTR.
  // expected exists because get_Redirect answers S_FALSE when it delivers an address.
  std::string get(HRESULT (STDMETHODCALLTYPE ITBrandingViewer::*getter)(BSTR*), HRESULT expected = S_OK) {
    BSTR text = nullptr;
    EXPECT_EQ((viewer.p->*getter)(&text), expected);
    std::string out = text ? tomelo::com::toUtf8(text) : "<null>";
    SysFreeString(text);
    return out;
  }
  // As a member of the derived class it is released before the base destructor unregisters the
  // module and closes COM.
  CComPtr<ITBrandingViewer> viewer;
};

TEST_F(ViewerTest, RegistersAsAProgrammableControlInTheSafeCategories) {
  const std::string clsid = "CLSID\\{2ED77920-FE45-11D2-9802-00A024A7D467}";
  // "<no value>" means that the key exists without a default value. Programmable, Control and the
  // two category keys say what they have to say just by being there.
  struct Entry {
    std::string key;
    const char* value;
    std::string text;
  } entries[] = {
      {"Branding.TBrandingViewer.1\\CLSID", nullptr, "{2ED77920-FE45-11D2-9802-00A024A7D467}"},
      {"Branding.TBrandingViewer\\CurVer", nullptr, "Branding.TBrandingViewer.1"},
      {clsid, nullptr, "TBrandingViewer Class"},
      {clsid + "\\ProgID", nullptr, "Branding.TBrandingViewer.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "Branding.TBrandingViewer"},
      {clsid + "\\Programmable", nullptr, "<no value>"},
      {clsid + "\\Control", nullptr, "<no value>"},
      {clsid + "\\ToolboxBitmap32", nullptr, path_ + ", 101"},
      {clsid + "\\MiscStatus", nullptr, "0"},
      {clsid + "\\MiscStatus\\1", nullptr, "131473"},
      {clsid + "\\TypeLib", nullptr, "{2ED77911-FE45-11D2-9802-00A024A7D467}"},
      {clsid + "\\Version", nullptr, "1.0"},
      {clsid + "\\InprocServer32", nullptr, path_},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", nullptr, "<no value>"},
      {clsid + "\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", nullptr, "<no value>"},
  };
  for (const Entry& e : entries) EXPECT_EQ(registryText(e.key, e.value), e.text) << e.key;

  CComQIPtr<IOleObject> object(viewer);
  ASSERT_TRUE(object);
  DWORD status = 0;
  EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  // The live object must report the same bits as the registry holds under MiscStatus\1, where 1 is
  // the number of DVASPECT_CONTENT.
  EXPECT_EQ(status, 131473u);
  CComQIPtr<IObjectSafety> safety(viewer);
  ASSERT_TRUE(safety);
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, DWORD(INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA));
  for (REFIID riid : {IID_IViewObject, IID_IPersistStreamInit, IID_IProvideClassInfo2, IID_IOleInPlaceObject}) {
    CComPtr<IUnknown> part;
    EXPECT_EQ(viewer->QueryInterface(riid, reinterpret_cast<void**>(&part)), S_OK);
  }

  for (int i = 0; i < 2; ++i) EXPECT_EQ(tomelo::com::registerServerModule(path_, false), S_OK) << i;
  EXPECT_EQ(registryText(clsid), "<no key>");
  EXPECT_EQ(registryText("Branding.TBrandingViewer"), "<no key>");
}

// Every property read back through the dispatch interface after a write, by the library's ids.
TEST_F(ViewerTest, EachPropertyReadsBackWhatWasWrittenAndStartsAtItsDefault) {
  // written differs from initial in every row, so a put that changes nothing cannot pass.
  struct Case {
    DISPID id;
    CComVariant initial;
    CComVariant written;
  } cases[] = {
      {1, u"", u"ann"},  {2, u"", u"SKU-2"},  {3, u"", u"Partner3"},  {4, u"", u"reader"},
      {5, u"Tomelo-2.0FR", u"Other-1.0"},     {6, u"Tomelo", u"Part6"},
      {8, u"BookLogo", u"Shelf"},             {40, u"", u"page-7"},
      {11, 0L, 30L},     {15, u"", u"back.gif"}, {16, CComVariant(), u"#FF0000"},
      {17, 0L, 1L},      {21, -1L, 300L},        {22, 124L, 60L},
  };
  CComQIPtr<IDispatch> dispatch(viewer);
  for (const Case& c : cases) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant value;
    EXPECT_EQ(dispatch->Invoke(c.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK) << c.id;
    EXPECT_EQ(value, c.initial) << c.id;
    CComVariant written = c.written;
    // A property put passes its new value as a named argument with this reserved id, hence the two
    // counts of 1 below.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&written, &named, 1, 1};
    EXPECT_EQ(dispatch->Invoke(c.id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK) << c.id;
    // Invoke treats the result as output only, so a string left in the variant would leak.
    value.Clear();
    EXPECT_EQ(dispatch->Invoke(c.id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr), S_OK) << c.id;
    EXPECT_EQ(value, c.written) << c.id;
  }
  BSTR* null = nullptr;
  // The getters do not share one code for a null pointer: this one answers E_POINTER, the two
  // below E_INVALIDARG.
  EXPECT_EQ(viewer->get_BookAuthorSKU(null), E_POINTER);
  EXPECT_EQ(viewer->get_AlphaImage(null), E_INVALIDARG);
  EXPECT_EQ(viewer->get_AlphaColor(nullptr), E_INVALIDARG);
}

TEST_F(ViewerTest, ImageSourceStandsForTheModulePathAndReadsNoOtherFormat) {
  EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), "res://" + path_ + "/LOGO");
  // Both %s are replaced by the module path, while %n, %d and %x must survive as plain text.
  // Handing the address to a printf-style call would make it read arguments that were not passed.
  viewer->put_ImageSource(CComBSTR(u"res://%s/%n%d%x/%s"));
  EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), "res://" + path_ + "/%n%d%x/" + path_);
}

TEST_F(ViewerTest, BannersShowForTheBannerSourceOrWhileRotating) {
  viewer->put_ImageSource(CComBSTR(u"logo.gif"));
  viewer->put_Redirect(CComBSTR(u"http://logo.example/"));
  viewer->put_PageID(CComBSTR(u"logo-page"));
  // Rotation on without banners keeps no index: the picture address shows.
  viewer->put_Bannering(1);
  EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), "logo.gif");
  viewer->put_Bannering(0);

  viewer->AddBanner(CComBSTR(u"one.gif"), CComBSTR(u"http://one.example/"), CComBSTR(u"p1"));
  EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), "logo.gif") << "no index yet";
  // Adding a banner does not select it; turning rotation on does. The index then survives turning
  // rotation off, which the table below depends on.
  viewer->put_Bannering(1);
  EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), "one.gif") << "one banner: index 0";
  viewer->put_Bannering(0);
  // With index 0 selected, the banner shows if the click source is BookBanner or rotation is on.
  // The row with bookbanner and rotation 0 gives logo.gif, so the comparison respects case.
  struct Case {
    const char16_t* clickSource;
    long rotation;
    const char* shown;
  } cases[] = {
      {u"BookBanner", 0, "one.gif"}, {u"BookBanner", 1, "one.gif"}, {u"bookbanner", 0, "logo.gif"},
      {u"BookLogo", 0, "logo.gif"},  {u"BookLogo", 1, "one.gif"},   {u"", 0, "logo.gif"},
  };
  for (const Case& c : cases) {
    viewer->put_ClickSource(CComBSTR(c.clickSource));
    viewer->put_Bannering(c.rotation);
    EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), c.shown) << tomelo::com::toUtf8(c.clickSource) << c.rotation;
  }
  viewer->put_ClickSource(CComBSTR(u"BookBanner"));
  // The click address follows the picture shown, leading to the banner's own target and not to
  // logo.example.
  EXPECT_NE(get(&ITBrandingViewer::get_Redirect, S_FALSE).find("Redirect=http://one.example/"), std::string::npos);
  viewer->ResetBanners();
  EXPECT_EQ(get(&ITBrandingViewer::get_ImageSource), "logo.gif") << "no banners left";
}

TEST_F(ViewerTest, ADelayOfZeroOrLessBecomesTwelveSeconds) {
  for (long delay : {0L, -5L, 7L}) {
    viewer->put_BannerDelay(delay);
    long read = 0;
    viewer->get_BannerDelay(&read);
    EXPECT_EQ(read, delay > 0 ? delay : 12) << delay;
  }
}

TEST_F(ViewerTest, GoodSizeFitsTheBoxToThePicturesRatio) {
  // For a 100 by 200 picture in a 300 by 150 box, full height gives a width of 150 * 100 / 200 =
  // 75. A 100 by 300 picture in a 20 by 150 box would need a width of 50, so the width is held at
  // 20 and the height becomes 60. The last row gives 10 * 3 / 7 = 4.28, cut to 4.
  struct Case {
    long width, height;  // of the picture
    long boxWidth, boxHeight;
    long fittedWidth, fittedHeight;
  } cases[] = {
      {100, 200, 300, 150, 75, 150},   // narrow: full height
      {100, 300, 20, 150, 20, 60},     // narrow and too wide for the box: full width
      {200, 100, 300, 300, 300, 150},  // wide: full width
      {400, 100, 300, 50, 200, 50},    // wide and too tall for the box: full height
      {100, 100, 300, 150, 150, 150},  // square counts as wide
      {3, 7, 10, 10, 4, 10},           // truncated, not rounded
  };
  for (const Case& c : cases) {
    viewer->put_ImageWidth(c.width);
    viewer->put_ImageHeight(c.height);
    // The two variants carry the box in and the fitted size out.
    CComVariant w(c.boxWidth), h(c.boxHeight);
    ASSERT_EQ(viewer->GetImageGoodSize(&w, &h), S_OK);
    EXPECT_EQ(w.lVal, c.fittedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h.lVal, c.fittedHeight) << c.width << "x" << c.height;
  }
}

TEST_F(ViewerTest, RedirectGivesTheClickAddressWithItsValuesInOrderAndEscaped) {
  viewer->put_Redirect(CComBSTR(u"x"));
  // S_OK with a null text means that there is no address; a finished address comes with S_FALSE.
  EXPECT_EQ(get(&ITBrandingViewer::get_Redirect, S_OK), "<null>") << "under two characters";

  viewer->put_Redirect(CComBSTR(u"http://partner.example/a?b=1&c=2"));
  // The empty click source appears in the address as BookLogo, whereas the empty reader partner is
  // left out altogether.
  viewer->put_ClickSource(CComBSTR(u""));
  viewer->put_ReaderPartner(CComBSTR(u""));
  viewer->put_ReaderUser(CComBSTR(u"ann & bob"));
  viewer->put_BookAuthorSKU(CComBSTR(u"SKU#1"));
  const std::string address = get(&ITBrandingViewer::get_Redirect, S_FALSE);
  // In the redirect target = and & become %3D and %26, so its own query cannot be taken for
  // further parameters of the click address, while its colon, slashes and question mark stay. The
  // time and zone vary from run to run and are matched by shape only.
  const std::regex form(
      "http://www\\.tomelo\\.example/asp/TomeloRegProcessing/click\\.asp\\?ClickSource=BookLogo"
      "&ReaderSKU=Tomelo-2\\.0FR&ReaderUser=ann%20%26%20bob&AuthorSKU=SKU%231"
      "&Redirect=http://partner\\.example/a\\?b%3D1%26c%3D2"
      "&LocalTime=\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2}&LocalZone=[^&# ]*");
  // regex_match has to cover the whole address, so an extra, missing or reordered parameter fails
  // the test.
  EXPECT_TRUE(std::regex_match(address, form)) << address;
}

}  // namespace
