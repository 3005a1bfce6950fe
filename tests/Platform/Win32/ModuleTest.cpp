// Module handles: the executable, the platform library, a module loaded as code, packs and libraries read as data.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "tests/Platform/Win32/ResTestIds.h"
#include "tests/Platform/Win32/ResTestPaths.h"
#include "tests/support/TestHome.h"

using namespace tomelo::test;

namespace {

// Follows module handles from loading to the last release, for the executable, a shared library
// run as code, and resource packs read as data. The tests load one file by several names and
// expect one handle with a count, which as many FreeLibrary calls bring back to zero. Two
// independent witnesses check the platform calls: the dynamic loader's own list tells whether a
// file is mapped as code, and environment variables tell whether the test module's code ran. Those
// variables belong to the whole process, so a test clears them before the load it watches.
std::string fileName(HMODULE h) {
  char buf[4096];
  DWORD n = GetModuleFileName(h, buf, sizeof buf);
  // The returned length leaves out the terminating zero, so the string is built from exactly that
  // many characters.
  return std::string(buf, n);
}

// Walks the dynamic loader's list of loaded objects and compares full paths as text, so the path
// must be spelt as the loader recorded it. A file read as data does not appear there.
bool mappedByLoader(const std::string& path) {
  struct Search {
    std::string path;
    bool found = false;
  } s{path};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* arg) {
        // The callback is a plain C function pointer and cannot capture, so the search state
        // travels through the argument.
        auto* s = static_cast<Search*>(arg);
        if (info->dlpi_name && s->path == info->dlpi_name) s->found = true;
        // Zero lets the walk go on to the next object; another value would end it.
        return 0;
      },
      &s);
  return s.found;
}

std::string loadString(HMODULE h, UINT id) {
  char buf[256];
  LoadString(h, id, buf, sizeof buf);
  return buf;
}

// The presence of the variable is what counts, not its value.
bool moduleCodeRan() { return std::getenv("TOMELO_TEST_MODULE_RAN") != nullptr; }

}  // namespace

TEST(ModuleHandle, OfTheExecutable) {
  HMODULE exe = GetModuleHandle(nullptr);
  ASSERT_NE(exe, nullptr);
  char real[4096];
  // readlink writes no terminating zero, so the comparisons below use the length it returns.
  ssize_t n = readlink("/proc/self/exe", real, sizeof real);
  EXPECT_EQ(fileName(nullptr), std::string(real, n));
  EXPECT_EQ(fileName(exe), std::string(real, n));
  HMODULE byAddress = nullptr;
  // With the address flag the name parameter carries an address inside the wanted module, here a
  // function of this executable. The second flag leaves the count alone, so no release is owed.
  ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(&fileName), &byAddress));
  EXPECT_EQ(byAddress, exe);
  EXPECT_NE(FindResource(nullptr, MAKEINTRESOURCE(1), RT_VERSION), nullptr);  // its embedded version block
  EXPECT_TRUE(FreeLibrary(exe));  // uncounted: nothing happens
  EXPECT_EQ(GetModuleHandle(nullptr), exe);
}

