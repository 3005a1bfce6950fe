// A book's branding: the archive's generator, the branding objects written with their images, and put back on an imported book.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Data/Exchange/DHtml/TExportBrandingGenerator.h"
#include "Data/Exchange/Xml/XMLPureObjects/XMLBrandingObject.h"
#include "Data/Models/TBookModel.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "tests/Data/Exchange/DocumentSession.h"

namespace {

using tlshare::test::base64;
using tlshare::test::PropertyPtr;
using tlshare::test::readAll;

// Checks branding at two levels: the generators that decide the image and the redirect of each
// slot, and whole documents that carry them. The fixture registers the cache server and the test's
// branding module, book() sets the author strings, exportBook writes the document and its archived
// files, and importBook turns the text back into a model. stringOf and cachedBody then look at the
// result: the first reads a string of the book, the second the image bytes cached under such a
// string.
std::string brandingModule() { return tomelo::test::testsDir() + "/ExchangeBranding.so"; }

// Gives the content of the file cached for the address, or "(none)" when there is no entry, so
// that a failed comparison shows the reason. The entry arrives with a reference; Attach takes it
// over without adding another, so it is released once.
std::string cachedBody(const CString& url) {
  IPelinorCacheEntry* raw = nullptr;
  if (FAILED(CacheGetEntry(CComBSTR(static_cast<LPCSTR>(url)), u"Network", &raw, 1)) || !raw) return "(none)";
  CComPtr<IPelinorCacheEntry> entry;
  entry.Attach(raw);
  CComBSTR path;
  entry->GetLocalFile(&path);
  return readAll(path.ToUtf8());
}

// "(none)" stands for a missing property set, a missing field or one that is not a string. That
// keeps an absent value apart from one that is present but empty, a difference the import tests
// depend on.
CString stringOf(TBookModel* book, const char* name) {
  TModelPtr<TPropertyObjectModel> author;
  author.Attach(book->getProperty("Author Properties"));
  CString value = "(none)";
  if (author && author->getFieldType(name) == "STRING") author->getString(name, value);
  return value;
}

class Branding : public tlshare::test::DocumentSession {
 protected:
  // The build folder holds both the program's servers (bin) and the test module (tests); the
  // session puts the program folder back.
  Branding() {
    setenv("TOMELO_PROGRAM_DIR", std::filesystem::path(tomelo::test::binDir()).parent_path().c_str(), 1);
    EXPECT_EQ(tomelo::com::registerServerModule(tomelo::test::binDir() + "/TLCache.so", true), S_OK);
    // From here on the branding object is created from the test's module; the destructor takes the
    // registration back so that it does not reach other tests.
    EXPECT_EQ(tomelo::com::registerServerModule(brandingModule(), true), S_OK);
    // The export names the archived images by this extension; a later test expects each name to
    // end in .gif.
    TSystemMimeHelper().RegisterExtension("image/gif", ".gif");
  }
  ~Branding() override { tomelo::com::registerServerModule(brandingModule(), false); }

  // Without strings the book gets no "Author Properties" at all, which is the case where the
  // generator has to add them.
  TModelPtr<TBookModel> book(const std::vector<std::pair<const char*, std::string>>& strings = {}) {
    auto made = this->made<TBookModel>(T_BOOK_MODEL_NAME);
    made->setName("Trip");
    if (!strings.empty()) {
      PropertyPtr author = this->made<TPropertyObjectModel>(T_PROPERTY_OBJECT_MODEL_NAME);
      for (auto& [name, value] : strings) author->putString(name, value.c_str());
      made->putProperty("Author Properties", author);
    }
    return made;
  }

  std::string exportBook(TBookModel* model, bool branding = true) {
    TPtrArray models;
    models.add(model);
    TExportData request = xmlRequest(&models);
    // With the flag off, neither the branding objects nor the branding strings may appear in the
    // document.
    request.includeBranding = branding;
    return exportDocument({model}, nullptr, &request);
  }

