// The date and time picker drawn by us: a line of fields written by a date or time picture, chosen with the
// mouse or Left and Right, stepped with Up and Down or its up-down control, typed with digits.
#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Gui/UpDownDateTime.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Gui/Dialog.h"
#include "Platform/Gui/GuiCore.h"
#include "Platform/Win32/Time.h"

namespace {

// Shows a date or time as a row of fields and lets the user change one field at a time. The
// picture, from DTM_SETFORMAT or the locale, is cut into parts by partsOf, and layout gives each
// part its place from the text it shows for the current time. Keys, clicks and the up-down pick a
// field or edit the time; edits end in changed, which settles the time, measures again, repaints
// and notifies the parent. Painting and hit testing rely on the places layout stored, so it must
// run after a change of time, font or picture. The state is one Picker per window, kept in the
// window's extra bytes.
constexpr int kInset = 2;
constexpr int kUpDownId = 1;

// Every kind but kLiteral is a field that can be chosen; kWeekDay can be stepped but not typed.
enum Kind { kLiteral, kDay, kWeekDay, kMonth, kYear, kHour12, kHour24, kMinute, kSecond, kMarker };

// One run of the picture: a literal text or a field with its letters ("dddd", "HH"...).
struct Part {
  Kind kind = kLiteral;
  std::string letters;  // a field's letters, a literal's text
  // Client x positions set by layout; right is exclusive and equals the next part's left.
  int left = 0, right = 0;
};

// selected is -1 or the index of a part that is not a literal; whatever replaces parts must set it
// anew, as applyFormat does.
struct Picker {
  SYSTEMTIME time{};
  std::string format;  // the picture given with DTM_SETFORMAT; empty: the style's own
  std::vector<Part> parts;
  int selected = -1;   // index into parts of the chosen field
  std::string typed;   // the digits typed into the chosen field so far
  // Null stands for the default GUI font; the font given with WM_SETFONT stays the caller's and is
  // not deleted here.
  HFONT font = nullptr;
  // A child window made only with DTS_UPDOWN, else null.
  HWND updown = nullptr;
};

Picker* stateOf(HWND hwnd) { return reinterpret_cast<Picker*>(GetWindowLongPtr(hwnd, 0)); }
DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// month must be at least 1, since 0 would index before the table.
int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[(month - 1) % 12];
}
// Sunday 0 .. Saturday 6.
int weekDay(int year, int month, int day) {
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 1 January 2024 the sum is 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 =
  // 1, a Monday.
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// The month is tested before daysIn uses it, so the order of the conditions matters. Day of week
// and milliseconds are not looked at, because settle overwrites them.
bool validTime(const SYSTEMTIME& t) {
  return t.wYear >= 1601 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= daysIn(t.wYear, t.wMonth) && t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59;
}

void settle(SYSTEMTIME& t) {
  // A step of month or year can leave a day the new month lacks: 31 January stepped to February
  // becomes the 29th in 2024 and the 28th in 2023. The old day is not remembered for the next
  // step.
  t.wDay = static_cast<WORD>(std::min<int>(t.wDay, daysIn(t.wYear, t.wMonth)));
  t.wDayOfWeek = static_cast<WORD>(weekDay(t.wYear, t.wMonth, t.wDay));
  t.wMilliseconds = 0;
}

std::string localePicture(LCTYPE type) {
  // Starts empty, so a failed query gives an empty picture and a picker without parts.
  char text[80] = "";
  GetLocaleInfo(LOCALE_USER_DEFAULT, type, text, sizeof text);
  return text;
}

std::string pictureOf(HWND hwnd, const Picker& s) {
  if (!s.format.empty()) return s.format;
  const DWORD style = styleOf(hwnd);
  // The whole mask is compared because DTS_TIMEFORMAT includes the DTS_UPDOWN bit; a plain test
  // for nonzero would show a date picker with an up-down as a time.
  if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) return localePicture(LOCALE_STIMEFORMAT);
  return localePicture((style & DTS_LONGDATEFORMAT) ? LOCALE_SLONGDATE : LOCALE_SSHORTDATE);
}

