// TReadPassword: the read password of a book as the library keeps it: a salted PBKDF2 hash, never the password
// itself. Libraries written before keep a clear password until the book's next change.
#pragma once
#include "Platform/Mfc/CString.h"

class TPropertyObjectModel;

// The protection is an access check of this program, not an encryption of the book's pages.
class TReadPassword {
 public:
  static constexpr int kIterations = 100000;
  // "pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>" of a password with a fresh random salt; empty when the
  // system gives no random bytes.
  static CString hash(const CString& password);
  // Whether a stored value is in the hashed form (anything else is a clear password of an older library).
  static bool isHashed(const CString& stored);
  // Whether the typed password is the one stored: the hash recomputed with the stored salt and compared in constant
  // time, or, for an older library, the clear texts compared exactly (case-sensitive).
  static bool matches(const CString& stored, const CString& typed);

  // The property object "Security Properties": whether it says the book is read-protected, and its stored value.
  static bool readProtection(TPropertyObjectModel* security, CString& stored);
};
