// What the script library tests share: headless boxes recorded, the include pack and the neutral texts on
// the resource chain, the library's classes made in this program, and a run of text on a new engine.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Script/TScriptEngine.h"
#include "Platform/Com/AtlBase.h"

namespace tlscript::test {

// One message box shown: caption, text and style, as "caption|text|0xSTYLE".
std::vector<std::string> boxes();
// Loads the test packs once for the process.
void loadPacks();

class ScriptSession : public ::testing::Test {
 protected:
  ScriptSession();
  ~ScriptSession() override;

  // A new engine object of this program, one reference.
  static CComPtr<IScriptEngine> newEngine();
  static HRESULT execute(const std::string& text);
};

BSTR bstr(const std::string& utf8);

// The value of a script expression, run after the statements before on a new engine, as the text of the one
// box it shows; "error " and the failure in hex when it throws, "no answer" when not one box was shown.
std::string evalShown(const std::string& expression, const std::string& before = "");

}  // namespace tlscript::test