// Case matters (M is the month, m the minute), and the run's length decides only for d: "dd" is
// the day's number, "ddd" the weekday.
Kind kindOf(char letter, size_t run) {
  switch (letter) {
    case 'd': return run >= 3 ? kWeekDay : kDay;
    case 'M': return kMonth;
    case 'y': return kYear;
    case 'h': return kHour12;
    case 'H': return kHour24;
    case 'm': return kMinute;
    case 's': return kSecond;
    case 't': return kMarker;
    default: return kLiteral;
  }
}

// The picture's runs, in the letters of GetDateFormat and GetTimeFormat; text in single quotes stands as it is.
std::vector<Part> partsOf(const std::string& picture) {
  std::vector<Part> parts;
  auto literal = [&](const std::string& text) {
    if (text.empty()) return;
    if (parts.empty() || parts.back().kind != kLiteral) parts.push_back(Part{});
    parts.back().letters += text;
  };
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      // Without a closing quote the rest of the picture is literal.
      const size_t end = picture.find('\'', i + 1);
      literal(picture.substr(i + 1, (end == std::string::npos ? picture.size() : end) - i - 1));
      i = end == std::string::npos ? picture.size() : end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    const Kind kind = kindOf(c, run);
    if (kind == kLiteral) literal(picture.substr(i, run));
    else parts.push_back(Part{kind, picture.substr(i, run)});
    i += run;
  }
  return parts;
}

std::string fieldText(const Part& part, const SYSTEMTIME& t) {
  // The field's own letters serve as a complete picture, so the text comes out in the user's
  // locale. A failed call leaves it empty.
  char text[64] = "";
  if (part.kind == kDay || part.kind == kWeekDay || part.kind == kMonth || part.kind == kYear)
    GetDateFormat(LOCALE_USER_DEFAULT, 0, &t, part.letters.c_str(), text, sizeof text);
  else
    GetTimeFormat(LOCALE_USER_DEFAULT, 0, &t, part.letters.c_str(), text, sizeof text);
  return text;
}

std::string partText(const Part& part, const SYSTEMTIME& t) { return part.kind == kLiteral ? part.letters : fieldText(part, t); }

