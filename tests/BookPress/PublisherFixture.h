// A SimplePublisher over the real WebPost.dll of the test folder, with no site at the start and none left.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BookPress/SimplePublisher.h"
#include "Platform/Com/ComText.h"
#include "Platform/Publish/SiteStore.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Registry.h"
#include "tests/support/TestHome.h"

namespace tomelo::test {

inline std::string text(BSTR b) { return b ? com::toUtf8(std::u16string_view(b, SysStringLen(b))) : std::string(); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class PublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTree(HKEY_CURRENT_USER, publish::kSitesKey);
    headless::SetAnswerer(nullptr);
    ASSERT_EQ(CComObject<SimplePublisher>::CreateInstance(&publisher), S_OK);
    publisher->AddRef();
  }
  void TearDown() override {
    release();
    headless::SetAnswerer(nullptr);
    RegDeleteTree(HKEY_CURRENT_USER, publish::kSitesKey);
    unlink(publish::PasswordFilePath().c_str());
  }
  void release() {
    if (publisher) publisher->Release();
    publisher = nullptr;
  }

  LONG lastCode() {
    LONG code = -1;
    publisher->get_LastErrorCode(&code);
    return code;
  }
  std::string lastText() {
    CComBSTR t;
    publisher->get_LastErrorString(&t);
    return text(t);
  }
  HRESULT createSite(const std::string& name, const std::string& url, const std::string& user = "",
                     const std::string& password = "") {
    if (user.empty() && password.empty()) return publisher->CreateSite(CComBSTR(name.c_str()), CComBSTR(url.c_str()));
    return publisher->CreateFullSite(CComBSTR(name.c_str()), CComBSTR(url.c_str()), CComBSTR(user.c_str()),
                                     CComBSTR(password.c_str()));
  }
  HRESULT connect(const std::string& name) {
    LONG code = 0;
    HRESULT hr = publisher->ConnectSite(CComBSTR(name.c_str()), &code);
    EXPECT_EQ(code, lastCode());
    return hr;
  }
  HRESULT post(const std::string& path, const std::string& url) {
    LONG code = 0;
    return publisher->PostFile(CComBSTR(path.c_str()), CComBSTR(url.c_str()), &code);
  }
  // Answers the clear-text question (and every other box) with `answer`.
  static void answerBoxes(int answer) {
    headless::SetAnswerer([answer](const headless::ModalRecord& r) {
      return (r.style & 0xF) == MB_YESNO ? answer : IDOK;
    });
  }

  CComObject<SimplePublisher>* publisher = nullptr;
};

}  // namespace tomelo::test
