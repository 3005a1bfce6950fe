// Module states, extension-module registration, the string-loading order and the application's profile.
#include "Platform/Mfc/CString.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the path of a resource pack beside the running executable: for /x/bin/tests and "MfcLang"
// it is /x/bin/MfcPacks/MfcLang.plr. The returned length excludes the terminator, so it can size
// the string directly.
std::string PackPath(const char* name) {
  char path[4096];
  const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  std::string exe(path, n);
  return exe.substr(0, exe.rfind('/')) + "/MfcPacks/" + name + ".plr";
}

class ModuleStateTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can use the three
  // handles unchecked.
  void SetUp() override {
    first = LoadLibrary(PackPath("MfcFirst").c_str());
    second = LoadLibrary(PackPath("MfcSecond").c_str());
    lang = LoadLibrary(PackPath("MfcLang").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(lang, nullptr);
  }
  // The CDynLinkLibrary links itself into the module state's list when constructed, so its pointer
  // is not kept; AfxTermExtensionModule on the same record takes it out again. The record must
  // therefore live until that call.
  void Register(AFX_EXTENSION_MODULE& record, HMODULE module) {
    ASSERT_TRUE(AfxInitExtensionModule(record, module));
    new CDynLinkLibrary(record);
  }
  HMODULE first = nullptr, second = nullptr, lang = nullptr;
};

// Drops the result of LoadString, so a missing string and an empty one both come back as "".
CString Load(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

TEST_F(ModuleStateTest, StringsFollowTheClassLibraryOrder) {
  EXPECT_EQ(AfxGetApp(), nullptr);
  EXPECT_FALSE(CString().LoadString(100));  // nothing registered, nothing found

  AFX_EXTENSION_MODULE firstRecord, secondRecord;
  Register(firstRecord, first);
  Register(secondRecord, second);
  AfxGetAppModuleState()->m_appLangDLL = lang;
  struct Case {
    UINT id;
    const char* want;
  } cases[] = {
      {100, "second-100"},  // the most recently registered library first
      {101, "first-101"},
      {102, "second-102"},
      {104, "lang-104"},    // the language library last
      {106, "lang-106"},    // an empty string counts as missing
      {105, ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(Load(c.id), c.want) << c.id;
  // The whole text must arrive: a load that stopped at a fixed buffer would return fewer than 303
  // characters.
  EXPECT_EQ(Load(103).GetLength(), 303);  // longer than the first buffer, read again whole
  // A pointer value that fits in 16 bits is taken as a string ID and loaded, not read as an
  // address.
  EXPECT_STREQ(CString(reinterpret_cast<LPCSTR>(101)), "first-101");

  // The current resource handle comes before every library.
  const HINSTANCE own = AfxGetResourceHandle();
  // The handle is shared state, so it is put back afterwards; otherwise the later lookups would
  // still find the first library ahead of the others.
  AfxSetResourceHandle(first);
  EXPECT_STREQ(Load(100), "first-100");
  AfxSetResourceHandle(own);

  // String resources are stored in blocks of 16, numbered from 1. ID 102 lies in block 102 / 16 +
  // 1 = 7, which covers 96 to 111, and the most recently registered library with that block wins.
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(102 / 16 + 1), RT_STRING), second);
  // When no library has the resource, the current resource handle is returned instead of null.
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(99), RT_HTML), AfxGetResourceHandle());

  // Ending the second module's registration takes its library out of the search.
  AfxTermExtensionModule(secondRecord);
  EXPECT_STREQ(Load(100), "first-100");
  // Only the second library had 102, so nothing is found now, while 100 falls through to the
  // first.
  EXPECT_STREQ(Load(102), "");
  AfxTermExtensionModule(firstRecord);
  EXPECT_STREQ(Load(100), "lang-100");
}

TEST_F(ModuleStateTest, ManagedStateIsPerThreadAndRestored) {
  AFX_MODULE_STATE* app = AfxGetAppModuleState();
  EXPECT_EQ(AfxGetModuleState(), app);
  // Asking twice gives the same object, so a module's state is not made anew for each call.
  AFX_MODULE_STATE* own = AfxGetStaticModuleState();
  EXPECT_EQ(own, AfxGetStaticModuleState());
  {
    // Declares a local object that switches the state and restores the previous one when its scope
    // ends. The braces therefore set how long the switch lasts, and nested switches unwind in
    // reverse order.
    AFX_MANAGE_STATE(own);
    EXPECT_EQ(AfxGetModuleState(), own);
    {
      AFX_MANAGE_STATE(app);
      EXPECT_EQ(AfxGetModuleState(), app);
    }
    EXPECT_EQ(AfxGetModuleState(), own);
  }
  EXPECT_EQ(AfxGetModuleState(), app);
  EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandle(nullptr));
}

TEST_F(ModuleStateTest, RegistryKeyAndProfile) {
  AFX_EXTENSION_MODULE record;
  Register(record, first);  // holds the application title, string 57344
  {
    // Constructing the application object makes it the current one and the end of this scope
    // withdraws it, as the check after the block shows.
    CWinApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(app.GetProfileInt("Prefs", "Count", 7), 7u);  // no registry key yet: defaults
    // Also fetches the application title from the registered library and takes it as application
    // and profile name, so the record must be registered first.
    app.SetRegistryKey("Tomelo");
    EXPECT_STREQ(app.m_pszAppName, "Tomelo");
    EXPECT_STREQ(app.m_pszProfileName, "Tomelo");
    EXPECT_STREQ(AfxGetAppName(), "Tomelo");
    EXPECT_TRUE(app.WriteProfileInt("Prefs", "Count", 42));
    EXPECT_TRUE(app.WriteProfileString("Prefs", "Name", "ann"));
    EXPECT_EQ(app.GetProfileInt("Prefs", "Count", 7), 42u);
    EXPECT_STREQ(app.GetProfileString("Prefs", "Name"), "ann");
    EXPECT_STREQ(app.GetProfileString("Prefs", "Missing", "dflt"), "dflt");
    BYTE bytes[3] = {1, 2, 3};
    EXPECT_TRUE(app.WriteProfileBinary("Prefs", "Blob", bytes, 3));
    // GetProfileBinary allocates the buffer with new[] and hands it over, so the caller frees it
    // with delete[].
    LPBYTE back = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app.GetProfileBinary("Prefs", "Blob", &back, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(back[2], 3);
    delete[] back;

    HKEY key;
    // The path is the key given to SetRegistryKey, the profile name and then the section. Opening
    // it directly proves where the values went.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Prefs", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A null value deletes the entry, and a null entry name deletes the whole section with its
    // key.
    EXPECT_TRUE(app.WriteProfileString("Prefs", "Name", nullptr));
    EXPECT_STREQ(app.GetProfileString("Prefs", "Name"), "");
    EXPECT_TRUE(app.WriteProfileString("Prefs", nullptr, nullptr));
    EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Prefs", 0, KEY_READ, &key), ERROR_SUCCESS);
  }
  EXPECT_EQ(AfxGetApp(), nullptr);
  AfxTermExtensionModule(record);
}

}  // namespace
