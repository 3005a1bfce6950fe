// Reading version blocks, and the rule that accepts or refuses a pack.
#include "Os/Utils/TResInfo.h"

#include <cstdio>
#include <cstring>

#include "Os/Utils/TAppInfo.h"
#include "Platform/Win32/Locale.h"
#include "Platform/Win32/Version.h"
#include "Resources/ProductInfo.h"

namespace tomelo {

// Reads the version block of a pack file and decides whether the program accepts that pack. The
// reader loads the block and picks its first language and code page pair, which Read then uses to
// find named texts. Init copies those texts into the TResInfo fields, and isCompatible judges the
// fields alone, so it is useful only after a successful Init.
VersionBlockReader::VersionBlockReader(const char* path) {
  if (!path) return;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(path, &handle);
  if (size == 0) return;
  std::string data(size, '\0');
  if (!GetFileVersionInfo(path, handle, size, data.data())) return;
  LPVOID fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValue(data.data(), "\\", &fixed, &length) || !fixed) return;
  // Kept only once the root block is found. The queries from here on must use m_data, because Read
  // later looks into that same buffer.
  m_data = std::move(data);
  LPVOID pairs = nullptr;
  // Four bytes hold one pair of language and code page; only the first pair is used, even if the
  // file lists more.
  if (VerQueryValue(m_data.data(), "\\VarFileInfo\\Translation", &pairs, &length) && pairs && length >= 4) {
    WORD pair[2];
    std::memcpy(pair, pairs, sizeof pair);
    m_language = pair[0];
    m_codePage = pair[1];
  }
}

bool VersionBlockReader::Read(const char* name, CString& value) const {
  if (!IsValid()) return false;
  char key[256];
  // The pair is written as eight hex digits: language 0x0409 and code page 0x04B0 give
  // "\StringFileInfo\040904b0\ProductName".
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", m_language, m_codePage, name);
  LPVOID text = nullptr;
  UINT length = 0;
  // A missing text leaves value as it was, so callers keep their defaults.
  if (!VerQueryValue(m_data.data(), key, &text, &length) || !text) return false;
  value = static_cast<const char*>(text);
  return true;
}

namespace {

CString trimmed(const CString& text) {
  CString copy = text;
  copy.Trim();
  return copy;
}

}  // namespace

CString LocaleText(LCID locale, DWORD type, int size) {
  CString text;
  int length = GetLocaleInfo(locale, type, text.GetBuffer(size), size);
  // The returned length counts the closing zero, hence the minus one. Zero means failure, for
  // instance a buffer too small, and gives an empty text.
  text.ReleaseBuffer(length > 0 ? length - 1 : 0);
  return text;
}

bool IsOpenList(const CString& list) {
  CString items = trimmed(list);
  return items.IsEmpty() || items == "*";
}

// Items are compared whole: a partner code that merely ends or begins another is not that partner.
bool IsListMember(const CString& item, const CString& list) {
  CString wanted = trimmed(item);
  // A blank item must not match the gap in a list such as "A,,B".
  if (wanted.IsEmpty()) return false;
  // With "AB, CD" the first pass compares "AB" and the second, from 3 to 6, " CD" without its
  // blank; start is then 7 and the loop ends. Case matters.
  for (int start = 0; start <= list.GetLength();) {
    int comma = list.Find(',', start);
    int end = comma < 0 ? list.GetLength() : comma;
    if (trimmed(list.Mid(start, end - start)) == wanted) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace tomelo

namespace {

// Reads "%d.%d" into a pair when the value is present and not empty.
void readMinimal(const tomelo::VersionBlockReader& block, const char* name, int (&pair)[2]) {
  CString text;
  if (!block.Read(name, text) || text.IsEmpty()) return;
  // A text such as "5" sets only the first number; the second keeps its former value.
  std::sscanf(text, "%d.%d", &pair[0], &pair[1]);
}

}  // namespace

// The qualified name calls this class's own Init.
TResInfo::TResInfo(const char* path) { TResInfo::Init(path); }

void TResInfo::Init(const char* path) {
  tomelo::VersionBlockReader block(path);
  // Without a readable block all fields keep their values, and isCompatible refuses an empty
  // product name.
  if (!block.IsValid()) return;
  m_filePath = path;
  block.Read("ProductName", m_productName);
  block.Read("CompanyName", m_companyName);
  block.Read("Comments", m_comments);
  m_languageAbbreviation = tomelo::LocaleText(MAKELCID(block.Language(), SORT_DEFAULT), LOCALE_SABBREVLANGNAME, 20);
  m_languageName = tomelo::LocaleText(MAKELCID(block.Language(), SORT_DEFAULT), LOCALE_SLANGUAGE, 128);
  // Language in the low half, code page in the high half: 0x0409 and 0x04B0 give 0x04B00409.
  m_translation = uint32_t(block.Language()) | (uint32_t(block.CodePage()) << 16);
  CString version;
  if (block.Read("ProductVersion", version))
    std::sscanf(version, "%d,%d,%d,%d", &m_version[0], &m_version[1], &m_version[2], &m_version[3]);
  m_type = eUnknown;
  CString type;
  block.Read("Type", type);
  if (type.CompareNoCase("Skin") == 0)
    m_type = eSkin;
  else if (type.CompareNoCase("Language") == 0)
    m_type = eLanguage;
  else if (type.CompareNoCase("Sound") == 0)
    m_type = eSound;
  // The minimal versions are read only when the type is absent or not one of the three known
  // kinds.
  if (m_type == eUnknown) {
    readMinimal(block, "MinimalLookVersion", m_minimalLook);
    readMinimal(block, "MinimalLanguageVersion", m_minimalLanguage);
    readMinimal(block, "MinimalSoundVersion", m_minimalSound);
  }
  block.Read("AuthorizedPartners", m_authorizedPartners);
}

bool TResInfo::isCompatible() {
  TAppInfo app;
  if (m_productName.IsEmpty()) return false;
  if (m_companyName.CompareNoCase(TOMELO_COMPANY_NAME) != 0) return false;
  if (m_version[0] <= 0) return false;
  // Each kind has its own pair of tests, and both must pass; the authorisation test runs only if
  // the version fits.
  switch (m_type) {
    case eSkin: return app.IsCompatibleLook(this) && app.IsAuthorizedLook(this);
    case eLanguage: return app.IsCompatibleLanguage(this) && app.IsAuthorizedLanguage(this);
    case eSound: return app.IsCompatibleSound(this) && app.IsAuthorizedSound(this);
    default: return app.IsCompatible(this) && app.IsAuthorized(this);
  }
}
