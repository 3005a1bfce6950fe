// Fuzz target: a database file opened and walked read-only, then opened for update with objects freed and allocated.
//
// --write-seed PATH writes the valid database the corpus starts from and ends the program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/DatabaseWalk.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

std::string gPath;

void write_input(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(gPath.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::remove((gPath + ".log").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  vltcorepr_start();
  new vl_vlt::_VKR_fault_handler;
  const char* dir = std::getenv("TMPDIR");
  gPath = std::string(dir ? dir : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".db";
  tomelo::fuzz::walk_node_typespec();
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp((*argv)[i], "--write-seed") != 0) continue;
    tomelo::fuzz::build_walk_database((*argv)[i + 1]);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is opened at whatever its header records, read-only and then for update.
  for (bool update : {false, true}) {
    write_input(data, size);
    try {
      tomelo::fuzz::walk_database(gPath.c_str(), update);
    } catch (const vl_vlt::vl_err&) {
      // A refusal is the answer wanted from a damaged database.
    }
  }
  return 0;
}
