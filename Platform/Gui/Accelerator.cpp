// Accelerator tables: from the resources or built in memory, and the translation of key messages into commands.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Gui/Menu.h"
#include "Platform/Win32/Resources.h"

namespace {
// Handles are bare numbers used as keys. next only grows, so a destroyed handle is not given out
// again. The mutex guards both other fields.
struct Tables {
  std::mutex mutex;
  std::map<HACCEL, std::vector<ACCEL>> tables;
  uintptr_t next = 0x30040;
};
Tables& tables() {
  static auto* t = new Tables;  // never destroyed: a thread may end its windows while the program exits
  return *t;
}

// Hands out a copy made under the lock, so the caller can send messages without holding it; a
// command handler that creates or destroys a table would otherwise block on the same mutex.
bool lookup(HACCEL table, std::vector<ACCEL>& out) {
  std::lock_guard<std::mutex> lock(tables().mutex);
  auto it = tables().tables.find(table);
  if (it == tables().tables.end()) return false;
  out = it->second;
  return true;
}

bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Virtual keys of the first letters and digits share their character codes.
const char* keyName(UINT vk) {
  static const std::map<UINT, const char*> names = {
      {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},     {VK_RETURN, "Enter"},   {VK_SHIFT, "Shift"},   {VK_CONTROL, "Ctrl"},
      {VK_MENU, "Alt"},       {VK_PAUSE, "Pause"}, {VK_ESCAPE, "Esc"},     {VK_SPACE, "Space"},   {VK_PRIOR, "Page Up"},
      {VK_NEXT, "Page Down"}, {VK_END, "End"},     {VK_HOME, "Home"},      {VK_LEFT, "Left"},     {VK_UP, "Up"},
      {VK_RIGHT, "Right"},    {VK_DOWN, "Down"},   {VK_INSERT, "Insert"},  {VK_DELETE, "Delete"}, {VK_ADD, "Num +"},
      {VK_SUBTRACT, "Num -"}, {VK_MULTIPLY, "Num *"}, {VK_DIVIDE, "Num /"}, {VK_OEM_PLUS, "="},   {VK_OEM_MINUS, "-"},
      {VK_OEM_COMMA, ","},    {VK_OEM_PERIOD, "."}, {VK_OEM_2, "/"},       {VK_OEM_1, ";"},       {VK_OEM_3, "`"},
      {VK_OEM_4, "["},        {VK_OEM_5, "\\"},    {VK_OEM_6, "]"},        {VK_OEM_7, "'"}};
  auto it = names.find(vk);
  return it == names.end() ? nullptr : it->second;
}

// The scan codes of the PC keyboard for the keys whose names callers ask for.
const std::map<UINT, UINT>& scanToVk() {
  // Built once, at the first call. The letter and digit rows are runs of adjacent codes: 0x10 + 0
  // is Q and 0x10 + 9 = 0x19 is P.
  static const std::map<UINT, UINT> map = [] {
    std::map<UINT, UINT> m;
    const char* row1 = "1234567890";
    for (int i = 0; i < 10; ++i) m[0x02 + i] = static_cast<UINT>(row1[i]);
    const char* q = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i) m[0x10 + i] = static_cast<UINT>(q[i]);
    const char* a = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i) m[0x1E + i] = static_cast<UINT>(a[i]);
    const char* z = "ZXCVBNM";
    for (int i = 0; i < 7; ++i) m[0x2C + i] = static_cast<UINT>(z[i]);
    for (int i = 0; i < 10; ++i) m[0x3B + i] = VK_F1 + static_cast<UINT>(i);
    m[0x57] = VK_F11;
    m[0x58] = VK_F12;
    m[0x01] = VK_ESCAPE;
    m[0x0E] = VK_BACK;
    m[0x0F] = VK_TAB;
    m[0x1C] = VK_RETURN;
    m[0x1D] = VK_CONTROL;
    m[0x2A] = VK_SHIFT;
    m[0x36] = VK_SHIFT;
    m[0x38] = VK_MENU;
    m[0x39] = VK_SPACE;
    m[0x47] = VK_HOME;
    m[0x48] = VK_UP;
    m[0x49] = VK_PRIOR;
    m[0x4B] = VK_LEFT;
    m[0x4D] = VK_RIGHT;
    m[0x4F] = VK_END;
    m[0x50] = VK_DOWN;
    m[0x51] = VK_NEXT;
    m[0x52] = VK_INSERT;
    m[0x53] = VK_DELETE;
    m[0x0C] = VK_OEM_MINUS;
    m[0x0D] = VK_OEM_PLUS;
    m[0x33] = VK_OEM_COMMA;
    m[0x34] = VK_OEM_PERIOD;
    m[0x35] = VK_OEM_2;
    return m;
  }();
  return map;
}
}  // namespace

