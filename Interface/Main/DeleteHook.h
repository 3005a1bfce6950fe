// deleteHook: takes a subclass hook off its window and deletes it.
#pragma once

template <class Hook>
void deleteHook(Hook*& hook) {
  if (!hook) return;
  hook->HookWindow(static_cast<HWND>(nullptr));
  delete hook;
  hook = nullptr;
}
