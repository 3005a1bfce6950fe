// The window tree of the process as text, and its writing when a signal asks for it.
#include "Platform/Gui/WindowTree.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Presenter.h"
#include "Platform/Gui/WinUser.h"

namespace tomelo::gui {
namespace {

// The only state shared between the signal handler and the message loop. The handler does no more
// than set it and wake the loop, since building text is not allowed in a signal handler.
std::atomic<bool> gRequested{false};

// The message loop may be asleep in the presenter's wait: the request wakes it.
void onRequest(int) {
  // Set before the wake, so that the loop finds the request when it runs.
  gRequested = true;
  wakeEventWait();
}

// A tree control's items, in their order, one a line below the control: what a user reads in it.
void describeItems(HWND tree, HTREEITEM item, int depth, std::string& out) {
  // Siblings are followed by the loop and children by recursion, so the depth of calls grows only
  // with the depth of the tree.
  for (; item; item = HTREEITEM(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)))) {
    char text[512] = {};
    TVITEMA info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = sizeof text;
    ::SendMessage(tree, TVM_GETITEM, 0, LPARAM(&info));
    out += std::string(size_t(depth) * 2, ' ') + "item \"" + text + "\"\n";
    describeItems(tree, HTREEITEM(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))), depth + 1, out);
  }
}

void describe(HWND hwnd, int depth, std::string& out) {
  char kind[256] = {}, text[512] = {};
  ::GetClassName(hwnd, kind, sizeof kind);
  ::GetWindowText(hwnd, text, sizeof text);
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  const bool visible = (::GetWindowLong(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  char line[1024];
  std::snprintf(line, sizeof line, "%*s%s id=%d %s style=%08lx %ld,%ld %ldx%ld \"%s\"%s\n", depth * 2, "", kind,
                ::GetDlgCtrlID(hwnd), visible ? "visible" : "hidden", static_cast<unsigned long>(static_cast<DWORD>(::GetWindowLong(hwnd, GWL_STYLE))), long(r.left), long(r.top),
                long(r.right - r.left), long(r.bottom - r.top), text,
                ::GetFocus() == hwnd ? " focused" : "");
  out += line;
  // The items of a tree control are not windows and do not show up among its children, so they are
  // asked for by message.
  if (std::string(kind) == WC_TREEVIEW)
    describeItems(hwnd, HTREEITEM(::SendMessage(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), depth + 1, out);
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    describe(child, depth + 1, out);
}

// Only gathers the handles. The windows are described after the enumeration has ended.
BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

}  // namespace

std::string describeWindowTree() {
  std::vector<HWND> tops;
  ::EnumWindows(collect, reinterpret_cast<LPARAM>(&tops));
  std::string out;
  for (HWND top : tops) describe(top, 0, out);
  return out;
}

void watchWindowTreeRequests() {
  if (!std::getenv("TOMELO_WINDOW_TREE")) return;
  struct sigaction action {};
  action.sa_handler = onRequest;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal are resumed where possible instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
}

void answerWindowTreeRequest() {
  // Taking and clearing the request is one step. Several signals before this call give one file.
  if (!gRequested.exchange(false)) return;
  const char* path = std::getenv("TOMELO_WINDOW_TREE");
  if (!path) return;
  const std::string text = describeWindowTree();
  // The partial file lies beside the target, so the rename stays within one directory and a reader
  // finds either the old tree or the whole new one.
  const std::string partial = std::string(path) + ".partial";
  FILE* f = std::fopen(partial.c_str(), "w");
  if (!f) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closing flushes the buffered text, so its result counts too. It comes first in the test, which
  // closes the file even after a short write. On a failure the earlier file stays in place.
  if (std::fclose(f) == 0 && written) std::rename(partial.c_str(), path);
}

}  // namespace tomelo::gui
