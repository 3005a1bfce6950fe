// Mail sending: the message records, the sender's codes and what reaches the mail program, MAPI's presence.
#include <gtest/gtest.h>

#include <fstream>

#include "Os/Utils/TMAPIHelpers.h"
#include "Os/Utils/TMAPIMessage.h"
#include "Os/Utils/TMAPISender.h"
#include "Os/Utils/TRegKey.h"
#include "tests/Platform/Mail/FakeMailProgram.h"
#include "tests/Platform/Win32/ResTestPaths.h"

using tomelo::test::FakeMailProgram;
using Args = std::vector<std::string>;

namespace {

// Building a std::string from a null pointer is undefined, and the marker keeps null apart from
// empty text in the comparisons.
std::string text(LPCSTR s) { return s ? s : "<null>"; }

}  // namespace

TEST(MAPIMessage, RecordsHoldCopiesOfTheirOwn) {
  TMAPIMessage m;
  // The record belongs to the message and shows later changes. Its arrays are read through r each
  // time, not kept, since they may move as records are added.
  MapiMessage* r = m.GetMapiMessage();
  EXPECT_EQ(r->lpszSubject, nullptr);
  EXPECT_EQ(r->nRecipCount, 0u);
  std::string subject = "Subject";
  EXPECT_EQ(m.Subject(subject.c_str()), eMAPIMessageDone);
  EXPECT_NE(r->lpszSubject, subject.c_str());
  EXPECT_EQ(text(r->lpszSubject), "Subject");
  EXPECT_EQ(m.Text("Body"), eMAPIMessageDone);
  EXPECT_EQ(m.To("Ann"), eMAPIMessageDone);
  // A null recipient is answered as done but adds no record: Ann, null and Bob leave a count of 2.
  EXPECT_EQ(m.To(nullptr), eMAPIMessageDone);
  EXPECT_EQ(m.Cc("Bob"), eMAPIMessageDone);
  ASSERT_EQ(r->nRecipCount, 2u);
  EXPECT_EQ(r->lpRecips[0].ulRecipClass, ULONG(MAPI_TO));
  EXPECT_EQ(text(r->lpRecips[0].lpszName), "Ann");
  EXPECT_EQ(r->lpRecips[0].lpszAddress, nullptr);  // MAPI resolves the name
  EXPECT_EQ(r->lpRecips[1].ulRecipClass, ULONG(MAPI_CC));

  // A null shown name takes the last part of the path, an empty one leaves the record without a
  // name, and other text is used as given.
  struct Case {
    const char* path;
    const char* shown;
    const char* expected;  // the record's file name
  } cases[] = {
      {"/data/books/My book.exe", nullptr, "My book.exe"},
      {"/data/notes.txt", "", "<null>"},
      {"/data/x.bin", "Shown", "Shown"},
  };
  for (const Case& c : cases) EXPECT_EQ(m.Attach(c.path, c.shown), eMAPIMessageDone);
  // Without a path nothing is attached, whatever the shown name; the count below stays at 3.
  EXPECT_EQ(m.Attach(nullptr, "ignored"), eMAPIMessageDone);
  ASSERT_EQ(r->nFileCount, 3u);
  for (ULONG i = 0; i < 3; ++i) {
    EXPECT_EQ(text(r->lpFiles[i].lpszPathName), cases[i].path);
    EXPECT_EQ(text(r->lpFiles[i].lpszFileName), cases[i].expected) << cases[i].path;
    // This is MAPI's value for an attachment that has no position within the message text.
    EXPECT_EQ(r->lpFiles[i].nPosition, 0xFFFFFFFFu);
    EXPECT_EQ(r->lpFiles[i].lpFileType, nullptr);
  }

  // The copy is made before the subject is cleared, so a record shared between the two would show
  // up in the checks below.
  TMAPIMessage copy(m);
  m.Subject(nullptr);  // clears the original only
  EXPECT_EQ(r->lpszSubject, nullptr);
  // The record holds null here, but the getter gives an empty string.
  EXPECT_STREQ(m.GetSubject(), "");
  MapiMessage* c = copy.GetMapiMessage();
  EXPECT_EQ(text(c->lpszSubject), "Subject");
  ASSERT_EQ(c->nRecipCount, 2u);
  EXPECT_NE(c->lpRecips[0].lpszName, r->lpRecips[0].lpszName);
  EXPECT_EQ(text(c->lpRecips[1].lpszName), "Bob");
  ASSERT_EQ(c->nFileCount, 3u);
  EXPECT_EQ(text(c->lpFiles[0].lpszFileName), "My book.exe");
  // Assignment replaces what the copy held: its subject becomes null and its files stay 3 instead
  // of growing to 6.
  copy = m;
  EXPECT_EQ(copy.GetMapiMessage()->lpszSubject, nullptr);
  EXPECT_EQ(copy.GetMapiMessage()->nFileCount, 3u);
}

