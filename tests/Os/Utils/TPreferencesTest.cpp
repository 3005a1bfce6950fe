// Preference sections, the program-wide cache in front of the registry, and variant access.
#include <gtest/gtest.h>

#include <cstring>

#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Com/Bstr.h"
#include "Platform/Mfc/WinApp.h"

namespace {

const char kSection[] = "Interface\\Language";
// The same section as a full path below HKEY_CURRENT_USER: "Software", the registry key name, the
// application name, then the section. The tests open it directly to look past the cache, so it
// must agree with what the fixture's constructor sets up.
const char kSectionPath[] = "Software\\Tomelo\\Tomelo\\Interface\\Language";

// `prefs` is constructed before the constructor body calls SetRegistryKey, so a section object may
// exist before the key name is known. The destructor purges the program-wide cache while `app` is
// still alive, which keeps values from leaking into the next test.
class TPreferencesTest : public testing::Test {
 protected:
  TPreferencesTest() : app("Tomelo") { app.SetRegistryKey("Tomelo"); }
  ~TPreferencesTest() override { TPreferences::Purge(); }

  // What the registry itself holds, bypassing the cache.
  DWORD registryType(LPCSTR name) {
    // REG_NONE stands for a missing section as well as a missing value: if the query fails, `type`
    // keeps its initial value.
    TRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSectionPath, KEY_READ) != ERROR_SUCCESS) return REG_NONE;
    DWORD type = REG_NONE;
    RegQueryValueEx(key, name, nullptr, &type, nullptr, nullptr);
    return type;
  }

  CWinApp app;
  TPreferences prefs{kSection};
};

// The calls answer 0 for success and 1 for failure. On a missing value the cached read sets the
// output to 0, whereas the direct read leaves it as it was. After SetInt the cached read keeps
// answering 0x40C although the registry now holds 1, and only the direct read sees the change.
TEST_F(TPreferencesTest, AbsentIntegerIsNotCachedAndAWriteIsServedFromTheCache) {
  int value = 5;
  EXPECT_EQ(prefs.GetInt("LangId", value), 1);
  EXPECT_EQ(value, 0);
  value = 5;
  EXPECT_EQ(prefs.GetInt("LangId", value, false), 1);
  EXPECT_EQ(value, 5) << "a direct read leaves the output alone";
  EXPECT_EQ(prefs.SetInt("LangId", 0x40C), 0);
  TRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSectionPath), ERROR_SUCCESS);
  key.SetValue(DWORD(1), "LangId");  // changed behind the cache's back
  EXPECT_EQ(prefs.GetInt("LangId", value), 0);
  EXPECT_EQ(value, 0x40C);
  EXPECT_EQ(prefs.GetInt("LangId", value, false), 0);
  EXPECT_EQ(value, 1);
}

// The cache tells names apart by case and keeps integers and texts separately, while the registry
// has one value per name and ignores case. So the integer 3 survives in the cache after the text
// has replaced it in the registry, and "COUNT" misses the cache and finds the text there.
TEST_F(TPreferencesTest, CacheKeysKeepTheirCaseAndKinds) {
  prefs.SetInt("Count", 3);
  prefs.SetString("Count", CString("text"));  // written as text; the cache keeps its integer
  EXPECT_EQ(registryType("Count"), DWORD(REG_SZ));
  int number = 0;
  EXPECT_EQ(prefs.GetInt("Count", number), 0);
  EXPECT_EQ(number, 3);
  CString text;
  EXPECT_EQ(prefs.GetString("COUNT", text), 0) << "another cache entry, the same registry value";
  EXPECT_STREQ((LPCSTR)text, "text");
}