  // The book of the document read into a new book model.
  TModelPtr<TBookModel> importBook(const std::string& document) {
    // Reading comes first, then unpacking the archived files, and the book is asked for last.
    // Callers assert the result before using it.
    read(document);
    unzipArchived();
    TModelPtr<TBookModel> imported;
    imported = static_cast<TBookModel*>(reader_->getModelObject(T_BOOK_MODEL_NAME, "1"));
    return imported;
  }
};

TEST_F(Branding, TheArchivesGeneratorAnswersEachSlot) {
  auto plain = book();
  TNativeExportBrandingGenerator generator(plain);
  TModelPtr<TPropertyObjectModel> created;
  created.Attach(plain->getProperty("Author Properties"));
  EXPECT_TRUE(created) << "the book gets an empty \"Author Properties\"";
  // Slot 0 is the logo, 1 the banner and 2 the index; the index uses the same image resource as
  // the logo.
  const char* names[] = {"LOGO", "NEWMEDIUM", "LOGO"};
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_TRUE(generator.IsExportingLogo(slot));
    EXPECT_TRUE(generator.IsResImageSource(slot));
    CString name, module, mime;
    long type = 0;
    ASSERT_TRUE(generator.GetResImageSourceSpecs(slot, name, module, type, mime));
    EXPECT_EQ(std::string(name), names[slot]);
    // Both paths are made canonical because the loader and the test may spell the same file
    // differently.
    EXPECT_EQ(std::filesystem::canonical(std::string(module)), std::filesystem::canonical(brandingModule()));
    EXPECT_EQ(type, 23);
    EXPECT_EQ(std::string(mime), "image/gif");
    EXPECT_EQ(generator.GetRedirect(slot), TExportBrandingGenerator::homePage());
  }
  EXPECT_EQ(std::string(generator.GetClickSource(1)), "ExportBanner");
  // Slot 3 does not exist.
  CString untouched = "kept", path;
  // One variable is passed for all three texts, so a single check shows that a refused call wrote
  // none of them.
  long type = 7;
  EXPECT_FALSE(generator.IsExportingLogo(3));
  EXPECT_EQ(std::string(generator.GetClickSource(3)), "Unknown");
  EXPECT_TRUE(generator.GetRedirect(3).IsEmpty());
  EXPECT_FALSE(generator.GetResImageSourceSpecs(3, untouched, untouched, type, untouched));
  EXPECT_EQ(std::string(untouched), "kept");

  // The banner names a file of its own, which turns slot 1 from a resource into a file source. The
  // logo redirect is present but empty, which is not the same as absent: an absent one gives the
  // home page.
  auto chosen = book({{"BrandingBanner", "/pictures/banner.gif"}, {"BrandingLogoRedirectUrl", ""}});
  TNativeExportBrandingGenerator own(chosen);
  EXPECT_FALSE(own.IsResImageSource(1));
  ASSERT_TRUE(own.GetFileImageSourceSpecs(1, path));
  EXPECT_EQ(std::string(path), "/pictures/banner.gif");
  EXPECT_FALSE(own.GetResImageSourceSpecs(1, untouched, untouched, type, untouched));
  EXPECT_EQ(std::string(untouched), "kept");
  EXPECT_TRUE(own.GetRedirect(0).IsEmpty()) << "an empty redirect of the book's stays empty";

  // A new generator is made once the module is unregistered; the images then come from SysWorks.so
  // in the program folder.
  tomelo::com::registerServerModule(brandingModule(), false);
  TNativeExportBrandingGenerator without(plain);
  CString name, module, mime;
  ASSERT_TRUE(without.GetResImageSourceSpecs(0, name, module, type, mime));
  EXPECT_EQ(std::string(module), std::string(TAppInfo().GetPath()) + "/SysWorks.so") << "without a branding object";
}

