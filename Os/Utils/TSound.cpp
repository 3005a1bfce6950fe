// Sound playing: the sound's library found along the resource chain, the previous sound purged, the new one started.
#include "Os/Utils/TSound.h"

#include "Os/Utils/TSoundAndFeel.h"
#include "Platform/Media/Sound.h"
#include "Platform/Mfc/ModuleState.h"

HINSTANCE TWave::s_lastLibrary = nullptr;

bool TWave::PlayResource(LPCSTR name, DWORD) {
  HINSTANCE library = AfxFindResourceHandle(name, "WAVE");
  if (s_lastLibrary) PlaySound(nullptr, s_lastLibrary, SND_RESOURCE | SND_PURGE);
  PlaySound(nullptr, nullptr, SND_PURGE);
  // No SND_NODEFAULT: a sound the library lacks gives the system's default sound, which is silence here.
  PlaySound(name, library, SND_RESOURCE | SND_ASYNC);
  s_lastLibrary = library;
  return true;
}

bool TWave::PlayResource(UINT id, DWORD flags) { return PlayResource(MAKEINTRESOURCE(id), flags); }

bool TSoundManager::PlayFromResource(UINT id) { return PlayFromResource(MAKEINTRESOURCE(id)); }

bool TSoundManager::PlayFromResource(LPCSTR name) {
  if (!AfxGetApp()) return false;
  if (GetSoundState()) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TWave::PlayResource(name, SND_RESOURCE | SND_ASYNC);
  }
  return true;
}

bool TSoundManager::GetSoundState() { return TSoundAndFeel::GetSoundState(); }

void TSoundManager::SetSoundState(bool on) { TSoundAndFeel::SetSoundState(on); }
