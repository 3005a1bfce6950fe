// The branding windows against a recording stand-in of the branding viewer control: the values they give it and
// in which order, the control's centring, and where the lists put their windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Modes/TBrandingView.h"
#include "Os/Utils/TAppInfo.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxCtl.h"
#include "Platform/MfcWin/AfxOcc.h"
#include "Os/Utils/TRegKey.h"
#include "Resources/ProductInfo.h"
#include "tests/Interface/Modes/LibrarySession.h"
#include "tests/Interface/Modes/RecordingViewer.h"

namespace modes::test {
namespace {

// Fixture that registers a recording viewer under the branding control's class id, so views
// creating their control get one that logs each call in order. The viewer's records, the reader in
// the registry and the control container are shared by the process, so they are set here and put
// back in the destructor.
class BrandingView : public LibrarySession {
 protected:
  BrandingView() {
    // Static, since the registration keeps using the factory and one object can serve each test's
    // registration.
    static tomelo::com::BuiltinClassFactory factory(&makeViewer);
    CoRegisterClassObject(CLSID_BrandingViewerControl, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    // Control hosting is a setting of the whole module. It is switched on only if nobody has done
    // so, and ownsOcc_ remembers to clear it, because the pointer then leads to this fixture's own
    // member.
    if (!AfxGetModuleState()->m_pOccManager) {
      AfxEnableControlContainer(&occ_);
      ownsOcc_ = true;
    }
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 600, nullptr, nullptr);
    RecordingViewer::made.clear();
    RecordingViewer::preset.clear();
    RecordingViewer::goodSize = CSize(100, 40);
    setReader("reader7");
  }
  ~BrandingView() override {
    // The views delete themselves with their windows: the list lets go of them first, as the mode views do.
    list_.destroyViews();
    host_.DestroyWindow();
    RecordingViewer::made.clear();
    // Zero when a test has already revoked the class itself.
    if (cookie_) CoRevokeClassObject(cookie_);
    if (ownsOcc_) AfxGetModuleState()->m_pOccManager = nullptr;
    setReader(nullptr);
  }
  // The reader's identity as the program keeps it; none when null.
  static void setReader(const char* user) {
    TRegKey key;
    if (key.Create(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData") == ERROR_SUCCESS) {
      if (user) key.SetValue(user, "UserID");
      else RegDeleteValue(key, "UserID");
    }
    // Makes the program's information read the registry again; otherwise the value kept from an
    // earlier test could be used.
    TAppInfo::Forget();
  }
  // The reader values the view takes from the program when the control has none.
  static std::vector<std::string> readerCalls(const std::string& user) {
    // The expected log of the reader's part: each value is asked for and put only because the
    // control came up empty. It ends with the question for 9; whether a put follows depends on the
    // view, so the tests add that.
    TAppInfo info;
    return {"get 4", "put 4 " + user, "get 5", "put 5 " + std::string(info.GetAuthorSKU()), "get 6",
            "put 6 " + std::string(info.GetAuthorPartner()), "get 9"};
  }
  // The list places, creates and keeps the view, then gives the control the three texts passed
  // here. The result is the list's last view, or null when the list is empty.
  TBrandingView* make(TBrandingView* view, const CRect& rect = CRect(0, 0, 343, 54)) {
    list_.addView(view, rect, &host_, "res://%s/NEWMEDIUM", "http://redirect.example/", "7");
    return list_.getCount() ? list_.getView(list_.getCount() - 1) : nullptr;
  }
  RecordingViewer* last() { return RecordingViewer::made.empty() ? nullptr : RecordingViewer::made.back(); }
  // The calls of the view's creation: up to the list's own images.
  std::vector<std::string> creationCalls() {
    std::vector<std::string> calls;
    // The list's image is the first thing put after a view is created, so everything before it
    // belongs to the view itself.
    for (const std::string& call : last()->calls) {
      if (call == "put 7 res://%s/NEWMEDIUM") break;
      calls.push_back(call);
    }
    return calls;
  }

  // Zero while no class is registered.
  DWORD cookie_ = 0;
  COccManager occ_;
  bool ownsOcc_ = false;
  CWnd host_;
  TBrandingViewList list_;
};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(BrandingView, TheViewsGiveTheirOwnValuesThenTheProductionsThenTheReadersAndTheListsImagesLast) {
  ASSERT_NE(make(new TAppliBrandingView), nullptr);
  const std::string home = TOMELO_HOME_PAGE;
  EXPECT_EQ(creationCalls(), joined({"put 8 AppliLogo", "put 7 res://%s/LOGO", "put 9 " + home, "put 40 (null)",
                                     "put 21 114", "put 22 124"},
                                    joined(readerCalls("reader7"), {"call 19"})));
  // The list's three values must come directly after one another and after the view's own, so that
  // they have the last word.
  auto at = std::find(last()->calls.begin(), last()->calls.end(), "put 7 res://%s/NEWMEDIUM");
  ASSERT_NE(at, last()->calls.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 3),
            (std::vector<std::string>{"put 7 res://%s/NEWMEDIUM", "put 9 http://redirect.example/", "put 40 7"}));

