// The private display through Xlib and XTest: screenshots, the top-level windows and injected input.
#include "tests/EndToEnd/Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace tomelo::test {

namespace {

// Watches and drives one X display over a single Xlib connection. Pictures are copied from the
// root window into a Shot, whose methods then compare colours without the server; windows are
// found by walking down from the root; input is injected as XTest events, followed by a short wait
// for the programs to react. The public methods do nothing or return an empty result when the
// display could not be opened, while describe, key and settle rely on their callers for that
// check. The X error handler installed here applies to the whole process.
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The program's windows come and go while the list is read: a query of one just gone is no failure, where
// Xlib's own handler would end the test's process and leave the program it started running.
XErrorHandler gOtherErrors = nullptr;
// Errors other than BadWindow go to the handler that was installed before the first Desktop.
int onXError(Display* display, XErrorEvent* event) {
  if (event->error_code == BadWindow) return 0;
  return gOtherErrors ? gOtherErrors(display, event) : 0;
}

// The largest gap of the three channels, not their sum: 0x102030 against 0x152010 differs by 5, 0
// and 32, so the result is 32. The casts to int keep the subtraction from wrapping.
int channelDifference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return most;
}

}  // namespace

// With 90 white pixels out of 100 the result is 0.1. A rectangle wholly outside the picture gives
// 0, the same as a blank one.
double Shot::busyness(int left, int top, int w, int h) const {
  std::map<uint32_t, long> counts;
  long all = 0;
  // Clipped to the picture because at() does not check its bounds.
  for (int y = std::max(0, top); y < std::min(height, top + h); ++y)
    for (int x = std::max(0, left); x < std::min(width, left + w); ++x, ++all) ++counts[at(x, y)];
  if (all == 0) return 0;
  long common = 0;
  for (auto& [colour, n] : counts) common = std::max(common, n);
  return double(all - common) / double(all);
}

// Averages over the pixels: 10 of 100 pixels differing by 80 give 8. Pictures of different sizes
// give 255, the largest possible value, so a check for similarity fails; an empty overlap gives 0.
double Shot::difference(const Shot& other, int left, int top, int w, int h) const {
  if (other.width != width || other.height != height) return 255;
  double sum = 0;
  long all = 0;
  for (int y = std::max(0, top); y < std::min(height, top + h); ++y)
    for (int x = std::max(0, left); x < std::min(width, left + w); ++x, ++all)
      sum += channelDifference(at(x, y), other.at(x, y));
  return all ? sum / double(all) : 0;
}

bool Shot::save(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(size_t(width) * 3);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = at(x, y);
      row[size_t(x) * 3] = (p >> 16) & 0xFF;
      row[size_t(x) * 3 + 1] = (p >> 8) & 0xFF;
      row[size_t(x) * 3 + 2] = p & 0xFF;
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // fclose comes first so that the file is closed even after a short write, and its result counts
  // because buffered data may fail only then.
  return std::fclose(f) == 0 && ok;
}

Desktop::Desktop(const std::string& display) {
  // A second Desktop finds onXError already installed; storing it as the other handler would make
  // it call itself without end.
  if (XErrorHandler previous = XSetErrorHandler(onXError); previous != onXError) gOtherErrors = previous;
  display_ = XOpenDisplay(display.c_str());
  if (!display_) {
    error_ = "cannot open display " + display;
    return;
  }
  int event, error, major, minor;
  // The display stays open in this case, so pictures and window lists still work although error()
  // is set.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) error_ = "the display has no XTest extension";
}

Desktop::~Desktop() {
  // Restored even if the display never opened, since the constructor installs its handler before
  // trying.
  XSetErrorHandler(gOtherErrors);
  if (display_) XCloseDisplay(display_);
}

Shot Desktop::shot() {
  Shot s;
  if (!display_) return s;
  // Waits until the server has handled the requests sent so far, so that the picture includes
  // their effect.
  XSync(display_, False);
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes a;
  XGetWindowAttributes(display_, root, &a);
  XImage* image = XGetImage(display_, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  // The size is filled in only after this, so a failed grab returns a 0 by 0 picture.
  if (!image) return s;
  s.width = a.width;
  s.height = a.height;
  s.pixels.resize(size_t(s.width) * s.height);
  // XGetPixel hides the image's byte order and depth; the mask clears the top byte so that equal
  // colours compare equal.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) s.pixels[size_t(y) * s.width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return s;
}

// A window manager puts each program window into a frame of its own: the named window is looked for inside an
// unnamed one, and its place is read on the screen.
bool Desktop::describe(unsigned long id, bool mapped, int depth, ScreenWindow& out) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, id, &a)) return false;
  char* name = nullptr;
  if (XFetchName(display_, id, &name) && name) {
    out.name = name;
    XFree(name);
    Window child;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // origin is translated to the root instead.
    XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &out.left, &out.top, &child);
    out.id = id;
    out.width = a.width;
    out.height = a.height;
    out.mapped = mapped && a.map_state == IsViewable;
    return true;
  }
  // The top-level window has depth 0, so names are looked for at most two levels below it.
  if (depth >= 2) return false;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, id, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = describe(children[i], mapped && a.map_state == IsViewable, depth + 1, out);
  if (children) XFree(children);
  return found;
}

