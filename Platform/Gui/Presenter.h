// What shows top-level windows on a screen: one interface, a null presenter for headless runs and SDL2 for displays.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gui/WinUser.h"

namespace tomelo::gui {

// A picture of a whole top-level window: 32-bit pixels 0xAARRGGBB, premultiplied, rows of `stride` bytes.
struct Pixels {
  const uint32_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Every call comes without the window core's lock held; a presenter feeds input back through Input.h.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const char* name() const = 0;

  virtual void windowCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) {}
  virtual void windowDestroyed(HWND hwnd) {}
  virtual void windowMoved(HWND hwnd, const RECT& screenRect) {}
  virtual void windowShown(HWND hwnd, bool visible) {}
  virtual void windowTitle(HWND hwnd, const std::string& title) {}
  // `mask` holds width*height bytes, nonzero inside the window's shape; null removes the shape.
  virtual bool windowShape(HWND hwnd, const std::vector<uint8_t>* mask, int width, int height) { return false; }
  virtual void present(HWND hwnd, const Pixels& pixels) {}
  // The window the user works in now: a display gives it the keyboard (with no window manager nobody else does).
  virtual void windowActivated(HWND hwnd) {}
  virtual void setCursor(int stockCursorId) {}
  virtual void captureMouse(bool captured) {}

  virtual SIZE screenSize() const { return {1024, 768}; }

  // Turns pending display events into input; called by message loops on the presenter's thread.
  virtual bool pumpsEvents() const { return false; }
  virtual void pump() {}
  virtual DWORD eventThread() const { return 0; }
  // Blocks the presenter's thread until the display has an event, wakeEventWait is called for that thread, or `ms`
  // milliseconds pass (-1: no limit); a message loop with nothing to do waits here.
  virtual void waitForEvents(long ms) {}

  virtual bool setClipboardText(const std::string& text) = 0;
  virtual bool clipboardText(std::string& text) = 0;
};

// Ends a presenter's waitForEvents when `threadId` is the thread that waits; safe in a signal handler.
void wakeEventWait(DWORD threadId);
// Ends it whatever thread waits; safe in a signal handler.
void wakeEventWait();
// The presenter that waits tells where to wake it: an eventfd and its thread (-1 and 0 when it stops waiting).
void setEventWaitTarget(int eventFd, DWORD threadId);

// The presenter in use: chosen on first use (null when headless or without a display, SDL2 otherwise).
Presenter& presenter();
// Replaces the presenter; existing top-level windows are announced to the new one.
void setPresenter(std::unique_ptr<Presenter> next);
std::unique_ptr<Presenter> makeNullPresenter();
// Null when SDL cannot start its video subsystem.
std::unique_ptr<Presenter> makeSdlPresenter();

// The null presenter keeps the last picture shown for each window, for tests that read pixels back.
bool lastPresentedPixels(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height);

// Shows a picture of a top-level window through the presenter (the device-context layer calls it).
void presentPixels(HWND hwnd, const Pixels& pixels);

// The pixels of an icon's image nearest 32 by 32 (0xAARRGGBB, not premultiplied, square), for a window's icon.
bool iconPixels(HICON icon, std::vector<uint32_t>& pixels, int& size);

// Text on the system clipboard, through the presenter.
bool setClipboardText(const std::string& text);
bool getClipboardText(std::string& text);

}  // namespace tomelo::gui
