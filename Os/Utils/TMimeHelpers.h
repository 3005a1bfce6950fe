// MIME questions answered from the system MIME database, the program's filter list and a built-in table.
#pragma once
#include "Collections/TLockedArray.h"
#include "Platform/Mfc/CString.h"

// A MIME type argument is cleaned first: cut before its first ';' and trimmed; without '/' it is no type.
// Extensions carry their leading dot. Adding to an out list never repeats a text it already holds. What the
// helpers learn is kept program-wide, so the registry is read once per process; the helper objects
// themselves hold nothing.

// Types the program's own protocol filter converts: the value names holding '/' of
// HKEY_LOCAL_MACHINE\Software\Tomelo\NetLib\Protocols\Filter.
class TCustomMimeHelper {
 public:
  // Makes the program-wide filtered-type list at the first construction.
  TCustomMimeHelper();

  virtual bool IsFilteredMimeType(LPCSTR type, bool fromList = true);
  virtual bool IsFilteredExtension(LPCSTR extension, bool fromList = true);
  virtual long GetFilteredMimeTypes(TStringArray& out, bool fromList = true);
  // Registers in the system database the extensions that the built-in table gives for the type; the last
  // registration's result, 0 when the table has no row for it.
  virtual long RegisterBuiltInExtensions(LPCSTR type);
};

// Types and extensions shown by a plug-in: the subkeys of the browser's (source 1) and QuickTime's
// (source 2) embed mappings whose names begin with '.' and have fewer than 7 characters.
class TEmbedMimeHelper {
 public:
  virtual ~TEmbedMimeHelper() = default;
  virtual bool IsEmbedMimeType(LPCSTR type);
  virtual bool IsEmbedExtension(LPCSTR extension);  // compared as given
  virtual long GetEmbedExtensions(TStringArray& out);
  virtual long GetEmbedMimeTypes(TStringArray& out);
  // Whether the file's extension, made the system's canonical one for its type, is first listed by QuickTime.
  virtual bool IsQuickTimeEmbedFile(LPCSTR path);
};

// Types the browser shows in place: their "CLSID" value names a class with a "BrowseInPlace" subkey.
class TInternetExplorerMimeHelper {
 public:
  virtual ~TInternetExplorerMimeHelper() = default;
  virtual bool IsBrowsableMimeType(LPCSTR type, bool fromList = true);
  virtual bool IsBrowsableExtension(LPCSTR extension, bool fromList = true);
  virtual long GetBrowsableExtensions(TStringArray& out, bool fromList = true);
  virtual long GetBrowsableMimeTypes(TStringArray& out, bool fromList = true);
};

// The system MIME database of HKEY_CLASSES_ROOT. The lists handed out belong to the program-wide cache:
// callers only read them, and a list once made is never refreshed.
class TSystemMimeHelper {
 public:
  TSystemMimeHelper();
  virtual ~TSystemMimeHelper() = default;
  // E_FAIL without an out pointer; the dot is added when missing. The extension's own "Content Type" first,
  // then every type whose "Extension" value is exactly the extension.
  virtual long GetMimeTypesFromExtension(LPCSTR extension, TStringArray** out);
  // The first of those, empty when there is none.
  virtual long GetMimeTypeFromExtension(LPCSTR extension, CString& out);
  // E_FAIL without an out pointer or for no type. The type's "Extension" value, then every extension
  // (a name from '.' of fewer than 6 characters) whose "Content Type" is exactly the type; with the preference
  // Settings/ExtensionQuickCheck not 0 (the default) the scan ends after the dotted names.
  virtual long GetExtensionsFromMimeType(LPCSTR type, TStringArray** out);
  virtual long GetExtensionFromMimeType(LPCSTR type, CString& out);
  // Writes "Extension" of the type and "Content Type" of the extension where they are missing; existing
  // values are never changed, and the cache does not see the new ones. E_FAIL when a key or value could not be
  // made.
  long RegisterExtension(LPCSTR type, LPCSTR extension);
};

// Forgets what the helpers learnt, so the next question reads the registry again. For tests that change
// the MIME database or the program's lists; no helper's answer may be in use meanwhile.
void ForgetMimeHelperCaches();
