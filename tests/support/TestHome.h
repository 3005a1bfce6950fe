// The isolated home every test program runs in: HOME, the XDG folders, TMPDIR and TOMELO_HOME.
#pragma once
#include <string>

namespace tomelo::test {

// Root of the fresh temporary folder made for this test process.
const std::string& homeRoot();

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, XDG_DOCUMENTS_DIR, TMPDIR
// and TOMELO_HOME at sub-folders of a new temporary folder; called by main before any test.
void isolateHome();

// A new empty folder under the isolated home, for one test's files.
std::string makeTempDir(const std::string& stem = "t");

// Removes a folder tree without following symbolic links.
void removeTree(const std::string& path);

// The build's bin folder (the program folder of the tests) and the source tree.
std::string binDir();
// The folder of the running test program, where the test-only modules are built.
std::string testsDir();
std::string sourceDir();

}  // namespace tomelo::test
