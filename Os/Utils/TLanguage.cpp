// Language selection: the preferred language, else the user's, English or any installed one.
#include "Os/Utils/TLanguage.h"

#include <cstdlib>
#include <mutex>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TResInfo.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Win32/Locale.h"

// Turns the stored LangId into a language mnemonic and finds the installed pack for it.
// GetPreferedUserMnemoLanguage makes the choice: when no pack matches, it takes a fallback and
// rewrites LangId to fit. The chosen mnemonic is then remembered, and later calls answer from it
// until Forget, without reading the preferences. The path and name queries for the current
// language go through that choice first. The remembered mnemonic, emergency flag and unsafe name
// share one lock, held just while they are read or written.
const char TLanguage::m_szKey[] = "Interface\\Language";
const char TLanguage::m_szRelativePath[] = "RelativePath";
const char TLanguage::m_szLangId[] = "LangId";

namespace {

struct LanguageState {
  std::mutex lock;
  // Empty means no language has been chosen yet.
  CString remembered;
  bool emergency = false;
  CString unsafe;
};

LanguageState& state() {
  static LanguageState* s = new LanguageState;
  return *s;
}

CString remembered() {
  std::lock_guard<std::mutex> lock(state().lock);
  return state().remembered;
}

void remember(const CString& mnemonic) {
  std::lock_guard<std::mutex> lock(state().lock);
  state().remembered = mnemonic;
}

void setEmergency(bool on) {
  std::lock_guard<std::mutex> lock(state().lock);
  state().emergency = on;
}

// The low 16 bits are the language identifier; higher bits are dropped before the locale is made.
CString languageName(long id) {
  return tomelo::LocaleText(MAKELCID(LANGID(id & 0xFFFF), SORT_DEFAULT), LOCALE_SLANGUAGE, 128);
}

// The locale gives its identifier as hexadecimal text, so "0409" becomes 1033. Text without digits
// becomes 0.
int userDefaultLanguage() {
  CString hex = tomelo::LocaleText(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, 5);
  return static_cast<int>(std::strtol(hex, nullptr, 16));
}

CString userDefaultMnemonic() { return tomelo::LocaleText(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, 20); }

TPreferences prefs() { return TPreferences(TLanguage::m_szKey); }

// The pack that stands in for a language without one: the user's, English, else the first
// installed one that is not the neutral pack, provided there is more than that one.
TResInfo* fallbackPack(const CString& userMnemonic) {
  TLanguagesInfo languages;
  if (TResInfo* pack = languages.Get(userMnemonic)) return pack;
  if (TResInfo* pack = languages.Get(CString("ENU"))) return pack;
  // A single pack is not taken unless it passed one of the two tests above: with only "DEU"
  // installed and a user mnemonic of "FRA", the answer is null.
  if (languages.GetNb() <= 1) return nullptr;
  for (int i = 0; i < languages.GetNb(); ++i)
    if (TResInfo* pack = languages.Get(i); pack->GetProductName() != "NEU") return pack;
  return nullptr;
}

}  // namespace

// This and GetPreferedUserMnemoLanguage call each other when LangId is missing. Storing the user's
// default before asking for the mnemonic lets the nested call find LangId instead of coming back
// here.
unsigned long TLanguage::InitPreference() {
  TPreferences p = prefs();
  CString folder;
  if (p.GetString(m_szRelativePath, folder) != 0) p.SetString(m_szRelativePath, CString("Languages"));
  int id = 0;
  if (p.GetInt(m_szLangId, id) == 0) return static_cast<unsigned long>(id);
  TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_INF, TErr::NO_ID, __FILE__, __LINE__,
              "Registry Preference (%1)/(%2) not found", m_szKey, m_szLangId);
  const int userDefault = userDefaultLanguage();
  p.SetInt(m_szLangId, userDefault);
  CString mnemonic;
  if (!GetPreferedUserMnemoLanguage(mnemonic)) return static_cast<unsigned long>(userDefault);
  // A fallback taken before the user ever chose a language is no emergency.
  setEmergency(false);
  // Read again because the mnemonic call may have replaced the default with the identifier of a
  // fallback pack.
  p.GetInt(m_szLangId, id);
  return static_cast<unsigned long>(id);
}

bool TLanguage::ConvertIdToMnemo(long id, CString& mnemonic) {
  mnemonic = tomelo::LocaleText(MAKELCID(LANGID(id & 0xFFFF), SORT_DEFAULT), LOCALE_SABBREVLANGNAME, 4);
  if (!mnemonic.IsEmpty()) return true;
  CString hex;
  // Padded to four digits, so identifier 9 is logged as "0009".
  hex.Format("%04x", static_cast<unsigned>(id & 0xFFFF));
  TErr::trace(TErr::D_LOG | TErr::D_OUT, TErr::G_WAR, TErr::NO_ID, __FILE__, __LINE__,
              "No language mnemonic for the language identifier (%1)", (LPCSTR)hex);
  return false;
}

