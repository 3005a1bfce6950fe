// Dialogs: templates read into windows in dialog units, the dialog procedure's defaults, modal loops and keyboard navigation.
#include "Platform/Gui/Dialog.h"

#include <cstring>
#include <strings.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/Gdi.h"
#include "Platform/Win32/HeadlessUi.h"
#include "Platform/Win32/Resources.h"
#include "Platform/Win32/Text.h"

namespace {

// The record kept for one dialog window, keyed by its handle. CreateDialogIndirectParam adds it
// once the window exists, DefDlgProc reads it for each message, and WM_NCDESTROY erases it.
struct DialogState {
  DLGPROC proc = nullptr;
  LRESULT msgResult = 0;
  int defId = IDOK;
  // Set by EndDialog. The window itself stays alive, and the modal loops poll this through
  // ended().
  bool ended = false;
  INT_PTR result = 0;
  // Owned by the record once it is stored, and deleted while WM_NCDESTROY is handled. Null when
  // the template names no font.
  HFONT font = nullptr;
  int unitX = 6;   // pixels per 4 horizontal dialog units
  int unitY = 13;  // pixels per 8 vertical dialog units
  HWND focus = nullptr;  // the control that had the focus when the dialog last lost the activation
};

// Guards the map's structure, so it is held for a lookup, an insertion or an erasure, and released
// before any message is sent. It is not recursive: a handler that calls stateOf while its sender
// holds it would deadlock.
std::mutex gMutex;
std::map<HWND, DialogState>& states() {
  // Never destroyed, as the window core: a thread may end its dialogs while the program exits.
  static auto* s = new std::map<HWND, DialogState>;
  return *s;
}
// The pointer outlives the lock. Insertions do not move a map's nodes, so it stays valid until
// WM_NCDESTROY erases the entry; look it up again after calling anything that may destroy the
// dialog.
DialogState* stateOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = states().find(hwnd);
  return it == states().end() ? nullptr : &it->second;
}
tomelo::gui::DialogDriver& driver() {
  static tomelo::gui::DialogDriver d;
  return d;
}

// ---- templates ----

struct Reader {
  const BYTE* base;
  const BYTE* p;
  const BYTE* end;
  // Sticky: once a read would pass the end it stays false, which stops the loops over strings and
  // items and makes parse fail.
  bool ok = true;
  template <class T>
  T get() {
    T v{};
    if (p + sizeof(T) > end) {
      ok = false;
      return v;
    }
    // Copied byte by byte because template fields are packed on 2-byte boundaries, so a DWORD may
    // lie at an address not fit for a direct read.
    memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  std::string text() {
    std::u16string s;
    for (char16_t c; ok && (c = get<char16_t>()) != 0;) s += c;
    return tomelo::Utf16ToUtf8(s);
  }
  // A name or an ordinal: "" for none, "#n" for ordinals is left to the caller through `ordinal`.
  std::string nameOrOrdinal(WORD& ordinal) {
    ordinal = 0;
    const char16_t first = get<char16_t>();
    if (first == 0) return {};
    // 0xFFFF announces an ordinal in the next word; any other nonzero value is already the first
    // character of a name.
    if (first == 0xFFFF) {
      ordinal = get<WORD>();
      return {};
    }
    // Puts back the two bytes of that first character, so that text() reads the whole name.
    p -= 2;
    return text();
  }
  // Alignment counts from the template's start, not from the memory address: offset 26 moves to
  // 28, and 28 stays.
  void align4() {
    while ((p - base) % 4) ++p;
  }
};

// One control as the template gives it, with position and size still in dialog units relative to
// the dialog's client area.
struct ItemTemplate {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::string className;
  std::string title;
  WORD titleOrdinal = 0;
};

struct DialogTemplate {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, className, title, face;
  WORD menuOrdinal = 0;
  WORD pointSize = 8;
  WORD weight = FW_NORMAL;
  BYTE italic = 0;
  std::vector<ItemTemplate> items;
};

// The predefined class ordinals of dialog templates. An unknown one gives an empty class name.
std::string classForOrdinal(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return {};
  }
}

