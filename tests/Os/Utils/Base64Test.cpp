// Base64 with its mandatory final "=", whitespace skipping and line breaks of the text form.
#include <gtest/gtest.h>

#include <string>

#include "Os/Utils/CBase64Coding.h"

namespace {

// Byte arrays are not copyable: fill one in place.
const CByteArray& bytesOf(const std::string& s, CByteArray&& a = CByteArray()) {
  // The default array is a temporary that lives until the end of the full expression containing
  // the call. The returned reference may therefore be used as an argument, as the tests do, but
  // must not be kept in a variable.
  a.SetSize(static_cast<int>(s.size()));
  for (size_t i = 0; i < s.size(); ++i) a[static_cast<int>(i)] = static_cast<BYTE>(s[i]);
  return a;
}

std::string textOf(const CByteArray& a) {
  return std::string(reinterpret_cast<const char*>(a.GetData()), static_cast<size_t>(a.GetSize()));
}

TEST(Base64, EncodeAlwaysEndsWithOneMoreEquals) {
  // Input that fills whole groups of three gets a "=" that ordinary Base64 would not have, even
  // when it is empty. For "ab" and "a" the result equals the usual padding.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {{"", "="}, {"abc", "YWJj="}, {"ab", "YWI="}, {"a", "YQ=="}};
  CBase64Coding coder;
  for (const Case& c : cases) {
    CByteArray out;
    coder.Encode(bytesOf(c.in), out);
    EXPECT_EQ(textOf(out), c.out) << c.in;
  }
  CString text;
  coder.Encode(CString("abc"), text);  // the terminating zero is coded too
  EXPECT_STREQ((LPCSTR)text, "YWJjAA==");
}

TEST(Base64, TextFormBreaksTheLineAfter72Characters) {
  CBase64Coding coder;
  CString text;
  // 54 bytes are 18 groups of three, which give 72 characters. The line break and the final "="
  // bring the length to 75.
  coder.Encode(bytesOf(std::string(54, 'x')), text);
  ASSERT_EQ(text.GetLength(), 75);
  EXPECT_EQ(std::string((LPCSTR)text).substr(72), "\r\n=");
}

TEST(Base64, DecodeNeedsTheFinalEqualsAndSkipsWhitespace) {
  // A result of 0 does not mean empty output: "YWJj" without its "=" fails but still delivers
  // "abc".
  struct Case {
    std::string in;
    int result;
    std::string out;
  } cases[] = {
      {"YWJj=", 1, "abc"}, {"YWJj", 0, "abc"}, {"YW Jj\r\n=", 1, "abc"}, {"YW*j=", 0, ""},
      {"YQ==", 1, "a"},    {"YWI==", 1, "ab"}, {"=", 1, ""},            {"YW", 0, ""},
  };
  CBase64Coding coder;
  for (const Case& c : cases) {
    CByteArray out;
    EXPECT_EQ(coder.Decode(bytesOf(c.in), out), c.result) << c.in;
    EXPECT_EQ(textOf(out), c.out) << c.in;
  }
}

TEST(Base64, TextRoundTripAndFailureLeavesTheOutput) {
  CBase64Coding coder;
  CString encoded, decoded("kept");
  coder.Encode(CString("Sommaire du livre"), encoded);
  ASSERT_TRUE(coder.Decode(encoded, decoded));
  EXPECT_STREQ((LPCSTR)decoded, "Sommaire du livre");
  decoded = "kept";
  // The text form differs from the byte form here, because a failed decode leaves the caller's
  // string alone.
  EXPECT_FALSE(coder.Decode(CString("YWJj"), decoded));
  EXPECT_STREQ((LPCSTR)decoded, "kept");
}

}  // namespace
