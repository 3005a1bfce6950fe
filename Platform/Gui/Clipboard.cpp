// The clipboard of the process: formats with their global blocks, registered format names, the open/close protocol, and the hand-over to and from the display's clipboard.
//
// Invariants:
// 1. At most one window (or none, for a thread that opened with a null owner) has the clipboard
//    open; only that opener may empty or set it.
// 2. Every stored handle belongs to the clipboard: replacing or emptying frees it (GDI formats
//    with DeleteObject, the others with GlobalFree).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/SystemClipboard.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/LastError.h"
#include "Platform/Win32/Threads.h"

namespace {

struct ClipboardState {
  std::mutex mutex;
  bool open = false;
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data;  // in the order of their numbers, which EnumClipboardFormats follows
  std::map<std::string, UINT> registered;  // folded name -> number
  std::map<UINT, std::string> names;
  UINT nextFormat = 0xC000;
  bool filled = false;  // the thread that has it open emptied it: its content goes to the display at the close
  bool systemPending = false;
  tomelo::gui::ClipboardContents system;  // another program's content, waiting for the close
  tomelo::gui::ClipboardPublisher publisher = nullptr;
};

ClipboardState& state() {
  static auto* s = new ClipboardState;  // never destroyed, as the window core
  return *s;
}

bool isGdiFormat(UINT format) {
  return format == CF_BITMAP || format == CF_PALETTE || (format >= CF_GDIOBJFIRST && format < CF_GDIOBJFIRST + 0x100);
}

void release(UINT format, HANDLE handle) {
  if (!handle) return;
  if (isGdiFormat(format)) DeleteObject(handle);
  else GlobalFree(handle);
}

bool openedByCaller(ClipboardState& s) { return s.open && s.openThread == GetCurrentThreadId(); }

HGLOBAL blockOf(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block && !bytes.empty()) {
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

// Lock held: another program's content replaces the clipboard's.
void applySystem(ClipboardState& s) {
  for (auto& [format, handle] : s.data) release(format, handle);
  s.data.clear();
  s.owner = nullptr;
  for (const auto& [format, bytes] : s.system)
    if (HGLOBAL block = blockOf(bytes)) s.data[format] = block;
  s.system.clear();
  s.systemPending = false;
}

// Lock held: the blocks of the clipboard as bytes.
tomelo::gui::ClipboardContents contentsOf(const ClipboardState& s) {
  tomelo::gui::ClipboardContents contents;
  for (const auto& [format, handle] : s.data) {
    if (isGdiFormat(format)) continue;
    const void* bytes = GlobalLock(handle);
    if (!bytes) continue;
    contents[format].assign(static_cast<const char*>(bytes), GlobalSize(handle));
    GlobalUnlock(handle);
  }
  return contents;
}

std::string fold(const std::string& name) {
  std::string out = name;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.open && s.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.openThread = GetCurrentThreadId();
  s.openWindow = owner;
  s.filled = false;
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = state();
  tomelo::gui::ClipboardPublisher publisher = nullptr;
  tomelo::gui::ClipboardContents contents;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!openedByCaller(s)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    s.open = false;
    s.openThread = 0;
    s.openWindow = nullptr;
    if (s.filled) {
      // What the process copied last wins over what another program copied while it was open.
      s.system.clear();
      s.systemPending = false;
      publisher = s.publisher;
      if (publisher) contents = contentsOf(s);
    } else if (s.systemPending) {
      applySystem(s);
    }
    s.filled = false;
  }
  if (publisher) publisher(contents);
  return TRUE;
}

void tomelo::gui::setClipboardPublisher(ClipboardPublisher publisher) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.publisher = publisher;
}

void tomelo::gui::takeSystemClipboard(const ClipboardContents& contents) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.system = contents;
  s.systemPending = true;
  if (!s.open) applySystem(s);
}

BOOL EmptyClipboard() {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!openedByCaller(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  for (auto& [format, handle] : s.data) release(format, handle);
  s.data.clear();
  s.owner = s.openWindow;
  s.filled = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!openedByCaller(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  // Delayed rendering would call back into an owner that may be gone; a format needs its data now.
  if (!data || format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = s.data.find(format);
  if (it != s.data.end() && it->second != data) release(format, it->second);
  s.data[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!openedByCaller(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto it = s.data.find(format);
  return it == s.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.data.count(format) ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!openedByCaller(s)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return 0;
  }
  SetLastError(NO_ERROR);
  auto it = format == 0 ? s.data.begin() : s.data.upper_bound(format);
  return it == s.data.end() ? 0 : it->first;
}

int CountClipboardFormats() {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.data.size());
}

HWND GetClipboardOwner() {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return IsWindow(s.owner) ? s.owner : nullptr;
}

HWND GetOpenClipboardWindow() {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.open ? s.openWindow : nullptr;
}

UINT RegisterClipboardFormat(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::string key = fold(name);
  auto it = s.registered.find(key);
  if (it != s.registered.end()) return it->second;
  if (s.nextFormat == 0) {  // all 16 384 numbers are taken
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT format = s.nextFormat++;
  if (s.nextFormat > 0xFFFF) s.nextFormat = 0;
  s.registered[key] = format;
  s.names[format] = name;
  return format;
}

int GetClipboardFormatName(UINT format, LPSTR buffer, int size) {
  ClipboardState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.names.find(format);
  if (it == s.names.end() || !buffer || size <= 0) return 0;
  const int n = std::min(size - 1, static_cast<int>(it->second.size()));
  memcpy(buffer, it->second.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

HGLOBAL tomelo::gui::makeDropFiles(const std::vector<std::string>& paths, POINT pt) {
  size_t bytes = sizeof(DROPFILES) + 1;
  for (const std::string& p : paths) bytes += p.size() + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!block) return nullptr;
  auto* head = static_cast<DROPFILES*>(GlobalLock(block));
  head->pFiles = sizeof(DROPFILES);
  head->pt = pt;
  char* out = reinterpret_cast<char*>(head) + sizeof(DROPFILES);
  for (const std::string& p : paths) {
    memcpy(out, p.c_str(), p.size() + 1);
    out += p.size() + 1;
  }
  GlobalUnlock(block);
  return block;
}
