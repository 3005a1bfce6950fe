// The URL class: text and parts kept in step, canonical form, combination, comparison and internal-form information.
#include "Os/Utils/TUrl.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Net/TranslateUrl.h"
#include "Platform/Net/UrlMon.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/Text.h"

namespace {

// Keeps a URL as a text and as separate parts and derives one from the other on demand, with bits
// in m_state telling which form is current. Text enters through fromText or CombineUrl and parts
// through set; ensureText composes a missing text and ensureParts cracks missing parts.
// findExtendedInfo moves an internal prefix from the text into m_info, and extendedUrlString puts
// it back. Code that replaces the text must drop the parts and canonical bits, and clear m_info
// first so that the new text is searched. Getters can therefore change the object, which is why
// the comparisons work on copies.
CString textOf(LPCSTR text, DWORD length) { return text ? CString(text, static_cast<int>(length)) : CString(); }

// The system's canonical form of a text, the buffer grown to what the call asks for.
bool canonicalText(LPCSTR text, DWORD flags, CString& out) {
  std::vector<char> buffer(4096);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (InternetCanonicalizeUrlA(text, buffer.data(), &size, flags)) {
      out = CString(buffer.data(), static_cast<int>(size));
      return true;
    }
    // Another round makes sense only if the call asks for more than it was given; without the size
    // test a repeated refusal would loop forever.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= buffer.size()) return false;
    buffer.resize(size);
  }
}

// "c:" or "c|" at the start of a path, as a drive form of the other platform writes it.
bool startsWithDrive(LPCSTR text) {
  // The cast keeps bytes above 127 from reaching isalpha as negative values. "c:/a" and "c|" pass;
  // "home/a" fails at its second character.
  return std::isalpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|') &&
         (text[2] == 0 || text[2] == '/' || text[2] == '\\');
}

// One trailing "/" on either side is ignored.
bool equalBarTrailingSlash(const CString& a, const CString& b) {
  int la = a.GetLength(), lb = b.GetLength();
  if (la == lb) return std::memcmp((LPCSTR)a, (LPCSTR)b, la) == 0;
  // "h/a/" and "h/a" differ by one character, so only the shorter length is compared; "h/a//"
  // against "h/a" differs by two and is unequal.
  if (la == lb + 1 && a[la - 1] == '/') return std::memcmp((LPCSTR)a, (LPCSTR)b, lb) == 0;
  if (lb == la + 1 && b[lb - 1] == '/') return std::memcmp((LPCSTR)a, (LPCSTR)b, la) == 0;
  return false;
}

}  // namespace

// ---- TUrlComponents ----

TUrlComponents::TUrlComponents() { reset(); }

TUrlComponents::TUrlComponents(const TUrlComponents& other) { *this = other; }

TUrlComponents& TUrlComponents::operator=(const TUrlComponents& other) {
  if (this == &other) return *this;
  m_cracked = other.m_cracked;
  m_scheme = other.m_scheme;
  m_schemeNumber = other.m_schemeNumber;
  m_host = other.m_host;
  m_port = other.m_port;
  m_user = other.m_user;
  m_password = other.m_password;
  m_path = other.m_path;
  m_extra = other.m_extra;
  m_record = other.m_record;
  m_crackedText = other.m_crackedText;
  // Comes after the record and the text are copied: until then the pointers still lead into the
  // other object's text.
  rebase(other);
  return *this;
}

// Points the copied record into this object's own text.
void TUrlComponents::rebase(const TUrlComponents& other) {
  LPCSTR from = other.m_crackedText;
  LPSTR to = const_cast<LPSTR>(static_cast<LPCSTR>(m_crackedText));
  // Offsets carry over, not addresses: a host 7 characters into the old text is 7 characters into
  // the new one. Null pointers, for absent components, stay null.
  for (LPSTR* p : {&m_record.lpszScheme, &m_record.lpszHostName, &m_record.lpszUserName, &m_record.lpszPassword,
                   &m_record.lpszUrlPath, &m_record.lpszExtraInfo})
    if (*p) *p = to + (*p - from);
}

