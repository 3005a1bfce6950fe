// Menus: the item lists behind menu handles, templates of the resources, and popup tracking for the owner.
#include "Platform/Gui/Menu.h"
#include "Platform/Win32/HeadlessUi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/MenuTracking.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/Text.h"

namespace {

// One entry of a menu. A non-null sub is what makes it a popup; MF_POPUP itself is not stored, and
// stateFlags adds it back when asked.
struct Item {
  UINT type = 0;  // MFT_ flags
  UINT state = 0;  // MFS_ flags
  UINT id = 0;
  HMENU sub = nullptr;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
  HBITMAP bitmap = nullptr;
  // Caller's value. For an owner-drawn item made from flags and text, the text pointer itself is
  // kept here and no string is copied.
  ULONG_PTR data = 0;
  std::string text;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
  UINT defaultItem = UINT(-1);
};

struct Menus {
  // Recursive because the public functions call each other while holding it: InsertMenu falls back
  // to AppendMenu, and stateFlags calls GetMenuItemCount.
  std::recursive_mutex mutex;
  std::map<HMENU, std::unique_ptr<Menu>> menus;
  // Handles are plain counter values, not addresses. Each new menu takes the next step of 4
  // (0x20040, 0x20044, ...), and destroying one does not give its number back, so an old handle
  // does not come to mean a newer menu.
  uintptr_t next = 0x20040;
};

Menus& menus() {
  static auto* m = new Menus;  // never destroyed: a thread may end its windows while the program exits
  return *m;
}
using Lock = std::lock_guard<std::recursive_mutex>;

// The caller must hold the menus lock, and may use the pointer only until that menu is destroyed.
// Adding other menus does not move it, since the map owns each Menu through a unique_ptr. Null and
// unknown handles both give null.
Menu* find(HMENU h) {
  auto it = menus().menus.find(h);
  return it == menus().menus.end() ? nullptr : it->second.get();
}

HMENU make(bool popup) {
  Lock lock(menus().mutex);
  HMENU h = reinterpret_cast<HMENU>(menus().next);
  menus().next += 4;
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  menus().menus[h] = std::move(m);
  return h;
}

// The item at a position, or the item of a command searched depth first through submenus.
struct Found {
  // Null means nothing was found; otherwise index is valid in menu->items until that vector
  // changes.
  Menu* menu = nullptr;
  size_t index = 0;
};
// By command, the menu's own plain items are checked first, and only then are the submenus entered
// in order. With a popup holding id 5 followed by a direct item with id 5, the direct item wins.
// The result may therefore belong to a nested menu, so callers must edit f.menu and not the menu
// they passed in. Call with the lock held.
Found locate(HMENU h, UINT item, bool byPosition) {
  Menu* m = find(h);
  if (!m) return {};
  if (byPosition) return item < m->items.size() ? Found{m, item} : Found{};
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (!m->items[i].sub && m->items[i].id == item) return {m, i};
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].sub) {
      Found f = locate(m->items[i].sub, item, false);
      if (f.menu) return f;
      if (m->items[i].id == item) return {m, i};  // a popup's own id
    }
  }
  return {};
}

// MF_BYCOMMAND is zero, so it cannot be tested for: the lack of MF_BYPOSITION means a lookup by
// command.
bool byPositionOf(UINT flags) { return (flags & MF_BYPOSITION) != 0; }

// Splits the single flags word of the older calls into type and state, and reads text in one of
// three ways: a raw value for owner-drawn items, a bitmap handle for MF_BITMAP, or a string that
// is copied. MF_OWNERDRAW is tested first and wins over MF_BITMAP. The text of a separator is
// dropped.
Item itemOf(UINT flags, UINT_PTR idOrSub, LPCSTR text) {
  Item it;
  it.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(idOrSub);
    // A popup's id is its submenu handle cut to 32 bits, so a lookup by command can also find the
    // popup through that value.
    it.id = static_cast<UINT>(idOrSub);
  } else {
    it.id = static_cast<UINT>(idOrSub);
  }
  if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(text);
  else if (flags & MF_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
  else if (text && !(flags & MF_SEPARATOR)) it.text = text;
  return it;
}

// Takes the menu out of the map before going down into its submenus. A submenu reached a second
// time is then no longer found and the recursion stops there, while the local pointer keeps the
// items alive for the loop.
void destroyTree(HMENU h) {
  auto it = menus().menus.find(h);
  if (it == menus().menus.end()) return;
  std::unique_ptr<Menu> m = std::move(it->second);
  menus().menus.erase(it);
  for (const Item& item : m->items)
    if (item.sub) destroyTree(item.sub);
}

