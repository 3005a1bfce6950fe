// The registry calls of the Win32 API over the store of registry.db: handles, access rights, buffer rules.
#include "Platform/Win32/Registry.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/Win32/Handles.h"
#include "Platform/Win32/RegistryStore.h"
#include "Platform/Win32/Threads.h"

using tomelo::win32::EnumCursor;
using tomelo::win32::KeyId;
using tomelo::win32::KeyInfo;
using tomelo::win32::RegistryChange;
using tomelo::win32::RegistryStore;
using tomelo::win32::StoredValue;

namespace {

// Puts the Win32 registry calls on top of RegistryStore: a call turns its HKEY into a key id,
// checks rights where it needs them, asks the store and shapes the answer to the caller's buffers.
// An HKEY is either a predefined root number or the address of an OpenKey listed in a live set,
// and an address not in that set is refused without being read. Watches form a second shared list,
// fired by store changes and by closing the key they were armed through. Where both locks are
// needed, gWatches is taken before gHandles.
constexpr REGSAM kRights = KEY_ALL_ACCESS;

// What an HKEY of ours points to.
struct OpenKey {
  KeyId id = 0;
  REGSAM sam = 0;
  // Each enumeration hands the store the cursor left by the one before. Subkeys and values have
  // their own, so interleaved listings through one handle do not disturb each other.
  EnumCursor subkeys;
  EnumCursor values;
};

// Cursors of the predefined roots live here, one per root.
OpenKey gPredefined[6];

// Guards the live set and the cursors of every OpenKey, the predefined ones included.
std::mutex gHandles;
std::unordered_set<OpenKey*>& liveKeys() {
  // Allocated once and never freed, so that a call made while static objects are being destroyed
  // still finds the set.
  static auto* live = new std::unordered_set<OpenKey*>();
  return *live;
}

// The roots, also in the sign-extended form that code written for 64-bit Windows may spell.
bool predefinedIndex(HKEY h, size_t& index) {
  // The low half carries the root number and the high half must be all zeros or all ones:
  // 0x80000002 and 0xFFFFFFFF80000002 both give index 2.
  const auto v = reinterpret_cast<ULONG_PTR>(h) & 0xFFFFFFFFu;
  const auto high = reinterpret_cast<ULONG_PTR>(h) >> 32;
  if ((high != 0 && high != 0xFFFFFFFFu) || v < 0x80000000u || v > 0x80000005u || v == 0x80000004u) return false;
  index = v - 0x80000000u;
  return true;
}

// Index 4 (the performance data) is never predefined.
const RegistryStore::Root kPredefinedRoots[6] = {RegistryStore::Root::ClassesRoot,  RegistryStore::Root::CurrentUser,
                                                 RegistryStore::Root::LocalMachine, RegistryStore::Root::Users,
                                                 RegistryStore::Root::Users,        RegistryStore::Root::CurrentConfig};

// The key and rights behind a handle; the cursors are copied out and written back by Enum.
struct Resolved {
  KeyId id = 0;
  REGSAM sam = 0;
  OpenKey* slot = nullptr;
};

// A root gets every right in kRights and may still answer the store's error. Any other handle is
// looked up by address in the live set before its fields are read.
LONG resolve(HKEY h, Resolved& out) {
  size_t index;
  if (predefinedIndex(h, index)) {
    LONG e = RegistryStore::instance().root(kPredefinedRoots[index], out.id);
    out.sam = kRights;
    out.slot = &gPredefined[index];
    return e;
  }
  std::lock_guard<std::mutex> hold(gHandles);
  auto* key = reinterpret_cast<OpenKey*>(h);
  if (!h || !liveKeys().count(key)) return ERROR_INVALID_HANDLE;
  // Copied under the lock, so the store call that follows works on its own id and rights without
  // holding gHandles.
  out.id = key->id;
  out.sam = key->sam;
  out.slot = key;
  return ERROR_SUCCESS;
}

// All the needed bits must be present, not just one of them: a handle opened with KEY_SET_VALUE
// alone gets ERROR_ACCESS_DENIED from a call that needs KEY_QUERY_VALUE.
LONG resolveWith(HKEY h, REGSAM needed, Resolved& out) {
  if (LONG e = resolve(h, out)) return e;
  return (out.sam & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Every open makes its own OpenKey, even for a key that is already open, so rights and cursors
// belong to the handle and not to the key. RegCloseKey frees it.
HKEY newHandle(KeyId id, REGSAM sam) {
  auto* key = new OpenKey();
  key->id = id;
  key->sam = sam & kRights;
  std::lock_guard<std::mutex> hold(gHandles);
  liveKeys().insert(key);
  return reinterpret_cast<HKEY>(key);
}

EnumCursor takeCursor(OpenKey* slot, bool subkeys) {
  std::lock_guard<std::mutex> hold(gHandles);
  return subkeys ? slot->subkeys : slot->values;
}

// A predefined slot is static and needs no check; any other slot is written only while it is still
// in the live set.
void keepCursor(HKEY h, OpenKey* slot, bool subkeys, const EnumCursor& cursor) {
  std::lock_guard<std::mutex> hold(gHandles);
  size_t index;
  if (!predefinedIndex(h, index) && !liveKeys().count(slot)) return;  // closed meanwhile
  (subkeys ? slot->subkeys : slot->values) = cursor;
}

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

FILETIME toFileTime(int64_t ticks) {
  FILETIME ft;
  // The cast to unsigned keeps the shift free of sign bits: 0x0000000100000002 gives a low half of
  // 2 and a high half of 1.
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xffffffffu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// Copies data into a caller's buffer of *size bytes following the size-query rules.
LONG answerData(const std::string& data, DWORD type, LPBYTE buffer, LPDWORD size) {
  if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(data.size());
  if (!buffer) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  // A short buffer is left untouched: ten bytes of data against a size of 4 answer ERROR_MORE_DATA
  // with the size set to 10.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  // An added terminator is not counted in the answer: "abc" stored without its zero, read into 8
  // bytes, writes four bytes and reports 3.
  if (needed) std::memcpy(buffer, data.data(), needed);
  // A text stored without its terminating zero still reads as a terminated text when there is room.
  if (isText(type) && *size > needed && (data.empty() || data.back() != '\0')) buffer[needed] = 0;
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a buffer of *count characters; the size query answers the count with the zero.
LONG answerName(const std::string& name, LPSTR buffer, LPDWORD count) {
  if (!count) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD len = static_cast<DWORD>(name.size());
  if (!buffer) {
    *count = len + 1;
    return ERROR_SUCCESS;
  }
  // The count going in includes the zero, the count coming out on success does not: "Run" needs 4
  // and answers 3, while a count of 3 answers ERROR_MORE_DATA and 4.
  if (*count <= len) {
    *count = len + 1;
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.data(), len);
  buffer[len] = '\0';
  *count = len;
  return ERROR_SUCCESS;
}

// Change notification: armed watches, each fired once.
struct Watch {
  // Only compared as an address, never followed.
  OpenKey* owner = nullptr;  // null for a predefined root
  KeyId key = 0;
  bool subtree = false;
  DWORD filter = 0;
  HANDLE event = nullptr;
  bool fired = false;  // for a caller waiting in the call
};

// Guards the watch list and the fired flags. gHandles may be taken while this is held, but not the
// other way round.
std::mutex gWatches;
std::condition_variable gWatchFired;
std::vector<std::shared_ptr<Watch>>& watches() {
  static auto* list = new std::vector<std::shared_ptr<Watch>>();
  return *list;
}

// The chain starts at the changed key and goes on to the keys above it. With the chain 7, 3, 1 and
// key 7 deleted, a watch on 7 fires whatever its filter, one on 3 fires if its filter matches, and
// one on 1 needs the subtree flag as well.
bool matches(const Watch& w, const RegistryChange& change) {
  const std::vector<KeyId>& chain = change.chain;
  if (chain.empty()) return false;
  if (change.keyDeleted && w.key == chain[0]) return true;
  // A deletion counts as a change of the parent, so the filter and subtree tests start one place
  // further up.
  const size_t from = change.keyDeleted ? 1 : 0;
  if (from >= chain.size() || !(w.filter & change.filter)) return false;
  if (w.key == chain[from]) return true;
  return w.subtree && std::find(chain.begin() + static_cast<long>(from) + 1, chain.end(), w.key) != chain.end();
}

// Runs with gWatches held. The flag releases a caller waiting inside the notify call; the event,
// when there is one, serves an asynchronous caller.
void fire(const std::shared_ptr<Watch>& w) {
  w->fired = true;
  if (w->event) SetEvent(w->event);
}

// Fires and disarms every watch that the test picks.
template <class Pick>
void fireWhere(Pick pick) {
  std::lock_guard<std::mutex> hold(gWatches);
  auto& list = watches();
  // The test is inverted so that the watches to keep move to the front in their old order and the
  // picked ones gather at the end, ready to be erased in one range.
  auto fired = std::stable_partition(list.begin(), list.end(), [&](const auto& w) { return !pick(*w); });
  if (fired == list.end()) return;
  std::for_each(fired, list.end(), fire);
  list.erase(fired, list.end());
  // All waiting callers share this one condition, so each has to wake and look at its own flag.
  gWatchFired.notify_all();
}

void onChange(const RegistryChange& change) {
  fireWhere([&](const Watch& w) { return matches(w, change); });
}

// Closing a key fires the watches armed through it, as a change would.
void fireWatchesOf(OpenKey* owner) {
  fireWhere([&](const Watch& w) { return w.owner == owner; });
}

// Asks for no right on the base handle; a null path is passed to the store as an empty one.
LONG openPath(HKEY hKey, LPCSTR lpSubKey, KeyId& out) {
  Resolved base;
  if (LONG e = resolve(hKey, base)) return e;
  return RegistryStore::instance().open(base.id, lpSubKey ? lpSubKey : "", out);
}

}  // namespace

// The rights asked for are recorded in the new handle and not compared with those of hKey. On
// failure *phkResult is left as it was.
LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  KeyId id;
  if (LONG e = openPath(hKey, lpSubKey, id)) return e;
  *phkResult = newHandle(id, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyEx(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                       const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  Resolved base;
  if (LONG e = resolve(hKey, base)) return e;
  RegistryStore& store = RegistryStore::instance();
  const char* path = lpSubKey ? lpSubKey : "";
  KeyId id;
  bool created = false;
  LONG e = store.open(base.id, path, id);
  // Opening is tried first, so an existing key needs no KEY_CREATE_SUB_KEY on the base handle. Any
  // error other than a missing key is returned without an attempt to create.
  if (e == ERROR_FILE_NOT_FOUND) {
    if (!(base.sam & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    e = store.create(base.id, path, id, created);
  }
  if (e) return e;
  *phkResult = newHandle(id, samDesired);
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyEx(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phkResult,
                        nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
  size_t index;
  if (predefinedIndex(hKey, index)) return ERROR_SUCCESS;
  auto* key = reinterpret_cast<OpenKey*>(hKey);
  {
    std::lock_guard<std::mutex> hold(gHandles);
    // Test and removal are one step under the lock, so when two threads close the same handle only
    // one goes on to delete it.
    if (!hKey || !liveKeys().erase(key)) return ERROR_INVALID_HANDLE;
  }
  // Called after gHandles is released, because the notify call takes gWatches first and gHandles
  // inside it; the opposite order could deadlock. It comes before the delete so that no watch is
  // left with an address that a later OpenKey might reuse.
  fireWatchesOf(key);
  delete key;
  return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
  // Every write is committed to the file before its call returns.
  Resolved r;
  return resolve(hKey, r);
}

LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_QUERY_VALUE, r)) return e;
  StoredValue v;
  if (LONG e = RegistryStore::instance().getValue(r.id, lpValueName ? lpValueName : "", v)) return e;
  // Set before the data is copied, so the caller learns the type even when the answer is
  // ERROR_MORE_DATA.
  if (lpType) *lpType = v.type;
  return answerData(v.data, v.type, lpData, lpcbData);
}

LSTATUS RegQueryValue(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  KeyId id;
  if (LONG e = openPath(hKey, lpSubKey, id)) return e;
  StoredValue v;
  LONG e = RegistryStore::instance().getValue(id, "", v);
  if (e == ERROR_FILE_NOT_FOUND) v.type = REG_SZ;  // a key without default value reads as empty text
  else if (e) return e;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // Cuts at the first zero, or takes the whole data when there is none, and then adds exactly one:
  // the five bytes "ab", zero, "cd" become "ab" and a zero, three bytes.
  std::string text = v.data.substr(0, v.data.find('\0'));
  text.push_back('\0');
  if (!lpcbData) return ERROR_SUCCESS;
  // The count is signed in this call. A negative one is taken as no room, which gives
  // ERROR_MORE_DATA for a real buffer, since text holds at least its zero.
  DWORD size = *lpcbData < 0 ? 0 : static_cast<DWORD>(*lpcbData);
  e = answerData(text, v.type, reinterpret_cast<LPBYTE>(lpData), &size);
  *lpcbData = static_cast<LONG>(size);
  return e;
}

LSTATUS RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_SET_VALUE, r)) return e;
  // A null pointer gets this far only with a zero count, and then stores an empty value.
  std::string_view data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return RegistryStore::instance().setValue(r.id, lpValueName ? lpValueName : "", dwType, data);
}

LSTATUS RegSetValue(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY sub;
  if (LONG e = RegCreateKeyEx(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &sub,
                              nullptr))
    return e;
  // The length comes from the text itself, zero included, and not from the caller's last argument,
  // which is ignored. The result is held until sub is closed, so the handle is released on failure
  // too.
  LONG e = RegSetValueEx(sub, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                         static_cast<DWORD>(std::strlen(lpData) + 1));
  RegCloseKey(sub);
  return e;
}

LSTATUS RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_SET_VALUE, r)) return e;
  return RegistryStore::instance().deleteValue(r.id, lpValueName ? lpValueName : "");
}

