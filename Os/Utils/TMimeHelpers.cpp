// MIME helpers: the program-wide lists and caches, the registry scans that fill them, the built-in table of office and image types.
#include "Os/Utils/TMimeHelpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Collections/TLockedMap.h"
#include "Os/Utils/TLocker.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/ShellPath.h"
#include "Platform/Win32/Threads.h"

namespace {

// Answers which content types belong to an extension and the reverse, and whether a type or
// extension is filtered, embeddable or browsable, from registry data kept in one process-wide
// state(). TSystemMimeHelper does the lookups for the other helpers and caches one list per
// extension or type, built from the item's own key and then from an index of the registry branch.
// The embed and browsable lists are filled on first use through it. The state's lock must be
// re-entrant, since loaders call helpers that take it again. ForgetMimeHelperCaches drops the
// lists, caches and indexes, and later constructors and lookups rebuild them.
const char kFilterKey[] = "Software\\Tomelo\\NetLib\\Protocols\\Filter";
const char kContentTypes[] = "MIME\\DataBase\\Content Type";
const char kBrowserEmbedKey[] = "Software\\Microsoft\\Internet Explorer\\EmbedExtnToClsidMappings";
const char kQuickTimeEmbedKey[] = "SOFTWARE\\Apple Computer, Inc.\\QuickTime\\Registry Backup\\EmbedExtnToClsidMappings";

enum EmbedSource : DWORD { kFromBrowser = 1, kFromQuickTime = 2 };

// Places a row does not fill are null, and RegisterBuiltInExtensions skips them.
struct BuiltInRow {
  const char* types[5];
  const char* extensions[5];
};
// Every row that names a type acts, in this order.
const BuiltInRow kBuiltIn[] = {
    {{"application/rtf"}, {".rtf"}},
    {{"application/msword", "application/x-msword"}, {".doc"}},
    {{"application/msexcel", "application/x-msexcel", "application/xls", "application/vnd.ms-excel"}, {".xls"}},
    {{"application/vnd.ms-excel"}, {".xlb"}},
    {{"application/vnd.ms-powerpoint"}, {".pps"}},
    {{"application/mspowerpoint", "application/vnd.ms-powerpoint"}, {".ppt"}},
    {{"application/wordperfect5.1"}, {".wpd", ".wp6"}},
    {{"application/vnd.lotus-1-2-3"}, {".wk1", ".wk3", ".wk4", ".123"}},
    {{"application/pdf", "application/x-pdf"}, {".pdf"}},
    {{"image/bmp", "image/x-MS-bmp"}, {".bmp"}},
    {{"image/png", "image/x-png"}, {".png"}},
    {{"application/msworks", "application/vnd.ms-works"}, {".wps"}},
    {{"application/quattro-pro"}, {".wql"}},
    {{"image/tga"}, {".tga"}},
    {{"image/tiff"}, {".tiff", ".tif"}},
    {{"image/x-wmf"}, {".wmf"}},
    {{"image/cgm"}, {".cgm"}},
    {{"image/x-photoshop"}, {".psd"}},
    {{"image/pict"}, {".pct", ".pic"}},
    {{"image/x-macpaint"}, {".mac"}},
    {{"application/vnd.oasis.opendocument.text"}, {".odt"}},
    {{"application/vnd.oasis.opendocument.spreadsheet"}, {".ods"}},
    {{"application/vnd.oasis.opendocument.presentation"}, {".odp"}},
    {{"application/vnd.openxmlformats-officedocument.wordprocessingml.document"}, {".docx"}},
    {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, {".xlsx"}},
    {{"application/vnd.openxmlformats-officedocument.presentationml.presentation"}, {".pptx"}},
};

// What the helpers learn, kept until the library unloads. The locker guards creation and loading; the lists
// and maps themselves are locked collections.
struct MimeState {
  TLocker lock;
  TStringArray* filtered = nullptr;
  bool embedLoaded = false;
  TStringArray embedExtensions;
  std::vector<DWORD> embedSources;  // parallel to embedExtensions
  TStringArray embedMimeTypes;
  bool browsableLoaded = false;
  TStringArray browsableExtensions;
  TStringArray browsableMimeTypes;
  TStringToPtrHashTable* typesOfExtension = nullptr;
  TStringToPtrHashTable* extensionsOfType = nullptr;
  // One walk of the registry answers every type or extension asked after it: each pair is a key's name and the
  // type or extension it names, in the registry's order, as the per-item scans would meet them.
  struct Pair {
    CString name;
    CString named;
    CString clsid;  // types only: the class that shows the type, if any
  };
  bool typeIndexLoaded = false;
  std::vector<Pair> typeIndex;  // content type -> its "Extension"
  int extensionIndexRule = -1;  // the quick-check setting the extension index was walked under; -1 none
  std::vector<Pair> extensionIndex;  // dotted root key -> its "Content Type"
  // Set by any change under the classes root; the indexes are walked again after one.
  HANDLE classesChanged = nullptr;
  bool classesWatched = false;

