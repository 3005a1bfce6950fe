// The frame of a benchmark program over a library: a home of its own, the database engine and the data layer
// started, the application object with a new library and the COM apartment around its body; the context, the
// apartment and the library let go at its end, however the body ended.
#pragma once
#include <cstdlib>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

// body: what the benchmark needs beyond the library (packs, servers, windows), then the run; its status is returned.
inline int runOverEngine(int (*body)(int, char**), int argc, char** argv) {
  isolateHome();
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  int status = 1;
  {
    setenv("TOMELO_PROGRAM_DIR", binDir().c_str(), 1);
    CWinApp app("Tomelo");
    app.SetRegistryKey("Tomelo");
    if (TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
      CoInitialize(nullptr);
      status = body(argc, argv);
      TContextModel::exitGlobalContext();
      CoUninitialize();
      TMetaManager::cleanAll();
      TGlobalsDB::deinitDB();
      TPreferences::Purge();
    }
  }
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  removeTree(homeRoot());
  return status;
}

}  // namespace tomelo::test
