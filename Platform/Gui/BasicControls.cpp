// The basic controls of dialogs, drawn by us: buttons (push, check, radio, owner-drawn), single- and multi-line edits, statics.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Win32/GlobalMemory.h"

namespace {

// Implements the window procedures of buttons, edits and statics and registers them together with
// the dialog class. Each procedure first offers a message to commonMessage, then handles its own
// and leaves the rest to DefWindowProc, which also stores the window text. What a control adds to
// that, such as its check, font, image and selection, sits in one map entry per window, made on
// first use by stateOf and removed at WM_NCDESTROY. The paint routines draw from text, style and
// state. Parents are told of events through WM_COMMAND and asked for background brushes and owner
// drawing.
struct ControlState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HFONT font = nullptr;
  HANDLE image = nullptr;
  // Edits: the selection in bytes of the UTF-8 text, and the limit.
  int selStart = 0;
  // The end that moves: the arrow keys start here while selStart stays as the anchor under Shift,
  // so selEnd may be the smaller one and code that needs a range sorts the pair first.
  int selEnd = 0;
  int limit = 0x7FFFFFFE;
  bool modified = false;
};

std::mutex gMutex;
std::map<HWND, ControlState>& states() {
  static auto* s = new std::map<HWND, ControlState>;  // never destroyed, as the window core
  return *s;
}
// Looking up an unknown window makes a default entry. The lock covers the lookup alone, but the
// reference stays valid while other windows come and go, since std::map doesn't move its nodes; it
// dies when forget runs for this window.
ControlState& stateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gMutex);
  return states()[hwnd];
}
void forget(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gMutex);
  states().erase(hwnd);
}

void notifyParent(HWND hwnd, WORD code) {
  SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

std::string textOf(HWND hwnd) {
  const int n = GetWindowTextLength(hwnd);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Messages every control answers alike: fonts, state cleanup.
bool commonMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SETFONT:
      stateOf(hwnd).font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      result = 0;
      return true;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(stateOf(hwnd).font);
      return true;
    case WM_NCDESTROY:
      // Erased here because window handles are reused: a new control with the same handle would
      // otherwise start with the old one's font, check and selection.
      forget(hwnd);
      result = DefWindowProc(hwnd, message, wParam, lParam);
      return true;
    default: return false;
  }
}

HBRUSH ctlColor(HWND hwnd, HDC dc, UINT message) {
  auto brush = reinterpret_cast<HBRUSH>(SendMessage(GetParent(hwnd), message, reinterpret_cast<WPARAM>(dc),
                                                    reinterpret_cast<LPARAM>(hwnd)));
  // When the parent answers null, a system brush stands in: the window colour for WM_CTLCOLOREDIT,
  // the face colour for the other messages. System brushes need no deleting.
  return brush ? brush : GetSysColorBrush(message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_3DFACE);
}

// ---- buttons ----

