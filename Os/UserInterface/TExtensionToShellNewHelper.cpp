// The shell "New" helper over HKEY_CLASSES_ROOT: items of extensions with their templates, names and icons; swapping a default handler to the pad and back.
#include "Os/UserInterface/TExtensionToShellNewHelper.h"

#include <cstdlib>
#include <memory>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/NarrowStrings.h"
#include "Os/Utils/TGlobalResource.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/ShellTemplates.h"
#include "Platform/Win32/ShellPath.h"
#include "Resources/ResourceIds.h"

// Finds the document types that can be created from a template, using the ShellNew keys of the
// registry. ScanExtensions collects the candidates, FillMapExtToShellNew examines each extension
// once, and ReadShellNewKey builds the item from its application and template data. Items are kept
// under the lower-case extension in static maps, and the lookups return null while the item map
// does not exist. SwapDefaultHandler works apart from this: it makes the program's class the
// default of an extension and keeps the former one in a value beside it, from which it can be
// restored.
TStringToPtrHashTable* TExtensionToShellNewHelper::s_pMapExtToShellNew = nullptr;
CMapStringToString* TExtensionToShellNewHelper::s_pExaminedExtensions = nullptr;
CStringList* TExtensionToShellNewHelper::s_pTakenOverExtensions = nullptr;
bool TExtensionToShellNewHelper::s_bScanned = false;

const char TExtensionToShellNewHelper::kProgramClass[] = "TomeloPad.Document";
const char TExtensionToShellNewHelper::kSwapValue[] = "Tomelo Swap";

namespace {

constexpr REGSAM kSwapAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
const char kShellFolders[] = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Refused by GetAppDataFromShellNew even when the browser or a MIME filter supports them.
const char* const kForbidden[] = {".htm", ".html", ".mht", ".mhtml"};

template <class... A>
void warn(LPCSTR format, const A&... args) {
  TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, format, args...);
}
template <class... A>
void warnToLog(LPCSTR format, const A&... args) {
  TL_TRACE(TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, format, args...);
}

CString gTemplatesFolder;
// A flag of its own, so that an empty folder value also counts as read.
bool gTemplatesRead = false;

// "file,index" as the shell writes icon locations: the index after the last comma, quotes removed.
void parseIconLocation(CString location, CString& file, int& index) {
  // Without a comma the index stays 0. The text "C:\App\pad.exe",-3 with its quotes gives the file
  // C:\App\pad.exe and the index -3.
  index = 0;
  const int comma = location.ReverseFind(',');
  if (comma >= 0) {
    index = std::atoi(static_cast<LPCSTR>(location.Mid(comma + 1)));
    location = location.Left(comma);
  }
  location.TrimLeft();
  location.TrimRight();
  location.Remove('"');
  file = location;
}

// The registry knows no templates of the desktop: they are written into it once per process, before the
// first extension is examined. Types without an icon of their own show the neutral pack's document.
void publishTemplatesOnce() {
  static bool published = false;
  if (published) return;
  // Set before the work, so a failed attempt is not repeated in this process.
  published = true;
  std::string icon;
  LPCSTR id = MAKEINTRESOURCE(IDI_GENERIC_DOCUMENT);
  if (HINSTANCE pack = TLFindResourceHandle(id, RT_GROUP_ICON)) {
    char path[MAX_PATH] = {};
    // A negative number after the comma names an icon by its resource id; a positive one would be
    // its position in the file.
    if (::GetModuleFileName(pack, path, MAX_PATH)) icon = std::string(path) + ",-" + std::to_string(IDI_GENERIC_DOCUMENT);
  }
  tomelo::shell::PublishTemplates(icon);
}

}  // namespace

// ---- CShellNewItem ----

CShellNewItem::~CShellNewItem() {
  // The item owns its icon, which ExtractIconEx created for it.
  if (m_hIcon) ::DestroyIcon(m_hIcon);
}

// Makes the next GetFullFileName() read the folder from the registry again.
void CShellNewItem::ForgetTemplatesFolder() {
  gTemplatesFolder.Empty();
  gTemplatesRead = false;
}

