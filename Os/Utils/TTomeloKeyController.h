// TTomeloKeyController: whether a key message belongs to the prohibited, editing or table-of-contents accelerators of the packs.
#pragma once
#include "Platform/MfcWin/AfxWin.h"

class TTomeloKeyController {
 public:
  TTomeloKeyController() = default;
  // Frees the three copies: the next test loads them again.
  virtual ~TTomeloKeyController();
  TTomeloKeyController(const TTomeloKeyController&) = default;
  TTomeloKeyController& operator=(const TTomeloKeyController&) = default;

  // A key-down or key-up message whose key and Alt, Ctrl and Shift state match an entry exactly.
  static int IsProhibitedAccel(const MSG* msg);
  static int IsEditionKey(const MSG* msg);
  static int IsTOCKey(const MSG* msg);
  static int FocusInEdit() { return TRUE; }
  // Translates with the table-of-contents accelerators loaded by IsTOCKey (none before it: nothing).
  static int TranslateTOCAccelerator(HWND wnd, MSG* msg);
};
