// The globals object: the alert table, a new object per getter, enumeration; the dialog features.
#include <gtest/gtest.h>

#include "Data/Script/TScriptGlobals.h"
#include "Data/Script/TScriptHtmlDialog.h"
#include "Platform/Com/ComText.h"
#include "tests/Data/Script/ScriptSession.h"

namespace tlscript::test {
namespace {

using Boxes = std::vector<std::string>;

// Scripts report their findings by calling alert, and the recorded boxes are compared as
// title|text|flags strings. The enumeration test goes round the script engine and walks the object
// through IDispatchEx, while the feature test calls the parser directly and needs no session.
class GlobalsTest : public ScriptSession {};

TEST_F(GlobalsTest, AlertTakesItsIconFromTheExactTypeWord) {
  struct Case {
    const char* call;
    const char* box;
  };
  // The word must match in full and in case: 'warning' gives 0x30, but 'Warning' ends at 0x0 like
  // an unknown or absent word. An empty title counts as a missing one.
  const Case cases[] = {
      {"alert('t', 'T', 'warning')", "T|t|0x30"},  {"alert('t', 'T', 'info')", "T|t|0x40"},
      {"alert('t', 'T', 'question')", "T|t|0x20"}, {"alert('t', 'T', 'stop')", "T|t|0x10"},
      {"alert('t', 'T', 'Warning')", "T|t|0x0"},   {"alert('t', 'T', 'other')", "T|t|0x0"},
      {"alert('t', 'T')", "T|t|0x0"},              {"alert('t')", "alert|t|0x0"},
      {"alert('t', '', 'info')", "alert|t|0x40"},
  };
  for (const Case& c : cases) {
    tomelo::headless::ClearRecorded();
    EXPECT_EQ(execute(c.call), S_OK) << c.call;
    EXPECT_EQ(boxes(), (Boxes{c.box})) << c.call;
  }
}

TEST_F(GlobalsTest, EachGetterMakesANewObject) {
  // Every x == x reads the getter twice, and script equality on objects compares identity, so
  // false means two separate objects.
  EXPECT_EQ(execute("alert([provider == provider, context == context, preferences == preferences, skins == skins,"
                    " languages == languages, UITools == UITools, branding == branding, share == share,"
                    " provider.release, typeof preferences, typeof skins, typeof languages, typeof UITools,"
                    " typeof branding, typeof share].join())"),
            S_OK);
  EXPECT_EQ(boxes(), (Boxes{"alert|false,false,false,false,false,false,false,false,2.0,object,object,object,object,"
                            "object,object|0x0"}));
}

TEST_F(GlobalsTest, EnumerationFollowsTheTableFromProvider) {
  CComPtr<IDispatch> globals;
  ASSERT_EQ(TScriptGlobals::Make(&globals), S_OK);
  CComQIPtr<IDispatchEx> ex(globals);
  ASSERT_TRUE(ex);
  std::vector<DISPID> ids;
  // One variable serves as cursor and result, so a call resumes after the last id. The limit of 20
  // ends the loop if the object never reports its end.
  DISPID id = DISPID_STARTENUM;
  while (ex->GetNextDispID(fdexEnumAll, id, &id) == S_OK && ids.size() < 20) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<DISPID>{0x65, 0x66, 0x67, 0x68, 0x6a, 0x6c, 0x6d, 0x6e, 0xc9, 0xca}));
  // The call that ends the walk also writes its output: 0 replaces the last id, 0xca.
  EXPECT_EQ(id, 0);
}

TEST(DialogFeatures, AreReadPairByPairEachClosedByASemicolon) {
  struct Case {
    const char* text;
    int width, height, left, top, center, help, modal;
  };
  // Features not named keep the values of the first row. A last pair without its semicolon is
  // dropped, so the third row's height stays 300. A blank before 500px yields 0.
  const Case cases[] = {
      {"", 400, 300, -1, -1, 1, 0, 1},
      {"dialogWidth:500px;dialogHeight:550px;center:yes;", 500, 550, -1, -1, 1, 0, 1},
      {"dialogWidth:500px;dialogHeight:550px", 500, 300, -1, -1, 1, 0, 1},
      {"center:no;", 400, 300, -1, -1, 0, 0, 1},
      {"dialogWidth: 500px;", 0, 300, -1, -1, 1, 0, 1},
      {"Center:no;", 400, 300, -1, -1, 1, 0, 1},
      {"center:maybe;", 400, 300, -1, -1, 1, 0, 1},
      {"modal:0;help:yes;", 400, 300, -1, -1, 1, 1, 0},
      {"modal:1;help:1;center:0;", 400, 300, -1, -1, 0, 1, 1},
      {"dialogLeft:10;dialogTop:20;", 400, 300, 10, 20, 1, 0, 1},
      {"unknown:3;dialogHeight:200;", 400, 200, -1, -1, 1, 0, 1},
      {"dialogWidth;", 400, 300, -1, -1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    const TScriptDialogFeatures f = ParseDialogFeatures(c.text);
    EXPECT_EQ((std::vector<int>{f.width, f.height, f.left, f.top, f.center, f.help, f.modal}),
              (std::vector<int>{c.width, c.height, c.left, c.top, c.center, c.help, c.modal}))
        << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace tlscript::test