// Reads both template layouts into one structure. The reading order is the binary format, so no
// get() can be moved or dropped, even where its value is ignored. On failure t may be partly
// filled and must not be used.
bool parse(const void* data, DialogTemplate& t) {
  if (!data) return false;
  Reader r{static_cast<const BYTE*>(data), static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + (1 << 20)};
  const WORD version = r.get<WORD>();
  const WORD signature = r.get<WORD>();
  // An extended template opens with the words 1 and 0xFFFF. In the classic layout the same four
  // bytes are the style.
  const bool extended = version == 1 && signature == 0xFFFF;
  WORD count = 0;
  if (extended) {
    r.get<DWORD>();  // help id
    t.exStyle = r.get<DWORD>();
    t.style = r.get<DWORD>();
  } else {
    // The classic layout has no header, so the two words just read are taken again as the style.
    // Note that it stores style before extended style, the reverse of the extended one.
    r.p = r.base;
    t.style = r.get<DWORD>();
    t.exStyle = r.get<DWORD>();
  }
  count = r.get<WORD>();
  t.x = r.get<short>();
  t.y = r.get<short>();
  t.cx = r.get<short>();
  t.cy = r.get<short>();
  t.menu = r.nameOrOrdinal(t.menuOrdinal);
  WORD classOrdinal;
  t.className = r.nameOrOrdinal(classOrdinal);
  t.title = r.text();
  // The font fields exist only when this bit is set; without it the next bytes already belong to
  // the first control.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.get<WORD>();
    if (extended) {
      t.weight = r.get<WORD>();
      t.italic = r.get<BYTE>();
      r.get<BYTE>();  // character set
    }
    t.face = r.text();
  }
  for (WORD i = 0; i < count && r.ok; ++i) {
    // Items start on a 4-byte boundary, while the strings and words before them may end on a
    // 2-byte one.
    r.align4();
    ItemTemplate item;
    if (extended) {
      r.get<DWORD>();  // help id
      item.exStyle = r.get<DWORD>();
      item.style = r.get<DWORD>();
    } else {
      item.style = r.get<DWORD>();
      item.exStyle = r.get<DWORD>();
    }
    item.x = r.get<short>();
    item.y = r.get<short>();
    item.cx = r.get<short>();
    item.cy = r.get<short>();
    // The id is 32 bits wide in an extended template and 16 in a classic one; reading the wrong
    // width would shift all that follows.
    item.id = extended ? r.get<DWORD>() : r.get<WORD>();
    WORD ordinal;
    item.className = r.nameOrOrdinal(ordinal);
    if (ordinal) item.className = classForOrdinal(ordinal);
    item.title = r.nameOrOrdinal(item.titleOrdinal);
    // Length in bytes of the control's creation data, which is skipped and not passed on to the
    // control.
    const WORD extra = r.get<WORD>();
    r.p += extra;
    t.items.push_back(item);
  }
  return r.ok;
}

// A missing resource gives null, which parse refuses: CreateDialogParam then returns null and
// DialogBoxParam returns -1.
const void* findTemplate(HINSTANCE instance, LPCSTR name) {
  HRSRC res = FindResource(instance, name, RT_DIALOG);
  return res ? LockResource(LoadResource(instance, res)) : nullptr;
}

// Scales the edges and not the size, so that neighbours still meet after rounding. With unitX 6, x
// 5 and cx 5 give 7 to 15, and a control at x 10 starts at 15; scaling the width alone would give
// 7 pixels and leave a gap.
RECT toPixels(const DialogState& s, int x, int y, int cx, int cy) {
  return RECT{x * s.unitX / 4, y * s.unitY / 8, (x + cx) * s.unitX / 4, (y + cy) * s.unitY / 8};
}

bool headlessRun() { return tomelo::headless::IsHeadless(); }

// Looks at direct children only, in sibling order. The list is built anew for each call, so
// controls hidden or disabled meanwhile drop out.
std::vector<HWND> tabStops(HWND dialog) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLong(c, GWL_STYLE);
    if ((style & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c)) out.push_back(c);
  }
  return out;
}

// Climbs from a window nested inside a control to the control that is the dialog's own child.
// Gives null when hwnd is null or not inside the dialog.
HWND directChildOf(HWND dialog, HWND hwnd) {
  while (hwnd && GetParent(hwnd) != dialog) hwnd = GetParent(hwnd);
  return hwnd;
}

// The dialog's keyboard goes to a control: a field it comes to has its text selected, so typing replaces it.
void focusControl(HWND control) {
  SetFocus(control);
  if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
}

