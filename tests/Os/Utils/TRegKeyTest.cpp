// The registry key wrapper: ownership of the handle, typed reads, tree deletion and prefix renaming.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "Os/Utils/TRegKey.h"

namespace {

// The tests keep their data below this one key, so removing it cleans up everything they wrote.
const char kRoot[] = "Software\\TomeloTest";

// Each test starts with a newly created key and removes it afterwards. RecurseDeleteKey deletes a
// named subkey of the key it is called on, so the teardown closes `root` and works from its parent
// "Software".
class TRegKeyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(root.Create(HKEY_CURRENT_USER, kRoot), ERROR_SUCCESS); }
  void TearDown() override {
    root.Close();
    TRegKey software;
    software.Open(HKEY_CURRENT_USER, "Software");
    software.RecurseDeleteKey("TomeloTest");
  }
  TRegKey root;
};

// A failed Open must not close or replace the handle held before, so the old one is still there to
// compare. Close may be called again on an object that holds nothing and still reports success.
TEST_F(TRegKeyTest, FailedOpenKeepsTheKeyHeld) {
  TRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kRoot), ERROR_SUCCESS);
  HKEY held = key;
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\NoSuchKeyAnywhere"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ((HKEY)key, held);
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
}

TEST_F(TRegKeyTest, TypedReads) {
  // SetValue takes the data first and the name second; the name here is "text".
  root.SetValue("abc", "text");
  DWORD number = 0;
  // The read into a DWORD does not insist on a number value: any data that fits is copied as raw
  // bytes. "abc" with its terminating zero fills the four bytes exactly.
  ASSERT_EQ(root.QueryValue(number, "text"), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(&number, "abc", 4), 0);  // three characters and the zero

  root.SetValue(DWORD(77), "n");
  ASSERT_EQ(root.QueryValue(number, "n"), ERROR_SUCCESS);
  EXPECT_EQ(number, 77u);

  CString text;
  ASSERT_EQ(root.QueryValue(text, "text"), ERROR_SUCCESS);
  EXPECT_STREQ((LPCSTR)text, "abc");
}

// `type` works as a request here: passing REG_EXPAND_SZ asks for the %name% parts to be replaced.
// Only the default value honours it; a named value comes back as written.
TEST_F(TRegKeyTest, OnlyTheDefaultValueAskedAsExpandableIsExpanded) {
  setenv("TOMELO_REGTEST", "expanded", 1);
  root.SetDefaultValue(CString("x%TOMELO_REGTEST%y"));
  root.SetValue("x%TOMELO_REGTEST%y", "named");
  CString text;
  DWORD type = REG_EXPAND_SZ;
  ASSERT_EQ(root.QueryDefaultValue(text, &type), ERROR_SUCCESS);
  EXPECT_STREQ((LPCSTR)text, "xexpandedy");
  // Set again because the first call received a pointer to it and may have changed it.
  type = REG_EXPAND_SZ;
  ASSERT_EQ(root.QueryValue(text, "named", &type), ERROR_SUCCESS);
  EXPECT_STREQ((LPCSTR)text, "x%TOMELO_REGTEST%y");
}

// Indexes start at 0, so with two values index 1 is the last and index 2 is the first past the
// end. Loops over the values rely on that failure to stop.
TEST_F(TRegKeyTest, EnumerationEndsWithNoMoreItems) {
  root.SetValue("1", "a");
  root.SetValue("2", "b");
  CString name, data;
  ASSERT_EQ(root.EnumValue(1, name, data), ERROR_SUCCESS);
  EXPECT_STREQ((LPCSTR)name, "b");
  EXPECT_STREQ((LPCSTR)data, "2");
  EXPECT_EQ(root.EnumValue(2, name, data), ERROR_NO_MORE_ITEMS);
}

// SetKeyValue creates the missing keys along its path, so "a" gets two subkeys, one of them nested
// deeper. The system does not delete a key that still has subkeys, so the tree has to be taken
// apart from the bottom.
TEST_F(TRegKeyTest, RecurseDeleteKeyRemovesTheTree) {
  root.SetKeyValue("a\\b\\c", "deep");
  root.SetKeyValue("a\\d", "side");
  EXPECT_EQ(root.RecurseDeleteKey("missing"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(root.RecurseDeleteKey("a"), ERROR_SUCCESS);
  TRegKey gone;
  EXPECT_EQ(gone.Open(root, "a"), ERROR_FILE_NOT_FOUND);
}

// A value changes in one place only: if its data starts with the old prefix the data is rewritten
// and the name left alone, otherwise the name is tried. So Ax = "Ay" becomes Ax = "By", keeping
// its name, and Az = "q" becomes Bz = "q". Subkeys are treated too: "Aw" below "sub" becomes "Bw".
TEST_F(TRegKeyTest, TreeReplaceTestsTheDataBeforeTheName) {
  root.SetValue("Ay", "Ax");
  root.SetValue("q", "Az");
  root.SetKeyValue("sub", "Aw", "v");
  ASSERT_EQ(root.TreeReplace(CString("A"), CString("B")), 0);
  std::map<std::string, std::string> values;
  CString name, data;
  // Collected into a map because renaming may change the order in which the values are enumerated.
  for (DWORD i = 0; root.EnumValue(i, name, data) == ERROR_SUCCESS; ++i) values[(LPCSTR)name] = (LPCSTR)data;
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"Ax", "By"}, {"Bz", "q"}}));
  TRegKey sub;
  ASSERT_EQ(sub.Open(root, "sub"), ERROR_SUCCESS);
  ASSERT_EQ(sub.QueryValue(data, "v"), ERROR_SUCCESS);
  EXPECT_STREQ((LPCSTR)data, "Bw");
}

}  // namespace