// The result points into m_szFullFileName, so it is good only while the item lives and until the
// next call changes that string. A failure to read the folder is not remembered: the next call
// tries, and reports, again.
LPCSTR CShellNewItem::GetFullFileName() {
  if (!gTemplatesRead) {
    TRegKey key;
    CString folder;
    if (key.Open(HKEY_CURRENT_USER, kShellFolders, KEY_READ) != ERROR_SUCCESS ||
        key.QueryValue(folder, "Templates") != ERROR_SUCCESS) {
      TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_TEMPLATES_FOLDER, __FILE__, __LINE__);
      return nullptr;
    }
    gTemplatesFolder = folder;
    gTemplatesRead = true;
  }
  // An absolute name is used as it stands; only a relative one is joined to the templates folder.
  if (!::PathIsRelative(m_szFileName)) {
    m_szFullFileName = m_szFileName;
  } else {
    char path[MAX_PATH] = {};
    lstrcpyn(path, gTemplatesFolder, MAX_PATH);
    if (!::PathAppend(path, m_szFileName)) return nullptr;
    m_szFullFileName = path;
  }
  return m_szFullFileName;
}

// ---- the helper ----

bool TExtensionToShellNewHelper::SwapDefaultHandler(int mode, const CString& extension, POSITION position) {
  if (mode != kTakeOver && mode != kGiveBack) return false;
  TRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, CString("SOFTWARE\\Classes\\") + extension, kSwapAccess) != ERROR_SUCCESS) {
    warn("Unable to open RegKey (%1)", extension);
    return false;
  }
  if (mode == kTakeOver) {
    CString previous;
    if (key.QueryDefaultValue(previous) != ERROR_SUCCESS) {
      warn("Unable to QueryValue (%1)/(Default)", extension);
      return false;
    }
    // Already taken over: going on would save the program's own class as the former handler and
    // lose the real one.
    if (previous.CompareNoCase(kProgramClass) == 0) return false;
    // The former handler is saved before the default is replaced, so a failure in between loses
    // nothing.
    if (key.SetValue(static_cast<LPCSTR>(previous), kSwapValue) != ERROR_SUCCESS) {
      warn("Unable to SetValue (Tomelo Swap)/(%1)", previous);
      return false;
    }
    if (key.SetDefaultValue(kProgramClass) != ERROR_SUCCESS) {
      warn("Unable to SetValue (TomeloPad.Document)");
      return false;
    }
    if (s_pTakenOverExtensions) s_pTakenOverExtensions->AddTail(extension);
    return true;
  }
  CString saved;
  if (key.QueryValue(saved, kSwapValue) != ERROR_SUCCESS) {
    warn("Unable to QueryValue (%1)/(Default)", extension);
    return false;
  }
  // The saved value is deleted only after the default has been restored; if restoring fails, it
  // remains for another attempt.
  if (key.SetDefaultValue(saved) != ERROR_SUCCESS || key.DeleteValue(kSwapValue) != ERROR_SUCCESS) {
    warn("Unable to SetValue (Default)/(%1)", saved);
    return false;
  }
  // Without a position the head of the list is removed, so a caller that passes none must give
  // extensions back in list order. A position must come from this same list.
  if (s_pTakenOverExtensions && !s_pTakenOverExtensions->IsEmpty())
    s_pTakenOverExtensions->RemoveAt(position ? position : s_pTakenOverExtensions->GetHeadPosition());
  return true;
}

CShellNewItem* TExtensionToShellNewHelper::GetItemForExtension(const CString& extension) {
  if (!s_pMapExtToShellNew) return nullptr;
  CString lower = extension;
  lower.MakeLower();
  CString seen;
  // Before a full scan, only the requested extension is examined. After one, the map alone
  // decides, and an extension outside the scan is no longer looked up in the registry.
  if (!s_bScanned && s_pExaminedExtensions && !s_pExaminedExtensions->Lookup(lower, seen)) FillMapExtToShellNew(extension);
  return static_cast<CShellNewItem*>(s_pMapExtToShellNew->get(lower));
}

TPtrIterator* TExtensionToShellNewHelper::GetItems() {
  if (!s_pMapExtToShellNew) return nullptr;
  if (!s_bScanned) ScanExtensions();
  return s_pMapExtToShellNew->createValueIterator();
}

