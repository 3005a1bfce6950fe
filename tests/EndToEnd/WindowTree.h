// The program's window tree as it writes it on request, read back into windows with their screen rectangles.
#pragma once
#include <string>
#include <vector>

namespace tomelo::test {

struct TreeWindow {
  int depth = 0;
  std::string kind;
  int id = 0;
  bool visible = false;
  bool focused = false;
  int left = 0, top = 0, width = 0, height = 0;
  std::string text;
  int parent = -1;  // index of the parent in the tree, -1 for a top-level window
  std::vector<std::string> items;  // a tree control's item texts, in order
};

class WindowTree {
 public:
  explicit WindowTree(const std::string& text);
  const std::vector<TreeWindow>& windows() const { return windows_; }
  // The first window of that class (and text, when given) that is shown, with all its ancestors shown; null
  // when there is none.
  const TreeWindow* shown(const std::string& kind, const std::string& text = "") const;
  // The shown windows of that id under `parent`, at any depth.
  std::vector<const TreeWindow*> shownUnder(const TreeWindow& parent, int id) const;
  bool isShown(const TreeWindow& w) const;

 private:
  std::vector<TreeWindow> windows_;
};

}  // namespace tomelo::test
