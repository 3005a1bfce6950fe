// Compound files: the codes of the storage calls, transactions, share modes, files another reader lists, crashes in a commit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Storage.h"
#include "Platform/Win32/Text.h"

namespace {

// Exercises compound files through the public storage calls and compares the results with the raw
// bytes on disk. The helpers create or open a storage, which the caller must release, and write or
// read whole streams, closing each stream before they return. Most tests write a file, release it
// and open it again, because the release drops the locks and lets a direct file keep its changes.
// Two tests fork a child that fails in the middle of its work, and the parent then checks that the
// old file survived.
std::string tempPath(const std::string& name) {
  // File names are fixed, so two runs with the same TMPDIR work on the same files.
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/" + name;
}

std::u16string wide(const std::string& text) { return tomelo::Utf8ToUtf16(text); }

// Reads around the storage calls, so it shows what is on disk now and not what an open storage
// holds in memory. A file that can't be opened gives an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Runs the command through the shell and collects its standard output as bytes, zero bytes
// included. The exit status is dropped, so a failed command shows up just as output that does not
// match.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Elements inside a storage must be opened exclusively, so this mode and the next serve for
// streams and substorages as well as for files.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Returns null after recording a failure. EXPECT is used because the ASSERT macros work just in
// functions that return void.
IStorage* create(const std::string& path, DWORD mode = kRW | STGM_CREATE) {
  IStorage* stg = nullptr;
  EXPECT_EQ(StgCreateDocfile(wide(path).c_str(), mode, 0, &stg), S_OK) << path;
  return stg;
}

IStorage* open(const std::string& path, DWORD mode) {
  IStorage* stg = nullptr;
  EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, mode, nullptr, 0, &stg), S_OK) << path;
  return stg;
}

// An ASSERT that fails here ends this helper and not the calling test. STGM_CREATE lets it replace
// a stream of the same name, provided that stream is not open.
void writeStream(IStorage* stg, const char16_t* name, const std::string& bytes) {
  IStream* s = nullptr;
  ASSERT_EQ(stg->CreateStream(name, kRW | STGM_CREATE, 0, 0, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &n), S_OK);
  EXPECT_EQ(n, bytes.size());
  // Released here because an element can be open once; a later readStream of the same name would
  // be refused otherwise.
  s->Release();
}

std::string readStream(IStorage* stg, const char16_t* name) {
  IStream* s = nullptr;
  // The marker tells a stream that can't be opened from one that is empty, which gives "".
  if (stg->OpenStream(name, nullptr, kRead, 0, &s) != S_OK) return "<no stream>";
  std::string bytes;
  char buffer[4096];
  // The end of a stream is S_OK with no bytes read, not an error, so the loop has to test the
  // count too.
  ULONG n = 0;
  while (s->Read(buffer, sizeof buffer, &n) == S_OK && n) bytes.append(buffer, n);
  s->Release();
  return bytes;
}

std::string pattern(size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  // The term i * 131 repeats after 256 bytes; adding i >> 9 shifts the values in each 512-byte
  // block, so blocks stored in the wrong order are noticed. With seed 1, byte 0 is 7, byte 1 is
  // 138 and byte 512 is 8.
  for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

}  // namespace

