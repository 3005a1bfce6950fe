// Entry point of every test program: isolates the home before anything of the program runs.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "tests/support/TestHome.h"

int main(int argc, char** argv) {
  tomelo::test::isolateHome();
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
