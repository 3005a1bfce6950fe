// The sound pack's preferences and the path of its file.
#include "Os/Utils/TSoundAndFeel.h"

#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TTomeloRessources.h"
#include "Resources/ResourceIds.h"

// Keeps the sound pack's choice and the on/off switch as preferences under one key, where a result
// of 0 from TPreferences means success. Defaults are written lazily, when a reader finds the name
// or the switch missing. The path of the pack is put together from the stored folder and name at
// each call.
const char TSoundAndFeel::m_szKey[] = "Interface\\Sound";
const char TSoundAndFeel::m_szRelativePath[] = "RelativePath";
const char TSoundAndFeel::m_szName[] = "Name";
const char TSoundAndFeel::m_szRelativeFile[] = "RelativeFile";
const char TSoundAndFeel::m_szActive[] = "Active";

namespace {
const char kDefaultFolder[] = "Sounds";
const char kDefaultName[] = "Viraraver";
}  // namespace

// Fills in only the values that cannot be read, so existing choices survive. Each write stands to
// the left of "&& written", so it is tried even after an earlier one has failed; the answer is
// then false.
bool TSoundAndFeel::InitPreferences() {
  TPreferences prefs(m_szKey);
  CString text;
  int number = 0;
  bool written = true;
  if (prefs.GetString(m_szRelativePath, text) != 0)
    written = prefs.SetString(m_szRelativePath, CString(kDefaultFolder)) == 0 && written;
  if (prefs.GetString(m_szName, text) != 0) written = prefs.SetString(m_szName, CString(kDefaultName)) == 0 && written;
  if (prefs.GetString(m_szRelativeFile, text) != 0) {
    CString file;
    file.Format("%s/%s.%s", kDefaultFolder, kDefaultName, (LPCSTR)TTomeloRessources::GetPackExtension());
    written = prefs.SetString(m_szRelativeFile, file) == 0 && written;
  }
  if (prefs.GetInt(m_szActive, number) != 0) written = prefs.SetInt(m_szActive, 1) == 0 && written;
  return written;
}

bool TSoundAndFeel::GetPreferedUserSoundAndFeel(CString& name) {
  TPreferences prefs(m_szKey);
  if (prefs.GetString(m_szName, name) == 0) return true;
  InitPreferences();
  return prefs.GetString(m_szName, name) == 0;
}

bool TSoundAndFeel::GetSoundAndFeelDllPath(CString& path) {
  CString name, folder;
  // The name is asked for first: if it is missing, InitPreferences also writes a missing folder,
  // which the next call then finds.
  if (!GetPreferedUserSoundAndFeel(name)) return false;
  if (!GetCurrentSoundAndFeelRelativeDllPath(folder)) return false;
  CString extension;
  if (!extension.LoadString(IDS_PACK_EXTENSION)) extension.Empty();
  // With the defaults this gives the program's path followed by "/Sounds/Viraraver." and the
  // extension, which is empty if its string cannot be loaded.
  path.Format("%s/%s/%s.%s", (LPCSTR)TAppInfo().GetPath(), (LPCSTR)folder, (LPCSTR)name, (LPCSTR)extension);
  return true;
}

bool TSoundAndFeel::GetCurrentSoundAndFeelRelativeDllPath(CString& folder) {
  return TPreferences(m_szKey).GetString(m_szRelativePath, folder) == 0;
}

bool TSoundAndFeel::SetSoundState(bool on) { return TPreferences(m_szKey).SetInt(m_szActive, on ? 1 : 0) == 0; }

bool TSoundAndFeel::GetSoundState() {
  TPreferences prefs(m_szKey);
  int active = 0;
  if (prefs.GetInt(m_szActive, active) != 0) {
    // The default is stored for later readers; should that fail, sounds still count as on for this
    // call.
    prefs.SetInt(m_szActive, 1);
    active = 1;
  }
  return active != 0;
}
