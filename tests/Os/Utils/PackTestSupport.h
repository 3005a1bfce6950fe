// What the pack, language and application tests share: test packs, catalogue folders of them, the branding module.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/THTMLString.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"
#include "tests/Platform/Win32/ResTestPaths.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

// The folder of the test program, which the application information takes as the program folder.
inline std::string programFolder() { return testProgramFolder(); }

inline std::string utilsPack(const std::string& stem) { return programFolder() + "/UtilsPacks/" + stem + ".plr"; }

// A path from the program folder to an absolute one, for the "RelativePath" preferences.
inline std::string relativeToProgram(const std::string& absolute) {
  std::string relative;
  for (const auto& part : std::filesystem::path(programFolder()).relative_path()) {
    (void)part;
    relative += "../";
  }
  return relative + absolute.substr(1);
}

// A new folder holding copies of test packs under the given file names: {"UtilsEnu", "English.plr"}.
inline std::string packFolder(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string folder = makeTempDir("packs");
  for (const auto& [stem, name] : files)
    std::filesystem::copy_file(utilsPack(stem), folder + "/" + name);
  return folder;
}

inline std::vector<std::pair<std::string, std::string>> asPlr(const std::vector<std::string>& stems) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& stem : stems) files.emplace_back(stem, stem + ".plr");
  return files;
}

// What a test of packs, languages or a start leaves program-wide: the user's settings of the program (kept in
// the process's registry), the preference cache, the catalogues and the language and look chosen.
inline void forgetPackState() {
  TRegKey software;
  if (software.Open(HKEY_CURRENT_USER, "Software") == ERROR_SUCCESS) software.RecurseDeleteKey("Tomelo");
  TPreferences::Purge();
  TLooksInfo().Clear();
  TLanguagesInfo().Clear();
  TLanguage::Forget();
  TLookAndFeel::Forget();
  TAppInfo::Forget();
  THTMLString::PurgeInternal();  // its standard values name the look's pack
  // The packs a test put in the resource chain (their modules stay loaded: a pack may be in it twice).
  TGlobalResource chain;
  while (chain.GetLibraryCount() > 0) chain.RemoveLibrary(0);
  // The branding module registered by a test.
  tomelo::com::registerServerModule(programFolder() + "/SysWorks.so", false);
}

// The application object and its registry key, which every preference needs.
class PackTest : public testing::Test {
 protected:
  PackTest() { app.SetRegistryKey("Tomelo"); }
  ~PackTest() override { forgetPackState(); }

  // Points the catalogue of a kind ("Interface\\Language" or "Interface\\Skin") at a new folder
  // of those packs; call before the catalogue's first use.
  static std::string usePacks(LPCSTR section, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string folder = packFolder(files);
    TPreferences(section).SetString("RelativePath", CString(relativeToProgram(folder).c_str()));
    return folder;
  }
  static std::string useLanguages(const std::vector<std::string>& stems) {
    return usePacks("Interface\\Language", asPlr(stems));
  }
  static std::string useLooks(const std::vector<std::string>& stems) {
    return usePacks("Interface\\Skin", asPlr(stems));
  }

  // Registers the test branding module, which serves this build's partner identity.
  static void registerBranding() {
    ASSERT_EQ(tomelo::com::registerServerModule(programFolder() + "/SysWorks.so", true), S_OK);
  }

  CWinApp app{"Tomelo"};
};

}  // namespace tomelo::test
