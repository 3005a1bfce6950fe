// The page benchmarks' frame: the program's start and end as far as a library of cached pages needs them.
#include "tests/support/PageBench.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Data/Models/TMetaManager.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Module.h"

namespace tomelo::test {

namespace {

namespace fs = std::filesystem;

// Runs a benchmark body between the start and the end of the program's subsystems, in a home
// folder made for that run. runPageBench() points the environment at the new folder, starts the
// engines and COM, registers the servers, loads the packs found through programFolder(), then
// opens the network and the library before it calls the body. The end goes the other way, and the
// folder is removed last. medianOf() and secondsSince() serve the bodies' timings.
std::string programFolder() {
  char path[4096] = {};
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  return fs::canonical(fs::path(std::string(path, n)).parent_path() / ".." / "bin").string();
}

// The packs current as the program's, found from the benchmark's folder beside the program's.
void usePacks(const std::string& bin) {
  TPreferences("Interface\\Language").SetString("RelativePath", CString("../bin/Languages"));
  TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
  TPreferences("Interface\\Skin").SetString("RelativePath", CString("../bin/Skins"));
  TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
  for (const char* pack : {"/Languages/Neutral.plr", "/Languages/English.plr", "/Skins/HiTech.plr"})
    TGlobalResource().AddLibrary(LoadLibraryEx((bin + pack).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

}  // namespace

int runPageBench(const char* name, const std::function<int(const std::string& work)>& body) {
  std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
  // mkdtemp replaces the X's inside pattern itself, so work can be copied from it only afterwards.
  if (!mkdtemp(pattern.data())) return 1;
  const std::string work = pattern, bin = programFolder();
  // Set before any subsystem starts, so that none sees the user's own home; the variables stay set
  // after the return.
  setenv("TOMELO_HOME", (work + "/home").c_str(), 1);
  setenv("HOME", (work + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (work + "/home/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (work + "/home/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (work + "/home/cache").c_str(), 1);
  setenv("TMPDIR", work.c_str(), 1);
  setenv("TOMELO_PROGRAM_DIR", bin.c_str(), 1);
  setenv("TOMELO_HEADLESS", "1", 1);
  // Stays 1 unless both the network and the library open and the body runs.
  int result = 1;
  {
    CWinApp app("Tomelo");
    app.SetRegistryKey("Tomelo");
    vltcorepr_start();
    VLMFC_start();
    TLDataStart();
    vl_vlt::vaultine::initialize();
    vl_vlt::vl_transaction::initialize();
    CoInitialize(nullptr);
    for (const char* server : {"TLCache.so", "TLNet.so", "TLDom.so"})
      tomelo::com::registerServerModule(bin + "/" + server, true);
    usePacks(bin);
    CComPtr<INetworkInit> network;
    // The order counts: the library is opened only after the network is up. Results up to and
    // including E_INIT_DB_OPENED are accepted.
    if (SUCCEEDED(network.CoCreateInstance(CLSID_TNetworkInit)) && SUCCEEDED(network->Init()) &&
        TGlobalsDB::initDB() <= E_INIT_DB_OPENED) {
      result = body(work);
      TMetaManager::cleanAll();
      TGlobalsDB::deinitDB();
    }
    if (network) network->Uninit();
    // Released by hand because the pointer's destructor runs at the end of the block, after
    // CoUninitialize().
    network.Release();
    TPreferences::Purge();
    CoUninitialize();
    TLDataStop();
    VLMFC_stop();
    vltcorepr_stop();
  }
  fs::remove_all(work);
  return result;
}

// Takes a copy, so sorting leaves the caller's order alone. {3, 1, 10, 2} sorts to 1, 2, 3, 10 and
// gives (2 + 3) / 2 = 2.5; an empty list gives 0.
double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tomelo::test
