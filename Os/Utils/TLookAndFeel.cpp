// Look selection: the chosen look, else "HiTech", else the first look that is not "Classic".
#include "Os/Utils/TLookAndFeel.h"

#include <mutex>

#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TTomeloRessources.h"

namespace {

// Resolves the look name in the preferences to an installed pack. GetPreferedUserLookAndFeel reads
// the name, lets InitPreferences fill in missing values, and stores a fallback when no pack has
// that name. The choice is not cached: each call reads the preferences and the catalogue again.
// Only the emergency flag and the failed name are kept, under one lock, until Forget.
const char kSection[] = "Interface\\Skin";
const char kRelativePath[] = "RelativePath";
const char kName[] = "Name";

struct LookState {
  std::mutex lock;
  bool emergency = false;
  CString unsafe;
};

LookState& state() {
  static LookState* s = new LookState;
  return *s;
}

// Empty when the catalogue is.
CString fallbackLook() {
  TLooksInfo looks;
  if (looks.Get(CString("HiTech"))) return CString("HiTech");
  for (int i = 0; i < looks.GetNb(); ++i)
    if (TResInfo* pack = looks.Get(i); pack->GetProductName() != "Classic") return pack->GetProductName();
  // With packs present, this is reached only when all of them are named "Classic".
  return looks.GetNb() > 0 ? CString("Classic") : CString();
}

}  // namespace

bool TLookAndFeel::InitPreferences() {
  TPreferences prefs(kSection);
  CString value;
  bool written = true;
  if (prefs.GetString(kRelativePath, value) != 0) written = prefs.SetString(kRelativePath, CString("Skins")) == 0;
  // The write stands before "&& written" so that it is still tried after the folder could not be
  // stored.
  if (prefs.GetString(kName, value) != 0) written = prefs.SetString(kName, fallbackLook()) == 0 && written;
  return written;
}

bool TLookAndFeel::GetPreferedUserLookAndFeel(CString& name) {
  TPreferences prefs(kSection);
  CString folder;
  // A missing folder alone also leads to InitPreferences, which leaves an existing name as it is.
  if (prefs.GetString(kName, name) != 0 || prefs.GetString(kRelativePath, folder) != 0) {
    InitPreferences();
    if (prefs.GetString(kName, name) != 0) return false;
  }
  TLooksInfo looks;
  if (looks.Get(name)) return true;
  {
    std::lock_guard<std::mutex> lock(state().lock);
    state().unsafe = name;
    state().emergency = true;
  }
  CString fallback = fallbackLook();
  // With an empty catalogue the requested name stays and the answer is still true, so callers must
  // check the pack themselves.
  if (!fallback.IsEmpty()) name = fallback;
  if (name.IsEmpty()) return false;
  prefs.SetString(kName, name);
  return true;
}

bool TLookAndFeel::GetCurrentLookAndFeelRelativeDllPath(CString& folder) {
  return TPreferences(kSection).GetString(kRelativePath, folder) == 0;
}

bool TLookAndFeel::GetCurrentLookAndFeelDllPath(CString& path) {
  CString name;
  if (!GetPreferedUserLookAndFeel(name)) return false;
  TResInfo* pack = TLooksInfo().Get(name);
  if (!pack) return false;
  path = pack->GetFilePath();
  return true;
}

bool TLookAndFeel::GetLookAndFeelDllPathFromName(CString name, CString& path) {
  // Emptied first, so an unknown name leaves no earlier path behind.
  path.Empty();
  TResInfo* pack = TLooksInfo().Get(name);
  if (!pack) return false;
  path = pack->GetFilePath();
  return true;
}

bool TLookAndFeel::SetCurrentLook(CString name) {
  if (!TLooksInfo().Get(name)) return false;
  return TPreferences(kSection).SetString(kName, name) == 0;
}

CString TLookAndFeel::GetUnsafeLook() {
  std::lock_guard<std::mutex> lock(state().lock);
  return state().unsafe;
}

bool TLookAndFeel::IsOnEmergencyMode() {
  std::lock_guard<std::mutex> lock(state().lock);
  return state().emergency;
}

void TLookAndFeel::Forget() {
  std::lock_guard<std::mutex> lock(state().lock);
  state().emergency = false;
  state().unsafe.Empty();
}
