// Modal user interface when no one can answer it: message boxes and dialogs logged, answered by default and recorded.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Platform/Win32/WinTypes.h"

// Message box styles and answers.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

namespace tomelo::headless {

// True without a display (no DISPLAY) or with TOMELO_HEADLESS=1.
bool IsHeadless();

struct ModalRecord {
  std::string kind;  // "MessageBox", or the dialog's name
  std::string caption;
  std::string text;
  UINT style = 0;
  int answer = 0;
};

// Every modal interaction answered without a user, oldest first.
std::vector<ModalRecord> Recorded();
void ClearRecorded();

// Tests may answer instead of the default button; null restores the default.
using Answerer = std::function<int(const ModalRecord&)>;
void SetAnswerer(Answerer answerer);

// The default button of a message box style.
int DefaultAnswer(UINT style);

// Logs, records and answers one modal interaction.
int Answer(ModalRecord record);

// The window layer installs the box it shows on a display; without one, or headless, the
// default button answers.
using MessageBoxShower = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
void SetMessageBoxShower(MessageBoxShower shower);

}  // namespace tomelo::headless

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return MessageBoxA(owner, text, caption, style);
}
