// Choosing the presenter, the null presenter, and the notices the window core gives it about top-level windows.
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/Painting.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "Platform/Gui/GuiCore.h"

namespace tomelo::gui {
namespace {

// Headless: nothing is shown, pictures are kept for tests, the clipboard lives in the process.
class NullPresenter : public Presenter {
 public:
  const char* name() const override { return "null"; }
  void windowDestroyed(HWND hwnd) override {
    std::lock_guard<std::mutex> g(mutex_);
    frames_.erase(hwnd);
  }
  void present(HWND hwnd, const Pixels& p) override {
    std::lock_guard<std::mutex> g(mutex_);
    Frame& f = frames_[hwnd];
    f.width = p.width;
    f.height = p.height;
    f.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      memcpy(&f.pixels[static_cast<size_t>(y) * p.width], reinterpret_cast<const char*>(p.data) + static_cast<size_t>(y) * p.stride,
             static_cast<size_t>(p.width) * 4);
  }
  bool setClipboardText(const std::string& text) override {
    std::lock_guard<std::mutex> g(mutex_);
    clipboard_ = text;
    return true;
  }
  bool clipboardText(std::string& text) override {
    std::lock_guard<std::mutex> g(mutex_);
    text = clipboard_;
    return true;
  }
  bool frame(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = frames_.find(hwnd);
    if (it == frames_.end()) return false;
    pixels = it->second.pixels;
    width = it->second.width;
    height = it->second.height;
    return true;
  }

 private:
  struct Frame {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
  };
  std::mutex mutex_;
  std::map<HWND, Frame> frames_;
  std::string clipboard_;
};

std::mutex gPresenterMutex;
std::unique_ptr<Presenter> gPresenter;
RegionOps gRegionOps;

// Any non-empty TOMELO_HEADLESS other than "0" forces headless mode. With "0", empty or unset, the
// displays decide: at least one of DISPLAY and WAYLAND_DISPLAY must be non-empty.
bool headless() {
  const char* h = std::getenv("TOMELO_HEADLESS");
  if (h && *h && strcmp(h, "0") != 0) return true;
  const char* d = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return !(d && *d) && !(wl && *wl);
}

// A copy of what presenters are told, so that they can be called after the core lock is released.
struct TopLevelState {
  RECT rect;
  DWORD style, exStyle;
  bool visible;
  std::string text;
};

bool topLevelState(HWND hwnd, TopLevelState& st) {
  auto lock = lockCore();
  Wnd* w = findWnd(hwnd);
  // Child windows and handles no longer known give false, which makes the notices below do
  // nothing.
  if (!w || !isTopLevel(w)) return false;
  st = TopLevelState{w->rect, w->style, w->exStyle, (w->style & WS_VISIBLE) != 0, w->text};
  return true;
}

std::atomic<int> gWakeFd{-1};
std::atomic<DWORD> gWakeThread{0};

}  // namespace

void setEventWaitTarget(int eventFd, DWORD threadId) {
  // The thread is stored before the descriptor, so a wake that sees the new descriptor also finds
  // the new thread.
  gWakeThread.store(threadId);
  gWakeFd.store(eventFd);
}

void wakeEventWait() {
  const int fd = gWakeFd.load();
  // A negative descriptor means nobody is waiting, and the wake is dropped.
  if (fd < 0) return;
  const uint64_t one = 1;
  ssize_t written = write(fd, &one, sizeof one);
  (void)written;  // a full counter already wakes the waiter
}

void wakeEventWait(DWORD threadId) {
  // Thread 0 is the value stored when nobody waits, so it must not count as a match.
  if (threadId && threadId == gWakeThread.load()) wakeEventWait();
}

Presenter& presenter() {
  std::lock_guard<std::mutex> g(gPresenterMutex);
  if (!gPresenter) {
    // makeSdlPresenter may return null, and the next line then falls back to the null presenter,
    // so there is a presenter to return either way.
    if (!headless()) gPresenter = makeSdlPresenter();
    if (!gPresenter) gPresenter = makeNullPresenter();
  }
  return *gPresenter;
}

void setPresenter(std::unique_ptr<Presenter> next) {
  if (!next) next = makeNullPresenter();
  // Handles are gathered first and both locks released before any presenter is called;
  // presentWindowCreated takes the core lock and the presenter mutex again itself.
  std::vector<HWND> tops;
  {
    auto lock = lockCore();
    for (Wnd* w : core().desktop->children) tops.push_back(w->handle);
  }
  std::unique_ptr<Presenter> old;
  {
    std::lock_guard<std::mutex> g(gPresenterMutex);
    old = std::move(gPresenter);
    gPresenter = std::move(next);
  }
  // The old presenter drops its windows before the new one is told of them, and is itself
  // destroyed when this function returns.
  if (old)
    for (HWND h : tops) old->windowDestroyed(h);
  for (HWND h : tops) {
    presentWindowCreated(h);
    // Creation passes on the rectangle, styles and title, but visibility is sent only by this
    // second notice.
    presentWindowChanged(h);
  }
}

std::unique_ptr<Presenter> makeNullPresenter() { return std::make_unique<NullPresenter>(); }

bool lastPresentedPixels(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height) {
  // The cast fails when another presenter is in use, and the result is then false, as it is for a
  // window that has not been presented.
  auto* null = dynamic_cast<NullPresenter*>(&presenter());
  return null && null->frame(hwnd, pixels, width, height);
}

void presentPixels(HWND hwnd, const Pixels& pixels) { presenter().present(hwnd, pixels); }

bool setClipboardText(const std::string& text) { return presenter().setClipboardText(text); }
bool getClipboardText(std::string& text) { return presenter().clipboardText(text); }

void setRegionOps(const RegionOps& ops) { gRegionOps = ops; }
const RegionOps& regionOps() { return gRegionOps; }

void presentWindowCreated(HWND hwnd) {
  TopLevelState st;
  if (!topLevelState(hwnd, st)) return;
  presenter().windowCreated(hwnd, st.rect, st.style, st.exStyle);
  presenter().windowTitle(hwnd, st.text);
}

void presentWindowChanged(HWND hwnd) {
  TopLevelState st;
  if (!topLevelState(hwnd, st)) return;
  Presenter& p = presenter();
  p.windowMoved(hwnd, st.rect);
  p.windowTitle(hwnd, st.text);
  p.windowShown(hwnd, st.visible);
}

void presentWindowDestroyed(HWND hwnd) {
  // The presenter lets go of the window first, then its back surface is dropped. No window lookup
  // is made, so this also works once the window is gone from the core.
  presenter().windowDestroyed(hwnd);
  gdi::forgetBackSurface(hwnd);
}

}  // namespace tomelo::gui
