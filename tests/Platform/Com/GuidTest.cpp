// GUID texts, constants and new GUIDs; COM start and stop per thread.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "Platform/Com/Ole.h"

namespace {

// Checks how GUIDs are written, parsed and created, and how starting COM is counted. The sample
// GUID, built once from text and once from fields, is the reference for the text tests. The
// ComInit tests expect a thread without COM and leave it that way for the next one.
TOMELO_GUID(kSample, "7E00A400-CA0B-11D1-829E-0060979B3BF2");
DEFINE_GUID(kSampleByFields, 0x7E00A400, 0xCA0B, 0x11D1, 0x82, 0x9E, 0x00, 0x60, 0x97, 0x9B, 0x3B, 0xF2);
// Holds only if both macros give compile-time constants.
static_assert(kSample == kSampleByFields);

// Widens each char by itself, which is right for ASCII text only.
std::u16string ole(const char* s) { return std::u16string(s, s + strlen(s)); }

}  // namespace

TEST(Guid, TextRoundTripsInRegistryForm) {
  OLECHAR buf[39];
  // 38 characters and the terminator make 39; one place fewer gives 0.
  ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{7E00A400-CA0B-11D1-829E-0060979B3BF2}");
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
  CLSID back;
  EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, kSample);
  // StringFromCLSID allocates the text with the task allocator.
  CoTaskMemFree(text);

  EXPECT_EQ(tomelo::com::guidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(tomelo::com::guidFromString("{7e00a400-ca0b-11d1-829e-0060979b3bf2}"), kSample);
}

TEST(Guid, MalformedTextsAreRefused) {
  // Each text breaks one rule: nothing at all, no braces, a digit short, a trailing character, a
  // wrong separator, a digit that is not hexadecimal. Both functions refuse it, but with different
  // codes.
  for (const char* bad : {"", "7E00A400-CA0B-11D1-829E-0060979B3BF2", "{7E00A400-CA0B-11D1-829E-0060979B3BF}",
                          "{7E00A400-CA0B-11D1-829E-0060979B3BF2}x", "{7E00A400+CA0B-11D1-829E-0060979B3BF2}",
                          "{7E00A400-CA0B-11D1-829E-0060979B3BG2}"}) {
    GUID g;
    EXPECT_EQ(IIDFromString(ole(bad).c_str(), &g), E_INVALIDARG) << bad;
    EXPECT_EQ(CLSIDFromString(ole(bad).c_str(), &g), CO_E_CLASSSTRING) << bad;
  }
  // Starts as the sample, so CLSID_NULL below must have been written.
  GUID g = kSample;
  EXPECT_EQ(CLSIDFromString(nullptr, &g), S_OK);
  EXPECT_EQ(g, CLSID_NULL);
}

TEST(Guid, NewGuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The top four bits of Data3 hold the version.
    EXPECT_EQ(g.Data3 >> 12, 4);
    // The top two bits are 10, the standard variant, so the byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    seen.insert(tomelo::com::guidToString(g));
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Guid, UuidofNamesTheInterfaceIdentifier) {
  EXPECT_EQ(__uuidof(IUnknown), IID_IUnknown);
  EXPECT_EQ(__uuidof(IStream), tomelo::com::makeGuid("0000000C-0000-0000-C000-000000000046"));
}

TEST(ComInit, IsCountedPerThread) {
  EXPECT_FALSE(tomelo::com::comUsableOnThisThread());
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE still counts as a start and needs its own CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // A refused change of model does not count, so two stops are enough below.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  bool other = true;
  std::thread([&] { other = tomelo::com::comUsableOnThisThread(); }).join();
  EXPECT_FALSE(other);
  CoUninitialize();
  EXPECT_TRUE(tomelo::com::comUsableOnThisThread());
  CoUninitialize();
  EXPECT_FALSE(tomelo::com::comUsableOnThisThread());
  CoUninitialize();  // one too many does no harm
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(ComInit, MultiThreadedModelIsSharedByEveryThread) {
  std::thread holder;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  bool other = false;
  std::thread([&] { other = tomelo::com::comUsableOnThisThread(); }).join();
  EXPECT_TRUE(other);
  CoUninitialize();
  // The new thread never starts COM itself; it could use it above only while this thread kept the
  // multithreaded apartment alive.
  std::thread([&] { other = tomelo::com::comUsableOnThisThread(); }).join();
  EXPECT_FALSE(other);
}