TEST(CompoundFile, CodesOfTheFileCalls) {
  const std::string text = tempPath("plain.txt");
  // The temporary stream is destroyed at the semicolon, so the text is on disk before the next
  // call looks at it.
  std::ofstream(text) << "not a compound file, only text";
  const std::string good = tempPath("good.stg");
  // Released at once so that no lock of this opener disturbs the cases below.
  create(good)->Release();
  const std::string missingFolder = tempPath("no-such-folder/x.stg");
  IStorage* stg = nullptr;

  EXPECT_EQ(StgIsStorageFile(wide(good).c_str()), S_OK);
  // S_FALSE is a success code too, so SUCCEEDED can't tell a text file from a compound file.
  EXPECT_EQ(StgIsStorageFile(wide(text).c_str()), S_FALSE);
  EXPECT_EQ(StgIsStorageFile(wide(tempPath("missing.stg")).c_str()), STG_E_FILENOTFOUND);

  // The field creating picks the call: StgCreateDocfile when true, StgOpenStorage when false.
  struct Case {
    const char* what;
    bool creating;
    std::string path;
    DWORD mode;
    HRESULT expected;
  };
  // The rows need missing.stg and the folder no-such-folder to be absent. Each row expects a
  // failure, so none of them leaves a storage to release.
  const Case cases[] = {
      {"open missing", false, tempPath("missing.stg"), kRW, STG_E_FILENOTFOUND},
      {"open text file", false, text, kRW, STG_E_FILEALREADYEXISTS},
      {"open with create", false, good, kRW | STGM_CREATE, STG_E_INVALIDFLAG},
      {"open delete on release", false, good, kRW | STGM_DELETEONRELEASE, STG_E_INVALIDFUNCTION},
      {"direct writer sharing writes", false, good, STGM_READWRITE | STGM_SHARE_DENY_NONE, STG_E_INVALIDFLAG},
      {"unknown flag", false, good, kRW | 0x100, STG_E_INVALIDFLAG},
      {"create over existing", true, good, kRW, STG_E_FILEALREADYEXISTS},
      {"create read-only", true, tempPath("ro.stg"), kRead | STGM_CREATE, STG_E_INVALIDFLAG},
      {"create in missing folder", true, missingFolder, kRW | STGM_CREATE, STG_E_PATHNOTFOUND},
      {"open missing folder", false, missingFolder, kRW, STG_E_PATHNOTFOUND},
  };
  for (const Case& c : cases) {
    // The pointer starts as a non-null value, its own address, so finding null afterwards proves
    // that the failing call cleared it.
    stg = reinterpret_cast<IStorage*>(&stg);
    HRESULT hr = c.creating ? StgCreateDocfile(wide(c.path).c_str(), c.mode, 0, &stg)
                            : StgOpenStorage(wide(c.path).c_str(), nullptr, c.mode, nullptr, 0, &stg);
    EXPECT_EQ(hr, c.expected) << c.what;
    EXPECT_EQ(stg, nullptr) << c.what;
  }
  EXPECT_EQ(StgOpenStorage(nullptr, nullptr, kRW, nullptr, 0, &stg), STG_E_INVALIDNAME);
  // A null name is allowed when creating and asks for a temporary file, so the error here comes
  // from the null result pointer.
  EXPECT_EQ(StgCreateDocfile(nullptr, kRW, 0, nullptr), STG_E_INVALIDPOINTER);
  // Neither the refused open nor the type check changed a byte of the foreign file.
  EXPECT_EQ(fileBytes(text), "not a compound file, only text");
}

// Share modes hold between openers, as between processes (the locks are per opener, not per process).
TEST(CompoundFile, ShareModesOfOpeners) {
  const std::string path = tempPath("shared.stg");
  create(path)->Release();
  const DWORD readDenyWrite = STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE;
  const DWORD writeExclusive = STGM_TRANSACTED | kRW;
  // The first mode is held open while the second is tried, so the order within a row matters.
  struct Case {
    DWORD first;
    DWORD second;
    HRESULT expected;
  };
  // An exclusive opener shuts out the others in either order, since a reader that denies writing
  // also blocks a later writer. Two such readers agree. In the last row neither side denies
  // anything; the writer must be transacted there, because a direct writer that shares writes is
  // refused for its flags.
  const Case cases[] = {
      {writeExclusive, writeExclusive, STG_E_SHAREVIOLATION},
      {writeExclusive, readDenyWrite, STG_E_SHAREVIOLATION},
      {readDenyWrite, writeExclusive, STG_E_SHAREVIOLATION},
      {readDenyWrite, readDenyWrite, S_OK},
      {STGM_READ | STGM_SHARE_DENY_NONE, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_NONE, S_OK},
  };
  for (const Case& c : cases) {
    IStorage* first = open(path, c.first);
    ASSERT_NE(first, nullptr);
    IStorage* second = nullptr;
    EXPECT_EQ(StgOpenStorage(wide(path).c_str(), nullptr, c.second, nullptr, 0, &second), c.expected)
        << std::hex << c.first << " then " << c.second;
    // Refused rows leave this null. Both openers go before the next row, which would otherwise
    // meet their locks.
    if (second) second->Release();
    first->Release();
  }
  // Released openers leave nothing behind.
  IStorage* again = open(path, writeExclusive);
  ASSERT_NE(again, nullptr);
  IStorage* replacing = nullptr;
  // STGM_CREATE permits replacing a file, but not one that another opener still holds.
  EXPECT_EQ(StgCreateDocfile(wide(path).c_str(), kRW | STGM_CREATE, 0, &replacing), STG_E_SHAREVIOLATION);
  again->Release();
}

