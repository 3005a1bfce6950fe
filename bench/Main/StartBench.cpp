// The program started headless in a fresh home (a new library) and again (an existing one), beside initDB, checkDB and deinitDB alone.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vl_database.h"
#include "Engine/vltcorepr.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestHome.h"

namespace {

// One whole run of the program in that home, headless; its exit status.
int runTomelo(const std::string& home) {
  std::vector<std::string> env = tomelo::test::programEnvironment(home);
  env.insert(env.end(), {"TOMELO_HEADLESS=1", "TomeloNoLog=1"});
  const pid_t pid = tomelo::test::spawnFile(std::string(TOMELO_BIN_DIR) + "/tomelo", env);
  // The failures are negative, so neither can be taken for an exit status, which lies in 0 to 255:
  // -1 when no process was started, -3 when it ended without exiting, as by a signal.
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

void BM_FirstStartToANewLibrary(benchmark::State& state) {
  // Each pass gets its own home, made while the clock is paused, so every timed run has a library
  // to create.
  for (auto _ : state) {
    state.PauseTiming();
    const std::string home = tomelo::test::makeProgramHome();
    state.ResumeTiming();
    if (runTomelo(home) != 0) state.SkipWithError("the start failed");
  }
}
// The work happens in a child process, so wall time is what counts; this process's own processor
// time would show little but the wait.
BENCHMARK(BM_FirstStartToANewLibrary)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_StartWithAnExistingLibrary(benchmark::State& state) {
  const std::string home = tomelo::test::makeProgramHome();
  // This untimed run creates the library the loop then opens. If it fails, the error set before
  // the loop keeps the loop from being entered.
  if (runTomelo(home) != 0) state.SkipWithError("the first start failed");
  for (auto _ : state)
    if (runTomelo(home) != 0) state.SkipWithError("the start failed");
}
BENCHMARK(BM_StartWithAnExistingLibrary)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The database services alone, in this process: a new library each time, or the same one opened again.
void BM_InitCheckDeinitNewLibrary(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TPreferences("Databases").SetString("AbsolutePath", CString(tomelo::test::makeTempDir("library").c_str()));
    state.ResumeTiming();
    // checkDB runs only when initDB reported a newly created library; deinitDB follows either way,
    // so the next pass starts from a closed database.
    if (TGlobalsDB::initDB() != E_INIT_DB_CREATED || TGlobalsDB::checkDB() != E_CHECK_DB_OK) state.SkipWithError("open");
    TGlobalsDB::deinitDB();
  }
}
BENCHMARK(BM_InitCheckDeinitNewLibrary)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_InitCheckDeinitExistingLibrary(benchmark::State& state) {
  // The folder is chosen once, outside the loop. The untimed round below creates the library in it
  // and closes it, so even the first timed initDB should report E_INIT_DB_OPENED.
  TPreferences("Databases").SetString("AbsolutePath", CString(tomelo::test::makeTempDir("library").c_str()));
  TGlobalsDB::initDB();
  TGlobalsDB::checkDB();
  TGlobalsDB::deinitDB();
  for (auto _ : state) {
    if (TGlobalsDB::initDB() != E_INIT_DB_OPENED || TGlobalsDB::checkDB() != E_CHECK_DB_OK) state.SkipWithError("open");
    TGlobalsDB::deinitDB();
  }
}
BENCHMARK(BM_InitCheckDeinitExistingLibrary)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// The home is isolated before any service starts, and the three stops run in the reverse order of
// their starts.
int main(int argc, char** argv) {
  tomelo::test::isolateHome();
  vltcorepr_start();
  VLMFC_start();
  TLDataStart();
  vl_vlt::vaultine::initialize();
  vl_vlt::vl_transaction::initialize();
  {
    // The inner block ends the application object's life before the stops below, with the database
    // closed and the preferences purged while it still exists.
    CWinApp app("Tomelo");
    app.SetRegistryKey("Tomelo");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TGlobalsDB::deinitDB();
    TPreferences::Purge();
  }
  TLDataStop();
  VLMFC_stop();
  vltcorepr_stop();
  tomelo::test::removeTree(tomelo::test::homeRoot());
  return 0;
}
