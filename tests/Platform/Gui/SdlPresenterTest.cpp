// The SDL2 presenter on SDL's dummy video driver: SDL events come back as the messages of the window they reach.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/WinUser.h"
#include "tests/support/MessageLog.h"

using tomelo::test::MessageLog;
using tomelo::test::pumpMessages;

namespace {

// Drives the SDL presenter through SDL's own event queue and checks the window messages that come
// out at the other end. Each test names the dummy driver, installs the presenter and only then
// creates its window, so that an SDL window stands behind it. The SDL id found by title goes into
// hand-made events; pumping carries them through the presenter to the window, where the log
// records them. The presenter is shared by the whole process, so a test that runs through puts the
// null presenter back on its last line. The title search covers ids 1 to 63 and answers 0 for no
// match.
Uint32 sdlWindowTitled(const char* title) {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (strcmp(SDL_GetWindowTitle(w), title) == 0) return id;
  return 0;
}

// Taken by value, and SDL copies it again into its queue, so a caller can go on changing its own
// event after the push.
void push(SDL_Event e) { SDL_PushEvent(&e); }

TEST(SdlPresenter, EventsBecomeMessages) {
  // SDL reads the variable when its video part starts, so it has to be set before the presenter is
  // made.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  if (!sdl) GTEST_SKIP() << "SDL has no video driver here: " << SDL_GetError();
  tomelo::gui::setPresenter(std::move(sdl));
  MessageLog log;
  HWND w = CreateWindowEx(WS_EX_ACCEPTFILES, MessageLog::windowClass(), "sdlwin", WS_POPUP | WS_VISIBLE, 20, 30, 100,
                          80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  Uint32 id = sdlWindowTitled("sdlwin");
  ASSERT_NE(id, 0u) << "no SDL window stands for the top-level window";
  std::vector<std::string> dropped;
  // The paths are copied out while the message is handled, because DragFinish releases the drop
  // handle. Other messages return nullopt, so this handler gives them no answer of its own.
  log.onMessage([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_DROPFILES) return std::nullopt;
    char path[260];
    auto drop = reinterpret_cast<HDROP>(wp);
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    for (UINT i = 0; i < DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); ++i) {
      DragQueryFile(drop, i, path, sizeof path);
      dropped.push_back(path);
    }
    DragFinish(drop);
    return 0;
  });
  pumpMessages();
  // What creating and showing the window brought is dropped, so the log begins with the first
  // pushed event.
  log.clear();
  log.only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_DROPFILES, WM_SYSCOMMAND, WM_CLOSE,
            WM_DESTROY});

  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = 10;
  e.motion.y = 15;
  push(e);
  // SDL_Event is a union: without the reset, bytes of the motion event would show through in the
  // button event's fields.
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 15;
  push(e);
  // Only the type and the button change; the window id and the point 10,15 stay from the press.
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_RIGHT;
  push(e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.scancode = SDL_SCANCODE_K;
  e.key.keysym.sym = SDLK_k;
  push(e);
  e = {};  // what the key typed follows it, as the display's text input delivers it
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  SDL_strlcpy(e.text.text, "k", sizeof e.text.text);
  push(e);
  pumpMessages();  // posted messages would overtake the input
  e = {};
  e.type = SDL_DROPBEGIN;
  e.drop.windowID = id;
  push(e);
  e.type = SDL_DROPFILE;
  // The receiver of a drop event releases the name with SDL_free, so it has to come from SDL's
  // allocator and not be a literal.
  e.drop.file = SDL_strdup("/tmp/one file.txt");
  push(e);
  e.type = SDL_DROPCOMPLETE;
  // The event is reused, so the pointer is cleared; otherwise two queued events would carry the
  // same allocated string.
  e.drop.file = nullptr;
  push(e);
  pumpMessages();
  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  push(e);
  // A close travels through WM_SYSCOMMAND and WM_CLOSE to WM_DESTROY; several rounds leave room
  // for steps that are posted and not sent.
  for (int i = 0; i < 3; ++i) pumpMessages();

  // Client coordinates: the window stands at 20,30 on the screen, so a screen point would have
  // read 30,45 instead of 10,15.
  const LPARAM at = MAKELPARAM(10, 15);
  // The key arrives as the virtual key 'K', although SDL's symbol is the small k; the small 'k' of
  // WM_CHAR comes from the separate text event.
  EXPECT_TRUE(log.matches({
      {"sdlwin", WM_MOUSEMOVE, 0, at},
      {"sdlwin", WM_LBUTTONDOWN, MK_LBUTTON, at},
      {"sdlwin", WM_RBUTTONUP, {}, at},
      {"sdlwin", WM_KEYDOWN, 'K'},
      {"sdlwin", WM_CHAR, 'k'},
      {"sdlwin", WM_DROPFILES},
      {"sdlwin", WM_SYSCOMMAND, SC_CLOSE},
      {"sdlwin", WM_CLOSE},
      {"sdlwin", WM_DESTROY},
  }));
  EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/one file.txt"});
  EXPECT_FALSE(IsWindow(w));
  // Closing must take the SDL window along with the HWND.
  EXPECT_EQ(sdlWindowTitled("sdlwin"), 0u);
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
}