TEST(ModuleHandle, FileNameIsCutToTheBuffer) {
  std::string full = fileName(nullptr);
  char buf[6];
  std::memset(buf, 'x', sizeof buf);
  SetLastError(0);
  // A cut name returns the buffer size, 5, and not the length written: four characters and a zero
  // in buf[4].
  EXPECT_EQ(GetModuleFileName(nullptr, buf, 5), 5u);
  EXPECT_EQ(std::string(buf), full.substr(0, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetModuleFileName(nullptr, buf, 0), 0u);
}

TEST(ModuleHandle, OfALibraryByNameAndByAddress) {
  HMODULE byAddress = nullptr;
  ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&LoadLibraryEx),
                                &byAddress));
  EXPECT_NE(byAddress, GetModuleHandle(nullptr));
  EXPECT_EQ(GetModuleHandle("libPlatformWin32.so"), byAddress);
  EXPECT_EQ(GetModuleHandle("PlatformWin32"), byAddress);
  std::string path = fileName(byAddress);
  // The search result includes the slash, so the last path component is compared whole and the
  // build folder does not matter.
  EXPECT_EQ(path.substr(path.rfind('/')), "/libPlatformWin32.so");
  EXPECT_NE(FindResource(byAddress, MAKEINTRESOURCE(1), RT_VERSION), nullptr);
  EXPECT_EQ(GetModuleHandle("libNoSuchThing.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(LoadLibrary, LoadsAModuleAsCodeWithItsResources) {
  unsetenv("TOMELO_TEST_MODULE_RAN");
  HMODULE h = LoadLibrary("test_res_module");  // found in the program folder, ".so" added
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(moduleCodeRan());
  EXPECT_EQ(fileName(h), testModulePath());
  // The full path leads to the module already loaded and raises its count to 2, which is why two
  // releases follow.
  EXPECT_EQ(LoadLibrary(testModulePath().c_str()), h);
  EXPECT_EQ(GetModuleHandle("test_res_module.so"), h);

  auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "TestModuleAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr);  // a dependency's, not the module's
  // A small number in place of a name asks for an export by ordinal; it must be recognised before
  // it is read as a pointer to text.
  EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(1)), nullptr);

  // Its own script and the version block every library carries: two embedded images.
  EXPECT_EQ(loadString(h, IDS_MODULE_ONLY), "From the module");
  EXPECT_NE(FindResource(h, MAKEINTRESOURCE(102), RT_HTML), nullptr);
  EXPECT_NE(FindResource(h, MAKEINTRESOURCE(1), RT_VERSION), nullptr);

  EXPECT_TRUE(FreeLibrary(h));
  // GetModuleHandle adds no reference. If it did, the next release would not be the last and the
  // module would stay mapped.
  EXPECT_EQ(GetModuleHandle("test_res_module.so"), h);  // still loaded once
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(mappedByLoader(testModulePath()));
  // The handle value is stale now, and the calls have to refuse it rather than follow it.
  EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(102), RT_HTML), nullptr);
  EXPECT_FALSE(FreeLibrary(h));
}

