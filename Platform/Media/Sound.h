// The multimedia PlaySound: one sound at a time, from a module's "WAVE" resources or from memory, played through SDL audio.
#pragma once
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

#define SND_SYNC 0x00000000
#define SND_ASYNC 0x00000001
#define SND_NODEFAULT 0x00000002
#define SND_MEMORY 0x00000004
#define SND_PURGE 0x00000040
#define SND_RESOURCE 0x00040004

// A new sound cuts the one playing; sounds never overlap or queue. With SND_RESOURCE the sound
// is the name (or integer id) of a resource of type "WAVE" in the module; with SND_MEMORY it
// points to a whole RIFF WAVE image. A null sound stops what is playing (with SND_PURGE and a
// module, only a sound of that module). Without SND_ASYNC the call returns when the sound has
// ended. A sound that cannot be found or read is answered FALSE: the system's default sound
// that would take its place is silence here, with or without SND_NODEFAULT. Without a display
// (or with TOMELO_HEADLESS=1) every sound is silent, but starts and stops all the same.
BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags);
inline BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) { return PlaySound(sound, module, flags); }

namespace tomelo::media {

// What PlaySound did, oldest first, for tests: "start" and "stop" of each sound, the stop only
// for a sound still playing when it was cut.
struct SoundEvent {
  std::string what;   // "start" or "stop"
  std::string name;   // the resource's name ("#120" for an integer id), or "<memory>"
  HMODULE module;     // the module of a resource, null for memory
  bool audible;       // played on an audio device rather than silently
};
std::vector<SoundEvent> RecordedSounds();
void ClearRecordedSounds();

}  // namespace tomelo::media