int textWidth(HDC dc, const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

HFONT fontOf(const Picker& s) { return s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The parts' places on the line, measured with the control's font.
void layout(HWND hwnd, Picker& s) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, fontOf(s));
  int x = kInset;
  for (Part& part : s.parts) {
    part.left = x;
    x += textWidth(dc, partText(part, s.time));
    part.right = x;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
}

// With -1, a picture of literals only, keys, digits and clicks find nothing to act on.
int firstField(const Picker& s) {
  for (size_t i = 0; i < s.parts.size(); ++i)
    if (s.parts[i].kind != kLiteral) return static_cast<int>(i);
  return -1;
}

// New parts make the old index and the digits typed so far meaningless, so both start over.
void applyFormat(HWND hwnd, Picker& s) {
  s.parts = partsOf(pictureOf(hwnd, s));
  s.selected = firstField(s);
  s.typed.clear();
  layout(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The way out for edits by the user. The time is settled first so that the screen and the
// notification agree, and the parent is told last, when the state is complete and it may send
// messages back.
void changed(HWND hwnd, Picker& s) {
  settle(s.time);
  layout(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  NMDATETIMECHANGE note{};
  note.dwFlags = GDT_VALID;
  note.st = s.time;
  tomelo::gui::sendNotify(hwnd, DTN_DATETIMECHANGE, &note.nmhdr);
}

int wrap(int value, int low, int high) {
  const int span = high - low + 1;
  // The span is added because % keeps the sign of a negative value. With 1 to 12, 0 gives (-1 +
  // 12) % 12 = 11 and so 12, while 13 gives 1.
  return low + ((value - low) % span + span) % span;
}

// A whole day later or earlier, across months and years.
void addDays(SYSTEMTIME& t, int days) {
  // Works on copies, so a result outside 1601 to 9999 leaves t as it was.
  int day = t.wDay + days, month = t.wMonth, year = t.wYear;
  while (day < 1) {
    // Going back, the length added is that of the month entered: 1 March 2024 less a day is day 0,
    // then 0 + 29 in February.
    if (--month < 1) month = 12, --year;
    day += daysIn(year, month);
  }
  while (day > daysIn(year, month)) {
    day -= daysIn(year, month);
    if (++month > 12) month = 1, ++year;
  }
  if (year < 1601 || year > 9999) return;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
}

// The chosen field one step up (+1) or down (-1), going round inside the field; the year stops at its ends.
void stepField(HWND hwnd, Picker& s, int delta) {
  if (s.selected < 0) return;
  SYSTEMTIME& t = s.time;
  switch (s.parts[static_cast<size_t>(s.selected)].kind) {
    // Stays inside the month: the 31st of January steps up to the 1st of January. Only the weekday
    // field carries over into other months.
    case kDay: t.wDay = static_cast<WORD>(wrap(t.wDay + delta, 1, daysIn(t.wYear, t.wMonth))); break;
    case kWeekDay: addDays(t, delta); break;
    case kMonth: t.wMonth = static_cast<WORD>(wrap(t.wMonth + delta, 1, 12)); break;
    case kYear: t.wYear = static_cast<WORD>(std::clamp(t.wYear + delta, 1601, 9999)); break;
    // The half of the day is kept: 11 steps up to 0 and 23 to 12.
    case kHour12: t.wHour = static_cast<WORD>(wrap(t.wHour % 12 + delta, 0, 11) + (t.wHour >= 12 ? 12 : 0)); break;
    case kHour24: t.wHour = static_cast<WORD>(wrap(t.wHour + delta, 0, 23)); break;
    case kMinute: t.wMinute = static_cast<WORD>(wrap(t.wMinute + delta, 0, 59)); break;
    case kSecond: t.wSecond = static_cast<WORD>(wrap(t.wSecond + delta, 0, 59)); break;
    // Up and down do the same, as there are only two halves: 9 becomes 21, then 9 again.
    case kMarker: t.wHour = static_cast<WORD>((t.wHour + 12) % 24); break;
    case kLiteral: return;
  }
  s.typed.clear();
  changed(hwnd, s);
}

void selectField(HWND hwnd, Picker& s, int index) {
  // Also turns away the -1 that partAt returns when there is no field.
  if (index < 0 || index >= static_cast<int>(s.parts.size()) || s.parts[static_cast<size_t>(index)].kind == kLiteral) return;
  s.selected = index;
  s.typed.clear();
  InvalidateRect(hwnd, nullptr, TRUE);
}

void moveSelection(HWND hwnd, Picker& s, int direction) {
  // Skips literals and does not go round: past the first or last field the choice stays.
  for (int i = s.selected + direction; i >= 0 && i < static_cast<int>(s.parts.size()); i += direction)
    if (s.parts[static_cast<size_t>(i)].kind != kLiteral) return selectField(hwnd, s, i);
}

// A number typed into the chosen field, digit by digit; a digit that would make it invalid starts it again.
bool takeNumber(const Part& part, int value, int digits, SYSTEMTIME& t) {
  switch (part.kind) {
    case kDay:
      // After a 3, a 9 would make 39, so the 9 starts a new number. A leading 0 is refused and
      // ignored, and "05" still ends as 5.
      if (value < 1 || value > daysIn(t.wYear, t.wMonth)) return false;
      t.wDay = static_cast<WORD>(value);
      return true;
    case kMonth:
      if (value < 1 || value > 12) return false;
      t.wMonth = static_cast<WORD>(value);
      return true;
    case kYear: {
      const bool shortYear = part.letters.size() <= 2;
      // Two digits up to 29 mean 2000 to 2029, and 30 to 99 mean 1930 to 1999. The first digit of
      // a short year falls to the next line and only waits.
      if (shortYear && digits == 2) value += value < 30 ? 2000 : 1900;
      else if (digits < 4) return true;  // a long year takes effect with its fourth digit
      if (value < 1601 || value > 9999) return false;
      t.wYear = static_cast<WORD>(value);
      return true;
    }
    case kHour12:
      // A first 0 is accepted without effect so that "09" can be typed.
      if (value < 1 || value > 12) return value == 0 && digits == 1;
      // 12 counts as 0 within its half: typed at 15:00 it gives hour 12, typed at 9:00 hour 0.
      t.wHour = static_cast<WORD>(value % 12 + (t.wHour >= 12 ? 12 : 0));
      return true;
    case kHour24:
      if (value > 23) return false;
      t.wHour = static_cast<WORD>(value);
      return true;
    case kMinute:
    case kSecond:
      if (value > 59) return false;
      (part.kind == kMinute ? t.wMinute : t.wSecond) = static_cast<WORD>(value);
      return true;
    default: return false;
  }
}

void typeCharacter(HWND hwnd, Picker& s, char c) {
  if (s.selected < 0) return;
  const Part& part = s.parts[static_cast<size_t>(s.selected)];
  if (part.kind == kMarker) {
    // Clearing this bit makes an ASCII letter upper case. A and P work whatever marker texts the
    // locale shows, and P at hour 21 leaves it at 21.
    const char upper = static_cast<char>(c & ~0x20);
    if (upper != 'A' && upper != 'P') return;
    s.time.wHour = static_cast<WORD>(s.time.wHour % 12 + (upper == 'P' ? 12 : 0));
    return changed(hwnd, s);
  }
  if (c < '0' || c > '9' || part.kind == kWeekDay) return;
  const size_t most = part.kind == kYear && part.letters.size() > 2 ? 4 : 2;
  SYSTEMTIME t = s.time;
  // s.typed is emptied once the field is full, so this is at most four digits and std::stoi cannot
  // overflow.
  std::string typed = s.typed + c;
  if (!takeNumber(part, std::stoi(typed), static_cast<int>(typed.size()), t)) {
    typed = std::string(1, c);
    t = s.time;
    if (!takeNumber(part, c - '0', 1, t)) return;
  }
  // After the last digit the field stays chosen, and the next digit begins a new number.
  s.typed = typed.size() >= most ? std::string() : typed;
  s.time = t;
  changed(hwnd, s);
}

// A click on a literal goes to the field before it, one left of every field to the first, one
// right of them all to the last. With fields at 2-14 and 18-30, x = 16 gives the first.
int partAt(const Picker& s, int x) {
  int best = -1;
  for (size_t i = 0; i < s.parts.size(); ++i) {
    if (s.parts[i].kind == kLiteral) continue;
    if (best < 0 || x >= s.parts[i].left) best = static_cast<int>(i);
    if (x < s.parts[i].right) break;
  }
  return best;
}

void placeUpDown(HWND hwnd, Picker& s) {
  if (!s.updown) return;
  RECT r;
  GetClientRect(hwnd, &r);
  // At most 16 pixels and never over a third of the width: 90 pixels give 16, 30 give 10.
  const int width = std::min(16, std::max(0, static_cast<int>(r.right - r.left) / 3));
  SetWindowPos(s.updown, nullptr, r.right - width, r.top, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void paintPicker(HWND hwnd, Picker& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  const bool enabled = IsWindowEnabled(hwnd);
  FillRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE));
  HGDIOBJ old = SelectObject(dc, fontOf(s));
  SetBkMode(dc, TRANSPARENT);
  const bool focused = GetFocus() == hwnd;
  for (size_t i = 0; i < s.parts.size(); ++i) {
    const Part& part = s.parts[i];
    const std::string text = partText(part, s.time);
    RECT box{part.left, r.top, part.right, r.bottom};
    // Depends on the focus and the enabled state, which is why WM_SETFOCUS, WM_KILLFOCUS and
    // WM_ENABLE repaint.
    const bool chosen = enabled && focused && static_cast<int>(i) == s.selected;
    if (chosen) FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : chosen ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX keeps an ampersand in a literal from turning into an underline.
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK tomelo::gui::DateTimePickProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE comes back with a new state and goes on to DefWindowProc below; at WM_NCDESTROY
  // the state is already deleted and null.
  Picker* ps = tomelo::gui::controlState<Picker>(hwnd, message);
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Picker& s = *ps;
  switch (message) {
    case WM_CREATE:
      GetLocalTime(&s.time);
      settle(s.time);
      if (styleOf(hwnd) & DTS_UPDOWN) {
        // WS_DISABLED is copied so that a picker made disabled does not get a live up-down.
        s.updown = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE | (styleOf(hwnd) & WS_DISABLED), 0, 0, 0, 0,
                                  hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kUpDownId)), nullptr, nullptr);
        // A range that rises, so that its up arrow asks for a step up.
        SendMessage(s.updown, UDM_SETRANGE32, 0, 100);
        placeUpDown(hwnd, s);
      }
      applyFormat(hwnd, s);
      return 0;
    case DTM_GETSYSTEMTIME:
      if (!lParam) return GDT_ERROR;
      *reinterpret_cast<SYSTEMTIME*>(lParam) = s.time;
      return GDT_VALID;
    case DTM_SETSYSTEMTIME: {
      const auto* given = reinterpret_cast<const SYSTEMTIME*>(lParam);
      // Only a full valid time is taken; a request for no date is refused and the current time
      // stays.
      if (wParam != GDT_VALID || !given || !validTime(*given)) return FALSE;
      s.time = *given;
      settle(s.time);
      s.typed.clear();
      // Repeats the steps of changed without its notification, which is kept for the user's edits.
      layout(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case DTM_SETFORMAT:
      // Null or an empty text brings back the style's own picture.
      s.format = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      applyFormat(hwnd, s);
      return TRUE;
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      layout(hwnd, s);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
    // Asks a dialog to leave arrows and characters to the picker instead of using them to move
    // between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT: moveSelection(hwnd, s, -1); break;
        case VK_RIGHT: moveSelection(hwnd, s, 1); break;
        case VK_UP: stepField(hwnd, s, 1); break;
        case VK_DOWN: stepField(hwnd, s, -1); break;
        default: break;
      }
      return 0;
    case WM_CHAR: typeCharacter(hwnd, s, static_cast<char>(wParam)); return 0;
    case WM_LBUTTONDOWN:
      // Comes before the choice, so the repaint shows the clicked field highlighted.
      SetFocus(hwnd);
      selectField(hwnd, s, partAt(s, GET_X_LPARAM(lParam)));
      return 0;
    case WM_NOTIFY: {
      // The up-down steps the chosen field and keeps no position of its own.
      const auto* note = reinterpret_cast<const NMHDR*>(lParam);
      if (!note || note->hwndFrom != s.updown || note->code != UDN_DELTAPOS) return 0;
      SetFocus(hwnd);
      // Only the sign counts, so a larger delta still moves the field by one.
      stepField(hwnd, s, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta > 0 ? 1 : -1);
      return 1;
    }
    case WM_VSCROLL: return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Ends a number in progress; digits already taken into the time stay.
      s.typed.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
      if (s.updown) EnableWindow(s.updown, static_cast<BOOL>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // The fields start from the left inset, so a new size moves only the up-down.
    case WM_SIZE: placeUpDown(hwnd, s); return 0;
    case WM_PAINT: paintPicker(hwnd, s); return 0;
    // paintPicker fills the whole client area, and erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

namespace tomelo::gui {

// Gives one line per part, such as "dd '05' 2-14 chosen" or "'.' 14-18", then the up-down's place
// and description. A dead window gives an empty text; a live one must be a picker, as its extra
// bytes are read as a Picker.
std::string DescribeDateTimePick(HWND picker) {
  Picker* s = IsWindow(picker) ? stateOf(picker) : nullptr;
  if (!s) return "";
  std::string out;
  for (size_t i = 0; i < s->parts.size(); ++i) {
    const Part& part = s->parts[i];
    out += (part.kind == kLiteral ? "'" : part.letters + " '") + partText(part, s->time) + "' " +
           std::to_string(part.left) + "-" + std::to_string(part.right);
    if (static_cast<int>(i) == s->selected) out += " chosen";
    out += "\n";
  }
  if (s->updown) {
    RECT r;
    GetWindowRect(s->updown, &r);
    POINT corner{r.left, r.top};
    // Only the corner needs converting to client coordinates; the size is the same in both.
    ScreenToClient(picker, &corner);
    out += "up-down " + std::to_string(corner.x) + "," + std::to_string(corner.y) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "\n" + DescribeUpDown(s->updown);
  }
  return out;
}

}  // namespace tomelo::gui
