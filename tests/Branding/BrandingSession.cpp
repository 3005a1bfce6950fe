// The branding tests' fixture.
#include "tests/Branding/BrandingSession.h"

#include <cstdlib>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/Registry.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

// Gives the branding tests a registered module and restores the environment afterwards. The
// constructor saves TOMELO_PROGRAM_DIR and points it at the module's folder before registering;
// the destructor undoes these steps in reverse. An empty programFolder_ means the variable was
// unset or empty, and it is then removed.
BrandingSession::BrandingSession() : path_(binDir() + "/SysWorks.so") {
  if (const char* folder = getenv("TOMELO_PROGRAM_DIR")) programFolder_ = folder;
  setenv("TOMELO_PROGRAM_DIR", binDir().c_str(), 1);
  CoInitialize(nullptr);
  EXPECT_EQ(com::registerServerModule(path_, true), S_OK);
}

BrandingSession::~BrandingSession() {
  com::registerServerModule(path_, false);
  CoUninitialize();
  if (programFolder_.empty())
    unsetenv("TOMELO_PROGRAM_DIR");
  else
    setenv("TOMELO_PROGRAM_DIR", programFolder_.c_str(), 1);
}

std::string registryText(const std::string& key, const char* value) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char data[1024] = {};
  DWORD size = sizeof data, type = 0;
  // A null value name asks for the key's default value; a key without one yields "<no value>".
  LSTATUS rc = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(k);
  return rc == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

std::string utf8(BSTR text) { return text ? com::toUtf8(text) : "<null>"; }

}  // namespace tomelo::test