// Tells the dialog that a button was clicked without touching the button, so it also works for an
// id that has no control; lParam is then null.
void clickButton(HWND dialog, int id) {
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, 0 /* BN_CLICKED */), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace

// Horizontal unit in the low word, vertical in the high one: the same 6 by 13 a DialogState starts
// with.
LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }

// Builds the window hidden, stores its record, adds the controls, sends WM_INITDIALOG and only
// then shows it if the template asks for that. Returns null if the template is bad, a window
// cannot be made, or the dialog is destroyed on the way.
HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!parse(dialogTemplate, t)) return nullptr;
  tomelo::gui::RegisterCommonControls();
  DialogState s;
  s.proc = proc;
  // Dialog units follow the template's font size: 8 points give 6 by 13 pixels per 4 by 8 units.
  if (t.pointSize && t.pointSize != 8) {
    // Integer division rounds down: 10 points give 7 by 16.
    s.unitX = 6 * t.pointSize / 8;
    s.unitY = 13 * t.pointSize / 8;
  }
  if (t.style & DS_SETFONT) {
    // A negative height asks for the character height without internal leading. Adding 36, half of
    // 72, rounds to the nearest pixel at 96 dots per inch: 8 points give 804 / 72 = 11, and 11
    // points give 1092 / 72 = 15.
    s.font = CreateFont(-(t.pointSize * 96 + 36) / 72, 0, 0, 0, t.weight, t.italic, 0, 0, 0, 0, 0, 0, 0,
                        t.face.empty() ? nullptr : t.face.c_str());
  }
  RECT client = toPixels(s, t.x, t.y, t.cx, t.cy);
  RECT frame = {0, 0, client.right - client.left, client.bottom - client.top};
  // The DS_ bits speak to this function and not to the window, so they are taken out here. Later
  // tests for them must use t.style, since style no longer has them.
  const DWORD style = t.style & ~(DS_SETFONT | DS_MODALFRAME | DS_CENTER | DS_CONTROL | DS_FIXEDSYS | DS_3DLOOK |
                                  DS_SETFOREGROUND | DS_NOFAILCREATE | DS_CONTEXTHELP | DS_ABSALIGN | DS_SYSMODAL |
                                  DS_LOCALEDIT | DS_NOIDLEMSG | DS_CENTERMOUSE);
  const DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0) |
                        ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  // The template measures the client area; this grows the rectangle by the borders and caption to
  // get the window's size.
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  POINT origin{client.left, client.top};
  // A top-level dialog's position is relative to its owner's client area, and window creation
  // wants screen coordinates. A child keeps its parent's coordinates.
  if (owner && !(style & WS_CHILD) && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, &origin);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centres over the owner's window, or over the screen without an owner: a 300 pixel wide dialog
  // on a 1024 pixel screen starts at (0 + 1024 - 300) / 2 = 362.
  if ((t.style & DS_CENTER) && !(style & WS_CHILD)) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &area);
    origin = {(area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2};
  }
  HMENU menu = nullptr;
  if (!(style & WS_CHILD) && (t.menuOrdinal || !t.menu.empty()))
    menu = nullptr;  // dialog menus are not used by the program's dialogs
  const std::string cls = t.className.empty() ? WC_DIALOG : t.className;
  // Visibility is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run.
  HWND dialog = CreateWindowEx(exStyle, cls.c_str(), t.title.c_str(), style & ~WS_VISIBLE, origin.x, origin.y, width,
                               height, owner, menu, instance, reinterpret_cast<LPVOID>(param));
  if (!dialog) {
    // No record owns the font yet, so it must be released here.
    if (s.font) DeleteObject(s.font);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // From here the dialog procedure receives messages; those sent during CreateWindowEx found no
    // record and went to the defaults. The font now belongs to the record, and s is only a copy
    // for the rest of this function.
    states()[dialog] = s;
  }
  // Controls in template order: that is their Z order and the order Tab walks.
  for (const ItemTemplate& item : t.items) {
    RECT r = toPixels(s, item.x, item.y, item.cx, item.cy);
    std::string title = item.title;
    // An ordinal title, such as a picture's resource number, is passed on as text: 101 becomes
    // "#101".
    if (item.titleOrdinal) title = "#" + std::to_string(item.titleOrdinal);
    HWND control = CreateWindowEx(item.exStyle, item.className.c_str(), title.c_str(), item.style | WS_CHILD, r.left,
                                  r.top, r.right - r.left, r.bottom - r.top, dialog,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
    if (!control) {
      if (t.style & DS_NOFAILCREATE) continue;
      // Destroying the dialog also takes its controls, its record and its font through
      // WM_NCDESTROY, so nothing is freed here.
      DestroyWindow(dialog);
      return nullptr;
    }
    if (s.font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
    // The class is checked too, because other classes give these low style bits other meanings. If
    // several buttons claim to be the default, the last one wins; with none it stays IDOK.
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.className == "Button") {
      std::lock_guard<std::mutex> lock(gMutex);
      states()[dialog].defId = static_cast<int>(item.id);
    }
  }
  const std::vector<HWND> stops = tabStops(dialog);
  HWND first = stops.empty() ? nullptr : stops.front();
  if (s.font) SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
  if (!IsWindow(dialog)) return nullptr;
  if (SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first && IsWindow(first))
    SetFocus(first);
  // The dialog procedure may have destroyed the dialog during WM_INITDIALOG, and a dead handle
  // must not be returned.
  if (!IsWindow(dialog)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return CreateDialogIndirectParam(instance, findTemplate(instance, name), owner, proc, param);
}

// Only notes the result; DialogBoxIndirectParam reads it and destroys the window once its loop has
// ended. Returns FALSE for a window without a record.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* s = stateOf(dialog);
  if (!s) return FALSE;
  s->ended = true;
  s->result = result;
  // An empty message wakes a loop waiting in GetMessage, which would otherwise not see the flag
  // until some other message came.
  PostMessage(dialog, WM_NULL, 0, 0);
  return TRUE;
}