UINT stateFlags(const Item& it) {
  UINT flags = it.type | it.state;
  // For a popup, the item count is placed from bit 8 upward: three items and no other flags give
  // 0x310. Those bits overlap type flags such as MF_SEPARATOR, so a reader has to test for
  // MF_POPUP before trusting them.
  if (it.sub) flags |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(it.sub)) << 8);
  return flags;
}

// Templates: the classic form (flags, id, text) and the extended one (type, state, id, flags, text, help id).
struct Reader {
  const BYTE* p;
  const BYTE* end;
  // A read that does not fit returns zero but still moves p past end, and later reads never move
  // it back. One check after a group of reads therefore covers the whole group.
  bool ok() const { return p <= end; }
  WORD word() {
    WORD w = 0;
    if (p + 2 <= end) memcpy(&w, p, 2);
    p += 2;
    return w;
  }
  DWORD dword() {
    DWORD d = 0;
    if (p + 4 <= end) memcpy(&d, p, 4);
    p += 4;
    return d;
  }
  // Reads UTF-16 units up to a zero or the end of the data, and returns UTF-8. It never moves p
  // past end, so it cannot turn ok() false by itself.
  std::string text() {
    std::u16string s;
    while (p + 2 <= end) {
      char16_t c;
      memcpy(&c, p, 2);
      p += 2;
      if (!c) break;
      s += c;
    }
    return tomelo::Utf16ToUtf8(s);
  }
  // The last item need not be padded: alignment stops at the end of the data.
  void align4(const BYTE* base) {
    while ((p - base) % 4 && p < end) ++p;
  }
};

// Reads one level of items, up to and including the one flagged MF_END. A popup entry has no id,
// and its children follow straight after its text, so the recursive call consumes them before the
// parent level goes on. The depth limit bounds the recursion on malformed data.
bool readClassic(Reader& r, HMENU into, int depth) {
  if (depth > 16) return false;
  while (r.ok() && r.p < r.end) {
    const WORD flags = r.word();
    UINT id = 0;
    if (!(flags & MF_POPUP)) id = r.word();
    const std::string text = r.text();
    if (!r.ok()) return false;
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      if (!readClassic(r, sub, depth + 1)) return false;
      // MF_END has the same value as MF_HILITE, so it must be removed here or the last item of
      // each level would be stored as highlighted.
      AppendMenu(into, (flags & ~MF_END) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else if (flags == 0 && id == 0 && text.empty()) {
      // In the classic form an entry with no flags, no id and no text stands for a separator.
      AppendMenu(into, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenu(into, flags & ~(MF_END | MF_POPUP), id, text.c_str());
    }
    if (flags & MF_END) return true;
  }
  // Only the top level may finish by running out of data. A submenu that ends without its MF_END
  // item is an error.
  return depth == 0;
}

// The extended counterpart of readClassic, with the same depth limit and end rules. Every entry
// has an id here, and a popup has a help id between its text and its children.
bool readExtended(Reader& r, const BYTE* base, HMENU into, int depth) {
  if (depth > 16) return false;
  while (r.ok() && r.p < r.end) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    info.fType = r.dword();
    info.fState = r.dword();
    info.wID = r.dword();
    const WORD resFlags = r.word();
    std::string text = r.text();
    // Padding is counted from the start of the template, not from the item. An entry starting at
    // offset 8 with the text "Cut" takes 14 bytes of fields and 8 of text, ends at 30, and is
    // padded to 32.
    r.align4(base);
    if (!r.ok()) return false;
    // Bit 0x01 marks an entry followed by a submenu; bit 0x80, tested below, marks the last entry
    // of its level.
    if (resFlags & 0x01) {
      r.dword();  // help id
      HMENU sub = CreatePopupMenu();
      if (!readExtended(r, base, sub, depth + 1)) return false;
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = sub;
    }
    // InsertMenuItem copies the string through applyInfo, so pointing at this local is enough.
    info.dwTypeData = text.empty() ? nullptr : text.data();
    InsertMenuItem(into, static_cast<UINT>(GetMenuItemCount(into)), TRUE, &info);
    if (resFlags & 0x80) return true;
  }
  return depth == 0;
}

// When set, this callback picks the command in TrackPopupMenu in place of a real popup.
tomelo::gui::MenuChooser& chooser() {
  static tomelo::gui::MenuChooser c;
  return c;
}
// The window that hears about menu selection on this thread. While it is null, MenuSelect and
// MenuChar do nothing.
thread_local HWND trackingOwner = nullptr;

}  // namespace

