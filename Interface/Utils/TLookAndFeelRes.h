// TLookAndFeelRes: the look records the shelf and book views keep for the program's lifetime, read once from the look
// module and freed at the end.
#pragma once
#include "Interface/Main/TLGui.h"
#include "Platform/Win32/WinTypes.h"

class TLGUI_API TLookAndFeelRes {
 public:
  // Runs the start-up loaders in their order; the first that fails has reported its record as fatal,
  // and the answer is false so that the start-up ends.
  static bool init(HINSTANCE lookModule);
  // Frees what the loaders built, in the order of shut-down.
  static void exit();

  // The loaders' way into a record: the bytes of RCDATA `name` of the look module itself (not the chain),
  // or null, after a fatal report naming the record, when it is missing or shorter than `needed`.
  static const BYTE* readRecord(HINSTANCE lookModule, LPCSTR name, DWORD needed, DWORD* size = nullptr);
};