  ~MimeState() {
    delete filtered;
    freeCache(typesOfExtension);
    freeCache(extensionsOfType);
  }
  static void freeCache(TStringToPtrHashTable* cache) {
    if (!cache) return;
    // The map holds bare pointers, so its lists are gathered and deleted here before the map
    // itself goes.
    TStringToPtrHashTable::ValueArray lists;
    cache->snapshot(nullptr, &lists);
    for (int i = 0; i < lists.getSize(); ++i) delete static_cast<TStringArray*>(lists.getAt(i));
    delete cache;
  }
};

MimeState& state() {
  static MimeState s;
  return s;
}

// Reduces a Content-Type header to the bare type: "text/html; charset=utf-8" becomes "text/html".
// Null gives an empty string, which isType() then rejects.
CString cleaned(LPCSTR type) {
  CString t(type ? type : "");
  int semicolon = t.Find(';');
  if (semicolon >= 0) t = t.Left(semicolon);
  t.Trim();
  return t;
}

bool isType(const CString& type) { return type.Find('/') >= 0; }

// Gives both spellings one cache key and one registry key: "doc" and ".doc" both become ".doc".
// Null or empty gives ".", so the result is never empty.
CString dotted(LPCSTR extension) {
  CString e(extension ? extension : "");
  if (e.IsEmpty() || e[0] != '.') e = "." + e;
  return e;
}

void addUnique(TStringArray& list, const CString& text) {
  if (!list.contains(text)) list.add(text);
}

void addAll(TStringArray& to, TStringArray& from) {
  for (int i = 0; i < from.getSize(); ++i) addUnique(to, from.getAt(i));
}

// A text value of an open key, empty when it cannot be read.
CString textValueOf(HKEY key, LPCSTR name) {
  // One read for the short values the MIME database holds; a longer one is read again at its size.
  char buffer[256];
  DWORD size = sizeof buffer;
  LONG result = RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  // Registry text need not end in a null, so the length is searched for only within the bytes that
  // were read.
  if (result == ERROR_SUCCESS) return CString(buffer, static_cast<int>(strnlen(buffer, size)));
  // ERROR_MORE_DATA leaves the needed byte count in `size`, which sizes the second read. Other
  // failures give an empty text.
  if (result != ERROR_MORE_DATA || size == 0) return CString();
  std::vector<char> longer(size);
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(longer.data()), &size) != ERROR_SUCCESS)
    return CString();
  return CString(longer.data(), static_cast<int>(strnlen(longer.data(), std::min<size_t>(size, longer.size()))));
}

// A text value of a key, empty when the key or value cannot be read.
CString textValue(HKEY root, LPCSTR path, LPCSTR name) {
  TRegKey key;
  if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS) return CString();
  return textValueOf(key, name);
}

