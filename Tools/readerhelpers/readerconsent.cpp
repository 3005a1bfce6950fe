// readerconsent: records the reader's answer on tracking and the installed book's referral.
#include "Tools/readerhelpers/TReaderConsent.h"

int main(int argc, char** argv) {
  TReaderConsent consent;
  consent.options().parseArguments(argc, argv);
  return consent.run(true);
}
