// The script engine and the bridge, through real script text against objects on dispatch tables.
#include <gtest/gtest.h>

#include "Platform/Com/Bstr.h"
#include "Platform/Com/ComText.h"
#include "Platform/Script/ScriptEngine.h"
#include "ScriptTestObjects.h"

using namespace scripttest;
using tomelo::com::toUtf16;

namespace {

// Runs real script text in an engine whose named items are test objects, and checks what reaches
// the objects, the site and the caller. The fixture builds a fresh engine for each test and leaves
// it unconnected, so that a test can queue texts first; connecting runs them. run() executes
// statements and returns the HRESULT, while eval() returns the value as text in the form made by
// describe(). Errors arrive in site.errors, and effects show in the members of object and globals.
// TearDown closes the engine before the test objects are destroyed.
class ScriptEngineTest : public ::testing::Test {
 protected:
  TestSite site;
  TestObject object;
  TestObject globals;
  TestList list;
  IActiveScript* engine = nullptr;
  IActiveScriptParse* parse = nullptr;

  void SetUp() override {
    // Filled before the items are added, since the engine asks the site for an object by its name.
    // The casts pick the interface that is handed over.
    site.items = {{u"obj", static_cast<ITestObject*>(&object)},
                  {u"list", static_cast<ITestList*>(&list)},
                  {u"JScriptGlobals", static_cast<ITestObject*>(&globals)}};
    ASSERT_EQ(S_OK, tomelo::script::createScriptEngine(CLSID_JScript, IID_IActiveScript, reinterpret_cast<void**>(&engine)));
    ASSERT_EQ(S_OK, engine->SetScriptSite(&site));
    ASSERT_EQ(S_OK, engine->QueryInterface(&parse));
    ASSERT_EQ(S_OK, parse->InitNew());
    ASSERT_EQ(S_OK, engine->AddNamedItem(u"obj", SCRIPTITEM_ISVISIBLE));
    ASSERT_EQ(S_OK, engine->AddNamedItem(u"list", SCRIPTITEM_ISVISIBLE));
    // This item adds its members to the global names and is not itself visible under its own name.
    ASSERT_EQ(S_OK, engine->AddNamedItem(u"JScriptGlobals", SCRIPTITEM_GLOBALMEMBERS));
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so either pointer may still be
    // null.
    if (parse) parse->Release();
    if (engine) {
      // Tests that have closed the engine themselves come through here as well, so a second Close
      // must be harmless.
      engine->Close();
      engine->Release();
    }
  }

