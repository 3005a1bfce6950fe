// The shell "New" helper over HKEY_CLASSES_ROOT: templates of extensions, and taking a default class over and giving it back.
#include "Os/UserInterface/TExtensionToShellNewHelper.h"

#include <memory>

#include "Os/Utils/TErr.h"
#include "Os/Utils/TMimeHelpers.h"
#include "Os/Utils/TRegKey.h"

TStringToPtrHashTable* TExtensionToShellNewHelper::s_pMapExtToShellNew = nullptr;
CMapStringToString* TExtensionToShellNewHelper::s_pExaminedExtensions = nullptr;
CStringList* TExtensionToShellNewHelper::s_pTakenOverExtensions = nullptr;

const char TExtensionToShellNewHelper::kProgramClass[] = "TomeloPad.Document";
const char TExtensionToShellNewHelper::kSwapValue[] = "Tomelo Swap";

namespace {

constexpr REGSAM kSwapAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

template <class... A>
void warn(LPCSTR format, const A&... args) {
  TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_WAR, TErr::NO_ID, format, args...);
}

// The values that make a "ShellNew" key a usable template, in the order they are looked for.
const char* const kTemplateKinds[] = {"NullFile", "FileName", "Data", "Command"};

bool readTemplate(HKEY classes, const CString& path, CShellNewItem& item) {
  TRegKey key;
  if (key.Open(classes, path + "\\ShellNew", KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  for (const char* kind : kTemplateKinds) {
    CString value;
    if (key.QueryValue(value, kind) != ERROR_SUCCESS) continue;
    item.m_szKind = kind;
    item.m_szValue = value;
    return true;
  }
  return false;
}

}  // namespace

bool TExtensionToShellNewHelper::SwapDefaultClass(int mode, const CString& extension, POSITION position) {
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
    if (previous.CompareNoCase(kProgramClass) == 0) return false;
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
  if (key.SetDefaultValue(saved) != ERROR_SUCCESS || key.DeleteValue(kSwapValue) != ERROR_SUCCESS) {
    warn("Unable to SetValue (Default)/(%1)", saved);
    return false;
  }
  if (s_pTakenOverExtensions && position) s_pTakenOverExtensions->RemoveAt(position);
  return true;
}

CShellNewItem* TExtensionToShellNewHelper::GetItem(const CString& extension) {
  if (!s_pMapExtToShellNew) return nullptr;
  CString lower = extension;
  lower.MakeLower();
  return static_cast<CShellNewItem*>(s_pMapExtToShellNew->get(lower));
}

TPtrIterator* TExtensionToShellNewHelper::CreateItemIterator() {
  return s_pMapExtToShellNew ? s_pMapExtToShellNew->createValueIterator() : nullptr;
}

bool TExtensionToShellNewHelper::init() {
  if (!s_pMapExtToShellNew || !s_pExaminedExtensions) return false;
  TStringArray found;
  TInternetExplorerMimeHelper().GetBrowsableExtensions(found);
  TStringArray types;
  TCustomMimeHelper().GetFilteredMimeTypes(types);
  TSystemMimeHelper system;
  for (int i = 0; i < types.getSize(); ++i) {
    TStringArray* extensions = nullptr;
    if (system.GetExtensionsFromMimeType(types.getAt(i), &extensions) != 0 || !extensions) continue;
    for (int j = 0; j < extensions->getSize(); ++j)
      if (!found.contains(extensions->getAt(j))) found.add(extensions->getAt(j));
  }
  CStringArray list;
  for (int i = 0; i < found.getSize(); ++i) list.Add(found.getAt(i));
  FillMapExtToShellNew(list);
  TL_TRACE(TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "Shell New templates: %1!d! items", s_pMapExtToShellNew->getCount());
  return true;
}

void TExtensionToShellNewHelper::FillMapExtToShellNew(const CStringArray& extensions) {
  if (!s_pMapExtToShellNew || !s_pExaminedExtensions) return;
  for (int i = 0; i < extensions.GetSize(); ++i) {
    CString lower = extensions[i];
    lower.MakeLower();
    CString seen;
    if (s_pExaminedExtensions->Lookup(lower, seen)) continue;
    s_pExaminedExtensions->SetAt(lower, "");
    examine(extensions[i]);
  }
}

void TExtensionToShellNewHelper::examine(const CString& extension) {
  TRegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, extension, kSwapAccess) != ERROR_SUCCESS) return;
  CString saved;
  if (key.QueryValue(saved, kSwapValue) == ERROR_SUCCESS && key.SetDefaultValue(saved) == ERROR_SUCCESS)
    key.DeleteValue(kSwapValue);
  auto item = std::make_unique<CShellNewItem>();
  item->m_szExtension = extension;
  item->m_szExtension.MakeLower();
  key.QueryDefaultValue(item->m_szClass);
  // The template is the extension's own, or that of the class it belongs to.
  bool usable = readTemplate(HKEY_CLASSES_ROOT, extension, *item) ||
                (!item->m_szClass.IsEmpty() && readTemplate(HKEY_CLASSES_ROOT, item->m_szClass, *item));
  if (!usable) return;
  TRegKey classKey;
  if (!item->m_szClass.IsEmpty() && classKey.Open(HKEY_CLASSES_ROOT, item->m_szClass, KEY_QUERY_VALUE) == ERROR_SUCCESS)
    classKey.QueryDefaultValue(item->m_szDescription);
  CString lower = item->m_szExtension;
  s_pMapExtToShellNew->put(lower, item.release());
}