// With no buffers the call only tells whether the value exists, so a value holding an empty text
// counts as present.
bool hasValue(HKEY key, LPCSTR name) { return RegQueryValueEx(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; }

// The subkey names of a key, in the registry's order; stops at the first failure other than a long name.
template <class Visit>
void forEachSubkey(HKEY key, Visit visit) {
  for (DWORD i = 0;; ++i) {
    char name[260];
    // Set again on each turn, because RegEnumKeyEx overwrites it with the length of the name it
    // returned.
    DWORD size = sizeof name;
    LONG result = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return;
    if (result != ERROR_SUCCESS) continue;
    if (!visit(CString(name))) return;
  }
}

// The value names of a key from the first; `visit` answers false to stop.
template <class Visit>
void forEachValueName(HKEY key, Visit visit) {
  for (DWORD i = 0;; ++i) {
    char name[260];
    DWORD size = sizeof name;
    LONG result = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return;
    if (result != ERROR_SUCCESS) continue;
    if (!visit(CString(name))) return;
  }
}

bool browsableClass(const CString& clsid) {
  // A type without a CLSID ends here. The test matters because an empty class would otherwise make
  // a path without a class name.
  if (clsid.IsEmpty() || clsid.GetLength() >= 64) return false;
  TRegKey browse;
  return browse.Open(HKEY_CLASSES_ROOT, CString("CLSID\\") + clsid + "\\BrowseInPlace", KEY_READ) == ERROR_SUCCESS;
}

// The cached list of a key, or the one just built when no other thread entered one first.
TStringArray* cached(TStringToPtrHashTable& cache, const CString& key, TStringArray* (*build)(const CString&)) {
  void* found = nullptr;
  if (cache.lookup(key, found)) return static_cast<TStringArray*>(found);
  // Built without holding the map's locker, since the builders walk the registry and take the
  // state's lock. Two threads may therefore build the same list at once.
  TStringArray* list = build(key);
  TLockerGuard guard(cache.getLocker());
  // Looked up again under the locker: the thread that comes second deletes its own list and
  // returns the first one, so a pointer already handed out stays the cached one.
  if (cache.lookup(key, found)) {
    delete list;
    return static_cast<TStringArray*>(found);
  }
  cache.put(key, list);
  return list;
}

// A type or extension registered here is met by the next scan of one not asked yet.
void forgetIndexes() {
  MimeState& s = state();
  TLockerGuard guard(&s.lock);
  // Only the indexes go. Lists already cached for an extension or type stay as they are until
  // ForgetMimeHelperCaches.
  s.typeIndexLoaded = false;
  s.typeIndex.clear();
  s.extensionIndexRule = -1;
  s.extensionIndex.clear();
}

// Drops the indexes when the classes root changed since they were walked, and watches it again; the caller holds
// the lock. Without a watch an index serves the one lookup it is walked for.
void checkIndexes() {
  MimeState& s = state();
  if (!s.classesChanged) s.classesChanged = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // A wait of zero only polls. A timeout means the event is not set, so nothing under the root has
  // changed and both indexes still hold.
  if (s.classesWatched && WaitForSingleObject(s.classesChanged, 0) == WAIT_TIMEOUT) return;
  forgetIndexes();
  if (!s.classesChanged) return;
  // The order matters: reset, then watch, then let the caller walk. A change made during the walk
  // sets the event and is noticed at the next check, whereas a reset after the walk would lose it.
  // A registry notification fires once, so the watch has to be requested anew each time.
  ResetEvent(s.classesChanged);
  s.classesWatched = RegNotifyChangeKeyValue(HKEY_CLASSES_ROOT, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                             s.classesChanged, TRUE) == ERROR_SUCCESS;
}

const std::vector<MimeState::Pair>& typeIndex() {
  MimeState& s = state();
  // This guard ends on return while the result refers to the shared vector, so a caller must hold
  // the lock itself for as long as it reads, or copy the vector under it.
  TLockerGuard guard(&s.lock);
  checkIndexes();
  if (s.typeIndexLoaded) return s.typeIndex;
  // Set before the key is opened, so a missing key counts as an empty index and is not tried again
  // until the indexes are dropped.
  s.typeIndexLoaded = true;
  TRegKey types;
  if (types.Open(HKEY_CLASSES_ROOT, kContentTypes, KEY_READ) != ERROR_SUCCESS) return s.typeIndex;
  forEachSubkey(types, [&](const CString& type) {
    TRegKey key;
    if (key.Open(types, type, KEY_READ) == ERROR_SUCCESS)
      s.typeIndex.push_back({type, textValueOf(key, "Extension"), textValueOf(key, "CLSID")});
    else
      s.typeIndex.push_back({type, CString(), CString()});
    return true;
  });
  return s.typeIndex;
}

// The root's extension keys; with the quick check on, the walk ends at the first other name after them.
const std::vector<MimeState::Pair>& extensionIndex() {
  int quickCheck = 1;
  // A setting that cannot be read leaves the quick check on.
  if (TPreferences("Settings").GetInt("ExtensionQuickCheck", quickCheck) != 0) quickCheck = 1;
  const int rule = quickCheck != 0 ? 1 : 0;
  MimeState& s = state();
  TLockerGuard guard(&s.lock);
  checkIndexes();
  // An index walked under the other rule may have stopped earlier or later, so it is not reused;
  // -1 matches neither rule.
  if (s.extensionIndexRule == rule) return s.extensionIndex;
  s.extensionIndex.clear();
  s.extensionIndexRule = rule;
  bool metDotted = false;
  forEachSubkey(HKEY_CLASSES_ROOT, [&](const CString& name) {
    bool isDotted = !name.IsEmpty() && name[0] == '.';
    // Names before the first dotted one are passed over under both rules. With the quick check on
    // and the names "*", ".aac", ".doc", "acrobat", the walk goes past "*", takes two extensions
    // and stops at "acrobat".
    if (!isDotted) return !(rule != 0 && metDotted);
    metDotted = true;
    // The length includes the dot, so at most four characters may follow it: ".docx" (5) is
    // indexed, ".xhtml" (6) is not. A longer one still counts as met for the quick check.
    if (name.GetLength() < 6) s.extensionIndex.push_back({name, textValue(HKEY_CLASSES_ROOT, name, "Content Type"), {}});
    return true;
  });
  return s.extensionIndex;
}

TStringArray* buildTypesOf(const CString& extension) {
  auto* list = new TStringArray;
  // The extension's own type goes in first, because GetMimeTypeFromExtension answers with the
  // first entry. The types that name this extension as theirs follow in registry order.
  CString own = textValue(HKEY_CLASSES_ROOT, extension, "Content Type");
  if (!own.IsEmpty()) list->add(own);
  // Held over the whole loop, since typeIndex() returns a reference that another thread's check
  // could clear. Entries without an extension cannot match, because `extension` has at least its
  // dot.
  TLockerGuard guard(&state().lock);
  for (const MimeState::Pair& pair : typeIndex())
    if (pair.named == extension) addUnique(*list, pair.name);
  return list;
}

TStringArray* buildExtensionsOf(const CString& type) {
  auto* list = new TStringArray;
  // The type's own extension leads for the same reason as in buildTypesOf, and it is taken at any
  // length. The index adds only the short extensions whose "Content Type" is this type.
  CString own = textValue(HKEY_CLASSES_ROOT, CString(kContentTypes) + "\\" + type, "Extension");
  if (!own.IsEmpty()) list->add(own);
  TLockerGuard guard(&state().lock);
  for (const MimeState::Pair& pair : extensionIndex())
    if (pair.named == type) addUnique(*list, pair.name);
  return list;
}

void loadEmbedLists() {
  MimeState& s = state();
  TLockerGuard guard(&s.lock);
  if (s.embedLoaded) return;
  // ForgetMimeHelperCaches only resets the flag, so entries from an earlier load are emptied here.
  s.embedExtensions.removeAll();
  s.embedSources.clear();
  s.embedMimeTypes.removeAll();
  s.embedLoaded = true;
  struct Source {
    const char* key;
    DWORD source;
  };
  // The browser's key is read first and a name is taken once, so an extension found under both
  // keys is marked kFromBrowser and IsQuickTimeEmbedFile answers false for it.
  for (const Source& source : {Source{kBrowserEmbedKey, kFromBrowser}, Source{kQuickTimeEmbedKey, kFromQuickTime}}) {
    TRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, source.key, KEY_READ) != ERROR_SUCCESS) continue;
    forEachSubkey(key, [&](const CString& name) {
      // The length includes the dot, so up to five characters may follow it. Name and source are
      // added together, which keeps the two lists parallel.
      if (!name.IsEmpty() && name[0] == '.' && name.GetLength() < 7 && !s.embedExtensions.contains(name)) {
        s.embedExtensions.add(name);
        s.embedSources.push_back(source.source);
      }
      return true;
    });
  }
  TSystemMimeHelper system;
  for (int i = 0; i < s.embedExtensions.getSize(); ++i) {
    TStringArray* types = nullptr;
    if (system.GetMimeTypesFromExtension(s.embedExtensions.getAt(i), &types) == 0) addAll(s.embedMimeTypes, *types);
  }
}