  ASSERT_NE(make(new TTocBrandingView("LibraryBanner")), nullptr);
  const std::string banner = "call 10 ";
  // This view puts no redirect of its own first, so its question for 9 finds nothing and the
  // partner's default follows. The logo view above has already put its home page there, so no
  // second put comes.
  EXPECT_EQ(creationCalls(),
            joined({"put 8 LibraryBanner", "put 21 343", "put 22 54", banner + "res://%s/NEWMEDIUM " + home + " (null)",
                    banner + "res://%s/ALBUM " + home + " (null)", banner + "res://%s/BESTSELLER " + home + " (null)",
                    "put 11 12", "put 17 1"},
                   joined(readerCalls("reader7"),
                          {"put 9 " + std::string(TAppInfo().GetAuthorPartnerDefaultRedirect()), "call 19"})));
  EXPECT_EQ(list_.getView(0)->GetDlgCtrlID(), 0);
  EXPECT_EQ(list_.getView(1)->GetDlgCtrlID(), 1) << "ids in list order";
}

TEST_F(BrandingView, TheReadersValuesComeFromTheProgramOnlyWhereTheControlHasNone) {
  struct {
    const char* name;
    const char* user;
    const char* preset;
    std::string expected;
  } cases[] = {{"the program's user", "reader7", nullptr, "reader7"},
               {"no user in the program: stays empty", nullptr, nullptr, ""},
               {"the control's own stays", "reader7", "mine", "mine"}};
  // In the second case an empty text is still put, and the value stays empty. In the third the
  // control already holds a value, so no put may follow.
  for (const auto& c : cases) {
    setReader(c.user);
    // The presets are shared by all viewers made later, so the previous case's must go before the
    // view is made.
    RecordingViewer::preset.clear();
    if (c.preset) RecordingViewer::preset[TBrandingView::kReaderUser] = c.preset;
    ASSERT_NE(make(new TTocBrandingView), nullptr) << c.name;
    EXPECT_EQ(last()->values[TBrandingView::kReaderUser], c.expected) << c.name;
    // The put must be absent exactly when a preset was given. Overwriting it with another text
    // would not be found here, but fails the value check above.
    EXPECT_EQ(c.preset != nullptr,
              std::find(last()->calls.begin(), last()->calls.end(), "put 4 " + c.expected) == last()->calls.end())
        << c.name << ": a value already there is not put";
    EXPECT_EQ(last()->values[TBrandingView::kClickSource], "BookBanner") << c.name << ": an unnamed banner";
  }
}

TEST_F(BrandingView, ABooksOwnBannerReplacesTheRotationAndNamesItsClickSource) {
  // Both models come from the same book index; only the second receives author properties, so
  // those alone explain the differences.
  TModelPtr<TBookModel> plain = book(0), branded = book(0);
  TModelPtr<TPropertyObjectModel> author;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true));
  author->putString("BrandingBanner", "res://partner/banner");
  author->putString("BrandingBannerRedirectUrl", "http://partner.example/");
  author->putString("AuthorUser", "writer");
  branded->putProperty("Author Properties", author);
  struct {
    TBookModel* book;
    std::string image, bannering, clickSource, redirect, authorUser;
  } cases[] = {{plain, "", "1", "BookBanner", "", ""},
               {branded, "res://partner/banner", "0", "BrandingBanner", "http://partner.example/", "writer"}};
  for (const auto& c : cases) {
    // Made without the list on purpose: the list would put its own image and redirect last and
    // cover the values under test. The logical space, point and size therefore have to be set
    // here.
    TBrandingView* view = new TTocBrandingView("", c.book);
    view->setLogicalSpace(343, 54);
    view->setLogicalPoint(CPoint(0, 0));
    view->setLogicalSize(CSize(343, 54));
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 343, 54), &host_, 9));
    RecordingViewer* viewer = last();
    EXPECT_EQ(viewer->values[TBrandingView::kImageSource], c.image) << c.clickSource;
    EXPECT_EQ(viewer->values[TBrandingView::kBannering], c.bannering);
    EXPECT_EQ(viewer->values[TBrandingView::kBannerDelay], "12");
    EXPECT_EQ(viewer->values[TBrandingView::kClickSource], c.clickSource);
    // Checked only where the case expects a value; an empty one in the table means the control is
    // not asked.
    if (!c.authorUser.empty()) EXPECT_EQ(viewer->values[TBrandingView::kBookAuthorUser], c.authorUser);
    if (!c.redirect.empty()) EXPECT_EQ(viewer->values[TBrandingView::kRedirect], c.redirect);
    // The view deletes itself with its window, so there is no delete.
    view->DestroyWindow();
  }
}

