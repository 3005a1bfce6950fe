// Compiled help files: the program's file as the build compiles it, its pages read and served by the its: protocol, and the recorded calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Gui/WinUser.h"
#include "Platform/Help/HtmlHelp.h"
#include "Platform/Net/Protocol.h"
#include "Platform/Net/Session.h"

namespace {

// TOMELO_BIN must be set: getenv returns null for a missing variable, and a std::string cannot be
// built from null.
std::string helpFile() { return std::string(std::getenv("TOMELO_BIN")) + "/TomeloHelpENU.chm"; }

// Runs a shell command and returns what it prints. The result is empty when the pipe cannot be
// opened, and the exit status is not reported, so a failing command shows up just as missing text.
std::string run(const std::string& command) {
  std::string out;
  // The deleter closes the pipe on each way out of the function; it is not called when popen
  // returned null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), int(buffer.size()), pipe.get())) out += buffer.data();
  return out;
}

// Checks the compiled file with two readers, the external chmls command and ChmFile, so an error
// in one does not hide behind the other.
TEST(HelpFile, TheBuildCompilesThePagesOfTheProgramsHelp) {
  // The single quotes let the path contain spaces. Error output is dropped, so if chmls cannot be
  // run the listing is empty and the page checks fail.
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

// The text "::/" parts the file from the page and ">" parts the page from the window.
// "/opt/help.chm::/a.htm>Wizard" gives the page "a.htm" without its leading slash, and parts that
// are absent come back empty.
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
  // The counts are fixed because the sink lives on the stack: a release must never delete it, and
  // it has to outlive the protocol's use of it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Switch(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP ReportProgress(ULONG status, LPCWSTR text) override {
    // Other progress reports are ignored; just the MIME type is kept for the test to compare.
    if (status == BINDSTATUS_MIMETYPEAVAILABLE && text) type = std::u16string(text);
    return S_OK;
  }
  STDMETHODIMP ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  STDMETHODIMP ReportResult(HRESULT hr, DWORD, LPCWSTR) override {
    result = hr;
    return S_OK;
  }
  std::u16string type;
  // Stays E_PENDING until ReportResult stores the final code.
  HRESULT result = E_PENDING;
};

// Goes the way a client of the protocol would: take the factory registered for its, create a
// protocol object, start it on a URL and read until the data ends. A missing page and a missing
// file must give the same error from Start.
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
    // Widens the URL one char at a time, which is correct for ASCII text only.
    std::u16string url(c.url.begin(), c.url.end());
    EXPECT_EQ(protocol->Start(url.c_str(), &sink, nullptr, 0, 0), c.start) << c.url;
    if (c.start == S_OK) {
      // The type is checked before the first read, so it must have been reported by the time Start
      // returns.
      EXPECT_EQ(sink.type, u"text/html");
      std::string body;
      char buffer[256];
      ULONG read = 0;
      while (protocol->Read(buffer, sizeof buffer, &read) == S_OK && read) body.append(buffer, read);
      EXPECT_NE(body.find("<h1>Tomelo Help</h1>"), std::string::npos);
    }
    // Runs for refused starts too, and before Release gives up the object.
    protocol->Terminate(0);
    protocol->Release();
  }
  // The list hands over references to the factories; they are released before COM is shut down.
  for (IClassFactory* f : factories) f->Release();
  CoUninitialize();
}

