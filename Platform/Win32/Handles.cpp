// Handle table: slots in a vector, handle value = (slot + 1) * 4 as on Windows.
#include "Platform/Win32/Handles.h"

#include <pthread.h>

#include <mutex>
#include <vector>

#include "Platform/Win32/LastError.h"

namespace tomelo::win32 {

KernelObject::~KernelObject() = default;

namespace {

struct Table {
  std::mutex mutex;
  std::vector<std::shared_ptr<KernelObject>> slots;
  std::vector<size_t> free;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: threads may close handles during exit
  return *t;
}

// A fork while another thread holds the table's lock must not leave the child a lock that
// nobody will release.
[[maybe_unused]] const int kTableSurvivesFork = pthread_atfork([] { table().mutex.lock(); },
                                                               [] { table().mutex.unlock(); },
                                                               [] { table().mutex.unlock(); });

bool slotOf(HANDLE h, size_t* slot) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v == 0 || (v & 3) != 0 || h == INVALID_HANDLE_VALUE) return false;
  *slot = v / 4 - 1;
  return true;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> obj) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  size_t slot;
  if (!t.free.empty()) {
    slot = t.free.back();
    t.free.pop_back();
    t.slots[slot] = std::move(obj);
  } else {
    slot = t.slots.size();
    t.slots.push_back(std::move(obj));
  }
  return reinterpret_cast<HANDLE>((slot + 1) * 4);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE h) {
  size_t slot;
  if (!slotOf(h, &slot)) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return slot < t.slots.size() ? t.slots[slot] : nullptr;
}

bool RemoveHandle(HANDLE h) {
  size_t slot;
  if (!slotOf(h, &slot)) return false;
  std::shared_ptr<KernelObject> dying;  // destroyed outside the lock: a file's close may take time
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (slot >= t.slots.size() || !t.slots[slot]) return false;
  dying = std::move(t.slots[slot]);
  t.free.push_back(slot);
  return true;
}

}  // namespace tomelo::win32

BOOL CloseHandle(HANDLE h) {
  if (!tomelo::win32::RemoveHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