HMENU CreateMenu() { return make(false); }
HMENU CreatePopupMenu() { return make(true); }

BOOL DestroyMenu(HMENU menu) {
  Lock lock(menus().mutex);
  if (!find(menu)) return FALSE;
  destroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Lock lock(menus().mutex);
  return find(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, LPCSTR item) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m) return FALSE;
  m->items.push_back(itemOf(flags, idOrSubMenu, item));
  return TRUE;
}

// By position, the new item goes before the given index, and an index past the end appends:
// position 7 in a menu of three items becomes 3. By command, it goes before the item found,
// possibly inside a submenu; if there is none, it is appended to the menu itself.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubMenu, LPCSTR item) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m) return FALSE;
  if (byPositionOf(flags)) {
    const size_t at = position == UINT(-1) || position > m->items.size() ? m->items.size() : position;
    m->items.insert(m->items.begin() + static_cast<long>(at), itemOf(flags, idOrSubMenu, item));
    return TRUE;
  }
  Found f = locate(menu, position, false);
  if (!f.menu) return AppendMenu(menu, flags, idOrSubMenu, item);
  f.menu->items.insert(f.menu->items.begin() + static_cast<long>(f.index), itemOf(flags, idOrSubMenu, item));
  return TRUE;
}

// Rebuilds the item from the arguments, so a check mark or grayed state not repeated in flags is
// lost, as are the check mark bitmaps. Only the caller's data value survives, unless the new item
// is owner-drawn and brings its own.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubMenu, LPCSTR item) {
  Lock lock(menus().mutex);
  Found f = locate(menu, position, byPositionOf(flags));
  if (!f.menu) return FALSE;
  Item& it = f.menu->items[f.index];
  const ULONG_PTR data = it.data;
  it = itemOf(flags, idOrSubMenu, item);
  if (!(flags & MF_OWNERDRAW)) it.data = data;
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Lock lock(menus().mutex);
  Found f = locate(menu, position, byPositionOf(flags));
  if (!f.menu) return FALSE;
  // Read before the erase, which invalidates the item. The submenu is destroyed along with its
  // entry, unlike in RemoveMenu.
  HMENU sub = f.menu->items[f.index].sub;
  f.menu->items.erase(f.menu->items.begin() + static_cast<long>(f.index));
  if (sub) destroyTree(sub);
  return TRUE;
}

// Detaches the entry only. A submenu stays registered under its handle, and the caller has to
// destroy it or attach it elsewhere.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Lock lock(menus().mutex);
  Found f = locate(menu, position, byPositionOf(flags));
  if (!f.menu) return FALSE;
  f.menu->items.erase(f.menu->items.begin() + static_cast<long>(f.index));
  return TRUE;
}

// An unknown handle gives -1, so a loop from 0 up to the count simply does not run.
int GetMenuItemCount(HMENU menu) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// A popup gives UINT(-1), the same as a bad position. Use GetSubMenu to tell them apart.
UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return UINT(-1);
  const Item& it = m->items[static_cast<size_t>(position)];
  return it.sub ? UINT(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  Lock lock(menus().mutex);
  Found f = locate(menu, id, byPositionOf(flags));
  return f.menu ? stateFlags(f.menu->items[f.index]) : UINT(-1);
}

