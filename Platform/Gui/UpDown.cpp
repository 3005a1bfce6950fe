// The up-down control drawn by us: two arrows stepping a position through a range, a buddy that shows it as an
// integer and takes the arrow keys, held arrows repeating on a timer.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Platform/Gui/UpDownDateTime.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/GuiCore.h"

using tomelo::gui::controlState;
using tomelo::gui::SubclassTable;

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// The first repeat waits 500 ms after the press, so a plain click gives one step. Each later
// WM_TIMER sets the same timer id again with 100 ms, which replaces the longer period.
constexpr UINT kFirstRepeatMs = 500, kRepeatMs = 100;

struct UpDown {
  // Lower may be greater than upper, as it is here by default. Code that needs the numeric ends
  // goes through low() and high(), and only the direction of a step looks at which of the two is
  // greater.
  int lower = 100, upper = 0;  // the up arrow moves towards upper
  int pos = 0;
  HWND buddy = nullptr;
  int pressed = 0;             // +1 the up arrow is held, -1 the down arrow, 0 none
  bool over = false;           // the pointer is over the held arrow
};

// The pointer sits at offset 0 of the window's extra bytes and is null while no state is stored
// there, so callers outside the switch test it first.
UpDown* stateOf(HWND hwnd) { return reinterpret_cast<UpDown*>(GetWindowLongPtr(hwnd, 0)); }

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// ---- the buddy ----

LRESULT CALLBACK buddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

SubclassTable& buddies() {
  static auto* table = new SubclassTable(buddyProc);  // never destroyed, as the window core
  return *table;
}

// The arrow keys typed in the buddy step its up-down; everything else is the buddy's own.
LRESULT CALLBACK buddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const SubclassTable::Entry hook = buddies().lookup(hwnd, message);
  // A disabled up-down takes no keys: the arrows then go on to the buddy as if it were not hooked.
  const bool live = hook.control && IsWindow(hook.control) && IsWindowEnabled(hook.control);
  if (live && message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    // The send is synchronous, so the step is done and the buddy's text updated before this
    // returns. Returning 0 without passing the key on keeps the buddy from also acting on it, for
    // example by moving its caret.
    SendMessage(hook.control, WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  const LRESULT result = SubclassTable::pass(hook, hwnd, message, wParam, lParam);
  // The flag is added to the buddy's own answer. Without it a dialog would use the arrow keys to
  // move the focus, and WM_KEYDOWN would not get here.
  return live && message == WM_GETDLGCODE ? result | DLGC_WANTARROWS : result;
}

void hookBuddy(HWND updown, HWND buddy) { buddies().attach(buddy, updown); }
void unhookBuddy(HWND updown, HWND buddy) { buddies().release(updown, buddy); }

// The decimal text of a position, in groups of three digits unless UDS_NOTHOUSANDS.
std::string positionText(int pos, bool thousands) {
  // Widened before abs, because the magnitude of the lowest int does not fit in an int.
  std::string digits = std::to_string(std::abs(static_cast<long long>(pos)));
  // Separators go in from the right, so the offsets still to come stay valid: 1234567 becomes
  // 1234,567 at offset 4 and then 1,234,567 at offset 1. The sign is added afterwards and never
  // counts as a digit.
  if (thousands)
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return pos < 0 ? "-" + digits : digits;
}

// The buddy's text read as a position: digits with an optional sign and group separators; false for anything else.
bool parsePosition(const std::string& text, int& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Separators are skipped wherever they stand and the grouping is not checked, so 1,234 and
    // 12,34 both read as 1234.
    if (c == ',') continue;
    // A space ends the number. The loop below accepts nothing but further spaces, so "12 " is read
    // and "12 3" is refused.
    if (c == ' ') break;
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after every digit, so value stays far below the limit of long long however long the
    // text is.
    if (value > 0x7FFFFFFF) return false;
    any = true;
  }
  for (; i < text.size(); ++i)
    if (text[i] != ' ') return false;
  // Empty text, a lone sign or bare separators have no digit and are refused. On every failure out
  // keeps its old value.
  if (!any) return false;
  out = static_cast<int>(negative ? -value : value);
  return true;
}

