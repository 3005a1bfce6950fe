// The page DOM module: its class under both names, aggregation, and the dom_save tool over a page on disk.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "tests/Dom/DomSession.h"
#include "tests/support/TestHome.h"

namespace tldom::test {
namespace {

CString registryText(const std::string& key, const char* value = nullptr) {
  TRegKey reg;
  CString text;
  if (reg.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) == ERROR_SUCCESS) reg.QueryValue(text, value);
  return text;
}

using ModuleTest = DomSession;

TEST_F(ModuleTest, TheUtilitiesClassIsRegisteredUnderBothNames) {
  for (const char* progId : {"Tomelo.DomUtils", "Tomelo.DomUtils.1"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(tomelo::com::toUtf16(progId).c_str(), &clsid), S_OK) << progId;
    EXPECT_EQ(clsid, CLSID_TDomUtils) << progId;
  }
  EXPECT_STREQ(registryText("Tomelo.DomUtils\\CurVer"), "Tomelo.DomUtils.1");
  const std::string key = "CLSID\\" + tomelo::com::guidToString(CLSID_TDomUtils);
  EXPECT_STREQ(key.c_str(), "CLSID\\{3EEB0011-D0C0-11D1-8303-0060979B3BF2}");
  EXPECT_STREQ(registryText(key), "");
  EXPECT_STREQ(registryText(key + "\\ProgID"), "Tomelo.DomUtils.1");
  EXPECT_STREQ(registryText(key + "\\VersionIndependentProgID"), "Tomelo.DomUtils");
  EXPECT_STREQ(registryText(key + "\\InprocServer32"), (tomelo::test::binDir() + "/TLDom.so").c_str());
  EXPECT_STREQ(registryText(key + "\\InprocServer32", "ThreadingModel"), "both");
}

// The outer object of an aggregate: its IUnknown answers for the inner object's interfaces.
TEST_F(ModuleTest, TheUtilitiesAreAggregatable) {
  struct Outer : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } outer;
  CComPtr<IUnknown> inner;
  ASSERT_EQ(CoCreateInstance(CLSID_TDomUtils, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  CComPtr<IDomUtils> utils;
  EXPECT_EQ(inner->QueryInterface(IID_IDomUtils, reinterpret_cast<void**>(&utils)), S_OK);
}

struct ToolRun {
  int exit;
  std::string printed;
};

ToolRun runTool(const std::string& page, const std::string& out) {
  const std::string tool = tomelo::test::binDir() + "/../tests/dom_save";
  FILE* pipe = popen(("'" + tool + "' '" + page + "' '" + out + "' 2>&1").c_str(), "r");
  ToolRun run{-1, {}};
  if (!pipe) return run;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) run.printed += buffer;
  const int status = pclose(pipe);
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(ModuleTest, DomSaveWritesAPageLoadedHeadless) {
  const std::string page = path("page.html");
  std::ofstream(page) << "<html><head><title>T</title></head><body>Hi &amp; bye</body></html>";
  ToolRun saved = runTool(page, path("out.htm"));
  EXPECT_EQ(saved.exit, 0) << saved.printed;
  EXPECT_EQ(saved.printed, "0x00000000\n");
  EXPECT_EQ(readFile(path("out.htm")),
            "<HTML >\r\r\n<HEAD >\r\r\n<TITLE >\r\r\nT</TITLE>\r\n</HEAD>\r\n<BODY>Hi &amp; bye</BODY></HTML>\r\n");

  ToolRun refused = runTool(page, path("missing/out.htm"));
  EXPECT_EQ(refused.exit, 1);
  EXPECT_EQ(refused.printed, "0x00000001\n");
}

}  // namespace
}  // namespace tldom::test
