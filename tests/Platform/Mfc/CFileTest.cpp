// CFile and CStdioFile: open flags, sharing, text translation on disk, errors; CFileFind enumeration.
#include "Platform/Mfc/CFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// TMPDIR must be set in the environment of the test run, as a std::string cannot be built from a
// null pointer.
std::string TempPath(const char* name) { return std::string(getenv("TMPDIR")) + "/" + name; }

std::string Slurp(const std::string& path) {
  // Binary mode keeps the carriage returns visible, so a test compares the exact bytes on disk.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Any earlier content is replaced, and the stream closes on return, so the file can be opened
// again at once.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(CStdioFile, TextModeStoresCrLfAndReadsItBack) {
  const std::string path = TempPath("log.txt");
  {
    // The inner block closes the file, so that all its bytes are on disk before they are read back
    // below.
    CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.WriteString("first\nsecond\n");
    const char raw = '\n';
    // A raw Write in text mode is translated just as WriteString is: this one byte becomes CR LF.
    f.Write(&raw, 1);
    f.WriteString("last");
    // On disk the four writes take 7 + 8 + 2 + 4 bytes, where the texts handed in have only 18.
    EXPECT_EQ(f.GetPosition(), 21u);  // positions count the bytes on disk
  }
  EXPECT_EQ(Slurp(path), "first\r\nsecond\r\n\r\nlast");

  CStdioFile f(path.c_str(), CFile::modeRead | CFile::shareDenyNone);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(line, "first");
  char buffer[64];
  ASSERT_NE(f.ReadString(buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "second\n");  // the buffer form keeps the line feed
  // An empty line still returns TRUE; only the end of the file gives FALSE. The final "last" has
  // no line feed and counts as a line all the same.
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(line, "");
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(line, "last");
  EXPECT_FALSE(f.ReadString(line));
  EXPECT_EQ(f.ReadString(buffer, sizeof buffer), nullptr);
}

// A read of a file open for writing only throws, and the writes after it still go on where they were.
TEST(CStdioFile, AFailedReadLeavesTheWritePositionAlone) {
  const std::string path = TempPath("writeonly.txt");
  {
    CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.WriteString("a\n");
    char buffer[8];
    bool thrown = false;
    try {
      f.Read(buffer, sizeof buffer);
    } catch (CFileException* e) {
      thrown = true;
      // MFC exceptions are thrown as pointers, and whoever catches one must release it with
      // Delete.
      e->Delete();
    }
    EXPECT_TRUE(thrown);
    // The new line must land at offset 3, right behind "a" and its CR LF.
    f.WriteString("b\n");
  }
  EXPECT_EQ(Slurp(path), "a\r\nb\r\n");
}

TEST(CStdioFile, BinaryModeAndSeeking) {
  const std::string path = TempPath("bin.dat");
  {
    CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
    f.WriteString("a\nb\r\nc");
    f.SeekToBegin();
    char two[3] = {};
    EXPECT_EQ(f.Read(two, 2), 2u);
    EXPECT_STREQ(two, "a\n");
    // The position follows the two bytes handed to the caller, however many were read ahead from
    // disk.
    EXPECT_EQ(f.GetPosition(), 2u);
    f.Seek(0, CFile::end);
    f.WriteString("!");
    // Nothing is translated in binary mode: the first text is 6 bytes long and the "!" makes 7.
    EXPECT_EQ(f.GetLength(), 7u);
  }
  EXPECT_EQ(Slurp(path), "a\nb\r\nc!");
  // A line split across the read-ahead buffer still folds its CR LF.
  Spit(path, std::string(4095, 'x') + "\r\ny");
  // The CR sits at offset 4095 and the LF at 4096, so a buffer of 4096 bytes ends exactly between
  // them. The length checked below shows that no CR was left on the line.
  CStdioFile f(path.c_str(), CFile::modeRead);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line.GetLength(), 4095);
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_STREQ(line, "y");
}

TEST(CFile, SecondDenyWriteOpenFailsWithSharingViolation) {
  const std::string path = TempPath("shared.log");
  CStdioFile first;
  ASSERT_TRUE(first.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite));
  first.WriteString("kept\n");
  // The file is read through another stream while first is still open, so the text has to reach
  // the disk now.
  first.Flush();

  CStdioFile second;
  CFileException error;
  EXPECT_FALSE(second.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite, &error));
  // 32 is the Win32 code for a sharing violation, which m_cause repeats as an MFC cause.
  EXPECT_EQ(error.m_lOsError, 32);
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
  EXPECT_EQ(Slurp(path), "kept\r\n");  // the refused create-and-truncate did not empty it
  first.Close();
  // A CFile whose Open failed can be opened again, and closing first gave up its claim on the
  // file.
  EXPECT_TRUE(second.Open(path.c_str(), CFile::modeWrite | CFile::shareDenyWrite));
}

