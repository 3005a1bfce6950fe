// The fixture of the filter tests: a program folder of the test's own holding the recording kit and the cache
// server, COM started, the module's engines made afresh, and helpers to read the caches and the kit's journal.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Net/Protocol/NetLib.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Net/Protocol.h"

namespace filtertest {

class FilterTest : public ::testing::Test {
 protected:
  // With a real kit the program folder is the build's bin (the kit in bin/Kit); otherwise a new folder with
  // the recording kit in <folder>/Modules/Kit.
  explicit FilterTest(bool realKit = false) : realKit_(realKit) {}
  void SetUp() override;
  void TearDown() override;

  // A call of the recording kit, loaded where the engines found it.
  template <class F>
  F kit(const char* name) {
    return reinterpret_cast<F>(kitProc(name));
  }
  std::string journal();
  void failKit(const char* call);

  std::string programFolder_;
  std::string kitFolder_;
  std::string work_;  // a folder for the test's files

 private:
  void* kitProc(const char* name);
  bool realKit_;
  void* kitModule_ = nullptr;
  CComPtr<INetworkInit> network_;
};

// The body and one header of the newest entry of a URL in a cache, or "<none>".
std::string cachedBody(const std::string& url, const char* cache = "Filter");
std::string cachedHeader(const std::string& url, const char* name, const char* cache = "Filter");
bool hasEntry(const std::string& url, const char* cache = "Filter");
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::string fixture(const std::string& name);
// Files of the temporary folder of the program (TSystemInfo::GetTempPathA).
std::vector<std::string> temporaryFiles();

}  // namespace filtertest
