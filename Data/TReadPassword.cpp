// The read password's salted hash: PBKDF2 with SHA-256 from the system's cryptography library.
#include "Data/TReadPassword.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Data/Models/TContextModel.h"
#include "Data/Models/TPropertyObjectModel.h"

namespace {
// Turns a password into one text of four parts separated by "$" and checks typed passwords against
// such a text. hash draws a salt, derives the key and writes the parts; parse takes them apart
// again for isHashed and matches, so writer and parser must keep the same layout. Iteration count
// and key length are read from the stored text, so changing the constants does not invalidate
// hashes already stored. A text that does not parse is compared as a clear password.
constexpr char kScheme[] = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

// Writes the high half of each byte first: 0x2f gives "2f".
std::string hex(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool unhex(const std::string& text, std::vector<unsigned char>& out) {
  if (text.empty() || text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = text.substr(i, 2);
    const long value = std::strtol(pair.c_str(), &end, 16);
    // Both characters must have been consumed: for "4g" the conversion stops after the 4 and the
    // text is refused.
    if (end != pair.c_str() + 2) return false;
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool derive(const CString& password, const std::vector<unsigned char>& salt, int iterations, size_t keyBytes,
            std::vector<unsigned char>& key) {
  key.assign(keyBytes, 0);
  // The password's length is passed explicitly, and key already has its full size because the
  // function writes straight into it. Only a result of 1 means success.
  return PKCS5_PBKDF2_HMAC(static_cast<LPCSTR>(password), password.GetLength(), salt.data(), static_cast<int>(salt.size()),
                           iterations, EVP_sha256(), static_cast<int>(keyBytes), key.data()) == 1;
}

// The parts of a stored hash; false for anything else.
bool parse(const CString& stored, int& iterations, std::vector<unsigned char>& salt, std::vector<unsigned char>& key) {
  const std::string text(static_cast<LPCSTR>(stored), static_cast<size_t>(stored.GetLength()));
  const std::string prefix = std::string(kScheme) + "$";
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  // For "pbkdf2-sha256$100000$ab$cd" a is 14, b is 20 and c is 23. If the second "$" is missing, c
  // takes over npos from b, so the one test below covers both separators.
  const size_t a = prefix.size(), b = text.find('$', a), c = b == std::string::npos ? b : text.find('$', b + 1);
  if (c == std::string::npos) return false;
  char* end = nullptr;
  const std::string count = text.substr(a, b - a);
  const long n = std::strtol(count.c_str(), &end, 10);
  // The count must be a number to its last character. The upper limit keeps the cast to int in
  // range and bounds the time one check can take.
  if (count.empty() || *end || n < 1 || n > 10000000) return false;
  iterations = static_cast<int>(n);
  return unhex(text.substr(b + 1, c - b - 1), salt) && unhex(text.substr(c + 1), key) && key.size() <= 64;
}
}  // namespace

CString TReadPassword::hash(const CString& password) {
  std::vector<unsigned char> salt(kSaltBytes), key;
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return "";
  // A failed derivation gives an empty text too, so callers have to test the result before storing
  // it.
  if (!derive(password, salt, kIterations, kKeyBytes, key)) return "";
  const std::string text = std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + hex(salt.data(), salt.size()) +
                           "$" + hex(key.data(), key.size());
  return text.c_str();
}

bool TReadPassword::isHashed(const CString& stored) {
  int iterations = 0;
  std::vector<unsigned char> salt, key;
  return parse(stored, iterations, salt, key);
}

bool TReadPassword::matches(const CString& stored, const CString& typed) {
  int iterations = 0;
  std::vector<unsigned char> salt, key, computed;
  if (!parse(stored, iterations, salt, key))
    return stored.GetLength() == typed.GetLength() && stored == typed;  // an older library's clear password
  // The key is derived at the stored key's length, so both buffers have the size that is compared.
  return derive(typed, salt, iterations, key.size(), computed) && CRYPTO_memcmp(computed.data(), key.data(), key.size()) == 0;
}

bool TReadPassword::readProtection(TPropertyObjectModel* security, CString& stored) {
  stored.Empty();
  bool isProtected = false;
  // A missing object, a missing field and a flag that is off all count as not protected, with
  // stored left empty.
  if (!security || !security->getBool(TContextModel::kReadProtectedField, isProtected) || !isProtected) return false;
  security->getString(TContextModel::kReadPasswordField, stored);
  return true;
}