// The two numbers are x and y for a MOVED event, width and height for SIZE_CHANGED.
SDL_Event windowEvent(Uint32 id, Uint8 kind, int a, int b) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = kind;
  e.window.data1 = a;
  e.window.data2 = b;
  return e;
}

// The window manager's moves and sizes reach the window as a move by the system does; the display's answers to
// the program's own moves change nothing; a user's sizing frame is sizable on the display with the frame's minimum.
TEST(SdlPresenter, WindowManagerMovesAndSizesBecomeTheWindowsRectangle) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  if (!sdl) GTEST_SKIP() << "SDL has no video driver here: " << SDL_GetError();
  tomelo::gui::setPresenter(std::move(sdl));
  MessageLog log;
  // Installed before the window is created, so the minimum of 320 by 240 is there to be asked for
  // when the SDL window is made.
  log.onMessage([&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m != WM_GETMINMAXINFO) return std::nullopt;
    reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {320, 240};
    return 0;
  });
  HWND w = CreateWindowEx(0, MessageLog::windowClass(), "sizable", WS_POPUP | WS_THICKFRAME | WS_VISIBLE, 40, 40, 640,
                          480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  const Uint32 id = sdlWindowTitled("sizable");
  SDL_Window* shown = SDL_GetWindowFromID(id);
  // Covers a failed title search too: id 0 belongs to no SDL window, so the lookup gives null.
  ASSERT_TRUE(shown);
  EXPECT_TRUE(SDL_GetWindowFlags(shown) & SDL_WINDOW_RESIZABLE);
  int minW = 0, minH = 0;
  SDL_GetWindowMinimumSize(shown, &minW, &minH);
  EXPECT_EQ(minW, 320);
  EXPECT_EQ(minH, 240);
  pumpMessages();
  log.clear();
  log.only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});

  push(windowEvent(id, SDL_WINDOWEVENT_MOVED, 200, 150));
  pumpMessages();
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.right - r.left, 640);
  push(windowEvent(id, SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
  pumpMessages();
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(r.left, 200);
  // WM_SIZE carries the client size, which a sizing frame can make smaller than the 800 by 600 of
  // the window, so the expected value is read and not written out.
  RECT client{};
  GetClientRect(w, &client);
  // The first three messages belong to the move and the last three to the sizing: a pure move
  // brings no WM_SIZE, a pure sizing no WM_MOVE.
  EXPECT_TRUE(log.matches({
      {"sizable", WM_WINDOWPOSCHANGING},
      {"sizable", WM_WINDOWPOSCHANGED},
      {"sizable", WM_MOVE},
      {"sizable", WM_WINDOWPOSCHANGING},
      {"sizable", WM_WINDOWPOSCHANGED},
      {"sizable", WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom)},
  }));

  // The program moves it twice; the display's late answer to the first move is no move of the user's.
  SetWindowPos(w, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(w, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The two calls above send position messages of their own; they are dropped so that only the
  // effect of the display's answers is left.
  log.clear();
  // Taken for a user's move, this answer would pull the window back from 30,30 to 10,10 and leave
  // messages in the log.
  push(windowEvent(id, SDL_WINDOWEVENT_MOVED, 10, 10));
  push(windowEvent(id, SDL_WINDOWEVENT_MOVED, 30, 30));
  pumpMessages();
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_TRUE(log.matches({}));
  DestroyWindow(w);
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
}

}  // namespace
