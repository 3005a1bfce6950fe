// The property-object model: typed fields, nested objects, copies, merges and the events of each change.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "Collections/TIterator.h"
#include "Data/Models/TModelPtr.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;
using tldata::test::textEvent;

// Drives property-object models through puts, removals, merges, clones and destruction, and checks
// both the fields that result and the events announced. Event lists are compared whole, so an
// extra, missing or reordered event fails a test. Nested objects are models of the same type
// stored under a field name, and several tests follow them down to their stored objects with live
// and libraryObjects. Those checks depend on releasing handles first, because a stored object
// outlasts its removal while a handle still holds its model.
constexpr auto kName = TPropertyObjectModel::T_SET_OBJECT_NAME_PROPERTY;
constexpr auto kPut = TPropertyObjectModel::T_PUT_FIELD_PROPERTY;
constexpr auto kRemove = TPropertyObjectModel::T_REMOVE_FIELD_PROPERTY;

// Gives each test one new model. The base class is constructed before the model is made, and the
// member handle is destroyed before the base, so the session surrounds the model's whole life.
class PropertyObjectModelTest : public tldata::test::ModelSession {
 protected:
  PropertyObjectModelTest() { model.Attach(newPropertyModel()); }

  // Attach takes over the reference that newPropertyModel returns, so the caller only has to keep
  // the handle.
  TModelPtr<TPropertyObjectModel> fresh() {
    TModelPtr<TPropertyObjectModel> made;
    made.Attach(newPropertyModel());
    return made;
  }

  TModelPtr<TPropertyObjectModel> model;
};

TEST_F(PropertyObjectModelTest, TypedFieldsComeBackWithTheirTypes) {
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get());
  model->putShort("s", -3);
  // 1 << 20 is 1048576, too large for a 16-bit short, so a field stored too narrowly would show.
  // The 1.5 and 2.25 below are exact in binary, which makes comparing them with == sound.
  model->putInt("i", 1 << 20);
  model->putLong("l", -7);
  model->putFloat("f", 1.5f);
  model->putDouble("d", 2.25);
  model->putBool("b", true);
  model->putString("t", "text");
  model->putString("t", "text");

  short s = 0;
  int i = 0;
  LONG l = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  CString t;
  EXPECT_TRUE(model->getShort("s", s) && s == -3);
  EXPECT_TRUE(model->getInt("i", i) && i == 1 << 20);
  EXPECT_TRUE(model->getLong("l", l) && l == -7);
  EXPECT_TRUE(model->getFloat("f", f) && f == 1.5f);
  EXPECT_TRUE(model->getDouble("d", d) && d == 2.25);
  EXPECT_TRUE(model->getBool("b", b) && b);
  EXPECT_TRUE(model->getString("t", t) && t == "text");

  // A missing field has the empty string as its type, not null. "T" is missing although "t"
  // exists, so field names are case-sensitive.
  const std::pair<const char*, const char*> types[] = {{"s", "SHORT"},  {"i", "INT"},  {"l", "LONG"},
                                                       {"f", "FLOAT"},  {"d", "DOUBLE"}, {"b", "BOOL"},
                                                       {"t", "STRING"}, {"none", ""},   {"T", ""}};
  for (auto [name, type] : types) EXPECT_STREQ(model->getFieldType(name), type) << name;

  // A failed read returns false and leaves the caller's variable as it was.
  int untouched = 99;
  EXPECT_FALSE(model->getInt("none", untouched));
  EXPECT_EQ(untouched, 99);

  std::vector<RecordedEvent> expected;
  // The event carries the field name as its new value and no old value; what was stored is not
  // part of it. The second "t" stands for the repeated put.
  for (const char* name : {"s", "i", "l", "f", "d", "b", "t", "t"})
    expected.push_back(textEvent(kPut, model, std::nullopt, name));
  EXPECT_EQ(recorder->events, expected) << "two puts of one value are two events";
  // The model is a fixture member and outlives this function's recorder, so the listener has to
  // come off before the recorder goes.
  model->removePropertyChangeListener(recorder.get());
}

