// The model base: reference counts, listeners and events, deferred destruction, property objects and transient properties.
#include <gtest/gtest.h>

#include <memory>

#include "Collections/TIterator.h"
#include "Data/Models/TModelPtr.h"
#include "Data/TTransientPropertyObject.h"
#include "tests/Data/Models/ModelSession.h"

namespace {

using tldata::test::objectEvent;
using tldata::test::RecordedEvent;
using tldata::test::RecorderHandle;
using tldata::test::textEvent;

// Follows property models from creation to deletion, checking reference counts, events and return
// values on the way. newPropertyModel() gives one reference, which a test either hands to a
// TModelPtr through Attach or releases by hand. A registered listener holds a further reference,
// so a model cannot go until its listeners are removed. destroy() announces the end and leaves the
// persistent object to go with the last release; a last release without destroy() keeps that
// object, and a new model can be made for it later.
class ObjectModelTest : public tldata::test::ModelSession {};

constexpr auto kSet = TObjectModel::T_SET_PROPERTY;
constexpr auto kRemove = TObjectModel::T_REMOVE_PROPERTY;
constexpr auto kDestroyed = TObjectModel::T_WANT_TO_BE_DESTROYED;

TEST_F(ObjectModelTest, EachListenerRegistrationHoldsOneReference) {
  TModelPtr<TPropertyObjectModel> model;
  model.Attach(newPropertyModel());
  RecorderHandle recorder;
  EXPECT_EQ(countOf(model), 1) << "the reference the creation gave, taken over by the holder";
  model->addPropertyChangeListener(recorder.get(), kSet);
  EXPECT_EQ(countOf(model), 2);
  RecorderHandle stranger;
  // The stranger was not registered, so there is no reference to give back. Lowering the count
  // here would let the model go while the real listener still relied on it.
  EXPECT_FALSE(model->removePropertyChangeListener(stranger.get(), kSet));
  EXPECT_EQ(countOf(model), 2) << "a refused removal changes nothing";
  EXPECT_TRUE(model->removePropertyChangeListener(recorder.get(), kSet));
  EXPECT_EQ(countOf(model), 1);
  EXPECT_FALSE(model->removePropertyChangeListener(recorder.get(), kSet));
}

TEST_F(ObjectModelTest, FiresDropEqualValuesUnlessForced) {
  TModelPtr<TPropertyObjectModel> model;
  model.Attach(newPropertyModel());
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get());
  // Both variables hold 0 and only their addresses are passed. The fire from &a to &b is heard
  // although the numbers are equal, so object values are compared as pointers.
  int a = 0, b = 0;
  CObject* other = model;
  struct Fire {
    void* oldValue;
    void* newValue;
    CObject* source;
    bool force;
  };
  const Fire fires[] = {
      {&a, &a, nullptr, false},  // equal, dropped
      {&a, &a, nullptr, true},   // equal, forced through
      {&a, &b, nullptr, false},  // changed
      {nullptr, nullptr, nullptr, false},  // a null old value is never "equal"
      {&a, &b, other, false},    // an explicit source
  };
  // The first of the five fires is dropped, which leaves the four object events expected below. Of
  // the three text fires that follow, the unforced "same" to "same" is dropped too, leaving six
  // events in all.
  for (const Fire& f : fires) model->firePropertyChange("value", f.oldValue, f.newValue, f.source, f.force);
  model->firePropertyChange("text", "same", "same");
  model->firePropertyChange("text", "same", "same", nullptr, true);
  model->firePropertyChange("text", static_cast<const char*>(nullptr), "new");
  const std::vector<RecordedEvent> expected = {
      objectEvent("value", model, &a, &a, true),
      objectEvent("value", model, &a, &b),
      objectEvent("value", model, nullptr, nullptr),
      objectEvent("value", other, &a, &b),
      textEvent("text", model, "same", "same", true),
      textEvent("text", model, std::nullopt, "new"),
  };
  EXPECT_EQ(recorder->events, expected);
  // The registration holds a reference to the model. Left in place, it would keep the model alive
  // after its holder has gone, with a listener that no longer exists.
  model->removePropertyChangeListener(recorder.get());
}

