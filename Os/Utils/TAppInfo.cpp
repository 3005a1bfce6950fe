// Program-wide application information: filled by the first constructions, then only copied and read.
#include "Os/Utils/TAppInfo.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <string>

#include "Os/Utils/IBrandingInfo.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TPartnerInfos.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Os/Utils/TSystemInfo.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/ModuleState.h"
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/Kernel.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/ShellPath.h"
#include "Resources/ProductInfo.h"
#include "Resources/ResourceIds.h"

// Gathers facts about the running program once and shares them between all TAppInfo objects:
// version, folders, partner identity, user and authorised packs. The constructor copies the
// version into the object and fills whatever shared value is still empty; the getters then only
// read copies under one lock. On top of these values stand the default and session folders, the
// parameters added to web addresses, and the tests that decide whether a look, language or sound
// pack fits the program and is authorised. A value that came out empty is computed again by the
// next construction.
CString TAppInfo::fAuthorizedLooks;
CString TAppInfo::fAuthorizedLanguages;
CString TAppInfo::fAuthorizedSounds;
CString TAppInfo::m_szSessionExportPath;
CString TAppInfo::m_szSessionImportPath;
CString TAppInfo::m_szSessionPhotoPath;
CString TAppInfo::m_szSessionNewDocumentPath;

const char TAppInfo::m_szRegKey[] = "Interface\\Wizard";
const char TAppInfo::m_szRegExportPath[] = "ExportPath";
const char TAppInfo::m_szRegImportPath[] = "ImportPath";
const char TAppInfo::m_szRegPhotoPath[] = "PhotoPath";
const char TAppInfo::m_szRegNewImportedDocumentPath[] = "NewImportedDocumentPath";
const char TAppInfo::m_szRegNewPagePath[] = "NewPagePath";
// The folder for new pages is kept in a section of its own; the other default folders share
// m_szRegKey.
const char TAppInfo::m_szRegNewPageSectionKey[] = "Interface\\DlgNewDoc";
const char TAppInfo::m_szBrandingModule[] = "SysWorks.so";

namespace {

// Values are written by whichever thread constructs while one is still empty (in this build the
// public partner always is), so each is read and written under this lock. The lock is never held
// while a value is computed: that reads files, the registry, the catalogues and COM servers,
// which may construct TAppInfo themselves.
std::mutex& valuesLock() {
  static std::mutex lock;
  return lock;
}

// An empty text means "not known yet", and so does a major version of 0. The lists need a separate
// flag because a list may still be empty after it was read.
struct ProgramValues {
  TResInfo version;
  bool listsRead = false;
  CString userDataPath;
  CString appDataPath;
  CString authorSKU;
  CString authorPartner;
  CString authorPublicPartner;
  CString authorPartnerRedirect;
  CString authorUser;
  CString photoUrl;
};

ProgramValues& values() {
  // Allocated once and never deleted, so the values remain usable while static objects are
  // destroyed at exit.
  static ProgramValues* v = new ProgramValues;
  return *v;
}

CString readValue(const CString& value) {
  // The copy is made while the lock is held, so the caller can use it freely afterwards.
  std::lock_guard<std::mutex> lock(valuesLock());
  return value;
}

void storeValue(CString& into, const CString& value) {
  std::lock_guard<std::mutex> lock(valuesLock());
  into = value;
}

// Computes a value only while it is empty, and keeps the first one stored.
template <class Compute>
void fillOnce(CString& slot, Compute compute) {
  if (!readValue(slot).IsEmpty()) return;
  // Runs without the lock, so two threads may compute the same value at once; the second test
  // below keeps the first result and drops the other.
  CString value = compute();
  std::lock_guard<std::mutex> lock(valuesLock());
  if (slot.IsEmpty()) slot = value;
}

CString userName() {
  char name[1024];
  DWORD size = sizeof name;
  if (!GetUserName(name, &size)) return CString("Default");
  return CString(name);
}

// Where the program's per-user files go in place of the program folder: $XDG_DATA_HOME/Tomelo.
CString perUserRoot() {
  std::string folder;
  tomelo::win32::SpecialFolderPath(CSIDL_APPDATA, &folder);
  return CString((folder + "/Tomelo").c_str());
}

// Only puts the path together: the per-user root, then "Users", then the system's user name. No
// folder is created.
CString userFolder() {
  CString path = perUserRoot();
  TPath::AddPath(path, "Users");
  TPath::AddPath(path, userName());
  return path;
}

TResInfo programVersion() {
  ProgramValues& v = values();
  {
    std::lock_guard<std::mutex> lock(valuesLock());
    if (v.version.GetMajorVersion() != 0) return v.version;
  }
  AFX_MODULE_STATE* state = AfxGetAppModuleState();
  // Without an application object the instance handle of the module state is used instead.
  HINSTANCE instance = state->m_pCurrentWinApp ? state->m_pCurrentWinApp->m_hInstance : state->m_hCurrentInstanceHandle;
  char path[MAX_PATH];
  DWORD length = GetModuleFileName(instance, path, sizeof path);
  TResInfo read;
  // A returned length equal to the buffer size means the path was cut, so it is not used. The
  // version then stays at 0 and the next call tries again.
  if (length != 0 && length < sizeof path) read.Init(path);
  std::lock_guard<std::mutex> lock(valuesLock());
  // Another thread may have stored its result meanwhile; the first one is kept and returned to
  // both.
  if (v.version.GetMajorVersion() == 0) v.version = read;
  return v.version;
}

CString programFolderOf(const TResInfo& version) {
  CString path = version.GetFilePath();
  // A path that would not fit the buffer with its terminating zero gives an empty folder instead
  // of an overflow.
  if (path.GetLength() >= MAX_PATH) return CString();
  char buffer[MAX_PATH];
  std::strcpy(buffer, path);
  // Cuts the file name off in place: "/opt/tomelo/reader" becomes "/opt/tomelo".
  PathRemoveFileSpec(buffer);
  return CString(buffer);
}

}  // namespace