void TUrlComponents::reset() {
  m_cracked = false;
  m_scheme.Empty();
  // -1 marks that no scheme number is known; parts given as strings keep it.
  m_schemeNumber = -1;
  m_host.Empty();
  m_port = 0;
  m_user.Empty();
  m_password.Empty();
  m_path.Empty();
  m_extra.Empty();
  m_record = URL_COMPONENTSA{};
  m_record.dwStructSize = sizeof(URL_COMPONENTSA);
  m_crackedText.Empty();
}

bool TUrlComponents::crack(const CString& text) {
  reset();
  auto tryCrack = [this](const CString& candidate) {
    // The candidate is stored before cracking because the record will point into this very string,
    // which must then stay unchanged as long as the record is used.
    m_crackedText = candidate;
    URL_COMPONENTSA r{};
    r.dwStructSize = sizeof r;
    // A null pointer with a non-zero length asks the system to return a pointer into the source
    // text and the component's length, instead of copying into a buffer.
    r.dwSchemeLength = r.dwHostNameLength = r.dwUserNameLength = r.dwPasswordLength = r.dwUrlPathLength =
        r.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(m_crackedText, 0, 0, &r)) return false;
    m_record = r;
    m_cracked = true;
    return true;
  };
  if (tryCrack(text)) return true;
  CString decoded;
  // Second chance for a text the system refuses as written: its decoded form is cracked, and the
  // parts then describe that form.
  if (canonicalText(text, ICU_DECODE, decoded) && tryCrack(decoded)) return true;
  // Drops the refused candidate as well, so that a failed crack leaves empty parts.
  reset();
  return false;
}

void TUrlComponents::setStrings(LPCSTR scheme, LPCSTR host, int port, LPCSTR user, LPCSTR password, LPCSTR path,
                                LPCSTR extra) {
  // Empties the old strings first, so the arguments must not point into these parts' own members.
  reset();
  m_scheme = scheme;
  m_host = host;
  // Keeps the low 16 bits: 65616 would be stored as 80.
  m_port = static_cast<WORD>(port);
  m_user = user;
  m_password = password;
  m_path = path;
  m_extra = extra;
}

CString TUrlComponents::compose() const {
  URL_COMPONENTSA r = m_record;
  // Uncracked parts get a temporary record. Its lengths stay 0, which tells the system that the
  // strings are null-terminated; a cracked record has to rely on its lengths instead.
  if (!m_cracked) {
    r = URL_COMPONENTSA{};
    r.dwStructSize = sizeof r;
    r.nScheme = INTERNET_SCHEME_DEFAULT;
    r.nPort = static_cast<INTERNET_PORT>(m_port);
    r.lpszScheme = const_cast<LPSTR>(static_cast<LPCSTR>(m_scheme));
    r.lpszHostName = const_cast<LPSTR>(static_cast<LPCSTR>(m_host));
    r.lpszUserName = const_cast<LPSTR>(static_cast<LPCSTR>(m_user));
    r.lpszPassword = const_cast<LPSTR>(static_cast<LPCSTR>(m_password));
    r.lpszUrlPath = const_cast<LPSTR>(static_cast<LPCSTR>(m_path));
    r.lpszExtraInfo = const_cast<LPSTR>(static_cast<LPCSTR>(m_extra));
  }
  std::vector<char> buffer(4096);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (InternetCreateUrlA(&r, 0, buffer.data(), &size)) return CString(buffer.data(), static_cast<int>(size));
    // Only a short buffer is worth another try; other refusals give an empty text.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return CString();
    buffer.resize(size + 1);
  }
}

// This and the following accessors cut by length, since a cracked component runs on into the rest
// of the URL without a terminator.
CString TUrlComponents::scheme() const { return m_cracked ? textOf(m_record.lpszScheme, m_record.dwSchemeLength) : m_scheme; }
CString TUrlComponents::host() const { return m_cracked ? textOf(m_record.lpszHostName, m_record.dwHostNameLength) : m_host; }
CString TUrlComponents::user() const { return m_cracked ? textOf(m_record.lpszUserName, m_record.dwUserNameLength) : m_user; }
CString TUrlComponents::password() const {
  return m_cracked ? textOf(m_record.lpszPassword, m_record.dwPasswordLength) : m_password;
}
CString TUrlComponents::path() const { return m_cracked ? textOf(m_record.lpszUrlPath, m_record.dwUrlPathLength) : m_path; }
CString TUrlComponents::extra() const {
  return m_cracked ? textOf(m_record.lpszExtraInfo, m_record.dwExtraInfoLength) : m_extra;
}

