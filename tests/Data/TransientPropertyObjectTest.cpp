// The transient property object: typed fields, replacement and release of their storage, nested objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Collections/TIterator.h"
#include "Data/TTransientPropertyObject.h"
#include "Engine/process_support.h"
#include "Engine/vaultine.h"

using vl_vlt::vaultine;

namespace {

// Counts the blocks the engine frees to the heap, so tests see which storage was released.
int gFrees = 0;
void countingFree(void* block) {
  ++gFrees;
  std::free(block);
}

class TransientProperties : public ::testing::Test {
 protected:
  TransientProperties() {
    vltcorepr_start();
    vaultine::initialize();
    vaultine::set_transient_delete_function(countingFree);
  }
  ~TransientProperties() override {
    vaultine::set_transient_delete_function(nullptr);
    vltcorepr_stop();
  }
  int freesDuring(auto&& step) {
    const int before = gFrees;
    step();
    return gFrees - before;
  }
  TTransientPropertyObject bag;
};

TEST_F(TransientProperties, ScalarsAndTexts) {
  bag.putShort("s", -7);
  bag.putInt("i", 1 << 30);
  bag.putLong("l", -5);
  bag.putFloat("f", 2.5f);
  bag.putDouble("d", 1e300);
  bag.putBool("b", 5);
  bag.putString("t", "text");
  short s = 0;
  int i = 0;
  LONG l = 0;
  float f = 0;
  double d = 0;
  bool b = false;
  CString t;
  EXPECT_TRUE(bag.getShort("s", s) && s == -7);
  EXPECT_TRUE(bag.getInt("i", i) && i == 1 << 30);
  EXPECT_TRUE(bag.getLong("l", l) && l == -5);
  EXPECT_TRUE(bag.getFloat("f", f) && f == 2.5f);
  EXPECT_TRUE(bag.getDouble("d", d) && d == 1e300);
  EXPECT_TRUE(bag.getBool("b", b) && b);
  EXPECT_TRUE(bag.getString("t", t) && t == "text");
  EXPECT_STREQ(bag.getFieldType("b"), "BOOL");
  EXPECT_STREQ(bag.getFieldType("none"), "");

  double untouched = 4;
  EXPECT_FALSE(bag.getDouble("never", untouched));
  EXPECT_EQ(untouched, 4);
  // A field read as another type answers false rather than reading past its storage.
  EXPECT_FALSE(bag.getDouble("s", untouched));
  EXPECT_EQ(untouched, 4);
}

TEST_F(TransientProperties, SameValueKeepsItsStorage) {
  bag.putInt("a", 3);
  EXPECT_EQ(freesDuring([&] { bag.putInt("a", 3); }), 0);
  EXPECT_EQ(freesDuring([&] { bag.putInt("a", 4); }), 1);
  bag.putString("t", "x");
  EXPECT_EQ(freesDuring([&] { bag.putString("t", "x"); }), 0);
  EXPECT_EQ(freesDuring([&] { bag.putString("t", "X"); }), 1);
  bag.putBool("b", true);
  EXPECT_EQ(freesDuring([&] { bag.putBool("b", 7); }), 0);
}

TEST_F(TransientProperties, TypeChangeReplacesValueAndType) {
  bag.putShort("a", 1);
  bag.putString("a", "one");
  EXPECT_STREQ(bag.getFieldType("a"), "STRING");
  short s = 9;
  EXPECT_FALSE(bag.getShort("a", s));
  CString t;
  EXPECT_TRUE(bag.getString("a", t));
  EXPECT_STREQ(t, "one");
  EXPECT_TRUE(bag.removeField("a"));
  EXPECT_FALSE(bag.removeField("a"));
  EXPECT_STREQ(bag.getFieldType("a"), "");
}

TEST_F(TransientProperties, NestedObjectsBelongToTheirParent) {
  auto* nested = new TTransientPropertyObject;
  nested->setObjectName("x");
  nested->putString("inner", "value");
  bag.putPropertyObject("y", nested);
  EXPECT_STREQ(nested->getObjectName(), "y");
  EXPECT_STREQ(bag.getFieldType("y"), "PROPERTY_OBJECT");

  // Stored again under its own name: it stays stored and alive.
  bag.putPropertyObject(nested);
  TTransientPropertyObject* found = nullptr;
  ASSERT_TRUE(bag.getPropertyObject("y", found));
  EXPECT_EQ(found, nested);
  CString inner;
  EXPECT_TRUE(found->getString("inner", inner));

  // Removing it frees the object, its text field and its tables.
  EXPECT_GE(freesDuring([&] { EXPECT_TRUE(bag.removeField("y")); }), 3);
  EXPECT_FALSE(bag.getPropertyObject("y", found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(TransientProperties, FieldNamesAndDestruction) {
  auto owner = std::make_unique<TTransientPropertyObject>();
  owner->putInt("one", 1);
  owner->putString("two", "2");
  owner->putPropertyObject("three", new TTransientPropertyObject);
  std::unique_ptr<TStringIterator> names(owner->getFieldNames());
  int count = 0;
  while (names->hasMoreElements()) {
    EXPECT_FALSE(owner->getFieldType(names->nextElement()).IsEmpty());
    ++count;
  }
  EXPECT_EQ(count, 3);
  // Every value, the nested object and the owner itself end in the engine's free.
  EXPECT_GE(freesDuring([&] { owner.reset(); }), 5);
}

}  // namespace
