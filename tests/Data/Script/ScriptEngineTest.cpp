// The engine object: include libraries, one run per object, errors quiet or boxed, the globals item.
#include <gtest/gtest.h>

#include "Data/Script/TScriptGlobals.h"
#include "Data/Script/TScriptSite.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/HeadlessUi.h"
#include "tests/Data/Script/ScriptSession.h"

namespace tlscript::test {
namespace {

using Boxes = std::vector<std::string>;

// Two levels are tested here: the engine object, which takes one text and then closes, and the
// site beneath, which is driven by hand and stays open until told to close. On the site the order
// matters: create the engine, add the globals, then run texts. Scripts show their state through
// alert, so the recorded boxes tell which code ran and in what order, and an empty list shows that
// the main text never started.
class ScriptEngineTest : public ScriptSession {};

TEST_F(ScriptEngineTest, IncludesRunByThemselvesInTextOrderBeforeTheMainText) {
  struct Case {
    const char* name;
    const char* text;
    HRESULT result;
    Boxes shown;
  };
  // Each library leaves its letter in trail, so the value spells the order of the runs: A, B and A
  // again give ABA, which shows that a repeated include is not skipped. Directives are found by
  // plain text search, even inside a string literal. The last row sees undefined although earlier
  // rows set trail, so nothing carries over between calls of execute.
  const Case cases[] = {
      {"no directive", "alert(typeof trail)", S_OK, {"alert|undefined|0x0"}},
      {"one in a comment", "// TLInclude(INC_A)\nalert(trail)", S_OK, {"alert|A|0x0"}},
      {"two, and the first again", "/* TLInclude(INC_A) TLInclude(INC_B) */ // TLInclude(INC_A)\nalert(trail)", S_OK,
       {"alert|ABA|0x0"}},
      {"inside a string", "var s = 'TLInclude(INC_B)'; alert(trail)", S_OK, {"alert|B|0x0"}},
      {"directives inside a library are not read", "// TLInclude(INC_NESTED)\nalert(trail)", S_OK, {"alert|N|0x0"}},
      {"blanks are part of the name", "// TLInclude( INC_A )\nalert('main')", E_FAIL, {}},
      {"a missing one stops before the main text", "// TLInclude(INC_A) TLInclude(NONE)\nalert('main')", E_FAIL, {}},
      {"unclosed: nothing past the end", "alert(typeof trail) // TLInclude(INC_A", S_OK, {"alert|undefined|0x0"}},
  };
  for (const Case& c : cases) {
    // Boxes pile up across runs, so they are cleared to leave this row's alone.
    tomelo::headless::ClearRecorded();
    EXPECT_EQ(execute(c.text), c.result) << c.name;
    EXPECT_EQ(boxes(), c.shown) << c.name;
  }
}

TEST_F(ScriptEngineTest, OneObjectRunsOneTextAndSyntaxErrorsComeBackWithoutABox) {
  CComPtr<IScriptEngine> engine = newEngine();
  CComBSTR ok(u"var x = 1;"), again(u"alert('again')");
  EXPECT_EQ(engine->Execute(ok), S_OK);
  // The text is valid, so the failure can only come from the engine's state, and the missing box
  // later confirms that it did not run.
  EXPECT_EQ(engine->Execute(again), E_FAIL) << "the engine closed after its first run";

  CComPtr<IScriptEngine> broken = newEngine();
  CComBSTR bad(u"var y = ;");
  HRESULT hr = broken->Execute(bad);
  EXPECT_TRUE(FAILED(hr));
  // E_FAIL is what a closed engine answers, so a different code shows that the parser's own error
  // reached the caller.
  EXPECT_NE(hr, E_FAIL) << "the parse failure itself";
  // A failed parse uses the object up just as a good run does.
  EXPECT_EQ(broken->Execute(ok), E_FAIL);
  EXPECT_TRUE(boxes().empty());

  // An include that does not parse ends the run before the main text.
  EXPECT_TRUE(FAILED(execute("// TLInclude(INC_BAD)\nalert('main')")));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ScriptEngineTest, ErrorsOfTextsRunOnTheSiteAreBoxedUnlessQuiet) {
  auto* site = new TScriptSite();
  ASSERT_EQ(site->CreateScriptEngine(0), S_OK);
  CComPtr<IDispatch> globals;
  ASSERT_EQ(TScriptGlobals::Make(&globals), S_OK);
  ASSERT_EQ(site->AddGlobals(globals), S_OK);
  // The error sits on the second line, which the box reports as Line: 1 because lines are counted
  // from 0.
  BSTR bad = bstr("var a = 1;\nvar b = ;");
  EXPECT_TRUE(FAILED(site->ParseAndRun(bad)));
  ASSERT_EQ(boxes().size(), 1u);
  const std::string box = boxes()[0];
  // The title ends at the first bar and the flags start at the last, so bars inside the message
  // would not disturb either check.
  EXPECT_EQ(box.substr(0, box.find('|')), "JScript Engine Error");
  EXPECT_EQ(box.substr(box.rfind('|')), "|0x30");
  EXPECT_NE(box.find("JScript error\n#800a03ea: "), std::string::npos) << box;
  EXPECT_NE(box.find("\n Text: var b = ;\n Context: 0\n Line: 1\n char: 0\n"), std::string::npos) << box;

  tomelo::headless::ClearRecorded();
  // Quiet suppresses only the box; the caller still gets the failure code.
  site->SetQuiet(1);
  EXPECT_TRUE(FAILED(site->ParseAndRun(bad)));
  EXPECT_TRUE(boxes().empty());
  // The engine stays open between texts of the site: definitions carry over.
  BSTR define = bstr("var kept = 'still';"), use = bstr("alert(kept)");
  EXPECT_EQ(site->ParseAndRun(define), S_OK);
  EXPECT_EQ(site->ParseAndRun(use), S_OK);
  EXPECT_EQ(boxes(), (Boxes{"alert|still|0x0"}));
  EXPECT_EQ(site->CloseScriptEngine(), S_OK);
  // A second close is no error: 1 is S_FALSE, a success code that tells it apart from the first
  // close.
  EXPECT_EQ(site->CloseScriptEngine(), 1);
  EXPECT_EQ(site->ParseAndRun(use), E_FAIL);
  EXPECT_EQ(site->CreateScriptEngine(2), E_FAIL);
  SysFreeString(bad), SysFreeString(define), SysFreeString(use);
  site->Release();
}

TEST_F(ScriptEngineTest, ItemInfoHandsOutTheGlobalsByTheirExactName) {
  auto* site = new TScriptSite();
  ASSERT_EQ(site->CreateScriptEngine(0), S_OK);
  CComPtr<IDispatch> globals;
  ASSERT_EQ(TScriptGlobals::Make(&globals), S_OK);
  site->AddGlobals(globals);
  struct Case {
    const char16_t* name;
    DWORD mask;
    bool withOut;
    HRESULT result;
    bool gotGlobals;
  };
  // The name is compared by case. Asking for type information gives E_NOTIMPL even when the object
  // is asked for as well, and a null output pointer gives E_INVALIDARG.
  const Case cases[] = {
      {u"JScriptGlobals", SCRIPTINFO_IUNKNOWN, true, S_OK, true},
      {u"jscriptglobals", SCRIPTINFO_IUNKNOWN, true, TYPE_E_ELEMENTNOTFOUND, false},
      {u"Other", SCRIPTINFO_IUNKNOWN, true, TYPE_E_ELEMENTNOTFOUND, false},
      {u"JScriptGlobals", SCRIPTINFO_IUNKNOWN, false, E_INVALIDARG, false},
      {u"JScriptGlobals", SCRIPTINFO_ITYPEINFO, true, E_NOTIMPL, false},
      {u"JScriptGlobals", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, true, E_NOTIMPL, false},
  };
  for (const Case& c : cases) {
    // The start value is a deliberately invalid non-null pointer, so a null afterwards proves that
    // the call wrote it. It must not be used unless the call succeeded.
    IUnknown* item = reinterpret_cast<IUnknown*>(1);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(site->GetItemInfo(c.name, c.mask, c.withOut ? &item : nullptr, &info), c.result)
        << tomelo::com::toUtf8(c.name) << " " << c.mask;
    if (!c.withOut) continue;
    CComPtr<IUnknown> expected;
    globals->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected));
    if (c.gotGlobals) {
      EXPECT_EQ(item, static_cast<IUnknown*>(globals.p)) << "with a reference for the caller";
      // The call added a reference for its caller, which is given back here.
      item->Release();
    } else if (c.mask & SCRIPTINFO_IUNKNOWN) {
      // This covers the combined mask too: the output is cleared even though the call ends in
      // E_NOTIMPL. With the type information bit alone, the output is not checked.
      EXPECT_EQ(item, nullptr) << "cleared first";
    }
  }
  site->Release();
}

TEST_F(ScriptEngineTest, BookLibraryIsOursAndDefinesTheBookBuildingFunctions) {
  // The second alert passes a book with no chapters and no branding. Joining the results into a
  // string tells null from undefined, so both functions must return null itself.
  EXPECT_EQ(execute("// TLInclude(BOOKLIB)\n"
                    "alert([typeof TLCreateBook, typeof TLSetAuthor, typeof TLSetBranding, typeof TLPushChapter,"
                    " typeof TLPopChapter, typeof TLInsertPage, typeof TLAddSticker, typeof TLOpenBook].join());"
                    "var b = {book: {}, chapters: []};"
                    "alert(TLPopChapter(b) + ' ' + TLSetBranding(b));"),
            S_OK);
  EXPECT_EQ(boxes(), (Boxes{"alert|function,function,function,function,function,function,function,function|0x0",
                            "alert|null null|0x0"}));
}

}  // namespace
}  // namespace tlscript::test
