// What the main program's tests share: the application object, the shipped packs in folders of the test's own, the log and the boxes.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Main/TGlobals.h"
#include "Main/TMainApp.h"
#include "Os/UserInterface/TSplashScreen.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Os/Utils/PackTestSupport.h"

namespace tomelo::test {

inline std::string shippedPack(const std::string& relative) { return binDir() + "/" + relative; }
inline std::string mainPack(const std::string& stem) { return programFolder() + "/MainPacks/" + stem + ".plr"; }

// Everything the log file holds.
inline std::string logText() {
  std::ifstream in(TErr::getLogFilename());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The texts of the message boxes shown so far, one a line.
inline std::string boxTexts() {
  std::string out;
  for (const auto& r : tomelo::headless::Recorded()) out += r.text + "\n";
  return out;
}

// The application object of a start, with the shipped packs copied into folders of the test; the
// program-wide state of the start is reset afterwards.
class MainStart : public testing::Test {
 protected:
  MainStart() {
    // The log is read back here: this test writes one of its own.
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", (makeTempDir("log") + "/Tomelo.log").c_str(), 1);
    TErr::setLogFilename(getenv("TomeloLog"));
    app.SetRegistryKey("Tomelo");
    TSplashScreen::ClearRecorded();
    tomelo::headless::ClearRecorded();
  }
  ~MainStart() override {
    TGlobals::reset();
    forgetPackState();
    tomelo::headless::ClearRecorded();
    setenv("TomeloNoLog", "", 1);
  }

  // Points a kind of pack at a new folder holding copies of the given files (absolute paths).
  static std::string packs(LPCSTR section, const std::vector<std::string>& files) {
    std::string folder = makeTempDir("packs");
    for (const std::string& f : files)
      std::filesystem::copy_file(f, folder + "/" + std::filesystem::path(f).filename().string());
    TPreferences(section).SetString("RelativePath", CString(relativeToProgram(folder).c_str()));
    return folder;
  }
  static void shippedLanguages() {
    packs("Interface\\Language", {shippedPack("Languages/Neutral.plr"), shippedPack("Languages/English.plr")});
  }
  static void shippedLook() { packs("Interface\\Skin", {shippedPack("Skins/HiTech.plr")}); }
  static void shippedSound() { packs("Interface\\Sound", {shippedPack("Sounds/Viraraver.plr")}); }
  static void allShipped() {
    shippedLanguages();
    shippedLook();
    shippedSound();
  }

  TMainApp app;
};

}  // namespace tomelo::test
