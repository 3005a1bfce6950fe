// The branding module: registration keys and texts, the information object's properties and the resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Branding/BrandingLib.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"
#include "tests/Branding/BrandingSession.h"
#include "tests/support/TestHome.h"
#include "tests/support/VersionBlock.h"

namespace {

using tomelo::test::registryText;
using tomelo::test::utf8;

// Checks the built branding module from three sides: what it writes to the registry, what its
// information object answers and which resources its file holds. The base fixture registers the
// module before the test body and unregisters it afterwards, so info() can create the object by
// class id through the registry. One test unregisters early and another registers a second file,
// so both operations must bear being repeated. Callers assert on the pointer from info() before
// using it, since a failed creation does not stop the test by itself.
class BrandingModule : public tomelo::test::BrandingSession {
 protected:
  static CComPtr<IBrandingInfo> info() {
    CComPtr<IBrandingInfo> made;
    EXPECT_EQ(made.CoCreateInstance(CLSID_TBrandingInfo, nullptr, CLSCTX_INPROC_SERVER), S_OK);
    return made;
  }
};

TEST_F(BrandingModule, RegistersTheInformationObjectAndTheLibraryAndUnregistersTwice) {
  const std::string clsid = "CLSID\\{3EDD6A52-1081-11D3-AB6C-881C60B48610}";
  // A null value name reads the key's default value. The text "<no key>" in a row demands that the
  // key be absent.
  struct Entry {
    std::string key;
    const char* value;
    std::string text;
  } entries[] = {
      {"Branding.TBrandingInfo.1", nullptr, "TBrandingInfo Class"},
      {"Branding.TBrandingInfo.1\\CLSID", nullptr, "{3EDD6A52-1081-11D3-AB6C-881C60B48610}"},
      {"Branding.TBrandingInfo\\CLSID", nullptr, "{3EDD6A52-1081-11D3-AB6C-881C60B48610}"},
      {"Branding.TBrandingInfo\\CurVer", nullptr, "Branding.TBrandingInfo.1"},
      {clsid, nullptr, "TBrandingInfo Class"},
      {clsid + "\\ProgID", nullptr, "Branding.BrandingInfo.1"},
      {clsid + "\\VersionIndependentProgID", nullptr, "Branding.BrandingInfo"},
      {clsid + "\\InprocServer32", nullptr, path_},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\TypeLib", nullptr, "{3EDD6A43-1081-11D3-AB6C-881C60B48610}"},
      {"TypeLib\\{2ED77911-FE45-11D2-9802-00A024A7D467}\\1.0", nullptr, "Sys 1.0 Type Library"},
      {"TypeLib\\{2ED77911-FE45-11D2-9802-00A024A7D467}\\1.0\\0\\linux64", nullptr, path_},
      {"CLSID\\{2ED77922-FE45-11D2-9802-01A024A7D467}", nullptr, "<no key>"},
  };
  for (const Entry& e : entries) EXPECT_EQ(registryText(e.key, e.value), e.text) << e.key;
  CLSID found{};
  EXPECT_EQ(CLSIDFromProgID(u"Branding.TBrandingInfo", &found), S_OK);
  EXPECT_EQ(found, CLSID_TBrandingInfo);

  // The second pass finds nothing left to remove and must still succeed. The fixture's destructor
  // relies on this too, as it unregisters once more.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tomelo::com::registerServerModule(path_, false), S_OK) << i;
  for (const char* gone : {"Branding.TBrandingInfo.1", "Branding.TBrandingInfo",
                           "CLSID\\{3EDD6A52-1081-11D3-AB6C-881C60B48610}",
                           "TypeLib\\{2ED77911-FE45-11D2-9802-00A024A7D467}"})
    EXPECT_EQ(registryText(gone), "<no key>") << gone;
  // Creation looks the class up in the registry, so it must fail once the keys are gone.
  CComPtr<IBrandingInfo> none;
  EXPECT_NE(none.CoCreateInstance(CLSID_TBrandingInfo, nullptr, CLSCTX_INPROC_SERVER), S_OK);
}

TEST_F(BrandingModule, PropertiesGiveThisEditionsValuesUnderTheLibrarysIds) {
  CComPtr<IBrandingInfo> branding = info();
  ASSERT_TRUE(branding);
  using Getter = HRESULT (STDMETHODCALLTYPE IBrandingInfo::*)(BSTR*);
  // Each property is tested by two routes: its getter, called through a member pointer, and its
  // name, which the dispatch table must map to the id.
  struct Case {
    const char16_t* name;
    DISPID id;
    Getter get;
    HRESULT result;
    std::string text;
  } cases[] = {
      {u"ReaderPartner", 1, &IBrandingInfo::get_ReaderPartner, S_OK, "Tomelo"},
      {u"ReaderSKU", 2, &IBrandingInfo::get_ReaderSKU, S_OK, "Tomelo-2.0FR"},
      {u"BrandingFullPath", 3, &IBrandingInfo::get_BrandingFullPath, S_OK, path_},
      {u"ReaderPartnerRedirect", 4, &IBrandingInfo::get_ReaderPartnerRedirect, S_OK, "http://www.tomelo.example/"},
      // This edition carries no partner strings.
      {u"PartnerUploadSite", 10, &IBrandingInfo::get_PartnerUploadSite, E_FAIL, "<null>"},
      {u"PartnerWebBookRoot", 11, &IBrandingInfo::get_PartnerWebBookRoot, E_FAIL, "<null>"},
      {u"PublicReaderPartner", 12, &IBrandingInfo::get_PublicReaderPartner, S_OK, ""},
  };
  for (const Case& c : cases) {
    const std::string name = tomelo::com::toUtf8(c.name);
    // Starting at null lets a getter that fails without a string show as "<null>".
    // PublicReaderPartner succeeds with an empty string, and utf8 keeps the two apart.
    BSTR text = nullptr;
    EXPECT_EQ((branding.p->*c.get)(&text), c.result) << name;
    EXPECT_EQ(utf8(text), c.text) << name;
    // SysFreeString accepts null, so the rows that fail need no branch of their own.
    SysFreeString(text);
    EXPECT_EQ((branding.p->*c.get)(nullptr), E_INVALIDARG) << name;

    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    EXPECT_EQ(brandingInfoTable().getIDsOfNames(names, 1, &id), S_OK) << name;
    EXPECT_EQ(id, c.id) << name;
  }
}

TEST_F(BrandingModule, TheFullPathIsTheFileTheObjectCameFrom) {
  // The build's copy beside the test programs is another file, loaded as a module of its own.
  const std::string copy = tomelo::test::testsDir() + "/SysWorks.so";
  ASSERT_NE(copy, path_);
  // path_ comes last so that the registry again names the fixture's module, the one its destructor
  // unregisters.
  for (const std::string& module : {copy, path_}) {
    // Servers load only from the program folder.
    setenv("TOMELO_PROGRAM_DIR", module.substr(0, module.rfind('/')).c_str(), 1);
    ASSERT_EQ(tomelo::com::registerServerModule(module, true), S_OK) << module;
    CComPtr<IBrandingInfo> branding = info();
    ASSERT_TRUE(branding);
    CComBSTR text;
    EXPECT_EQ(branding->get_BrandingFullPath(&text), S_OK);
    // Both files register the same class id, so the path is what shows which of them served the
    // object.
    EXPECT_EQ(utf8(text), module);
  }
}

TEST_F(BrandingModule, ModuleCarriesThePicturesThePageAndItsVersionValues) {
  HMODULE module = LoadLibrary(path_.c_str());
  ASSERT_TRUE(module);
  struct Picture {
    const char* name;
    int width, height;
    unsigned centre;  // the colour the tests find at the picture's centre
  } pictures[] = {
      {"LOGO", 100, 80, 0x1E64C8},      {"LOGOSMALL", 50, 40, 0x1E8C3C}, {"NEWMEDIUM", 468, 60, 0xC81E1E},
      {"NEWMEDIUMSMALL", 234, 30, 0x8C1EC8}, {"ALBUM", 468, 60, 0x1EC8B4},  {"BESTSELLER", 468, 60, 0xE6781E},
  };
  for (const Picture& p : pictures) {
    // The pictures are stored under the RT_HTML type, like the page, and not as bitmaps.
    HRSRC found = FindResource(module, p.name, RT_HTML);
    ASSERT_TRUE(found) << p.name;
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    // A GIF opens with 13 fixed bytes: six of signature, width at offset 6, height at 8, flags at
    // 10 and two more. The size is checked before these are read.
    ASSERT_GT(size, 13u) << p.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 6), "GIF87a") << p.name;
    // The numbers are stored low byte first: 468 is D4 01, and 0xD4 | 0x01 << 8 gives 468 again.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, p.width) << p.name;
    EXPECT_EQ(bytes[8] | bytes[9] << 8, p.height) << p.name;
    // Bit 7 of the flags says that a global colour table follows, and the low three bits n give it
    // 2^(n+1) entries of three bytes. With n = 7 that is 3 << 8, or 768 bytes.
    const size_t colours = (bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0;
    ASSERT_LE(13 + colours, size_t(size)) << p.name;
    const std::string table(reinterpret_cast<const char*>(bytes) + 13, colours);
    const char rgb[] = {char(p.centre >> 16), char(p.centre >> 8), char(p.centre), 0};
    bool holds = false;
    // Steps of three keep a match aligned to a table entry; 0x1E64C8 is sought as 1E 64 C8. This
    // proves that the colour is in the palette, not where it is drawn.
    for (size_t i = 0; i + 3 <= table.size(); i += 3) holds = holds || table.compare(i, 3, rgb, 3) == 0;
    EXPECT_TRUE(holds) << p.name;
  }
  HRSRC page = FindResource(module, MAKEINTRESOURCE(102), RT_HTML);
  ASSERT_TRUE(page);
  // The length is passed because resource data need not end in a null.
  const std::string html(static_cast<const char*>(LockResource(LoadResource(module, page))), SizeofResource(module, page));
  for (const char* part : {"window.external.OnLoadImage()", "ID=\"img\"", "BrandingViewer.ImageSource"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  char text[64];
  // LoadString gives 0 when an id has no string, so this demands that the module carry neither.
  for (UINT id : {17001u, 17002u}) EXPECT_EQ(LoadString(module, id, text, sizeof text), 0) << id;
  FreeLibrary(module);

  EXPECT_TRUE(tomelo::test::versionBlockHas(path_, "OLESelfRegister"));
  DWORD handle = 0, size = GetFileVersionInfoSize(path_.c_str(), &handle);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfo(path_.c_str(), handle, size, block.data()));
  void* sku = nullptr;
  UINT length = 0;
  // The value is returned as a pointer into block, which must therefore stay alive and unchanged
  // while sku is read. The folder name joins language 0409 and code page 04b0.
  ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\SKU", &sku, &length));
  EXPECT_STREQ(static_cast<const char*>(sku), "Tomelo-2.0FR");
}

}  // namespace
