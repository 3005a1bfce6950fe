// The one table of kernel-object handles: files, events, threads and find handles.
#pragma once
#include <memory>

#include "Platform/Win32/WinTypes.h"

namespace tomelo::win32 {

// Base of everything a HANDLE can name. The object lives as long as its handle or any
// call still using it, so closing a handle during another thread's call is safe.
class KernelObject {
 public:
  virtual ~KernelObject();
};

// Enters obj into the table and returns its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE AddHandle(std::shared_ptr<KernelObject> obj);
// The object behind a handle, or null for a closed or unknown one.
std::shared_ptr<KernelObject> FindHandle(HANDLE h);
template <class T>
std::shared_ptr<T> FindHandleOf(HANDLE h) {
  return std::dynamic_pointer_cast<T>(FindHandle(h));
}
// Drops the table's reference; false when the handle was not open.
bool RemoveHandle(HANDLE h);

}  // namespace tomelo::win32

BOOL CloseHandle(HANDLE h);
