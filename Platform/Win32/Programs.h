// Programs of the system: found on PATH and started by their argv, never through a shell.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tomelo::win32 {

// The executable regular file `name` in the first absolute folder of PATH that holds one. Relative entries (the
// empty one, the current folder, among them) are never searched, and a name holding a slash is not looked up:
// what starts never depends on the folder the program was started from. Empty when there is none.
std::string FindProgram(const std::string& name);

struct ProgramStreams {
  bool detached = false;        // no standard streams of the program's: /dev/null for all three
  int output = -1;              // else a descriptor for standard output, or -1 to share the program's
  std::string directory;        // the folder it starts in; empty: the program's current folder
};

// Starts argv: argv[0] an absolute path, or a bare name looked up with FindProgram. The process, or -1 when it
// could not start (nothing found, or the start failed).
pid_t StartProgram(const std::vector<std::string>& argv, const ProgramStreams& streams = {});
// Starts argv and waits for its end: its exit status, -1 when it did not start or ended by a signal. With
// `output`, what it wrote to its standard output.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

}  // namespace tomelo::win32