  // The result depends on the state: before connecting, S_OK means that the text was parsed and
  // queued; once connected, the text has run.
  HRESULT run(const char* text, DWORD_PTR cookie = 0, ULONG startLine = 0) {
    std::u16string t = toUtf16(text);
    return parse->ParseScriptText(t.c_str(), nullptr, nullptr, nullptr, cookie, startLine, 0, nullptr, nullptr);
  }
  std::string eval(const char* expression) {
    std::u16string t = toUtf16(expression);
    VARIANT result;
    VariantInit(&result);
    // SCRIPTTEXT_ISEXPRESSION is what makes the engine hand back a value. Several statements are
    // accepted too, and the last one gives the result.
    HRESULT hr = parse->ParseScriptText(t.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &result,
                                        nullptr);
    if (FAILED(hr)) return "failed";
    std::string d = describe(result);
    // The result may own a string or an object reference, so it is cleared once its description
    // has been copied.
    VariantClear(&result);
    return d;
  }
};

// The expected text is the VARIANT type, a colon and the value, as in "I4:5", so a right value of
// the wrong type fails too.
struct BridgeCase {
  const char* script;
  const char* expected;
};

// The rows run in one engine, and variables from earlier rows stay defined in later ones. Numbers
// that do not fit in 32 bits come back as R8, as 1099511627776 does, and a string's length counts
// UTF-16 units, so one surrogate pair has length 2.
const BridgeCase kBridgeCases[] = {
    // get, put and call
    {"obj.name", "BSTR:start"},
    {"obj.name = 'set'; obj.name", "BSTR:set"},
    {"obj.add(2, 3)", "I4:5"},
    {"obj.self.self.name", "BSTR:start"},
    {"obj.self === obj && obj.self.self === obj.self", "BOOL:true"},  // one COM object, one script object
    {"obj.item(4)", "BSTR:item4"},
    // coercion to the parameter's type, and its failure
    {"obj.add('3', 4)", "I4:7"},
    {"obj.count = '3'; obj.count", "I4:3"},
    {"obj.count = 2.0; obj.count + 1", "I4:3"},
    {"try { obj.add('x', 1); 'no error' } catch (e) { e.number }", "I4:-2147352571"},
    // argument counts, optional arguments and defaults
    {"obj.greet('ann')", "BSTR:ann/(null)"},
    {"obj.greet('ann', 'dr')", "BSTR:ann/dr"},
    {"obj.position(1)", "I4:-2"},
    {"obj.position(1, 5)", "I4:5"},
    {"obj.kind()", "I4:1000"},
    {"obj.kind(4)", "I4:3"},
    {"try { obj.add(1, 2, 3); 'no error' } catch (e) { e.number }", "I4:-2147352562"},
    {"try { obj.add(1); 'no error' } catch (e) { e.number }", "I4:-2147352561"},
    // missing members, on IDispatchEx and on plain IDispatch
    {"obj.nothingHere", "EMPTY"},
    {"typeof obj.NAME", "BSTR:undefined"},
    {"list.nothingHere", "EMPTY"},
    {"try { list.nothingHere = 1; 'no error' } catch (e) { e.number }", "I4:-2147352570"},
    // numeric and case-insensitive names of a plain IDispatch collection
    {"list[2]", "BSTR:c"},
    {"list['02']", "BSTR:c"},
    {"list.length", "I4:3"},
    {"list.LENGTH", "I4:3"},
    {"var s = ''; for (var i = 0; i < list.length; i++) s += list[i]; s", "BSTR:abc"},
    // HRESULTs: failures thrown with their number, S_FALSE with a null result not an error
    {"try { obj.fail(-2147024809); 'no error' } catch (e) { e.number }", "I4:-2147024809"},
    {"try { obj.fail(-2147024809) } catch (e) { e.description }", "BSTR:Invalid argument"},
    {"obj.fail(1)", "EMPTY"},
    {"obj.empty === null", "BOOL:true"},
    // VARIANT types to script values
    {"obj.flag", "BOOL:true"},
    {"obj.big", "R8:1099511627776"},
    {"obj.small", "I4:-7"},
    {"obj.real", "R8:0.5"},
    {"typeof obj.nothing", "BSTR:undefined"},
    {"obj.nul === null", "BOOL:true"},
    {"obj.name = '\\uD83D\\uDE00'; obj.name.length", "I4:2"},
    // script values handed to COM and back
    {"obj.call(function (x) { return x * 2; })", "I4:42"},
    {"var o = {a: 5}; obj.stash = o; obj.stash === o", "BOOL:true"},
    // a callback's error comes back through the member that called it, as its error information
    {"try { obj.call(function () { throw new Error('inner'); }); 'no error' } catch (e) { e.description }", "BSTR:Error: inner"},
    // enumeration
    {"Object.keys(obj).slice(0, 3).join()", "BSTR:name,count,add"},
    {"var s = ''; for (var k in list) s += k + list[k]; s", "BSTR:0a1b2c"},
    // the members of the global item are global names; the item itself is not
    {"add(20, 22)", "I4:42"},
    {"typeof JScriptGlobals", "BSTR:undefined"},
    {"count = 9; globals_count_check = count", "I4:9"},
};

TEST_F(ScriptEngineTest, BridgeConformance) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  for (const BridgeCase& c : kBridgeCases) {
    // Rows write to these two members, so they are reset before each row; other state carries
    // over.
    object.name = u"start";
    object.count = 0;
    EXPECT_EQ(c.expected, eval(c.script)) << c.script;
  }
  // The last row assigns to a bare "count", which must reach the member of the global item and not
  // create a script variable.
  EXPECT_EQ(9, globals.count);
  // Errors that a script catches itself are not reported to the site.
  EXPECT_TRUE(site.errors.empty());
}

