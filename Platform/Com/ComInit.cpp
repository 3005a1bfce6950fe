// COM start and stop per thread, and task memory.
#include <atomic>
#include <cstdlib>

#include "Platform/Com/ComApi.h"


namespace {

// Keeps a start count and a concurrency model for each thread, plus a process-wide count of
// threads that hold the multi-threaded model. CoInitializeEx and CoUninitialize move both counts
// together, and comUsableOnThisThread reads them to tell whether COM calls are allowed. The task
// memory calls are independent of this state.
struct ThreadState {
  int count = 0;
  DWORD model = 0;  // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED, fixed by the first call
};
thread_local ThreadState tState;
std::atomic<int> gMultiThreaded{0};  // threads holding the multi-threaded model

}  // namespace

STDAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

STDAPI CoInitializeEx(LPVOID reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  DWORD model = coInit & COINIT_APARTMENTTHREADED;
  if (tState.count > 0) {
    if (model != tState.model) return RPC_E_CHANGED_MODE;
    ++tState.count;
    return S_FALSE;
  }
  tState.count = 1;
  tState.model = model;
  if (model == COINIT_MULTITHREADED) ++gMultiThreaded;
  return S_OK;
}

STDAPI_(void) CoUninitialize() {
  if (tState.count == 0) return;
  if (--tState.count == 0 && tState.model == COINIT_MULTITHREADED) --gMultiThreaded;
}

// A size of 0 asks for one byte, so a null result means failure and not an empty block.
STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }

STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID p, SIZE_T size) { return std::realloc(p, size ? size : 1); }

STDAPI_(void) CoTaskMemFree(LPVOID p) { std::free(p); }

namespace tomelo::com {

bool comUsableOnThisThread() { return tState.count > 0 || gMultiThreaded.load() > 0; }

}  // namespace tomelo::com
