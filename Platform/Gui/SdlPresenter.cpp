// The SDL2 presenter: one borderless SDL window per top-level window with its class's icon, SDL events fed back as input, the text clipboard.
#include <SDL.h>
#include <SDL_shape.h>
#include <SDL_syswm.h>
// Xlib after SDL: only the transient hint is asked of it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Status
#undef Bool

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Input.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/SystemClipboard.h"
#include "Platform/Gui/WindowTree.h"

namespace tomelo::gui {
namespace {

UINT virtualKeyOf(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD1 + (sc - SDL_SCANCODE_KP_1);
  static const std::pair<SDL_Scancode, UINT> table[] = {
      {SDL_SCANCODE_0, '0'},
      {SDL_SCANCODE_RETURN, VK_RETURN},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_BACKSPACE, VK_BACK},
      {SDL_SCANCODE_TAB, VK_TAB},
      {SDL_SCANCODE_SPACE, VK_SPACE},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
      {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
      {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
      {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
      {SDL_SCANCODE_GRAVE, VK_OEM_3},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
      {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
      {SDL_SCANCODE_SLASH, VK_OEM_2},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
      {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
      {SDL_SCANCODE_PAUSE, VK_PAUSE},
      {SDL_SCANCODE_INSERT, VK_INSERT},
      {SDL_SCANCODE_HOME, VK_HOME},
      {SDL_SCANCODE_PAGEUP, VK_PRIOR},
      {SDL_SCANCODE_DELETE, VK_DELETE},
      {SDL_SCANCODE_END, VK_END},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
      {SDL_SCANCODE_RIGHT, VK_RIGHT},
      {SDL_SCANCODE_LEFT, VK_LEFT},
      {SDL_SCANCODE_DOWN, VK_DOWN},
      {SDL_SCANCODE_UP, VK_UP},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
      {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
      {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
      {SDL_SCANCODE_KP_PLUS, VK_ADD},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN},
      {SDL_SCANCODE_KP_0, VK_NUMPAD0},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
      {SDL_SCANCODE_APPLICATION, VK_APPS},
      {SDL_SCANCODE_LCTRL, VK_LCONTROL},
      {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
      {SDL_SCANCODE_LALT, VK_LMENU},
      {SDL_SCANCODE_LGUI, VK_LWIN},
      {SDL_SCANCODE_RCTRL, VK_RCONTROL},
      {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
      {SDL_SCANCODE_RALT, VK_RMENU},
      {SDL_SCANCODE_RGUI, VK_RWIN},
  };
  for (auto& [code, vk] : table)
    if (code == sc) return vk;
  return 0;
}

SDL_SystemCursor systemCursorOf(int id) {
  switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

using Clock = std::chrono::steady_clock;

class SdlPresenter : public Presenter {
 public:
  SdlPresenter() : thread_(currentThreadId()), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    setEventWaitTarget(wakeFd_, thread_);
    watchWindowTreeRequests();
  }
  ~SdlPresenter() override {
    stopSystemClipboard();  // its connection ends with the display's
    setEventWaitTarget(-1, 0);
    {
      Section g(*this);
      for (auto& [h, win] : windows_) SDL_DestroyWindow(win.sdl);
      for (auto& [id, c] : cursors_) SDL_FreeCursor(c);
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (wakeFd_ >= 0) close(wakeFd_);
  }

  const char* name() const override { return "sdl2"; }

  // AltGr: the right Alt typing a character of the layout's own (its third level, "@" with Q on a German
  // keyboard) is Ctrl with Alt, as the older system gives it, so that the key types its character instead of
  // choosing a menu's mnemonic. The control key stays held until the right Alt goes up.
  void holdControlForAltGr(const SDL_Keysym& key, const std::string& text) {
    // The modifiers of the key's own event: the present state may have gone on by the time it is read.
    const Uint16 mods = key.mod;
    const SDL_Keycode sym = key.sym;
    const char32_t own = (sym & SDLK_SCANCODE_MASK) || sym < 0x20 ? 0 : char32_t(sym);
    if (altGrControl_ || !(mods & KMOD_RALT) || (mods & KMOD_LALT) || !typesOtherThanItsKey(own, text)) return;
    altGrControl_ = true;
    injectKey(VK_LCONTROL, true, 0x1D, 0);
  }

  void windowCreated(HWND hwnd, const RECT& r, DWORD style, DWORD exStyle) override {
    const HWND owner = ::GetWindow(hwnd, GW_OWNER);
    // A sizing frame is the user's to size, with the window manager too, down to the frame's own minimum.
    const bool sizable = (style & WS_THICKFRAME) && !(style & WS_CHILD);
    MINMAXINFO limits{};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    if (sizable) SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    std::vector<uint32_t> icon;
    int iconSize = 0;
    if (HICON classIcon = reinterpret_cast<HICON>(GetClassLongPtr(hwnd, GCLP_HICON)))
      if (!iconPixels(classIcon, icon, iconSize)) icon.clear();
    Section g(*this);
    if (windows_.count(hwnd)) return;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    if (sizable) flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
    SDL_Window* sdl = SDL_CreateWindow("", r.left, r.top, width(r), height(r), flags);
    if (!sdl) return;
    windows_[hwnd] = Window{sdl, r, false, false, {}};
    if (sizable)
      SDL_SetWindowMinimumSize(sdl, std::max(1, int(limits.ptMinTrackSize.x)), std::max(1, int(limits.ptMinTrackSize.y)));
    if (!display_) display_ = x11DisplayOf(sdl);
    if (Window* ownerWindow = owner ? find(owner) : nullptr) keepAbove(sdl, ownerWindow->sdl);
    if (!icon.empty()) showIcon(sdl, icon, iconSize);
    // Links, texts and files other programs drag over the window come through the display's clipboard bridge.
    if (unsigned long x = x11WindowOf(sdl)) systemDropWindow(hwnd, x);
  }

  static unsigned long x11WindowOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
  }

  // The icon of the window's class, as the desktop shows it for the window (its task bar, its switcher).
  static void showIcon(SDL_Window* sdl, std::vector<uint32_t>& pixels, int size) {
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4,
                                                                 SDL_PIXELFORMAT_ARGB8888)) {
      SDL_SetWindowIcon(sdl, surface);
      SDL_FreeSurface(surface);
    }
  }

  // An owned window stays above its owner: the window manager is told it is transient for it.
  static void keepAbove(SDL_Window* owned, SDL_Window* owner) {
    SDL_SysWMinfo a, b;
    SDL_VERSION(&a.version);
    SDL_VERSION(&b.version);
    if (!SDL_GetWindowWMInfo(owned, &a) || !SDL_GetWindowWMInfo(owner, &b)) return;
    if (a.subsystem != SDL_SYSWM_X11 || b.subsystem != SDL_SYSWM_X11) return;
    XSetTransientForHint(a.info.x11.display, a.info.x11.window, b.info.x11.window);
    XFlush(a.info.x11.display);
  }

  void windowDestroyed(HWND hwnd) override {
    Section g(*this);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    if (unsigned long x = x11WindowOf(it->second.sdl)) systemDropWindowGone(x);
    SDL_DestroyWindow(it->second.sdl);
    windows_.erase(it);
    focusActiveLocked(hwnd);
  }

  // Without a window manager SDL gives the X focus to every window it shows (a tooltip too), and the server
  // gives it to nobody when that window goes: the active window takes it back. Called with mutex_ held.
  void focusActiveLocked(HWND changed) {
    const HWND active = GetForegroundWindow();
    if (!active || active == changed) return;
    if (Window* w = find(active); w && w->visible) SDL_SetWindowInputFocus(w->sdl);
  }

  void windowMoved(HWND hwnd, const RECT& r) override {
    Section g(*this);
    Window* w = find(hwnd);
    if (!w || EqualRect(&w->rect, &r)) return;
    if (width(r) != width(w->rect) || height(r) != height(w->rect)) SDL_SetWindowSize(w->sdl, width(r), height(r));
    if (r.left != w->rect.left || r.top != w->rect.top) SDL_SetWindowPosition(w->sdl, r.left, r.top);
    w->rect = r;
    // The display confirms each request later; a confirmation of an older one is no move by the window manager.
    w->requested.push_back({r, Clock::now()});
    if (w->requested.size() > 16) w->requested.pop_front();
  }


  void windowShown(HWND hwnd, bool visible) override {
    Section g(*this);
    Window* w = find(hwnd);
    if (!w || w->visible == visible) return;
    w->visible = visible;
    if (visible) {
      SDL_ShowWindow(w->sdl);
      SDL_SetWindowPosition(w->sdl, w->rect.left, w->rect.top);
    } else {
      SDL_HideWindow(w->sdl);
    }
    focusActiveLocked(hwnd);
  }

  // The X focus goes with the activation: when the window that had it goes (a dialog ending), the server
  // would otherwise give it to nobody and the keys would be lost.
  void windowActivated(HWND hwnd) override {
    // The activation follows the display's own focus change: asking for the focus again would answer with one more
    // focus event, and two windows would pass the focus to each other for ever.
    if (hwnd == following_.load()) return;
    Section g(*this);
    Window* w = find(hwnd);
    if (w && w->visible) SDL_SetWindowInputFocus(w->sdl);
  }

  void windowTitle(HWND hwnd, const std::string& title) override {
    Section g(*this);
    if (Window* w = find(hwnd)) SDL_SetWindowTitle(w->sdl, title.c_str());
  }

  // SDL shapes only windows created as shaped: the first shape re-creates the SDL window.
  bool windowShape(HWND hwnd, const std::vector<uint8_t>* mask, int w, int h) override {
    Section g(*this);
    Window* win = find(hwnd);
    if (!win || !mask || w <= 0 || h <= 0) return false;
    if (!win->shaped) {
      SDL_Window* shaped = SDL_CreateShapedWindow("", win->rect.left, win->rect.top, w, h,
                                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
      if (!shaped) return false;
      SDL_DestroyWindow(win->sdl);
      win->sdl = shaped;
      win->shaped = true;
      if (win->visible) SDL_ShowWindow(shaped);
      SDL_SetWindowPosition(shaped, win->rect.left, win->rect.top);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < w; ++x) row[x] = (*mask)[static_cast<size_t>(y) * w + x] ? 0xFF000000u : 0;
    }
    SDL_WindowShapeMode mode{};
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = 128;
    bool ok = SDL_SetWindowShape(win->sdl, s, &mode) == 0;
    SDL_FreeSurface(s);
    return ok;
  }

  void present(HWND hwnd, const Pixels& p) override {
    Section g(*this);
    Window* w = find(hwnd);
    if (!w || !p.data) return;
    SDL_Surface* target = SDL_GetWindowSurface(w->sdl);
    if (!target) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.data), p.width, p.height, 32,
                                                             p.stride, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(w->sdl);
  }

  void setCursor(int id) override {
    Section g(*this);
    if (!id) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Cursor*& c = cursors_[id];
    if (!c) c = SDL_CreateSystemCursor(systemCursorOf(id));
    if (c) SDL_SetCursor(c);
  }

  void captureMouse(bool captured) override {
    Section g(*this);
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
  }

  SIZE screenSize() const override {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(0, &r) != 0 || r.w <= 0) return {1024, 768};
    return {r.w, r.h};
  }

  bool pumpsEvents() const override { return true; }
  DWORD eventThread() const override { return thread_; }

  // Sleeps in poll() on the display's connection and the wake-up counter: a program at rest uses no processor.
  void waitForEvents(long ms) override {
    int displayFd = -1;
    {
      Section g(*this);
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
      if (display_) {
        // Events another call already read from the connection wait in Xlib's queue, not on the socket.
        if (XEventsQueued(display_, QueuedAfterFlush) > 0) return;
        displayFd = ConnectionNumber(display_);
      }
    }
    // Without an X connection to watch (another video driver), the display is asked again every 10 ms.
    if (displayFd < 0) ms = ms < 0 ? 10 : std::min<long>(ms, 10);
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {displayFd, POLLIN, 0}};
    const int count = poll(fds, displayFd >= 0 ? 2 : 1, ms < 0 ? -1 : static_cast<int>(ms));
    if (count > 0 && (fds[0].revents & POLLIN)) {
      uint64_t n;
      ssize_t got = read(wakeFd_, &n, sizeof n);
      (void)got;
    }
  }

  void pump() override {
    answerWindowTreeRequest();
    for (;;) {
      SDL_Event e;
      HWND hwnd = nullptr;
      POINT origin{};
      {
        Section g(*this);
        if (!SDL_PollEvent(&e)) return;
        Uint32 id = windowIdOf(e);
        for (auto& [h, w] : windows_)
          if (SDL_GetWindowID(w.sdl) == id) {
            hwnd = h;
            origin = {w.rect.left, w.rect.top};
          }
      }
      handle(e, hwnd, origin);
    }
  }

  bool setClipboardText(const std::string& text) override {
    Section g(*this);
    return SDL_SetClipboardText(text.c_str()) == 0;
  }

  bool clipboardText(std::string& text) override {
    Section g(*this);
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    text = t;
    SDL_free(t);
    return true;
  }

 private:
  struct Request {
    RECT rect;
    Clock::time_point when;
  };
  struct Window {
    SDL_Window* sdl;
    RECT rect;
    bool visible;
    bool shaped;
    std::deque<Request> requested;  // rectangles asked of the display, oldest first
  };

  // Holds the presenter's lock; a thread other than the event thread may have read display events into Xlib's
  // queue while it held it, so the event thread's wait is ended to look.
  struct Section {
    explicit Section(SdlPresenter& p) : presenter(p), guard(p.mutex_) {}
    ~Section() {
      if (currentThreadId() != presenter.thread_) wakeEventWait();
    }
    SdlPresenter& presenter;
    std::lock_guard<std::mutex> guard;
  };

  bool hasKeyboardFocus(HWND hwnd) {
    Section g(*this);
    Window* w = find(hwnd);
    return w && SDL_GetKeyboardFocus() == w->sdl;
  }

  static Display* x11DisplayOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
  }

  // A configure event of the display: a move or size by the window manager becomes the window's rectangle in the
  // core; the display's answers to our own requests change nothing. A move gives the new origin, a size the new size.
  void configured(HWND hwnd, bool move, int a, int b) {
    RECT next;
    enum { Nothing, Redraw, Follow } outcome = Follow;
    {
      Section g(*this);
      Window* w = find(hwnd);
      if (!w) return;
      next = w->rect;
      if (move) {
        OffsetRect(&next, a - next.left, b - next.top);
      } else {
        next.right = next.left + std::max(1, a);
        next.bottom = next.top + std::max(1, b);
      }
      const auto now = Clock::now();
      while (!w->requested.empty() && now - w->requested.front().when > std::chrono::milliseconds(500))
        w->requested.pop_front();
      if (EqualRect(&next, &w->rect)) {
        // The display took the size asked of it: the picture, clipped to the old size until now, is drawn again.
        outcome = move ? Nothing : Redraw;
      } else {
        for (auto it = w->requested.begin(); it != w->requested.end(); ++it) {
          const bool answer = move ? it->rect.left == next.left && it->rect.top == next.top
                                   : width(it->rect) == width(next) && height(it->rect) == height(next);
          if (answer) {
            w->requested.erase(w->requested.begin(), it + 1);
            outcome = Nothing;
            break;
          }
        }
      }
      if (outcome == Follow) w->rect = next;
    }
    if (outcome == Redraw) InvalidateRect(hwnd, nullptr, FALSE);
    if (outcome == Follow) placeByWindowManager(hwnd, next);
  }

  // A move the display reports. SDL turns the position of an X configure event into screen coordinates through
  // the window's parent at the time it reads the event: when the window manager has framed the window in between,
  // a position already on the screen is offset once more by the frame's (a window asked at 284,208 is reported at
  // 568,416), and clicks would be taken at the wrong place. Where the display can say, the window's position on the
  // screen is taken from it now.
  void movedTo(HWND hwnd, int x, int y) {
    {
      Section g(*this);
      Window* w = find(hwnd);
      const unsigned long xwindow = w && display_ ? x11WindowOf(w->sdl) : 0;
      ::Window child = 0;
      int rootX = 0, rootY = 0;
      if (xwindow && XTranslateCoordinates(display_, xwindow, DefaultRootWindow(display_), 0, 0, &rootX, &rootY, &child)) {
        x = rootX;
        y = rootY;
      }
    }
    configured(hwnd, true, x, y);
  }

  static int width(const RECT& r) { return std::max(1, static_cast<int>(r.right - r.left)); }
  static int height(const RECT& r) { return std::max(1, static_cast<int>(r.bottom - r.top)); }

  Window* find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
  }

  static Uint32 windowIdOf(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION: return e.motion.windowID;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: return e.button.windowID;
      case SDL_MOUSEWHEEL: return e.wheel.windowID;
      case SDL_KEYDOWN:
      case SDL_KEYUP: return e.key.windowID;
      case SDL_TEXTINPUT: return e.text.windowID;
      case SDL_WINDOWEVENT: return e.window.windowID;
      case SDL_DROPFILE:
      case SDL_DROPBEGIN:
      case SDL_DROPCOMPLETE: return e.drop.windowID;
    }
    return 0;
  }