namespace {
// A dialog whose record or window is gone counts as ended too, so a loop cannot wait on a
// destroyed dialog.
bool ended(HWND dialog) {
  DialogState* s = stateOf(dialog);
  return !s || s->ended || !IsWindow(dialog);
}

// Handles what is queued and returns as soon as the queue is empty, unlike the loop in runModal,
// which waits.
void pump(HWND dialog) {
  MSG msg;
  while (!ended(dialog) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT is taken out of the queue by reading it, so it is posted again for the loop
      // further out.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!CallMsgFilter(&msg, MSGF_DIALOGBOX) && !IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

bool isPasswordEdit(HWND control) {
  char name[16] = "";
  GetClassName(control, name, sizeof name);
  return strcasecmp(name, "Edit") == 0 && (GetWindowLong(control, GWL_STYLE) & ES_PASSWORD);
}

// Runs a modal dialog without a user, in steps of rising force: the installed driver, the recorded
// answer, Cancel, and at last EndDialog. The queue is pumped between them because a step may end
// the dialog through posted messages.
void runHeadless(HWND dialog) {
  pump(dialog);
  if (!ended(dialog) && driver()) driver()(dialog);
  pump(dialog);
  if (ended(dialog)) return;
  char title[256] = "";
  GetWindowText(dialog, title, sizeof title);
  // The high word of the reply carries DC_HASDEFID, so only the low word is the id.
  const int defId = static_cast<int>(LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0)));
  tomelo::headless::ModalRecord record;
  record.kind = "Dialog";
  record.caption = title;
  // What the user would read: the texts of the visible controls, one a line.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[1024] = "";
    if (!IsWindowVisible(child)) continue;
    // A password edit is never written down, not even into a test's record.
    if (isPasswordEdit(child) || GetWindowText(child, text, sizeof text) <= 0) continue;
    if (!record.text.empty()) record.text += "\n";
    record.text += text;
  }
  // Cancel is the second button of MB_OKCANCEL, so the default is marked there when the dialog's
  // own default is Cancel.
  record.style = MB_OKCANCEL | (defId == IDCANCEL ? MB_DEFBUTTON2 : 0);
  const int answer = tomelo::headless::Answer(record);
  clickButton(dialog, answer);
  pump(dialog);
  // A dialog that refuses its answer (a failed validation) is cancelled: a run without a user never waits.
  if (!ended(dialog)) clickButton(dialog, IDCANCEL);
  pump(dialog);
  if (!ended(dialog)) EndDialog(dialog, IDCANCEL);
}

