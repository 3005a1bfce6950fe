// HTML pages from templates of the packs: one-pass and standard formatting with the program-wide values.
#include <gtest/gtest.h>

#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Mfc/Exceptions.h"
#include "tests/Os/Utils/PackTestSupport.h"
#include "tests/Os/Utils/packs/UtilsPackIds.h"

namespace {

// Fixture that puts the neutral pack into the resource chain, where Format and StdFormat look up a
// template given by its identifier. The branding, looks and preferences that some tests change
// come from PackTest.
class HtmlTest : public tomelo::test::PackTest {
 protected:
  void SetUp() override {
    TGlobalResource().AddLibrary(
        LoadLibraryEx(tomelo::test::utilsPack("UtilsNeu").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  }
};

}  // namespace

TEST_F(HtmlTest, OnePassFormatsTheTemplateWithTheArguments) {
  THTMLString page;
  ASSERT_TRUE(page.Format(IDH_PLAIN, "bold"));
  EXPECT_STREQ(page, "<b>bold</b>");
  EXPECT_FALSE(page.Format(IDS_NOWHERE, "x"));
  EXPECT_STREQ(page, "<b>bold</b>") << "unchanged without a template";
}

TEST_F(HtmlTest, StandardValuesComeBeforeTheCallersArguments) {
  THTMLString page;
  ASSERT_TRUE(page.StdFormat(IDH_FOLDER_AND_ARGUMENT, "mine"));
  EXPECT_EQ(std::string(page), tomelo::test::programFolder() + "|mine");
  // The caller's arguments are numbered after ten standard values: "first" would be %11 and
  // "second" is %12. The template skips %11, so "first" does not appear.
  ASSERT_TRUE(page.StdFormat("%4 %7 %12", "first", CString("second")));
  EXPECT_EQ(std::string(page),
            "its:" + tomelo::test::programFolder() + "/Help/Tomelo.chm::/start.htm www.tomelo.example second");
  EXPECT_FALSE(page.StdFormat(IDS_NOWHERE));
}

TEST_F(HtmlTest, AMissingArgumentThrowsTheMemoryException) {
  THTMLString page;
  EXPECT_THROW(page.StdFormat(IDH_ARGUMENT_ONLY), CMemoryException*);
  try {
    page.StdFormat(IDH_ARGUMENT_ONLY);
  } catch (CMemoryException* e) {
    // MFC exceptions are thrown as pointers, and whoever catches one must release it with Delete.
    e->Delete();
  }
}

TEST_F(HtmlTest, VersionNamesAPartnerOtherThanTheMaker) {
  THTMLString page;
  page.StdFormat("%6 %8");
  EXPECT_STREQ(page, "2.0 2.0.1.0 - ") << "no branding: an empty partner is not the maker";
  registerBranding();
  // The standard values are built once and kept. Without this purge the next page would still show
  // the text made before the branding was registered.
  THTMLString::PurgeInternal();
  ASSERT_TRUE(page.StdFormat(IDH_VERSION));
  EXPECT_STREQ(page, "2.0 2.0.1.0");
}

TEST_F(HtmlTest, APercentSignInAStandardValueStaysItself) {
  // The pack's file name contains %1 itself. If inserted values were scanned again, that %1 would
  // be expanded a second time inside the path.
  std::string folder = usePacks("Interface\\Skin", {{"UtilsHiTech", "Hi%1Tech.plr"}});
  TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
  THTMLString page;
  page.StdFormat("%1|%11", "arg");
  EXPECT_EQ(std::string(page), "res://" + folder + "/Hi%1Tech.plr|arg");
}

TEST_F(HtmlTest, PurgedValuesAreBuiltAgain) {
  THTMLString page;
  page.StdFormat("%1");
  EXPECT_STREQ(page, "res://") << "no look installed";
  std::string folder = useLooks({"UtilsRetro"});
  // Clearing the catalogue lets the new look be found, but the page stays the same because the
  // formatted values are kept separately. PurgeInternal is what makes the next StdFormat ask
  // again.
  TLooksInfo().Clear();
  page.StdFormat("%1");
  EXPECT_STREQ(page, "res://") << "kept for the run";
  THTMLString::PurgeInternal();
  page.StdFormat("%1");
  EXPECT_EQ(std::string(page), "res://" + folder + "/UtilsRetro.plr");
}
