// TReaderConsent: the reader identifier and the book's referral in the user's registry.
#include "Tools/readerhelpers/TReaderConsent.h"

#include <cctype>
#include <cstdio>

#include "Platform/Com/ComApi.h"
#include "Platform/Com/Guid.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Time.h"

using namespace readerhelpers;

namespace {

// Records the reader's answer in one pass: the parameter file completes the option values, the
// stored last answer sets the dialog's opening state, and the consent read from that state drives
// the registry writes. An identifier is ensured only on agreement, while the referral is written
// for either answer. Writes go under HKEY_CURRENT_USER through this owner of a key handle, which
// creates a missing key and closes it when its scope ends. The handle is null when the key could
// not be opened, so callers test it before they write.
struct Key {
  HKEY handle = nullptr;
  explicit Key(const std::string& path) {
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
      handle = nullptr;
  }
  ~Key() {
    if (handle) RegCloseKey(handle);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  void text(const char* name, const std::string& value) const {
    RegSetValueEx(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  }
  void number(const char* name, DWORD value) const {
    RegSetValueEx(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
};

}  // namespace

const char* TConsentDialog::text() {
  // Nine lines, CR LF between them, as the field shows them.
  return "This Web book was made with Tomelo.\r\n"
         "Its author would like to know that the book reached you.\r\n"
         "If you agree, this computer keeps an identifier for you as a reader,\r\n"
         "and the book records the author's values and the time of this installation.\r\n"
         "Nothing is sent anywhere while you read the book.\r\n"
         "A link of the book that you follow may carry those values to its site.\r\n"
         "If you refuse, the book records only your refusal.\r\n"
         "You can read the whole book either way.\r\n"
         "Choose one of the two answers below, then press Continue.";
}

bool TConsentDialog::pressContinue(bool& consent) const {
  if (!continueEnabled()) return false;
  consent = checked == kAgreed;
  return true;
}

// The last two are never taken from the parameter file, so that file can redirect neither itself
// nor the exit code.
TReaderConsent::TReaderConsent()
    : values({{"autorunbookid", 1024, true},
              {"authoruserid", 1024, true},
              {"authortomelosku", 1024, true},
              {"authorpartnerid", 1024, true},
              {"parametersfilepath", 1024, false},
              {"rtpfilename", 1024, false}}) {}

bool TReaderConsent::isGuid(const std::string& text) {
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (kShape[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(text[i])) : text[i] != kShape[i]) return false;
  return true;
}

std::string TReaderConsent::newGuid() {
  GUID guid{};
  CoCreateGuid(&guid);
  // Braces, hyphens and 32 digits make 38 characters, 39 with the terminator; the result has the
  // shape isGuid accepts.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.Data1),
                unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

TConsentDialog::Answer TReaderConsent::lastAnswer() {
  unsigned long last = 0;
  if (!readNumber(kReferrals, "LastReaderTrack", last)) return TConsentDialog::kNone;
  if (last == 1) return TConsentDialog::kAgreed;
  // A stored 2, say, counts as no answer, which a headless run then treats as a refusal.
  return last == 0 ? TConsentDialog::kRefused : TConsentDialog::kNone;
}

void TReaderConsent::ensureReaderId() {
  std::string reader;
  if (readText(kUserData, "ReaderID", reader) && isGuid(reader)) return;
  std::string user;
  // A UserID of GUID shape is reused, so both values then name the reader by the same identifier.
  const std::string id = readText(kUserData, "UserID", user) && isGuid(user) ? user : newGuid();
  Key data(kUserData);
  if (!data.handle) return;
  if (readText(kUserData, "ReaderID", reader)) RegDeleteValue(data.handle, "ReaderID");
  data.text("ReaderID", id);
}

void TReaderConsent::recordReferral(bool consent) {
  const std::string book = values.get("autorunbookid");
  // Without a book identifier nothing is written at all, so LastReaderTrack keeps its earlier
  // answer too.
  if (book.empty()) return;
  Key referrals(kReferrals);
  if (!referrals.handle) return;
  const std::string bookKey = std::string(kReferrals) + "\\" + book;
  {
    Key referral(bookKey);
    if (referral.handle) {
      // The author's values are rewritten on each run, and one that was not given is stored as an
      // empty string.
      referral.text("UserID", values.get("authoruserid"));
      referral.text("TomeloSKU", values.get("authortomelosku"));
      referral.text("PartnerID", values.get("authorpartnerid"));
      // A SYSTEMTIME is eight 16-bit words, so 16 bytes hold a stamp written below; a longer value
      // makes the query fail and is replaced.
      BYTE stamp[16];
      DWORD size = sizeof stamp, type = 0;
      if (RegQueryValueEx(referral.handle, "TimeStamp", nullptr, &type, stamp, &size) != ERROR_SUCCESS) {
        SYSTEMTIME now{};
        GetSystemTime(&now);
        RegSetValueEx(referral.handle, "TimeStamp", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&now), sizeof now);
      }
      referral.number("ReaderTrack", consent ? 1 : 0);
    }
  }
  // Written even when the book's own key could not be created; lastAnswer reads it on the next
  // run.
  referrals.number("LastReaderTrack", consent ? 1 : 0);
}

int TReaderConsent::run(bool headless) {
  // A failure returns before the parameter file is read, and no exit code is written.
  if (FAILED(CoInitialize(nullptr))) return 0;
  // Must come before recordReferral, since the file may supply or replace the book identifier and
  // the author's values.
  values.readParameterFile();
  TConsentDialog dialog(lastAnswer());
  // Only a headless run is possible here: the program carries no window system of its own.
  (void)headless;
  const bool consent = dialog.headlessConsent();
  if (consent) ensureReaderId();
  recordReferral(consent);
  values.writeExitCode(0);
  CoUninitialize();
  return 1;
}
