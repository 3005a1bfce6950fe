// Registration of COM server modules by file name: only from the program folder, and a failed registration is a failure.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Os/Utils/AutoRegisterDLL.h"
#include "Os/Utils/IScriptEngine.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "tests/Platform/Win32/ResTestPaths.h"

using tomelo::test::testProgramFolder;

namespace {

std::string serverPath() {
  TRegKey key;
  std::string clsid = "CLSID\\" + tomelo::com::guidToString(CLSID_TScriptEngine) + "\\InprocServer32";
  CString path;
  if (key.Open(HKEY_CLASSES_ROOT, clsid.c_str(), KEY_READ) != ERROR_SUCCESS) return "<none>";
  key.QueryDefaultValue(path);
  return std::string(path);
}

bool loaded(const std::string& file) {
  void* h = dlopen((testProgramFolder() + "/" + file).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

class AutoRegister : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(AutoRegister, RegistersAndUnregistersAModuleOfTheProgramFolder) {
  EXPECT_EQ(AutoRegisterDLL("TestScriptEngine.so"), S_OK);
  EXPECT_EQ(serverPath(), testProgramFolder() + "/TestScriptEngine.so");
  EXPECT_FALSE(loaded("TestScriptEngine.so"));  // freed again
  EXPECT_EQ(AutoUnRegisterDLL("TestScriptEngine.so"), S_OK);
  EXPECT_EQ(serverPath(), "<none>");
}

TEST_F(AutoRegister, AFailedRegistrationIsAFailureAndAMissingEntryIsSFalse) {
  EXPECT_EQ(AutoRegisterDLL("TestFailingServer.so"), SELFREG_E_CLASS);
  EXPECT_EQ(AutoUnRegisterDLL("TestFailingServer.so"), S_FALSE);
  EXPECT_FALSE(loaded("TestFailingServer.so"));
}

TEST_F(AutoRegister, NothingOutsideTheProgramFolderIsLoaded) {
  const char* names[] = {
      "NoSuchServer.so",
      "libc.so.6",                          // on the system's library path only
      "../bin/libTLCommon.so",              // beside the folder, not in it
      "/lib/x86_64-linux-gnu/libc.so.6",    // absolute names are taken below the folder
      "",
  };
  for (const char* name : names) {
    EXPECT_EQ(AutoRegisterDLL(name), S_FALSE) << name;
    EXPECT_EQ(AutoUnRegisterDLL(name), S_FALSE) << name;
  }
  std::string folderName = testProgramFolder().substr(testProgramFolder().rfind('/') + 1);
  EXPECT_EQ(AutoRegisterDLL(("../" + folderName + "/TestScriptEngine.so").c_str()), S_OK);  // still inside
}
