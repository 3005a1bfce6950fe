// The registry clean-up tool's application: its whole work runs in InitInstance, and no window follows.
#pragma once
#include "Platform/Mfc/WinApp.h"
#include "Platform/Win32/Registry.h"

// Every extension key of the classes that saved a handler's former default in "Tomelo Swap" gets
// that default back and loses the saved value.
void RestoreSwappedFileTypes();

// Removes the program's keys, its protocol setting and the class registrations, then gives the
// file types back; answers FALSE so that the program ends at once.
class TRegCleanApp : public CWinApp {
 public:
  TRegCleanApp() : CWinApp("regclean") {}
  BOOL InitInstance() override;
};