bool TLanguage::GetPreferedUserMnemoLanguage(CString& mnemonic) {
  CString kept = remembered();
  if (!kept.IsEmpty()) {
    mnemonic = kept;
    return true;
  }
  TPreferences p = prefs();
  int id = 0;
  if (p.GetInt(m_szLangId, id) != 0) {
    // InitPreference has by now run this method once itself and may have settled on a fallback;
    // the identifier it returns is converted and looked up again here.
    id = static_cast<int>(InitPreference());
    if (!ConvertIdToMnemo(id, mnemonic)) mnemonic.Empty();
  } else if (!ConvertIdToMnemo(id, mnemonic)) {
    // An identifier without a mnemonic is useless at the next start too, so the user's default
    // replaces it in the preferences.
    id = userDefaultLanguage();
    p.SetInt(m_szLangId, id);
    mnemonic = userDefaultMnemonic();
  }
  TLanguagesInfo languages;
  if (languages.Get(mnemonic)) {
    remember(mnemonic);
    return true;
  }
  {
    // Taken while id still names the language without a pack, and before locking, so the locale
    // call runs outside the lock.
    CString unsafe = languageName(id);
    std::lock_guard<std::mutex> lock(state().lock);
    state().unsafe = unsafe;
  }
  // This default stays stored if no fallback pack exists; otherwise the pack's own identifier
  // overwrites it below.
  p.SetInt(m_szLangId, userDefaultLanguage());
  mnemonic = userDefaultMnemonic();
  TResInfo* pack = fallbackPack(mnemonic);
  if (!pack) return false;
  setEmergency(true);
  mnemonic = pack->GetProductName();
  // Keeps the stored identifier in step with the mnemonic returned, so the next start looks for
  // the fallback pack directly.
  p.SetInt(m_szLangId, static_cast<int>(pack->GetTranslation()));
  remember(mnemonic);
  return true;
}

bool TLanguage::GetPreferedUserLanguage(CString& name) {
  name.Empty();
  CString mnemonic;
  // Must come before LangId is read, since choosing the mnemonic can rewrite it; the name then
  // belongs to the pack in use.
  if (!GetPreferedUserMnemoLanguage(mnemonic)) return false;
  int id = 0;
  if (prefs().GetInt(m_szLangId, id) != 0) return false;
  name = languageName(id);
  return !name.IsEmpty();
}

bool TLanguage::GetCurrentLanguageDllPath(CString& path) {
  CString mnemonic;
  if (!GetPreferedUserMnemoLanguage(mnemonic)) return false;
  return GetLanguageDllPathFromMnemo(mnemonic, path);
}

bool TLanguage::GetNeutralLanguageDllPath(CString& path) {
  path.Empty();
  return GetLanguageDllPathFromMnemo(CString("neu"), path);
}

bool TLanguage::GetLanguageDllPathFromMnemo(CString mnemonic, CString& path) {
  // The temporary catalogue object is gone after this statement, so the pack must stay valid
  // without it.
  TResInfo* pack = TLanguagesInfo().Get(mnemonic);
  if (!pack) return false;
  path = pack->GetFilePath();
  return true;
}

bool TLanguage::GetCurrentLanguageRelativeDllPath(CString& folder) {
  return prefs().GetString(m_szRelativePath, folder) == 0;
}

// Clears only the state in memory; a fallback already written to the preferences stays there.
void TLanguage::Forget() {
  std::lock_guard<std::mutex> lock(state().lock);
  state().remembered.Empty();
  state().emergency = false;
  state().unsafe.Empty();
}

CString TLanguage::GetUnsafeLanguage() {
  std::lock_guard<std::mutex> lock(state().lock);
  return state().unsafe;
}

bool TLanguage::IsOnEmergencyMode() {
  std::lock_guard<std::mutex> lock(state().lock);
  return state().emergency;
}

bool TLanguage::SetCurrentLanguage(CString mnemonic) {
  TResInfo* pack = TLanguagesInfo().Get(mnemonic);
  // Refusing a mnemonic without a pack keeps LangId on an installed language. The remembered
  // mnemonic is not touched.
  if (!pack) return false;
  return prefs().SetInt(m_szLangId, static_cast<int>(pack->GetTranslation())) == 0;
}

bool TLanguage::GetOSCountryFullName(CString& name) {
  name = tomelo::LocaleText(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, 30);
  return !name.IsEmpty();
}