TEST_F(ObjectModelTest, DestroyWhileHeldWaitsForTheLastRelease) {
  TPropertyObjectModel* model = newPropertyModel();
  TDBObject* object = model->getDBObject();
  // Constructing a holder from a pointer adds a reference, unlike Attach, which takes over an
  // existing one. The count is now 3: the creation's and one for each holder.
  TModelPtr<TPropertyObjectModel> first(model), second(model);
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get(), kDestroyed);
  // The listener lets its registration go when told, as holders do.
  recorder->onEvent = [&](TPropertyChangeEvent*) { model->removePropertyChangeListener(recorder.get(), kDestroyed); };

  // destroy() does not use up the caller's reference. The count falls from 4 to 3 when the
  // listener leaves, then to 1 after the two holders, so the caller still owes one release.
  EXPECT_EQ(model->destroy(), 4) << "the caller's, two holders' and the listener's references, read before the event";
  EXPECT_EQ(recorder->events, std::vector<RecordedEvent>{objectEvent(kDestroyed, model, model, nullptr)});
  EXPECT_TRUE(live(object)) << "the persistent object waits for the last release";
  EXPECT_TRUE(TMetaManager::checkModelPointerValidity(model));
  first.Release();
  second.Release();
  // The result -2 says that the persistent object was deleted along with the model. A last release
  // with no destroy() before it returns 0 instead.
  EXPECT_EQ(model->release(), -2);
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(model));
  EXPECT_FALSE(live(object));
}

TEST_F(ObjectModelTest, DestroyOfAnUnheldModelDeletesAtOnce) {
  TPropertyObjectModel* model = newPropertyModel();
  TDBObject* object = model->getDBObject();
  // Counted after the new model has its object, so the deletion must bring the number down by
  // exactly one.
  const int before = libraryObjects("TPropertyObject");
  RecorderHandle recorder;
  model->addPropertyChangeListener(recorder.get(), kDestroyed);
  // The listener gives up both its registration and the manager's reference while it is
  // told: the model must not go under the destroy that tells it.
  recorder->onEvent = [&](TPropertyChangeEvent*) {
    model->removePropertyChangeListener(recorder.get(), kDestroyed);
    model->release();
  };
  // Two references exist on entry, the creation's and the listener's, and both are given up during
  // the event. destroy() therefore finishes the deletion itself and returns -2, and the model must
  // not be used afterwards.
  EXPECT_EQ(model->destroy(), -2);
  EXPECT_EQ(recorder->events.size(), 1u);
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(model));
  EXPECT_FALSE(live(object));
  EXPECT_EQ(libraryObjects("TPropertyObject"), before - 1);
}

TEST_F(ObjectModelTest, LastReleaseWithoutDestroyKeepsTheObject) {
  TPropertyObjectModel* model = newPropertyModel();
  model->putString("kept", "yes");
  TDBObject* object = model->getDBObject();
  // The creation's reference is the only one, so this deletes the model. Since destroy() was not
  // called, the persistent object stays, with the string written to it.
  EXPECT_EQ(model->release(), 0);
  EXPECT_FALSE(TMetaManager::checkModelPointerValidity(model));
  ASSERT_TRUE(live(object));

  TModelPtr<TObjectModel> again;
  // The model returned by the lookup comes with a reference for the caller. Attach takes it over,
  // which is why the count below is 1 and not 2.
  again.Attach(TObjectModel::modelOf(object));
  ASSERT_TRUE(again);
  EXPECT_EQ(countOf(again), 1) << "a new model, made for the lookup";
  CString text;
  EXPECT_TRUE(static_cast<TPropertyObjectModel*>(again.operator->())->getString("kept", text));
  EXPECT_STREQ(text, "yes");
}

TEST_F(ObjectModelTest, CountDoesNotWrapAtSixteenBits) {
  TPropertyObjectModel* model = newPropertyModel();
  // With the creation's reference the count reaches 65547. A counter of sixteen bits would show 11
  // and reach zero after 11 of the releases below, deleting the model while it was still held.
  const int holders = 65536 + 10;
  for (int i = 0; i < holders; ++i) model->addRef();
  EXPECT_EQ(countOf(model), holders + 1);
  for (int i = 0; i < holders; ++i) model->release();
  EXPECT_TRUE(TMetaManager::checkModelPointerValidity(model));
  EXPECT_EQ(model->release(), 0);
}