void loadBrowsableLists() {
  MimeState& s = state();
  TLockerGuard guard(&s.lock);  // re-entrant: filling the type list reads the extension list
  if (s.browsableLoaded) return;
  s.browsableExtensions.removeAll();
  s.browsableMimeTypes.removeAll();
  // Set before the lists are filled. GetBrowsableMimeTypes below asks for the loaded extension
  // list and so comes back into this function; the flag makes that call return at once instead of
  // loading again.
  s.browsableLoaded = true;
  TInternetExplorerMimeHelper browser;
  // Must come before the types, which are worked out from the extensions stored here.
  browser.GetBrowsableExtensions(s.browsableExtensions, false);
  browser.GetBrowsableMimeTypes(s.browsableMimeTypes, false);
}

}  // namespace

// ---- TCustomMimeHelper ----

TCustomMimeHelper::TCustomMimeHelper() {
  MimeState& s = state();
  TLockerGuard guard(&s.lock);
  if (s.filtered) return;
  auto* list = new TStringArray;
  // Has to read the registry: the stored list is still null at this point, and asking for it would
  // add nothing. The new list is stored only once it is filled.
  GetFilteredMimeTypes(*list, false);
  s.filtered = list;
}

bool TCustomMimeHelper::IsFilteredMimeType(LPCSTR type, bool fromList) {
  CString t = cleaned(type);
  if (!isType(t)) return false;
  // Before a TCustomMimeHelper has built the list, or after it was forgotten, no type counts as
  // filtered by this route.
  if (fromList) return state().filtered && state().filtered->contains(t);
  TRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kFilterKey, KEY_READ) != ERROR_SUCCESS) return false;
  bool found = false;
  forEachValueName(key, [&](const CString& name) {
    // The registry route ignores case and stops at the first match.
    found = name.CompareNoCase(t) == 0;
    return !found;
  });
  return found;
}