std::vector<ScreenWindow> Desktop::windows() {
  std::vector<ScreenWindow> all;
  if (!display_) return all;
  Window root = DefaultRootWindow(display_), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return all;
  for (unsigned i = 0; i < count; ++i) {
    ScreenWindow w;
    if (describe(children[i], true, 0, w)) {
      all.push_back(w);
      continue;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, children[i], &a)) continue;
    // No name was found in or below this window, so it is listed itself with an empty name. Its
    // parent is the root, so its position is already the one on the screen.
    w.id = children[i];
    w.left = a.x;
    w.top = a.y;
    w.width = a.width;
    w.height = a.height;
    w.mapped = a.map_state == IsViewable;
    all.push_back(w);
  }
  if (children) XFree(children);
  return all;
}

void Desktop::moveWindow(unsigned long id, int x, int y) {
  if (!display_) return;
  XMoveWindow(display_, id, x, y);
  settle();
}

void Desktop::resizeWindow(unsigned long id, int width, int height) {
  if (!display_) return;
  XResizeWindow(display_, id, unsigned(width), unsigned(height));
  settle();
}

// XSync only proves that the server has handled the requests. The 40 ms give the programs time to
// react but guarantee nothing, so a caller that needs a certain result must poll for it.
void Desktop::settle() {
  XSync(display_, False);
  pause(40);
}

void Desktop::moveTo(int x, int y) {
  if (!display_) return;
  XTestFakeMotionEvent(display_, -1, x, y, 0);
  settle();
}

// The settle between press and release holds the button for at least 40 ms.
void Desktop::click(int x, int y, int button) {
  if (!display_) return;
  moveTo(x, y);
  XTestFakeButtonEvent(display_, unsigned(button), True, 0);
  settle();
  XTestFakeButtonEvent(display_, unsigned(button), False, 0);
  settle();
}

void Desktop::doubleClick(int x, int y) {
  if (!display_) return;
  moveTo(x, y);
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(display_, 1, True, 0);
    // Only a sync here, not settle, so that the two clicks follow each other closely enough to
    // count as a double click.
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
  }
  settle();
}

void Desktop::drag(int fromX, int fromY, int toX, int toY) {
  if (!display_) return;
  moveTo(fromX, fromY);
  XTestFakeButtonEvent(display_, 1, True, 0);
  settle();
  // Multiplying before dividing makes the last step land exactly on the target: from 0 to 60 the
  // stops are 7, 15, 22, 30, 37, 45, 52 and 60.
  for (int step = 1; step <= 8; ++step) moveTo(fromX + (toX - fromX) * step / 8, fromY + (toY - fromY) * step / 8);
  XTestFakeButtonEvent(display_, 1, False, 0);
  settle();
}

void Desktop::press(const std::string& name, const std::vector<std::string>& modifiers) {
  if (!display_) return;
  std::vector<KeyCode> held;
  for (const auto& m : modifiers) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(m.c_str()));
    XTestFakeKeyEvent(display_, code, True, 0);
    held.push_back(code);
  }
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
  XTestFakeKeyEvent(display_, code, True, 0);
  XTestFakeKeyEvent(display_, code, False, 0);
  // Modifiers are released in the reverse order of their pressing, after the key itself.
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, 0);
  settle();
}

void Desktop::key(unsigned long keysym, bool shifted) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, 0);
  XTestFakeKeyEvent(display_, code, True, 0);
  XTestFakeKeyEvent(display_, code, False, 0);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, 0);
  XSync(display_, False);
  // Much shorter than settle, since this runs for each character: 40 characters wait 200 ms
  // instead of 1.6 s. type settles once at the end.
  pause(5);
}

void Desktop::type(const std::string& text) {
  if (!display_) return;
  for (unsigned char c : text) {
    // Printable ASCII keysyms are the characters themselves.
    const KeySym sym = c;
    const KeyCode code = XKeysymToKeycode(display_, sym);
    // Keycode 0 means that no key on the server's map gives this character; it is skipped.
    if (!code) continue;
    // Level 0 is what the key gives without Shift. For "A" that is "a" on a usual map, so Shift is
    // held; for "a" they match and it is not.
    key(sym, XkbKeycodeToKeysym(display_, code, 0, 0) != sym);
  }
  settle();
}

}  // namespace tomelo::test