// Returns the number of bytes copied, without the terminator; with no buffer, the full length.
// "Paste" with a size of 4 gives "Pas" and 3. A missing item still leaves an empty string in the
// buffer, which MenuChar relies on.
int GetMenuString(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags) {
  Lock lock(menus().mutex);
  Found f = locate(menu, id, byPositionOf(flags));
  if (!f.menu) {
    if (buffer && size > 0) *buffer = 0;
    return 0;
  }
  const std::string& text = f.menu->items[f.index].text;
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The enable argument carries both the lookup mode and the new state. MF_ENABLED is zero, so
// passing it clears both bits. Returns the former bits, or UINT(-1) if the item is missing.
UINT EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  Lock lock(menus().mutex);
  Found f = locate(menu, id, byPositionOf(enable));
  if (!f.menu) return UINT(-1);
  Item& it = f.menu->items[f.index];
  const UINT previous = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  Lock lock(menus().mutex);
  Found f = locate(menu, id, byPositionOf(check));
  if (!f.menu) return DWORD(-1);
  Item& it = f.menu->items[f.index];
  const DWORD previous = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

// Looks only at this menu's own items and skips popups. With a range of 10 to 12 and check 11,
// item 11 gets the mark, 10 and 12 lose theirs, and the rest stay as they are. If check is not in
// the range, the marks are still cleared and the result is FALSE.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m) return FALSE;
  bool found = false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    const UINT key = byPositionOf(flags) ? static_cast<UINT>(i) : it.id;
    if (key < first || key > last || it.sub) continue;
    const bool on = key == check;
    found |= on;
    it.state = on ? (it.state | MF_CHECKED) : (it.state & ~MF_CHECKED);
    if (on) it.type |= MFT_RADIOCHECK;
  }
  return found ? TRUE : FALSE;
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  Lock lock(menus().mutex);
  Found f = locate(menu, position, byPositionOf(flags));
  if (!f.menu) return FALSE;
  f.menu->items[f.index].unchecked = unchecked;
  f.menu->items[f.index].checked = checked;
  return TRUE;
}

namespace {
// Copies only the fields named in the mask, so SetMenuItemInfo can change one property and keep
// the others. The older MIIM_TYPE resets text and bitmap and reads dwTypeData according to the
// type. The separate bits are applied after it and win if both are given.
void applyInfo(Item& it, const MENUITEMINFOA* info) {
  const UINT mask = info->fMask;
  if (mask & MIIM_TYPE) {
    it.type = info->fType;
    it.text.clear();
    it.bitmap = nullptr;
    if (info->fType & MFT_BITMAP) it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    else if (!(info->fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && info->dwTypeData) it.text = info->dwTypeData;
  }
  if (mask & MIIM_FTYPE) it.type = info->fType;
  if (mask & MIIM_STRING) it.text = info->dwTypeData ? info->dwTypeData : "";
  if (mask & MIIM_STATE) it.state = info->fState;
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_SUBMENU) it.sub = info->hSubMenu;
  if (mask & MIIM_CHECKMARKS) {
    it.checked = info->hbmpChecked;
    it.unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  if (mask & MIIM_BITMAP) it.bitmap = info->hbmpItem;
}
}  // namespace

// By position, anything past the end appends, including UINT(-1). By command, the item goes before
// the match, perhaps in a submenu, or at the end of this menu if nothing matches.
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFO info) {
  if (!info) return FALSE;
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m) return FALSE;
  Item it;
  applyInfo(it, info);
  if (byPosition) {
    const size_t at = item > m->items.size() ? m->items.size() : item;
    m->items.insert(m->items.begin() + static_cast<long>(at), it);
    return TRUE;
  }
  Found f = locate(menu, item, false);
  if (!f.menu) {
    m->items.push_back(it);
    return TRUE;
  }
  f.menu->items.insert(f.menu->items.begin() + static_cast<long>(f.index), it);
  return TRUE;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFO info) {
  if (!info) return FALSE;
  Lock lock(menus().mutex);
  Found f = locate(menu, item, byPosition != FALSE);
  if (!f.menu) return FALSE;
  const Item& it = f.menu->items[f.index];
  const UINT mask = info->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & MIIM_BITMAP) info->hbmpItem = it.bitmap;
  // On entry cch is the buffer size, on return the length without the terminator. A caller can ask
  // first with a null dwTypeData: "Open" gives 4, so the second call needs a buffer and cch of 5.
  if (mask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData && info->cch > 0) {
      const size_t n = std::min(it.text.size(), static_cast<size_t>(info->cch - 1));
      memcpy(info->dwTypeData, it.text.data(), n);
      info->dwTypeData[n] = 0;
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(it.text.size());
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFO info) {
  if (!info) return FALSE;
  Lock lock(menus().mutex);
  Found f = locate(menu, item, byPosition != FALSE);
  if (!f.menu) return FALSE;
  applyInfo(f.menu->items[f.index], info);
  return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m) return FALSE;
  for (size_t i = 0; i < m->items.size(); ++i) {
    // UINT(-1) means no default and clears the flag everywhere. It is tested apart because an item
    // may itself have that id.
    const bool on = item != UINT(-1) && (byPosition ? i == item : m->items[i].id == item);
    m->items[i].state = on ? (m->items[i].state | MFS_DEFAULT) : (m->items[i].state & ~MFS_DEFAULT);
  }
  return TRUE;
}