// Scans even if a scan has been done, but extensions already examined are skipped and their items
// stay.
bool TExtensionToShellNewHelper::init() {
  if (!s_pMapExtToShellNew || !s_pExaminedExtensions) return false;
  ScanExtensions();
  TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "TExtensionToShellNewHelper::init %1!d! items",
           s_pMapExtToShellNew->getCount());
  return true;
}

void TExtensionToShellNewHelper::ScanExtensions() {
  if (!s_pMapExtToShellNew || !s_pExaminedExtensions) return;
  TStringArray found;
  TInternetExplorerMimeHelper().GetBrowsableExtensions(found);
  TStringArray types;
  TCustomMimeHelper().GetFilteredMimeTypes(types);
  TSystemMimeHelper system;
  for (int i = 0; i < types.getSize(); ++i) {
    CString extension;
    // Here 0 means success. An extension that several sources name does no harm, as
    // FillMapExtToShellNew examines it once.
    if (system.GetExtensionFromMimeType(types.getAt(i), extension) == 0 && !extension.IsEmpty()) found.add(extension);
  }
  for (int i = 0; i < found.getSize(); ++i) FillMapExtToShellNew(found.getAt(i));
  s_bScanned = true;
}

// True means that the extension has been examined, not that it has an item. One whose key cannot
// be opened gives false on the first call and true on later ones.
bool TExtensionToShellNewHelper::FillMapExtToShellNew(const CString& given) {
  if (!s_pMapExtToShellNew || !s_pExaminedExtensions) return false;
  // The MIME lists know extensions in lower case.
  CString lower = given;
  lower.MakeLower();
  const CString& extension = lower;
  CString seen;
  if (s_pExaminedExtensions->Lookup(lower, seen)) return true;
  // Marked before the registry is read, so an extension that fails is not tried again either.
  s_pExaminedExtensions->SetAt(lower, "");
  // Must come before the key is opened, since the templates are found through the registry.
  publishTemplatesOnce();

  TRegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, extension, KEY_READ) != ERROR_SUCCESS) {
    warn("Unable to open RegKey (%1)", extension);
    return false;
  }
  CString saved;
  if (key.QueryValue(saved, kSwapValue) == ERROR_SUCCESS) {
    // A swap an earlier run left behind.
    TRegKey writable;
    // The handler is restored before the default is read below, so the item is built for it and
    // not for the program's class. A second handle is opened because the first can only read.
    if (writable.Open(HKEY_CLASSES_ROOT, extension, kSwapAccess) == ERROR_SUCCESS &&
        writable.SetDefaultValue(saved) == ERROR_SUCCESS)
      writable.DeleteValue(kSwapValue);
  }
  CString progId;
  CShellNewItem* item = nullptr;
  if (key.QueryDefaultValue(progId) == ERROR_SUCCESS && !progId.IsEmpty()) {
    TRegKey typed;
    // A ShellNew key under the type's own subkey goes first: for .abc with the default Abc.Doc,
    // .abc\Abc.Doc\ShellNew is tried before .abc\ShellNew. The second is also tried when the first
    // exists but was refused.
    if (typed.Open(key, progId, KEY_READ) == ERROR_SUCCESS) item = ReadShellNewKey(typed, progId, extension);
  }
  if (!item) item = ReadShellNewKey(key, progId, extension);
  if (!item) return true;
  s_pMapExtToShellNew->put(lower, item);
  TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "FillMapExtToShellNew Add (%1)", extension);
  return true;
}

CShellNewItem* TExtensionToShellNewHelper::ReadShellNewKey(HKEY key, const CString& progId, const CString& extension) {
  TRegKey shellNew;
  // Only tests that the key is there. An extension without one is normal and is not logged.
  if (shellNew.Open(key, "ShellNew", KEY_READ) != ERROR_SUCCESS) return nullptr;
  // Held by a unique_ptr, so a failure in the template step also frees the item and its icon.
  std::unique_ptr<CShellNewItem> item(GetAppDataFromShellNew(progId, extension));
  if (!item) {
    warnToLog("GetAppDataFromShellNew failed for (%1)/(%2)", extension, progId);
    return nullptr;
  }
  if (!GetTemplateDataFromShellNew(key, item.get())) {
    warnToLog("GetTemplateDataFromShellNew failed for (%1)/(%2)", extension, progId);
    return nullptr;
  }
  return item.release();
}