void runModal(HWND dialog) {
  if (headlessRun()) {
    runHeadless(dialog);
    return;
  }
  MSG msg;
  while (!ended(dialog)) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      // GetMessage returned 0 for WM_QUIT; it is posted again so that the outer loops of the
      // thread end as well.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!CallMsgFilter(&msg, MSGF_DIALOGBOX) && !IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}
}  // namespace

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  // Disabling a child would leave the rest of its window usable, so the owner is raised to the
  // top-level window around it.
  HWND top = owner;
  while (top && (GetWindowLong(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  // Only an owner disabled here is enabled again. In a nested dialog whose owner was already
  // disabled, that state is left as it was.
  const bool reenable = top && IsWindowEnabled(top);
  if (reenable) EnableWindow(top, FALSE);
  HWND dialog = CreateDialogIndirectParam(instance, dialogTemplate, top, proc, param);
  if (!dialog) {
    if (reenable) EnableWindow(top, TRUE);
    return -1;
  }
  // The dialog procedure may have called EndDialog during WM_INITDIALOG; then no loop is run.
  if (!ended(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    runModal(dialog);
  }
  INT_PTR result = IDCANCEL;
  // Must be read before DestroyWindow, which erases the record. IDCANCEL remains when the dialog
  // was destroyed without leaving a record.
  if (DialogState* s = stateOf(dialog)) result = s->result;
  // The owner comes back before the dialog goes, so that activation returns to it.
  if (reenable) EnableWindow(top, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  if (top && IsWindow(top)) SetActiveWindow(top);
  return result;
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxIndirectParam(instance, findTemplate(instance, name), owner, proc, param);
}

// Offers each message to the dialog procedure first and applies the defaults below only if that
// returns 0. A procedure that claims WM_NCDESTROY would thus keep the record and font from being
// released.
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* s = stateOf(hwnd);
  if (s && s->proc) {
    s->msgResult = 0;
    const INT_PTR handled = s->proc(hwnd, message, wParam, lParam);
    // The procedure may have destroyed the dialog, which erases the record, so the old pointer
    // cannot be used further.
    s = stateOf(hwnd);
    if (handled) {
      // For these messages the procedure's return value is itself the answer, such as a brush, an
      // icon or a comparison, and not just a sign that it was handled.
      if (message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
          message == WM_QUERYDRAGICON || message == WM_COMPAREITEM)
        return handled;
      return s ? s->msgResult : 0;
    }
  }
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    // The keyboard focus stays with the controls: an activated dialog gives it back to the control that had
    // it, or to the first tab stop.
    case WM_ACTIVATE:
      if (!s) return 0;
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Only a control inside the dialog is remembered; by now the focus may already be
        // elsewhere.
        if (focus && IsChild(hwnd, focus)) s->focus = focus;
        return 0;
      }
      [[fallthrough]];
    case WM_SETFOCUS: {
      // The remembered control may have been destroyed or moved to another parent since, so it is
      // checked before use.
      HWND target = s && s->focus && IsWindow(s->focus) && IsChild(hwnd, s->focus) ? s->focus : nullptr;
      const HWND focus = GetFocus();
      // With nothing remembered, a control that already has the focus keeps it and is not replaced
      // by the first tab stop.
      if (!target && focus && IsChild(hwnd, focus)) return 0;
      if (!target) target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
      if (target && target != focus) SetFocus(target);
      return 0;
    }
    case WM_CLOSE:
      // Closing counts as Cancel: the dialog procedure decides what follows, and the window is not
      // destroyed here.
      clickButton(hwnd, IDCANCEL);
      return 0;
    case DM_GETDEFID: return s ? MAKELONG(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (s) s->defId = static_cast<int>(wParam);
      return TRUE;
    case WM_NEXTDLGCTL: {
      // A nonzero lParam means that wParam is the control's handle; otherwise wParam is the
      // direction, nonzero for backwards.
      HWND next = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      if (next) focusControl(next);
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT font = nullptr;
      {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = states().find(hwnd);
        if (it != states().end()) {
          font = it->second.font;
          states().erase(it);
        }
      }
      // Runs outside the lock, since it may lead back to stateOf. The font is deleted after it,
      // when the window has finished with it.
      const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      if (font) DeleteObject(font);
      return r;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Wraps at both ends: with three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2. A
// control that is null or no tab stop starts from the first stop, or from the last when going
// back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> stops = tabStops(dialog);
  if (stops.empty()) return nullptr;
  control = directChildOf(dialog, control);
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == control) at = i;
  if (at == stops.size()) return previous ? stops.back() : stops.front();
  return previous ? stops[(at + stops.size() - 1) % stops.size()] : stops[(at + 1) % stops.size()];
}

// The group of a control: from the WS_GROUP control at or before it to the next one.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  control = directChildOf(dialog, control);
  size_t at = 0;
  while (at < all.size() && all[at] != control) ++at;
  if (at == all.size()) return nullptr;
  size_t first = at;
  while (first > 0 && !(GetWindowLong(all[first], GWL_STYLE) & WS_GROUP)) --first;
  size_t last = at + 1;
  while (last < all.size() && !(GetWindowLong(all[last], GWL_STYLE) & WS_GROUP)) ++last;
  const size_t n = last - first;
  for (size_t step = 1; step < n; ++step) {
    // Adding n before subtracting keeps the unsigned value from wrapping below zero. For a group
    // at 2 to 4 and the control at 2, one step back gives 2 + (0 + 3 - 1) % 3 = 4.
    const size_t i = first + (previous ? (at - first + n - step) % n : (at - first + step) % n);
    if (IsWindowVisible(all[i]) && IsWindowEnabled(all[i])) return all[i];
  }
  // No other member of the group can take the keyboard, so the control stays where it is.
  return control;
}

namespace {

// The letter a control's text marks with a single "&" ("&&" stands for itself), upper case; 0 without one.
int mnemonicOf(HWND control) {
  char text[256] = "";
  GetWindowText(control, text, sizeof text);
  for (const char* c = text; *c; ++c) {
    if (*c != '&') continue;
    if (c[1] == '&') {
      ++c;
      continue;
    }
    // "Sa&ve" gives 'V' and "R&&D" gives 0. A lone "&" at the end yields the terminator, which is
    // 0 as well.
    return c[1] >= 'a' && c[1] <= 'z' ? c[1] - 'a' + 'A' : static_cast<unsigned char>(c[1]);
  }
  return 0;
}

// The dialog's controls at any depth (a page inside a sheet holds its own), in the order of their windows.
void controlsOf(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // A hidden or disabled window is skipped together with everything inside it.
    if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
    out.push_back(c);
    controlsOf(c, out);
  }
}

// Alt with a letter: the next control after the keyboard's whose text marks that letter. A button is pressed (a
// check box or a radio button also takes the keyboard), a label gives the keyboard to the control that follows it.
bool pressMnemonic(HWND dialog, UINT character) {
  if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
  // Zero must be refused because mnemonicOf returns 0 for a control without a mark, and would
  // match it.
  if (!character || character > 0x7F) return false;
  std::vector<HWND> controls;
  controlsOf(dialog, controls);
  const HWND focus = GetFocus();
  size_t start = 0;
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i] == focus) start = i + 1;
  for (size_t n = 0; n < controls.size(); ++n) {
    // The search starts after the focus and ends with it: with five controls and the focus at 2
    // the order is 3, 4, 0, 1, 2. So controls that share a letter are reached in turn.
    const size_t at = (start + n) % controls.size();
    const HWND control = controls[at];
    if (mnemonicOf(control) != static_cast<int>(character)) continue;
    const LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_STATIC) {
      for (size_t k = at + 1; k < controls.size(); ++k)
        if (GetWindowLong(controls[k], GWL_STYLE) & WS_TABSTOP) {
          focusControl(controls[k]);
          break;
        }
      return true;
    }
    // Text in other controls, such as an edit field, may hold an "&" that marks nothing.
    if (!(code & DLGC_BUTTON)) continue;
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(control);
    SendMessage(control, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

}  // namespace

// TRUE means the message is finished with, either used for navigation or dispatched at the end, so
// the caller must not dispatch it again. FALSE is for messages that do not belong to this dialog.
BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_SYSCHAR && pressMnemonic(dialog, static_cast<UINT>(msg->wParam))) return TRUE;
  if (msg->message == WM_KEYDOWN) {
    // The control is asked first which keys it wants for itself; for those the switch is left and
    // the message is dispatched normally.
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    switch (msg->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTMESSAGE)) break;
        if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0)) focusControl(next);
        return TRUE;
      case VK_RETURN: {
        if (code & DLGC_WANTMESSAGE) break;
        HWND focus = GetFocus();
        const LRESULT focusCode = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
        int id = LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0));
        // A focused push button takes Return in place of the dialog's default button.
        if (focus && (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) id = GetDlgCtrlID(focus);
        HWND button = GetDlgItem(dialog, id);
        // A disabled button swallows the key, while an id without a control is still reported to
        // the dialog.
        if (!button || IsWindowEnabled(button)) clickButton(dialog, id ? id : IDOK);
        return TRUE;
      }
      case VK_ESCAPE: {
        if (code & DLGC_WANTMESSAGE) break;
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel)) clickButton(dialog, IDCANCEL);
        return TRUE;
      }
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (code & DLGC_WANTARROWS) break;
        if (HWND next = GetNextDlgGroupItem(dialog, GetFocus(), msg->wParam == VK_LEFT || msg->wParam == VK_UP)) {
          SetFocus(next);
          // With radio buttons the choice follows the keyboard, so arriving at one also checks it.
          if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      default: break;
    }
  } else if (msg->message == WM_CHAR && (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B)) {
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & (DLGC_WANTMESSAGE | DLGC_WANTCHARS)) || msg->wParam != '\t' || (code & DLGC_WANTTAB)) {
      if (!(code & DLGC_WANTMESSAGE)) return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  // A window without a record is measured with the 8-point defaults, under which 40 by 16 units
  // become 60 by 26 pixels.
  DialogState s;
  if (DialogState* found = stateOf(dialog)) s = *found;
  *rect = toPixels(s, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Leaves an empty string when the control is missing, so the caller does not read old buffer
    // contents.
    if (buffer && size > 0) *buffer = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  return SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0) == 0 ? TRUE : TRUE;
}

