// TExportBuffer: growth in steps of 256 bytes, indentation, the number forms in any locale, Base64, flushing and running out of memory.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "Data/Exchange/Export/TExportBuffer.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"
#include "tests/Data/Exchange/ExchangeSession.h"
#include "tests/support/TestHome.h"

namespace {

// Checks a text buffer that grows in fixed steps, writes itself to a file and throws when memory
// runs out. The growth test counts the closing zero: 255 characters still fit in 256 bytes, one
// more needs 257 and gives 512, and 1256 characters need 1257 and give 1280. The table of append
// calls runs through expectForms in the default locale and again in a German one, so both must
// give the same text. The last test swaps the buffer's static allocator, which its fixture puts
// back.
TEST(ExportBuffer, GrowsBy256ByteStepsOnlyWhenTheTextAndItsZeroNoLongerFit) {
  TExportBuffer buffer;
  EXPECT_EQ(buffer.getText(), "");
  EXPECT_FALSE(buffer.hasText());
  EXPECT_EQ(buffer.getCapacity(), 256);
  buffer.append(CString('a', 255), 0);
  EXPECT_EQ(buffer.getCapacity(), 256);
  buffer.append("b", 0);
  EXPECT_EQ(buffer.getCapacity(), 512);
  buffer.append(CString('c', 1000), 0);
  EXPECT_EQ(buffer.getCapacity(), 1280);
  EXPECT_EQ(buffer.getText().GetLength(), 1256);
  buffer.reset();
  EXPECT_EQ(buffer.getCapacity(), 256);
  EXPECT_EQ(buffer.getText(), "");
  EXPECT_FALSE(buffer.hasText());
}

struct Appended {
  const char* what;
  void (*append)(TExportBuffer&);
  const char* text;
};

// A level of indentation is four blanks. Base64 takes in the closing zero of the text, so an empty
// text is encoded as one zero byte, and Ann as four bytes, which need two groups.
const Appended kForms[] = {
    {"level 2", [](TExportBuffer& b) { b.append("x", 2); }, "        x"},
    {"level 0", [](TExportBuffer& b) { b.append("x", 0); }, "x"},
    {"a line", [](TExportBuffer& b) { b.appendLine("x", 1); }, "    x\r\n"},
    {"true", [](TExportBuffer& b) { b.appendBool(true, 0); }, "1"},
    {"false", [](TExportBuffer& b) { b.appendBoolLine(false, 0); }, "0\r\n"},
    {"one half", [](TExportBuffer& b) { b.appendFloat(0.5f, 0); }, "0.500000"},
    {"a double", [](TExportBuffer& b) { b.appendDoubleLine(-2.25, 1); }, "    -2.250000\r\n"},
    {"a huge double", [](TExportBuffer& b) { b.appendDouble(1e300, 0); }, nullptr},
    {"-1", [](TExportBuffer& b) { b.appendShort(-1, 0); }, "-1"},
    {"an int", [](TExportBuffer& b) { b.appendIntLine(123456, 0); }, "123456\r\n"},
    {"a long", [](TExportBuffer& b) { b.appendLong(-7, 0); }, "-7"},
    {"empty Base64", [](TExportBuffer& b) { b.appendBase64(""); }, "AA=="},
    {"Base64", [](TExportBuffer& b) { b.appendBase64("Ann"); }, "QW5uAA=="},
};

void expectForms() {
  for (const Appended& form : kForms) {
    TExportBuffer buffer;
    form.append(buffer);
    // Without an expected text only the length is compared: 1e300 has 301 digits before the point,
    // then come the point and six decimals, 308 characters in all.
    if (form.text) EXPECT_EQ(std::string(buffer.getText()), form.text) << form.what;
    else EXPECT_EQ(std::string(buffer.getText()).size(), 301u + 7u) << form.what << ": every digit is kept";
  }
}

TEST(ExportBuffer, IndentationNumbersAndBase64) { expectForms(); }

TEST(ExportBuffer, NumbersKeepTheirPointUnderAGermanLocale) {
  const std::string dir = std::string(getenv("TMPDIR")) + "/locales";
  const std::string command = "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.utf8' >/dev/null 2>&1";
  if (system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  setenv("LOCPATH", dir.c_str(), 1);
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the built locale does not load";
  expectForms();
  // The locale belongs to the whole process, so later tests need the C locale back.
  setlocale(LC_ALL, "C");
}

TEST(ExportBuffer, FlushWritesTheTextWithoutItsZero) {
  const std::string path = tomelo::test::makeTempDir("flush") + "/bag.pl";
  {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    TExportBuffer buffer;
    buffer.flush(&file, false);
    buffer.appendLine("<PL_OBJECT ID=\"1\">", 0);
    // With true the buffer is empty after the write; with false, as below, the text stays in it.
    buffer.flush(&file, true);
    EXPECT_EQ(buffer.getText(), "");
    buffer.append("tail", 0);
    buffer.flush(&file, false);
    EXPECT_EQ(buffer.getText(), "tail");
  }
  EXPECT_EQ(tlshare::test::readAll(path), "<PL_OBJECT ID=\"1\">\r\ntail");
}

class ExportBufferMemory : public tlshare::test::ExchangeSession {
 protected:
  // The allocator is static and would go on failing for later tests, so it is restored here even
  // when the test breaks off.
  ~ExportBufferMemory() override { TExportBuffer::s_reallocate = &std::realloc; }
};

TEST_F(ExportBufferMemory, AFailedGrowthIsTracedThrowsAndKeepsTheText) {
  TExportBuffer buffer;
  buffer.append("kept", 0);
  TExportBuffer::s_reallocate = [](void*, size_t) -> void* { return nullptr; };
  bool thrown = false;
  try {
    // Four characters, four blanks of indentation, 300 more and the zero make 309 bytes, hence the
    // 512 in the trace. The failure must leave not even the indentation behind.
    buffer.append(CString('x', 300), 1);
  } catch (CMemoryException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(buffer.getText(), "kept");
  EXPECT_EQ(buffer.getCapacity(), 256);
  EXPECT_NE(traced().find("The Export buffer couldn't be reallocated at the size : [512] bytes"), std::string::npos)
      << traced();
}

}  // namespace