TEST_F(ScriptEngineTest, RuntimeErrorReachesTheSiteWithItsLine) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  EXPECT_EQ(SCRIPT_E_REPORTED, run("var a = 1;\nvar b = 2;\n  null.x;\nvar c = 3;", 77, 10));
  ASSERT_EQ(1u, site.errors.size());
  const TestSite::Error& e = site.errors[0];
  EXPECT_EQ(77u, e.cookie);
  EXPECT_EQ(12u, e.line);  // from 0, counted from the text's starting line
  EXPECT_EQ(u"  null.x;", e.lineText);
  EXPECT_EQ(u"JScript runtime error", e.source);
  EXPECT_FALSE(e.description.empty());
}

// The line reported is that of the failing call inside f, index 1, and not that of the call to f,
// index 4. The script passes E_FAIL as a decimal number, and it comes back unchanged as the
// error's code.
TEST_F(ScriptEngineTest, FailingCallReportsItsHresultAndLine) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  EXPECT_EQ(SCRIPT_E_REPORTED, run("function f() {\n  obj.fail(-2147467259);\n}\n\nf();"));
  ASSERT_EQ(1u, site.errors.size());
  EXPECT_EQ(E_FAIL, site.errors[0].scode);
  EXPECT_EQ(1u, site.errors[0].line);
  EXPECT_EQ(u"  obj.fail(-2147467259);", site.errors[0].lineText);
}

// The engine is not connected here, so the error comes from parsing alone.
TEST_F(ScriptEngineTest, SyntaxErrorIsReportedAtParse) {
  EXPECT_EQ(SCRIPT_E_REPORTED, run("var ok = 1;\nvar = ;"));
  ASSERT_EQ(1u, site.errors.size());
  EXPECT_EQ(1u, site.errors[0].line);
  EXPECT_EQ(u"var = ;", site.errors[0].lineText);
  EXPECT_EQ(u"JScript compilation error", site.errors[0].source);
  EXPECT_EQ(HRESULT(0x800A03EA), site.errors[0].scode);
  // Nothing was queued: connecting runs nothing and reports nothing more.
  EXPECT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  EXPECT_EQ(1u, site.errors.size());
}

TEST_F(ScriptEngineTest, QueuedTextsRunInOrderAtConnect) {
  ASSERT_EQ(S_OK, run("obj.name = obj.name + '-first';"));
  ASSERT_EQ(S_OK, run("obj.name = obj.name + '-second';"));
  // Nothing has run yet; both texts wait for the connection.
  EXPECT_EQ(u"start", object.name);
  SCRIPTSTATE state;
  engine->GetScriptState(&state);
  EXPECT_EQ(SCRIPTSTATE_INITIALIZED, state);
  EXPECT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  EXPECT_EQ(u"start-first-second", object.name);
  engine->GetScriptState(&state);
  EXPECT_EQ(SCRIPTSTATE_CONNECTED, state);
  // Items are asked for by their exact names, once.
  EXPECT_EQ((std::vector<std::u16string>{u"obj", u"list", u"JScriptGlobals"}), site.asked);
}

TEST_F(ScriptEngineTest, RuntimeErrorOfAQueuedTextComesBackFromSetScriptState) {
  // Calling an undefined function is valid syntax, so queuing succeeds and the error appears only
  // when the text runs.
  ASSERT_EQ(S_OK, run("undefinedFunction();"));
  ASSERT_EQ(S_OK, run("obj.count = 5;"));
  EXPECT_EQ(SCRIPT_E_REPORTED, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  EXPECT_EQ(1u, site.errors.size());
  EXPECT_EQ(5, object.count);  // the texts after a failing one still run
}

TEST_F(ScriptEngineTest, GlobalStateSurvivesBetweenTexts) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  ASSERT_EQ(S_OK, run("var kept = 41; function twice(x) { return 2 * x; }"));
  ASSERT_EQ(S_OK, run("obj.count = kept + 1;"));
  EXPECT_EQ(42, object.count);
  // The function and the variable come from earlier texts: count is 42, and twice gives 84.
  EXPECT_EQ("I4:84", eval("twice(obj.count)"));
  // A script's own global comes before a member of the global item of the same name.
  ASSERT_EQ(S_OK, run("function add(a, b) { return 'mine'; }"));
  EXPECT_EQ("BSTR:mine", eval("add(1, 2)"));
  // A var declaration makes a script global that hides the item's member, unlike the bare
  // assignment to "count" in the bridge table, which writes to the member.
  ASSERT_EQ(S_OK, run("var flag = 'mine', real = 2;"));
  EXPECT_EQ("BSTR:mine2", eval("flag + real"));
}

