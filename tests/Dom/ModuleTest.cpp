// The page DOM module: its class under both names, aggregation, and the dom_save tool over a page on disk.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Os/Utils/TRegKey.h"
#include "Platform/Com/ComText.h"
#include "Platform/Com/Guid.h"
#include "tests/Dom/DomSession.h"
#include "tests/support/TestHome.h"

namespace tldom::test {
namespace {

// Without a value name the key's default value is read. A key that can't be opened gives an empty
// text instead of an error, so a wrong path shows up as a mismatch in the caller's comparison.
CString registryText(const std::string& key, const char* value = nullptr) {
  TRegKey reg;
  CString text;
  if (reg.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) == ERROR_SUCCESS) reg.QueryValue(text, value);
  return text;
}

using ModuleTest = DomSession;

// Follows the registration both ways: Tomelo.DomUtils and Tomelo.DomUtils.1 must both lead to the
// same class id, and the keys under that id must lead back to the two names.
TEST_F(ModuleTest, EachClassIsRegisteredUnderBothNames) {
  struct Class {
    const char* progId;
    const CLSID* clsid;
    // Spelled out as text so that the class id constant itself is checked, and not just compared
    // with what was registered from it.
    const char* key;
  } classes[] = {
      {"Tomelo.DomUtils", &CLSID_TDomUtils, "CLSID\\{3EEB0011-D0C0-11D1-8303-0060979B3BF2}"},
      {"Tomelo.WebBrowserTreeRoot", &CLSID_TWebBrowserTreeRoot, "CLSID\\{3EEB0011-D0C1-11D1-8303-0060979B3BF2}"},
      {"Tomelo.Manager.Highlighter", &CLSID_THighlighterManager, "CLSID\\{3EEB0011-D0C2-11D1-8303-0060979B3BF2}"},
      {"Tomelo.Manager.Sticker", &CLSID_TStickerManager, "CLSID\\{3EEB0011-D0C3-11D1-8303-0060979B3BF2}"},
      {"Tomelo.StickerCallback", &CLSID_TDomStickerCallback, "CLSID\\{367C9110-A686-11D3-9E11-00105ADB9C00}"},
  };
  for (const auto& c : classes) {
    const std::string versioned = std::string(c.progId) + ".1";
    for (const std::string& progId : {std::string(c.progId), versioned}) {
      CLSID clsid{};
      EXPECT_EQ(CLSIDFromProgID(tomelo::com::toUtf16(progId).c_str(), &clsid), S_OK) << progId;
      EXPECT_EQ(clsid, *c.clsid) << progId;
    }
    // The name without a version points to the current one, here the same name with .1 added.
    EXPECT_STREQ(registryText(std::string(c.progId) + "\\CurVer"), versioned.c_str());
    const std::string key = "CLSID\\" + tomelo::com::guidToString(*c.clsid);
    EXPECT_EQ(key, c.key);
    EXPECT_STREQ(registryText(key), "") << c.progId;
    EXPECT_STREQ(registryText(key + "\\ProgID"), versioned.c_str());
    EXPECT_STREQ(registryText(key + "\\VersionIndependentProgID"), c.progId);
    // The path must be the one the fixture's constructor registered.
    EXPECT_STREQ(registryText(key + "\\InprocServer32"), (tomelo::test::binDir() + "/TLDom.so").c_str());
    EXPECT_STREQ(registryText(key + "\\InprocServer32", "ThreadingModel"), "both");
  }
  EXPECT_STREQ(registryText("TypeLib\\{EED40320-A685-11D3-9E11-00105ADB9C00}\\1.0"), "Annotation 1.0 Type Library");
}

// The outer object of an aggregate: its IUnknown answers for the inner object's interfaces.
TEST_F(ModuleTest, TheClassesAreAggregatable) {
  struct Outer : IUnknown {
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } outer;
  // The two managers are listed twice because each must answer for its own interface and for the
  // general IAnnotationManager.
  struct Class {
    const CLSID* clsid;
    const IID* iid;
  } classes[] = {{&CLSID_TDomUtils, &IID_IDomUtils},
                 {&CLSID_TWebBrowserTreeRoot, &IID_IWebBrowserTreeRoot},
                 {&CLSID_THighlighterManager, &IID_IHighlighterManager},
                 {&CLSID_THighlighterManager, &IID_IAnnotationManager},
                 {&CLSID_TStickerManager, &IID_IStickerManager},
                 {&CLSID_TStickerManager, &IID_IAnnotationManager},
                 {&CLSID_TDomStickerCallback, &IID_IDomStickerCallback}};
  for (const auto& c : classes) {
    CComPtr<IUnknown> inner;
    // COM allows an aggregated object to be asked for nothing but IUnknown when it is created.
    // What comes back is the inner object's own IUnknown, which doesn't forward to the outer one.
    ASSERT_EQ(CoCreateInstance(*c.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK);
    CComPtr<IUnknown> face;
    // The outer object refuses every interface, so an S_OK here can only come from the inner
    // object. The face is declared after inner and so is released first; by the rules of
    // aggregation that release goes to the outer object, whose counts are constants.
    EXPECT_EQ(inner->QueryInterface(*c.iid, reinterpret_cast<void**>(&face)), S_OK);
  }
}

// The exit code is -1 when the tool couldn't be started through the pipe or didn't end by itself,
// for example when a signal killed it.
struct ToolRun {
  int exit;
  std::string printed;
};

// A tool of the tests folder run with its arguments (each quoted), what it printed and its exit code.
ToolRun runTool(const std::string& name, const std::vector<std::string>& args) {
  // The single quotes keep spaces, commas and angle brackets in an argument from the shell. An
  // argument must not hold a single quote itself.
  std::string command = "'" + tomelo::test::binDir() + "/../tests/" + name + "'";
  for (const auto& a : args) command += " '" + a + "'";
  // Error output is joined to the normal output, so a failing check can print both.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  ToolRun run{-1, {}};
  if (!pipe) return run;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) run.printed += buffer;
  // Waits for the tool to end and returns its wait status, which holds an exit code only if the
  // tool exited normally.
  const int status = pclose(pipe);
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(ModuleTest, DomSaveWritesAPageLoadedHeadless) {
  const std::string page = path("page.html");
  // The stream is a temporary, closed at the end of this statement, so the page is fully on disk
  // before the tool starts.
  std::ofstream(page) << "<html><head><title>T</title></head><body>Hi &amp; bye</body></html>";
  ToolRun saved = runTool("dom_save", {page, path("out.htm")});
  EXPECT_EQ(saved.exit, 0) << saved.printed;
  EXPECT_EQ(saved.printed, "0x00000000\n");
  // Compared byte for byte, the doubled carriage returns after the head's tags included. The
  // ampersand of the body is still a reference in the saved page.
  EXPECT_EQ(readFile(path("out.htm")),
            "<HTML >\r\r\n<HEAD >\r\r\n<TITLE >\r\r\nT</TITLE>\r\n</HEAD>\r\n<BODY>Hi &amp; bye</BODY></HTML>\r\n");

  // The folder "missing" was never made, so the file can't be created. The tool prints the result
  // code 1 and uses 1 as its exit code too.
  ToolRun refused = runTool("dom_save", {page, path("missing/out.htm")});
  EXPECT_EQ(refused.exit, 1);
  EXPECT_EQ(refused.printed, "0x00000001\n");
}

TEST_F(ModuleTest, DomShowDumpsTheAnnotationsRestoredFromTheirMeasuredPositions) {
  const std::string page = path("page.html");
  std::ofstream(page) << "<html><body><p>The quick brown fox. It jumps <b>over</b> the dog.</p>"
                         "<p>A second line.</p></body></html>";
  // A highlight is given as text:colour and a sticker as a list of numbers followed by its text.
  ToolRun shown = runTool("dom_show", {page, "--highlight", "brown fox:2", "--highlight", "jumps over:3",
                                       "--highlight", "d:9", "--sticker", "10,20,0,0,4,a <b>note</b>", "--dump"});
  EXPECT_EQ(shown.exit, 0) << shown.printed;
  // "jumps over" runs into the bold element, so it takes two marks, one on each side of the tag.
  // Colours 2 and 3 come out green and blue, and 9 comes out yellow. The sticker's width and
  // height of 0 are shown as 200 and 150.
  EXPECT_EQ(shown.printed,
            "mark tl-highlight-green brown fox\n"
            "mark tl-highlight-blue jumps\n"
            "mark tl-highlight-blue over\n"
            "mark tl-highlight-yellow d\n"
            "sticker s_1 10 20 200 150 visible a <b>note</b>\n");

  // A text that isn't on the page ends in exit code 1; a sticker with too few fields ends in 2.
  ToolRun missing = runTool("dom_show", {page, "--highlight", "nowhere:1", "--dump"});
  EXPECT_EQ(missing.exit, 1) << missing.printed;
  EXPECT_EQ(runTool("dom_show", {page, "--sticker", "1,2"}).exit, 2);
}

}  // namespace
}  // namespace tldom::test
