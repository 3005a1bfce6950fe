// Answers modal user interface without a display and keeps a record of it for tests.
#include "Platform/Win32/HeadlessUi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tomelo::headless {
namespace {

// Guards the record list and the answerer.
std::mutex gMutex;
std::vector<ModalRecord>& records() {
  static std::vector<ModalRecord> list;
  return list;
}
Answerer& answerer() {
  static Answerer a;
  return a;
}

}  // namespace

bool IsHeadless() {
  // Only the exact value "1" forces headless mode; with any other value DISPLAY decides, and an
  // empty DISPLAY counts as none.
  const char* forced = std::getenv("TOMELO_HEADLESS");
  if (forced && std::strcmp(forced, "1") == 0) return true;
  const char* display = std::getenv("DISPLAY");
  return !display || !*display;
}

std::vector<ModalRecord> Recorded() {
  std::lock_guard<std::mutex> lock(gMutex);
  return records();
}

void ClearRecorded() {
  std::lock_guard<std::mutex> lock(gMutex);
  records().clear();
}

void SetAnswerer(Answerer a) {
  std::lock_guard<std::mutex> lock(gMutex);
  answerer() = std::move(a);
}

// Each table holds the answer of the first, second or third button, indexed by the button set in
// the low four bits of style. MB_YESNO with MB_DEFBUTTON2 is 0x104: set 4 in the second table, so
// IDNO. Sets with fewer buttons repeat one of their answers.
int DefaultAnswer(UINT style) {
  static const int first[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
  static const int second[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
  static const int third[] = {IDOK, IDCANCEL, IDIGNORE, IDCANCEL, IDNO, IDCANCEL};
  UINT buttons = style & 0xF;
  // An unknown button set is treated as MB_OK, which also keeps the index inside the tables.
  if (buttons > 5) buttons = 0;
  switch (style & 0xF00) {
    case MB_DEFBUTTON2:
      return second[buttons];
    case MB_DEFBUTTON3:
      return third[buttons];
    default:
      return first[buttons];
  }
}

int Answer(ModalRecord record) {
  Answerer chosen;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The answerer is copied and then called without the lock, so it may itself call Recorded or
    // SetAnswerer; the mutex is not recursive and would deadlock.
    chosen = answerer();
  }
  record.answer = chosen ? chosen(record) : DefaultAnswer(record.style);
  std::fprintf(stderr, "[headless %s] %s: %s -> %d\n", record.kind.c_str(), record.caption.c_str(),
               record.text.c_str(), record.answer);
  std::lock_guard<std::mutex> lock(gMutex);
  records().push_back(record);
  return record.answer;
}

namespace {
MessageBoxShower gShower = nullptr;
}

void SetMessageBoxShower(MessageBoxShower shower) { gShower = shower; }

}  // namespace tomelo::headless

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  using namespace tomelo::headless;
  if (gShower && !IsHeadless()) return gShower(owner, text, caption, style);
  // Null texts become empty ones, because a std::string cannot be built from null.
  return Answer({"MessageBox", caption ? caption : "", text ? text : "", style, 0});
}
