// Loading HTML templates from the resource chain and filling them in one or two passes.
#include "Os/Utils/THTMLString.h"

#include <mutex>
#include <optional>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Platform/Win32/Resources.h"
#include "Resources/ProductInfo.h"
#include "Resources/ResourceIds.h"

namespace {

// The program-wide values, each built at most once; worker threads format pages too, so they
// are built and read under a lock.
struct StandardValues {
  std::optional<CString> lookAddress;
  std::optional<CString> languageAddress;
  std::optional<CString> neutralAddress;
  std::optional<CString> programFolder;
  std::optional<CString> helpAddress;
  std::optional<CString> webAddress;
};

std::mutex& valuesLock() {
  static std::mutex lock;
  return lock;
}

// Allocated once and never deleted, so it stays usable during static destruction. The reference
// may be used only while valuesLock is held.
StandardValues& standardValues() {
  static StandardValues* v = new StandardValues;
  return *v;
}

CString packAddress(const TResInfo* pack) { return CString("res://") + (pack ? pack->GetFilePath() : CString()); }

CString helpAddress(const CString& programFolder) {
  CString file, page;
  // An identifier the chain lacks leaves its text empty, and the address is still built, without
  // that part.
  TLLoadString(IDS_HELP_FILE, file);
  TLLoadString(IDS_HELP_PAGE, page);
  CString path = programFolder;
  TPath::AddPath(path, file);
  CString address;
  address.Format("its:%s::/%s", (LPCSTR)path, (LPCSTR)page);
  return address;
}

// The second pass reads the first pass's result as a format: a percent sign inside a value
// (a folder named "100%", say) must reach it doubled to come out as itself.
CString literal(const CString& value) {
  CString doubled = value;
  doubled.Replace("%", "%%");
  return doubled;
}

}  // namespace

bool THTMLString::LoadTemplate(unsigned long id, CString& text) {
  // Only the low 16 bits count, as resource identifiers are words: 0x10005 asks for resource 5.
  LPCSTR name = MAKEINTRESOURCE(id & 0xFFFF);
  // When no pack has the template this is the application's own handle, so the search below covers
  // the program's resources too.
  HINSTANCE module = TLFindResourceHandle(name, RT_HTML);
  HRSRC resource = FindResource(module, name, RT_HTML);
  if (!resource) return false;
  HGLOBAL data = LoadResource(module, resource);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return false;
  // Resource bytes need not end in a null, so the length comes from the resource size. The copy is
  // made before the data is released.
  text = CString(static_cast<LPCSTR>(bytes), static_cast<int>(SizeofResource(module, resource)));
  FreeResource(data);
  return true;
}

CString THTMLString::FormatInternal(LPCSTR text, tomelo::MessageArgs args) {
  CString result;
  result.FormatMessageWith(text, args);
  return result;
}

int THTMLString::FormatWith(unsigned long id, tomelo::MessageArgs args) {
  CString text;
  if (!LoadTemplate(id, text)) return FALSE;
  *static_cast<CString*>(this) = FormatInternal(text, args);
  return TRUE;
}

int THTMLString::StdFormatWith(unsigned long id, tomelo::MessageArgs args) {
  CString text;
  if (!LoadTemplate(id, text)) return FALSE;
  // Picks the protected overload: for equal conversions C++ prefers a plain function to a
  // template, which would pack the already packed arguments once more.
  return StdFormat(text, args);
}

// The caller must hold valuesLock. The program folder is built before the help address, which
// reads it.
void THTMLString::InitInternal() {
  StandardValues& v = standardValues();
  if (!v.lookAddress) v.lookAddress = packAddress(TLooksInfo().GetCurrentLook());
  if (!v.languageAddress) v.languageAddress = packAddress(TLanguagesInfo().GetCurrentLanguage());
  if (!v.neutralAddress) v.neutralAddress = packAddress(TLanguagesInfo().GetNeutralLanguage());
  if (!v.programFolder) v.programFolder = TAppInfo().GetPath();
  if (!v.helpAddress) v.helpAddress = helpAddress(*v.programFolder);
  if (!v.webAddress) v.webAddress = TAppInfo().BuildTomeloWebUrl(CString());
}

void THTMLString::PurgeInternal() {
  std::lock_guard<std::mutex> lock(valuesLock());
  standardValues() = StandardValues();
}

int THTMLString::StdFormat(LPCSTR text, tomelo::MessageArgs args) {
  StandardValues v;
  {
    std::lock_guard<std::mutex> lock(valuesLock());
    InitInternal();
    // Formatting works on this copy, so the lock is not held during it and a purge on another
    // thread cannot take the values away.
    v = standardValues();
  }
  const CString partner = TAppInfo().GetAuthorPartner();
  CString version = TOMELO_VERSION_DOTTED;
  if (partner.CompareNoCase(TOMELO_MAKER_PARTNER) != 0) version += " - " + partner;
  // The position sets the insert number: values[0] is %1, and the two empty texts make %9 and %10
  // vanish. The array must outlive the argument list, which points into it.
  const CString values[] = {literal(*v.lookAddress),    literal(*v.languageAddress), literal(*v.neutralAddress),
                            literal(*v.helpAddress),    literal(*v.programFolder),   TOMELO_VERSION_SHORT,
                            literal(*v.webAddress),     literal(version),            CString(),
                            CString()};
  // Arguments 11 to 20 are themselves inserts, moving the caller's numbers down by ten. "%5 %12"
  // with folder C:\T becomes "C:\T %2", and the second pass puts the caller's second argument
  // there. A template needs "%%%%" for one percent sign, since each pass halves it.
  const auto first = tomelo::MakeMessageArgs(
      (LPCSTR)values[0], (LPCSTR)values[1], (LPCSTR)values[2], (LPCSTR)values[3], (LPCSTR)values[4],
      (LPCSTR)values[5], (LPCSTR)values[6], (LPCSTR)values[7], (LPCSTR)values[8], (LPCSTR)values[9], "%1", "%2",
      "%3", "%4", "%5", "%6", "%7", "%8", "%9", "%10");
  const CString once = FormatInternal(text, tomelo::MessageArgs(first));
  *static_cast<CString*>(this) = FormatInternal(once, args);
  return TRUE;
}
