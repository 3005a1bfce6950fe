// TLGui brought in by COM alone: its registration under both names, its version block, unloading while objects live, and the answers of its two classes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <strings.h>

#include <string>
#include <vector>

#include "Interface/Main/TLGuiInterfaces.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Version.h"
#include "tests/support/TestHome.h"
#include "tests/support/VersionBlock.h"

namespace {

// The same text is registered, compared with the InprocServer32 value and handed to LoadLibrary,
// so the tests depend on it being built in one place.
std::string modulePath() { return tomelo::test::binDir() + "/libTLGui.so"; }

// Reads one text under HKEY_CLASSES_ROOT; without a value name it asks for the key's default
// value. A key that cannot be opened gives an empty text, so a caller expecting "" cannot tell a
// missing key from an empty one.
CString readText(const std::string& key, const char* value = nullptr) {
  TRegKey reg;
  CString text;
  if (reg.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) == ERROR_SUCCESS) reg.QueryValue(text, value);
  return text;
}

template <class F>
F entry(HMODULE module, const char* name) {
  // The cast passes through void* because GetProcAddress returns a generic function pointer.
  // Nothing checks F against the real export, so the caller must name the exact signature; a
  // missing export stays null and has to be tested before the call.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Each test gets a fresh fixture, so it starts with the module registered and COM initialized,
// whatever the test before it removed. The destructor runs after the test body, when the body's
// local CComPtr objects have already released their interfaces, so CoUninitialize comes last.
class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() {
    // Servers are loaded only from the program folder.
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    CoInitialize(nullptr);
    // An ASSERT macro returns from its function and cannot be used in a constructor, so a failed
    // registration is only recorded here and the test body still runs.
    EXPECT_EQ(tomelo::com::registerServerModule(modulePath(), true), S_OK);
  }
  ~ModuleTest() override {
    // The answer is not checked: this is cleanup, and a test may already have unregistered the
    // module itself.
    tomelo::com::registerServerModule(modulePath(), false);
    CoUninitialize();
  }
};

struct ClassRow {
  const CLSID* clsid;
  const char* progId;
};
const ClassRow kClasses[] = {
    {&CLSID_TWizardFactory, "Tomelo.Wizard.Factory"},
    {&CLSID_TLibraryGUI, "Tomelo.Library.GUI"},
};

TEST_F(ModuleTest, BothClassesAreRegisteredUnderBothNamesAndTheVersionBlockAsksForRegistration) {
  for (const ClassRow& row : kClasses) {
    const std::string versioned = std::string(row.progId) + ".1";
    // Both spellings must lead to the same class, for example "Tomelo.Library.GUI" and
    // "Tomelo.Library.GUI.1".
    for (const std::string& name : {std::string(row.progId), versioned}) {
      // Cleared for each name, so a failed lookup cannot pass the comparison with the identifier
      // left from the name before.
      CLSID clsid{};
      EXPECT_EQ(CLSIDFromProgID(tomelo::com::toUtf16(name).c_str(), &clsid), S_OK) << name;
      EXPECT_EQ(clsid, *row.clsid) << name;
    }
    // CurVer leads from the plain name to the versioned one; the class key below must point back
    // to both.
    EXPECT_STREQ(readText(std::string(row.progId) + "\\CurVer"), versioned.c_str());
    const std::string key = "CLSID\\" + tomelo::com::guidToString(*row.clsid);
    EXPECT_STREQ(readText(key + "\\ProgID"), versioned.c_str());
    EXPECT_STREQ(readText(key + "\\VersionIndependentProgID"), row.progId);
    EXPECT_STREQ(readText(key + "\\InprocServer32"), modulePath().c_str());
    // The threading model is compared without regard to case, unlike the names and the path above.
    EXPECT_EQ(strcasecmp(readText(key + "\\InprocServer32", "ThreadingModel"), "Both"), 0);
  }
  const std::string module = modulePath();
  EXPECT_TRUE(tomelo::test::versionBlockHas(module, "OLESelfRegister"));
}

TEST_F(ModuleTest, UnregisteringTwiceSucceedsTwiceAndRemovesBothNames) {
  EXPECT_EQ(tomelo::com::registerServerModule(modulePath(), false), S_OK);
  // The second call finds the entries already gone and must still report success.
  EXPECT_EQ(tomelo::com::registerServerModule(modulePath(), false), S_OK);
  for (const ClassRow& row : kClasses) {
    CLSID clsid{};
    EXPECT_NE(CLSIDFromProgID(tomelo::com::toUtf16(row.progId).c_str(), &clsid), S_OK) << row.progId;
    // The empty text stands for the class key being gone, since readText gives "" when the key
    // cannot be opened.
    EXPECT_STREQ(readText("CLSID\\" + tomelo::com::guidToString(*row.clsid)), "");
  }
}

