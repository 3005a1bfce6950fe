// Short sounds of the user interface, taken from the sound pack along the resource chain.
#pragma once
#include "Platform/Win32/WinTypes.h"

class TWave {
 public:
  TWave() = default;
  TWave(const TWave&) {}
  TWave& operator=(const TWave&) { return *this; }
  virtual ~TWave() = default;

  // Cuts any sound that plays and starts this one, asynchronously, from the first library that
  // holds it; always true. The flags are not used: every sound is a resource played asynchronously.
  static bool PlayResource(LPCSTR name, DWORD flags);
  static bool PlayResource(UINT id, DWORD flags);

 private:
  static HINSTANCE s_lastLibrary;  // where the last sound came from
};

class TSoundManager {
 public:
  TSoundManager() = default;
  TSoundManager(const TSoundManager&) {}
  TSoundManager& operator=(const TSoundManager&) { return *this; }
  virtual ~TSoundManager() = default;

  // False without an application object; otherwise true, having played the sound when sounds are on.
  static bool PlayFromResource(UINT id);
  static bool PlayFromResource(LPCSTR name);

  // The sounds-on switch of the sound preferences, on by default.
  static bool GetSoundState();
  static void SetSoundState(bool on);
};
