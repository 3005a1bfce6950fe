// What a submitted form sends: the controls that go along, in document order, and their encoding.
#include <gtest/gtest.h>

#include "Platform/Html/Dom.h"
#include "Platform/Html/View/FormSubmit.h"

using tomelo::html::Document;
using tomelo::html::formSubmission;

// Builds forms with many kinds of control and compares the submission made from them with the
// expected action, method, target and encoded data. The button that submits is passed in
// separately, because it alone among the buttons sends its name. A second, bare form covers the
// defaults, a picture button with its click point, and a submission with no button.
TEST(FormSubmit, ControlsGoAlongInDocumentOrderEncoded) {
  auto doc = Document::parse(
      "<form id=f action='find.html' method=POST target=main>"
      "<input name=q value='a b&c=\xC3\xA9'><input type=hidden name=h value=1><input type=password name=p value=s>"
      "<input type=checkbox name=c1 checked><input type=checkbox name=c2 value=two checked>"
      "<input type=checkbox name=c3 value=off>"
      "<input type=radio name=r value=x><input type=radio name=r value=y checked>"
      "<select name=s1><option>first</option><option value=v2>second</option></select>"
      "<select name=s2><option>a</option><option selected>b</option></select>"
      "<select name=m multiple><option selected value=1>one</option><option>two</option>"
      "<option selected>three</option></select>"
      "<textarea name=t>line\none</textarea><input name=off value=x disabled><input value=unnamed>"
      "<input type=button name=b value=B><input type=reset name=rs><input type=file name=fl>"
      "<input type=submit name=go value=Go><input type=submit name=other value=No>"
      "<button name=bt value=bv>x</button></form>");
  tomelo::html::Element* form = doc->elementById("f");
  ASSERT_TRUE(form);
  tomelo::html::Element* go = nullptr;
  // Looks the button up by its name, since the controls in this markup have no ids.
  for (tomelo::html::Node* n : doc->allElements())
    if (auto* e = n->asElement(); e && e->attributeOr("name") == "go") go = e;
  auto s = formSubmission(*form, go);
  EXPECT_EQ(s.action, "find.html");
  EXPECT_TRUE(s.post);
  EXPECT_EQ(s.target, "main");
  // A space becomes "+", the two UTF-8 bytes of the accented letter are escaped one by one, and
  // the line feed goes out as CR LF. A checked box without a value sends "on", an option without
  // one sends its text, and the multiple select repeats its name for each chosen option.
  EXPECT_EQ(s.data,
            "q=a+b%26c%3D%C3%A9&h=1&p=s&c1=on&c2=two&r=y&s1=first&s2=b&m=1&m=three&t=line%0D%0Aone&go=Go");

  auto plain = Document::parse("<form id=f><input type=image name=map src=x.png><input name=a value=1></form>");
  tomelo::html::Element* map = nullptr;
  for (tomelo::html::Node* n : plain->allElements())
    if (auto* e = n->asElement(); e && e->is("INPUT") && e->attributeOr("type") == "image") map = e;
  auto t = formSubmission(*plain->elementById("f"), map, 7, 3);
  EXPECT_FALSE(t.post) << "GET without a method";
  // The picture button stands first in the form, so its two coordinates come before the field.
  EXPECT_EQ(t.data, "map.x=7&map.y=3&a=1");
  EXPECT_EQ(formSubmission(*plain->elementById("f"), nullptr).data, "a=1") << "Enter in a field: no button goes";
}