// Reads the state bit on the items, so a default given through item flags or MIIM_STATE counts as
// well as one from SetMenuDefaultItem. The first marked item wins.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT /*flags*/) {
  Lock lock(menus().mutex);
  Menu* m = find(menu);
  if (!m) return UINT(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return UINT(-1);
}

namespace {
// The header is two words, a version and an offset, and the items start at 4 plus that offset.
// Version 1 selects the extended reader, other values the classic one. A failed read destroys the
// menu built so far and returns null.
HMENU loadTemplate(const BYTE* data, size_t size) {
  if (!data || size < 4) return nullptr;
  Reader r{data, data + size};
  const WORD version = r.word();
  const WORD offset = r.word();
  HMENU menu = CreateMenu();
  bool ok;
  if (version == 1) {
    r.p = data + 4 + offset;
    ok = readExtended(r, data, menu, 0);
  } else {
    r.p = data + 4 + offset;
    ok = readClassic(r, menu, 0);
  }
  if (!ok) {
    DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}
}  // namespace

// A template in memory has no size of its own: the reader stops at the last item's end flag.
HMENU LoadMenuIndirect(const void* menuTemplate) {
  return loadTemplate(static_cast<const BYTE*>(menuTemplate), size_t(1) << 20);
}

HMENU LoadMenu(HINSTANCE module, LPCSTR name) {
  HRSRC res = FindResource(module, name, RT_MENU);
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(module, res);
  // loadTemplate turns a null data pointer into a null menu, so the result of LockResource needs
  // no check here.
  return loadTemplate(static_cast<const BYTE*>(LockResource(data)), SizeofResource(module, res));
}

// The id field holds a menu handle only for windows without WS_CHILD. By Win32 convention a child
// window has its control id in that place, so returning it here would pass off a number as a menu.
HMENU GetMenu(HWND hwnd) {
  auto lock = tomelo::gui::lockCore();
  tomelo::gui::Wnd* w = tomelo::gui::findLiveWnd(hwnd);
  if (!w || (w->style & WS_CHILD)) return nullptr;
  return reinterpret_cast<HMENU>(w->id);
}

// Null detaches the current menu. The former one is not destroyed and remains the caller's to
// free.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (menu && !IsMenu(menu)) return FALSE;
  {
    // This block limits the core lock to the field update, so that it is released before
    // DrawMenuBar has the frame measured again.
    auto lock = tomelo::gui::lockCore();
    tomelo::gui::Wnd* w = tomelo::gui::findLiveWnd(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    w->id = reinterpret_cast<LONG_PTR>(menu);
  }
  DrawMenuBar(hwnd);
  return TRUE;
}

// The bar may have gained or lost a row: the frame is measured again, which repaints it.
BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd) || (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) return FALSE;
  return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Callers get null for every window. The menu functions here treat null as an unknown menu and
// report failure, since no menu is registered under it.
HMENU GetSystemMenu(HWND /*hwnd*/, BOOL /*revert*/) { return nullptr; }

LONG GetMenuCheckMarkDimensions() { return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK)); }

// Saves the previous owner so that tracking can nest: when an inner popup ends, the outer owner is
// back in place. Objects must end on the thread that made them, in reverse order.
tomelo::gui::MenuTracking::MenuTracking(HWND owner) : previous_(trackingOwner) { trackingOwner = owner; }
tomelo::gui::MenuTracking::~MenuTracking() { trackingOwner = previous_; }

// The owner hears WM_INITMENUPOPUP first because it may add or change items in reply; the count is
// therefore taken afterwards. Each owner-drawn item is then announced with WM_MEASUREITEM. The
// sizes are not kept, and DrawMenuItems asks for them again.
void tomelo::gui::InitMenuPopup(HWND owner, HMENU menu, int position) {
  SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(position, 0));
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Zeroed for each item: if a handler has removed entries meanwhile, the lookup fails, fType
    // stays 0 and the item is skipped.
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA;
    GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    if (!(info.fType & MFT_OWNERDRAW)) continue;
    MEASUREITEMSTRUCT measure{ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
    SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
  }
}

void tomelo::gui::SetMenuChooser(MenuChooser c) { chooser() = std::move(c); }

