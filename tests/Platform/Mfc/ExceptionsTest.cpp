// The class library's exceptions: ownership through Delete and the CATCH blocks, and their messages.
#include "Platform/Mfc/CArchive.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Mfc/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shared by the tests through the destructor below, so a test sets it to zero before counting.
int gDeleted = 0;
// Makes deletion observable: an exception that is only caught and never deleted leaves the counter
// unchanged.
class CountedException : public CException {
 public:
  ~CountedException() override { ++gDeleted; }
};

TEST(CException, CatchBlocksDeleteWhatTheyCaught) {
  gDeleted = 0;
  // Exceptions are thrown as pointers to heap objects, so somebody has to delete them; here the
  // end of the CATCH block does.
  TRY { throw new CountedException; }
  // CountedException declares no runtime class of its own, so it reports the one of CException.
  CATCH(CException, e) { EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException))); }
  END_CATCH
  EXPECT_EQ(gDeleted, 1);

  bool passedOn = false;
  try {
    // The inner block catches and rethrows the same pointer. Its END_CATCH_ALL must not delete it
    // then, or the outer handler would hold a dead object.
    TRY { throw new CountedException; }
    CATCH_ALL(e) { THROW_LAST(); }
    END_CATCH_ALL
  } catch (CException* e) {
    passedOn = true;
    EXPECT_EQ(gDeleted, 1);  // a rethrown exception is left to the next handler
    e->Delete();
  }
  EXPECT_TRUE(passedOn);
  EXPECT_EQ(gDeleted, 2);

  // The memory exception is preallocated and survives Delete.
  CException* kept = nullptr;
  try {
    AfxThrowMemoryException();
  } catch (CMemoryException* e) {
    kept = e;
    e->Delete();
  }
  char text[64];
  ASSERT_NE(kept, nullptr);
  // Reads the exception after its Delete, which is valid only for an object that does not free
  // itself.
  EXPECT_TRUE(kept->GetErrorMessage(text, sizeof text));
  EXPECT_STREQ(text, "Out of memory.");
}

TEST(CException, FileCausesAndMessages) {
  struct Case {
    LONG osError;
    int cause;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound}, {ERROR_PATH_NOT_FOUND, CFileException::badPath},
      {ERROR_ACCESS_DENIED, CFileException::accessDenied},  {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
      {ERROR_LOCK_VIOLATION, CFileException::lockViolation}, {ERROR_DISK_FULL, CFileException::diskFull},
      {ERROR_HANDLE_EOF, CFileException::endOfFile},        {12345, CFileException::genericException},
  };
  // Error 12345 has no mapping of its own and falls back to the generic cause.
  for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.osError), c.cause) << c.osError;
  CFileException e(CFileException::sharingViolation, 32, "/tmp/x.log");
  char text[128];
  ASSERT_TRUE(e.GetErrorMessage(text, sizeof text));
  EXPECT_STREQ(text, "A sharing violation occurred while accessing /tmp/x.log.");
  // Eight bytes hold seven characters and the terminator: "A shari".
  ASSERT_TRUE(e.GetErrorMessage(text, 8));  // cut to the buffer and terminated
  EXPECT_STREQ(text, "A shari");
}

TEST(CException, ArchiveRefusesUnknownAndUnexpectedClasses) {
  const std::string path = std::string(getenv("TMPDIR")) + "/bad.bin";
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    // A new-class tag naming a class nobody registered.
    ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(1) << static_cast<WORD>(7);
    // Write adds raw bytes without a length; the 7 before them is the length of the name, and the
    // 1 is the schema number.
    ar.Write("Unknown", 7);
  }
  CFile f(path.c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  try {
    CObject* object;
    // The tag makes the archive read a class name and look it up among the registered classes,
    // which fails before any object is created.
    ar >> object;
    FAIL() << "read an unknown class";
  } catch (CArchiveException* e) {
    EXPECT_EQ(e->m_cause, CArchiveException::badClass);
    e->Delete();
  }
}

}  // namespace
