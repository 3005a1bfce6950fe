// The script tests' fixture.
#include "tests/Data/Script/ScriptSession.h"

#include <cstdio>
#include <cstdlib>

#include "Os/Utils/TGlobalResource.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Module.h"
#include "tests/support/TestHome.h"

// Runs script text on a new engine object and reads the outcome from the message boxes that the
// headless layer recorded. The fixture's constructor sets the environment, starts COM and loads
// the resource packs before a test body makes an engine. The records are shared by the process, so
// they are cleared at both ends of a session and again in evalShown, which counts on finding just
// its own box.
CComModule _Module;

namespace tlscript::test {

// The caller owns the result and frees it with SysFreeString. The length is passed along, so zero
// characters inside the text survive.
BSTR bstr(const std::string& utf8) {
  std::u16string wide = tomelo::com::toUtf16(utf8);
  return SysAllocStringLen(wide.data(), UINT(wide.size()));
}

std::vector<std::string> boxes() {
  std::vector<std::string> out;
  for (const tomelo::headless::ModalRecord& r : tomelo::headless::Recorded()) {
    if (r.kind != "MessageBox") continue;
    char style[16];
    snprintf(style, sizeof style, "0x%X", r.style);
    out.push_back(r.caption + "|" + r.text + "|" + style);
  }
  return out;
}

void loadPacks() {
  static bool loaded = false;
  if (loaded) return;
  for (std::string pack : {tomelo::test::binDir() + "/Languages/Neutral.plr",
                           tomelo::test::binDir() + "/../tests/ScriptPacks/ScriptIncludes.plr",
                           tomelo::test::binDir() + "/../tests/ScriptPacks/ScriptPages.plr"}) {
    HINSTANCE library = LoadLibraryEx(pack.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr) << pack;
    TGlobalResource().AddLibrary(library);
  }
  loaded = true;
}

ScriptSession::ScriptSession() {
  setenv("TOMELO_HEADLESS", "1", 1);
  setenv("TOMELO_PROGRAM_DIR", tomelo::test::binDir().c_str(), 1);
  CoInitialize(nullptr);
  loadPacks();
  tomelo::headless::ClearRecorded();
}

ScriptSession::~ScriptSession() {
  tomelo::headless::ClearRecorded();
  tomelo::headless::SetAnswerer(nullptr);
  CoUninitialize();
}

std::string evalShown(const std::string& expression, const std::string& before) {
  tomelo::headless::ClearRecorded();
  // The shift by zero makes the signed error number unsigned: -2146828283 is shown as "error
  // 800a0005", not as a negative hex number.
  const std::string text = "try { " + before + "; alert(String(" + expression +
                           ")); } catch (e) { alert('error ' + (e.number >>> 0).toString(16)); }";
  CComObject<TScriptEngine>* engine = nullptr;
  EXPECT_EQ(CComObject<TScriptEngine>::CreateInstance(&engine), S_OK);
  // CreateInstance hands out an object with no reference yet; this pointer takes the first one and
  // deletes the engine on return.
  CComPtr<IScriptEngine> held(engine);
  BSTR script = bstr(text);
  EXPECT_EQ(engine->Execute(script), S_OK) << expression;
  SysFreeString(script);
  std::vector<std::string> shown = boxes();
  if (shown.size() != 1) return "no answer";
  const std::string& box = shown[0];
  // Cuts between the first and the last bar, so the text may hold bars itself: "Title|a|b|0x0"
  // gives "a|b".
  const size_t start = box.find('|') + 1;
  return box.substr(start, box.rfind('|') - start);
}

CComPtr<IScriptEngine> ScriptSession::newEngine() {
  CComObject<TScriptEngine>* made = nullptr;
  EXPECT_EQ(CComObject<TScriptEngine>::CreateInstance(&made), S_OK);
  CComPtr<IScriptEngine> engine(made);
  return engine;
}

HRESULT ScriptSession::execute(const std::string& text) {
  CComPtr<IScriptEngine> engine = newEngine();
  BSTR script = bstr(text);
  HRESULT hr = engine->Execute(script);
  SysFreeString(script);
  return hr;
}

}  // namespace tlscript::test
