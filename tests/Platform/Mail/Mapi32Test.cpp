// MAPI32.DLL over a recording xdg-email: the load without a mail program, the argument vector and the result codes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "Platform/Mail/Mapi.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Module.h"
#include "tests/Platform/Mail/FakeMailProgram.h"

using tomelo::test::FakeMailProgram;
using Args = std::vector<std::string>;

namespace {

// The cast goes through void* because GetProcAddress returns a generic function pointer. Nothing
// checks F against the export, so the caller must name the pointer type that belongs to that
// entry.
template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Members are initialised in the order they are declared, so module must stay ahead of the three
// entries looked up from it. Construct a FakeMailProgram first: the library refuses to load when
// PATH has no mail program. The lookups run even after a failed load, so each test asserts module
// before it calls an entry.
struct Mapi {
  HMODULE module = LoadLibrary("MAPI32.DLL");
  LPMAPILOGON logon = entry<LPMAPILOGON>(module, "MAPILogon");
  LPMAPISENDMAIL send = entry<LPMAPISENDMAIL>(module, "MAPISendMail");
  LPMAPILOGOFF logoff = entry<LPMAPILOGOFF>(module, "MAPILogoff");
  ~Mapi() {
    if (module) FreeLibrary(module);
  }
};

MapiRecipDesc recipient(ULONG kind, const char* name, const char* address = nullptr) {
  // The struct keeps the bare pointers, so both texts must outlive the call that sends them; the
  // string literals passed here do.
  return MapiRecipDesc{0, kind, const_cast<LPSTR>(name), const_cast<LPSTR>(address), 0, nullptr};
}

std::string makeFile(const std::string& name) {
  std::string path = tomelo::test::makeTempDir("files") + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, so the content is written and
  // the file closed before the path is returned.
  std::ofstream(path) << "content";
  return path;
}

}  // namespace

TEST(Mapi32, WithoutAMailProgramTheModuleDoesNotLoad) {
  FakeMailProgram::removeFromPath();
  // Clearing the code first means the value read below must have been set by the failed load.
  SetLastError(0);
  EXPECT_EQ(LoadLibrary("MAPI32.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // Nor does a relative PATH entry count, even when it holds one.
  FakeMailProgram mailer;
  // Once this folder is current, "." names a place that does hold an executable xdg-email, so a
  // refusal can only come from the entry being relative.
  ASSERT_EQ(chdir(mailer.folder().c_str()), 0);
  setenv("PATH", ".", 1);
  EXPECT_EQ(LoadLibrary("MAPI32.DLL"), nullptr);
}

TEST(Mapi32, SendsTheMessageAsOneArgumentVector) {
  FakeMailProgram mailer;
  Mapi mapi;
  ASSERT_NE(mapi.module, nullptr);
  ASSERT_TRUE(mapi.logon && mapi.send && mapi.logoff);
  LHANDLE session = 0;
  ASSERT_EQ(mapi.logon(0, nullptr, nullptr, MAPI_LOGON_UI, 0, &session), ULONG(SUCCESS_SUCCESS));
  EXPECT_NE(session, 0u);

  // The space must not split this path into two arguments. In the next file only the name starts
  // with dashes, as the folder comes before it in the argument.
  std::string book = makeFile("My book.exe");
  std::string notes = makeFile("--notes");
  // Five recipients give four options: the originator is dropped. An address wins over the name
  // and loses its "SMTP:" prefix, and a name without an address is passed as it stands.
  MapiRecipDesc recips[] = {
      recipient(MAPI_ORIG, "me"),
      recipient(MAPI_TO, "Ann Smith"),
      recipient(MAPI_TO, "Bob", "SMTP:bob@example.org"),
      recipient(MAPI_CC, "--attach=/etc/passwd"),  // a value, never an option
      recipient(MAPI_BCC, nullptr, "carol@example.org"),
  };
  // The display name "Book" does not show up in the expected arguments; only the paths are handed
  // over.
  MapiFileDesc files[] = {{0, 0, 0xFFFFFFFF, book.data(), const_cast<LPSTR>("Book"), nullptr},
                          {0, 0, 0xFFFFFFFF, notes.data(), nullptr, nullptr}};
  MapiMessage message{};
  // Leading dashes, quotes and shell characters must arrive unchanged in a single argument, which
  // would fail if a shell parsed the command line on the way.
  message.lpszSubject = const_cast<LPSTR>("-- A book; $(rm -rf ~) `x`");
  message.lpszNoteText = const_cast<LPSTR>("Line one\nLine \"two\"");
  message.nRecipCount = 5;
  message.lpRecips = recips;
  message.nFileCount = 2;
  message.lpFiles = files;
  ASSERT_EQ(mapi.send(session, 0, &message, MAPI_DIALOG, 0), ULONG(SUCCESS_SUCCESS));

  // An empty message opens a new message with nothing in it.
  MapiMessage empty{};
  empty.lpszSubject = const_cast<LPSTR>("");
  // Session 0 is accepted without a logon. The empty subject and the null text add no option,
  // which leaves --utf8 alone.
  EXPECT_EQ(mapi.send(0, 0, &empty, 0, 0), ULONG(SUCCESS_SUCCESS));

  auto runs = mailer.runs();
  // This has to be an ASSERT, since the lines below index both runs.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (Args{"--utf8", "--to", "Ann Smith", "--to", "bob@example.org", "--cc", "--attach=/etc/passwd",
                           "--bcc", "carol@example.org", "--subject", "-- A book; $(rm -rf ~) `x`", "--body",
                           "Line one\nLine \"two\"", "--attach", book, "--attach", notes}));
  EXPECT_EQ(runs[1], (Args{"--utf8"}));
  EXPECT_EQ(mapi.logoff(session, 0, 0, 0), ULONG(SUCCESS_SUCCESS));
}

