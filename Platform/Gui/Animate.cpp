// The animation control: a clip opened from resources or a file, its frames played on a timer and drawn, transparent where asked.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/Gui/AviClip.h"
#include "Platform/Gui/CommCtrl.h"
#include "Platform/Gui/ControlParts.h"
#include "Platform/Win32/Resources.h"

namespace {

// Plays a decoded clip in a child window. Each window owns one Animation, hung on its extra bytes
// at WM_NCCREATE and freed at WM_NCDESTROY, and animateProc hands it to the helpers. An open
// request loads and parses the bytes, play checks the range and starts the timer, each tick goes
// through advance, which picks the next frame or stops, and paint draws the frame that is current.
// The parent hears of starts and stops through WM_COMMAND.
constexpr UINT_PTR kFrameTimer = 1;
constexpr WORD kLastFrame = 0xFFFF;

struct Animation {
  std::unique_ptr<tomelo::gui::AviClip> clip;
  int frame = 0;
  // Both ends belong to the range; play keeps 0 <= from <= to <= the last frame, which paint
  // relies on when it indexes the frames.
  int from = 0, to = 0;
  int repeat = 0;  // plays left, -1 for ever
  bool playing = false;
};

Animation* stateOf(HWND hwnd) { return reinterpret_cast<Animation*>(GetWindowLongPtr(hwnd, 0)); }

void notifyParent(HWND hwnd, WORD code) {
  SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The playing flag drops before the parent is told, so a handler that sends ACM_STOP again returns
// at the first test and gets no second notice.
void stop(HWND hwnd, Animation& s) {
  if (!s.playing) return;
  KillTimer(hwnd, kFrameTimer);
  s.playing = false;
  notifyParent(hwnd, ACN_STOP);
}

// A resource of type AVI wins over a file of the same name. A numeric id can't be a path, so it
// ends the search; an empty result means nothing was found or read.
std::vector<uint8_t> readClip(HINSTANCE module, LPCSTR name) {
  std::vector<uint8_t> bytes;
  if (HRSRC found = FindResource(module, name, "AVI")) {
    HGLOBAL loaded = LoadResource(module, found);
    const auto* p = static_cast<const uint8_t*>(LockResource(loaded));
    if (p) bytes.assign(p, p + SizeofResource(module, found));
    return bytes;
  }
  if (IS_INTRESOURCE(name)) return bytes;
  if (FILE* f = std::fopen(name, "rb")) {
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

BOOL play(HWND hwnd, Animation& s, int repeat, WORD from, WORD to) {
  if (!s.clip) return FALSE;
  const int last = static_cast<int>(s.clip->frames.size()) - 1;
  // Checked before stop, so a refused request leaves the current playback alone. With 10 frames,
  // last is 9: from 3 to 0xFFFF runs 3 to 9, while from 5 to 4 fails.
  if (from > last || (to != kLastFrame && (to > last || to < from))) return FALSE;
  stop(hwnd, s);
  s.from = from;
  s.to = to == kLastFrame ? last : to;
  s.repeat = repeat;
  s.frame = s.from;
  InvalidateRect(hwnd, nullptr, FALSE);
  if (s.from == s.to && repeat == 1) return TRUE;  // a seek shows the one frame
  // Rounds to the nearest millisecond: 66667 becomes 67167 / 1000 = 67. A clip that gives 0 still
  // gets a period of 1 ms.
  const UINT period = std::max<UINT>(1, (s.clip->microsecondsPerFrame + 500) / 1000);
  SetTimer(hwnd, kFrameTimer, period, nullptr);
  s.playing = true;
  notifyParent(hwnd, ACN_START);
  return TRUE;
}

BOOL open(HWND hwnd, Animation& s, HINSTANCE module, LPCSTR name) {
  stop(hwnd, s);
  s.clip.reset();
  InvalidateRect(hwnd, nullptr, TRUE);
  if (!name) return TRUE;
  if (!module) module = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
  const std::vector<uint8_t> bytes = readClip(module, name);
  auto clip = std::make_unique<tomelo::gui::AviClip>();
  if (bytes.empty() || !tomelo::gui::parseAviClip(bytes.data(), bytes.size(), clip.get(), nullptr)) return FALSE;
  s.clip = std::move(clip);
  s.frame = 0;
  const LONG style = GetWindowLong(hwnd, GWL_STYLE);
  if (!(style & ACS_CENTER))
    SetWindowPos(hwnd, nullptr, 0, 0, s.clip->width, s.clip->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (style & ACS_AUTOPLAY) play(hwnd, s, -1, 0, kLastFrame);
  return TRUE;
}

// From 2 to 4 with a repeat of 2 shows 2, 3, 4, 2, 3, 4: at the first 4 the count falls to 1 and
// the range restarts, at the second it falls to 0 and playback stops on frame 4. The test for -1
// comes first, so an endless clip doesn't count down.
void advance(HWND hwnd, Animation& s) {
  if (!s.playing) return;
  if (s.frame < s.to) {
    ++s.frame;
  } else if (s.repeat == -1 || --s.repeat > 0) {
    s.frame = s.from;
  } else {
    stop(hwnd, s);
    return;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

COLORREF colourOf(HBRUSH brush) {
  LOGBRUSH lb{};
  return GetObject(brush, sizeof lb, &lb) ? lb.lbColor : GetSysColor(COLOR_3DFACE);
}

// A COLORREF holds red in its low byte, the bitmap blue: 0x00332211 becomes 0x00112233.
uint32_t pixelOf(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

void paint(HWND hwnd, Animation& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessage(GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
  FillRect(dc, &r, brush);
  if (s.clip) {
    const tomelo::gui::AviClip& clip = *s.clip;
    const std::vector<uint8_t>& frame = clip.frames[static_cast<size_t>(s.frame)];
    const bool transparent = GetWindowLong(hwnd, GWL_STYLE) & ACS_TRANSPARENT;
    // The top left pixel's palette index is the transparent one, read anew for each frame;
    // parseAviClip rejects empty sizes, so it exists.
    const uint8_t key = frame[0];
    const uint32_t back = pixelOf(colourOf(brush));
    void* bits = nullptr;
    HBITMAP dib = tomelo::gui::createDib32(clip.width, clip.height, &bits);
    if (dib && bits) {
      auto* out = static_cast<uint32_t*>(bits);
      for (size_t i = 0; i < frame.size(); ++i)
        out[i] = transparent && frame[i] == key ? back : clip.palette[frame[i]];
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, dib);
      int x = 0, y = 0;
      if (GetWindowLong(hwnd, GWL_STYLE) & ACS_CENTER) {
        x = (r.right - clip.width) / 2;
        y = (r.bottom - clip.height) / 2;
      }
      BitBlt(dc, x, y, clip.width, clip.height, memory, 0, 0, SRCCOPY);
      // The bitmap has to leave the DC before DeleteObject can free it.
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    if (dib) DeleteObject(dib);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK animateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Animation* ps = stateOf(hwnd);
  if (!ps && message == WM_NCCREATE) {
    ps = new Animation;
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(ps));
  }
  if (!ps) return DefWindowProc(hwnd, message, wParam, lParam);
  Animation& s = *ps;
  switch (message) {
    case ACM_OPENA: return open(hwnd, s, reinterpret_cast<HINSTANCE>(wParam), reinterpret_cast<LPCSTR>(lParam));
    // Narrowed to 32 bits first, so a repeat of 0xFFFFFFFF reads as -1 even where wParam is 64
    // bits wide.
    case ACM_PLAY: return play(hwnd, s, static_cast<int>(static_cast<UINT>(wParam)), LOWORD(lParam), HIWORD(lParam));
    case ACM_STOP:
      stop(hwnd, s);
      return TRUE;
    case ACM_ISPLAYING: return s.playing;
    case WM_TIMER:
      if (wParam == kFrameTimer) advance(hwnd, s);
      return 0;
    case WM_PAINT: paint(hwnd, s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_NCDESTROY:
      KillTimer(hwnd, kFrameTimer);
      SetWindowLongPtr(hwnd, 0, 0);
      delete ps;
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

namespace tomelo::gui {
void registerAnimateClass() {
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = animateProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = ANIMATE_CLASS;
  RegisterClass(&wc);
}
}  // namespace tomelo::gui
