// PlaySound on SDL audio: the WAVE image decoded by SDL, one device per sound, closed when the next sound cuts it.
#include "Platform/Media/Sound.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Resources.h"

using tomelo::media::SoundEvent;

namespace {

using Clock = std::chrono::steady_clock;

struct Player {
  std::mutex lock;
  bool active = false;         // a sound was started and has not been stopped
  SDL_AudioDeviceID device = 0;  // the device of an audible sound
  Clock::time_point silentEnd;   // when a silent sound would have ended
  std::string name;
  HMODULE module = nullptr;
  std::vector<SoundEvent> events;
};

Player& player() {
  static Player* p = new Player;  // never destroyed: a sound may still play while the process ends
  return *p;
}

// Never a sound without a display; with one, audio is started once, at the first sound heard.
bool audioReady() {
  if (tomelo::headless::IsHeadless()) return false;
  static const bool started = [] {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // as the presenter: SIGTERM still ends the program
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }();
  return started;
}

bool stillPlaying(const Player& p) {
  if (!p.active) return false;
  if (p.device) return SDL_GetQueuedAudioSize(p.device) > 0;
  return Clock::now() < p.silentEnd;
}

void stopLocked(Player& p) {
  if (stillPlaying(p)) p.events.push_back({"stop", p.name, p.module, p.device != 0});
  if (p.device) SDL_CloseAudioDevice(p.device);
  p.device = 0;
  p.active = false;
}

std::string nameOf(LPCSTR sound, DWORD flags) {
  if ((flags & SND_RESOURCE) != SND_RESOURCE) return "<memory>";
  if (IS_INTRESOURCE(sound)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(sound));
  return sound;
}

// The bytes of the sound's RIFF image, or false.
bool imageOf(LPCSTR sound, HMODULE module, DWORD flags, const BYTE*& data, size_t& size) {
  if ((flags & SND_RESOURCE) == SND_RESOURCE) {
    HRSRC found = FindResource(module, sound, "WAVE");
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    size = found ? SizeofResource(module, found) : 0;
    return data != nullptr;
  }
  if (!(flags & SND_MEMORY)) return false;  // files and aliases are not played here
  data = reinterpret_cast<const BYTE*>(sound);
  if (std::memcmp(data, "RIFF", 4) != 0) return false;
  uint32_t riffSize;
  std::memcpy(&riffSize, data + 4, 4);
  size = size_t{riffSize} + 8;
  return true;
}

struct Wave {
  SDL_AudioSpec spec{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  ~Wave() {
    if (samples) SDL_FreeWAV(samples);
  }
  bool decode(const BYTE* data, size_t size) {
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    return rw && SDL_LoadWAV_RW(rw, 1, &spec, &samples, &length) != nullptr;
  }
  Clock::duration duration() const {
    double bytesPerSecond = double(spec.freq) * spec.channels * (SDL_AUDIO_BITSIZE(spec.format) / 8);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length / bytesPerSecond));
  }
};

SDL_AudioDeviceID startAudible(const Wave& wave) {
  if (!audioReady()) return 0;
  SDL_AudioSpec spec = wave.spec;
  spec.callback = nullptr;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
  if (!device) return 0;
  if (SDL_QueueAudio(device, wave.samples, wave.length) != 0) {
    SDL_CloseAudioDevice(device);
    return 0;
  }
  SDL_PauseAudioDevice(device, 0);
  return device;
}

// Returns when the sound started on that device has ended or been cut.
void waitForEnd(Player& p, SDL_AudioDeviceID device) {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(p.lock);
      if (p.device != device || !stillPlaying(p)) return;
    }
    SDL_Delay(10);
  }
}

}  // namespace

BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags) {
  Player& p = player();
  std::unique_lock<std::mutex> guard(p.lock);
  if (!sound) {
    if (!(flags & SND_PURGE) || !module || p.module == module) stopLocked(p);
    return TRUE;
  }
  const BYTE* data = nullptr;
  size_t size = 0;
  Wave wave;
  bool found = imageOf(sound, module, flags, data, size) && wave.decode(data, size);
  stopLocked(p);
  if (!found) return FALSE;  // the default sound in its place is silence
  p.active = true;
  p.name = nameOf(sound, flags);
  p.module = (flags & SND_RESOURCE) == SND_RESOURCE ? module : nullptr;
  p.device = startAudible(wave);
  p.silentEnd = Clock::now() + ((flags & SND_ASYNC) ? wave.duration() : Clock::duration::zero());
  p.events.push_back({"start", p.name, p.module, p.device != 0});
  SDL_AudioDeviceID device = p.device;
  guard.unlock();
  if (!(flags & SND_ASYNC) && device) waitForEnd(p, device);
  return TRUE;
}

namespace tomelo::media {

std::vector<SoundEvent> RecordedSounds() {
  std::lock_guard<std::mutex> guard(player().lock);
  return player().events;
}

void ClearRecordedSounds() {
  std::lock_guard<std::mutex> guard(player().lock);
  player().events.clear();
}

}  // namespace tomelo::media
