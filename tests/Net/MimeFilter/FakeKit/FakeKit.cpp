// A conversion kit that records its calls: each call is a line of the journal, failures and callback scripts
// are set by the test through the control calls FakeKit*.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Convert/ConvertKit.h"

// Stands in for the conversion kit: the DA* and EX* functions log their arguments in one shared
// State and answer 0, or 7 for the call chosen to fail. EXOpenExport stores the callback, its data
// and the main path, and EXRunExport uses them to ask for files and write the page, so it needs an
// open before it. The FakeKit* functions let a test set the script and read the results. The
// functions are exported with C names so that they can be looked up by plain name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::string journal;
  std::string failing;  // the call that answers 7
  bool throwInRun = false;
  // The extra files EXRunExport asks for: output formats, in order.
  std::vector<uint32_t> pictures;
  std::vector<std::string> answers;  // what the callback did for each question
  std::string mainPath;
  KITCALLBACK callback = nullptr;
  uintptr_t data = 0;
};

// Made on first use and never destroyed, so the state stays usable for late calls while the
// process shuts down.
State& state() {
  static State* s = new State;
  return *s;
}

// The line is logged before the answer is chosen, so a failing call appears in the journal too. An
// empty failing name matches no call.
KITERR record(const std::string& line, const char* name) {
  state().journal += line + "\n";
  return state().failing == name ? 7 : 0;
}

std::string hex(uint32_t v) {
  // Sixteen bytes are enough: "0x", at most eight digits and the terminator take eleven.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

void writeText(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A path that cannot be opened is passed over silently; the test notices by the missing file.
  if (fd < 0) return;
  if (write(fd, text.data(), text.size()) < 0) {
  }
  close(fd);
}

// Asks the callback; the answer, the path and the URL it gave, as a line.
void ask(KITHANDLE parent, uint32_t association, uint32_t format, const char* fileText) {
  char path[kKitPathChars] = {};
  // The URL is read from the fifth byte on, so the buffer is four bytes larger than the longest
  // URL.
  char link[kKitUrlChars + 4] = {};
  KitLinkData linkData{link, sizeof link};
  KitNewFile r{parent, 0, association, format, 0, 0, path, &linkData};
  KITERR answer = state().callback(0x77, state().data, kKitCmdNewFile, &r);
  // For example, an unanswered main file gives "50 0  ": the answer, the untouched name kind, and
  // two empty strings.
  state().answers.push_back(std::to_string(answer) + " " + std::to_string(r.nameKind) + " " + path + " " +
                            (link + 4));
  // The file is written only when the callback took the question and filled in a path.
  if (answer == kKitHandled && path[0]) writeText(path, fileText);
}

}  // namespace

// The pointer is good only until the journal changes, so callers copy the text at once.
FAKE_EXPORT const char* FakeKitJournal() { return state().journal.c_str(); }
FAKE_EXPORT void FakeKitFail(const char* call) { state().failing = call ? call : ""; }
FAKE_EXPORT void FakeKitThrowInRun(int on) { state().throwInRun = on != 0; }
// Replaces the earlier list and copies the formats, so the caller's array need not stay alive.
FAKE_EXPORT void FakeKitPictures(const uint32_t* formats, int count) {
  state().pictures.assign(formats, formats + count);
}
FAKE_EXPORT int FakeKitAnswerCount() { return int(state().answers.size()); }
FAKE_EXPORT const char* FakeKitAnswer(int i) { return state().answers.at(size_t(i)).c_str(); }
// Asks the callback a command of the test's choosing with a new-file record: the answer.
FAKE_EXPORT KITERR FakeKitAsk(uint32_t command, KITHANDLE parent, uint32_t association, uint32_t format) {
  char path[kKitPathChars] = {};
  char link[kKitUrlChars + 4] = {};
  KitLinkData linkData{link, sizeof link};
  KitNewFile r{parent, 0, association, format, 0, 0, path, &linkData};
  // Answers 99 when no export has been opened yet, which no test expects from a callback. Unlike a
  // question asked during a run, this one adds no answer line and writes no file.
  return state().callback ? state().callback(0x77, state().data, command, &r) : 99;
}
// The callback, its data and the main path are left alone, so after a reset FakeKitAsk still
// reaches the engine of the last export.
FAKE_EXPORT void FakeKitReset() {
  State& s = state();
  s.journal.clear();
  s.failing.clear();
  s.throwInRun = false;
  s.pictures.clear();
  s.answers.clear();
}

FAKE_EXPORT KITERR DAInit() { return record("DAInit", "DAInit"); }
FAKE_EXPORT KITERR DADeInit() { return record("DADeInit", "DADeInit"); }
// The handle is set whether or not the call is to fail, and the name is logged as plain text
// whatever its kind.
FAKE_EXPORT KITERR DAOpenDocument(KITHANDLE* document, uint32_t nameKind, const void* name, uint32_t flags) {
  *document = 0x11;
  return record("DAOpenDocument " + std::to_string(nameKind) + " " + static_cast<const char*>(name) + " " +
                    std::to_string(flags),
                "DAOpenDocument");
}
FAKE_EXPORT KITERR DASetOption(KITHANDLE handle, uint32_t option, const void* value, uint32_t size) {
  // A four-byte value is logged as a number, so even a text of exactly that size would be. For
  // other sizes only the length is kept.
  std::string v = size == 4 ? std::to_string(*static_cast<const uint32_t*>(value))
                            : std::string("text:") + std::to_string(size);
  return record("DASetOption " + hex(uint32_t(handle)) + " " + std::to_string(option) + " " + v, "DASetOption");
}
FAKE_EXPORT KITERR DAGetOption(KITHANDLE, uint32_t, void*, uint32_t*) { return record("DAGetOption", "DAGetOption"); }
FAKE_EXPORT KITERR DACloseDocument(KITHANDLE document) {
  return record("DACloseDocument " + hex(uint32_t(document)), "DACloseDocument");
}
FAKE_EXPORT KITERR EXOpenExport(KITHANDLE document, uint32_t format, uint32_t nameKind, const void* name, uint32_t,
                                uintptr_t, KITCALLBACK callback, uintptr_t data, KITHANDLE* exportHandle) {
  *exportHandle = 0x22;
  state().mainPath = static_cast<const char*>(name);
  state().callback = callback;
  state().data = data;
  return record("EXOpenExport " + hex(uint32_t(document)) + " " + std::to_string(format) + " " +
                    std::to_string(nameKind) + " " + std::to_string(data),
                "EXOpenExport");
}
// A failing answer does not cut the run short: the files are still asked for and written, and 7 is
// returned at the end.
FAKE_EXPORT KITERR EXRunExport(KITHANDLE exportHandle) {
  KITERR r = record("EXRunExport " + hex(uint32_t(exportHandle)), "EXRunExport");
  if (state().throwInRun) throw std::runtime_error("inside the run");
  // The main file is asked for first, so its answer has index 0 and the pictures follow from 1.
  ask(0, kKitAssocMain, kKitFormatHtml, "");
  for (uint32_t format : state().pictures) ask(1, kKitAssocPicture, format, "picture bytes");
  writeText(state().mainPath, "<html>main page</html>");
  return r;
}
FAKE_EXPORT KITERR EXCloseExport(KITHANDLE exportHandle) {
  return record("EXCloseExport " + hex(uint32_t(exportHandle)), "EXCloseExport");
}
