// What a test of the library database leaves for the next test of the process: the library's settings and files.
#pragma once
#include <string>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

// Removes the settings of the library (user's and machine's) and its folder, so the next start makes a new one.
inline void forgetLibrary() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    TRegKey software;
    if (software.Open(root, "Software\\Tomelo\\Tomelo", KEY_READ | KEY_WRITE) == ERROR_SUCCESS)
      software.RecurseDeleteKey("Databases");
  }
  TPreferences::Purge();
  removeTree(std::string((LPCSTR)TAppInfo().GetOSUserAppDataPath()) + "/Databases");
}

}  // namespace tomelo::test
