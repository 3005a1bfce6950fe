// Compiled help files: the program's file as the build compiles it, its pages read and served by the its: protocol, and the recorded calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Net/Session.h"

namespace {

std::string helpFile() { return std::string(std::getenv("TOMELO_BIN")) + "/TomeloHelpENU.chm"; }

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), int(buffer.size()), pipe.get())) out += buffer.data();
  return out;
}

TEST(HelpFile, TheBuildCompilesThePagesOfTheProgramsHelp) {
  const std::string listing = run("chmls list '" + helpFile() + "' 2>/dev/null");
  for (const char* page : {"/index.htm", "/HELP_ERR_BAD_DB_SCHEMA_VERSION.htm", "/HELP_ERR_CREATE_DEFAULT_DB_FAILED.htm"})
    EXPECT_NE(listing.find(page), std::string::npos) << page;
  tomelo::help::ChmFile file(helpFile());
  ASSERT_TRUE(file.isOpen());
  std::string page;
  ASSERT_TRUE(file.read("/HELP_ERR_LIBRARY_FULL.htm", page));
  EXPECT_NE(page.find("The library is full"), std::string::npos);
  EXPECT_FALSE(file.read("/missing.htm", page));
  auto objects = file.objects();
  EXPECT_NE(std::find(objects.begin(), objects.end(), "/index.htm"), objects.end());
  EXPECT_FALSE(tomelo::help::ChmFile("/nonexistent.chm").isOpen());
}

TEST(HelpFile, TopicsSplitIntoFilePageAndWindow) {
  struct Case {
    const char* text;
    const char* file;
    const char* page;
    const char* window;
  } cases[] = {
      {"/opt/help.chm::/a.htm>Wizard", "/opt/help.chm", "a.htm", "Wizard"},
      {"/opt/help.chm::/sub/b.htm", "/opt/help.chm", "sub/b.htm", ""},
      {"/opt/help.chm", "/opt/help.chm", "", ""},
  };
  for (const Case& c : cases) {
    auto topic = tomelo::help::SplitTopic(c.text);
    EXPECT_EQ(topic.file, c.file);
    EXPECT_EQ(topic.page, c.page);
    EXPECT_EQ(topic.window, c.window);
  }
}

// A sink that keeps what the protocol reports.
struct Sink : IInternetProtocolSink {
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Switch(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
    if (status == BINDSTATUS_MIMETYPEAVAILABLE && text) type = std::u16string(text);
    return S_OK;
  }
  STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  STDMETHODIMP ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
    result = hr;
    return S_OK;
  }
  std::u16string type;
  HRESULT result = E_PENDING;
};

TEST(HelpFile, TheItsProtocolServesPagesOfTheFile) {
  CoInitialize(nullptr);
  tomelo::help::RegisterHelpProtocol();
  auto factories = tomelo::net::NameSpaceFactories(u"its");
  ASSERT_FALSE(factories.empty());
  struct Case {
    std::string url;
    HRESULT start;
  } cases[] = {
      {tomelo::help::TopicUrl(helpFile(), "index.htm"), S_OK},
      {tomelo::help::TopicUrl(helpFile(), "missing.htm"), INET_E_RESOURCE_NOT_FOUND},
      {tomelo::help::TopicUrl("/nonexistent.chm", "index.htm"), INET_E_RESOURCE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    IInternetProtocol* protocol = nullptr;
    ASSERT_EQ(factories.front()->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)), S_OK);
    Sink sink;
    std::u16string url(c.url.begin(), c.url.end());
    EXPECT_EQ(protocol->Start(url.c_str(), &sink, nullptr, 0, 0), c.start) << c.url;
    if (c.start == S_OK) {
      EXPECT_EQ(sink.type, u"text/html");
      std::string body;
      char buffer[256];
      ULONG read = 0;
      while (protocol->Read(buffer, sizeof buffer, &read) == S_OK && read) body.append(buffer, read);
      EXPECT_NE(body.find("<h1>Tomelo Help</h1>"), std::string::npos);
    }
    protocol->Terminate(0);
    protocol->Release();
  }
  for (IClassFactory* f : factories) f->Release();
  CoUninitialize();
}

TEST(HelpFile, CallsAreRecordedAndWithoutADisplayShowNothing) {
  tomelo::help::ClearRecordedHelpCalls();
  const std::string topic = helpFile() + "::/index.htm>Wizard";
  EXPECT_EQ(HtmlHelp(nullptr, topic.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  auto calls = tomelo::help::RecordedHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, topic);
  EXPECT_EQ(calls[0].command, UINT(HH_DISPLAY_TOPIC));
}

}  // namespace