TEST_F(ModuleTest, TheLibraryMayGoOnlyWhenNoObjectOfItLivesAndALoadStartedIt) {
  CComPtr<ILibraryGUI> library;
  ASSERT_EQ(library.CoCreateInstance(CLSID_TLibraryGUI), S_OK);
  // This load takes a reference of its own on the module, so the two exports stay callable after
  // the last object is released; FreeLibrary at the end gives it back.
  HMODULE module = LoadLibrary(modulePath().c_str());
  ASSERT_NE(module, nullptr);
  auto canUnload = entry<HRESULT (*)()>(module, "DllCanUnloadNow");
  auto started = entry<bool (*)()>(module, "TLGuiStarted");
  ASSERT_NE(canUnload, nullptr);
  ASSERT_NE(started, nullptr);
  EXPECT_TRUE(started());  // by its DllMain: nothing in this program calls the start
  EXPECT_EQ(canUnload(), S_FALSE);
  // Release through the CComPtr also clears it, so its destructor does not release the object a
  // second time. The answer must then turn from S_FALSE to S_OK.
  library.Release();
  EXPECT_EQ(canUnload(), S_OK);
  FreeLibrary(module);
}

// The library object checks its out pointer; without a library no book can be made.
TEST_F(ModuleTest, TheLibraryObjectChecksItsOutPointer) {
  CComPtr<ILibraryGUI> library;
  ASSERT_EQ(library.CoCreateInstance(CLSID_TLibraryGUI), S_OK);
  EXPECT_EQ(library->createBook(0, -1, -1, nullptr), E_INVALIDARG);
  // Starts at a value other than zero, so the zero expected below shows that the failing call
  // itself cleared the result.
  LONG_PTR book = 7;
  EXPECT_EQ(library->createBook(0, -1, -1, &book), E_FAIL);
  EXPECT_EQ(book, 0);
}

// The factory makes a book-wizard object for the book wizard's identifier alone, leaving its out argument as it was
// for any other; the object keeps the library from unloading while it lives, its nine plain operations do nothing,
// and an object that is no scripting object over a book opens no wizard.
TEST_F(ModuleTest, TheFactoryMakesTheBookWizardForItsIdentifierOnly) {
  CComPtr<IWizardFactory> factory;
  ASSERT_EQ(factory.CoCreateInstance(CLSID_TWizardFactory), S_OK);
  // Only its address matters: it marks the out argument, so a refused identifier can be shown to
  // leave the pointer unwritten.
  int sentinel = 0;
  struct Case {
    const IID* iid;
    HRESULT answer;
  } cases[] = {
      {&IID_IUnknown, S_FALSE}, {&IID_IWizardFactory, S_FALSE}, {&IID_ILibraryGUI, S_FALSE}, {&IID_IBookWizard, S_OK},
  };
  // The accepted identifier has to stay last, because its branch releases the factory and leaves
  // the loop.
  for (const Case& c : cases) {
    void* made = &sentinel;
    EXPECT_EQ(factory->CreateWizard(*c.iid, &made), c.answer) << tomelo::com::guidToString(*c.iid);
    if (c.answer != S_OK) {
      EXPECT_EQ(made, &sentinel) << "untouched";
      continue;
    }
    ASSERT_NE(made, &sentinel);
    ASSERT_NE(made, nullptr);
    CComPtr<IBookWizard> wizard;
    // Attach takes over the reference that came with the new object without adding one; a plain
    // assignment would add another and keep the module from ever being unloadable here.
    wizard.Attach(static_cast<IBookWizard*>(made));
    CComPtr<IBookWizard> asked;
    EXPECT_EQ(wizard->QueryInterface(IID_IBookWizard, reinterpret_cast<void**>(&asked)), S_OK);
    EXPECT_EQ(static_cast<IBookWizard*>(asked), static_cast<IBookWizard*>(wizard));
    for (HRESULT plain : {wizard->Reserved1(), wizard->Reserved2(), wizard->Reserved3(), wizard->Reserved4(),
                          wizard->Reserved5(), wizard->Reserved6(), wizard->Reserved7(1), wizard->Reserved8(2),
                          wizard->Reserved9(3)})
      EXPECT_EQ(plain, S_OK);
    EXPECT_EQ(wizard->EditBookProperties(nullptr), S_FALSE);
    // The factory serves as a live COM object of the wrong kind, which must get the same S_FALSE
    // as a null pointer.
    EXPECT_EQ(wizard->EditBookProperties(factory), S_FALSE) << "no scripting object";
    HMODULE module = LoadLibrary(modulePath().c_str());
    ASSERT_NE(module, nullptr);
    auto canUnload = entry<HRESULT (*)()>(module, "DllCanUnloadNow");
    // The factory goes first so that only the wizard's references remain to account for the
    // S_FALSE.
    factory.Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "the wizard object holds the module";
    // Two references are held on the wizard, one from the factory and one from QueryInterface;
    // both must go before the module may unload.
    asked.Release();
    wizard.Release();
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(module);
    break;
  }
}

}  // namespace