TEST(CompoundFile, CodesOfTheElementCalls) {
  const std::string path = tempPath("elements.stg");
  IStorage* stg = create(path);
  ASSERT_NE(stg, nullptr);
  writeStream(stg, u"data", "1234");
  IStorage* sub = nullptr;
  ASSERT_EQ(stg->CreateStorage(u"sub", kRW, 0, 0, &sub), S_OK);
  // Closed again, so the later attempt to open it as a stream fails because of its kind and not
  // because it is in use.
  sub->Release();
  IStream* s = reinterpret_cast<IStream*>(&s);

  struct Case {
    const char* what;
    bool creating;
    const char16_t* name;
    DWORD mode;
    HRESULT expected;
  };
  // A name has at most 31 characters: the long one is 26 letters and 6 digits, 32 in all. "DATA"
  // collides with the existing "data". Opening "sub" as a stream answers not found, as if nothing
  // had that name.
  const Case cases[] = {
      {"not exclusive", true, u"new", STGM_READWRITE | STGM_SHARE_DENY_WRITE, STG_E_INVALIDFLAG},
      {"transacted stream", true, u"new", kRW | STGM_TRANSACTED, STG_E_INVALIDFUNCTION},
      {"32 characters", true, u"abcdefghijklmnopqrstuvwxyz012345", kRW, STG_E_INVALIDNAME},
      {"slash", true, u"a/b", kRW, STG_E_INVALIDNAME},
      {"bang", true, u"a!b", kRW, STG_E_INVALIDNAME},
      {"empty", true, u"", kRW, STG_E_INVALIDNAME},
      {"null", true, nullptr, kRW, STG_E_INVALIDPOINTER},
      {"existing without create", true, u"DATA", kRW, STG_E_FILEALREADYEXISTS},
      {"open missing", false, u"nothing", kRW, STG_E_FILENOTFOUND},
      {"open a storage as stream", false, u"sub", kRW, STG_E_FILENOTFOUND},
      {"open with create", false, u"data", kRW | STGM_CREATE, STG_E_INVALIDFLAG},
  };
  for (const Case& c : cases) {
    // Set again for each row, because the previous call left null and a call that forgot its
    // result pointer would pass unseen.
    s = reinterpret_cast<IStream*>(&s);
    HRESULT hr = c.creating ? stg->CreateStream(c.name, c.mode, 0, 0, &s) : stg->OpenStream(c.name, nullptr, c.mode, 0, &s);
    EXPECT_EQ(hr, c.expected) << c.what;
    EXPECT_EQ(s, nullptr) << c.what;
  }

  // An element is open once; a read-only one refuses writes; the names match without regard to case.
  ASSERT_EQ(stg->OpenStream(u"Data", nullptr, kRead, 0, &s), S_OK);
  IStream* twice = nullptr;
  EXPECT_EQ(stg->OpenStream(u"data", nullptr, kRead, 0, &twice), STG_E_ACCESSDENIED);
  // STGM_CREATE does not replace a stream that is open, even though the open one is read-only.
  EXPECT_EQ(stg->CreateStream(u"data", kRW | STGM_CREATE, 0, 0, &twice), STG_E_ACCESSDENIED);
  ULONG n = 0;
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
  ULARGE_INTEGER size;
  // Shrinking to nothing counts as a write as well.
  size.QuadPart = 0;
  EXPECT_EQ(s->SetSize(size), STG_E_ACCESSDENIED);
  s->Release();

  // A destroyed element's objects are reverted; destroying what is not there is not found.
  ASSERT_EQ(stg->OpenStream(u"data", nullptr, kRW, 0, &s), S_OK);
  // Unlike creating over an open stream, destroying one succeeds; the open object is cut off
  // instead and still has to be released.
  EXPECT_EQ(stg->DestroyElement(u"data"), S_OK);
  char c;
  EXPECT_EQ(s->Read(&c, 1, &n), STG_E_REVERTED);
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_REVERTED);
  s->Release();
  EXPECT_EQ(stg->DestroyElement(u"data"), STG_E_FILENOTFOUND);
  EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();

  // A storage opened for reading refuses every change.
  IStorage* reader = open(path, STGM_READ | STGM_SHARE_DENY_WRITE);
  ASSERT_NE(reader, nullptr);
  // The mode of the parent limits its elements, so a request for write access fails before
  // anything is created.
  EXPECT_EQ(reader->CreateStream(u"new", kRW, 0, 0, &s), STG_E_ACCESSDENIED);
  // The name belongs to a storage, yet the answer is access denied and not the not-found of the
  // table above, so access is checked before the kind of element.
  EXPECT_EQ(reader->OpenStream(u"sub", nullptr, kRW, 0, &s), STG_E_ACCESSDENIED);
  EXPECT_EQ(reader->OpenStorage(u"sub", nullptr, kRW, nullptr, 0, &sub), STG_E_ACCESSDENIED);
  EXPECT_EQ(reader->DestroyElement(u"sub"), STG_E_ACCESSDENIED);
  // A read-only storage refuses the commit even though there is nothing to write.
  EXPECT_EQ(reader->Commit(STGC_DEFAULT), STG_E_ACCESSDENIED);
  reader->Release();
}