TEST(MAPISender, WithoutAMailProgramEverythingAnswersNoMAPI) {
  FakeMailProgram::removeFromPath();
  EXPECT_FALSE(TMAPIHelpers::CheckMAPIAvailable());
  DWORD version = 0;
  EXPECT_EQ(TMAPIHelpers::IsMAPINetscapeImplementation(version), E_FAIL);
  EXPECT_EQ(TMAPIHelpers::IsMAPIEudoraImplementation(), E_FAIL);
  EXPECT_EQ(TMAPIHelpers::IsMAPIMicrosoftImplementation(), E_FAIL);
  TMAPISender sender;
  TMAPIMessage message;
  EXPECT_EQ(sender.Logon(0), eMAPISenderNoMAPI);
  EXPECT_EQ(sender.Send(&message, 0), eMAPISenderNoMAPI);
  // Even with nothing to log off the answer is that MAPI is missing; with a mail program present
  // the same call answers done.
  EXPECT_EQ(sender.Logoff(), eMAPISenderNoMAPI);
}

TEST(MAPISender, WhichClientProvidesMAPI) {
  FakeMailProgram mailer;
  EXPECT_TRUE(TMAPIHelpers::CheckMAPIAvailable());
  // The 7 is a marker: it must survive, because the version is not written when the client is not
  // Netscape.
  DWORD version = 7;
  EXPECT_EQ(TMAPIHelpers::IsMAPINetscapeImplementation(version), S_FALSE);
  EXPECT_EQ(version, 7u);
  EXPECT_EQ(TMAPIHelpers::IsMAPIEudoraImplementation(), S_FALSE);
  EXPECT_EQ(TMAPIHelpers::IsMAPIMicrosoftImplementation(), S_FALSE);
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows Messaging Subsystem"), ERROR_SUCCESS);
  // The value goes first and the name second. Having MAPI marked in the registry is not enough to
  // make the client Microsoft's.
  key.SetValue("1", "MAPI");
  EXPECT_EQ(TMAPIHelpers::IsMAPIMicrosoftImplementation(), S_FALSE);
}

TEST(MAPISender, LogonSendLogoff) {
  FakeMailProgram mailer;
  std::string book = tomelo::test::makeTempDir("book") + "/Book.exe";
  // The attachment must be on disk when the message is sent; its deletion further down makes the
  // same message fail.
  std::ofstream(book) << "book";
  TMAPIMessage message;
  message.Subject("A book for you");
  message.Text("Here it is.");
  message.To("Ann");
  message.Cc("Bob");
  message.Attach(book.c_str());

  TMAPISender sender;
  EXPECT_EQ(sender.Send(&message, 0), eMAPISenderNotLoggedOn);
  EXPECT_TRUE(mailer.runs().empty());  // MAPI was not called
  EXPECT_EQ(sender.Logoff(), eMAPISenderDone);  // nothing to log off
  ASSERT_EQ(sender.Logon(MAPI_LOGON_UI), eMAPISenderDone);
  EXPECT_EQ(sender.Logon(MAPI_LOGON_UI), eMAPISenderDone);  // the first session is logged off first
  // The missing message is reported here because a session is open and the logon check has already
  // passed.
  EXPECT_EQ(sender.Send(nullptr, 0), eMAPISenderNoMessage);
  EXPECT_EQ(sender.Send(&message, MAPI_DIALOG), eMAPISenderDone);
  ASSERT_EQ(mailer.runs().size(), 1u);
  // One Send is one run of the mail program, with recipients in the order they were added and the
  // attachment's full path last.
  EXPECT_EQ(mailer.runs()[0], (Args{"--utf8", "--to", "Ann", "--cc", "Bob", "--subject", "A book for you", "--body",
                                    "Here it is.", "--attach", book}));
  // The message still holds the path of the deleted file, so the next Send finds no attachment.
  std::remove(book.c_str());
  EXPECT_EQ(sender.Send(&message, MAPI_DIALOG), eMAPISenderSendFailed);
  // The failed Send left the session open, so there is still something to log off.
  EXPECT_EQ(sender.Logoff(), eMAPISenderDone);
  EXPECT_FALSE(sender.IsLoggedOn());
  EXPECT_EQ(sender.Send(&message, 0), eMAPISenderNotLoggedOn);
}

TEST(MAPISender, AFailingMailProgramIsASendFailure) {
  FakeMailProgram mailer(4);
  TMAPIMessage message;
  TMAPISender sender;
  ASSERT_EQ(sender.Logon(0), eMAPISenderDone);
  // Logon has succeeded with the same program, so its failure shows up first when a message is
  // sent.
  EXPECT_EQ(sender.Send(&message, 0), eMAPISenderSendFailed);
}

TEST(MAPISender, TheAddressBookLibraryIsLoadedOnlyFromTheProgramFolder) {
  FakeMailProgram::removeFromPath();
  TRegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\WAB\\DLLPath"), ERROR_SUCCESS);
  std::string folder = tomelo::test::testProgramFolder();
  // The path begins with the program folder's text but leaves it through "..", so comparing the
  // beginnings alone would accept it.
  key.SetDefaultValue((folder + "/../bin/libTLCommon.so").c_str());
  { TMAPISender sender; }
  // The refused library has to come first: the flag is static and outlives each sender, so after a
  // successful load it could no longer show a refusal.
  EXPECT_EQ(TMAPISender::gWABInitialized, 0);
  // This library lies directly in the program folder, and a new sender's constructor is enough to
  // set the flag.
  key.SetDefaultValue((folder + "/TestFailingServer.so").c_str());
  { TMAPISender sender; }
  EXPECT_EQ(TMAPISender::gWABInitialized, 1);
}