TEST(CFile, OpenFailuresAndExceptions) {
  // modeCreate makes a missing file but not a missing folder, so the second row still fails, with
  // its own cause and system code.
  struct Case {
    const char* name;
    std::string path;
    UINT flags;
    int cause;
    LONG osError;
  } cases[] = {
      {"missing file", TempPath("nope.txt"), CFile::modeRead, CFileException::fileNotFound, 2},
      {"missing folder", TempPath("nodir/x.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath, 3},
  };
  for (const auto& c : cases) {
    CFile f;
    CFileException error;
    // Open reports a failure through its result and the error object; the constructor tried
    // further down throws instead.
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &error)) << c.name;
    EXPECT_EQ(error.m_cause, c.cause) << c.name;
    EXPECT_EQ(error.m_lOsError, c.osError) << c.name;
    EXPECT_STREQ(error.m_strFileName, c.path.c_str()) << c.name;
  }
  try {
    CFile f(TempPath("nope.txt").c_str(), CFile::modeRead);
    // This is reached only when the constructor did not throw.
    FAIL() << "no exception";
  } catch (CFileException* e) {
    char text[256];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_NE(strstr(text, "nope.txt"), nullptr);
    e->Delete();
  }
}

TEST(CFile, CreateNoTruncateKeepsContentAndLengthCanChange) {
  const std::string path = TempPath("keep.bin");
  Spit(path, "0123456789");
  // Without modeNoTruncate, modeCreate would empty the existing file and the length would be 0.
  CFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
  EXPECT_EQ(f.GetLength(), 10u);
  f.SetLength(4);
  EXPECT_EQ(f.GetLength(), 4u);
  // Cutting to 4 bytes leaves "0123", so the end is now offset 4 and "xy" fills offsets 4 and 5.
  f.SeekToEnd();
  f.Write("xy", 2);
  f.Close();
  EXPECT_EQ(Slurp(path), "0123xy");
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path.c_str(), status));
  EXPECT_EQ(status.m_size, 6);
  EXPECT_EQ(status.m_attribute & CFile::directory, 0);
  CFile::Remove(path.c_str());
  EXPECT_FALSE(CFile::GetStatus(path.c_str(), status));
}

TEST(CFileFind, WildcardEnumeration) {
  const std::string dir = TempPath("find");
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  for (const char* name : {"a.txt", "b.TXT", "c.log", "noext"}) Spit(dir + "/" + name, "x");
  ASSERT_TRUE(CreateDirectoryA((dir + "/sub").c_str(), nullptr));

  // As on Windows, "*.*" also matches names without a dot. Letter case does count, so "*.txt"
  // leaves out b.TXT.
  struct Case {
    const char* pattern;
    std::set<std::string> names;
  } cases[] = {
      {"*.*", {"a.txt", "b.TXT", "c.log", "noext", "sub"}},
      {"*", {"a.txt", "b.TXT", "c.log", "noext", "sub"}},
      {"*.txt", {"a.txt"}},
      {"?.log", {"c.log"}},
      {"zz*", {}},
  };
  for (const auto& c : cases) {
    CFileFind finder;
    std::set<std::string> seen;
    BOOL more = finder.FindFile((dir + "/" + c.pattern).c_str());
    while (more) {
      // FindFile only tells whether there is a first match. FindNextFile makes an entry current
      // and tells whether another follows, so the last entry is handled after more has turned
      // false. With no match, as for "zz*", the loop never runs.
      more = finder.FindNextFile();
      if (finder.IsDots()) continue;
      // A set is used because the order of the entries in a folder is not fixed.
      seen.insert(static_cast<LPCSTR>(finder.GetFileName()));
      EXPECT_STREQ(finder.GetFilePath(), (dir + "/" + static_cast<LPCSTR>(finder.GetFileName())).c_str());
      EXPECT_EQ(finder.IsDirectory() != 0, finder.GetFileName() == "sub");
    }
    EXPECT_EQ(seen, c.names) << c.pattern;
  }
}

}  // namespace