// Copies the entries, so the caller's array may go afterwards. An empty table gets no handle;
// LoadAccelerators relies on this when a resource yields no entry.
HACCEL CreateAcceleratorTable(LPACCEL entries, int count) {
  if (!entries || count <= 0) return nullptr;
  std::lock_guard<std::mutex> lock(tables().mutex);
  HACCEL h = reinterpret_cast<HACCEL>(tables().next);
  tables().next += 4;
  tables().tables[h] = std::vector<ACCEL>(entries, entries + count);
  return h;
}

// FALSE for a handle that is unknown or already destroyed.
BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard<std::mutex> lock(tables().mutex);
  return tables().tables.erase(table) ? TRUE : FALSE;
}

// The resource holds 8-byte entries (flags, key, command, padding); 0x80 in the flags ends the table.
HACCEL LoadAccelerators(HINSTANCE module, LPCSTR name) {
  // Each successful call makes a new table with a handle of its own, even for the same resource.
  HRSRC res = FindResource(module, name, RT_ACCELERATOR);
  if (!res) return nullptr;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, res)));
  const DWORD size = SizeofResource(module, res);
  std::vector<ACCEL> entries;
  for (DWORD at = 0; data && at + 8 <= size; at += 8) {
    WORD flags, key, cmd;
    memcpy(&flags, data + at, 2);
    memcpy(&key, data + at + 2, 2);
    memcpy(&cmd, data + at + 4, 2);
    // The end mark is stripped so that it does not reach fVirt. The marked entry is itself part of
    // the table, hence the push before the break.
    entries.push_back(ACCEL{static_cast<BYTE>(flags & 0x7F), key, cmd});
    if (flags & 0x80) break;
  }
  return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

// With no buffer the answer is the full number of entries, so a caller can size the buffer first.
int CopyAcceleratorTable(HACCEL table, LPACCEL out, int count) {
  std::vector<ACCEL> entries;
  if (!lookup(table, entries)) return 0;
  if (!out) return static_cast<int>(entries.size());
  const int n = std::min(count, static_cast<int>(entries.size()));
  for (int i = 0; i < n; ++i) out[i] = entries[static_cast<size_t>(i)];
  return n;
}

// Tries the entries in table order and sends only the first match. The send is synchronous, so 1
// is answered after the window has handled the command; 0 means the message is still the caller's
// to process.
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg || !hwnd) return 0;
  const UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
  std::vector<ACCEL> entries;
  if (!lookup(table, entries)) return 0;
  const bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL);
  // Bit 29 of lParam is the context code: Alt was held when the message was made, even if the key
  // state has changed since.
  const bool alt = down(VK_MENU) || ((msg->lParam >> 29) & 1);
  for (const ACCEL& a : entries) {
    if (a.fVirt & FVIRTKEY) {
      if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) continue;
      if (a.key != static_cast<WORD>(msg->wParam)) continue;
      // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
      if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl || ((a.fVirt & FALT) != 0) != alt)
        continue;
    } else {
      if (m != WM_CHAR && m != WM_SYSCHAR) continue;
      if (a.key != static_cast<WORD>(msg->wParam)) continue;
      // Shift and Ctrl are not compared here, as the character code already reflects them.
      if (((a.fVirt & FALT) != 0) != alt) continue;
    }
    // The 1 in the high word marks the command as coming from an accelerator.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
  if (mapType == 1) {  // scan code to virtual key
    auto it = scanToVk().find(code);
    return it == scanToVk().end() ? 0 : it->second;
  }
  if (mapType == 0) {  // virtual key to scan code
    // Walks in rising scan order, so a key with two codes gives the lower one: VK_SHIFT answers
    // 0x2A, not 0x36.
    for (const auto& [scan, vk] : scanToVk())
      if (vk == code) return scan;
  }
  return 0;
}

int GetKeyNameText(LONG lParam, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Bits 16 to 23 hold the scan code: 0x001E0001 gives 0x1E, the virtual key A and the name "A". A
  // code outside the map gives 0, which leaves the name empty and the answer 0.
  const UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
  const UINT vk = MapVirtualKey(scan, 1);
  std::string name;
  if (const char* n = keyName(vk)) name = n;
  else if (vk >= VK_F1 && vk <= VK_F12) name = "F" + std::to_string(vk - VK_F1 + 1);
  else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) name = std::string(1, static_cast<char>(vk));
  // Cut to leave room for the terminating null, which the answer does not count.
  const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}
