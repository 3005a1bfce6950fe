// Persistent objects in a database: the property map, property-object fields, kind tests, creation failures, liveness, the schema.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Collections/TIterator.h"
#include "Data/DBCreate.h"
#include "Data/TDBObject.h"
#include "Data/TDBPtrArray.h"
#include "Data/TDBStringArray.h"
#include "Data/TPageNumbering.h"
#include "Data/TPropertyObject.h"
#include "tests/Data/DataSession.h"

using namespace vl_vlt;
using tldata::test::DataSession;

namespace {

// Each test gets a new database with one property object in it, the owner, beside which further
// objects are made.
class PersistentObjects : public DataSession {
 protected:
  PersistentObjects() {
    createDatabase("objects.db");
    owner_ = tldata::createInDatabase<TPropertyObject>(db_);
  }
  // Counts what step allocates (positive) or frees (negative) in the database.
  int objectsMadeBy(auto&& step) {
    // Only the net change shows: a step that makes one object and frees another yields 0, just as
    // a step that does nothing.
    const int before = objectCount();
    step();
    return objectCount() - before;
  }
  // The new object goes into the database that holds owner_, so owner_ must still be alive when
  // this is called.
  TPropertyObject* make() { return DB_CREATE_OBJECT_IN_SAME_DB_AS(owner_, TPropertyObject); }
  TPropertyObject* owner_ = nullptr;
};

TEST_F(PersistentObjects, MadeInTheDatabaseOfTheirOwner) {
  EXPECT_EQ(vl_database::of(owner_), db_);
  TPropertyObject* sub = make();
  EXPECT_EQ(vl_database::of(sub), db_);
  // Each property object brings its own hash table, so the two objects give two tables.
  EXPECT_EQ(objectsByType()["TPropertyObject"], 2);
  EXPECT_EQ(objectsByType()["TDBStringToPtrHashTable"], 2);
}

// The whole name is compared with case, for the object's own class and then its bases. A
// TPropertyObject is therefore also a TDBObject, but a plain TDBObject is not a TPropertyObject.
TEST_F(PersistentObjects, KindTestsWalkUpExactly) {
  auto* base = DB_CREATE_OBJECT_IN_SAME_DB_AS(owner_, TDBObject);
  struct Case {
    TDBObject* object;
    const char* name;
    bool kind;
  } cases[] = {
      {owner_, "TPropertyObject", true}, {owner_, "TDBObject", true},  {owner_, "tpropertyobject", false},
      {owner_, "TDBOBJECT", false},      {owner_, "TPropertyObjects", false}, {owner_, "", false},
      {base, "TDBObject", true},         {base, "TPropertyObject", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.object->isKindOf(c.name), c.kind) << c.name;
  EXPECT_STREQ(owner_->getClassName(), "TPropertyObject");
  EXPECT_STREQ(base->getClassName(), "TDBObject");
}

TEST_F(PersistentObjects, PropertyMap) {
  EXPECT_EQ(owner_->getPropertyNames(), nullptr);  // no map yet: no iterator either
  EXPECT_EQ(owner_->getProperty("x"), nullptr);
  // Removing must also be harmless while the owner has no map.
  owner_->removeProperty("x");

  TPropertyObject* first = owner_->createDefaultProperty();
  ASSERT_NE(first, nullptr);
  // A second call finds the existing default property and returns it without allocating.
  EXPECT_EQ(objectsMadeBy([&] { EXPECT_EQ(owner_->createDefaultProperty(), first); }), 0);
  EXPECT_EQ(owner_->getProperty("DEFAULT_PROPERTY"), first);

  TPropertyObject* second = make();
  owner_->putProperty("DEFAULT_PROPERTY", second);  // replaced; the first stays in the database
  EXPECT_EQ(owner_->getProperty("DEFAULT_PROPERTY"), second);
  EXPECT_TRUE(isLiveDBObject(first));
  // The empty name is ignored: nothing is stored, and the names listed below do not include it.
  owner_->putProperty("", first);
  EXPECT_EQ(owner_->getProperty(""), nullptr);

  // The caller owns the iterator, hence the unique_ptr.
  std::unique_ptr<TStringIterator> names(owner_->getPropertyNames());
  ASSERT_TRUE(names && names->hasMoreElements());
  EXPECT_STREQ(names->nextElement(), "DEFAULT_PROPERTY");
  EXPECT_FALSE(names->hasMoreElements());

  owner_->removeProperty("missing");
  owner_->removeProperty("DEFAULT_PROPERTY");
  EXPECT_EQ(owner_->getProperty("DEFAULT_PROPERTY"), nullptr);
  // Removing a property only takes it out of the map; the object itself is not destroyed.
  EXPECT_TRUE(isLiveDBObject(second));

  // Destroying the object releases its map and leaves the property objects alive.
  owner_->putProperty("kept", second);
  // The counts are taken after the last put, so the owner is the only property object missing
  // afterwards.
  const auto before = objectsByType();
  DB_DESTROY_OBJECT(owner_);
  auto after = objectsByType();
  EXPECT_EQ(after["TPropertyObject"], before.at("TPropertyObject") - 1);
  EXPECT_TRUE(isLiveDBObject(second));
  EXPECT_TRUE(isLiveDBObject(first));
  // The pointer now leads to freed storage, so it is cleared.
  owner_ = nullptr;
}

TEST_F(PersistentObjects, TypedFields) {
  owner_->putShort("s", -2);
  owner_->putInt("i", 70000);
  owner_->putLong("l", -9);
  owner_->putFloat("f", 0.5f);
  owner_->putDouble("d", -1e-300);
  // A number other than 0 is stored as true; the value 5 itself is not kept.
  owner_->putBool("b", 5);
  owner_->putString("t", "Ünïcode text");
  short s = 0;
  int i = 0;
  LONG l = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  CString t;
  EXPECT_TRUE(owner_->getShort("s", s) && s == -2);
  EXPECT_TRUE(owner_->getInt("i", i) && i == 70000);
  EXPECT_TRUE(owner_->getLong("l", l) && l == -9);
  EXPECT_TRUE(owner_->getFloat("f", f) && f == 0.5f);
  EXPECT_TRUE(owner_->getDouble("d", d) && d == -1e-300);
  EXPECT_TRUE(owner_->getBool("b", b) && b);
  // Text beyond ASCII comes back unchanged.
  EXPECT_TRUE(owner_->getString("t", t) && t == "Ünïcode text");
  const struct {
    const char* name;
    const char* type;
  } types[] = {{"s", "SHORT"}, {"i", "INT"},  {"l", "LONG"},   {"f", "FLOAT"}, {"d", "DOUBLE"},
               {"b", "BOOL"},  {"t", "STRING"}, {"none", ""}, {"", ""}};
  for (const auto& c : types) EXPECT_STREQ(owner_->getFieldType(c.name), c.type) << c.name;

  // Missing fields, fields of another type and the empty name leave out values alone.
  s = 77;
  EXPECT_FALSE(owner_->getShort("missing", s));
  // Getters do not convert: the field holds an INT, so reading it as a short fails and s keeps its
  // 77.
  EXPECT_FALSE(owner_->getShort("i", s));
  EXPECT_EQ(s, 77);
  EXPECT_EQ(objectsMadeBy([&] { owner_->putInt("", 1); }), 0);
  EXPECT_FALSE(owner_->getInt("", i));
  EXPECT_FALSE(owner_->removeField("", true));
}

TEST_F(PersistentObjects, PutsAllocateOnlyForNewValues) {
  owner_->putLong("Sub_Annotations_Count", 3);
  EXPECT_EQ(objectsMadeBy([&] { owner_->putLong("Sub_Annotations_Count", 3); }), 0);
  EXPECT_EQ(objectsMadeBy([&] { owner_->putLong("Sub_Annotations_Count", 4); }), 0);  // one made, one freed
  owner_->putBool("b", true);
  // 9 and true are the same stored value, so this put counts as no change.
  EXPECT_EQ(objectsMadeBy([&] { owner_->putBool("b", 9); }), 0);
  owner_->putString("t", "same");
  EXPECT_EQ(objectsMadeBy([&] { owner_->putString("t", "same"); }), 0);
  // Counts only the string objects, so that storage for names or numbers does not blur the result.
  auto strings = [&] { return objectsByType()["TDBString"]; };
  // The string of "t" is already in this count. Adding "u" gives one more, turning "u" into a
  // short returns to the count, and removing "t" ends one below it.
  const int before = strings();
  owner_->putString("u", "other");
  EXPECT_EQ(strings(), before + 1);

  // A type change replaces the storage and the type; the old string is released.
  owner_->putShort("u", 1);
  EXPECT_EQ(strings(), before);
  EXPECT_STREQ(owner_->getFieldType("u"), "SHORT");
  CString t;
  EXPECT_FALSE(owner_->getString("u", t));

  // With true as second argument the field's storage is released along with the field.
  EXPECT_TRUE(owner_->removeField("t", true));
  EXPECT_EQ(strings(), before - 1);
  EXPECT_STREQ(owner_->getFieldType("t"), "");
  EXPECT_FALSE(owner_->removeField("t", true));
}

TEST_F(PersistentObjects, NestedPropertyObjects) {
  TPropertyObject* nested = make();
  nested->putString("inner", "kept");
  owner_->putPropertyObject("child", nested);
  EXPECT_STREQ(owner_->getFieldType("child"), "PROPERTY_OBJECT");
  TPropertyObject* found = nullptr;
  ASSERT_TRUE(owner_->getPropertyObject("child", found));
  EXPECT_EQ(found, nested);

  // Replaced and removed without release: the nested objects stay alive with their fields.
  TPropertyObject* other = make();
  owner_->putPropertyObject("child", other);
  EXPECT_TRUE(isLiveDBObject(nested));
  // With false the field goes but the nested object is left alone, for its owner to destroy.
  EXPECT_TRUE(owner_->removeField("child", false));
  EXPECT_TRUE(isLiveDBObject(other));
  CString inner;
  EXPECT_TRUE(nested->getString("inner", inner));
  EXPECT_FALSE(owner_->getPropertyObject("child", found));
  // A failed getPropertyObject sets the pointer to null, unlike the getters for plain values,
  // which leave their argument untouched. Before the call, found still pointed to nested.
  EXPECT_EQ(found, nullptr);
  owner_->putShort("n", 1);
  owner_->putPropertyObject("n", nested);  // a scalar replaced by a nested object: the type follows
  EXPECT_STREQ(owner_->getFieldType("n"), "PROPERTY_OBJECT");
  owner_->putInt("n", 2);  // and back: the nested object is not the field's to release
  EXPECT_TRUE(isLiveDBObject(nested));
}

// The iterator is made while only "a" exists and still delivers "b", so it reads the field table
// as it goes and not a copy of it.
TEST_F(PersistentObjects, FieldNamesSeeChanges) {
  owner_->putInt("a", 1);
  std::unique_ptr<TStringIterator> names(owner_->getFieldNames());
  owner_->putInt("b", 2);
  int seen = 0;
  while (names->hasMoreElements()) {
    const CString name = names->nextElement();
    // The order of the names is not fixed, so either name is accepted and the count shows that
    // both came.
    EXPECT_TRUE(name == "a" || name == "b");
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(PersistentObjects, LiveObjectTest) {
  TPropertyObject* object = make();
  EXPECT_TRUE(isLiveDBObject(object));
  EXPECT_TRUE(isLiveDBObject(owner_));
  EXPECT_FALSE(isLiveDBObject(nullptr));
  static const void* const outsideImage = &outsideImage;  // its first word points into the test program
  // The probe contains its own address: a readable pointer, but not one to a virtual table of the
  // library. The test for liveness must turn it down without following it into trouble.
  EXPECT_FALSE(isLiveDBObject(&outsideImage));
  // The fill is first tried on a plain variable, then below on an object that was really
  // destroyed.
  const uint64_t freedFill = 0xBABABABABABABABAull;
  EXPECT_FALSE(isLiveDBObject(&freedFill));
  DB_DESTROY_OBJECT(object);
  EXPECT_FALSE(isLiveDBObject(object));  // the freed storage carries the fill
}

TEST_F(PersistentObjects, EngineFailureInCreationBecomesTException) {
  // The fixture's transaction allows writing, so it is ended and replaced by a read-only one in
  // which the engine refuses to allocate.
  vl_transaction::commit();
  vl_transaction::begin(vl_transaction::read_only);
  try {
    // The owner has no default property yet, so this call has to allocate. Had one existed, it
    // would have been returned and nothing would fail.
    owner_->createDefaultProperty();
    ADD_FAILURE() << "no exception";
  } catch (TException* e) {
    EXPECT_EQ(e->getFamily(), 2000);
    EXPECT_EQ(e->getCode(), 2000);
    const CString prefix("DB_CREATE_OBJECT_IN_SAME_DB_AS - Error during DB instance creation\n");
    // Only the fixed beginning is compared, because the rest of the text comes from the engine.
    EXPECT_EQ(CString(e->getText()).Left(prefix.GetLength()), prefix);
    EXPECT_GT(e->getText().GetLength(), prefix.GetLength());  // the engine's report follows
    // The exception is thrown as a pointer, so whoever catches it must delete it.
    delete e;
  }
  // The failed creation left no half-made map behind: the owner still answers as one without
  // properties.
  EXPECT_EQ(owner_->getPropertyNames(), nullptr);  // the owner's field kept its value
}

TEST_F(PersistentObjects, SchemaComesAndGoesWithTheLibrary) {
  const char* names[] = {"TDBStringArray", "TDBPtrArray",   "TPageNumbering",
                         "TDBStringToPtrHashTable", "TPropertyObject", "TDBObject",
                         "TDBStringToStringHashTable", "TDBString"};
  for (const char* name : names) EXPECT_NE(vl_typespec::get_typespec(name), nullptr) << name;
  // The transaction and the database are finished before the library stops, since the types that
  // describe the stored objects go away with it.
  vl_transaction::commit();
  db_->close();
  db_ = nullptr;
  TLDataStop();
  for (const char* name : names) EXPECT_EQ(vl_typespec::get_typespec(name), nullptr) << name;
  // Starting again shows that the types can be registered a second time in one process, and leaves
  // the library running for what follows.
  TLDataStart();
  EXPECT_NE(vl_typespec::get_typespec("TDBString"), nullptr);
}

// Written here, read by a second process: other load addresses, so other virtual tables.
TEST_F(PersistentObjects, ReadBackByASecondProcess) {
  // The default property goes through the property map, while count and the nested object are
  // fields, so both kinds of storage are read back.
  owner_->createDefaultProperty()->putString("Identifier", "summary");
  owner_->putInt("count", 42);
  TPropertyObject* nested = make();
  nested->setObjectName("Security Properties");
  nested->putBool("ReadProtected", true);
  owner_->putPropertyObject("Security Properties", nested);
  // A root is how the second process finds an object: it asks by the same name and with the same
  // typespec.
  db_->create_root("owner")->set_value(owner_, tldata::typespecOf<TPropertyObject>());
  auto* names = DB_CREATE_OBJECT_IN_SAME_DB_AS(owner_, TDBStringArray);
  for (const char* name : {"alpha", "beta", "gamma"}) names->add(name);
  db_->create_root("names")->set_value(names, tldata::typespecOf<TDBStringArray>());
  // Both entries point to objects also reachable by other ways, so the reader can check that every
  // route leads to the same address.
  auto* pointers = DB_CREATE_OBJECT_IN_SAME_DB_AS(owner_, TDBPtrArray);
  pointers->add(owner_);
  pointers->add(nested);
  db_->create_root("pointers")->set_value(pointers, tldata::typespecOf<TDBPtrArray>());
  auto* number = DB_CREATE_OBJECT_IN_SAME_DB_AS(owner_, TPageNumbering, 1994, 2);
  db_->create_root("number")->set_value(number, tldata::typespecOf<TPageNumbering>());
  // The objects have to be committed before the close for the second process to find them in the
  // file.
  vl_transaction::commit();
  // The start address is taken while the database is still open and handed over as decimal text,
  // for the reader to compare with its own.
  const std::string start = std::to_string(reinterpret_cast<uintptr_t>(db_->as_start()));
  db_->close();
  db_ = nullptr;
  // The child runs the disabled test by its full name and learns the file and the address from two
  // environment variables. A result of 0 means that it passed.
  EXPECT_EQ(vl_vlt::test::run_child_test("SecondProcess.DISABLED_ReadsTheObjects",
                                         {"TLDATA_DB=" + path_, "TLDATA_START=" + start}),
            0);
}

// Creates no database of its own; its test opens the one the parent process wrote. The test is
// disabled in ordinary runs because it depends on the parent's environment variables.
class SecondProcess : public DataSession {};

// Another database takes the place the file was written at, so every stored pointer is
// moved by the typespecs' layouts.
TEST_F(SecondProcess, DISABLED_ReadsTheObjects) {
  // This must come before the open, so that the address range is taken when the written file is
  // mapped.
  vl_database* squatter = vl_database::create(vl_vlt::test::temp_path("squatter.db").c_str(), 0600, 1, 0);
  db_ = vl_database::open(std::getenv("TLDATA_DB"), 1, 0, 0);
  vl_transaction::begin(vl_transaction::read_only);
  auto root = [&](const char* name, vl_typespec* ts) { return db_->find_root(name)->get_value(ts); };
  // Held as the base type until isKindOf has confirmed the class; only then is it cast to a
  // property object.
  auto* owner = static_cast<TDBObject*>(root("owner", tldata::typespecOf<TPropertyObject>()));
  // At the same address no pointer would have to move and the test would prove nothing, so it
  // stops here.
  ASSERT_NE(std::to_string(reinterpret_cast<uintptr_t>(db_->as_start())), std::getenv("TLDATA_START"));
  // Liveness rests on the virtual table, so this shows that the stored objects carry tables valid
  // in this process.
  EXPECT_TRUE(isLiveDBObject(owner));
  EXPECT_STREQ(owner->getClassName(), "TPropertyObject");
  ASSERT_TRUE(owner->isKindOf("TPropertyObject"));
  auto* record = static_cast<TPropertyObject*>(owner);
  CString text;
  EXPECT_TRUE(record->getProperty("DEFAULT_PROPERTY")->getString("Identifier", text));
  EXPECT_STREQ(text, "summary");
  int count = 0;
  EXPECT_TRUE(record->getInt("count", count) && count == 42);
  TPropertyObject* nested = nullptr;
  ASSERT_TRUE(record->getPropertyObject("Security Properties", nested));
  EXPECT_STREQ(nested->getObjectName(), "Security Properties");
  bool readProtected = false;
  EXPECT_TRUE(nested->getBool("ReadProtected", readProtected) && readProtected);

  auto* names = static_cast<TDBStringArray*>(root("names", tldata::typespecOf<TDBStringArray>()));
  std::unique_ptr<TDBStringArrayIterator> it(names->createIterator());
  // Each name is followed by a blank, which is why the expected text ends with one.
  CString joined;
  while (it->hasMoreElements()) joined += it->nextElement() + " ";
  EXPECT_STREQ(joined, "alpha beta gamma ");
  auto* pointers = static_cast<TDBPtrArray*>(root("pointers", tldata::typespecOf<TDBPtrArray>()));
  // The array's entry and the root were stored apart, yet must lead to the same object after both
  // were moved.
  EXPECT_EQ(pointers->getFirst(), owner);
  EXPECT_EQ(pointers->getLast(), nested);
  auto* number = static_cast<TPageNumbering*>(root("number", tldata::typespecOf<TPageNumbering>()));
  EXPECT_STREQ(number->toString(), "MCMXCIV");

  // Every stored object's type is one the library registers.
  for (const auto& [name, n] : objectsByType())
    EXPECT_NE(vl_typespec::get_typespec(name.c_str()), nullptr) << name;
  vl_transaction::commit();
  db_->close();
  db_ = nullptr;
  squatter->close();
}

}  // namespace