// The record is shared by the calls in the process, so it is cleared first to make the count of
// one meaningful.
TEST(HelpFile, CallsAreRecordedAndWithoutADisplayShowNothing) {
  tomelo::help::ClearRecordedHelpCalls();
  const std::string topic = helpFile() + "::/index.htm>Wizard";
  EXPECT_EQ(HtmlHelp(nullptr, topic.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  auto calls = tomelo::help::RecordedHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  // The record keeps the whole topic string as it was passed, with page and window still attached.
  EXPECT_EQ(calls[0].file, topic);
  EXPECT_EQ(calls[0].command, UINT(HH_DISPLAY_TOPIC));
}

// The program's sources, where the topics it opens and the help ids of its help tables are named.
std::vector<std::string> sourceTexts() {
  namespace fs = std::filesystem;
  std::vector<std::string> texts;
  // TOMELO_SOURCE must be set, for the same reason as TOMELO_BIN in helpFile.
  const fs::path root = std::getenv("TOMELO_SOURCE");
  for (const char* folder : {"Interface", "Os", "Main", "Control", "Data", "Net", "Branding"}) {
    // An absent folder is skipped, because the directory iterator would throw on it. The tests
    // guard against finding too little with minimum counts.
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      texts.push_back(text.str());
    }
  }
  return texts;
}

// Every page the program opens in its help file: the pages its code names, its default page, and the pages of the
// book assistant's steps.
std::set<std::string> topicsTheProgramOpens() {
  // Starts with the default page; being a set, it keeps one entry for a page that several sources
  // name.
  std::set<std::string> topics = {"index.htm"};
  for (const char* step : {"welcome", "importopen", "importlist", "importloop", "book", "author", "storage", "filling",
                           "exportformatinfo", "sendbookoptions", "exportdestination", "exportlist",
                           "publishserverselection", "publishnewserverdescr", "publishnewserverident",
                           "publishexportinfo", "publishbookaudience", "publishdatageneration", "publishcompletion",
                           "completion", "progress"})
    topics.insert(std::string("help_proppage_") + step + ".htm");
  // Two forms are recognised. A quoted string that is exactly a page name, such as
  // "HELP_ERR_LIBRARY_FULL.htm", lands in group 1. A page after "::/" inside a longer topic, as in
  // "::/panel.htm", lands in group 2.
  const std::regex named(R"re("(help_proppage_[a-z]+\.htm|HELP_ERR_[A-Z_]+\.htm)"|::/([A-Za-z_]+\.htm))re");
  for (const std::string& text : sourceTexts())
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it)
      topics.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  return topics;
}

// Every help id of the code's help tables (files that hook context help), with the control id beside it when the
// table gives one; result codes that share the form are left out.
std::set<DWORD> helpIdsOfTheCode() {
  std::set<DWORD> ids;
  // Matches 0x80 followed by exactly six hex digits and an optional u. The word boundary rejects
  // longer numbers, and the group leaves out the 0x.
  const std::regex literal(R"(0x(80[0-9A-Fa-f]{6})u?\b)");
  for (const std::string& text : sourceTexts()) {
    // Files that never mention Help are passed over whole, which keeps unrelated constants of the
    // same form out.
    if (text.find("Help") == std::string::npos) continue;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // Result codes, drop effects and registration codes also begin with 0x80. The filter works
      // by line, so an id sharing a line with one of these words would be lost.
      if (line.find("HRESULT") != std::string::npos || line.find("DROPEFFECT") != std::string::npos ||
          line.find("SELFREG") != std::string::npos)
        continue;
      for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
        const DWORD id = DWORD(std::stoul((*it)[1].str(), nullptr, 16));
        // 0x80000000 alone is the base the rule-made ids are built from, not an id.
        if (id != 0x80000000u) ids.insert(id);
      }
    }
  }
  return ids;
}

// The visible text of a page, without its markup.
std::string textOf(const std::string& page) {
  // Copies the characters outside angle brackets. Line breaks and entities stay as written and
  // count towards the lengths the tests compare.
  std::string text;
  bool inTag = false;
  for (char c : page) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) text += c;
  }
  return text;
}