TEST_F(ObjectModelTest, PutPropertyAnnouncesTheReplacedObjectFirst) {
  TModelPtr<TPropertyObjectModel> owner, first, second;
  owner.Attach(newPropertyModel());
  first.Attach(newPropertyModel());
  second.Attach(newPropertyModel());
  RecorderHandle recorder;
  owner->addPropertyChangeListener(recorder.get());

  owner->putProperty("Author Properties", nullptr);
  EXPECT_TRUE(recorder->events.empty()) << "a null value changes nothing";

  owner->putProperty("Author Properties", first);
  EXPECT_STREQ(first->getObjectName(), "Author Properties") << "an unnamed value takes the name";
  TDBObject* firstObject = first->getDBObject();
  owner->putProperty("Author Properties", second);
  // A replacement makes two events: the removal of the old object, then the setting of the new
  // one. The removal carries the removed object as its new value and null as its old one, so a
  // listener must not look for it in the old value.
  const std::vector<RecordedEvent> expected = {
      objectEvent(kSet, owner, nullptr, first),
      objectEvent(kRemove, owner, nullptr, first),
      objectEvent(kSet, owner, nullptr, second),
  };
  EXPECT_EQ(recorder->events, expected);
  TModelPtr<TPropertyObjectModel> stored;
  owner->getPropertyPtr("Author Properties", &stored);
  EXPECT_EQ(stored, second);
  // The owner gave up its share during the replacement, so this holder has the last reference. The
  // persistent object is deleted here and not at the second putProperty call.
  first.Release();
  EXPECT_FALSE(live(firstObject)) << "the replaced object was destroyed";

  recorder->events.clear();
  // Treating this as a replacement would destroy the object being stored, as happened to the first
  // one. Putting the same object again must therefore be recognised before the removal starts.
  owner->putProperty("Author Properties", second);
  EXPECT_TRUE(recorder->events.empty()) << "the object already stored there stays as it is";
  EXPECT_TRUE(live(second->getDBObject()));
  owner->removePropertyChangeListener(recorder.get());
}

TEST_F(ObjectModelTest, DefaultPropertyIsMadeOnlyWhenAsked) {
  TModelPtr<TPropertyObjectModel> owner;
  owner.Attach(newPropertyModel());
  RecorderHandle recorder;
  owner->addPropertyChangeListener(recorder.get());
  const int before = libraryObjects("TPropertyObject");
  // Asking with false is a pure lookup: it returns null, creates no object in the library and
  // fires no event.
  EXPECT_EQ(owner->getDefaultProperty(false), nullptr);
  EXPECT_EQ(libraryObjects("TPropertyObject"), before);
  EXPECT_TRUE(recorder->events.empty());

  TModelPtr<TPropertyObjectModel> made;
  EXPECT_EQ(owner->getDefaultPropertyPtr(true, &made), 0);
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->getObjectName(), "DEFAULT_PROPERTY");
  EXPECT_EQ(recorder->names(), std::vector<std::string>{kSet});
  TModelPtr<TPropertyObjectModel> found;
  // getDefaultProperty returns a reference that the caller owns, so it is attached. Assigning it
  // in a way that adds another would leave one too many.
  found.Attach(owner->getDefaultProperty(false));
  EXPECT_EQ(found, made);
  owner->removePropertyChangeListener(recorder.get());
}

TEST_F(ObjectModelTest, DestroyRemovesThePropertyObjectsFirst) {
  TPropertyObjectModel* owner = newPropertyModel();
  TModelPtr<TPropertyObjectModel> property;
  property.Attach(newPropertyModel());
  owner->putProperty("Security Properties", property);
  TDBObject* propertyObject = property->getDBObject();
  // The test's own reference is dropped so that only the owner keeps the property alive. Otherwise
  // its persistent object would outlast the removal checked below.
  property.Release();
  RecorderHandle recorder;
  owner->addPropertyChangeListener(recorder.get());
  recorder->onEvent = [&](TPropertyChangeEvent* e) {
    // The listener stays registered through the removal event and leaves only at the destruction
    // event. Leaving at the first event would miss the second, and not leaving would keep the
    // owner alive.
    if (std::string(e->getPropertyName()) == kDestroyed) owner->removePropertyChangeListener(recorder.get());
  };
  // The 2 counts the creation's reference and the listener's. The property object is gone when
  // this returns, while the owner itself waits for the release at the end.
  EXPECT_EQ(owner->destroy(), 2);
  EXPECT_EQ(recorder->names(), (std::vector<std::string>{kRemove, kDestroyed}));
  EXPECT_FALSE(live(propertyObject));
  EXPECT_EQ(owner->release(), -2);
}