LSTATUS RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  Resolved r;
  if (LONG e = resolve(hKey, r)) return e;
  return RegistryStore::instance().deleteLeaf(r.id, lpSubKey);
}

// Works from the bottom up: for "A" with the children B and C it removes "A\B" and "A\C", each
// with its own subtree, and then "A" itself.
LSTATUS RegDeleteTree(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  if (LONG e = RegOpenKeyEx(hKey, lpSubKey, 0, KEY_ALL_ACCESS, &key)) return e;
  // The names are gathered before anything is deleted, because removing keys during the
  // enumeration could shift the indexes still to be read.
  std::vector<std::string> children;
  char name[1024];
  for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) children.emplace_back(name);
  RegCloseKey(key);
  // A child that has vanished in the meantime is already in the wanted state, so
  // ERROR_FILE_NOT_FOUND does not stop the work. Any other error does, leaving the remaining keys
  // in place.
  for (const std::string& child : children)
    if (LONG e = RegDeleteTree(hKey, (std::string(lpSubKey) + "\\" + child).c_str()); e && e != ERROR_FILE_NOT_FOUND)
      return e;
  return RegDeleteKey(hKey, lpSubKey);
}

LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                     LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpcchName) return ERROR_INVALID_PARAMETER;
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_ENUMERATE_SUB_KEYS, r)) return e;
  // The store works on a copy, so gHandles is not held during its query; the advanced cursor is
  // written back afterwards if the handle is still open.
  EnumCursor cursor = takeCursor(r.slot, true);
  std::string name;
  int64_t written = 0;
  if (LONG e = RegistryStore::instance().subkeyAt(r.id, dwIndex, cursor, name, written)) return e;
  // Kept even when the name then turns out not to fit; the caller can ask for the same index again
  // with more room.
  keepCursor(hKey, r.slot, true, cursor);
  if (LONG e = answerName(name, lpName, lpcchName)) return e;
  // Keys carry no class text.
  if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = toFileTime(written);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  if (!lpName) return ERROR_INVALID_PARAMETER;
  // cchName is this call's own copy, so the length written to it is dropped; the caller relies on
  // the terminating zero.
  return RegEnumKeyEx(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                     LPBYTE lpData, LPDWORD lpcbData) {
  if ((lpValueName && !lpcchValueName) || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_QUERY_VALUE, r)) return e;
  EnumCursor cursor = takeCursor(r.slot, false);
  StoredValue v;
  if (LONG e = RegistryStore::instance().valueAt(r.id, dwIndex, cursor, v)) return e;
  keepCursor(hKey, r.slot, false, cursor);
  if (lpType) *lpType = v.type;
  // Both answers are made before either result is looked at, so one call reports both needed
  // sizes. If both fall short, the name's error is returned.
  LONG nameResult = answerName(v.name, lpValueName, lpcchValueName);
  LONG dataResult = answerData(v.data, v.type, lpData, lpcbData);
  return nameResult ? nameResult : dataResult;
}

