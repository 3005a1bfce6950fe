// Dispatch nodes, the objects that refer to them and media: what their setters store and announce, copies and destruction.
#include <gtest/gtest.h>

#include "Data/Models/TDispatchNodeModel.h"
#include "Data/Models/TDispatchNodeRefModel.h"
#include "Data/Models/TGenericContainerModel.h"
#include "Data/Models/TMediumModel.h"
#include "Data/TDispatchNode.h"
#include "tests/Data/Models/NodeSession.h"

namespace {

using tldata::test::EventLog;
using tldata::test::runSteps;

// Checks media and dispatch nodes in three respects: which events their setters fire, what a clone
// takes along, and what is left after destruction. A test makes its models through the fixture,
// gives them short labels in an EventLog, runs the setters and compares the logged lines with
// exact texts. References handed out by getters and makers go into TModelPtr by Attach, so they
// are given back at the end of the scope. The destruction test keeps its medium as a raw pointer
// instead, because it reads the values that destroy and release return.
class DispatchNodeModelTest : public tldata::test::NodeSession {
 protected:
  // The caller gets one reference and must give it up, so the tests pass the result straight to
  // Attach. Both texts are set before a listener can be added, so this filling never appears in a
  // test's log.
  static TDispatchNodeModel* newNode(const char* id, const char* value) {
    TDispatchNodeModel* node = newModel<TDispatchNodeModel>(T_DISPATCH_NODE_MODEL_NAME);
    node->setNodeId(id);
    node->setPropertyValue(value);
    return node;
  }
};

TEST_F(DispatchNodeModelTest, NodeSettersAnnounceChangedTexts) {
  TModelPtr<TDispatchNodeModel> node;
  node.Attach(newModel<TDispatchNodeModel>(T_DISPATCH_NODE_MODEL_NAME));
  EventLog log;
  log.listen(node, "N");
  // A row is a label, an action and the exact lines it should log; an empty list demands silence.
  // State carries over between rows, so their order matters: "same id" is silent because the row
  // before it stored id-1, and "other id" reports id-1 as its old text.
  runSteps(log, {
                    {"first id", [&] { node->setNodeId("id-1"); }, {"Set Node Id N: \"\" -> \"id-1\""}},
                    {"same id", [&] { node->setNodeId("id-1"); }, {}},
                    {"value", [&] { node->setPropertyValue("v"); }, {"Set Property N: \"\" -> \"v\""}},
                    {"same value", [&] { node->setPropertyValue("v"); }, {}},
                    {"other id", [&] { node->setNodeId("id-2"); }, {"Set Node Id N: \"id-1\" -> \"id-2\""}},
                });
  EXPECT_EQ(node->getNodeId(), "id-2");
  EXPECT_EQ(node->getPropertyValue(), "v");

  // The node's "Set Property" and the base's share one name: a listener for it hears both.
  tldata::test::RecorderHandle named;
  node->addPropertyChangeListener(named.get(), TDispatchNodeModel::T_SET_PROPERTY_PROPERTY);
  // First of the two events: the text goes from "v" to "w".
  node->setPropertyValue("w");
  TModelPtr<TPropertyObjectModel> defaults;
  // Second event: with true, the missing default property object is made and its arrival is
  // announced under the same name.
  defaults.Attach(node->getDefaultProperty(true));
  EXPECT_EQ(named->names(), (std::vector<std::string>{"Set Property", "Set Property"}));
  // Locals go in reverse order, so the recorder's handle ends before the node does; the listener
  // is taken off while both still exist.
  node->removePropertyChangeListener(named.get(), TDispatchNodeModel::T_SET_PROPERTY_PROPERTY);
}

TEST_F(DispatchNodeModelTest, MediumSettersAnnounceAsTheirValuesRequire) {
  TModelPtr<TMediumModel> medium;
  medium.Attach(newMedium());
  EventLog log;
  log.listen(medium, "M");
  // Name, alias and identifier stay silent when the value is unchanged, but the location announces
  // every call, even 2.50 -> 2.50. The first identifier logs two lines because it is kept in the
  // default property object, which has to be made first; the test gives that object no label.
  // Repeating the identifier makes nothing and logs nothing.
  runSteps(log, {
                    {"name", [&] { medium->setName("Atlas"); }, {"Set Name (Medium) M: \"\" -> \"Atlas\""}},
                    {"same name", [&] { medium->setName("Atlas"); }, {}},
                    {"location", [&] { medium->setLocation(2.5f); }, {"Set Location (Medium) M: 0.00 -> 2.50"}},
                    {"same location", [&] { medium->setLocation(2.5f); }, {"Set Location (Medium) M: 2.50 -> 2.50"}},
                    {"alias", [&] { medium->setAliased(true); }, {"Set IsAliased (Medium) M: false -> true"}},
                    {"alias again", [&] { medium->setAliased(true); }, {}},
                    {"no alias", [&] { medium->setAliased(false); }, {"Set IsAliased (Medium) M: true -> false"}},
                    {"identifier",
                     [&] { medium->setIdentifier("surfBook"); },
                     {"Set Property M: - -> ?", "Set Identifier (Medium) M: \"\" -> \"surfBook\""}},
                    {"same identifier", [&] { medium->setIdentifier("surfBook"); }, {}},
                });
  EXPECT_EQ(medium->getName(), "Atlas");
  EXPECT_FLOAT_EQ(medium->getLocation(), 2.5f);
  EXPECT_FALSE(medium->isAliased());
  EXPECT_EQ(medium->getIdentifier(), "surfBook");
}

TEST_F(DispatchNodeModelTest, IdentifierOfAMediumWithoutDefaultsMakesNone) {
  TModelPtr<TMediumModel> medium;
  medium.Attach(newMedium());
  // Counted after the medium was made, so property objects that came with it are in both counts.
  const int before = libraryObjects("TPropertyObject");
  EXPECT_EQ(medium->getIdentifier(), "");
  TModelPtr<TPropertyObjectModel> defaults;
  // With false the getter only looks and returns null when there is nothing. Asking after
  // getIdentifier shows that the read did not make the object on its way.
  defaults.Attach(medium->getDefaultProperty(false));
  EXPECT_FALSE(defaults);
  EXPECT_EQ(libraryObjects("TPropertyObject"), before);
  TModelPtr<TMediaContainerModel> parent;
  parent.Attach(medium->getParent());
  EXPECT_FALSE(parent) << "on no shelf";
}

TEST_F(DispatchNodeModelTest, ReplacingTheNodeAnnouncesBothAndKeepsTheOld) {
  TModelPtr<TMediumModel> medium;
  medium.Attach(newMedium());
  TModelPtr<TDispatchNodeModel> first, second;
  first.Attach(newNode("a", "1"));
  second.Attach(newNode("b", "2"));
  EventLog log;
  log.listen(medium, "M");
  log.label(first, "first");
  log.label(second, "second");
  medium->setDispatchNode(first);
  medium->setDispatchNode(first);
  medium->setDispatchNode(second);
  medium->setDispatchNode(nullptr);
  // Four calls leave two lines, and each line names the old node as well as the new one.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"Set DispatchNode M: - -> first",
                                                  "Set DispatchNode M: first -> second"}))
      << "the same node again is no change; null is refused";
  TModelPtr<TDispatchNodeModel> now;
  now.Attach(medium->getDispatchNode());
  EXPECT_EQ(static_cast<TDispatchNodeModel*>(now), static_cast<TDispatchNodeModel*>(second));
  // The test's own reference keeps the first model alive in any case, so the question is put to
  // the persistent object behind it.
  EXPECT_TRUE(live(first->getDBObject())) << "the previous node stays";
}

