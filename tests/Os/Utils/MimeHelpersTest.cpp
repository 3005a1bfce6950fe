// MIME helpers against the registry's MIME database: the seeded types and the keys each test writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Win32/SystemHandlers.h"

namespace {

// The trailing backslash lets a type name be appended directly. The path is relative to
// HKEY_CLASSES_ROOT.
const char kTypes[] = "MIME\\DataBase\\Content Type\\";

// Creates the key when it is absent. The ASSERT macros need a function that returns void, and a
// failure leaves only this helper: the calling test runs on with the value unwritten.
void setText(HKEY root, const std::string& path, const char* name, const char* text) {
  TRegKey key;
  ASSERT_EQ(key.Create(root, path.c_str()), ERROR_SUCCESS) << path;
  ASSERT_EQ(key.SetValue(text, name), ERROR_SUCCESS);
}

void makeKey(HKEY root, const std::string& path) {
  TRegKey key;
  ASSERT_EQ(key.Create(root, path.c_str()), ERROR_SUCCESS) << path;
}

// Failure comes back as a marker text instead of a test failure, so a caller can expect a key to
// be absent by comparing with "<no key>", and can tell that from a key which merely lacks the
// value.
CString readText(HKEY root, const std::string& path, const char* name) {
  TRegKey key;
  CString text;
  if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS) return "<no key>";
  if (key.QueryValue(text, name) != ERROR_SUCCESS) return "<no value>";
  return text;
}

// The result is dropped, so a key that was not there is no error for the caller.
void removeKey(HKEY root, const std::string& path) { RegDeleteKey(root, path.c_str()); }

// Copies the texts into a vector so that one EXPECT_EQ checks content, order and length, and
// prints both sides when they differ.
std::vector<std::string> items(TStringArray& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getSize(); ++i) out.emplace_back((LPCSTR)list.getAt(i));
  return out;
}

using Texts = std::vector<std::string>;

TEST(TSystemMimeHelper, TypesOfAnExtensionInOrderAndCached) {
  setText(HKEY_CLASSES_ROOT, ".tmt", "Content Type", "application/x-tomelo-a");
  // The type ending in b is written before the one ending in a, so the expected order a, b cannot
  // come from the order of writing. The extension's own Content Type value names a.
  setText(HKEY_CLASSES_ROOT, std::string(kTypes) + "application/x-tomelo-b", "Extension", ".tmt");
  setText(HKEY_CLASSES_ROOT, std::string(kTypes) + "application/x-tomelo-a", "Extension", ".tmt");
  TSystemMimeHelper helper;
  TStringArray* types = nullptr;
  // Asked here without the dot and below with it: the equal pointers show that both spellings
  // reach one cache entry.
  ASSERT_EQ(helper.GetMimeTypesFromExtension("tmt", &types), 0);
  EXPECT_EQ(items(*types), (Texts{"application/x-tomelo-a", "application/x-tomelo-b"}));
  TStringArray* again = nullptr;
  ASSERT_EQ(helper.GetMimeTypesFromExtension(".tmt", &again), 0);
  EXPECT_EQ(again, types) << "htm and .htm answer the same cached list";

  // A third type now claims .tmt. A new scan would give three entries, so the size of 2 proves the
  // answer came from the cache.
  setText(HKEY_CLASSES_ROOT, std::string(kTypes) + "application/x-tomelo-c", "Extension", ".tmt");
  ASSERT_EQ(helper.GetMimeTypesFromExtension(".tmt", &again), 0);
  EXPECT_EQ(again->getSize(), 2) << "later registry changes are not seen";

  CString first;
  EXPECT_EQ(helper.GetMimeTypeFromExtension(".tmt", first), 0);
  EXPECT_STREQ((LPCSTR)first, "application/x-tomelo-a");
  // An unknown extension is a success with an empty text, not an error. The variable still holds
  // the type from the call before, so this also checks that the old text is cleared.
  EXPECT_EQ(helper.GetMimeTypeFromExtension(".nothing-here", first), 0);
  EXPECT_STREQ((LPCSTR)first, "");
  EXPECT_EQ(helper.GetMimeTypesFromExtension(".tmt", nullptr), E_FAIL);
}

