// TReaderConsent: the reader's answer on tracking, the reader identifier it ensures and the book's referral it records.
#pragma once
#include <string>

#include "Tools/readerhelpers/TReaderOptions.h"

// The disclaimer dialog's state: the radio buttons open on the last answer, "Continue" is enabled
// exactly when one is checked; Escape and the close box do nothing.
class TConsentDialog {
 public:
  enum Answer { kNone = -1, kRefused = 0, kAgreed = 1 };
  explicit TConsentDialog(Answer last) : checked(last) {}
  // The scrolling multi-line field's text at start: what the reader is asked to agree to.
  static const char* text();
  void click(Answer radio) { checked = radio; }
  bool continueEnabled() const { return checked != kNone; }
  // "Continue": true when it ends the dialog, with the consent flag.
  bool pressContinue(bool& consent) const;
  // Without a user the dialog ends as its default button would in its opening state: a refusal
  // unless the last answer was yes.
  bool headlessConsent() const { return checked == kAgreed; }

 private:
  Answer checked;
};

class TReaderConsent {
 public:
  TReaderConsent();
  TReaderOptions& options() { return values; }

  // "LastReaderTrack" of the referrals key: 1 agreed, 0 refused, none when it cannot be read.
  static TConsentDialog::Answer lastAnswer();
  // A valid "ReaderID" stays; else a valid "UserID" becomes it; else a new GUID.
  static void ensureReaderId();
  // The book's referral (only with a book identifier): author values, the first time stamp and the answer.
  void recordReferral(bool consent);
  // The whole run after the command line: parameter file, dialog, registry, exit-code file; 1 when completed.
  int run(bool headless);

  static bool isGuid(const std::string& text);
  static std::string newGuid();

 private:
  TReaderOptions values;
};
