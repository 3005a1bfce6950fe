// SIGSEGV turned into vectored exception handler calls, on a per-thread alternate stack.
//
// The handler is installed with SA_NODEFER: a handler may leave by throwing, and then no
// sigreturn restores the signal mask, so a blocked SIGSEGV would kill the next fault.
#include "Platform/Win32/Faults.h"

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "Platform/Win32/LastError.h"

namespace {

constexpr int kMaxHandlers = 16;
constexpr size_t kFaultStackSize = 256 * 1024;

struct handler_slot {
  std::atomic<PVECTORED_EXCEPTION_HANDLER> handler{nullptr};
};

// Handlers in calling order; the signal handler reads them without a lock.
handler_slot gSlots[kMaxHandlers];
std::mutex gSlotsLock;
bool gInstalled = false;
struct sigaction gPrevious;

// Set while a fault is passed on: a handler put behind ours that chains back to ours
// must not bounce the fault between the two for ever.
thread_local bool tPassingOn = false;

struct passing_on {
  passing_on() { tPassingOn = true; }
  ~passing_on() { tPassingOn = false; }
};

// Passes a fault nobody resolved to whoever handled SIGSEGV before us.
void chain_to_previous(int sig, siginfo_t* info, void* context) {
  if (!tPassingOn) {
    struct sigaction previous = gPrevious;
    if (previous.sa_flags & SA_SIGINFO) {
      if (previous.sa_sigaction) {
        passing_on mark;
        previous.sa_sigaction(sig, info, context);
        return;
      }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      passing_on mark;
      previous.sa_handler(sig);
      return;
    }
  }
  // Default action: the faulting instruction runs again and the process ends on it.
  signal(SIGSEGV, SIG_DFL);
  if (info->si_code <= 0) raise(SIGSEGV);
}

void on_segv(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  auto* uc = static_cast<ucontext_t*>(context);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  record.ExceptionFlags = 0;
  record.ExceptionAddress = reinterpret_cast<PVOID>(uc->uc_mcontext.gregs[REG_RIP]);
  record.NumberParameters = 2;
  // Bit 1 of the page-fault error code is set for a write, bit 4 for a fetch.
  greg_t err = uc->uc_mcontext.gregs[REG_ERR];
  record.ExceptionInformation[0] = (err & 16) ? 8 : (err & 2) ? 1 : 0;
  record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
  EXCEPTION_POINTERS pointers{&record, reinterpret_cast<PCONTEXT>(context)};
  if (info->si_code > 0) {
    for (handler_slot& slot : gSlots) {
      PVECTORED_EXCEPTION_HANDLER handler = slot.handler.load(std::memory_order_acquire);
      if (!handler) continue;
      if (handler(&pointers) == EXCEPTION_CONTINUE_EXECUTION) {
        errno = saved_errno;
        return;
      }
    }
  }
  errno = saved_errno;
  chain_to_previous(sig, info, context);
}

void install_signal_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_segv;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &gPrevious);
  gInstalled = true;
}

bool ours_in_front() {
  struct sigaction current {};
  sigaction(SIGSEGV, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_segv;
}

// Owns the calling thread's alternate stack and gives it back when the thread ends.
struct fault_stack {
  void* memory = nullptr;
  size_t size = 0;
  ~fault_stack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
};
thread_local fault_stack tFaultStack;

}  // namespace

PVOID AddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
  if (!handler) return nullptr;
  std::lock_guard<std::mutex> hold(gSlotsLock);
  int used = 0;
  while (used < kMaxHandlers && gSlots[used].handler.load()) ++used;
  if (used == kMaxHandlers) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (first) {
    // Publish back to front so a concurrent fault sees every handler at least once.
    for (int i = used; i > 0; --i) gSlots[i].handler.store(gSlots[i - 1].handler.load(), std::memory_order_release);
    gSlots[0].handler.store(handler, std::memory_order_release);
  } else {
    gSlots[used].handler.store(handler, std::memory_order_release);
  }
  if (!gInstalled) install_signal_handler();
  tomelo::win32::PrepareThreadForFaults();
  return reinterpret_cast<PVOID>(handler);
}

ULONG RemoveVectoredExceptionHandler(PVOID handle) {
  std::lock_guard<std::mutex> hold(gSlotsLock);
  for (int i = 0; i < kMaxHandlers; ++i) {
    if (reinterpret_cast<PVOID>(gSlots[i].handler.load()) != handle) continue;
    for (int j = i; j + 1 < kMaxHandlers; ++j)
      gSlots[j].handler.store(gSlots[j + 1].handler.load(), std::memory_order_release);
    gSlots[kMaxHandlers - 1].handler.store(nullptr, std::memory_order_release);
    return 1;
  }
  return 0;
}

namespace tomelo::win32 {

bool KeepFaultHandlerInFront() {
  std::lock_guard<std::mutex> hold(gSlotsLock);
  if (!gInstalled || ours_in_front()) return false;
  install_signal_handler();
  return true;
}

void PrepareThreadForFaults() {
  if (tFaultStack.memory) return;
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kFaultStackSize)
    return;
  void* memory = mmap(nullptr, kFaultStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kFaultStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kFaultStackSize);
    return;
  }
  tFaultStack.memory = memory;
  tFaultStack.size = kFaultStackSize;
}

}  // namespace tomelo::win32
