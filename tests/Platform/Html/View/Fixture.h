// Fixture pages and golden files of the view's tests, read from the source tree.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tomelo::test {

inline std::string viewFixture(const std::string& name) {
  std::ifstream in(std::string(std::getenv("TOMELO_SOURCE")) + "/tests/Platform/Html/View/data/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tomelo::test
