// A private X display seen as a user sees it: its pictures, its top-level windows, and a mouse and keyboard driven through XTest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace tomelo::test {

// A picture of the screen or part of it, 0x00RRGGBB per pixel.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  // The share of the pixels of the rectangle that differ from its most common colour (0 for a blank area).
  double busyness(int left, int top, int width, int height) const;
  // The largest difference of one colour channel between two pictures over a rectangle, in the mean of its rows.
  double difference(const Shot& other, int left, int top, int width, int height) const;
  // Binary PPM; false when the file could not be written.
  bool save(const std::string& path) const;
};

// A top-level X window as the window system holds it.
struct ScreenWindow {
  unsigned long id = 0;
  std::string name;
  int left = 0, top = 0, width = 0, height = 0;
  bool mapped = false;
};

class Desktop {
 public:
  explicit Desktop(const std::string& display);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  // Empty when the display was opened and has the XTest extension.
  const std::string& error() const { return error_; }

  Shot shot();
  // The program windows on the screen (inside the window manager's frames, when one runs).
  std::vector<ScreenWindow> windows();
  // As a window manager or a user's tool asks the X server for it.
  void moveWindow(unsigned long id, int x, int y);
  void resizeWindow(unsigned long id, int width, int height);

  void moveTo(int x, int y);
  void click(int x, int y, int button = 1);
  void doubleClick(int x, int y);
  // A press from one point to another with the button held, in steps, as a hand drags.
  void drag(int fromX, int fromY, int toX, int toY);
  // Keys by X keysym name ("Return", "F4", "a"), held modifiers first: press("F", {"Alt_L"}).
  void press(const std::string& key, const std::vector<std::string>& modifiers = {});
  // Printable ASCII, each character with the shift it needs on the server's keyboard map.
  void type(const std::string& text);

 private:
  bool describe(unsigned long id, bool mapped, int depth, ScreenWindow& out);
  void key(unsigned long keysym, bool shifted);
  void settle();

  Display* display_ = nullptr;
  std::string error_;
};

}  // namespace tomelo::test