bool TCustomMimeHelper::IsFilteredExtension(LPCSTR extension, bool fromList) {
  TStringArray* types = nullptr;
  // An extension is filtered when at least one of its types is, not just the first.
  if (TSystemMimeHelper().GetMimeTypesFromExtension(extension, &types) != 0) return false;
  for (int i = 0; i < types->getSize(); ++i)
    if (IsFilteredMimeType(types->getAt(i), fromList)) return true;
  return false;
}

long TCustomMimeHelper::GetFilteredMimeTypes(TStringArray& out, bool fromList) {
  if (fromList) {
    if (state().filtered) addAll(out, *state().filtered);
    return 0;
  }
  TRegKey key;
  // A missing key means that nothing is filtered, which is no failure; `out` keeps what it held.
  if (key.Open(HKEY_LOCAL_MACHINE, kFilterKey, KEY_READ) != ERROR_SUCCESS) return 0;
  // From the first value on: every value of the key names a type or not, none is a header to skip.
  forEachValueName(key, [&](const CString& name) {
    if (isType(name)) addUnique(out, name);
    return true;
  });
  return 0;
}

long TCustomMimeHelper::RegisterBuiltInExtensions(LPCSTR type) {
  CString t = cleaned(type);
  TSystemMimeHelper system;
  long result = 0;
  for (const BuiltInRow& row : kBuiltIn) {
    bool names = false;
    for (const char* name : row.types)
      if (name && t == name) names = true;
    // The loop goes on after a match because a type can stand in several rows.
    // "application/vnd.ms-excel" registers ".xls" and then ".xlb"; RegisterExtension keeps
    // existing values, so the type's "Extension" is not changed by the second row, while ".xlb"
    // can still get its own "Content Type".
    if (!names) continue;
    for (const char* extension : row.extensions)
      if (extension) result = system.RegisterExtension(t, extension);
  }
  return result;
}

// ---- TEmbedMimeHelper ----

bool TEmbedMimeHelper::IsEmbedMimeType(LPCSTR type) {
  loadEmbedLists();
  CString t = cleaned(type);
  return isType(t) && state().embedMimeTypes.contains(t);
}

