// The fixture of the tools' tests: a home, and so a registry file, of each test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Win32/RegistryStore.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

// The process's home comes back after the test.
class RegistryHome : public ::testing::Test {
 protected:
  explicit RegistryHome(const char* stem) : stem_(stem) {}
  void SetUp() override {
    if (const char* home = std::getenv("TOMELO_HOME")) saved_ = home;
    home_ = makeTempDir(stem_);
    setenv("TOMELO_HOME", home_.c_str(), 1);
    tomelo::win32::RegistryStore::instance().closeFile();
  }
  void TearDown() override {
    tomelo::win32::RegistryStore::instance().closeFile();
    if (saved_.empty())
      unsetenv("TOMELO_HOME");
    else
      setenv("TOMELO_HOME", saved_.c_str(), 1);
    tomelo::win32::RegistryStore::instance().closeFile();
  }
  std::string home_;

 private:
  std::string stem_, saved_;
};

}  // namespace tomelo::test
