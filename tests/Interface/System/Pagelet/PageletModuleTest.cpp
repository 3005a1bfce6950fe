// The pagelet library module loaded as a COM server: registration of its type library and classes, and their removal.
#include <gtest/gtest.h>

#include <string>

#include "Interface/System/Pagelet/PageletLib.h"
#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {
namespace {

// Reads the default value of a key under HKEY_CLASSES_ROOT as text. A missing key gives "<no key>"
// and a key whose default value can't be read gives "<no value>", so a caller can check both
// presence and removal with one string comparison.
std::string registryText(const std::string& key) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  // The zeroed buffer ends a shorter value even when it was stored without a terminator. A value
  // of more than 1024 bytes makes the query fail and comes back as "<no value>", not cut short.
  char data[1024] = {};
  DWORD size = sizeof data, type = 0;
  const LSTATUS rc = RegQueryValueEx(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

TEST(PageletModule, RegistersItsTypeLibraryAndRemovesItAgain) {
  const std::string path = binDir() + "/Pagelet.so";
  // The library's key is its braced id under TypeLib. Below it come the version 1.0, the language
  // 0 and the platform, whose default value is the module's path.
  const std::string library = "TypeLib\\" + com::guidToString(LIBID_PageletLib);
  ASSERT_EQ(com::registerServerModule(path, true), S_OK);
  EXPECT_EQ(registryText(library + "\\1.0"), "PageletLib");
  EXPECT_EQ(registryText(library + "\\1.0\\0\\linux64"), path);
  EXPECT_EQ(com::registerServerModule(path, false), S_OK);
  // The key of the id itself must go, not just its version subkey, so nothing of the library stays
  // behind for the second removal to find.
  EXPECT_EQ(registryText(library), "<no key>");
  // Nothing left to remove: the type library's failure is the answer.
  EXPECT_EQ(com::registerServerModule(path, false), SELFREG_E_TYPELIB);

  // The class is asked for through the module's own export, so the answer doesn't depend on the
  // registration removed above.
  HMODULE module = LoadLibrary(path.c_str());
  ASSERT_NE(module, nullptr);
  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  // A non-null start value makes the null check below meaningful: it passes only if the refusing
  // call cleared the pointer.
  void* factory = reinterpret_cast<void*>(1);
  // The library's id is a well-formed GUID but names no class, so the module must refuse it even
  // though the interface asked for is a valid one.
  EXPECT_EQ(get(LIBID_PageletLib, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  FreeLibrary(module);
}

TEST(PageletModule, RegistersThePageletsUnderTheirNames) {
  const std::string path = binDir() + "/Pagelet.so";
  ASSERT_EQ(com::registerServerModule(path, true), S_OK);
  struct Case {
    const CLSID& clsid;
    const char* progId;
    const char* toolbox;  // the tool-box picture's id, null without one
    const char* typeName;
  } cases[] = {{CLSID_WebBrowserPagelet, "Tomelo.Pagelet.WebBrowser.1", "2", "Pagelet"},
               {CLSID_PropertyPagelet, "Tomelo.Pagelet.Property.1", "4", "Property pagelet"},
               {CLSID_ChapterPagelet, "Tomelo.Pagelet.Chapter.1", nullptr, "Chapter pagelet"},
               {CLSID_IndexPagelet, "Tomelo.Pagelet.Index.1", "1", "Index Pagelet"},
               {CLSID_ThesaurusPagelet, "Tomelo.Pagelet.Thesaurus.1", "5", "Thesaurus Pagelet"}};
  setenv("TOMELO_PROGRAM_DIR", binDir().c_str(), 1);
  CoInitialize(nullptr);
  // Each class is checked in both directions, from class id to program id and back, and is then
  // created, so a wrong entry in the table shows up as a text mismatch even if creation works.
  for (const Case& c : cases) {
    const std::string key = "CLSID\\" + com::guidToString(c.clsid);
    EXPECT_EQ(registryText(key), c.typeName);
    EXPECT_EQ(registryText(c.progId), c.typeName);
    EXPECT_EQ(registryText(key + "\\ProgID"), c.progId);
    EXPECT_EQ(registryText(key + "\\InprocServer32"), path);
    EXPECT_EQ(registryText(std::string(c.progId) + "\\CLSID"), com::guidToString(c.clsid));
    // The flags are stored as decimal text: 0x20191 is 0x20000 + 0x191, or 131072 + 401 = 131473.
    EXPECT_EQ(registryText(key + "\\MiscStatus\\1"), "131473") << c.progId;  // 0x20191
    // The entry is the module's path, a comma, a space and the picture's id, so the index class
    // ends in ", 1". The chapter class has no picture, and for it the key itself must be absent,
    // not merely empty.
    EXPECT_EQ(registryText(key + "\\ToolboxBitmap32"), c.toolbox ? path + ", " + c.toolbox : "<no key>") << c.progId;
    // Starts null so that a failed creation skips the release and the loop goes on to the
    // remaining classes.
    IUnknown* made = nullptr;
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&made)),
              S_OK)
        << c.progId;
    if (made) made->Release();
  }
  // Every object made in the loop has been released by now, so COM is closed before the classes
  // are unregistered.
  CoUninitialize();
  EXPECT_EQ(com::registerServerModule(path, false), S_OK);
  EXPECT_EQ(registryText(std::string("Tomelo.Pagelet.WebBrowser.1")), "<no key>");
}

// The index and thesaurus classes' tool-box pictures are in the module, at the tool-box size.
TEST(PageletModule, HoldsTheToolboxPicturesItsIndexClassesName) {
  HMODULE module = LoadLibrary((binDir() + "/Pagelet.so").c_str());
  ASSERT_NE(module, nullptr);
  // These ids must match the toolbox column for the index and thesaurus classes in the
  // registration table above.
  for (int id : {1, 5}) {
    // With zero width and height and no default-size flag, LoadImage keeps the resource's own
    // size, so the 16 by 15 check measures the stored picture and not a scaled copy.
    HBITMAP picture = static_cast<HBITMAP>(::LoadImage(module, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(picture, nullptr) << id;
    BITMAP info{};
    ::GetObject(picture, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16) << id;
    EXPECT_EQ(info.bmHeight, 15) << id;
    ::DeleteObject(picture);
  }
  FreeLibrary(module);
}

}  // namespace
}  // namespace tomelo::test
