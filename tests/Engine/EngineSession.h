// What database tests share: the engine started with a fault-handling scope, temporary paths, child runs.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/DbAlloc.h"
#include "Engine/DbHeader.h"
#include "Engine/DbPage.h"
#include "Engine/ObjectHeader.h"
#include "Engine/PageHeader.h"
#include "Engine/Typespec.h"
#include "Engine/VLDB.h"
#include "Engine/process_support.h"
#include "Engine/virtual_memory.h"
#include "Engine/vl_err.h"

extern char** environ;

namespace vl_vlt::test {

// The engine as a program starts it, for the life of a test.
class EngineSession : public ::testing::Test {
protected:
    EngineSession() { vltcorepr_start(); }
    ~EngineSession() override { vltcorepr_stop(); }
    _VKR_fault_handler scope_;
};

inline std::string temp_path(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// A text file of the source tree's test fixtures.
inline std::string fixture(const std::string& name)
{
    const char* source = std::getenv("TOMELO_SOURCE");
    std::ifstream in(std::string(source ? source : ".") + "/tests/Engine/fixtures/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs one test of this program in a new process (a fresh start: other load addresses,
// no state of this process) with extra environment settings; its exit status, or 125 when
// the filter chose no test (a renamed child must not pass for its parent).
inline int run_child_test(const std::string& test, const std::vector<std::string>& settings)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& s : settings)
        env.push_back(s);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string report_path = temp_path("child-" + std::to_string(getpid()) + ".xml");
    std::string report = "--gtest_output=xml:" + report_path;
    std::remove(report_path.c_str());
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), disabled.data(), report.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return 128 + WTERMSIG(status);
    if (WEXITSTATUS(status) != 0)
        return WEXITSTATUS(status);
    // The report's first count is that of the tests the filter chose.
    std::ifstream in(report_path);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    size_t at = xml.find("tests=\"");
    return at != std::string::npos && std::atoi(xml.c_str() + at + 7) > 0 ? 0 : 125;
}

// A whole file's bytes (empty when it cannot be read), and a file written whole.
inline std::string file_bytes(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline bool file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The block header of an object.
inline _DB_object_header* header_of(void* obj) { return _DB_object_header::of(obj); }

} // namespace vl_vlt::test