UINT buttonType(HWND hwnd) { return static_cast<UINT>(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool isRadio(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool isCheck(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

void setCheck(HWND hwnd, UINT check) {
  ControlState& s = stateOf(hwnd);
  if (s.check == check) return;
  s.check = check;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// An automatic radio button checks itself and clears the others of its group.
void checkRadioInGroup(HWND hwnd) {
  // GetNextDlgGroupItem walks the group as a ring, so the loop ends when it comes back to hwnd.
  // Only controls that report DLGC_RADIOBUTTON are cleared, which leaves a check box in the same
  // group as it was.
  HWND parent = GetParent(hwnd);
  for (HWND other = GetNextDlgGroupItem(parent, hwnd, FALSE); other && other != hwnd;
       other = GetNextDlgGroupItem(parent, other, FALSE)) {
    if (SendMessage(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  setCheck(hwnd, BST_CHECKED);
}

void clicked(HWND hwnd) {
  const UINT type = buttonType(hwnd);
  ControlState& s = stateOf(hwnd);
  // A check that isn't zero goes to unchecked. The three-state type steps 0, 1, 2 and back to 0,
  // as (2 + 1) % 3 is 0. The types that aren't automatic change nothing here and leave it to the
  // parent.
  if (type == BS_AUTOCHECKBOX) setCheck(hwnd, s.check ? BST_UNCHECKED : BST_CHECKED);
  else if (type == BS_AUTO3STATE) setCheck(hwnd, (s.check + 1) % 3);
  else if (type == BS_AUTORADIOBUTTON) checkRadioInGroup(hwnd);
  notifyParent(hwnd, 0 /* BN_CLICKED */);
}

void paintButton(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  // A copy, because the messages sent to the parent below can run code that changes the state in
  // the middle of the drawing.
  ControlState s = stateOf(hwnd);
  const UINT type = buttonType(hwnd);
  // The parent draws an owner-drawn button whole: neither background nor focus rectangle is added
  // here, and the state bits tell it what to show.
  if (type == BS_OWNERDRAW) {
    UINT state = 0;
    if (s.pushed) state |= ODS_SELECTED;
    if (s.focused) state |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
    DRAWITEMSTRUCT draw{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, state, hwnd, dc, r, 0};
    SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&draw));
    EndPaint(hwnd, &ps);
    return;
  }
  FillRect(dc, &r, ctlColor(hwnd, dc, WM_CTLCOLORBTN));
  HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  const std::string text = textOf(hwnd);
  if (isCheck(type) || isRadio(type)) {
    // In a client area 20 high the box is 13 and runs from (20 - 13) / 2 = 3 to (20 + 13) / 2 =
    // 16; one only 10 high shrinks the box to 10.
    const int box = std::min(13, static_cast<int>(r.bottom - r.top));
    RECT mark{r.left, (r.top + r.bottom - box) / 2, r.left + box, (r.top + r.bottom + box) / 2};
    UINT state = isRadio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (s.check == BST_CHECKED) state |= DFCS_CHECKED;
    if (s.pushed) state |= DFCS_PUSHED;
    DrawFrameControl(dc, &mark, DFC_BUTTON, state);
    RECT label{mark.right + 4, r.top, r.right, r.bottom};
    DrawText(dc, text.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  } else if (type == BS_GROUPBOX) {
    RECT frame{r.left, r.top + 6, r.right, r.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    RECT label{r.left + 8, r.top, r.right, r.top + 13};
    DrawText(dc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
  } else {
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (s.pushed ? DFCS_PUSHED : 0));
    if (type == BS_DEFPUSHBUTTON) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawText(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (s.focused) {
    RECT focus = r;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(hwnd, message, wParam, lParam, result)) return result;
  const UINT type = buttonType(hwnd);
  switch (message) {
    case WM_GETDLGCODE:
      // The dialog manager uses these answers to recognise radio buttons and to move the default
      // button, and checkRadioInGroup asks for the radio bit too.
      if (isRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    case BM_GETCHECK: return stateOf(hwnd).check;
    case BM_SETCHECK:
      if (isCheck(type) || isRadio(type)) setCheck(hwnd, static_cast<UINT>(wParam));
      return 0;
    case BM_GETSTATE: {
      const ControlState& s = stateOf(hwnd);
      // One number holds all three: a checked, pushed button with the focus gives 1 + 4 + 8 = 13.
      return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
      stateOf(hwnd).pushed = wParam != 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits, the button's own styles, are replaced: 0x50010003 with a wParam of 1
      // becomes 0x50010001, so visibility and tab stop survive.
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((GetWindowLong(hwnd, GWL_STYLE) & ~0xFFFF) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      if (IsWindowEnabled(hwnd)) clicked(hwnd);
      return 0;
    case BM_SETIMAGE: {
      ControlState& s = stateOf(hwnd);
      HANDLE old = s.image;
      s.image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      // The caller gets the previous handle back and decides its fate; the control deletes neither
      // image.
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(stateOf(hwnd).image);
    case WM_LBUTTONDOWN:
      // With the capture, the release arrives here even when the mouse has left the button, so
      // pushed can be cleared.
      SetCapture(hwnd);
      if (type != BS_GROUPBOX) SetFocus(hwnd);
      stateOf(hwnd).pushed = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDBLCLK:
      // These types report the double click and aren't pushed again, so the release that follows
      // makes no second BN_CLICKED. For the others the second press counts as an ordinary one, so
      // fast clicking toggles an automatic check box each time.
      if (type == BS_OWNERDRAW || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
          (GetWindowLong(hwnd, GWL_STYLE) & 0x4000 /* BS_NOTIFY */))
        notifyParent(hwnd, 5 /* BN_DOUBLECLICKED */);
      else
        return buttonProc(hwnd, WM_LBUTTONDOWN, wParam, lParam);
      return 0;
    case WM_LBUTTONUP: {
      // The flag is read, then cleared, and the capture given up before clicked runs, since the
      // parent's handler may close the dialog or open another. A release outside the button only
      // lets it pop up.
      const bool was = stateOf(hwnd).pushed;
      stateOf(hwnd).pushed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      RECT r;
      GetClientRect(hwnd, &r);
      InvalidateRect(hwnd, nullptr, TRUE);
      if (was && PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) clicked(hwnd);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_SPACE && IsWindowEnabled(hwnd)) clicked(hwnd);
      return 0;
    case WM_SETFOCUS:
      stateOf(hwnd).focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_KILLFOCUS:
      stateOf(hwnd).focused = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      // A button drawn grey must be drawn again when it is enabled or disabled.
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT: paintButton(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// ---- edits ----

void clampSelection(HWND hwnd, ControlState& s) {
  // The stored positions may lie past the end of a text that has become shorter, so they are
  // brought into 0 to n before use.
  const int n = GetWindowTextLength(hwnd);
  s.selStart = std::clamp(s.selStart, 0, n);
  s.selEnd = std::clamp(s.selEnd, 0, n);
}

void replaceSelection(HWND hwnd, const std::string& with, bool notify) {
  ControlState& s = stateOf(hwnd);
  clampSelection(hwnd, s);
  std::string text = textOf(hwnd);
  const int from = std::min(s.selStart, s.selEnd), to = std::max(s.selStart, s.selEnd);
  std::string insert = with;
  // The selected bytes go away, so they count as room: limit 10, text 8 and selection 3 give 10 -
  // (8 - 3) = 5, and an insert of 7 bytes is cut to 5. A limit set below the present length can
  // make room negative, hence the max with 0.
  const int room = s.limit - (static_cast<int>(text.size()) - (to - from));
  if (room < static_cast<int>(insert.size())) {
    insert.resize(static_cast<size_t>(std::max(0, room)));
    if (notify) notifyParent(hwnd, 0x0501 /* EN_MAXTEXT */);
  }
  if (!(GetWindowLong(hwnd, GWL_STYLE) & ES_MULTILINE)) insert.erase(std::remove(insert.begin(), insert.end(), '\n'), insert.end());
  text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), insert);
  // Calls DefWindowProc directly, since editProc's own WM_SETTEXT would reset the selection, clear
  // modified and, in a single-line edit, send EN_CHANGE even when notify is false.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  ControlState& after = stateOf(hwnd);
  after.selStart = after.selEnd = from + static_cast<int>(insert.size());
  after.modified = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notify) {
    notifyParent(hwnd, 0x0400 /* EN_UPDATE */);
    notifyParent(hwnd, 0x0300 /* EN_CHANGE */);
  }
}

// The start of the UTF-8 character before a byte position.
int previousCharacter(const std::string& text, int at) {
  // Bytes of the form 10xxxxxx continue a character and are stepped over: in 61 C3 A9, position 3
  // goes to 2 (A9), then to 1 (C3), which is returned. Position 0 stays 0.
  int p = at - 1;
  while (p > 0 && (static_cast<unsigned char>(text[static_cast<size_t>(p)]) & 0xC0) == 0x80) --p;
  return std::max(p, 0);
}

std::string selectedText(HWND hwnd) {
  ControlState& s = stateOf(hwnd);
  clampSelection(hwnd, s);
  const int from = std::min(s.selStart, s.selEnd), to = std::max(s.selStart, s.selEnd);
  return textOf(hwnd).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// Copies the selection as CF_TEXT; a password edit never gives its text away.
bool copySelection(HWND hwnd) {
  if (GetWindowLong(hwnd, GWL_STYLE) & ES_PASSWORD) return false;
  const std::string text = selectedText(hwnd);
  if (text.empty() || !OpenClipboard(hwnd)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block) {
    memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    // After success the clipboard owns the block and it must not be freed or touched; only a
    // refused block is still ours.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
  return block != nullptr;
}

void pasteText(HWND hwnd) {
  if (GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY) return;
  if (!OpenClipboard(hwnd)) return;
  std::string text;
  if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
    const SIZE_T size = GlobalSize(block);
    if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
      text.assign(p, strnlen(p, size));  // a block without its NUL ends at its size
      GlobalUnlock(block);
    }
  }
  // Closed before the edit changes, because replaceSelection sends notices to the parent, whose
  // handler may want the clipboard itself. The block belongs to the clipboard and isn't freed
  // here.
  CloseClipboard();
  // Line ends of other programs become the edit's own.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  if (!text.empty()) replaceSelection(hwnd, text, true);
}

void paintEdit(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, ctlColor(hwnd, dc, (GetWindowLong(hwnd, GWL_STYLE) & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT));
  ControlState s = stateOf(hwnd);
  HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  std::string text = textOf(hwnd);
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (style & ES_PASSWORD) text.assign(text.size(), '*');
  RECT area = r;
  InflateRect(&area, -2, -1);
  UINT format = DT_NOPREFIX | ((style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
  if (style & ES_CENTER) format |= DT_CENTER;
  else if (style & ES_RIGHT) format |= DT_RIGHT;
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(hwnd, message, wParam, lParam, result)) return result;
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // With both styles Enter comes to the edit as a character; otherwise the dialog takes it for
      // its default button.
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      ControlState& s = stateOf(hwnd);
      s.selStart = s.selEnd = 0;
      s.modified = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!(style & ES_MULTILINE)) notifyParent(hwnd, 0x0300 /* EN_CHANGE */);
      return r;
    }
    case EM_GETSEL: {
      ControlState& s = stateOf(hwnd);
      clampSelection(hwnd, s);
      const int from = std::min(s.selStart, s.selEnd), to = std::max(s.selStart, s.selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(from);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(to);
      // The packed result has 16 bits for each end, so a selection of 10 to 70000 returns 10 and
      // 65535; the pointers give the full values.
      return MAKELRESULT(std::min(from, 0xFFFF), std::min(to, 0xFFFF));
    }
    case EM_SETSEL: {
      ControlState& s = stateOf(hwnd);
      const int n = GetWindowTextLength(hwnd);
      // A pair of 0 and -1 selects the whole text, as to becomes n. A from greater than to is kept
      // in that order, since the readers sort the pair.
      int from = static_cast<int>(static_cast<INT_PTR>(wParam)), to = static_cast<int>(lParam);
      if (from < 0) {
        from = to = std::max(s.selStart, s.selEnd);  // -1 removes the selection
      } else if (to < 0) {
        to = n;
      }
      s.selStart = std::min(from, n);
      s.selEnd = std::min(to, n);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      // Told to the parent as a typed change is.
      replaceSelection(hwnd, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", true);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already there isn't shortened; the limit acts when
      // replaceSelection next inserts.
      stateOf(hwnd).limit = wParam ? static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE)) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: return stateOf(hwnd).limit;
    case EM_GETMODIFY: return stateOf(hwnd).modified;
    case EM_SETMODIFY: stateOf(hwnd).modified = wParam != 0; return 0;
    case EM_SETREADONLY:
      SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case EM_GETLINECOUNT: {
      const std::string text = textOf(hwnd);
      return 1 + std::count(text.begin(), text.end(), '\n');
    }
    case WM_COPY: copySelection(hwnd); return 0;
    case WM_CUT:
      // For a password edit or an empty selection copySelection returns false, and then nothing is
      // removed.
      if (!(style & ES_READONLY) && copySelection(hwnd)) replaceSelection(hwnd, "", true);
      return 0;
    case WM_CLEAR:
      if (!(style & ES_READONLY)) replaceSelection(hwnd, "", true);
      return 0;
    case WM_PASTE: pasteText(hwnd); return 0;
    case WM_CHAR: {
      // These shortcuts come before the read-only test, so copying and selecting all work in a
      // read-only edit; WM_CUT and pasteText test the style themselves.
      if (wParam == 0x03) return editProc(hwnd, WM_COPY, 0, 0);   // Ctrl+C
      if (wParam == 0x18) return editProc(hwnd, WM_CUT, 0, 0);    // Ctrl+X
      if (wParam == 0x16) return editProc(hwnd, WM_PASTE, 0, 0);  // Ctrl+V
      if (wParam == 0x01) return editProc(hwnd, EM_SETSEL, 0, -1);  // Ctrl+A
      if (style & ES_READONLY) return 0;
      const UINT ch = static_cast<UINT>(wParam);
      if (ch == '\b') {
        ControlState& s = stateOf(hwnd);
        clampSelection(hwnd, s);
        // With nothing selected, the character before the caret becomes the selection, with all
        // its bytes, and the common call below deletes it; at position 0 there is none.
        if (s.selStart == s.selEnd) {
          if (s.selStart == 0) return 0;
          s.selStart = previousCharacter(textOf(hwnd), s.selStart);
        }
        replaceSelection(hwnd, "", true);
        return 0;
      }
      if (ch == '\r') {
        if (style & ES_MULTILINE) replaceSelection(hwnd, "\n", true);
        return 0;
      }
      if (ch < 0x20 || ch == 0x7F) return 0;
      if ((style & ES_NUMBER) && (ch < '0' || ch > '9')) {
        MessageBeep(0);
        return 0;
      }
      std::u16string one(1, static_cast<char16_t>(ch));
      // One byte below 0x80, two below 0x800, three from there on: 0xE9 becomes C3 A9 and 0x20AC
      // becomes E2 82 AC.
      std::string utf8;
      if (ch < 0x80) utf8 = std::string(1, static_cast<char>(ch));
      else if (ch < 0x800) utf8 = {static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))};
      else utf8 = {static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
                   static_cast<char>(0x80 | (ch & 0x3F))};
      if (style & ES_UPPERCASE) std::transform(utf8.begin(), utf8.end(), utf8.begin(), ::toupper);
      if (style & ES_LOWERCASE) std::transform(utf8.begin(), utf8.end(), utf8.begin(), ::tolower);
      replaceSelection(hwnd, utf8, true);
      return 0;
    }
    case WM_KEYDOWN: {
      ControlState& s = stateOf(hwnd);
      clampSelection(hwnd, s);
      const std::string text = textOf(hwnd);
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      int caret = s.selEnd;
      switch (wParam) {
        case VK_LEFT: caret = previousCharacter(text, caret); break;
        case VK_RIGHT:
          if (caret < static_cast<int>(text.size())) {
            // Steps off the lead byte, then over the continuation bytes, so the caret doesn't stop
            // inside a character: in front of C3 A9 it goes from 0 to 1 to 2.
            ++caret;
            while (caret < static_cast<int>(text.size()) && (static_cast<unsigned char>(text[static_cast<size_t>(caret)]) & 0xC0) == 0x80) ++caret;
          }
          break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = static_cast<int>(text.size()); break;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          if (s.selStart == s.selEnd) {
            if (s.selEnd >= static_cast<int>(text.size())) return 0;
            editProc(hwnd, WM_KEYDOWN, VK_RIGHT, 0);
            stateOf(hwnd).selStart = s.selStart;
          }
          replaceSelection(hwnd, "", true);
          return 0;
        default: return 0;
      }
      s.selEnd = caret;
      // With Shift the anchor stays and the selection grows or shrinks; without it both ends meet
      // at the caret.
      if (!shift) s.selStart = caret;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      stateOf(hwnd).focused = true;
      notifyParent(hwnd, 0x0100 /* EN_SETFOCUS */);
      return 0;
    case WM_KILLFOCUS:
      stateOf(hwnd).focused = false;
      notifyParent(hwnd, 0x0200 /* EN_KILLFOCUS */);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_PAINT: paintEdit(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// ---- statics ----

void paintStatic(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  const UINT type = static_cast<UINT>(style) & SS_TYPEMASK;
  ControlState s = stateOf(hwnd);
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT draw{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, r, 0};
    SendMessage(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), reinterpret_cast<LPARAM>(&draw));
    EndPaint(hwnd, &ps);
    return;
  }
  // The parent picks the colours and the background brush, as it does for every static.
  HBRUSH brush = ctlColor(hwnd, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &r, brush);
  if (type == SS_ICON && s.image) {
    DrawIcon(dc, 0, 0, static_cast<HICON>(s.image));
  } else if (type == SS_BITMAP && s.image) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s.image);
    BITMAP bm{};
    GetObject(s.image, sizeof bm, &bm);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The image stays with whoever set it: it is selected only for the copy and taken out again
    // before the DC goes.
    SelectObject(mem, old);
    DeleteDC(mem);
  } else if (type == SS_ETCHEDHORZ) {
    DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
  } else if (type <= SS_RIGHT) {
    // SS_LEFT, SS_CENTER and SS_RIGHT are 0, 1 and 2, so the comparison above takes just these
    // three. An icon or bitmap static without an image shows only its background.
    HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const std::string text = textOf(hwnd);
    UINT format = DT_WORDBREAK | (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT);
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    DrawText(dc, text.c_str(), -1, &r, format);
    if (oldFont) SelectObject(dc, oldFont);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (commonMessage(hwnd, message, wParam, lParam, result)) return result;
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the mouse passes to the window beneath, so a label doesn't swallow clicks
    // meant for what lies under it.
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case STM_SETIMAGE:
    case STM_SETICON: {
      ControlState& s = stateOf(hwnd);
      HANDLE old = s.image;
      // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam, where wParam is the
      // image type.
      s.image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(stateOf(hwnd).image);
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) notifyParent(hwnd, 0 /* STN_CLICKED */);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) notifyParent(hwnd, 1 /* STN_DBLCLK */);
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_PAINT: paintStatic(hwnd); return 0;
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void registerOne(LPCSTR name, WNDPROC proc, UINT style, HCURSOR cursor, HBRUSH background, int extra = 0) {
  WNDCLASSA existing;
  // A class already registered under this name is kept and not registered a second time.
  if (GetClassInfo(nullptr, name, &existing)) return;
  WNDCLASSA wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

}  // namespace

void tomelo::gui::RegisterBasicControls() {
  // Later calls return without effect, and a second thread waits until the first has gone through
  // the four classes.
  static std::once_flag once;
  std::call_once(once, [] {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    // DefDlgProc keeps its own data in DLGWINDOWEXTRA bytes of the window, so the class must
    // reserve them. A system colour given as a class brush is its index plus one, which keeps
    // index 0 apart from null.
    registerOne(WC_DIALOG, DefDlgProc, CS_DBLCLKS | CS_SAVEBITS, arrow, reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1),
                DLGWINDOWEXTRA);
    // These three classes have no background brush, as their procedures answer WM_ERASEBKGND
    // themselves and fill the background while painting.
    registerOne("Button", buttonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, arrow, nullptr);
    registerOne("Edit", editProc, CS_DBLCLKS, LoadCursor(nullptr, IDC_IBEAM), nullptr);
    registerOne("Static", staticProc, CS_DBLCLKS, arrow, nullptr);
  });
}
