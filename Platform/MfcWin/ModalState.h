// The program-wide notice that a modal state begins and ends (the class library's EnableModeless chain):
// windows without an owner that a modal window would disable hear it and disable themselves meanwhile.
#pragma once

namespace tomelo::mfc {

class ModalStateListener {
 public:
  virtual ~ModalStateListener() = default;
  // FALSE when the first modal window opens, TRUE when the last one has ended.
  virtual void EnableModeless(int enable) = 0;
};

// A listener hears every change until it is removed; listeners are called on the thread that changes the state.
void AddModalStateListener(ModalStateListener* listener);
void RemoveModalStateListener(ModalStateListener* listener);

// Nested modal states count: only the outermost begin and end are told.
void BeginModalState();
void EndModalState();

struct ModalStateScope {
  ModalStateScope() { BeginModalState(); }
  ~ModalStateScope() { EndModalState(); }
  ModalStateScope(const ModalStateScope&) = delete;
  ModalStateScope& operator=(const ModalStateScope&) = delete;
};

}  // namespace tomelo::mfc