TEST_F(PropertyObjectModelTest, RemoveFieldIsAnnouncedEvenWhenAbsent) {
  model->putInt("kept", 1);
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get());
  model->removeField("absent");
  model->removeField("kept");
  // Both removals look the same to a listener; the event does not tell whether a field was there.
  EXPECT_EQ(recorder->events, (std::vector<RecordedEvent>{textEvent(kRemove, model, std::nullopt, "absent"),
                                                           textEvent(kRemove, model, std::nullopt, "kept")}));
  EXPECT_STREQ(model->getFieldType("kept"), "");
  model->removePropertyChangeListener(recorder.get());
}

TEST_F(PropertyObjectModelTest, NestedObjectReplacesAFieldAndTakesItsName) {
  model->putString("Author", "Ann");
  auto nested = fresh();
  RecorderHandle onHolder, onNested;
  model->addPropertyChangeListener(onHolder.get());
  nested->addPropertyChangeListener(onNested.get());
  model->putPropertyObject("Author", nested);

  // The holder first announces that the string field is gone and then that the object is put in
  // its place. The nested object reports separately that it was given the field's name.
  EXPECT_EQ(onHolder->events, (std::vector<RecordedEvent>{textEvent(kRemove, model, std::nullopt, "Author"),
                                                           textEvent(kPut, model, std::nullopt, "Author")}));
  EXPECT_EQ(onNested->events, std::vector<RecordedEvent>{textEvent(kName, nested, std::nullopt, "Author")});
  EXPECT_STREQ(model->getFieldType("Author"), "PROPERTY_OBJECT");
  TModelPtr<TPropertyObjectModel> found;
  found.Attach(model->getPropertyObject("Author"));
  // The lookup returns the very model that was put in, not a second one for the same object.
  EXPECT_EQ(found, nested);
  model->removePropertyChangeListener(onHolder.get());
  nested->removePropertyChangeListener(onNested.get());

  // Removing the field destroys the nested object with its last holder.
  TDBObject* nestedObject = nested->getDBObject();
  model->removeField("Author");
  // Both handles refer to the same model, so letting go of only one would keep the nested object
  // alive.
  found.Release();
  nested.Release();
  EXPECT_FALSE(live(nestedObject));
}

TEST_F(PropertyObjectModelTest, AttachStoresUnderTheOwnNameSilently) {
  auto nested = fresh();
  // The name has to be set before attaching, because attachPropertyObject receives no field name
  // and uses the object's own.
  nested->setObjectName("Security Properties");
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get());
  model->attachPropertyObject(nested);
  EXPECT_EQ(recorder->names(), std::vector<std::string>{kRemove}) << "the old field is cleared, no Put Field";
  EXPECT_STREQ(model->getFieldType("Security Properties"), "PROPERTY_OBJECT");
  model->removePropertyChangeListener(recorder.get());
}

TEST_F(PropertyObjectModelTest, MergeLeavesTheTwoWithSeparateNestedObjects) {
  auto source = fresh();
  auto inner = fresh();
  inner->putBool("ReadProtected", true);
  source->putPropertyObject("Security Properties", inner);
  source->putString("Title", "new");
  model->putString("Title", "old");
  model->putInt("Mine", 4);
  // "Shared" exists on both sides with different contents, {a: 1} here and {b: 2} in the source.
  // "Title" is on both sides too, "Mine" only here and "Security Properties" only in the source,
  // so each way a field can meet its counterpart occurs once.
  auto shared = fresh();
  shared->putInt("a", 1);
  model->putPropertyObject("Shared", shared);
  auto sharedSource = fresh();
  sharedSource->putInt("b", 2);
  source->putPropertyObject("Shared", sharedSource);

  EXPECT_TRUE(model->mergeFieldsFrom(source));
  // A null source is refused with false.
  EXPECT_FALSE(model->mergeFieldsFrom(nullptr));
  CString title;
  EXPECT_TRUE(model->getString("Title", title) && title == "new");
  int value = 0;
  // A field that the source lacks survives the merge.
  EXPECT_TRUE(model->getInt("Mine", value) && value == 4);
  EXPECT_TRUE(shared->getInt("a", value) && value == 1);
  EXPECT_TRUE(shared->getInt("b", value) && value == 2) << "merged into the nested object already there";

  TModelPtr<TPropertyObjectModel> copied;
  copied.Attach(model->getPropertyObject("Security Properties"));
  ASSERT_TRUE(copied);
  // The source's nested object was copied, not shared. The source is then destroyed and the
  // handles on its side are released, so the reads that follow can succeed only if the copy stands
  // alone.
  EXPECT_NE(copied, inner);
  inner.Release();
  sharedSource.Release();
  source->destroy();
  source.Release();
  bool protectedRead = false;
  EXPECT_TRUE(copied->getBool("ReadProtected", protectedRead) && protectedRead);
  EXPECT_TRUE(live(copied->getDBObject()));
}