TEST(TSystemMimeHelper, ExtensionsOfATypeCleanedFirst) {
  // The extension .tme is named twice, by the type's Extension value and by its own Content Type,
  // yet is expected once in the list.
  setText(HKEY_CLASSES_ROOT, std::string(kTypes) + "application/x-tomelo-e", "Extension", ".tme");
  for (const char* ext : {".tme", ".tm2", ".tmlong"}) setText(HKEY_CLASSES_ROOT, ext, "Content Type", "application/x-tomelo-e");
  setText(HKEY_CLASSES_ROOT, ".tm3", "Content Type", "application/x-tomelo-e; charset=x");
  TSystemMimeHelper helper;
  TStringArray* extensions = nullptr;
  // The blanks around the name and the parameter after the semicolon are cut off, leaving
  // application/x-tomelo-e. The later call with that clean name gets the same pointer, so the
  // cache goes by the cleaned type.
  ASSERT_EQ(helper.GetExtensionsFromMimeType("  application/x-tomelo-e ; q=1", &extensions), 0);
  // The type's own value first; a name of 6 characters or more is never found; values compare exactly.
  EXPECT_EQ(items(*extensions), (Texts{".tme", ".tm2"}));
  TStringArray* again = nullptr;
  ASSERT_EQ(helper.GetExtensionsFromMimeType("application/x-tomelo-e", &again), 0);
  EXPECT_EQ(again, extensions);
  CString first;
  // Relies on the seeded entry for text/html, which this test does not write.
  EXPECT_EQ(helper.GetExtensionFromMimeType("text/html; charset=x", first), 0);
  EXPECT_STREQ((LPCSTR)first, ".htm");
  // A name without a slash is no MIME type and fails, unlike an unknown extension, which succeeds
  // with an empty text.
  EXPECT_EQ(helper.GetExtensionFromMimeType("notatype", first), E_FAIL);
  EXPECT_EQ(helper.GetExtensionsFromMimeType("notatype", &again), E_FAIL);
  EXPECT_EQ(helper.GetExtensionsFromMimeType("text/html", nullptr), E_FAIL);
}

TEST(TSystemMimeHelper, ExtensionQuickCheckOffScansAllOfTheRoot) {
  TPreferences("Settings").SetInt("ExtensionQuickCheck", 0);
  // No key is written for the type itself, so the extension can be found only through the Content
  // Type value under .tq1.
  setText(HKEY_CLASSES_ROOT, ".tq1", "Content Type", "application/x-tomelo-q");
  TStringArray* extensions = nullptr;
  // The helper is a temporary that is gone after this statement, while the list is read on the
  // next one: cached lists have to outlive the helper that returned them.
  ASSERT_EQ(TSystemMimeHelper().GetExtensionsFromMimeType("application/x-tomelo-q", &extensions), 0);
  EXPECT_EQ(items(*extensions), (Texts{".tq1"}));
}

TEST(TSystemMimeHelper, RegisterExtensionWritesOnlyWhatIsMissing) {
  const std::string type = std::string(kTypes) + "application/x-tomelo-r";
  TSystemMimeHelper helper;
  // The parameter is dropped from the type and the missing dot is added to the extension: the
  // values read back below are application/x-tomelo-r and .tr1.
  EXPECT_EQ(helper.RegisterExtension("application/x-tomelo-r; v=1", "tr1"), 0);
  // The type already has .tr1 as its Extension, so that value stays and only the key of .tr2 gets
  // its Content Type.
  EXPECT_EQ(helper.RegisterExtension("application/x-tomelo-r", ".tr2"), 0);
  EXPECT_STREQ((LPCSTR)readText(HKEY_CLASSES_ROOT, type, "Extension"), ".tr1");
  EXPECT_STREQ((LPCSTR)readText(HKEY_CLASSES_ROOT, ".tr1", "Content Type"), "application/x-tomelo-r");
  EXPECT_STREQ((LPCSTR)readText(HKEY_CLASSES_ROOT, ".tr2", "Content Type"), "application/x-tomelo-r");
  // An extension that already belongs to another type keeps it, and the call still answers 0.
  setText(HKEY_CLASSES_ROOT, ".tr3", "Content Type", "application/x-other");
  EXPECT_EQ(helper.RegisterExtension("application/x-tomelo-r", ".tr3"), 0);
  EXPECT_STREQ((LPCSTR)readText(HKEY_CLASSES_ROOT, ".tr3", "Content Type"), "application/x-other");
  // A malformed type is refused before anything is written: not even the key of .tr4 exists
  // afterwards.
  EXPECT_EQ(helper.RegisterExtension("notatype", ".tr4"), E_FAIL);
  EXPECT_STREQ((LPCSTR)readText(HKEY_CLASSES_ROOT, ".tr4", "Content Type"), "<no key>");
}