TEST_F(Branding, TheWebBooksGeneratorSendsClicksThroughTheTrackerWithItsValuesEncoded) {
  auto plain = book();
  TAutoRunBrandingGenerator generator(plain);
  TAppInfo program;
  // The same slots as in the archive's generator, but with the small images and with click names
  // of their own.
  const char* names[] = {"LOGOSMALL", "NEWMEDIUMSMALL", "LOGOSMALL"};
  const char* sources[] = {"AutorunLogo", "AutorunBanner", "AutorunIndex"};
  for (int slot = 0; slot < 3; ++slot) {
    CString name, module, mime;
    long type = 0;
    ASSERT_TRUE(generator.GetResImageSourceSpecs(slot, name, module, type, mime));
    EXPECT_EQ(std::string(name), names[slot]);
    EXPECT_EQ(type, 23);
    EXPECT_EQ(std::string(generator.GetClickSource(slot)), sources[slot]);
    const std::string redirect(generator.GetRedirect(slot));
    // rfind from position 0 checks that the address begins with the tracker, the click source and
    // the author parameter, in that order.
    EXPECT_EQ(redirect.rfind(std::string(TAutoRunBrandingGenerator::clickTracker()) + "?ClickSource=" + sources[slot] +
                                 "&AuthorUser=",
                             0),
              0u)
        << redirect;
    // The target is one parameter inside another address, so it must be encoded; a raw "&" would
    // end it early.
    EXPECT_NE(redirect.find("&Redirect=" + std::string(TAutoRunBrandingGenerator::percentEncoded(
                                              TExportBrandingGenerator::homePage()))),
              std::string::npos)
        << redirect;
  }
  EXPECT_EQ(std::string(generator.GetBookAuthorSKU()), std::string(program.GetAuthorSKU()));
  EXPECT_EQ(std::string(generator.GetClickSource(3)), "Unknown");
  EXPECT_TRUE(generator.GetRedirect(3).IsEmpty());

  // A redirect holding "&" and "=" arrives whole; an empty one still ends the address.
  auto own = book({{"AuthorUser", "a b&c"},
                   {"AuthorSKU", "S-1.x_~"},
                   {"AuthorPartner", ""},
                   {"BrandingBannerRedirectUrl", "http://x.test/p?a=1&b=2"},
                   {"BrandingLogoRedirectUrl", ""}});
  TAutoRunBrandingGenerator chosen(own);
  // "a b&c" becomes a%20b%26c, while S-1.x_~ passes unchanged because its marks need no encoding.
  // The empty AuthorPartner is replaced by the program's partner, unlike an empty redirect, which
  // stays empty.
  EXPECT_EQ(std::string(chosen.GetRedirect(1)),
            std::string(TAutoRunBrandingGenerator::clickTracker()) +
                "?ClickSource=AutorunBanner&AuthorUser=a%20b%26c&AuthorSKU=S-1.x_~&AuthorPartner=" +
                std::string(TAutoRunBrandingGenerator::percentEncoded(program.GetAuthorPartner())) +
                "&Redirect=http%3A%2F%2Fx.test%2Fp%3Fa%3D1%26b%3D2");
  const std::string logo(chosen.GetRedirect(0));
  // "&Redirect=" is ten characters long, so nothing may follow the equals sign.
  EXPECT_EQ(logo.substr(logo.size() - 10), "&Redirect=") << logo;
}

