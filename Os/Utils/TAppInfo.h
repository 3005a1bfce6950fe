// The program's version information, its folders and the wizards', its partner identity, the maker's Web addresses.
#pragma once
#include "Os/Utils/TResInfo.h"

// A light handle: every answer but the copied version information lives in program-wide
// values that the first constructions fill.
class TAppInfo : public TResInfo {
 public:
  TAppInfo();
  TAppInfo(const TAppInfo&) = default;
  TAppInfo& operator=(const TAppInfo&) = default;
  ~TAppInfo() override = default;

  // The folder of the program file.
  CString GetPath();
  // Per-user folders: below $XDG_DATA_HOME/Tomelo, never beside the program.
  CString GetOSUserDataPath();
  CString GetOSUserAppDataPath();

  CString GetAuthorUser();
  CString GetAuthorSKU();
  CString GetAuthorPartner();
  // The first four characters of the partner code.
  CString GetRootAuthorPartner();
  CString GetAuthorPublicPartner();
  CString GetAuthorPartnerDefaultRedirect();
  CString GetDefaultAppPhotoUrl();

  // A default folder of the wizards: the preference when set, else made below the user-data
  // folder and written back.
  CString GetDefaultExportPath();
  CString GetDefaultImportPath();
  CString GetDefaultPhotoPath();
  CString GetDefaultNewDocumentPath();
  CString GetDefaultNewImportedDocumentPath();

  // The folder chosen earlier in this run, else the default.
  CString GetSessionExportPath();
  CString GetSessionImportPath();
  CString GetSessionPhotoPath();
  CString GetSessionNewDocumentPath();
  void SetSessionExportPath(CString path);
  void SetSessionImportPath(CString path);
  void SetSessionPhotoPath(CString path);
  void SetSessionNewDocumentPath(CString path);

  // The query appended to addresses on the maker's site; each value escaped for a query.
  CString BuildFullUrlParameters();
  // The maker's host followed by the path, with its blanks encoded.
  CString BuildTomeloWebUrl(CString path);

  bool IsCompatibleLook(TResInfo* pack);
  bool IsCompatibleLanguage(TResInfo* pack);
  bool IsCompatibleSound(TResInfo* pack);
  bool IsCompatible(TResInfo* pack);
  bool IsAuthorizedLook(TResInfo* pack);
  bool IsAuthorizedLanguage(TResInfo* pack);
  bool IsAuthorizedSound(TResInfo* pack);
  bool IsAuthorized(TResInfo* pack);
  bool IsOpenLook();
  bool IsOpenLanguage();
  bool IsOpenSound();

  static CString fAuthorizedLooks;
  static CString fAuthorizedLanguages;
  static CString fAuthorizedSounds;

  static CString m_szSessionExportPath;
  static CString m_szSessionImportPath;
  static CString m_szSessionPhotoPath;
  static CString m_szSessionNewDocumentPath;

  static const char m_szRegKey[];
  static const char m_szRegExportPath[];
  static const char m_szRegImportPath[];
  static const char m_szRegPhotoPath[];
  static const char m_szRegNewImportedDocumentPath[];
  static const char m_szRegNewPagePath[];
  static const char m_szRegNewPageSectionKey[];

  // The file name of the branding module, beside the program, whose version block holds the
  // partner's lists of authorised packs.
  static const char m_szBrandingModule[];

  // Forgets the values computed once per process (folders, partner, authorised lists, the session's
  // choices), so the next question reads them again; for tests of several starts in one process.
  static void Forget();

 private:
  CString defaultFolder(LPCSTR section, LPCSTR value, const UINT* folderIds, int count);
};

namespace tomelo {
// Escapes what would break a query value: '&', '#', '%', '+', '=', blanks, control bytes and
// bytes beyond ASCII become %XX; everything else, "/", ":" and "-" among it, is kept.
CString EscapeQueryValue(const CString& value);
}  // namespace tomelo
