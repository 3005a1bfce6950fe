// What a resource pack's version block (or the program's own) says: its kind, versions, maker and partners.
#pragma once
#include "Platform/Mfc/CString.h"

class TResInfo {
 public:
  enum EType { eUnknown = 0, eSkin = 1, eLanguage = 2, eSound = 3 };

  // A null path leaves every field at its initial value.
  explicit TResInfo(const char* path = nullptr);
  TResInfo(const TResInfo&) = default;
  TResInfo& operator=(const TResInfo&) = default;
  virtual ~TResInfo() = default;

  // Whether this pack may be catalogued and loaded by this program.
  virtual bool isCompatible();
  // A file without a readable version block changes nothing.
  virtual void Init(const char* path);

  void CopyTo(TResInfo& other) const { other = *this; }

  int GetType() const { return m_type; }
  int GetMajorVersion() const { return m_version[0]; }
  int GetMinorVersion() const { return m_version[1]; }
  int GetThirdVersion() const { return m_version[2]; }
  int GetFourthVersion() const { return m_version[3]; }
  int GetMinimalLookMajorVersion() const { return m_minimalLook[0]; }
  int GetMinimalLookMinorVersion() const { return m_minimalLook[1]; }
  int GetMinimalSoundMajorVersion() const { return m_minimalSound[0]; }
  int GetMinimalSoundMinorVersion() const { return m_minimalSound[1]; }
  int GetMinimalLanguageMajorVersion() const { return m_minimalLanguage[0]; }
  int GetMinimalLanguageMinorVersion() const { return m_minimalLanguage[1]; }
  const CString& GetAuthorizedPartners() const { return m_authorizedPartners; }
  const CString& GetCompanyName() const { return m_companyName; }
  const CString& GetLanguageAbbreviation() const { return m_languageAbbreviation; }
  const CString& GetLanguageName() const { return m_languageName; }
  const CString& GetProductName() const { return m_productName; }
  const CString& GetFilePath() const { return m_filePath; }
  const CString& GetComments() const { return m_comments; }
  // The first translation: language identifier in the low 16 bits, code page in the high 16 bits.
  uint32_t GetTranslation() const { return m_translation; }

 protected:
  int m_type = eUnknown;
  int m_version[4] = {0, 0, 0, 0};
  int m_minimalLook[2] = {0, 0};
  int m_minimalSound[2] = {0, 0};
  int m_minimalLanguage[2] = {0, 0};
  CString m_authorizedPartners;
  CString m_companyName;
  CString m_languageAbbreviation;
  CString m_languageName;
  CString m_productName;
  CString m_filePath;
  CString m_comments;
  uint32_t m_translation = 0;
};

namespace tomelo {

// The version block of one file, read once; values are looked up in its first translation.
class VersionBlockReader {
 public:
  explicit VersionBlockReader(const char* path);
  bool IsValid() const { return !m_data.empty(); }
  WORD Language() const { return m_language; }
  WORD CodePage() const { return m_codePage; }
  // A missing value leaves `value` unchanged and answers false.
  bool Read(const char* name, CString& value) const;

 private:
  std::string m_data;
  WORD m_language = 0;
  WORD m_codePage = 1252;
};

// A locale text of the system, at most size - 1 characters; empty when the system has none.
CString LocaleText(LCID locale, DWORD type, int size);

// Whether a partner list is open to every partner: empty, or "*".
bool IsOpenList(const CString& list);
// Whether `item` is one of the comma-separated items of `list`, blanks around items ignored.
bool IsListMember(const CString& item, const CString& list);

}  // namespace tomelo
