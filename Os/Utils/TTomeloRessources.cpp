// Filling the pack catalogues from their folders, and the lookups by name and by position.
#include "Os/Utils/TTomeloRessources.h"

#include <cstring>
#include <iterator>

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TLanguage.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Platform/Mfc/CFile.h"
#include "Platform/Win32/ShellPath.h"
#include "Resources/ResourceIds.h"

CString TTomeloRessources::fFilesSpecs;
TResInfoTable* TTomeloRessources::fDummy = nullptr;
TResInfoTable TLanguagesInfo::fLanguages;
bool TLanguagesInfo::fInit = false;
TResInfoTable TLooksInfo::fLooks;
bool TLooksInfo::fInit = false;

namespace {

// The extension of a path's last component, without its dot; empty when it has none.
CString extensionOf(const CString& path) {
  LPCSTR dot = PathFindExtension(path);
  return CString(*dot == '.' ? dot + 1 : dot);
}

// Joins as the shell's PathAppend does; an over-long path joins nothing.
CString appended(const CString& path, LPCSTR more) {
  char buffer[MAX_PATH];
  if (path.GetLength() >= MAX_PATH) return path;
  std::strcpy(buffer, path);
  if (!PathAppend(buffer, more)) return path;
  return CString(buffer);
}

std::string keyOf(CString name) {
  name.MakeLower();
  return std::string(name);
}

}  // namespace

TTomeloRessources::TTomeloRessources(CString fileSpecs) { fFilesSpecs = fileSpecs; }

CString TTomeloRessources::GetPackExtension() {
  CString extension;
  if (!extension.LoadString(IDS_PACK_EXTENSION) || extension.IsEmpty()) extension = "plr";
  return extension;
}

// Packs are looked for beside the program only: without a program folder there are none,
// rather than those of the current folder.
CString TTomeloRessources::SpecsInFolder(const CString& relativeFolder, bool present) {
  const CString program = TAppInfo().GetPath();
  if (!present || program.IsEmpty()) return CString();
  return appended(appended(program, relativeFolder), "*.") + GetPackExtension();
}

// A kind whose folder is not known yet stays unfilled, so that it is read once the folder
// preference exists: on a first run the first TAppInfo looks at the languages before the
// language preferences are written.
void TTomeloRessources::Init() {
  if (GetInit()) return;
  // Marked first: finding the folder and checking packs construct TAppInfo, which looks the
  // neutral pack up in this catalogue.
  SetInit(true);
  const CString fileSpecs = fFilesSpecs.IsEmpty() ? GetDefaultSpecs() : fFilesSpecs;
  if (fileSpecs.IsEmpty()) {
    SetInit(false);
    return;
  }
  AddSeveral(fileSpecs);
}

TResInfoTable* TTomeloRessources::_GetTab() {
  if (!GetInit()) Init();
  return GetTab();
}

TResInfoTable* TTomeloRessources::GetTab() { return fDummy; }

void TTomeloRessources::Clear() {
  if (TResInfoTable* table = _GetTab()) {
    for (auto& entry : *table) delete entry.second;
    table->clear();
  }
  fFilesSpecs.Empty();
  SetInit(false);
}

void TTomeloRessources::Reload(CString fileSpecs) {
  Clear();
  AddSeveral(fileSpecs);
}

void TTomeloRessources::AddSeveral(CString fileSpecs) {
  if (fileSpecs.IsEmpty()) return;
  const CString extension = extensionOf(fileSpecs);
  CFileFind finder;
  for (BOOL more = finder.FindFile(fileSpecs); more;) {
    more = finder.FindNextFile();
    TestExtensionAndAdd(finder.GetFilePath(), extension);
  }
}

void TTomeloRessources::TestExtensionAndAdd(const CString& path, const CString& extension) {
  if (extensionOf(path) == extension) Add(path);
}

TResInfo* TTomeloRessources::Add(CString path) {
  auto* pack = new TResInfo(path);
  if (!pack->isCompatible()) {
    delete pack;
    return nullptr;
  }
  TResInfoTable* table = _GetTab();
  if (!table) {
    delete pack;
    return nullptr;
  }
  TResInfo*& slot = (*table)[keyOf(pack->GetProductName())];
  delete slot;
  slot = pack;
  return pack;
}

int TTomeloRessources::GetNb() {
  TResInfoTable* table = _GetTab();
  return table ? static_cast<int>(table->size()) : 0;
}

TResInfo* TTomeloRessources::Get(int position) {
  TResInfoTable* table = _GetTab();
  if (!table || position < 0 || position >= static_cast<int>(table->size())) return nullptr;
  auto it = table->begin();
  std::advance(it, position);
  return it->second;
}

TResInfo* TTomeloRessources::Get(CString name) {
  TResInfoTable* table = _GetTab();
  if (!table) return nullptr;
  auto it = table->find(keyOf(name));
  return it == table->end() ? nullptr : it->second;
}

CString TTomeloRessources::GetDefaultSpecs() {
  const CString program = TAppInfo().GetPath();
  return program.IsEmpty() ? CString() : appended(program, "*.plr");
}

CString TLanguagesInfo::GetDefaultSpecs() {
  CString folder;
  bool present = TLanguage::GetCurrentLanguageRelativeDllPath(folder);
  return SpecsInFolder(folder, present);
}

TResInfo* TLanguagesInfo::GetCurrentLanguage() {
  CString mnemonic;
  if (!TLanguage::GetPreferedUserMnemoLanguage(mnemonic)) return nullptr;
  return Get(mnemonic);
}

CString TLooksInfo::GetDefaultSpecs() {
  CString folder;
  bool present = TLookAndFeel::GetCurrentLookAndFeelRelativeDllPath(folder);
  return SpecsInFolder(folder, present);
}

TResInfo* TLooksInfo::GetCurrentLook() {
  CString name;
  if (!TLookAndFeel::GetPreferedUserLookAndFeel(name)) return nullptr;
  return Get(name);
}