TEST_F(TPreferencesTest, BinaryValuesAreCopiedForTheCaller) {
  // The zero in the middle shows that the length counts, not a terminator.
  const BYTE data[] = {1, 2, 0, 4};
  EXPECT_EQ(prefs.SetBinary("Blob", data, sizeof data), 0);
  for (bool cached : {true, false}) {
    BYTE* out = nullptr;
    UINT length = 0;
    ASSERT_EQ(prefs.GetBinary("Blob", &out, &length, cached), 0);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(out, data, 4), 0);
    // The caller owns the returned array, whether it was answered from the cache or from the
    // registry.
    delete[] out;
  }
  // Both outputs start with values that cannot be right, so the checks prove that a failed read
  // resets them to null and 0.
  BYTE* none = reinterpret_cast<BYTE*>(1);
  UINT length = 9;
  EXPECT_EQ(prefs.GetBinary("Missing", &none, &length), 1);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST_F(TPreferencesTest, VariantAccess) {
  VARIANT v;
  VariantInit(&v);
  // The integer written first gives "Flag" a value to replace. VARIANT_TRUE is -1, but the stored
  // number is 1.
  prefs.SetInt("Flag", 0);
  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  EXPECT_EQ(prefs.Set("Flag", &v), 0);
  int flag = 0;
  EXPECT_EQ(prefs.GetInt("Flag", flag, false), 0);
  EXPECT_EQ(flag, 1);

  VariantClear(&v);
  v.vt = VT_R8;
  v.dblVal = 2.5;
  // The double is refused with 1 and no value is created under the new name.
  EXPECT_EQ(prefs.Set("Fresh", &v), 1);
  EXPECT_EQ(registryType("Fresh"), DWORD(REG_NONE));

  VariantClear(&v);
  v.vt = VT_BSTR;
  // The variant owns this string, and the VariantClear after Set frees it. The text has a letter
  // outside ASCII to test the conversion in both directions.
  v.bstrVal = SysAllocString(u"Français");
  EXPECT_EQ(prefs.Set("Name", &v), 0);
  VariantClear(&v);
  // Get chooses the variant type from the stored value: text comes back as VT_BSTR, a number as
  // VT_I4, even one that was set from a VT_BOOL.
  EXPECT_EQ(prefs.Get("Name", &v), 0);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"Français");
  VariantClear(&v);
  EXPECT_EQ(prefs.Get("Flag", &v), 0);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 1);
}

// SectionExist(false) only asks, while SectionExist(true) creates the section if it is missing,
// hence the answers 0, 1, 1. Remove reports whether a value was really removed.
TEST_F(TPreferencesTest, SectionsAndRemoval) {
  TPreferences other("Settings\\Nowhere");
  EXPECT_EQ(other.SectionExist(false), 0);
  EXPECT_EQ(other.SectionExist(true), 1);
  EXPECT_EQ(other.SectionExist(false), 1);
  EXPECT_FALSE(prefs.Remove("NeverThere"));
  EXPECT_EQ(prefs.SectionExist(false), 1) << "the removal created the section";
  prefs.SetString("Gone", CString("x"));
  EXPECT_TRUE(prefs.Remove("Gone"));
  // The text is filled beforehand to show that a failed cached read empties it.
  CString text("kept");
  EXPECT_EQ(prefs.GetString("Gone", text), 1);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(TPreferencesTest, ExpandableTextIsReadUnexpanded) {
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSectionPath), ERROR_SUCCESS);
  const char raw[] = "%HOME%/x";
  // Written with the system call because SetString stores plain REG_SZ. sizeof counts the
  // terminating zero, which belongs to the data of a text value.
  RegSetValueEx(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(raw), sizeof raw);
  CString text;
  EXPECT_EQ(prefs.GetString("Path", text), 0);
  EXPECT_STREQ((LPCSTR)text, raw);
}

// Uses TEST without the fixture so that it makes no application object. Failure is 1 for the value
// calls but 0 for SectionExist, where 0 means there is no section. Purge must also cope with the
// missing application.
TEST(TPreferencesWithoutApp, EverythingFails) {
  TPreferences prefs("Settings");
  int value = 3;
  EXPECT_EQ(prefs.GetInt("x", value), 1);
  EXPECT_EQ(prefs.SetInt("x", 1), 1);
  EXPECT_EQ(prefs.SectionExist(true), 0);
  TPreferences::Purge();
}

}  // namespace