LSTATUS RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                        LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                        LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                        PFILETIME lpftLastWriteTime) {
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_QUERY_VALUE, r)) return e;
  KeyInfo info;
  if (LONG e = RegistryStore::instance().info(r.id, info)) return e;
  // As in the enumeration, the class reads as empty text of length zero; here its greatest length
  // is zero too.
  if (lpClass && lpcchClass && *lpcchClass) *lpClass = '\0';
  if (lpcchClass) *lpcchClass = 0;
  if (lpcSubKeys) *lpcSubKeys = info.subkeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubkeyLen;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = info.values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = toFileTime(info.written);
  return ERROR_SUCCESS;
}

LSTATUS RegNotifyChangeKeyValue(HKEY hKey, BOOL bWatchSubtree, DWORD dwNotifyFilter, HANDLE hEvent,
                                BOOL fAsynchronous) {
  if (fAsynchronous && !hEvent) return ERROR_INVALID_PARAMETER;
  Resolved r;
  if (LONG e = resolveWith(hKey, KEY_NOTIFY, r)) return e;
  if (fAsynchronous && !tomelo::win32::FindHandle(hEvent)) return ERROR_INVALID_HANDLE;
  if (LONG e = RegistryStore::instance().exists(r.id)) return e;
  // Set before the watch joins the list, so that a change arriving right after that already has a
  // listener.
  RegistryStore::setChangeListener(onChange);
  size_t index;
  auto w = std::make_shared<Watch>();
  // A root gets no owner, since closing one does nothing and so never has to fire its watches.
  w->owner = predefinedIndex(hKey, index) ? nullptr : r.slot;
  w->key = r.id;
  w->subtree = bWatchSubtree != FALSE;
  // Other bits are dropped. If none of these remain, the watch still fires when its key is deleted
  // or its handle is closed.
  w->filter = dwNotifyFilter & (REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET |
                                REG_NOTIFY_CHANGE_SECURITY);
  w->event = fAsynchronous ? hEvent : nullptr;
  // Held from the live check through push_back. RegCloseKey first leaves the live set and then
  // needs this lock to fire watches, so either the check below finds the handle gone or the close
  // finds the new watch.
  std::unique_lock<std::mutex> hold(gWatches);
  if (w->owner) {
    // A close that ran since the handle was resolved would never fire this watch.
    std::lock_guard<std::mutex> handles(gHandles);
    if (!liveKeys().count(w->owner)) return ERROR_INVALID_HANDLE;
  }
  watches().push_back(w);
  // The wait gives up gWatches while it sleeps, which lets a change fire the watch. The flag
  // guards against a wake-up meant for another caller, and w keeps the watch alive after it has
  // been erased from the list.
  if (!fAsynchronous) gWatchFired.wait(hold, [&] { return w->fired; });
  return ERROR_SUCCESS;
}
