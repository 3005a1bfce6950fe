// The index pagelet's branding window against the recording branding viewer: its fields, click source and logo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Interface/System/Pagelet/TIndexBrandingView.h"
#include "Platform/Com/AtlBase.h"
#include "Resources/ProductInfo.h"
#include "tests/Interface/Modes/RecordingViewer.h"

namespace {

using modes::test::RecordingViewer;

// The window's values as the branding window gives them once its control exists, without a window around it.
class ProbedView : public TIndexBrandingView {
 public:
  void attach(IDispatch* viewer) {
    m_pViewer = viewer;
    viewer->AddRef();
  }
  const CString& imageField() const { return m_imageProperty; }
  const CString& redirectField() const { return m_redirectProperty; }
};

TEST(IndexBrandingView, NamesItsFieldsAndClickSourceThenGivesTheLogoItsSizeAndTheMakersPage) {
  CComPtr<IDispatch> viewer;
  ASSERT_EQ(modes::test::makeViewer(IID_IDispatch, reinterpret_cast<void**>(&viewer)), S_OK);
  RecordingViewer* recorder = RecordingViewer::made.back();
  ProbedView view;
  view.attach(viewer);
  // In the order the branding window calls them once it has made its control.
  view.BuiltInBrandingValues();
  view.ProductionBrandingValues();
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"put 8 BookIndex", "put 7 res://%s/LOGO",
                                                        std::string("put 9 ") + TOMELO_HOME_PAGE, "put 40 ",
                                                        "put 21 114", "put 22 124"}));
  EXPECT_STREQ(view.imageField(), "BrandingIndex");
  EXPECT_STREQ(view.redirectField(), "BrandingIndexRedirectUrl");
  RecordingViewer::made.clear();
}

TEST(IndexBrandingView, WithoutItsControlTheFieldsAreNamedAndTheControlsSettingsSkipped) {
  ProbedView view;
  view.setPropertyNames();
  view.setDefaultImages();
  EXPECT_EQ(view.getViewer(), nullptr);
  EXPECT_STREQ(view.imageField(), "BrandingIndex");
  EXPECT_STREQ(view.redirectField(), "BrandingIndexRedirectUrl");
}

}  // namespace
