// The URL class of every library: text and parts, canonical form, combination, comparison, internal-form information.
#pragma once
#include "Platform/Mfc/CString.h"
#include "Platform/Net/WinInet.h"

// Extra information that a URL carries in front of its plain text; a TUrl owns at most one.
class TExtendedUrlInfo {
 public:
  explicit TExtendedUrlInfo(LPCSTR scheme) : m_scheme(scheme) {}
  virtual ~TExtendedUrlInfo() = default;

  // The inner URL of an extended text (the text itself when it carries no such information).
  virtual CString parse(const CString& text) = 0;
  // The extended text of a plain URL.
  virtual CString build(const CString& url) = 0;
  virtual int getPrefixLength() = 0;
  // A copy for the caller to own.
  virtual TExtendedUrlInfo* clone() = 0;

  void Delete() { delete this; }
  const CString& getScheme() const { return m_scheme; }

 protected:
  CString m_scheme;
};

// The parts of one URL: either the system's cracked record, pointing into a text these parts keep, or strings.
class TUrlComponents {
 public:
  TUrlComponents();
  virtual ~TUrlComponents() = default;
  TUrlComponents(const TUrlComponents& other);
  TUrlComponents& operator=(const TUrlComponents& other);

  void reset();
  // Cracks the text with the system; on success the record's pointers point into the kept text.
  bool crack(const CString& text);
  // Parts given as strings (scheme number -1).
  void setStrings(LPCSTR scheme, LPCSTR host, int port, LPCSTR user, LPCSTR password, LPCSTR path, LPCSTR extra);
  // The URL text of the parts, composed by the system; empty when it refuses them.
  CString compose() const;

  bool isCracked() const { return m_cracked; }
  CString scheme() const;
  CString host() const;
  int port() const { return m_cracked ? m_record.nPort : static_cast<int>(m_port); }
  CString user() const;
  CString password() const;
  CString path() const;
  CString extra() const;

 private:
  void rebase(const TUrlComponents& other);

  bool m_cracked;
  CString m_scheme;
  int m_schemeNumber;
  CString m_host;
  DWORD m_port;  // a 16-bit port
  CString m_user, m_password, m_path, m_extra;
  URL_COMPONENTSA m_record;
  CString m_crackedText;  // what the record's pointers point into
};

class TUrl {
 public:
  // ICU_NO_ENCODE | ICU_DECODE | ICU_BROWSER_MODE.
  static constexpr DWORD kCanonicalFlags = 0x32000000;

  enum : int { kTextValid = 1, kPartsValid = 2, kInfoLookedFor = 4, kCanonical = 16 };

  TUrl(LPCSTR text = nullptr);
  TUrl(const CString& text) : TUrl(static_cast<LPCSTR>(text)) {}
  TUrl(LPCWSTR text);
  TUrl(LPCSTR scheme, LPCSTR host, int port, LPCSTR path, LPCSTR extra);
  TUrl(LPCSTR scheme, LPCSTR host, int port, LPCSTR path);
  TUrl(LPCSTR scheme, LPCSTR host, LPCSTR path);  // port 80
  // A copy of the base combined with the relative text.
  TUrl(const TUrl& base, LPCSTR relative);
  TUrl(const TUrl& other);
  virtual ~TUrl();

  TUrl& operator=(const TUrl& other);
  TUrl& operator=(LPCSTR text);
  TUrl& operator=(const CString& text) { return *this = static_cast<LPCSTR>(text); }
  TUrl& operator=(LPCWSTR text);

  // Replaces the parts (user and password empty) and forgets the text; the information stays.
  void set(LPCSTR scheme, LPCSTR host, int port, LPCSTR path, LPCSTR extra);

  // The plain text without the internal prefix; with the flag, first brought into canonical form.
  CString simpleUrlString(bool canonical = false);
  // The simple form with the internal prefix of the information applied again.
  CString extendedUrlString(bool canonical = false);
  static CString canonicalizedUrlString(LPCSTR text, bool extended, DWORD flags = kCanonicalFlags);
  static bool isCanonical(LPCSTR text);

  // 0 done, 1 already canonical (nothing done), E_FAIL when the system refused (the text is then empty and
  // stays so: a canonical form is never tried twice).
  HRESULT canonicalize(DWORD flags = kCanonicalFlags);
  // Combines the canonical extended text with the relative text (an internal URL through the protocol
  // information of its scheme); the system's result, the text empty on failure.
  HRESULT CombineUrl(LPCSTR relative);

  // Canonical strings equal, one trailing "/" on either side ignored.
  bool equals(const TUrl& other, bool extended = false) const;
  bool equals(LPCSTR other, bool extended = false) const;
  // Canonical simple strings exactly equal.
  bool sameFile(TUrl other) const;

  // With the check, empty unless HKEY_CLASSES_ROOT\PROTOCOLS\Handler\<scheme> exists.
  CString getScheme(bool checkHandler = false);
  CString getProtocol() { return getScheme(false); }
  CString getHost();
  int getPort();
  CString getFile();   // the path; a res: URL's module
  CString getExtra();  // query and fragment; a res: URL's resource
  CString getExtension();

  TExtendedUrlInfo* getExtendedInfo();
  // Keeps a clone of a non-null info in place of the old one.
  void setExtendedInfo(TExtendedUrlInfo* info);
  CString getExtendedScheme();

  int getState() const { return m_state; }

 protected:
  void clearExtendedInfo();
  void findExtendedInfo(CString& text);
  void crackUrl();

 private:
  void fromText(const CString& text, bool construct);
  void ensureParts();
  void ensureText();
  static CString canonicalOf(const TUrl& url, bool extended);

  TUrlComponents m_parts;
  CString m_text;
  int m_state = 0;
  TExtendedUrlInfo* m_info = nullptr;
};