bool TEmbedMimeHelper::IsEmbedExtension(LPCSTR extension) {
  loadEmbedLists();
  // Compared as given, with no dot added: the list holds dotted names, so "mov" does not match
  // ".mov".
  return state().embedExtensions.contains(CString(extension ? extension : ""));
}

long TEmbedMimeHelper::GetEmbedExtensions(TStringArray& out) {
  loadEmbedLists();
  addAll(out, state().embedExtensions);
  return 0;
}

long TEmbedMimeHelper::GetEmbedMimeTypes(TStringArray& out) {
  loadEmbedLists();
  addAll(out, state().embedMimeTypes);
  return 0;
}

bool TEmbedMimeHelper::IsQuickTimeEmbedFile(LPCSTR path) {
  loadEmbedLists();
  CString extension = PathFindExtensionA(path ? path : "");
  // Swaps the file's extension for the one its first type is registered with, so that variants of
  // one format are judged alike. If ".qt" leads to a type whose extension is ".mov", ".mov" is
  // looked up. When either lookup gives nothing, the file's own extension stays.
  if (!extension.IsEmpty()) {
    TSystemMimeHelper system;
    CString type, canonical;
    if (system.GetMimeTypeFromExtension(extension, type) == 0 && system.GetExtensionFromMimeType(type, canonical) == 0 &&
        !canonical.IsEmpty())
      extension = canonical;
  }
  MimeState& s = state();
  // The position in the extension list also picks the source. A path without an extension is not
  // found, since the list holds no empty name.
  int at = s.embedExtensions.find(extension, 0);
  return at >= 0 && static_cast<size_t>(at) < s.embedSources.size() && s.embedSources[at] == kFromQuickTime;
}

// ---- TInternetExplorerMimeHelper ----

bool TInternetExplorerMimeHelper::IsBrowsableMimeType(LPCSTR type, bool fromList) {
  CString t = cleaned(type);
  if (!isType(t)) return false;
  if (fromList) {
    loadBrowsableLists();
    return state().browsableMimeTypes.contains(t);
  }
  // Asks the registry whether the type's class has a BrowseInPlace key. A type without a CLSID
  // value is not browsable.
  return browsableClass(textValue(HKEY_CLASSES_ROOT, CString(kContentTypes) + "\\" + t, "CLSID"));
}

bool TInternetExplorerMimeHelper::IsBrowsableExtension(LPCSTR extension, bool fromList) {
  if (fromList) {
    loadBrowsableLists();
    // This route needs the leading dot, while the lookup below adds a missing one.
    return state().browsableExtensions.contains(CString(extension ? extension : ""));
  }
  TStringArray* types = nullptr;
  // Even here the types are checked against the loaded list; only the step from extension to types
  // is looked up for this call.
  if (TSystemMimeHelper().GetMimeTypesFromExtension(extension, &types) != 0) return false;
  for (int i = 0; i < types->getSize(); ++i)
    if (IsBrowsableMimeType(types->getAt(i), true)) return true;
  return false;
}

long TInternetExplorerMimeHelper::GetBrowsableExtensions(TStringArray& out, bool fromList) {
  if (fromList) {
    loadBrowsableLists();
    addAll(out, state().browsableExtensions);
    return 0;
  }
  TSystemMimeHelper system;
  // Taken before typeIndex() so that the copy is made under the lock.
  TLockerGuard guard(&state().lock);
  const std::vector<MimeState::Pair> types = typeIndex();  // a copy: a lookup below may walk the index again
  for (const MimeState::Pair& type : types) {
    TStringArray* extensions = nullptr;
    if (browsableClass(type.clsid) && system.GetExtensionsFromMimeType(type.name, &extensions) == 0)
      addAll(out, *extensions);
  }
  return 0;
}

long TInternetExplorerMimeHelper::GetBrowsableMimeTypes(TStringArray& out, bool fromList) {
  if (fromList) {
    loadBrowsableLists();
    addAll(out, state().browsableMimeTypes);
    return 0;
  }
  TStringArray extensions;
  // Starts from the extensions, so the result is wider than the types whose own class is
  // browsable: a type that shares an extension with a browsable one is included.
  // IsBrowsableMimeType can therefore answer differently with and without the list.
  GetBrowsableExtensions(extensions, true);
  TSystemMimeHelper system;
  for (int i = 0; i < extensions.getSize(); ++i) {
    TStringArray* types = nullptr;
    if (system.GetMimeTypesFromExtension(extensions.getAt(i), &types) == 0) addAll(out, *types);
  }
  return 0;
}