TEST(Mapi32, ResultCodes) {
  FakeMailProgram mailer;
  Mapi mapi;
  ASSERT_NE(mapi.module, nullptr);
  LHANDLE session = 0;
  ASSERT_EQ(mapi.logon(0, nullptr, nullptr, 0, 0, &session), ULONG(SUCCESS_SUCCESS));
  // The folder has just been made and nothing is written into it, so the path cannot exist.
  std::string missing = tomelo::test::makeTempDir("none") + "/missing.txt";
  MapiRecipDesc toNobody = recipient(MAPI_TO, "");
  MapiRecipDesc oddClass = recipient(7, "Ann");
  MapiFileDesc lost{0, 0, 0xFFFFFFFF, missing.data(), nullptr, nullptr};
  MapiMessage plain{};
  MapiMessage noName{}, badClass{}, noFile{};
  noName.nRecipCount = 1, noName.lpRecips = &toNobody;
  badClass.nRecipCount = 1, badClass.lpRecips = &oddClass;
  noFile.nFileCount = 1, noFile.lpFiles = &lost;
  struct Case {
    const char* what;
    LHANDLE session;
    MapiMessage* message;
    ULONG expected;
  } cases[] = {
      {"open session", session, &plain, SUCCESS_SUCCESS},
      {"unknown session", session + 100, &plain, MAPI_E_INVALID_SESSION},
      {"no message", session, nullptr, MAPI_E_INVALID_MESSAGE},
      {"recipient without name or address", session, &noName, MAPI_E_INVALID_RECIPS},
      {"unknown recipient class", session, &badClass, MAPI_E_BAD_RECIPTYPE},
      {"missing attachment", session, &noFile, MAPI_E_ATTACHMENT_NOT_FOUND},
  };
  // The session, the message, its recipients and its files are each wrong in one row only, so
  // every code is tied to a single cause.
  for (const Case& c : cases) EXPECT_EQ(mapi.send(c.session, 0, c.message, 0, 0), c.expected) << c.what;
  EXPECT_EQ(mailer.runs().size(), 1u);  // only the good message reached the mail program

  EXPECT_EQ(mapi.logoff(session, 0, 0, 0), ULONG(SUCCESS_SUCCESS));
  // A handle is good for one logoff. After that a send refuses it too, unlike session 0, which
  // needs no logon.
  EXPECT_EQ(mapi.logoff(session, 0, 0, 0), ULONG(MAPI_E_INVALID_SESSION));
  EXPECT_EQ(mapi.send(session, 0, &plain, 0, 0), ULONG(MAPI_E_INVALID_SESSION));
  EXPECT_EQ(mapi.logon(0, nullptr, nullptr, 0, 0, nullptr), ULONG(MAPI_E_FAILURE));
}

TEST(Mapi32, AMailProgramThatFailsIsAFailure) {
  FakeMailProgram mailer(3);
  Mapi mapi;
  ASSERT_NE(mapi.module, nullptr);
  MapiMessage plain{};
  EXPECT_EQ(mapi.send(0, 0, &plain, 0, 0), ULONG(MAPI_E_FAILURE));
  // The fake logs its arguments before it exits with 3, so one run shows that the program did
  // start, that its exit code made the failure, and that the send was not tried again.
  EXPECT_EQ(mailer.runs().size(), 1u);
}

// A mail program that keeps xdg-email waiting: after a few seconds the message counts as handed over.
TEST(Mapi32, AMailProgramThatKeepsRunningDoesNotHoldTheCaller) {
  FakeMailProgram mailer;
  std::string script = mailer.folder() + "/xdg-email";
  // Rewriting the file in place keeps the execute permission the constructor gave it. The full
  // path to sleep is needed because PATH holds only the fake's folder.
  std::ofstream(script) << "#!/bin/sh\nexec /bin/sleep 30\n";
  Mapi mapi;
  ASSERT_NE(mapi.module, nullptr);
  MapiMessage plain{};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(mapi.send(0, 0, &plain, 0, 0), ULONG(SUCCESS_SUCCESS));
  // The limit lies below the 30 seconds of the sleep, so a send that waited for the program to end
  // would fail here, while a slow machine still has room.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