// Compares what the program asks for with what the file holds: each page found in the sources must
// exist, have a heading and carry more than a token amount of text.
TEST(HelpFile, EveryTopicTheProgramOpensIsAPageWithText) {
  tomelo::help::ChmFile file(helpFile());
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.defaultTopic(), "index.htm");
  const std::set<std::string> topics = topicsTheProgramOpens();
  // The default page and the 21 assistant pages already make 22, so the source scan has to add at
  // least 13 more. A scan that finds nothing fails here.
  EXPECT_GE(topics.size(), 35u);
  for (const std::string& topic : topics) {
    std::string page;
    // Topic names carry no leading slash, while paths inside the compiled file do.
    ASSERT_TRUE(file.read("/" + topic, page)) << topic;
    EXPECT_NE(page.find("<h1>"), std::string::npos) << topic;
    EXPECT_GT(textOf(page).size(), 100u) << topic;
  }
  // The first page holds the contents and leads to the index; the compiled file carries both for the help window.
  std::string first;
  ASSERT_TRUE(file.read("/index.htm", first));
  for (const char* part : {"Contents", "helpindex.htm", "panel.htm", "preferences.htm"})
    EXPECT_NE(first.find(part), std::string::npos) << part;
  std::string index;
  ASSERT_TRUE(file.read("/helpindex.htm", index));
  EXPECT_GT(textOf(index).size(), 300u);
  const auto objects = file.objects();
  // The .hhc file holds the table of contents and the .hhk file the keyword index.
  for (const char* own : {"/TomeloHelpENU.hhc", "/TomeloHelpENU.hhk"})
    EXPECT_NE(std::find(objects.begin(), objects.end(), own), objects.end()) << own;
  tomelo::help::ChmFile started(std::string(std::getenv("TOMELO_BIN")) + "/GettingStartedENU.chm");
  ASSERT_TRUE(started.isOpen());
  std::string welcome;
  ASSERT_TRUE(started.read("/" + started.defaultTopic(), welcome));
  EXPECT_GT(textOf(welcome).size(), 500u);
}

// Asks for the popup of each help id as a control in a dialog would, then checks the recorded
// popup instead of a visible one.
TEST(HelpFile, EveryHelpIdOfTheCodeShowsItsPopupText) {
  const std::set<DWORD> ids = helpIdsOfTheCode();
  // Guards against a scan that finds few ids or none, which would let the loop pass without
  // testing much.
  ASSERT_GE(ids.size(), 50u);
  WNDCLASS wc{};
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = "HelpWalkParent";
  RegisterClass(&wc);
  HWND parent = CreateWindowEx(0, "HelpWalkParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                               nullptr);
  // The control id 4711 is arbitrary but must match the first entry of the table below, since the
  // help layer finds the help id through it.
  HWND control = CreateWindowEx(0, "HelpWalkParent", "", WS_CHILD, 0, 0, 20, 10, parent, HMENU(INT_PTR(4711)), nullptr,
                                nullptr);
  ASSERT_NE(control, nullptr);
  const std::string topics = helpFile() + "::/TopicsENU.txt";
  // Each id through the help layer as F1 asks for it; the steps of the assistant also explain the controls of
  // their pages that have no text of their own.
  std::vector<DWORD> asked(ids.begin(), ids.end());
  // Builds an id from a step number and control 1001: the step goes into the bits from 16 up, the
  // control into the low word. Step 145 is 0x91 and 1001 is 0x3E9, giving 0x809103E9.
  for (DWORD step : {145, 136, 148, 149, 143, 142, 140, 144, 179, 150, 137, 135, 181, 182, 183, 169, 186, 184, 185, 146, 138})
    asked.push_back(0x80000000u | (step << 16) | 1001u);
  for (DWORD id : asked) {
    // Cleared for each id, so exactly one popup is expected per request.
    tomelo::help::ClearRecordedPopups();
    // Pairs of control id and help id, ended by a pair of zeros.
    const DWORD table[] = {4711, id, 0, 0};
    HtmlHelp(control, topics.c_str(), HH_TP_HELP_WM_HELP, reinterpret_cast<DWORD_PTR>(table));
    const auto popups = tomelo::help::RecordedPopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].helpId, id);
    EXPECT_GT(popups[0].text.size(), 10u) << std::hex << id;
  }
  // The child control goes with its parent.
  DestroyWindow(parent);
}

}  // namespace