TEST(TCustomMimeHelper, BuiltInExtensionsOfEveryMatchingRow) {
  struct Case {
    const char* type;
    // Order matters: the first entry is the one expected as the type's Extension value, and each
    // entry must get the type as its Content Type. For PowerPoint that makes .pps the type's
    // extension, not .ppt.
    Texts extensions;
  } cases[] = {
      {"application/vnd.ms-excel", {".xls", ".xlb"}},
      {"application/vnd.ms-powerpoint", {".pps", ".ppt"}},
      {"image/tiff; x=1", {".tiff", ".tif"}},
      {"image/x-MS-bmp", {".bmp"}},
      {"application/vnd.lotus-1-2-3", {".wk1", ".wk3", ".wk4", ".123"}},
      {"application/vnd.oasis.opendocument.text", {".odt"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", {".docx"}},
  };
  TCustomMimeHelper helper;
  for (const Case& c : cases) {
    // "image/tiff; x=1" becomes "image/tiff". Without a semicolon find gives npos, and substr then
    // keeps the whole text.
    const std::string clean = std::string(c.type).substr(0, std::string(c.type).find(';'));
    // Start from a database that knows nothing of the type, whatever the system's seed said.
    removeKey(HKEY_CLASSES_ROOT, kTypes + clean);
    // Registration fills in only missing values, so a Content Type left under an extension would
    // survive and be compared below.
    for (const std::string& e : c.extensions) removeKey(HKEY_CLASSES_ROOT, e);
    EXPECT_EQ(helper.RegisterBuiltInExtensions(c.type), 0) << c.type;
    EXPECT_EQ(std::string(readText(HKEY_CLASSES_ROOT, kTypes + clean, "Extension")), c.extensions[0]) << c.type;
    for (const std::string& e : c.extensions)
      EXPECT_EQ(std::string(readText(HKEY_CLASSES_ROOT, e, "Content Type")), clean) << e;
  }
  EXPECT_EQ(helper.RegisterBuiltInExtensions("text/plain"), 0);
  // By exact matching no row fits this spelling, yet the answer is 0 as for the rows above: the
  // return value does not tell whether anything was registered.
  EXPECT_EQ(helper.RegisterBuiltInExtensions("IMAGE/TIFF"), 0) << "types match exactly";
  EXPECT_EQ(helper.RegisterBuiltInExtensions("image/x-ms-bmp"), 0);
}

// The last part of the path has to stay the name that FreshFilterList deletes.
const char kFilter[] = "Software\\Tomelo\\NetLib\\Protocols\\Filter";

// The filtered list is made once per process: each test that reads it starts from no list and no filter
// key, and leaves none.
struct FreshFilterList {
  FreshFilterList() { forget(); }
  ~FreshFilterList() { forget(); }
  static void forget() {
    TRegKey programs;
    // Opens the parent, because the recursive delete takes the name of a subkey. Without the
    // parent there is no filter key to delete.
    if (programs.Open(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\NetLib\\Protocols") == ERROR_SUCCESS)
      programs.RecurseDeleteKey("Filter");
    // Stands outside the condition, so that the caches go even when there was no key.
    ForgetMimeHelperCaches();
  }
};

TEST(TCustomMimeHelper, FilteredTypesFromTheFirstValueOn) {
  // Declared first and so destroyed last, after the helper and the lists.
  FreshFilterList fresh;
  setText(HKEY_LOCAL_MACHINE, kFilter, "application/x-tomelo-first", "1");
  // Has no slash and is left out. It is written between two valid names to show that the scan goes
  // on past it.
  setText(HKEY_LOCAL_MACHINE, kFilter, "NotAType", "1");
  setText(HKEY_LOCAL_MACHINE, kFilter, "application/x-tomelo-second", "1");
  setText(HKEY_CLASSES_ROOT, ".tf2", "Content Type", "application/x-tomelo-second");
  TCustomMimeHelper helper;
  TStringArray registry, list;
  // With false the registry is scanned, with true the list made once is used. Both must give the
  // same types here.
  EXPECT_EQ(helper.GetFilteredMimeTypes(registry, false), 0);
  EXPECT_EQ(items(registry), (Texts{"application/x-tomelo-first", "application/x-tomelo-second"}));
  EXPECT_EQ(helper.GetFilteredMimeTypes(list, true), 0);
  EXPECT_EQ(items(list), items(registry));

  // The list compares case exactly, while the registry lookup ignores case, as registry value
  // names do. The same upper-case name is therefore refused by one and found by the other.
  EXPECT_TRUE(helper.IsFilteredMimeType("application/x-tomelo-first; v=2", true));
  EXPECT_FALSE(helper.IsFilteredMimeType("APPLICATION/X-TOMELO-FIRST", true));
  EXPECT_TRUE(helper.IsFilteredMimeType("APPLICATION/X-TOMELO-FIRST", false));
  // The value exists in the filter key, but a name that is no MIME type is refused even by the
  // registry lookup.
  EXPECT_FALSE(helper.IsFilteredMimeType("NotAType", false));
  // The extension leads to its Content Type, application/x-tomelo-second, and that type is in the
  // list. The dot may be left out.
  EXPECT_TRUE(helper.IsFilteredExtension("tf2", true));
  EXPECT_FALSE(helper.IsFilteredExtension(".htm", false));

  // The list is made once: later values are seen only by the registry scan.
  setText(HKEY_LOCAL_MACHINE, kFilter, "application/x-tomelo-late", "1");
  // Even a new helper answers from the old list, so the list belongs to the process and not to the
  // object.
  EXPECT_FALSE(TCustomMimeHelper().IsFilteredMimeType("application/x-tomelo-late", true));
  EXPECT_TRUE(TCustomMimeHelper().IsFilteredMimeType("application/x-tomelo-late", false));
}

TEST(TCustomMimeHelper, NoFilterKeyNoFilteredTypes) {
  FreshFilterList fresh;
  TCustomMimeHelper helper;
  TStringArray list;
  // A missing filter key is a success with an empty list, not an error.
  EXPECT_EQ(helper.GetFilteredMimeTypes(list, false), 0);
  EXPECT_EQ(list.getSize(), 0);
  EXPECT_FALSE(helper.IsFilteredMimeType("text/html", false));
}

TEST(TEmbedMimeHelper, ListsAndQuickTimeFiles) {
  const std::string browser = "Software\\Microsoft\\Internet Explorer\\EmbedExtnToClsidMappings\\";
  const std::string quickTime = "SOFTWARE\\Apple Computer, Inc.\\QuickTime\\Registry Backup\\EmbedExtnToClsidMappings\\";
  // The names probe the length limit with the dot counted: .tlng6 has 6 characters and is kept,
  // .toolng has 7 and is dropped. A name without a dot is dropped too.
  for (const char* name : {".emb1", ".qtx", ".tlng6", ".toolng", "noDot"}) makeKey(HKEY_LOCAL_MACHINE, browser + name);
  for (const char* name : {".qtx", ".mov2", ".toolong"}) makeKey(HKEY_LOCAL_MACHINE, quickTime + name);
  // Two extensions share one type, whose own Extension value is .mov2. The check of a.mv3 below
  // depends on this link.
  setText(HKEY_CLASSES_ROOT, ".mov2", "Content Type", "video/x-tomelo-q");
  setText(HKEY_CLASSES_ROOT, ".mv3", "Content Type", "video/x-tomelo-q");
  setText(HKEY_CLASSES_ROOT, std::string(kTypes) + "video/x-tomelo-q", "Extension", ".mov2");
  setText(HKEY_CLASSES_ROOT, ".emb1", "Content Type", "video/x-tomelo-e");

  TEmbedMimeHelper helper;
  TStringArray extensions, types;
  EXPECT_EQ(helper.GetEmbedExtensions(extensions), 0);
  // The browser's names come first, then the QuickTime names not yet listed: .qtx is in both keys
  // and appears once, at the browser's place.
  EXPECT_EQ(items(extensions), (Texts{".emb1", ".qtx", ".tlng6", ".mov2"}));  // 7 characters are too many
  EXPECT_EQ(helper.GetEmbedMimeTypes(types), 0);
  EXPECT_EQ(items(types), (Texts{"video/x-tomelo-e", "video/x-tomelo-q"}));
  EXPECT_TRUE(helper.IsEmbedExtension(".emb1"));
  // The dot is required here, unlike in the lookups of types by extension.
  EXPECT_FALSE(helper.IsEmbedExtension("emb1"));
  EXPECT_TRUE(helper.IsEmbedMimeType("video/x-tomelo-q; codec=x"));
  EXPECT_FALSE(helper.IsEmbedMimeType("video"));

  EXPECT_TRUE(helper.IsQuickTimeEmbedFile("/films/a.mov2"));
  // Here .mv3 leads to video/x-tomelo-q and that type to .mov2, which is a QuickTime entry,
  // although .mv3 itself is in neither key.
  EXPECT_TRUE(helper.IsQuickTimeEmbedFile("/films/a.mv3")) << "made the type's canonical extension first";
  EXPECT_FALSE(helper.IsQuickTimeEmbedFile("/films/a.qtx")) << "the browser listed it first";
  EXPECT_FALSE(helper.IsQuickTimeEmbedFile("/films/a.emb1"));
  EXPECT_FALSE(helper.IsQuickTimeEmbedFile("/films/noextension"));
}

TEST(TInternetExplorerMimeHelper, BrowsableTypesAndExtensions) {
  const std::string viewType = std::string(kTypes) + "application/x-tomelo-view";
  // The class under the type decides: this one names the browser document class and makes the type
  // browsable.
  setText(HKEY_CLASSES_ROOT, viewType, "CLSID", TOMELO_CLSID_TEXT_BROWSER_DOCUMENT);
  setText(HKEY_CLASSES_ROOT, viewType, "Extension", ".tmv");
  setText(HKEY_CLASSES_ROOT, ".tmv", "Content Type", "application/x-tomelo-view");
  const std::string otherType = std::string(kTypes) + "application/x-tomelo-other";
  setText(HKEY_CLASSES_ROOT, otherType, "CLSID", "{3B6E2D10-5A41-4C1E-9F00-7E57C0DE0009}");
  setText(HKEY_CLASSES_ROOT, otherType, "Extension", ".tmo");
  // The other type's class does exist, but its key is empty, so having a registered class is not
  // enough to be browsable.
  makeKey(HKEY_CLASSES_ROOT, "CLSID\\{3B6E2D10-5A41-4C1E-9F00-7E57C0DE0009}");

  TInternetExplorerMimeHelper helper;
  // The registry scan and the stored list must agree, so every check runs in both modes on the
  // same helper.
  for (bool fromList : {false, true}) {
    SCOPED_TRACE(fromList ? "from the list" : "from the registry");
    EXPECT_TRUE(helper.IsBrowsableMimeType("text/html; charset=utf-8", fromList));
    EXPECT_TRUE(helper.IsBrowsableMimeType("application/x-tomelo-view", fromList));
    EXPECT_FALSE(helper.IsBrowsableMimeType("application/x-tomelo-other", fromList));
    EXPECT_FALSE(helper.IsBrowsableMimeType("text", fromList));
    EXPECT_TRUE(helper.IsBrowsableExtension(".htm", fromList));
    EXPECT_TRUE(helper.IsBrowsableExtension(".tmv", fromList));
    EXPECT_FALSE(helper.IsBrowsableExtension(".tmo", fromList));
    TStringArray extensions, types;
    EXPECT_EQ(helper.GetBrowsableExtensions(extensions, fromList), 0);
    EXPECT_TRUE(extensions.contains(".tmv"));
    // Neither .html here nor image/gif below is written by this test: they come from the seeded
    // types.
    EXPECT_TRUE(extensions.contains(".html"));
    EXPECT_FALSE(extensions.contains(".tmo"));
    EXPECT_EQ(helper.GetBrowsableMimeTypes(types, fromList), 0);
    EXPECT_TRUE(types.contains("application/x-tomelo-view"));
    EXPECT_TRUE(types.contains("image/gif"));
    EXPECT_FALSE(types.contains("application/x-tomelo-other"));
  }
}

}  // namespace