TEST_F(DispatchNodeModelTest, CloneOfAMediumCopiesNameNodeAndProperties) {
  TModelPtr<TMediumModel> medium;
  medium.Attach(newMedium());
  medium->setName("Atlas");
  // Location and alias get values other than 0 and false, so that finding 0 and false in the copy
  // proves they were left out.
  medium->setLocation(3.0f);
  medium->setAliased(true);
  medium->setIdentifier("atlas");
  TModelPtr<TDispatchNodeModel> node;
  node.Attach(newNode("node", "value"));
  medium->setDispatchNode(node);

  TObjectModel* made = nullptr;
  // Success is 0, and the new model comes back through the pointer with a reference for the
  // caller.
  ASSERT_EQ(medium->clone(&made), 0);
  TModelPtr<TMediumModel> copy;
  copy.Attach(static_cast<TMediumModel*>(made));
  EXPECT_EQ(copy->getModelName(), T_BOOK_ALIAS_MODEL_NAME);
  EXPECT_EQ(copy->getName(), "Atlas");
  EXPECT_FALSE(copy->isAliased()) << "a copy is never an alias";
  EXPECT_FLOAT_EQ(copy->getLocation(), 0.0f) << "the location stays with the original";
  EXPECT_EQ(copy->getIdentifier(), "atlas");
  TModelPtr<TPropertyObjectModel> security, ownSecurity;
  security.Attach(copy->getProperty(TMedium::kSecurityProperties));
  ownSecurity.Attach(medium->getProperty(TMedium::kSecurityProperties));
  ASSERT_TRUE(security);
  EXPECT_NE(security->getDBObject(), ownSecurity->getDBObject()) << "copied, not shared";

  TModelPtr<TDispatchNodeModel> copiedNode;
  copiedNode.Attach(copy->getDispatchNode());
  ASSERT_TRUE(copiedNode);
  // The node is copied too: another model with equal texts, so a later change to one medium's node
  // does not show in the other.
  EXPECT_NE(static_cast<TDispatchNodeModel*>(copiedNode), static_cast<TDispatchNodeModel*>(node));
  EXPECT_EQ(copiedNode->getNodeId(), "node");
  EXPECT_EQ(copiedNode->getPropertyValue(), "value");
  EXPECT_EQ(medium->copyInto(nullptr), 0);
}

TEST_F(DispatchNodeModelTest, DestroyingAMediumDestroysItsNode) {
  TMediumModel* medium = newMedium();
  TModelPtr<TDispatchNodeModel> node;
  node.Attach(newNode("node", "value"));
  medium->setDispatchNode(node);
  // Both addresses are taken now, while the models can still be asked for their objects.
  TDBObject* nodeObject = node->getDBObject();
  TDBObject* mediumObject = medium->getDBObject();
  const int nodes = libraryObjects("TDispatchNode");
  // The test lets go of the node first, so that its own reference does not hold the node when the
  // medium is destroyed.
  node.Release();

  EXPECT_EQ(medium->destroy(), 1) << "the test's reference";
  EXPECT_FALSE(live(nodeObject)) << "the node went with its holder at once";
  EXPECT_EQ(libraryObjects("TDispatchNode"), nodes - 1);
  // The medium's own object outlives destroy for as long as a reference is held, which is why the
  // getter below can still be called.
  EXPECT_TRUE(live(mediumObject));
  TModelPtr<TDispatchNodeModel> none;
  none.Attach(medium->getDispatchNode());
  EXPECT_FALSE(none) << "no reference to the freed node is left behind";
  // The last release of a destroyed model returns -2 where an ordinary one returns 0, and only now
  // does the persistent object go.
  EXPECT_EQ(medium->release(), -2);
  EXPECT_FALSE(live(mediumObject));
}

}  // namespace
