// Reading the window tree the program writes: one window a line, two spaces of indent a level.
#include "tests/EndToEnd/WindowTree.h"

#include <cstdio>
#include <sstream>

namespace tomelo::test {

// Each line is either an item of the window read last, or a window whose first eight fields all
// parse; other lines are skipped. Windows keep their reading order, so a parent's index is lower
// than its children's.
WindowTree::WindowTree(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> open;  // the last window seen at each depth
  for (std::string line; std::getline(in, line);) {
    TreeWindow w;
    size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string::npos) continue;
    w.depth = int(spaces / 2);
    const std::string itemMark = "item \"";
    if (line.compare(spaces, itemMark.size(), itemMark) == 0 && line.back() == '"') {
      if (!windows_.empty()) windows_.back().items.push_back(line.substr(spaces + itemMark.size(), line.size() - spaces - itemMark.size() - 1));
      continue;
    }
    char kind[256] = {}, shown[16] = {};
    unsigned long style = 0;
    int used = 0;
    // The widths leave room for the terminator, and %n doesn't count among the eight results. It
    // counts from the first non-blank, hence `spaces + used` below.
    if (std::sscanf(line.c_str() + spaces, "%255s id=%d %15s style=%lx %d,%d %dx%d %n", kind, &w.id, shown, &style,
                    &w.left, &w.top, &w.width, &w.height, &used) < 8)
      continue;
    w.kind = kind;
    w.visible = std::string(shown) == "visible";
    std::string rest = line.substr(spaces + size_t(used));
    const std::string focusMark = " focused";
    // The mark comes off first, so that the text's closing quote is the last character for the
    // next check.
    if (rest.size() > focusMark.size() && rest.compare(rest.size() - focusMark.size(), focusMark.size(), focusMark) == 0) {
      w.focused = true;
      rest.resize(rest.size() - focusMark.size());
    }
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') w.text = rest.substr(1, rest.size() - 2);
    // Shrinking forgets deeper windows of an earlier branch; depth 1 after depth 3 leaves two
    // entries.
    open.resize(size_t(w.depth) + 1);
    w.parent = w.depth > 0 ? open[size_t(w.depth) - 1] : -1;
    open[size_t(w.depth)] = int(windows_.size());
    windows_.push_back(w);
  }
}

bool WindowTree::isShown(const TreeWindow& w) const {
  for (const TreeWindow* at = &w;; at = &windows_[size_t(at->parent)]) {
    if (!at->visible) return false;
    if (at->parent < 0) return true;
  }
}

const TreeWindow* WindowTree::shown(const std::string& kind, const std::string& text) const {
  for (const TreeWindow& w : windows_)
    if (w.kind == kind && (text.empty() || w.text == text) && isShown(w)) return &w;
  return nullptr;
}

// `parent` must be an element of windows(), not a copy, because its index comes from pointer
// subtraction. The climb starts at w.parent, so `parent` itself is not returned.
std::vector<const TreeWindow*> WindowTree::shownUnder(const TreeWindow& parent, int id) const {
  std::vector<const TreeWindow*> found;
  const int top = int(&parent - windows_.data());
  for (const TreeWindow& w : windows_) {
    if (w.id != id || !isShown(w)) continue;
    for (int at = w.parent; at >= 0; at = windows_[size_t(at)].parent)
      if (at == top) {
        found.push_back(&w);
        break;
      }
  }
  return found;
}

}  // namespace tomelo::test