// ---- TSystemMimeHelper ----

TSystemMimeHelper::TSystemMimeHelper() {
  MimeState& s = state();
  TLockerGuard guard(&s.lock);
  // The lookups use these maps without testing for null, so a helper has to be constructed before
  // them, and again after ForgetMimeHelperCaches.
  if (!s.typesOfExtension) s.typesOfExtension = new TStringToPtrHashTable;
  if (!s.extensionsOfType) s.extensionsOfType = new TStringToPtrHashTable;
}

long TSystemMimeHelper::GetMimeTypesFromExtension(LPCSTR extension, TStringArray** out) {
  // The list handed out belongs to the cache: a caller must not delete it or use it after
  // ForgetMimeHelperCaches. An extension with no types yields an empty list and still returns 0.
  if (!out) return E_FAIL;
  *out = cached(*state().typesOfExtension, dotted(extension), buildTypesOf);
  return 0;
}

long TSystemMimeHelper::GetMimeTypeFromExtension(LPCSTR extension, CString& out) {
  TStringArray* types = nullptr;
  if (GetMimeTypesFromExtension(extension, &types) != 0) return E_FAIL;
  out = types->getFirst();
  return 0;
}

long TSystemMimeHelper::GetExtensionsFromMimeType(LPCSTR type, TStringArray** out) {
  if (!out) return E_FAIL;
  CString t = cleaned(type);
  // A text without a slash fails here, before it can become a cache key or part of a registry
  // path.
  if (!isType(t)) return E_FAIL;
  *out = cached(*state().extensionsOfType, t, buildExtensionsOf);
  return 0;
}

long TSystemMimeHelper::GetExtensionFromMimeType(LPCSTR type, CString& out) {
  CString t = cleaned(type);
  if (!isType(t)) return E_FAIL;
  TStringArray* extensions = nullptr;
  if (GetExtensionsFromMimeType(t, &extensions) != 0) return E_FAIL;
  out = extensions->getFirst();
  return 0;
}

// Writes the link both ways. For "application/pdf" and "pdf", the type's key gets "Extension" =
// ".pdf" and the key ".pdf" gets "Content Type" = "application/pdf".
long TSystemMimeHelper::RegisterExtension(LPCSTR type, LPCSTR extension) {
  CString t = cleaned(type);
  if (!isType(t)) return E_FAIL;
  CString e = dotted(extension);
  const REGSAM access = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
  bool ok = true;
  struct Pair {
    CString key;
    const char* name;
    CString value;
  };
  for (const Pair& p : {Pair{CString(kContentTypes) + "\\" + t, "Extension", e}, Pair{e, "Content Type", t}}) {
    TRegKey key;
    if (key.Create(HKEY_CLASSES_ROOT, p.key, nullptr, REG_OPTION_NON_VOLATILE, access) != ERROR_SUCCESS) {
      // One direction failing does not keep the other from being written, but the result is then
      // E_FAIL.
      ok = false;
      continue;
    }
    // A value already there is kept and counts as success, so an existing association is not
    // replaced.
    if (!hasValue(key, p.name) && key.SetValue(static_cast<LPCSTR>(p.value), p.name) != ERROR_SUCCESS) ok = false;
  }
  return ok ? 0 : E_FAIL;
}

void ForgetMimeHelperCaches() {
  MimeState& s = state();
  TLockerGuard guard(&s.lock);
  // The next TCustomMimeHelper constructed reads the filter key again.
  delete s.filtered;
  s.filtered = nullptr;
  // These lists are only marked stale; the next load empties and refills them.
  s.embedLoaded = false;
  s.browsableLoaded = false;
  // Deletes the lists along with the map, so pointers from GetMimeTypesFromExtension and
  // GetExtensionsFromMimeType end here. Setting the map to null lets the next TSystemMimeHelper
  // create a new one.
  MimeState::freeCache(s.typesOfExtension);
  s.typesOfExtension = nullptr;
  MimeState::freeCache(s.extensionsOfType);
  s.extensionsOfType = nullptr;
  forgetIndexes();
}