TEST_F(ScriptEngineTest, ScriptDispatchReachesTheScriptsFunctions) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  ASSERT_EQ(S_OK, run("function plus(a, b) { return a + b; } var seen = 'x';"));
  IDispatch* global = nullptr;
  ASSERT_EQ(S_OK, engine->GetScriptDispatch(nullptr, &global));
  LPOLESTR names[1] = {const_cast<LPOLESTR>(u"plus")};
  DISPID id;
  ASSERT_EQ(S_OK, global->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  // DISPPARAMS holds the arguments last first, so this 2 is b and the 40 below is a.
  args[0].vt = VT_I4;
  args[0].lVal = 2;
  args[1].vt = VT_I4;
  args[1].lVal = 40;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(S_OK, global->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  EXPECT_EQ("I4:42", describe(result));
  names[0] = const_cast<LPOLESTR>(u"absent");
  EXPECT_EQ(DISP_E_UNKNOWNNAME, global->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  // After Close the wrapper outlives the heap and refuses calls.
  engine->Close();
  // The id is still the one found for "plus", so the refusal comes from the closed engine and not
  // from a bad name.
  EXPECT_EQ(E_UNEXPECTED, global->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  global->Release();
}

TEST_F(ScriptEngineTest, ScriptObjectsAnswerIDispatchEx) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  ASSERT_EQ(S_OK, run("var held = {a: 1, b: 'two'}; obj.stash = held;"));
  // A plain script object reaches COM as a dispatch pointer, which is then asked for IDispatchEx.
  ASSERT_EQ(VT_DISPATCH, object.stash.vt);
  IDispatchEx* ex = nullptr;
  ASSERT_EQ(S_OK, object.stash.pdispVal->QueryInterface(&ex));
  std::u16string walked;
  DISPID id = DISPID_STARTENUM;
  // Each call takes the previous id and writes the next one into the same variable. The walk
  // starts from DISPID_STARTENUM and ends at the first result other than S_OK.
  while (ex->GetNextDispID(fdexEnumAll, id, &id) == S_OK) {
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, ex->GetMemberName(id, &name));
    walked += std::u16string(name) + u",";
    // The name is allocated for the caller, who must free it on each round.
    SysFreeString(name);
  }
  EXPECT_EQ(u"a,b,", walked);
  DISPID b;
  ASSERT_EQ(S_OK, ex->GetDispID(const_cast<BSTR>(u"b"), fdexNameCaseSensitive, &b));
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(S_OK, ex->InvokeEx(b, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  EXPECT_EQ("BSTR:two", describe(result));
  VariantClear(&result);
  // A new member, asked for with fdexNameEnsure and written, is seen by the script.
  DISPID c;
  // Asked first without fdexNameEnsure, to show that the member does not exist and that a plain
  // lookup does not create it.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, ex->GetDispID(const_cast<BSTR>(u"c"), 0, &c));
  ASSERT_EQ(S_OK, ex->GetDispID(const_cast<BSTR>(u"c"), fdexNameEnsure, &c));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 3;
  // A property put passes its value as a named argument with this id, hence one argument and one
  // name in the parameters.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &put, 1, 1};
  EXPECT_EQ(S_OK, ex->InvokeEx(c, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ("I4:3", eval("held.c"));
  ex->Release();
}

TEST_F(ScriptEngineTest, CloseGivesBackEveryReference) {
  ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  // Takes references in several ways: an object, one of its methods, a named item, a write through
  // the global item and a longer chain of calls.
  ASSERT_EQ(S_OK, run("var a = obj.self; var b = obj.add; var c = list; count = 1; var d = obj.self.self;"));
  // Shows that references are really held, so the zeros after Close mean that they were given
  // back.
  EXPECT_GT(object.refs, 0u);
  EXPECT_EQ(S_OK, engine->Close());
  EXPECT_EQ(0u, object.refs);
  EXPECT_EQ(0u, list.refs);
  EXPECT_EQ(0u, globals.refs);
  EXPECT_EQ(0u, site.refs);
  EXPECT_EQ(SCRIPTSTATE_CLOSED, site.states.back());
  // The parse interface still exists after Close, but it refuses to run anything.
  EXPECT_EQ(E_UNEXPECTED, run("1"));
}

TEST(ScriptEngineCreation, OnlyTheScriptLanguageIsKnown) {
  void* p = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, tomelo::script::createScriptEngine(CLSID_NULL, IID_IActiveScript, &p));
  // The out pointer must be null after a failure.
  EXPECT_EQ(nullptr, p);
  IActiveScriptParse* parse = nullptr;
  // The engine can be created through either interface; the other comes from QueryInterface, and
  // both references are released at the end.
  ASSERT_EQ(S_OK, tomelo::script::createScriptEngine(CLSID_JScript, IID_IActiveScriptParse, reinterpret_cast<void**>(&parse)));
  // Without a site nothing runs.
  ASSERT_EQ(S_OK, parse->InitNew());
  IActiveScript* engine = nullptr;
  ASSERT_EQ(S_OK, parse->QueryInterface(&engine));
  EXPECT_EQ(E_UNEXPECTED, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  engine->Release();
  parse->Release();
}

}  // namespace

namespace {

// A budget small enough for the tests to spend quickly, given back afterwards.
class BudgetTest : public ScriptEngineTest {
 protected:
  void SetUp() override {
    ScriptEngineTest::SetUp();
    // The budget is shared by all engines in the process, so the old value is read before it is
    // changed and put back in TearDown. Otherwise later tests would run with the small one.
    saved_ = tomelo::script::instructionBudget();
    tomelo::script::setInstructionBudget(1'000'000);
    ASSERT_EQ(S_OK, engine->SetScriptState(SCRIPTSTATE_CONNECTED));
  }
  void TearDown() override {
    tomelo::script::setInstructionBudget(saved_);
    ScriptEngineTest::TearDown();
  }

 private:
  uint64_t saved_ = 0;
};

}  // namespace

TEST_F(BudgetTest, AScriptThatNeverEndsIsStoppedAndTheEngineGoesOn) {
  const char* endless[] = {
      "while (true) {}",
      "for (;;) { try { while (true) {} } catch (e) {} }",  // its own catch does not keep it going
      "for (;;) [3, 1, 2].sort();",  // most of its time in the engine's own functions
  };
  for (const char* text : endless) {
    // Leaves only this text's error to be counted below.
    site.errors.clear();
    EXPECT_EQ(SCRIPT_E_REPORTED, run(text)) << text;
    ASSERT_EQ(1u, site.errors.size()) << text;
    EXPECT_EQ(u"Script ran too long and was stopped", site.errors[0].description) << text;
    // The stopped script must not leave the engine unusable or its budget spent.
    EXPECT_EQ("I4:2", eval("1 + 1")) << "after " << text;
  }
  // Work within the budget is left alone; the budget starts again for each run.
  for (int i = 0; i < 3; ++i) EXPECT_EQ("I4:20000", eval("(function () { var n = 0; for (var i = 0; i < 20000; i++) n++; return n; })()"));
}

// A function called through the dispatch pointer does not pass through ParseScriptText, so the
// budget has to hold on this way in as well. The caller learns of the stop from DISP_E_EXCEPTION
// and the description in EXCEPINFO.
TEST_F(BudgetTest, AScriptFunctionTheHostCallsIsStoppedToo) {
  ASSERT_EQ(S_OK, run("function spin() { for (;;) {} } function quick() { return 7; }"));
  IDispatch* global = nullptr;
  ASSERT_EQ(S_OK, engine->GetScriptDispatch(nullptr, &global));
  auto call = [&](const char16_t* name, VARIANT* result) {
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    DISPID id;
    EXPECT_EQ(S_OK, global->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Zeroed so that the strings are null when the call does not fill them in; SysFreeString
    // accepts null.
    EXCEPINFO excep{};
    HRESULT hr = global->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, result, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      EXPECT_EQ(u"Script ran too long and was stopped", std::u16string(excep.bstrDescription));
    }
    // The strings in EXCEPINFO belong to the caller, so they are freed after the check.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    return hr;
  };
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(DISP_E_EXCEPTION, call(u"spin", &result));
  // Runs after the stopped call on the same pointer, so it also shows that a host call starts with
  // a fresh budget.
  EXPECT_EQ(S_OK, call(u"quick", &result));
  EXPECT_EQ("I4:7", describe(result));
  global->Release();
}