int low(const UpDown& s) { return std::min(s.lower, s.upper); }
int high(const UpDown& s) { return std::max(s.lower, s.upper); }

void showInBuddy(HWND hwnd, UpDown& s) {
  if (!s.buddy || !IsWindow(s.buddy) || !(styleOf(hwnd) & UDS_SETBUDDYINT)) return;
  SetWindowText(s.buddy, positionText(s.pos, !(styleOf(hwnd) & UDS_NOTHOUSANDS)).c_str());
}

// The position the buddy shows, taken when it is a number inside the range; false when it is not.
bool readBuddy(HWND hwnd, UpDown& s) {
  // With no live buddy, or without UDS_SETBUDDYINT, the stored position is the only one and counts
  // as valid.
  if (!s.buddy || !IsWindow(s.buddy) || !(styleOf(hwnd) & UDS_SETBUDDYINT)) return true;
  char text[64] = "";
  GetWindowText(s.buddy, text, sizeof text);
  int value = 0;
  // A number outside the range is refused, not clamped, and s.pos keeps the last good value.
  if (!parsePosition(text, value) || value < low(s) || value > high(s)) return false;
  s.pos = value;
  return true;
}

// UDS_ALIGNRIGHT and UDS_ALIGNLEFT: the up-down takes the buddy's height at its right or left edge, and the
// buddy gives up that width.
void alignToBuddy(HWND hwnd, UpDown& s) {
  const DWORD style = styleOf(hwnd);
  if (!s.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  HWND parent = GetParent(hwnd);
  RECT b, own;
  GetWindowRect(s.buddy, &b);
  GetWindowRect(hwnd, &own);
  // The buddy's corner is turned from screen to parent coordinates, because SetWindowPos places
  // child windows relative to their parent.
  POINT corner{b.left, b.top};
  ScreenToClient(parent, &corner);
  const int width = own.right - own.left, buddyWidth = std::max(0, static_cast<int>(b.right - b.left) - width);
  const int height = b.bottom - b.top;
  // With a buddy 100 wide and an up-down 16 wide, the buddy shrinks to 84. On the right it keeps
  // its place and the up-down goes to corner.x + 84; on the left the buddy moves to corner.x + 16.
  // If both styles are set, the right wins.
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(s.buddy, nullptr, 0, 0, buddyWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, corner.x + buddyWidth, corner.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(s.buddy, nullptr, corner.x + width, corner.y, buddyWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, corner.x, corner.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

HWND setBuddy(HWND hwnd, UpDown& s, HWND buddy) {
  HWND old = s.buddy;
  // The old buddy is unhooked before the handle is replaced, so its arrow keys stop reaching this
  // control. A null or dead new handle just leaves the control without a buddy.
  if (old && IsWindow(old)) unhookBuddy(hwnd, old);
  s.buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
  if (!s.buddy) return old;
  if (styleOf(hwnd) & UDS_ARROWKEYS) hookBuddy(hwnd, s.buddy);
  alignToBuddy(hwnd, s);
  showInBuddy(hwnd, s);
  return old;
}

int clampPos(const UpDown& s, int pos) { return std::clamp(pos, low(s), high(s)); }

// One step of the up arrow (+1) or the down arrow (-1): the parent may refuse it; past an end the position stays
// there, or goes round to the other end with UDS_WRAP.
void step(HWND hwnd, UpDown& s, int arrow) {
  // A number typed in the buddy becomes the starting point. The result is ignored on purpose: with
  // unreadable or out-of-range text the step starts from the stored position.
  readBuddy(hwnd, s);
  // With lower 100 and upper 0 the up arrow gives -1, so the number falls as it moves towards
  // upper.
  const int delta = s.upper >= s.lower ? arrow : -arrow;
  NMUPDOWN note{};
  note.iPos = s.pos;
  note.iDelta = delta;
  // A nonzero answer refuses the step: position and buddy stay as they are and no scroll message
  // follows.
  if (tomelo::gui::sendNotify(hwnd, UDN_DELTAPOS, &note.hdr)) return;
  // The delta is read back from the note because the parent may have changed it. The sum is made
  // in long long so that a large delta cannot overflow.
  const long long wanted = static_cast<long long>(s.pos) + note.iDelta;
  int next = 0;
  // Wrapping lands exactly on the other end, whatever the overshoot: in 0 to 10, position 9 with a
  // delta of 5 goes to 0, not 3.
  if (wanted > high(s)) next = (styleOf(hwnd) & UDS_WRAP) ? low(s) : high(s);
  else if (wanted < low(s)) next = (styleOf(hwnd) & UDS_WRAP) ? high(s) : low(s);
  else next = static_cast<int>(wanted);
  if (next != s.pos) {
    s.pos = next;
    showInBuddy(hwnd, s);
  }
  const UINT scroll = (styleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // Sent even when the position stayed at an end. It carries just the low 16 bits, so 70000
  // arrives as 4464; a parent with a wide range must ask with UDM_GETPOS32.
  SendMessage(GetParent(hwnd), scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s.pos)),
              reinterpret_cast<LPARAM>(hwnd));
}

// The two arrows' rectangles: the up arrow on top (on the right when horizontal).
void arrowRects(HWND hwnd, RECT& up, RECT& down) {
  RECT r;
  GetClientRect(hwnd, &r);
  up = down = r;
  if (styleOf(hwnd) & UDS_HORZ) {
    const int middle = r.left + (r.right - r.left) / 2;
    down.right = middle;
    up.left = middle;
  } else {
    // Both halves share this edge, and PtInRect leaves out the bottom and right edges, so no point
    // belongs to both arrows. An odd height gives the spare row to the down arrow: 21 splits into
    // 10 and 11.
    const int middle = r.top + (r.bottom - r.top) / 2;
    up.bottom = middle;
    down.top = middle;
  }
}

int arrowAt(HWND hwnd, POINT p) {
  RECT up, down;
  arrowRects(hwnd, up, down);
  if (PtInRect(&up, p)) return 1;
  if (PtInRect(&down, p)) return -1;
  return 0;
}

UINT arrowState(HWND hwnd, const UpDown& s, int arrow) {
  const bool horizontal = styleOf(hwnd) & UDS_HORZ;
  UINT state = arrow > 0 ? (horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP) : (horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLDOWN);
  if (!IsWindowEnabled(hwnd)) state |= DFCS_INACTIVE;
  else if (s.pressed == arrow && s.over) state |= DFCS_PUSHED;
  return state;
}

void paintUpDown(HWND hwnd, UpDown& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT up, down;
  arrowRects(hwnd, up, down);
  DrawFrameControl(dc, &up, DFC_SCROLL, arrowState(hwnd, s, 1));
  DrawFrameControl(dc, &down, DFC_SCROLL, arrowState(hwnd, s, -1));
  EndPaint(hwnd, &ps);
}

void release(HWND hwnd, UpDown& s) {
  if (!s.pressed) return;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back into this function.
  // That inner call finds nothing pressed and returns, so the parent gets SB_ENDSCROLL once per
  // press.
  s.pressed = 0;
  s.over = false;
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  InvalidateRect(hwnd, nullptr, FALSE);
  const UINT scroll = (styleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  SendMessage(GetParent(hwnd), scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s.pos)), reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

LRESULT CALLBACK tomelo::gui::UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Done before controlState is given this last message, while the state can still be read for the
  // buddy.
  if (message == WM_NCDESTROY)
    if (UpDown* s = stateOf(hwnd); s && s->buddy && IsWindow(s->buddy)) unhookBuddy(hwnd, s->buddy);
  UpDown* ps = controlState<UpDown>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  UpDown& s = *ps;
  switch (message) {
    case WM_CREATE:
      // The window before this one among its siblings is the buddy of UDS_AUTOBUDDY.
      if (styleOf(hwnd) & UDS_AUTOBUDDY) setBuddy(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(setBuddy(hwnd, s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s.buddy);
    case UDM_SETRANGE:
      // Upper is in the low word and lower in the high word, each sign-extended so that negative
      // limits work. The position is not touched here; if it is now outside, the next step or
      // UDM_SETPOS brings it into the range.
      s.upper = static_cast<short>(LOWORD(lParam));
      s.lower = static_cast<short>(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s.upper), static_cast<WORD>(s.lower));
    case UDM_SETRANGE32:
      s.lower = static_cast<int>(wParam);
      s.upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s.lower;
      if (lParam) *reinterpret_cast<int*>(lParam) = s.upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = s.pos;
      const int wanted = message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      s.pos = clampPos(s, wanted);
      showInBuddy(hwnd, s);
      return message == UDM_SETPOS ? static_cast<short>(old) : old;
    }
    case UDM_GETPOS: {
      const bool valid = readBuddy(hwnd, s);
      // The high word is 1 when the buddy's text was not a position in the range; the low word
      // then holds the last good one.
      return MAKELONG(static_cast<WORD>(s.pos), valid ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool valid = readBuddy(hwnd, s);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = valid ? FALSE : TRUE;
      return s.pos;
    }
    case WM_KEYDOWN:
      if ((wParam == VK_UP || wParam == VK_DOWN) && IsWindowEnabled(hwnd)) step(hwnd, s, wParam == VK_UP ? 1 : -1);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click, and handling it like the first
    // lets each click step.
    case WM_LBUTTONDBLCLK: {
      const int arrow = arrowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (!arrow || !IsWindowEnabled(hwnd)) return 0;
      if (s.buddy && IsWindow(s.buddy)) SetFocus(s.buddy);
      s.pressed = arrow;
      s.over = true;
      // Capture keeps mouse messages coming here when the pointer leaves the window, so the
      // button's release is not missed.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      step(hwnd, s, arrow);
      SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.pressed) {
        // The coordinates are read as signed, because with the capture held they can be negative.
        const bool over = arrowAt(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) == s.pressed;
        if (over != s.over) {
          s.over = over;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
      }
      return 0;
    case WM_TIMER:
      if (wParam != kRepeatTimer) return 0;
      // Off the arrow the timer keeps running without stepping, so repeating resumes when the
      // pointer returns.
      if (s.pressed && s.over) step(hwnd, s, s.pressed);
      // Pressed is tested again because step sends messages to the parent, which may disable this
      // control or take the capture and so end the press.
      if (s.pressed) SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      release(hwnd, s);
      return 0;
    case WM_ENABLE:
      if (!wParam) release(hwnd, s);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT: paintUpDown(hwnd, s); return 0;
    // The two arrows cover the whole client area, so erasing it first would only add flicker.
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

namespace tomelo::gui {

std::string DescribeUpDown(HWND updown) {
  UpDown* s = IsWindow(updown) ? stateOf(updown) : nullptr;
  if (!s) return "";
  RECT up, down;
  arrowRects(updown, up, down);
  auto arrow = [&](const char* name, const RECT& r, int which) {
    const UINT state = arrowState(updown, *s, which);
    std::string out = std::string(name) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" +
                      std::to_string(r.right) + "," + std::to_string(r.bottom);
    if (state & DFCS_PUSHED) out += " pushed";
    if (state & DFCS_INACTIVE) out += " inactive";
    return out;
  };
  // One line per arrow, the up or right one first. An enabled, idle vertical control of 16 by 21
  // gives "up 0,0-16,10" and then "down 0,10-16,21".
  return arrow(styleOf(updown) & UDS_HORZ ? "right" : "up", up, 1) + "\n" +
         arrow(styleOf(updown) & UDS_HORZ ? "left" : "down", down, -1) + "\n";
}

}  // namespace tomelo::gui