TEST_F(PropertyObjectModelTest, CopyCarriesNameFieldsNestedObjectsAndProperties) {
  model->setObjectName("Original");
  model->putShort("s", 2);
  model->putDouble("d", 0.5);
  model->putString("t", "x");
  auto nested = fresh();
  nested->putInt("depth", 1);
  model->putPropertyObject("Nested", nested);
  auto property = fresh();
  property->putBool("own", true);
  // A property is kept apart from the fields, so cloning has to carry it over separately; it is
  // read back with getPropertyPtr instead of getPropertyObject.
  model->putProperty("Of The Record", property);

  TObjectModel* raw = nullptr;
  ASSERT_EQ(model->clone(&raw), 0);
  TModelPtr<TPropertyObjectModel> copy;
  // The clone arrives as a raw pointer to the base type; Attach makes the handle responsible for
  // releasing it.
  copy.Attach(static_cast<TPropertyObjectModel*>(raw));
  EXPECT_STREQ(copy->getObjectName(), "Original");
  short s = 0;
  double d = 0;
  CString t;
  EXPECT_TRUE(copy->getShort("s", s) && s == 2);
  EXPECT_TRUE(copy->getDouble("d", d) && d == 0.5);
  EXPECT_TRUE(copy->getString("t", t) && t == "x");
  TModelPtr<TPropertyObjectModel> nestedCopy, propertyCopy;
  nestedCopy.Attach(copy->getPropertyObject("Nested"));
  ASSERT_TRUE(nestedCopy);
  // A different model with equal contents: the copy goes down into nested objects, and further
  // below into properties.
  EXPECT_NE(nestedCopy, nested);
  int depth = 0;
  EXPECT_TRUE(nestedCopy->getInt("depth", depth) && depth == 1);
  ASSERT_EQ(copy->getPropertyPtr("Of The Record", &propertyCopy), 0);
  EXPECT_NE(propertyCopy, property);
  bool own = false;
  EXPECT_TRUE(propertyCopy->getBool("own", own) && own);
}

TEST_F(PropertyObjectModelTest, DestroyTakesTheNestedObjectsAlong) {
  auto nested = fresh();
  model->putPropertyObject("Nested", nested);
  // The addresses are noted now, while the models can still be asked for them.
  TDBObject* nestedObject = nested->getDBObject();
  TDBObject* object = model->getDBObject();
  // Leaves the outer object as the nested one's holder, so that destroying the outer one can take
  // it along.
  nested.Release();
  const int before = libraryObjects("TPropertyObject");
  model->destroy();
  model.Release();
  EXPECT_FALSE(live(nestedObject));
  EXPECT_FALSE(live(object));
  // Two fewer: the outer object and the nested one.
  EXPECT_EQ(libraryObjects("TPropertyObject"), before - 2);
}

TEST_F(PropertyObjectModelTest, FieldNamesWalkInTheirOwnTransactions) {
  model->putInt("a", 1);
  model->putInt("b", 2);
  std::unique_ptr<TStringIterator> names(model->getFieldNames());
  // Collected in a set, so the test does not depend on the order in which names are walked.
  std::set<std::string> seen;
  while (names->hasMoreElements()) seen.insert((LPCSTR)names->nextElement());
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));

  // Emptied before the first step: nothing to walk.
  std::unique_ptr<TStringIterator> emptied(model->getFieldNames());
  // This iterator was obtained while both fields existed. That it then finds nothing shows that it
  // reads the fields when first stepped and keeps no list from its creation.
  model->removeField("a");
  model->removeField("b");
  EXPECT_FALSE(emptied->hasMoreElements());
}

}  // namespace