TEST(LoadLibrary, LoadsAPackAsDataByItsBareName) {
  HMODULE h = LoadLibrary("ResTest.plr");  // in the program's Languages folder
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fileName(h), testPackPath());
  EXPECT_FALSE(mappedByLoader(testPackPath()));
  EXPECT_EQ(LoadLibrary(testPackPath().c_str()), h);
  std::string link = makeTempDir("link") + "/Linked.plr";
  // The link has another folder and another file name, so comparing paths alone would yield a
  // second handle.
  ASSERT_EQ(symlink(testPackPath().c_str(), link.c_str()), 0);
  EXPECT_EQ(LoadLibrary(link.c_str()), h);  // one file, one handle
  EXPECT_EQ(GetProcAddress(h, "TestModuleAnswer"), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(FreeLibrary(h));
  // Bare name, full path and link made three loads; after two releases one is left and the strings
  // must still be readable.
  EXPECT_EQ(loadString(h, IDS_FIFTEEN), "Fifteen");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(FindResource(h, MAKEINTRESOURCE(IDH_PAGE), RT_HTML), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(LoadLibrary, ThreadsShareOneCountedHandle) {
  // This reference stays for the whole test, so the count cannot reach zero between two threads
  // and every load has to return the same handle.
  HMODULE held = LoadLibrary("ResTest.plr");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Odd threads load by the bare name and even ones by the full path, so both ways of
        // finding the pack run against each other.
        HMODULE h = LoadLibrary(t % 2 ? "ResTest.plr" : testPackPath().c_str());
        if (h != held || loadString(h, IDS_SEVENTEEN) != "Seventeen" || !FreeLibrary(h)) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(loadString(held, IDS_SEVENTEEN), "Seventeen");
  EXPECT_TRUE(FreeLibrary(held));
  // The failure shows the count came out even: after 1600 loads and releases in the threads, the
  // one reference held here was the last.
  EXPECT_FALSE(FreeLibrary(held));
}

TEST(LoadLibrary, NeverRunsTheCodeOfAPack) {
  // A library file dressed as a pack, and a library asked for as data: both only read.
  unsetenv("TOMELO_TEST_MODULE_RAN");
  std::string dir = makeTempDir("impostor");
  std::string impostor = dir + "/Impostor.plr";
  std::filesystem::copy_file(testModulePath(), impostor);
  // The copy is loaded as data because of its .plr ending, the real module because of the flag.
  for (const std::string& path : {impostor, testModulePath()}) {
    HMODULE h = path == impostor ? LoadLibrary(path.c_str()) : LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr) << path;
    EXPECT_FALSE(moduleCodeRan()) << path;
    EXPECT_FALSE(mappedByLoader(path)) << path;
    EXPECT_EQ(GetProcAddress(h, "TestModuleAnswer"), nullptr);
    EXPECT_EQ(loadString(h, IDS_MODULE_ONLY), "From the module") << path;
    EXPECT_NE(FindResource(h, MAKEINTRESOURCE(1), RT_VERSION), nullptr) << path;
    EXPECT_TRUE(FreeLibrary(h));
  }
}

// Each test runs in a process of its own, so the module is not loaded when the test begins.
TEST(LoadLibrary, CallsDllMainAtTheFirstLoadAndTheLastFree) {
  unsetenv("TOMELO_TEST_DLLMAIN");
  // The variable gathers one letter for each call, A for attach and D for detach, so its text
  // shows their number and order.
  auto calls = [] {
    const char* c = std::getenv("TOMELO_TEST_DLLMAIN");
    return std::string(c ? c : "");
  };
  // Makes the module's DllMain refuse the attach, which has to turn the whole load into a failure.
  setenv("TOMELO_TEST_DLLMAIN_REFUSE", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibrary("test_res_module"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(calls(), "AD");  // told of the detach, then unloaded
  EXPECT_FALSE(mappedByLoader(testModulePath()));
  EXPECT_EQ(GetModuleHandle("test_res_module.so"), nullptr);

  unsetenv("TOMELO_TEST_DLLMAIN_REFUSE");
  unsetenv("TOMELO_TEST_DLLMAIN");
  HMODULE h = LoadLibrary("test_res_module");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadLibrary(testModulePath().c_str()), h);  // a second load of a loaded module: no call
  EXPECT_EQ(calls(), "A");
  EXPECT_TRUE(FreeLibrary(h));
  // The first of two releases lowers the count without a detach.
  EXPECT_EQ(calls(), "A");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(calls(), "AD");
  EXPECT_FALSE(mappedByLoader(testModulePath()));

  // Read as data, its code never runs.
  h = LoadLibraryEx(testModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(h, nullptr);
  FreeLibrary(h);
  EXPECT_EQ(calls(), "AD");

  // Detached but kept mapped by the loader (as a library with unique symbols is): the next load
  // attaches it again, as after a real unload.
  unsetenv("TOMELO_TEST_DLLMAIN");
  h = LoadLibrary("test_res_module");
  ASSERT_NE(h, nullptr);
  // RTLD_NOLOAD finds a library already in memory and adds a loader reference, so the release
  // below detaches the module but cannot unmap it.
  void* held = dlopen(testModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_TRUE(mappedByLoader(testModulePath()));
  h = LoadLibrary("test_res_module");
  ASSERT_NE(h, nullptr);
  // First load, last free, then the new load: the module is attached again although its file
  // stayed mapped throughout.
  EXPECT_EQ(calls(), "ADA");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(calls(), "ADAD");
  // Gives back the loader reference taken above.
  dlclose(held);
}

TEST(LoadLibrary, SearchesOnlyTheProgramFolders) {
  std::string dir = makeTempDir("cwd");
  std::filesystem::copy_file(testPackPath(), dir + "/Here.plr");
  // The pack now lies in the current folder, so a search there would find it and the first case
  // would fail.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {
      {"Here.plr", ERROR_MOD_NOT_FOUND},  // the current folder is never searched
      {"no_such_module", ERROR_MOD_NOT_FOUND},
      {"/no/such/Pack.plr", ERROR_MOD_NOT_FOUND},
      {"", ERROR_INVALID_PARAMETER},
      {nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(c.name), nullptr) << (c.name ? c.name : "null");
    EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "null");
  }
  HMODULE h = LoadLibrary((dir + "/Here.plr").c_str());  // absolute: as given
  EXPECT_NE(h, nullptr);
  FreeLibrary(h);
  // An address that is not null but belongs to no module: the handle has to be looked up among the
  // known ones.
  int notAModule = 0;
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)));
  EXPECT_FALSE(FreeLibrary(nullptr));
}