TEST_F(ObjectModelTest, KindTestsAreExact) {
  TModelPtr<TPropertyObjectModel> model;
  model.Attach(newPropertyModel());
  struct Case {
    const char* name;
    bool kind;
  };
  // The name must match in full and in case: "tobjectmodel" fails where the base model's name
  // passes. The name of the persistent class is not a model name, and an empty name matches
  // nothing.
  const Case cases[] = {
      {T_OBJECT_MODEL_NAME, true},
      {T_PROPERTY_OBJECT_MODEL_NAME, true},
      {"tobjectmodel", false},
      {"TPropertyObject", false},
      {T_CONTENT_MODEL_NAME, false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(model->isKindOf(c.name), c.kind) << c.name;
  EXPECT_STREQ(model->getModelName(), "TPropertyObjectModel");
}

TEST_F(ObjectModelTest, CloneCopiesThePropertyObjects) {
  TModelPtr<TPropertyObjectModel> model, property;
  model.Attach(newPropertyModel());
  property.Attach(newPropertyModel());
  property->putInt("count", 7);
  model->putProperty("Counts", property);
  EXPECT_EQ(model->copyInto(nullptr), 0);

  TObjectModel* raw = nullptr;
  // clone hands over a new model with a reference for the caller, which Attach takes below.
  ASSERT_EQ(model->clone(&raw), 0);
  TModelPtr<TObjectModel> copy;
  copy.Attach(raw);
  TModelPtr<TPropertyObjectModel> copied;
  ASSERT_EQ(copy->getPropertyPtr("Counts", &copied), 0);
  EXPECT_NE(copied->getDBObject(), property->getDBObject()) << "a copy, not the same object";
  int count = 0;
  EXPECT_TRUE(copied->getInt("count", count));
  EXPECT_EQ(count, 7);
}

// A transient value that says when it is deleted.
class Watched : public CObject {
 public:
  // The counter belongs to the test and must outlive the object, because the destructor writes to
  // it.
  explicit Watched(int* deleted) : m_deleted(deleted) {}
  ~Watched() override { ++*m_deleted; }

 private:
  int* m_deleted;
};

TEST_F(ObjectModelTest, TransientPropertiesBelongToTheModelAtItsEnd) {
  TPropertyObjectModel* model = newPropertyModel();
  EXPECT_EQ(model->getTransientPropertyNames(), nullptr);
  EXPECT_EQ(model->getTransientProperty("x"), nullptr);
  // The default object is made on the first request and returned again on later ones. It takes a
  // place in the table, so it is counted among the names below.
  TTransientPropertyObject* defaults = model->getDefaultTransientProperty();
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(model->getDefaultTransientProperty(), defaults);

  int deleted = 0;
  auto* replaced = new Watched(&deleted);
  auto* kept = new Watched(&deleted);
  auto* handedBack = new Watched(&deleted);
  model->putTransientProperty("slot", replaced);
  // Overwriting a slot only drops the old pointer, and the caller must still delete that object.
  // The same holds for an object taken out with removeTransientProperty.
  model->putTransientProperty("slot", kept);
  model->putTransientProperty("other", handedBack);
  EXPECT_EQ(deleted, 0) << "a replaced object is not deleted";
  EXPECT_EQ(model->getTransientProperty("slot"), kept);
  EXPECT_EQ(model->removeTransientProperty("other"), handedBack);
  std::unique_ptr<TStringIterator> names(model->getTransientPropertyNames());
  int count = 0;
  while (names->hasMoreElements()) names->nextElement(), ++count;
  EXPECT_EQ(count, 2) << "the default object and the slot";

  // This is the last reference, so the table goes with the model and deletes kept. The other two
  // objects left the table earlier and are deleted by the test, or they would leak.
  model->release();
  EXPECT_EQ(deleted, 1) << "the object still in the table went with the model";
  delete replaced;
  delete handedBack;
}

}  // namespace
