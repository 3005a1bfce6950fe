// The modal-state notice: a count of modal windows open and the listeners told when it leaves or reaches 0.
#include "Platform/MfcWin/ModalState.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tomelo::mfc {

namespace {

// Counts nested modal states for the whole process and tells registered listeners only at the
// edges: going from 0 to 1 sends 0, going from 1 to 0 sends 1. Begin and End change the count
// under the lock and call tell after releasing it. Count and listener list share that one lock.
struct ModalState {
  std::mutex lock;
  std::vector<ModalStateListener*> listeners;
  int depth = 0;
};

ModalState& state() {
  static ModalState* s = new ModalState;  // outlives the listeners of static objects
  return *s;
}

// Walks a copy with the lock released, so a listener may add or remove listeners from its
// callback; each is looked up again first, since an earlier callback may have removed it.
void tell(int enable) {
  std::vector<ModalStateListener*> listeners;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    listeners = state().listeners;
  }
  for (ModalStateListener* l : listeners) {
    bool still;
    {
      std::lock_guard<std::mutex> guard(state().lock);
      still = std::find(state().listeners.begin(), state().listeners.end(), l) != state().listeners.end();
    }
    if (still) l->EnableModeless(enable);
  }
}

}  // namespace

void AddModalStateListener(ModalStateListener* listener) {
  if (!listener) return;
  std::lock_guard<std::mutex> guard(state().lock);
  state().listeners.push_back(listener);
}

void RemoveModalStateListener(ModalStateListener* listener) {
  std::lock_guard<std::mutex> guard(state().lock);
  auto& l = state().listeners;
  l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

void BeginModalState() {
  int depth;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    depth = ++state().depth;
  }
  if (depth == 1) tell(0);
}

void EndModalState() {
  int depth;
  {
    std::lock_guard<std::mutex> guard(state().lock);
    if (state().depth == 0) return;
    depth = --state().depth;
  }
  if (depth == 0) tell(1);
}

}  // namespace tomelo::mfc