// ---- TUrl: construction and assignment ----

TUrl::TUrl(LPCSTR text) { fromText(CString(text ? text : ""), true); }

TUrl::TUrl(LPCWSTR text) { fromText(text ? CString(text) : CString(), true); }

TUrl::TUrl(LPCSTR scheme, LPCSTR host, int port, LPCSTR path, LPCSTR extra) {
  m_parts.setStrings(scheme, host, port, "", "", path, extra);
  // Only the parts are current; the text is composed when something first asks for it.
  m_state = kPartsValid;
}

TUrl::TUrl(LPCSTR scheme, LPCSTR host, int port, LPCSTR path) : TUrl(scheme, host, port, path, "") {}

TUrl::TUrl(LPCSTR scheme, LPCSTR host, LPCSTR path) : TUrl(scheme, host, 80, path, "") {}

// Works on a copy because combining replaces the object's own text; the base stays as it was.
TUrl::TUrl(const TUrl& base, LPCSTR relative) : TUrl(base) { CombineUrl(relative); }

TUrl::TUrl(const TUrl& other)
    : m_parts(other.m_parts),
      m_text(other.m_text),
      m_state(other.m_state),
      m_info(other.m_info ? other.m_info->clone() : nullptr) {}

TUrl::~TUrl() { clearExtendedInfo(); }

TUrl& TUrl::operator=(const TUrl& other) {
  if (this == &other) return *this;
  // Cloned before the old information is deleted, so each URL keeps sole ownership of its own.
  TExtendedUrlInfo* info = other.m_info ? other.m_info->clone() : nullptr;
  clearExtendedInfo();
  m_info = info;
  m_parts = other.m_parts;
  m_text = other.m_text;
  m_state = other.m_state;
  return *this;
}

TUrl& TUrl::operator=(LPCSTR text) {
  CString copy(text ? text : "");  // the text may be this URL's own
  clearExtendedInfo();
  m_parts.reset();
  fromText(copy, false);
  return *this;
}

// The temporary string lives until the whole expression ends, long enough for the assignment to
// copy it.
TUrl& TUrl::operator=(LPCWSTR text) { return *this = static_cast<LPCSTR>(text ? CString(text) : CString()); }

// Construction guesses a missing protocol and turns file:///c:/a into file://c:/a; assignment only puts the
// default protocol in front of a text that has none.
void TUrl::fromText(const CString& text, bool construct) {
  CString t = text;
  // Plain assignment, not |=, so the parts and canonical bits of an earlier text are dropped.
  m_state = kTextValid;
  // Precedes the translation, so that the system sees the inner URL and not the internal prefix.
  findExtendedInfo(t);
  m_state |= kInfoLookedFor;
  LPSTR translated = nullptr;
  DWORD flags = construct ? TRANSLATEURL_FL_GUESS_PROTOCOL : TRANSLATEURL_FL_USE_DEFAULT_PROTOCOL;
  if (TranslateURLA(t, flags, &translated) == S_OK && translated) {
    t = translated;
    LocalFree(translated);
  } else if (construct) {
    // Only a drive form loses the third slash: "file:///home/a" keeps it, or "home" would become a host.
    int at = t.Find(":///");
    if (at >= 1 && startsWithDrive(static_cast<LPCSTR>(t) + at + 4)) t.Delete(at + 3, 1);
  }
  m_text = t;
}

void TUrl::set(LPCSTR scheme, LPCSTR host, int port, LPCSTR path, LPCSTR extra) {
  m_parts.setStrings(scheme, host, port, "", "", path, extra);
  m_text.Empty();
  // Also clears the canonical bit, so the text composed from the new parts can be canonicalized
  // again.
  m_state = kPartsValid;
}

// ---- strings ----

void TUrl::ensureText() {
  if (m_state & kTextValid) return;
  m_text = m_parts.compose();
  m_state |= kTextValid;
}

void TUrl::ensureParts() {
  if (!(m_state & kPartsValid)) crackUrl();
}