// Tells the owner which item is highlighted, by position for a popup and by id for a command.
// Highlighting a popup also prepares its submenu through InitMenuPopup.
void tomelo::gui::MenuSelect(HMENU menu, int position) {
  if (!trackingOwner) return;
  const UINT state = GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (state == UINT(-1)) return;
  HMENU sub = GetSubMenu(menu, position);
  const UINT item = sub ? static_cast<UINT>(position) : GetMenuItemID(menu, position);
  // The low byte drops the item count that stateFlags puts above it: 0x310 becomes 0x10.
  SendMessage(trackingOwner, WM_MENUSELECT, MAKEWPARAM(item, (state & 0xFF) | (sub ? MF_POPUP : 0)),
              reinterpret_cast<LPARAM>(menu));
  if (sub) InitMenuPopup(trackingOwner, sub, position);
}

// Returns the id of the command to run, or 0 if there is none; a matching popup gives UINT(-1)
// from GetMenuItemID. The owner is asked first and answers with an action in the high word and a
// position in the low word: 0x00020001 is MNC_EXECUTE for the item at position 1.
UINT tomelo::gui::MenuChar(HMENU menu, UINT character) {
  if (!trackingOwner) return 0;
  const LRESULT r = SendMessage(trackingOwner, WM_MENUCHAR, MAKEWPARAM(character, MF_POPUP), reinterpret_cast<LPARAM>(menu));
  const UINT action = HIWORD(static_cast<DWORD>(r));
  if (action == MNC_EXECUTE || action == MNC_SELECT) {
    const int position = LOWORD(static_cast<DWORD>(r));
    MenuSelect(menu, position);
    if (action == MNC_EXECUTE) return GetMenuItemID(menu, position);
    return 0;
  }
  // Without an answer, the item whose text has the character after "&".
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[256];
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    const char* amp = strchr(text, '&');
    // The amp[1] test keeps a trailing "&" from being compared through its terminator. The
    // unsigned char cast is needed because tolower must not be given a negative value.
    if (amp && amp[1] && tolower(static_cast<unsigned char>(amp[1])) == tolower(static_cast<int>(character))) {
      MenuSelect(menu, i);
      return GetMenuItemID(menu, i);
    }
  }
  return 0;
}

// Has the owner paint its owner-drawn items one below the other. Other items are skipped and take
// up no height. Two items measured at 20 and 24 get the rows 0 to 20 and 20 to 44.
void tomelo::gui::DrawMenuItems(HMENU menu, HWND owner, HDC dc, int width) {
  const int count = GetMenuItemCount(menu);
  int top = 0;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_STATE;
    GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    if (!(info.fType & MFT_OWNERDRAW)) continue;
    MEASUREITEMSTRUCT measure{ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
    SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    UINT state = 0;
    if (info.fState & MFS_CHECKED) state |= ODS_CHECKED;
    // MFS_GRAYED covers both the MF_GRAYED and MF_DISABLED bits, so an item with either one is
    // drawn as grayed.
    if (info.fState & MFS_GRAYED) state |= ODS_GRAYED | ODS_DISABLED;
    if (info.fState & MFS_HILITE) state |= ODS_SELECTED;
    // For menus, Win32 passes the menu handle in the field that otherwise holds the control's
    // window.
    DRAWITEMSTRUCT draw{ODT_MENU, 0, info.wID, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menu), dc,
                        RECT{0, top, width, top + static_cast<int>(measure.itemHeight)}, info.dwItemData};
    SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    top += static_cast<int>(measure.itemHeight);
  }
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int /*reserved*/, HWND owner, const RECT* /*rect*/) {
  if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
  // Must live until the function returns, so that MenuSelect and MenuChar calls made while the
  // choice is open reach this owner.
  tomelo::gui::MenuTracking tracking(owner);
  SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
  SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  tomelo::gui::InitMenuPopup(owner, menu, 0);
  // A chooser takes precedence; without one, a headless run chooses nothing. 0 means no choice. An
  // id not found in the menu ends up as 0 too: GetMenuState then returns UINT(-1), which has the
  // disabled bits set.
  UINT chosen = chooser() ? chooser()(menu, owner)
                 : tomelo::headless::IsHeadless() ? 0 : tomelo::gui::RunPopupMenu(menu, owner, POINT{x, y});
  // A disabled item cannot be chosen.
  if (chosen && (GetMenuState(menu, chosen, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))) chosen = 0;
  // Flags of 0xFFFF with a null menu are the Win32 signal that the menu has closed.
  SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
  // With TPM_RETURNCMD the result is the id, or 0 for none, and no command is sent. Otherwise TRUE
  // only means that the menu was shown, and WM_COMMAND is posted so that it is handled after the
  // messages that close the menu loop.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && !(flags & TPM_NONOTIFY)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* /*params*/) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}