// Streams read, write, seek and resize; a direct file keeps its changes at the last release.
TEST(CompoundFile, StreamsOfADirectFile) {
  const std::string path = tempPath("direct.stg");
  IStorage* stg = create(path);
  ASSERT_NE(stg, nullptr);
  IStream* s = nullptr;
  ASSERT_EQ(stg->CreateStream(u"db", kRW, 0, 0, &s), S_OK);
  // Larger than 4096 bytes, the size below which the compound file format keeps a stream in its
  // mini stream. The later cut to 100 bytes crosses that limit.
  const std::string big = pattern(200000, 1);
  ULONG n = 0;
  ASSERT_EQ(s->Write(big.data(), ULONG(big.size()), &n), S_OK);
  LARGE_INTEGER at;
  at.QuadPart = 4096;
  ULARGE_INTEGER position;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, &position), S_OK);
  // Overwrites four bytes in place; the size checked further down shows that nothing was inserted.
  ASSERT_EQ(s->Write("PAGE", 4, &n), S_OK);
  // The write ended at 4100, so going back 4 gives 4096.
  at.QuadPart = -4;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 4096u);
  char four[4];
  ASSERT_EQ(s->Read(four, 4, &n), S_OK);
  EXPECT_EQ(std::string(four, 4), "PAGE");
  // Past the end a read is short; a seek there and a write grow the stream.
  at.QuadPart = 10;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_END, &position), S_OK);
  // Reading ten bytes past the end succeeds with a count of zero.
  ASSERT_EQ(s->Read(four, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(s->Write("END", 3, &n), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  // The write began 10 bytes past the old end and added 3, so the stream grew by 13, from 200000
  // to 200013.
  EXPECT_EQ(st.cbSize.QuadPart, big.size() + 13);
  EXPECT_EQ(std::u16string(st.pwcsName), u"db");
  EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
  // STATFLAG_DEFAULT makes Stat allocate the name, which the caller frees; with STATFLAG_NONAME
  // there is none to free.
  CoTaskMemFree(st.pwcsName);
  ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  ULARGE_INTEGER size;
  size.QuadPart = 100;
  // This follows the stream's commit, so the new size, the second stream and the class reach the
  // file just through the final release.
  ASSERT_EQ(s->SetSize(size), S_OK);
  s->Release();
  writeStream(stg, u"small", "tiny");
  const CLSID kind = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_EQ(stg->SetClass(kind), S_OK);
  stg->Release();

  IStorage* back = open(path, kRW);
  ASSERT_NE(back, nullptr);
  // The cut removed both "PAGE" at 4096 and "END", which leaves the first 100 bytes of the
  // pattern.
  EXPECT_EQ(readStream(back, u"db"), big.substr(0, 100));
  EXPECT_EQ(readStream(back, u"small"), "tiny");
  IEnumSTATSTG* items = nullptr;
  ASSERT_EQ(back->EnumElements(0, nullptr, 0, &items), S_OK);
  std::string names;
  // Next with a count of 1 answers S_OK until the elements run out. Each name it returns is
  // allocated for the caller.
  while (items->Next(1, &st, nullptr) == S_OK) {
    names += tomelo::Utf16ToUtf8(st.pwcsName) + "=" + std::to_string(st.cbSize.QuadPart) + " ";
    CoTaskMemFree(st.pwcsName);
  }
  items->Release();
  // One string checks the set of elements, their order and their sizes together.
  EXPECT_EQ(names, "db=100 small=4 ");
  ASSERT_EQ(back->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_TRUE(st.clsid == kind) << "the class of the root is kept in the file";
  back->Release();
}

// A whole tree copied into another file; an element moved and renamed.
TEST(CompoundFile, CopyMoveAndRenameElements) {
  IStorage* from = create(tempPath("from.stg"));
  ASSERT_NE(from, nullptr);
  writeStream(from, u"a", "alpha");
  IStorage* sub = nullptr;
  ASSERT_EQ(from->CreateStorage(u"sub", kRW, 0, 0, &sub), S_OK);
  writeStream(sub, u"b", pattern(9000, 2));
  sub->Release();
  const std::string path = tempPath("to.stg");
  IStorage* to = create(path);
  ASSERT_NE(to, nullptr);
  // With no exclusions the copy takes the substorage and its stream along, not just the top level.
  ASSERT_EQ(from->CopyTo(0, nullptr, nullptr, to), S_OK);
  // The target already has its copy of "a", so after this move it holds the same text twice, as
  // "a" and as "moved".
  ASSERT_EQ(from->MoveElementTo(u"a", to, u"moved", STGMOVE_MOVE), S_OK);
  EXPECT_EQ(readStream(from, u"a"), "<no stream>");
  ASSERT_EQ(to->RenameElement(u"a", u"renamed"), S_OK);
  // A rename does not replace an element that has the new name; both are read back intact below.
  EXPECT_EQ(to->RenameElement(u"renamed", u"moved"), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(to->RenameElement(u"nothing", u"x"), STG_E_FILENOTFOUND);
  from->Release();
  to->Release();

  IStorage* back = open(path, STGM_READ | STGM_SHARE_DENY_WRITE);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(readStream(back, u"renamed"), "alpha");
  EXPECT_EQ(readStream(back, u"moved"), "alpha");
  ASSERT_EQ(back->OpenStorage(u"sub", nullptr, kRead, nullptr, 0, &sub), S_OK);
  EXPECT_EQ(readStream(sub, u"b"), pattern(9000, 2));
  sub->Release();
  back->Release();
}

// A transacted file changes on disk only at its commit; a revert goes back to the commit.
TEST(CompoundFile, TransactedCommitAndRevert) {
  const std::string path = tempPath("transacted.stg");
  IStorage* stg = create(path, STGM_TRANSACTED | kRW | STGM_CREATE);
  ASSERT_NE(stg, nullptr);
  writeStream(stg, u"one", "first");
  // Taken after the stream was written but before the commit, so the difference checked below can
  // come from the commit alone.
  const std::string empty = fileBytes(path);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  const std::string committed = fileBytes(path);
  EXPECT_NE(committed, empty);

  IStream* s = nullptr;
  // Kept open across the revert on purpose, to see what becomes of an object whose changes are
  // thrown away.
  ASSERT_EQ(stg->OpenStream(u"one", nullptr, kRW, 0, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("FIRST", 5, &n), S_OK);
  ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);  // a stream's commit does not write a transacted file
  writeStream(stg, u"two", "second");
  // Neither the changed stream nor the new one has reached the disk.
  EXPECT_EQ(fileBytes(path), committed);
  ASSERT_EQ(stg->Revert(), S_OK);
  // The revert detaches open streams; the name must be opened again to reach the committed
  // contents.
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_REVERTED);
  s->Release();
  EXPECT_EQ(readStream(stg, u"one"), "first");
  EXPECT_EQ(readStream(stg, u"two"), "<no stream>");
  stg->Release();
  // Releasing a transacted storage without a commit writes nothing.
  EXPECT_EQ(fileBytes(path), committed);
}

// The files are real compound files: another reader lists the streams and reads the same bytes.
TEST(CompoundFile, AnotherReaderListsAndReadsTheStreams) {
  // The tool is optional, so its absence skips the test and does not fail it.
  if (system("command -v gsf >/dev/null 2>&1") != 0) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  const std::string path = tempPath("read-by-gsf.stg");
  // One stream well above the 4096-byte limit and two below it, one of them nested, cover both
  // ways the format stores stream data.
  const std::string big = pattern(70000, 3);
  IStorage* stg = create(path);
  ASSERT_NE(stg, nullptr);
  writeStream(stg, u"VLT_db_stream", big);
  writeStream(stg, u"Contents", "short text");
  IStorage* sub = nullptr;
  ASSERT_EQ(stg->CreateStorage(u"Item 1", kRW, 0, 0, &sub), S_OK);
  writeStream(sub, u"Inner", "inside");
  sub->Release();
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  // The tool is a separate process, so the file is written and closed before it runs.
  stg->Release();

  // Error output is mixed in so that a failure message shows it. The cat commands leave it out,
  // since their output is compared byte for byte. The quotes keep names with spaces in one piece.
  const std::string listing = commandOutput("gsf list '" + path + "' 2>&1");
  EXPECT_NE(listing.find("VLT_db_stream"), std::string::npos) << listing;
  EXPECT_NE(listing.find("70000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Contents"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Item 1"), std::string::npos) << listing;
  EXPECT_EQ(commandOutput("gsf cat '" + path + "' VLT_db_stream"), big);
  EXPECT_EQ(commandOutput("gsf cat '" + path + "' Contents"), "short text");
  EXPECT_EQ(commandOutput("gsf cat '" + path + "' 'Item 1/Inner'"), "inside");
}

TEST(CompoundFile, TemporaryFileGoesAtTheLastRelease) {
  IStorage* stg = nullptr;
  // Without a name the call chooses the path itself, and the test learns it from Stat.
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_TRANSACTED | STGM_CREATE | kRW, 0, &stg), S_OK);
  STATSTG st;
  ASSERT_EQ(stg->Stat(&st, STATFLAG_DEFAULT), S_OK);
  const std::string path = tomelo::Utf16ToUtf8(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  // The file is a valid compound file before the first commit and while this opener holds it.
  EXPECT_EQ(StgIsStorageFile(wide(path).c_str()), S_OK) << path;
  writeStream(stg, u"s", "kept until released");
  // A commit does not turn the temporary file into a lasting one.
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  EXPECT_EQ(StgIsStorageFile(wide(path).c_str()), STG_E_FILENOTFOUND);
}

// A commit stopped after the new file is written but before it replaces the old one
// leaves the old file whole.
TEST(CompoundFile, CrashInACommitLeavesTheOldFile) {
  const std::string path = tempPath("crash.stg");
  IStorage* stg = create(path);
  ASSERT_NE(stg, nullptr);
  writeStream(stg, u"s", "old contents");
  // Writes the old contents and drops the lock; the child can't open the file exclusively before
  // that.
  stg->Release();
  const std::string old = fileBytes(path);
  // The simulated crash ends its process, so it runs in a child. Exit codes 1 and 2 mean that the
  // setup failed, 3 that the commit returned, and 42 that it stopped at the intended point.
  pid_t child = fork();
  if (child == 0) {
    IStorage* c = nullptr;
    StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, &c);
    if (!c) _exit(1);
    IStream* s = nullptr;
    c->OpenStream(u"s", nullptr, kRW, 0, &s);
    ULONG n = 0;
    if (!s || s->Write("NEW", 3, &n) != S_OK) _exit(2);
    // The argument is the exit code that the parent looks for, which tells this stop from the
    // other exits.
    tomelo::com::StorageTestStopBeforeRename(42);
    s->Commit(STGC_DEFAULT);
    // _exit skips exit handlers and the flushing of buffers inherited from the parent, whose
    // output would otherwise appear twice.
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal fails here, before its status is read as an exit code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(fileBytes(path), old);
  // An exclusive open also shows that the ended child left no lock behind.
  IStorage* back = open(path, kRW);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(readStream(back, u"s"), "old contents");
  back->Release();
}

// A write that fails leaves the file as it was committed, and every later change and commit
// answers the error.
TEST(CompoundFile, AFailedWriteIsSticky) {
  const std::string path = tempPath("sticky.stg");
  IStorage* stg = create(path);
  ASSERT_NE(stg, nullptr);
  writeStream(stg, u"s", "committed");
  stg->Release();
  const std::string old = fileBytes(path);
  // The file size limit applies to a whole process and an ordinary process can't raise its hard
  // limit again, so it is set in a child. Each exit code from 1 to 5 names the step that went
  // wrong.
  pid_t child = fork();
  if (child == 0) {
    // By default this signal kills a process that exceeds the limit; ignoring it turns the event
    // into an ordinary write error.
    signal(SIGXFSZ, SIG_IGN);
    IStorage* c = nullptr;
    StgOpenStorage(wide(path).c_str(), nullptr, kRW, nullptr, 0, &c);
    IStream* s = nullptr;
    if (!c || c->OpenStream(u"s", nullptr, kRW, 0, &s) != S_OK) _exit(1);
    // The 100000 bytes written below can't fit under 65536.
    struct rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big = pattern(100000, 5);
    ULONG n = 0;
    if (s->Write(big.data(), ULONG(big.size()), &n) != STG_E_MEDIUMFULL) _exit(2);
    LARGE_INTEGER start{};
    // Back at the start, one byte would fit within the limit, so the next error can come just from
    // the remembered failure.
    s->Seek(start, STREAM_SEEK_SET, nullptr);
    if (s->Write("x", 1, &n) != STG_E_MEDIUMFULL) _exit(3);
    if (s->Commit(STGC_DEFAULT) != STG_E_MEDIUMFULL) _exit(4);
    // The stream and its storage both report the failure, so a caller that checks either commit
    // learns of it.
    if (c->Commit(STGC_DEFAULT) != STG_E_MEDIUMFULL) _exit(5);
    s->Release();
    // The releases must not write the damaged state; the parent's comparison with the old bytes
    // checks that.
    c->Release();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fileBytes(path), old);
}