CString TUrl::simpleUrlString(bool canonical) {
  ensureText();
  if (canonical) canonicalize(kCanonicalFlags);
  return m_text;
}

CString TUrl::extendedUrlString(bool canonical) {
  CString simple = simpleUrlString(canonical);
  TExtendedUrlInfo* info = getExtendedInfo();
  return info ? info->build(simple) : simple;
}

CString TUrl::canonicalizedUrlString(LPCSTR text, bool extended, DWORD flags) {
  TUrl url(text);
  // Sets the canonical bit, so the calls below, though they ask for canonical form, do not run
  // again with the default flags.
  url.canonicalize(flags);
  return extended ? url.extendedUrlString(true) : url.simpleUrlString(true);
}

bool TUrl::isCanonical(LPCSTR text) {
  // An exact comparison with the constructed and canonicalized URL: a text to which construction
  // adds a protocol does not count as canonical.
  return canonicalizedUrlString(text, true, kCanonicalFlags) == CString(text ? text : "");
}

HRESULT TUrl::canonicalize(DWORD flags) {
  if (m_state & kCanonical) return S_FALSE;
  m_state |= kCanonical;
  // Asks for the text without the flag; this call and simpleUrlString would otherwise call each
  // other needlessly.
  CString simple = simpleUrlString(false);
  CString result;
  if (!canonicalText(simple, flags, result)) {
    // The text bit stays set, so ensureText returns this empty text rather than composing it again
    // from the parts.
    m_text.Empty();
    return E_FAIL;
  }
  m_text = result;
  // The parts were cracked from the earlier text; the next getter cracks the canonical one.
  m_state &= ~kPartsValid;
  return S_OK;
}

HRESULT TUrl::CombineUrl(LPCSTR relative) {
  std::u16string base = tomelo::Utf8ToUtf16(static_cast<LPCSTR>(extendedUrlString(true)));
  std::u16string rel = tomelo::Utf8ToUtf16(relative ? relative : "");
  // A handler that keeps asking for more stops somewhere.
  constexpr DWORD kLargest = 1u << 24;
  std::vector<char16_t> buffer;
  HRESULT hr = S_FALSE;
  // S_FALSE means the buffer was too small. Sizes double from 1024 to 16777216 characters; if the
  // last is still too small, the loop ends with S_FALSE and the text becomes empty.
  for (DWORD size = 1024; hr == S_FALSE && size <= kLargest; size *= 2) {
    buffer.assign(size, 0);
    DWORD length = 0;
    hr = CoInternetCombineUrl(base.c_str(), rel.c_str(), URL_ESCAPE_SPACES_ONLY, buffer.data(), size, &length, 0);
  }
  CString text = hr == S_OK ? CString(static_cast<LPCWSTR>(buffer.data())) : CString();
  // The base's information has to go first, because findExtendedInfo leaves an existing one in
  // place and would not examine the combined text.
  clearExtendedInfo();
  m_parts.reset();
  m_text = text;
  // The combined text counts as not yet canonical, even though the base was.
  m_state = kTextValid;
  findExtendedInfo(m_text);
  m_state |= kInfoLookedFor;
  return hr;
}

// ---- comparison ----

CString TUrl::canonicalOf(const TUrl& url, bool extended) {
  // Canonicalizing rewrites text and state, so it is done on a copy and the compared URL stays
  // untouched.
  TUrl copy(url);
  return extended ? copy.extendedUrlString(true) : copy.simpleUrlString(true);
}

bool TUrl::equals(const TUrl& other, bool extended) const {
  return equalBarTrailingSlash(canonicalOf(*this, extended), canonicalOf(other, extended));
}

bool TUrl::equals(LPCSTR other, bool extended) const { return equals(TUrl(other), extended); }

// The argument is taken by value and can be canonicalized directly.
bool TUrl::sameFile(TUrl other) const { return canonicalOf(*this, false) == other.simpleUrlString(true); }

// ---- parts ----