CShellNewItem* TExtensionToShellNewHelper::GetAppDataFromShellNew(const CString& progId, const CString& extension) {
  // One of the two is enough: a MIME filter for the extension or the browser's support.
  if (!TCustomMimeHelper().IsFilteredExtension(extension) &&
      !TInternetExplorerMimeHelper().IsBrowsableExtension(extension)) {
    warnToLog("Extension (%1) is not supported by MimeFilter nor by IE", extension);
    return nullptr;
  }
  for (const char* forbidden : kForbidden)
    if (extension.CompareNoCase(forbidden) == 0) {
      warnToLog("Extension (%1) is forbidden", extension);
      return nullptr;
    }
  TRegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, progId, KEY_READ) != ERROR_SUCCESS) {
    warn("Unable to open RegKey (%1)", progId);
    return nullptr;
  }
  auto item = std::make_unique<CShellNewItem>();
  item->m_szProgID = progId;
  item->m_szExtension = extension;
  if (key.QueryDefaultValue(item->m_szDisplayName) != ERROR_SUCCESS) {
    warn("Unable to QueryDefaultValue (%1)", progId);
    return nullptr;
  }
  CString file;
  int index = 0;
  if (!GetAppIcon(progId, file, index)) return nullptr;
  HICON icon = nullptr;
  // Asks for one large icon and no small one; without it the type gets no item.
  if (::ExtractIconEx(file, index, &icon, nullptr, 1) != 1) {
    if (icon) ::DestroyIcon(icon);
    warn("Unable to ExtractIconEx %1!d! in (%2)", index, file);
    return nullptr;
  }
  item->m_hIcon = icon;
  return item.release();
}

bool TExtensionToShellNewHelper::GetAppIcon(const CString& progId, CString& file, int& index) {
  TRegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, progId, KEY_READ) != ERROR_SUCCESS) {
    warn("Unable to open RegKey (%1)", progId);
    return false;
  }
  TRegKey icon;
  // An existing DefaultIcon key settles the matter; the open command is consulted only when there
  // is none.
  if (icon.Open(key, "DefaultIcon", KEY_READ) == ERROR_SUCCESS) {
    CString location;
    icon.QueryDefaultValue(location);
    parseIconLocation(location, file, index);
    return true;
  }
  TRegKey command;
  if (command.Open(key, "shell\\open\\command", KEY_READ) != ERROR_SUCCESS) {
    warn("No Icon for the App (%1)", progId);
    return false;
  }
  CString line;
  if (command.QueryDefaultValue(line) != ERROR_SUCCESS) {
    warn("Unable to QueryDefaultValue (%1)/(DefaultIcon)", progId);
    return false;
  }
  // Lower case lets the search find .EXE as well; Windows paths ignore case.
  line.MakeLower();
  const int exe = line.Find(".exe");
  if (exe < 0) {
    warn("Open command don't contain exe file (%1)", progId);
    return false;
  }
  // Cuts off the arguments together with the closing quote, then the opening one: "c:\app\pad.exe"
  // "%1" becomes c:\app\pad.exe, whose first icon is used.
  line = line.Left(exe + 4);
  if (!line.IsEmpty() && line[0] == '"') line = line.Mid(1);
  file = line;
  index = 0;
  return true;
}

bool TExtensionToShellNewHelper::GetTemplateDataFromShellNew(HKEY parent, CShellNewItem* item) {
  TRegKey shellNew;
  if (shellNew.Open(parent, "ShellNew", KEY_READ) != ERROR_SUCCESS) {
    warn("Unable to open RegKey (%1)/(ShellNew)", item->m_szProgID);
    return false;
  }
  CString value;
  // A Command entry has a program create the document, so there is no template to copy and the
  // type is refused.
  if (shellNew.QueryValue(value, "Command") == ERROR_SUCCESS) return false;
  // The mere presence of NullFile counts; its content is not looked at.
  item->m_bNullFile = shellNew.QueryValue(value, "NullFile") == ERROR_SUCCESS;
  if (shellNew.QueryValue(item->m_szFileName, "FileName") != ERROR_SUCCESS) item->m_szFileName.Empty();
  item->m_szData.Empty();
  // A key with neither NullFile nor a file name gives no item.
  return item->m_bNullFile || !item->m_szFileName.IsEmpty();
}
