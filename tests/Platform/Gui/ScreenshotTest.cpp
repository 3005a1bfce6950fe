// A top-level window shown through the SDL2 presenter on a private Xvfb server, read back from the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Gui/GuiCore.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/WinUser.h"
#include "tests/support/MessageLog.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using tomelo::test::MessageLog;

namespace {

bool inPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// An X server of our own on the first free display number; stopped with the test.
class PrivateXServer {
 public:
  bool start() {
    for (int n = 90 + getpid() % 50; n < 200; ++n) {
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "640x480x24", "-br", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      for (int i = 0; i < 100; ++i) {
        if (access(socket.c_str(), F_OK) == 0) return true;
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // lost a race for the number: next one
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
    }
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  ~PrivateXServer() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

int gRegionsDeleted = 0;

// Stands in for the device-context layer's regions: every region is the left half of the window.
bool leftHalf(HRGN, int width, int height, std::vector<uint8_t>& mask) {
  mask.assign(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) mask[static_cast<size_t>(y) * width + x] = 1;
  return true;
}
void countDeleted(HRGN) { ++gRegionsDeleted; }

unsigned long pixelAt(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

TEST(Screen, TopLevelWindowThroughSdl) {
  if (!inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it): no screenshot taken";
  PrivateXServer server;
  ASSERT_TRUE(server.start()) << "Xvfb would not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  auto sdl = tomelo::gui::makeSdlPresenter();
  ASSERT_TRUE(sdl) << "SDL could not open " << server.display();
  tomelo::gui::setPresenter(std::move(sdl));
  EXPECT_STREQ(tomelo::gui::presenter().name(), "sdl2");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);

  MessageLog log;
  HWND w = CreateWindowEx(0, MessageLog::windowClass(), "shot", WS_POPUP | WS_VISIBLE, 50, 40, 120, 80, nullptr,
                          nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  // Until the device contexts draw it, the window's picture is a plain fill: red above, blue below.
  std::vector<uint32_t> picture(120 * 80, 0xFFCC2211u);
  for (int i = 120 * 40; i < 120 * 80; ++i) picture[i] = 0xFF1133CCu;
  tomelo::gui::Pixels pixels{picture.data(), 120, 80, 120 * 4};

  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(d);
  bool shown = false;
  for (int i = 0; i < 100 && !shown; ++i) {
    tomelo::test::pumpMessages();
    tomelo::gui::presentPixels(w, pixels);
    shown = pixelAt(d, 110, 50) == 0xCC2211 && pixelAt(d, 110, 110) == 0x1133CC;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shown) << std::hex << pixelAt(d, 110, 50) << " " << pixelAt(d, 110, 110);
  EXPECT_EQ(pixelAt(d, 50, 40), 0xCC2211u);   // the window's corner
  EXPECT_EQ(pixelAt(d, 49, 40), 0x000000u);   // the screen beside it
  EXPECT_EQ(pixelAt(d, 169, 119), 0x1133CCu);
  EXPECT_EQ(pixelAt(d, 170, 119), 0x000000u);

  // Moving the window moves the presenter's window.
  SetWindowPos(w, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  bool moved = false;
  for (int i = 0; i < 100 && !moved; ++i) {
    tomelo::test::pumpMessages();
    tomelo::gui::presentPixels(w, pixels);
    moved = pixelAt(d, 310, 210) == 0xCC2211 && pixelAt(d, 60, 50) == 0;
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(moved);

  // A window region cuts the presenter's window to its shape.
  tomelo::gui::setRegionOps({leftHalf, countDeleted});
  HRGN first = reinterpret_cast<HRGN>(0x10), second = reinterpret_cast<HRGN>(0x20);
  EXPECT_TRUE(SetWindowRgn(w, first, TRUE));
  bool shaped = false;
  for (int i = 0; i < 100 && !shaped; ++i) {
    tomelo::test::pumpMessages();
    tomelo::gui::presentPixels(w, pixels);
    shaped = pixelAt(d, 310, 210) == 0xCC2211 && pixelAt(d, 400, 210) == 0;
    if (!shaped) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(shaped) << std::hex << pixelAt(d, 310, 210) << " " << pixelAt(d, 400, 210);
  EXPECT_TRUE(SetWindowRgn(w, second, TRUE));
  EXPECT_EQ(gRegionsDeleted, 1);  // the replaced region

  EXPECT_TRUE(tomelo::gui::setClipboardText("copied text"));
  std::string back;
  EXPECT_TRUE(tomelo::gui::getClipboardText(back));
  EXPECT_EQ(back, "copied text");

  XCloseDisplay(d);
  DestroyWindow(w);
  EXPECT_EQ(gRegionsDeleted, 2);  // and the one the window held
  tomelo::gui::setRegionOps({});
  tomelo::gui::setPresenter(tomelo::gui::makeNullPresenter());
}

}  // namespace