void TUrl::crackUrl() {
  ensureText();
  // Strips an internal prefix from the text, so the system cracks the inner URL.
  findExtendedInfo(m_text);
  m_state |= kPartsValid;
  if (m_parts.crack(m_text)) return;
  if (std::strncmp(m_text, "res:", 4) == 0) {
    // The module part of a res: URL: a bare name up to the next "/", an absolute path up to its first
    // component that is an existing file.
    int slash = m_text.Find('/');
    int doubled = m_text.Find("//");
    // The first "/" must begin a "//". Otherwise the parts are left empty and not marked valid,
    // and a later getter tries again.
    if (slash < 0 || slash != doubled) {
      m_parts.reset();
      m_state &= ~kPartsValid;
      return;
    }
    CString after = m_text.Mid(doubled + 2);
    int cut = after.Find('/');
    if (cut == 0) {
      size_t length = tomelo::win32::ResModulePathLength(static_cast<LPCSTR>(after));
      if (length != std::string::npos) cut = static_cast<int>(length);
    }
    CString path = cut < 0 ? after : after.Left(cut);
    CString extra = cut < 0 ? CString() : after.Mid(cut);
    m_parts.setStrings("res", "", 0, "", "", path, extra);
    return;
  }
  // Last resort for a text the system cannot crack: "x:y" gives scheme "x" and extra "y", and
  // without a colon the whole text is extra.
  int colon = m_text.Find(':');
  CString scheme = colon < 0 ? CString() : m_text.Left(colon);
  CString extra = colon < 0 ? m_text : m_text.Mid(colon + 1);
  m_parts.setStrings(scheme, "", 0, "", "", "", extra);
}

CString TUrl::getScheme(bool checkHandler) {
  ensureParts();
  CString scheme = m_parts.scheme();
  // An empty scheme names no handler, so it is returned before the registry is asked.
  if (!checkHandler || scheme.IsEmpty()) return scheme;
  HKEY key = nullptr;
  CString path = CString("PROTOCOLS\\Handler\\") + scheme;
  // The key is opened only to learn whether it exists, and closed at once.
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  RegCloseKey(key);
  return scheme;
}

CString TUrl::getHost() {
  ensureParts();
  return m_parts.host();
}

int TUrl::getPort() {
  ensureParts();
  return m_parts.port();
}

CString TUrl::getFile() {
  ensureParts();
  return m_parts.path();
}

CString TUrl::getExtra() {
  ensureParts();
  return m_parts.extra();
}

CString TUrl::getExtension() {
  CString name = getFile();
  for (char separator : {'/', '\\'}) {
    int last = name.ReverseFind(separator);
    // A separator at position 0 is left in place; it does not disturb the search for the dot.
    if (last > 0) name = name.Mid(last + 1);
  }
  int dot = name.ReverseFind('.');
  // A name that starts with its only dot has no extension, and one longer than six characters with
  // the dot is not accepted: "page.xhtml" gives ".xhtml", "a.torrent" gives nothing.
  if (dot < 1 || name.GetLength() - dot > 6) return CString();
  return name.Mid(dot);
}

// ---- extended information ----

TExtendedUrlInfo* TUrl::getExtendedInfo() {
  // The text is searched at most once here, and a URL that so far has only parts is not composed
  // for it.
  if (!m_info && (m_state & kTextValid) && !(m_state & kInfoLookedFor)) {
    findExtendedInfo(m_text);
    m_state |= kInfoLookedFor;
  }
  return m_info;
}

void TUrl::setExtendedInfo(TExtendedUrlInfo* info) {
  // Null leaves the present information in place; it does not remove it.
  if (!info) return;
  TExtendedUrlInfo* copy = info->clone();  // before the old one goes: it may be the argument
  clearExtendedInfo();
  m_info = copy;
}

CString TUrl::getExtendedScheme() {
  TExtendedUrlInfo* info = getExtendedInfo();
  return info ? info->getScheme() : CString();
}

void TUrl::clearExtendedInfo() {
  if (m_info) m_info->Delete();
  // Lets a later findExtendedInfo search again and makes a repeated clear harmless.
  m_info = nullptr;
}

void TUrl::findExtendedInfo(CString& text) {
  if (m_info || !TPelinorUrlInfo::isInternal(text)) return;
  auto* info = new TPelinorUrlInfo;
  // Replaces the caller's text by the inner URL; the prefix now lives only in the information
  // object.
  text = info->parse(text);
  m_info = info;
}