TEST_F(Branding, ABooksBrandingTravelsWithItsImagesAndComesBackOnTheImportedBook) {
  const std::string logo = readAll(tomelo::test::sourceDir() + "/tests/Data/Exchange/Branding/logo.gif");
  const std::string banner = readAll(tomelo::test::sourceDir() + "/tests/Data/Exchange/Branding/banner.gif");
  // The index names a file that does not exist, while logo and banner are left to the module. One
  // export thus covers both a lost image and images that travel.
  auto original = book({{"BrandingIndex", "/nonexistent/index.gif"}, {"BrandingIndexRedirectUrl", "http://x.test/i"}});
  const std::string document = exportBook(original);
  const std::string info = bagOf(document, "XMLBookBrandingInfoObject");
  for (const char* slot : {"LogoBranding", "BannerBranding", "IndexBranding"})
    EXPECT_NE(info.find(std::string("NAME=\"") + slot + "\""), std::string::npos) << slot << info;
  // The slot loses just its image; its redirect is still written.
  const std::string index = bagOf(document, "XMLIndexBrandingObject");
  EXPECT_EQ(index.find("BrandingImageUrl\""), std::string::npos) << "an unreadable image has no file";
  EXPECT_NE(index.find("BrandingImageRedirectUrl"), std::string::npos);
  int gifs = 0;
  for (const auto& [name, bytes] : archived_) {
    EXPECT_EQ(name.rfind("nc/", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".gif") << "the extension registered for image/gif";
    // Counts by content, not by name. Logo and banner give 2, and the unreadable index adds none.
    gifs += bytes == logo || bytes == banner;
  }
  EXPECT_EQ(gifs, 2);

  auto imported = importBook(document);
  ASSERT_TRUE(imported);
  const CString logoUrl = stringOf(imported, "BrandingLogo"), bannerUrl = stringOf(imported, "BrandingBanner");
  EXPECT_EQ(cachedBody(logoUrl), logo) << logoUrl;
  EXPECT_EQ(cachedBody(bannerUrl), banner) << bannerUrl;
  // The original had no logo redirect; the home page used in its place comes back as a string of
  // the book.
  EXPECT_EQ(stringOf(imported, "BrandingLogoRedirectUrl"), TExportBrandingGenerator::homePage());
  // Present but empty, not "(none)": the import sets the field even though no image came with it.
  EXPECT_EQ(std::string(stringOf(imported, "BrandingIndex")), "");
  EXPECT_EQ(std::string(stringOf(imported, "BrandingIndexRedirectUrl")), "http://x.test/i");

  // Exported again, the logo and banner come from the cache the import filled; the index slot,
  // emptied by the import, takes the module's logo again.
  const std::string again = exportBook(imported);
  // Logo, banner and the logo once more for the index make 3. The count holds only if archived_
  // has the files of this export alone; the two images of the first would make it 5.
  int carried = 0;
  for (const auto& [name, bytes] : archived_) carried += bytes == logo || bytes == banner;
  EXPECT_EQ(carried, 3);
  // Field values are written in base64, so the search must use the encoded text.
  EXPECT_NE(bagOf(again, "XMLUrlContentObject").find(base64("Network Cache")), std::string::npos);

  const std::string off = exportBook(original, false);
  EXPECT_EQ(off.find("XMLBookBrandingInfoObject"), std::string::npos);
  // Looked for in its encoded form, since a search for the plain address would pass even if the
  // string were there.
  EXPECT_EQ(off.find(base64("http://x.test/i")), std::string::npos) << "the branding strings are never carried as fields";
}

TEST_F(Branding, ASlotTakesOnlyItsOwnKindOfObject) {
  auto original = book();
  std::string document = exportBook(original);
  // The logo slot names the banner object.
  const std::string logoLine = "[XMLLogoBrandingObject;1]";
  // The assertion guards the replace below, which throws when the position is npos.
  const size_t at = document.find(logoLine);
  ASSERT_NE(at, std::string::npos);
  // Now the logo slot refers to an object of the banner's kind. The import must leave the logo
  // unset rather than use the banner's image, and still fill the banner slot.
  document.replace(at, logoLine.size(), "[XMLBannerBrandingObject;1]");
  auto imported = importBook(document);
  ASSERT_TRUE(imported);
  EXPECT_EQ(std::string(stringOf(imported, "BrandingLogo")), "(none)") << "the logo slot stays empty";
  EXPECT_NE(std::string(stringOf(imported, "BrandingBanner")), "(none)");
}

}  // namespace