TEST_F(BrandingView, TheControlTakesTheSizeItWantsCentredHalvesTowardZero) {
  struct {
    CSize good;
    CRect expected;
  } cases[] = {{CSize(100, 40), CRect(121, 7, 221, 47)},
               {CSize(101, 41), CRect(121, 6, 222, 47)},
               {CSize(400, 61), CRect(-28, -3, 372, 58)}};
  // In a 343 by 54 window, a control of 100 by 40 gets 243 / 2 = 121 and 14 / 2 = 7. One larger
  // than the window gets negative offsets, -57 / 2 = -28 and -7 / 2 = -3, where rounding down
  // would give -29 and -4.
  for (const auto& c : cases) {
    RecordingViewer::goodSize = c.good;
    TBrandingView* view = make(new TTocBrandingView);
    ASSERT_NE(view, nullptr);
    view->SetWindowPos(nullptr, 0, 0, 343, 54, SWP_NOZORDER | SWP_NOMOVE | SWP_FRAMECHANGED);
    // The window may already have this size, in which case the call above need not bring a size
    // message, so one is sent directly.
    view->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(343, 54));
    CRect placed;
    view->getControlHost().GetWindowRect(&placed);
    view->ScreenToClient(&placed);
    EXPECT_EQ(placed, c.expected) << c.good.cx << " x " << c.good.cy;
    EXPECT_TRUE(view->getControlHost().IsWindowVisible());
  }
}

TEST_F(BrandingView, TheListsPlaceTheLogoAndTheBannersAndKeepNoViewWhoseControlCannotBeMade) {
  TLibraryBrandingList library;
  const CRect all(0, 0, 1000, 750);
  struct {
    const char* name;
    int left, right, expectedLeft;
  } widths[] = {{"wide", 50, 950, 328}, {"narrower than the banner", 50, 300, 4}};
  // The banner is centred between the two edges: 50 + (900 - 343) / 2 = 328. With only 250 between
  // them it is 50 + (250 - 343) / 2 = 50 - 46 = 4, so a banner that is too wide sticks out on both
  // sides.
  for (const auto& w : widths) {
    library.createViews(all, CRect(0, 0, w.left, 750), CRect(0, 0, 1000, 100), CRect(w.right, 0, 1000, 750),
                        CRect(0, 700, 1000, 750), &host_);
    ASSERT_EQ(library.getCount(), 1) << w.name;
    TBrandingView* view = library.getView(0);
    EXPECT_EQ(view->getLogicalPoint(), CPoint(w.expectedLeft, 10)) << w.name;
    EXPECT_EQ(view->getLogicalSize(), CSize(343, 54)) << w.name;
    EXPECT_EQ(RecordingViewer::made.back()->values[TBrandingView::kClickSource], "LibraryBanner");
    library.destroyViews();
    EXPECT_EQ(library.getCount(), 0);
  }

  TBookStandBrandingList stand;
  stand.createViews(all, CRect(), CRect(200, 0, 800, 600), CRect(), CRect(850, 0, 900, 40), &host_);
  ASSERT_EQ(stand.getCount(), 2);
  // The logo ends at the right edge of the last rectangle: 786 + 114 = 900.
  EXPECT_EQ(stand.getView(0)->getLogicalPoint(), CPoint(786, 4));
  EXPECT_EQ(stand.getView(0)->getLogicalSize(), CSize(114, 124));
  // The half is cut as well: 357 / 2 = 178, so the banner starts at 378.
  EXPECT_EQ(stand.getView(1)->getLogicalPoint(), CPoint(200 + (700 - 343) / 2, 39));
  EXPECT_EQ(stand.getView(1)->getLogicalSize(), CSize(343, 54));
  EXPECT_EQ(RecordingViewer::made.back()->values[TBrandingView::kClickSource], "BookStandBanner");
  stand.destroyViews();

  // From here on the control cannot be created. The cookie is cleared so that the destructor does
  // not revoke the same registration twice.
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
  library.createViews(all, CRect(0, 0, 50, 750), CRect(0, 0, 1000, 100), CRect(950, 0, 1000, 750),
                      CRect(0, 700, 1000, 750), &host_);
  // A view whose control fails must neither stay in the list nor leave an empty window on the
  // host.
  EXPECT_EQ(library.getCount(), 0);
  EXPECT_EQ(host_.GetWindow(GW_CHILD), nullptr) << "the view that failed is gone";
}

// Without leading zeros, RGB(15, 240, 1) and RGB(255, 0, 1) would both read "ff01". Red comes
// first in the text although a COLORREF keeps it in the lowest byte, so printing the raw number
// would turn RGB(255, 8, 0) into "0008ff".
TEST(BrandingAlphaColor, EachByteIsTwoDigitsSoNoTwoColoursShareAText) {
  struct {
    COLORREF color;
    const char* text;
  } cases[] = {{RGB(255, 8, 0), "ff0800"}, {RGB(0, 0, 0), "000000"}, {RGB(15, 240, 1), "0ff001"},
               {RGB(255, 255, 255), "ffffff"}};
  for (const auto& c : cases) EXPECT_EQ(std::string(TBrandingView::alphaColorText(c.color)), c.text);
}

}  // namespace
}  // namespace modes::test
