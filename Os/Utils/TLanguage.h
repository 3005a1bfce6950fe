// Which language pack the program uses, its file, and the fallbacks taken when the preferred language has none.
#pragma once
#include "Platform/Mfc/CString.h"

class TLanguage {
 public:
  // Writes the preferences that are missing and answers the language identifier.
  static unsigned long InitPreference();
  // The three-letter abbreviation of the identifier's language.
  static bool ConvertIdToMnemo(long id, CString& mnemonic);
  // The mnemonic of the language to use; the first success is kept for the whole run.
  static bool GetPreferedUserMnemoLanguage(CString& mnemonic);
  static bool GetPreferedUserLanguage(CString& name);
  static bool GetCurrentLanguageDllPath(CString& path);
  static bool GetNeutralLanguageDllPath(CString& path);
  static bool GetLanguageDllPathFromMnemo(CString mnemonic, CString& path);
  static bool GetCurrentLanguageRelativeDllPath(CString& folder);
  // The name of the preferred language that had no pack.
  static CString GetUnsafeLanguage();
  static bool IsOnEmergencyMode();
  // Takes effect at the next start: the running program keeps its language.
  static bool SetCurrentLanguage(CString mnemonic);
  static bool GetOSCountryFullName(CString& name);
  // Forgets the language the process chose and its emergency state, so the next question reads the
  // preferences again (for tests of several starts in one process).
  static void Forget();

  static const char m_szKey[];
  static const char m_szRelativePath[];
  static const char m_szLangId[];
};
