// build/bin/tomelo started from a test as a user starts it: a fresh home of its own and the environment that points at it.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tomelo::test {

// A new home under the test's temporary folder, with the data, configuration, runtime, documents, temporary
// and registry folders the program uses.
std::string makeProgramHome();
// HOME, the XDG folders, TMPDIR and TOMELO_HOME of that home, and the caller's PATH.
std::vector<std::string> programEnvironment(const std::string& home);
// Starts that program file with exactly that environment; its process, or -1.
pid_t spawnFile(const std::string& program, const std::vector<std::string>& environment,
                const std::vector<std::string>& arguments = {});
// Starts the program of the build's bin with exactly that environment; its process, or -1.
pid_t spawnProgram(const std::vector<std::string>& environment, const std::vector<std::string>& arguments = {});

// Runs work in a child process of this one, with these variables ("NAME=value") set in its environment (the
// registry opens its file again after a fork, from TOMELO_HOME); the text work answered.
std::string answerOfChild(const std::vector<std::string>& environment, const std::function<std::string()>& work);

}  // namespace tomelo::test