  void handle(const SDL_Event& e, HWND hwnd, POINT origin) {
    switch (e.type) {
      case SDL_MOUSEMOTION:
        injectMouseMove(POINT{origin.x + e.motion.x, origin.y + e.motion.y});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                        : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                               : MouseButton::Left;
        injectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, POINT{origin.x + e.button.x, origin.y + e.button.y});
        break;
      }
      case SDL_MOUSEWHEEL: {
        POINT p{};
        GetCursorPos(&p);
        injectMouseWheel(e.wheel.y * WHEEL_DELTA, p);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Letters take the key of the layout's letter, as shortcuts do on the older system (Ctrl+Z where
        // the key says Z); what keys type comes from SDL's text input, in the layout's own characters.
        SDL_Keycode sym = e.key.keysym.sym;
        UINT vk = sym >= SDLK_a && sym <= SDLK_z ? UINT('A' + (sym - SDLK_a)) : virtualKeyOf(e.key.keysym.scancode);
        if (!vk) break;
        if (e.type == SDL_KEYDOWN && SDL_IsTextInputActive()) {
          // The text a key typed follows it in the queue: it goes with the key, so that TranslateMessage gives
          // its character at once (menus read it right after the key).
          std::string text;
          {
            Section g(*this);
            SDL_Event next;
            if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT && SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1)
              text = next.text.text;
          }
          holdControlForAltGr(e.key.keysym, text);
          injectKeyWithText(vk, e.key.keysym.scancode, text);
          break;
        }
        UINT ch = SDL_IsTextInputActive()                          ? kCharacterFromText
                  : (sym >= 0x80 && !(sym & SDLK_SCANCODE_MASK)) ? static_cast<UINT>(sym)
                                                                 : 0;
        injectKey(vk, e.type == SDL_KEYDOWN, e.key.keysym.scancode, ch);
        if (e.type == SDL_KEYUP && vk == VK_RMENU && altGrControl_) {
          altGrControl_ = false;
          injectKey(VK_LCONTROL, false, 0x1D, 0);
        }
        break;
      }
      case SDL_TEXTINPUT:
        // Alt with a key is a menu's mnemonic or a command, not typing.
        if (!(SDL_GetModState() & KMOD_LALT)) injectText(e.text.text);
        break;
      case SDL_WINDOWEVENT:
        if (!hwnd) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (e.window.event == SDL_WINDOWEVENT_MOVED) movedTo(hwnd, e.window.data1, e.window.data2);
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          configured(hwnd, false, e.window.data1, e.window.data2);
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) InvalidateRect(hwnd, nullptr, FALSE);
        // Without a window manager the X focus follows the pointer onto any window, also onto a tooltip that
        // just appeared under it: such windows never take the activation (nor the keyboard with it).
        // A focus event that a later one already overtook is no longer true: it is passed over.
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && GetForegroundWindow() != hwnd &&
                 !(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE) && IsWindowEnabled(hwnd) &&
                 hasKeyboardFocus(hwnd)) {
          following_ = hwnd;
          activateWindow(hwnd, WA_ACTIVE);
          following_ = nullptr;
        }
        break;
      case SDL_DROPBEGIN: dropped_.clear(); break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          dropped_.push_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        break;
      case SDL_DROPCOMPLETE: {
        POINT p{};
        GetCursorPos(&p);  // a drag moves the pointer over the window before it drops
        if (!dropped_.empty()) injectDroppedFiles(p, dropped_);
        dropped_.clear();
        break;
      }
    }
  }

  std::mutex mutex_;
  std::map<HWND, Window> windows_;
  std::map<int, SDL_Cursor*> cursors_;
  std::vector<std::string> dropped_;
  DWORD thread_;
  int wakeFd_;
  Display* display_ = nullptr;
  std::atomic<HWND> following_{nullptr};
  bool altGrControl_ = false;  // Ctrl held down for the right Alt of a layout that types with it
};

}  // namespace

std::unique_ptr<Presenter> makeSdlPresenter() {
  // Pictures go straight to the window system: an accelerated framebuffer would re-create
  // the SDL window behind our back and lose its shape.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGTERM and SIGINT keep their default: SDL would turn them into a quit event nobody reads, and a program
  // told to end by its session or its terminal would go on running.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that activates a window reaches it, as the window system of the programs expects
  // (WM_MOUSEACTIVATE decides what becomes of it).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) startSystemClipboard(nullptr);
  SDL_StartTextInput();
  return std::make_unique<SdlPresenter>();
}

}  // namespace tomelo::gui
