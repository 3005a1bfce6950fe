// The frame the wizard benchmarks share over their library: the control server, the neutral pack and the user
// interface library started, the context made, the benchmark's own data prepared, then five repetitions in random
// order unless the command line says otherwise.
#pragma once
#include <string>

#include "Data/Models/TContextModel.h"
#include "Interface/Main/TLGui.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/BenchRepetitions.h"
#include "tests/support/TestHome.h"

namespace wizard::bench {

// prepare makes what the benchmarks read (false: the run ends at once); cleanup removes it afterwards.
inline int runWizardBenchmarks(int argc, char** argv, bool (*prepare)(), void (*cleanup)()) {
  const std::string bin = tomelo::test::binDir();
  if (tomelo::com::registerServerModule(bin + "/TLControl.so", true) != S_OK) return 1;
  TGlobalResource().AddLibrary(LoadLibraryEx((bin + "/Languages/Neutral.plr").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!TLGuiStart()) return 1;
  TContextModel::initGlobalContext();
  if (!prepare()) return 1;
  tomelo::test::runRepeatedBenchmarks(argc, argv);
  cleanup();
  TLGuiStop();
  return 0;
}

}  // namespace wizard::bench