// Empties every shared text, the session folders included, but keeps the version. The next
// construction fills the values again; until then the getters return empty texts.
void TAppInfo::Forget() {
  std::lock_guard<std::mutex> lock(valuesLock());
  ProgramValues& v = values();
  v.listsRead = false;
  for (CString* value : {&v.userDataPath, &v.appDataPath, &v.authorSKU, &v.authorPartner, &v.authorPublicPartner,
                         &v.authorPartnerRedirect, &v.authorUser, &v.photoUrl, &fAuthorizedLooks,
                         &fAuthorizedLanguages, &fAuthorizedSounds, &m_szSessionExportPath, &m_szSessionImportPath,
                         &m_szSessionPhotoPath, &m_szSessionNewDocumentPath})
    value->Empty();
}

namespace {

void readAuthorisedLists(const CString& programFolder) {
  {
    std::lock_guard<std::mutex> lock(valuesLock());
    if (values().listsRead) return;
    // Set before the module is read, so that a TAppInfo constructed during the reading does not
    // start it again.
    values().listsRead = true;
  }
  TPartnerInfos partner;
  partner.Init(programFolder + "/" + TAppInfo::m_szBrandingModule);
  storeValue(TAppInfo::fAuthorizedLooks, partner.GetAuthorizedLooks());
  storeValue(TAppInfo::fAuthorizedLanguages, partner.GetAuthorizedLanguages());
  storeValue(TAppInfo::fAuthorizedSounds, partner.GetAuthorizedSounds());
}

// The first setting found decides: a path relative to the program folder, then an absolute one,
// then the user's own folder. GetString returns 0 when the value exists.
CString appDataPath(const CString& programFolder) {
  TPreferences databases("Databases");
  CString value;
  if (databases.GetString("RelativePath", value) == 0) {
    CString path = programFolder;
    TPath::AddPath(path, value);
    // The result is the folder above the one the setting names: "Data/Db" under "/opt/tomelo"
    // leads to "/opt/tomelo/Data".
    TPath::AddPath(path, "..");
    return path;
  }
  if (databases.GetString("AbsolutePath", value) == 0) {
    TPath::AddPath(value, "..");
    return value;
  }
  CString path = userFolder();
  TPath::AddPath(path, "Application Data");
  return path;
}

// Calls the getter chosen by the member pointer. A failure gives an empty text, which fillOnce
// treats as still unknown. The returned BSTR belongs to the caller and is freed here;
// SysFreeString accepts null.
CString readProperty(IBrandingInfo* branding, HRESULT (STDMETHODCALLTYPE IBrandingInfo::*get)(BSTR*)) {
  BSTR text = nullptr;
  CString value;
  if (SUCCEEDED((branding->*get)(&text))) value = tomelo::com::toUtf8(text).c_str();
  SysFreeString(text);
  return value;
}

void readPartnerIdentity() {
  ProgramValues& v = values();
  using Getter = HRESULT (STDMETHODCALLTYPE IBrandingInfo::*)(BSTR*);
  // Pairs each shared slot with the getter that fills it, so a further property needs only a new
  // row here.
  const std::pair<CString*, Getter> fields[] = {
      {&v.authorSKU, &IBrandingInfo::get_ReaderSKU},
      {&v.authorPartner, &IBrandingInfo::get_ReaderPartner},
      {&v.authorPublicPartner, &IBrandingInfo::get_PublicReaderPartner},
      {&v.authorPartnerRedirect, &IBrandingInfo::get_ReaderPartnerRedirect},
  };
  bool missing = false;
  // The branding object is created only when at least one of the four values is still empty.
  for (const auto& field : fields) missing = missing || readValue(*field.first).IsEmpty();
  if (!missing) return;
  CoInitialize(nullptr);
  {
    // The inner block releases the branding object before CoUninitialize runs.
    CComPtr<IBrandingInfo> branding;
    if (SUCCEEDED(branding.CoCreateInstance(CLSID_TBrandingInfo, nullptr,
                                            CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
      for (const auto& field : fields) fillOnce(*field.first, [&] { return readProperty(branding, field.second); });
  }
  CoUninitialize();
}

CString authorUser() {
  TRegKey key;
  if (key.Open(HKEY_CURRENT_USER, "Software\\Tomelo\\UserData", KEY_ALL_ACCESS) != ERROR_SUCCESS) return CString();
  char text[257] = "";
  // One byte less than the buffer, which leaves room for the terminator.
  DWORD count = 256;
  if (key.QueryValue(text, "UserID", &count) != ERROR_SUCCESS) return CString();
  // Text in the registry need not end with a zero, so one is written after the bytes read, at
  // index 256 at the latest.
  text[count < 256 ? count : 256] = '\0';
  return CString(text);
}

CString photoUrl() {
  CString url;
  // Without a neutral language the address stays empty, and the next construction asks again.
  if (TLanguagesInfo().GetNeutralLanguage()) url.Format("internal://neutral/%d", IDR_DEFAULT_AUTHOR_PHOTO);
  return url;
}

}  // namespace

// The order matters: the version brings the file path from which GetPath derives the folder, and
// the lists and the application data path need that folder. Once everything is filled, a
// construction costs little more than copying the version.
TAppInfo::TAppInfo() : TResInfo(nullptr) {
  ProgramValues& v = values();
  programVersion().CopyTo(*this);
  const CString folder = GetPath();
  readAuthorisedLists(folder);
  fillOnce(v.userDataPath, [] { return userFolder(); });
  fillOnce(v.appDataPath, [&] { return appDataPath(folder); });
  readPartnerIdentity();
  fillOnce(v.authorUser, [] { return authorUser(); });
  fillOnce(v.photoUrl, [] { return photoUrl(); });
}

// Worked out from this object's own copy of the version, unlike the getters below, which read the
// shared values.
CString TAppInfo::GetPath() { return programFolderOf(*this); }
CString TAppInfo::GetOSUserDataPath() { return readValue(values().userDataPath); }
CString TAppInfo::GetOSUserAppDataPath() { return readValue(values().appDataPath); }
CString TAppInfo::GetAuthorUser() { return readValue(values().authorUser); }
CString TAppInfo::GetAuthorSKU() { return readValue(values().authorSKU); }
CString TAppInfo::GetAuthorPartner() { return readValue(values().authorPartner); }
// The first four characters identify the root partner, so "ABCD-12" counts as "ABCD"; a shorter
// name is returned whole. The authorisation tests compare with this form.
CString TAppInfo::GetRootAuthorPartner() { return GetAuthorPartner().Left(4); }
CString TAppInfo::GetAuthorPublicPartner() { return readValue(values().authorPublicPartner); }
CString TAppInfo::GetAuthorPartnerDefaultRedirect() { return readValue(values().authorPartnerRedirect); }
CString TAppInfo::GetDefaultAppPhotoUrl() { return readValue(values().photoUrl); }

// A stored preference wins. Otherwise the path is built from the user's folder and the names in
// the resources, then stored, so later calls return the same folder even if those names change.
CString TAppInfo::defaultFolder(LPCSTR section, LPCSTR value, const UINT* folderIds, int count) {
  TPreferences prefs(section);
  CString path;
  if (prefs.GetString(value, path) == 0) return path;
  path = TAppInfo().GetOSUserDataPath();
  {
    // Makes the program's own module state current so that LoadString finds its texts; the block
    // ends the switch before the folder is created.
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    for (int i = 0; i < count; ++i) {
      CString name;
      // A name that is missing or empty is skipped, which leaves the path one level shorter.
      if (name.LoadString(folderIds[i]) && !name.IsEmpty()) TPath::AddPath(path, name);
    }
  }
  // Only the last level: a missing parent (before the first run made the user's folder) is
  // no error, and the path is kept all the same.
  CreateDirectoryA(path, nullptr);
  prefs.SetString(value, path);
  return path;
}

CString TAppInfo::GetDefaultExportPath() {
  static const UINT ids[] = {IDS_FOLDER_EXPORT};
  return defaultFolder(m_szRegKey, m_szRegExportPath, ids, 1);
}
CString TAppInfo::GetDefaultImportPath() {
  static const UINT ids[] = {IDS_FOLDER_IMPORT};
  return defaultFolder(m_szRegKey, m_szRegImportPath, ids, 1);
}
CString TAppInfo::GetDefaultPhotoPath() {
  static const UINT ids[] = {IDS_FOLDER_PHOTOS};
  return defaultFolder(m_szRegKey, m_szRegPhotoPath, ids, 1);
}
CString TAppInfo::GetDefaultNewDocumentPath() {
  static const UINT ids[] = {IDS_FOLDER_NEW_DOCUMENTS};
  return defaultFolder(m_szRegNewPageSectionKey, m_szRegNewPagePath, ids, 1);
}
CString TAppInfo::GetDefaultNewImportedDocumentPath() {
  // Two names give a nested folder: the one for imported documents lies inside the one for new
  // documents.
  static const UINT ids[] = {IDS_FOLDER_NEW_DOCUMENTS, IDS_FOLDER_IMPORTED_DOCUMENTS};
  return defaultFolder(m_szRegKey, m_szRegNewImportedDocumentPath, ids, 2);
}

// The folder chosen in this session comes first and is not written to the preferences. Falling
// back to the default may create that folder and store its path. The three getters below work the
// same way.
CString TAppInfo::GetSessionExportPath() {
  CString chosen = readValue(m_szSessionExportPath);
  return chosen.IsEmpty() ? GetDefaultExportPath() : chosen;
}
CString TAppInfo::GetSessionImportPath() {
  CString chosen = readValue(m_szSessionImportPath);
  return chosen.IsEmpty() ? GetDefaultImportPath() : chosen;
}
CString TAppInfo::GetSessionPhotoPath() {
  CString chosen = readValue(m_szSessionPhotoPath);
  return chosen.IsEmpty() ? GetDefaultPhotoPath() : chosen;
}
CString TAppInfo::GetSessionNewDocumentPath() {
  CString chosen = readValue(m_szSessionNewDocumentPath);
  return chosen.IsEmpty() ? GetDefaultNewDocumentPath() : chosen;
}

// Setting an empty path ends the session's choice, and the matching getter returns the default
// again.
void TAppInfo::SetSessionExportPath(CString path) { storeValue(m_szSessionExportPath, path); }
void TAppInfo::SetSessionImportPath(CString path) { storeValue(m_szSessionImportPath, path); }
void TAppInfo::SetSessionPhotoPath(CString path) { storeValue(m_szSessionPhotoPath, path); }
void TAppInfo::SetSessionNewDocumentPath(CString path) { storeValue(m_szSessionNewDocumentPath, path); }

namespace tomelo {

CString EscapeQueryValue(const CString& value) {
  static const char kHex[] = "0123456789ABCDEF";
  CString out;
  for (int i = 0; i < value.GetLength(); ++i) {
    // Unsigned, because a negative char would pass the comparison with 0x20 wrongly and index kHex
    // out of range.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // "%" is escaped as well, so that decoding gives back the exact value. "A&B c" becomes
    // "A%26B%20c", and each byte of a multi-byte character is escaped by itself.
    const bool escaped = c <= 0x20 || c >= 0x7F || c == '&' || c == '#' || c == '%' || c == '+' || c == '=';
    if (!escaped) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace tomelo

CString TAppInfo::BuildFullUrlParameters() {
  CString lang, look;
  TLanguage::GetPreferedUserMnemoLanguage(lang);
  TLookAndFeel::GetPreferedUserLookAndFeel(look);
  TLocalTime now;
  // The escaped texts are temporaries that live until the Format call ends, so the pointers passed
  // to it stay valid. The casts are needed because Format takes variable arguments. The result
  // starts with "?", so it belongs after an address without a query.
  CString query;
  // Values are escaped one by one: a partner, user or zone name holding '&' or '#' would
  // otherwise end its value or the whole query.
  query.Format("?Lang=%s&Look=%s&AuthorPartner=%s&AuthorUser=%s&AuthorSKU=%s&LocalZone=%s&LocalTime=%s",
               (LPCSTR)tomelo::EscapeQueryValue(lang), (LPCSTR)tomelo::EscapeQueryValue(look),
               (LPCSTR)tomelo::EscapeQueryValue(GetAuthorPartner()), (LPCSTR)tomelo::EscapeQueryValue(GetAuthorUser()),
               (LPCSTR)tomelo::EscapeQueryValue(GetAuthorSKU()),
               (LPCSTR)tomelo::EscapeQueryValue(now.GetLocalZone()),
               (LPCSTR)tomelo::EscapeQueryValue(now.GetStandardTime()));
  return query;
}

CString TAppInfo::BuildTomeloWebUrl(CString path) {
  CString url = CString(TOMELO_WEB_HOST) + path;
  // Only spaces are escaped here; other special characters in the path go through unchanged, so
  // query values must be escaped beforehand.
  url.Replace(" ", "%20");
  return url;
}

namespace {

bool atLeast(const TResInfo* pack, int major, int minor) {
  const int M = pack->GetMajorVersion(), m = pack->GetMinorVersion();
  // The minor number counts only when the major ones are equal: for a minimum of 2.5, version 3.0
  // passes and 2.4 does not.
  return M > major || (M == major && m >= minor);
}

// A pack is authorised by the program's list of its kind, or else by naming the root partner.
bool authorised(const TResInfo* pack, const CString& programList, const CString& rootPartner) {
  const CString& partners = pack->GetAuthorizedPartners();
  // With an open program list the pack decides: it is accepted when its partner list is open too
  // or names the root partner.
  if (tomelo::IsOpenList(programList))
    return tomelo::IsOpenList(partners) || tomelo::IsListMember(rootPartner, partners);
  // With a closed program list, a product named on it is accepted whatever partners the pack
  // states.
  if (tomelo::IsListMember(pack->GetProductName(), programList)) return true;
  // Here an open partner list is not enough, though it was above: a pack outside the closed list
  // must name the root partner itself.
  if (tomelo::IsOpenList(partners)) return false;
  return tomelo::IsListMember(rootPartner, partners);
}

}  // namespace

// The minimum comes from this object's version information and is compared with the pack's own
// version.
bool TAppInfo::IsCompatibleLook(TResInfo* pack) {
  return atLeast(pack, GetMinimalLookMajorVersion(), GetMinimalLookMinorVersion());
}
bool TAppInfo::IsCompatibleLanguage(TResInfo* pack) {
  return atLeast(pack, GetMinimalLanguageMajorVersion(), GetMinimalLanguageMinorVersion());
}
bool TAppInfo::IsCompatibleSound(TResInfo* pack) {
  return atLeast(pack, GetMinimalSoundMajorVersion(), GetMinimalSoundMinorVersion());
}
// Sound packs are not part of this test; they have their own.
bool TAppInfo::IsCompatible(TResInfo* pack) { return IsCompatibleLook(pack) && IsCompatibleLanguage(pack); }

bool TAppInfo::IsAuthorizedLook(TResInfo* pack) {
  return authorised(pack, readValue(fAuthorizedLooks), GetRootAuthorPartner());
}
bool TAppInfo::IsAuthorizedLanguage(TResInfo* pack) {
  // The neutral language is accepted before any list is looked at, so a closed list cannot shut it
  // out.
  if (pack->GetProductName() == "NEU") return true;
  return authorised(pack, readValue(fAuthorizedLanguages), GetRootAuthorPartner());
}
bool TAppInfo::IsAuthorizedSound(TResInfo* pack) {
  return authorised(pack, readValue(fAuthorizedSounds), GetRootAuthorPartner());
}
bool TAppInfo::IsAuthorized(TResInfo* pack) { return IsAuthorizedLook(pack) && IsAuthorizedLanguage(pack); }

// These three look only at the program's list and say nothing about a particular pack.
bool TAppInfo::IsOpenLook() { return tomelo::IsOpenList(readValue(fAuthorizedLooks)); }
bool TAppInfo::IsOpenLanguage() { return tomelo::IsOpenList(readValue(fAuthorizedLanguages)); }
bool TAppInfo::IsOpenSound() { return tomelo::IsOpenList(readValue(fAuthorizedSounds)); }
