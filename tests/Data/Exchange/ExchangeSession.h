// What the exchange tests share: the library database, the engines found in the build's bin, the neutral pack, traces and boxes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Models/TModelPtr.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "tests/Data/Models/ModelSession.h"
#include "tests/support/TestHome.h"

namespace tlshare::test {

inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The log of the test process, named before anything of the program can trace.
struct ExchangeLog {
  ExchangeLog() {
    static const std::string log = [] {
      const std::string path = tomelo::test::homeRoot() + "/exchange.log";
      setenv("TomeloLog", path.c_str(), 1);
      unsetenv("TomeloNoLog");
      return path;
    }();
    logPath_ = log;
  }
  std::string logPath_;
};

// The program folder is the build's bin, where DZIP32.DLL and DUNZIP32.DLL lie; each test
// starts with its own log and no recorded message box.
class ExchangeSession : protected ExchangeLog, public tldata::test::ModelSession {
 protected:
  ExchangeSession() {
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    setenv("TOMELO_HEADLESS", "1", 1);
    static const bool packLoaded = [] {
      HINSTANCE pack =
          LoadLibraryEx((tomelo::test::binDir() + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      EXPECT_NE(pack, nullptr);
      TGlobalResource().AddLibrary(pack);
      return pack != nullptr;
    }();
    (void)packLoaded;
    logStart_ = readAll(logPath_).size();
    tomelo::headless::ClearRecorded();
  }
  ~ExchangeSession() override {
    setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
    tomelo::headless::ClearRecorded();
  }

  // A book request for the XML book archive.
  static TExportData xmlRequest(TPtrArray* models, TLProgressCallback callback = nullptr, void* userData = nullptr) {
    TExportData request;
    request.models = models;
    request.exportType = 1;
    request.outputFormat = 3;
    request.callback = callback;
    request.userData = userData;
    return request;
  }

  // What was traced since the test began.
  std::string traced() const { return readAll(logPath_).substr(logStart_); }

  template <class Model>
  TModelPtr<Model> made(const char* modelName, bool createNew = true) {
    TModelPtr<Model> model;
    Model* raw = nullptr;
    EXPECT_TRUE(TMetaManager::createModelInstance(modelName, &raw, createNew)) << modelName;
    model.Attach(raw);
    return model;
  }

  size_t logStart_ = 0;
};

}  // namespace tlshare::test