// A missing control gives 0, the same as an unchecked button.
UINT IsDlgButtonChecked(HWND dialog, int id) { return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0)); }

// The driver is called by runHeadless for each dialog still open after its first pump; an empty
// one skips that step.
void tomelo::gui::SetDialogDriver(DialogDriver d) { driver() = std::move(d); }

// ---- templates made in memory ----

namespace tomelo::gui {

// Writes the classic layout in the order parse reads it, low word before high word. The style must
// carry DS_SETFONT whenever the font fields are written, or a reader would take them for the first
// control.
DialogTemplateBuilder::DialogTemplateBuilder(DWORD style, DWORD exStyle, RECT r, const char* title, WORD pointSize,
                                             const char* face) {
  const bool font = face != nullptr;
  if (font) style |= DS_SETFONT;
  for (DWORD v : {style, exStyle}) {
    word(LOWORD(v));
    word(HIWORD(v));
  }
  word(0);  // the count, patched by add
  // The rectangle comes as edges, while the template stores position and size, each cut to 16
  // bits.
  for (LONG v : {r.left, r.top, r.right - r.left, r.bottom - r.top}) word(static_cast<WORD>(static_cast<short>(v)));
  word(0);  // no menu
  word(0);  // the dialog class
  text(title ? title : "");
  if (font) {
    word(pointSize);
    text(face);
  }
}

// Appends one control, its class given by name and not by ordinal. Controls must be added in the
// order Tab should walk them.
void DialogTemplateBuilder::add(const char* className, const char* label, WORD id, DWORD style, RECT r, DWORD exStyle) {
  align();
  for (DWORD v : {style, exStyle}) {
    word(LOWORD(v));
    word(HIWORD(v));
  }
  for (LONG v : {r.left, r.top, r.right - r.left, r.bottom - r.top}) word(static_cast<WORD>(static_cast<short>(v)));
  word(id);
  text(className);
  text(label ? label : "");
  word(0);  // no creation data
  // The count sits at index 4, behind two words each of style and extended style.
  ++words_[4];
}

void DialogTemplateBuilder::word(WORD w) { words_.push_back(w); }

// Stores UTF-16 with its terminator. Null becomes the terminator alone, which reads back as an
// empty string.
void DialogTemplateBuilder::text(const char* utf8) {
  for (char16_t c : tomelo::Utf8ToUtf16(utf8 ? utf8 : "")) words_.push_back(static_cast<WORD>(c));
  words_.push_back(0);
}

// Two words make four bytes, so an even number of words is the same boundary that align4 seeks
// when reading.
void DialogTemplateBuilder::align() {
  if (words_.size() % 2) words_.push_back(0);
}

// The size is in dialog units, not pixels. On failure out is left untouched.
bool DialogTemplateSize(const void* data, SIZE* out) {
  DialogTemplate t;
  if (!out || !parse(data, t)) return false;
  *out = SIZE{t.cx, t.cy};
  return true;
}

}  // namespace tomelo::gui
