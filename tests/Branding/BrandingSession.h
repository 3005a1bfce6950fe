// The fixture of the branding tests: the module of build/bin registered in a fresh registry, servers loaded
// from its folder, and registry texts read back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/Com/Unknown.h"

namespace tomelo::test {

class BrandingSession : public testing::Test {
 protected:
  BrandingSession();
  ~BrandingSession() override;

  std::string path_;

 private:
  std::string programFolder_;
};

// A value of a key under HKEY_CLASSES_ROOT: "<no key>" or "<no value>" when missing.
std::string registryText(const std::string& key, const char* value = nullptr);
std::string utf8(BSTR text);

}  // namespace tomelo::test
