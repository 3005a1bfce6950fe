// The internal URL form "pelinor:(id=…,no-cache,no-reload,root)<url>": its information, new version ids, and URLs that carry it.
#pragma once
#include "Os/Utils/TUrl.h"

// The version id (0: none), where the inner URL began in the text last parsed, and three options.
class TPelinorUrlInfo : public TExtendedUrlInfo {
 public:
  static constexpr const char* kScheme = "pelinor";

  TPelinorUrlInfo();
  explicit TPelinorUrlInfo(LONG id);

  // The text after the prefix; the id, options and prefix length are recorded. Never clears an id or a flag;
  // a text that is not internal comes back unchanged and changes nothing.
  CString parse(const CString& text) override;
  // "pelinor:(id=<base 35>[,no-cache][,no-reload][,root])<url>", or "pelinor:<url>" when the id is 0.
  CString build(const CString& url) override;
  int getPrefixLength() override { return m_prefixLength; }
  TExtendedUrlInfo* clone() override;

  virtual LONG getId() { return m_id; }
  virtual void setId(LONG id) { m_id = id; }
  // The next id of the program-wide counter (preference "Settings"/"Url IDs"); never the same twice in a
  // process, whatever thread asks.
  virtual void newId();
  // The names "no-cache", "no-reload" and "root", compared exactly; 1 when the name is one of them (set),
  // when it was set (clear), when it is set (has); 0 otherwise.
  virtual int setOption(LPCSTR name);
  virtual int clearOption(LPCSTR name);
  virtual int hasOption(LPCSTR name);

  // Whether a text is in the internal form: "pelinor" in lower case followed by ':'.
  static bool isInternal(LPCSTR text);

 private:
  void readOption(const CString& option);

  LONG m_id = 0;
  LONG m_prefixLength = 0;
  DWORD m_options = 0;  // two bits per flag from the low end: no-cache, no-reload, root
};

// A URL whose extended string is always in the internal form, unless its scheme is a script scheme.
class TPelinorUrl : public TUrl {
 public:
  // An internal text keeps its own information; a "res" URL gets id 0; another URL the id given, or a new
  // one when that is 0.
  TPelinorUrl(const CString& text, DWORD id);
};
