// The process's clipboard on a display: what it copies other programs read (xclip), what they copy it pastes, and their drags (XDND) dropped on its windows.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Gui/SystemClipboard.h"
#include "Platform/MfcWin/AfxOle.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/Programs.h"
#include "Platform/Win32/Text.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

namespace {

using namespace std::chrono_literals;

// Passes text, HTML, links and file lists between the Win32-style clipboard calls and the X
// selections of a private display. Going out, copy puts a block from blockOf on the clipboard and
// xclipOut reads it through xclip. Coming in, xclipIn takes the selection, offered waits until the
// change has arrived, and only then does bytesOf read the block. The drag test runs its source in
// a thread with its own X connection while the test's thread pumps messages, and RecordingTarget
// keeps what was dropped. The clipboard is the process's, so TearDown empties it between tests.
HGLOBAL blockOf(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

// Gives the whole block, its terminator included, or an empty string when the clipboard does not
// open or lacks the format. The block stays the clipboard's: it is copied before CloseClipboard
// and not freed here.
std::string bytesOf(UINT format) {
  std::string bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  if (HANDLE block = GetClipboardData(format)) {
    bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return bytes;
}

// SetClipboardData hands the block over to the clipboard, so it is not freed here. The ASSERT
// leaves only this function, not the test that called it.
void copy(UINT format, const std::string& bytes) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(format, blockOf(bytes.data(), bytes.size()));
  CloseClipboard();
}

// Cuts at the first NUL, which drops a block's terminator; without a NUL, find gives npos and the
// text stays whole.
std::string cText(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// A private display with the SDL presenter on it, which joins the process's clipboard to the display's.
class SystemClipboard : public ::testing::Test {
 protected:
  // A skip or a fatal failure here keeps the test's body from running. A display that could not be
  // had counts as a skip only if the session says so, otherwise as a failure.
  void SetUp() override {
    if (!screen_.error().empty()) {
      if (screen_.skipped()) GTEST_SKIP() << screen_.error();
      FAIL() << screen_.error();
    }
    if (tomelo::win32::FindProgram("xclip").empty()) GTEST_SKIP() << "xclip is not installed (tools/deps.sh installs it)";
    ASSERT_TRUE(tomelo::gui::startSystemClipboard(screen_.display().c_str())) << "the presenter's bridge is running";
  }
  // Runs also after a skipped SetUp. The member screen_ is destroyed later, so the display still
  // stands while the clipboard is emptied.
  void TearDown() override {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
  // What xclip reads of CLIPBOARD in that target.
  static std::string xclipOut(const char* target) {
    std::string out;
    tomelo::win32::RunProgram({"xclip", "-o", "-selection", "clipboard", "-t", target}, &out);
    return out;
  }
  // xclip takes CLIPBOARD with the bytes in that target (it serves them from a process of its own).
  void xclipIn(const char* target, const std::string& bytes) {
    const std::string file = tomelo::test::makeTempDir("xclip") + "/in";
    std::ofstream(file, std::ios::binary) << bytes;
    // xclip gets its input from a file, so the bytes arrive as they are, without a shell or a pipe
    // between.
    ASSERT_EQ(tomelo::win32::RunProgram({"xclip", "-i", "-selection", "clipboard", "-t", target, file}), 0);
  }
  // Waits until the process's clipboard offers the format.
  static bool offered(UINT format) {
    // News of another program's copy comes with a delay, so this polls: 3000 / 20 = 150 tries.
    // Only the sleeps are counted, so the real wait can be somewhat longer.
    for (auto waited = 0ms; waited < 3000ms; waited += 20ms) {
      if (IsClipboardFormatAvailable(format)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  tomelo::test::ScreenSession screen_;
};

TEST_F(SystemClipboard, WhatTheProgramCopiesOtherProgramsRead) {
  const UINT html = RegisterClipboardFormat("HTML Format"), url = RegisterClipboardFormat("UniformResourceLocator");
  const std::u16string wide = u"Gr\u00fc\u00dfe aus K\u00f6ln";
  // A CF_HTML block as the program writes one: its header's offsets count from the block's start.
  const std::string document = "<html><b>bold</b> & plain</html>";
  // Pads a number to ten digits, 105 to 0000000105, so that the header's length does not depend on
  // the offsets written in it.
  auto ten = [](size_t n) {
    const std::string s = std::to_string(n);
    return std::string(10 - s.size(), '0') + s;
  };
  // The header's length must be known before it is written: 13 for the version line, 20 and 20 up
  // to the end of EndHTML's number, 26 and 24 for the fragment's two, and 2 for the last line end
  // make 105. Any change to the header's text changes this number.
  const size_t header = 105;
  // The document has 32 bytes, so EndHTML is 137. The fragment leaves out the 6 bytes of the
  // opening html tag and the 7 of the closing one, and runs from 111 to 130.
  const std::string cfHtml = "Version:0.9\r\nStartHTML:" + ten(header) + "\r\nEndHTML:" + ten(header + document.size()) +
                             "\r\nStartFragment:" + ten(header + 6) + "\r\nEndFragment:" +
                             ten(header + document.size() - 7) + "\r\n" + document;
  struct Case {
    UINT format;
    std::string bytes;
    const char* target;
    std::string read;
  } cases[] = {
      {CF_TEXT, std::string("caf\xc3\xa9 au lait") + '\0', "UTF8_STRING", "caf\xc3\xa9 au lait"},
      {CF_TEXT, std::string("two\nlines") + '\0', "text/plain", "two\nlines"},
      {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2), "UTF8_STRING",
       tomelo::Utf16ToUtf8(wide)},
      {html, cfHtml + '\0', "text/html", document},
      {url, std::string("http://example.org/a?b=1") + '\0', "text/uri-list", "http://example.org/a?b=1\r\n"},
  };
  // The blocks carry a terminator that must not reach the reader. HTML must come out without its
  // header but with the whole document, not just the fragment, and the link gains the line end of
  // a URI list.
  for (const Case& c : cases) {
    copy(c.format, c.bytes);
    EXPECT_EQ(xclipOut(c.target), c.read) << c.target;
  }
  // Formats the display has no name for are the program's alone: the text is offered no more.
  copy(RegisterClipboardFormat("Tomelo Page ClipFormat"), std::string(12, '\1'));
  EXPECT_EQ(xclipOut("UTF8_STRING"), "");
}

TEST_F(SystemClipboard, WhatOtherProgramsCopyTheProgramPastes) {
  const UINT html = RegisterClipboardFormat("HTML Format"), url = RegisterClipboardFormat("UniformResourceLocator");
  // The accented letter is two bytes in UTF-8 and one unit in UTF-16, so a copy without conversion
  // would show in one of the two formats read below.
  xclipIn("UTF8_STRING", "na\xc3\xafve text");
  ASSERT_TRUE(offered(CF_UNICODETEXT));
  EXPECT_EQ(cText(bytesOf(CF_TEXT)), "na\xc3\xafve text");
  const std::string wide = bytesOf(CF_UNICODETEXT);
  // Takes off just one unit for the terminator: ten letters give 22 bytes, and 22 / 2 - 1 = 10. A
  // block with padding behind the text would therefore fail the comparison.
  EXPECT_EQ(tomelo::Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size() / 2 - 1)),
            "na\xc3\xafve text");

  xclipIn("text/html", "<p>a <i>page</i></p>");
  ASSERT_TRUE(offered(html));
  const std::string block = cText(bytesOf(html));
  // The 14 and the 12 below are the lengths of the two keys with their colons. Base 10 is given
  // because the numbers may begin with zeros, which base 0 would read as octal.
  const long from = std::strtol(block.c_str() + block.find("StartFragment:") + 14, nullptr, 10);
  const long to = std::strtol(block.c_str() + block.find("EndFragment:") + 12, nullptr, 10);
  EXPECT_EQ(block.substr(size_t(from), size_t(to - from)), "<p>a <i>page</i></p>");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "the earlier text went with the earlier copy";

  // The line beginning with # is a comment of the URI list and must not be taken for the link. The
  // link is then expected both as a URL and as plain text.
  xclipIn("text/uri-list", "# a link\r\nhttps://example.org/page.html\r\n");
  ASSERT_TRUE(offered(url));
  EXPECT_EQ(cText(bytesOf(url)), "https://example.org/page.html");
  EXPECT_EQ(cText(bytesOf(CF_TEXT)), "https://example.org/page.html");

  // File addresses must arrive as a list of paths: the scheme goes and %20 becomes a space.
  xclipIn("text/uri-list", "file:///tmp/two%20words.txt\r\nfile:///tmp/b.htm\r\n");
  ASSERT_TRUE(offered(CF_HDROP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  std::vector<std::string> files;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  for (UINT i = 0, n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
    char name[256];
    DragQueryFile(drop, i, name, sizeof name);
    files.emplace_back(name);
  }
  // Closed only after the names are copied, since the drop handle belongs to the clipboard.
  CloseClipboard();
  EXPECT_EQ(files, (std::vector<std::string>{"/tmp/two words.txt", "/tmp/b.htm"}));
}

// ---- drags of another X client ----

// What a drop target of the program received.
class RecordingTarget : public COleDropTarget {
 public:
  std::atomic<int> drops{0};
  std::string url, text;
  // Accepts a copy at any point, the answer that lets dragAndDrop go on from the position to the
  // drop.
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
  BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
    const CLIPFORMAT shellUrl = CLIPFORMAT(RegisterClipboardFormat("UniformResourceLocator"));
    url = read(data, shellUrl);
    text = read(data, CF_TEXT);
    // Counted last, so whoever sees the new count finds url and text already filled.
    ++drops;
    return TRUE;
  }
  static std::string read(COleDataObject* data, CLIPFORMAT format) {
    HGLOBAL block = data->IsDataAvailable(format) ? data->GetGlobalData(format) : nullptr;
    if (!block) return "<none>";
    std::string s = static_cast<const char*>(GlobalLock(block));
    GlobalUnlock(block);
    GlobalFree(block);
    return s;
  }
};

// A drag source of XDND as another program runs one: it finds the window under the point that is aware of
// drags, sends its messages to that window's proxy, and serves XdndSelection in the one type it offers.
// The drop's outcome: whether the target said it took it.
bool dragAndDrop(const std::string& display, int x, int y, const char* type, const std::string& bytes) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  // Never mapped: it only owns the selection and gives the target an address for its replies.
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
  const Atom aware = atom("XdndAware"), proxy = atom("XdndProxy"), selection = atom("XdndSelection"),
             offered = atom(type);
  // Reads the first item of a property, or 0 if there is none. Xlib returns items of format 32 as
  // unsigned longs even where a long has 64 bits, hence the cast.
  auto windowProperty = [&](Window w, Atom a) -> Window {
    Atom t;
    int f;
    unsigned long n, after;
    unsigned char* data = nullptr;
    Window value = 0;
    if (XGetWindowProperty(d, w, a, 0, 1, False, AnyPropertyType, &t, &f, &n, &after, &data) == Success && data && n)
      value = Window(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
  };
  // The aware top-level window under the point.
  Window target = 0, at = root;
  // Goes down from the root, one child under the point at a time, until a window carries
  // XdndAware, since a window manager may have put a frame around the program's window. Without a
  // further child the target stays 0 and nothing is sent.
  for (Window child = 0;; at = child) {
    int cx, cy;
    if (!XTranslateCoordinates(d, root, at, x, y, &cx, &cy, &child) || !child) break;
    if (windowProperty(child, aware)) {
      target = child;
      break;
    }
  }
  Window to = target;
  // A proxy counts only if its own XdndProxy names itself; an id left behind by a window that is
  // gone fails this test. Messages then go to the proxy but still name the target as their window.
  if (Window p = target ? windowProperty(target, proxy) : 0; p && windowProperty(p, proxy) == p) to = p;
  bool taken = false;
  if (target) {
    XSetSelectionOwner(d, selection, source, CurrentTime);
    auto message = [&](const char* name, long l1, long l2, long l3, long l4) {
      XClientMessageEvent m{};
      m.type = ClientMessage;
      m.window = target;
      m.message_type = atom(name);
      m.format = 32;
      m.data.l[0] = long(source);
      m.data.l[1] = l1;
      m.data.l[2] = l2;
      m.data.l[3] = l3;
      m.data.l[4] = l4;
      XSendEvent(d, to, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
      XFlush(d);
    };
    // The protocol version stands in the top byte, here 5. The low bit stays clear, which says
    // that the types are all in this message: one, and two empty places.
    message("XdndEnter", 5L << 24, long(offered), 0, 0);
    // The point is in root coordinates, x in the upper 16 bits: 100, 100 gives 6553700.
    message("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy")));
    bool accepted = false, finished = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!finished && std::chrono::steady_clock::now() < deadline) {
      // XNextEvent would block without an event and the deadline would not be looked at, so the
      // queue is asked first.
      if (!XPending(d)) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
        // Bit 0 of the status says whether the target would take a drop here. If not, the drag
        // must end with a leave, and the result stays false.
        accepted = e.xclient.data.l[1] & 1;
        message(accepted ? "XdndDrop" : "XdndLeave", 0, CurrentTime, 0, 0);
        if (!accepted) break;
      } else if (e.type == SelectionRequest) {
        XSelectionRequestEvent& r = e.xselectionrequest;
        // The reply starts with the property None, which means refusal, and keeps it unless the
        // type asked for is the one offered.
        XSelectionEvent reply{SelectionNotify, 0, True, d, r.requestor, r.selection, r.target, None, r.time};
        if (r.target == offered) {
          // The data must be in the property before the notification goes out, because the
          // requestor reads it on that event.
          XChangeProperty(d, r.requestor, r.property, offered, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
          reply.property = r.property;
        }
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
      } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) {
        finished = true;
        taken = e.xclient.data.l[1] & 1;
      }
    }
  }
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  return taken;
}

TEST_F(SystemClipboard, LinksAndTextsAnotherProgramDragsArriveAsDrops) {
  RecordingTarget target;
  CWnd window;
  // The window covers 40 to 239 across and 40 to 189 down, so the drags' point 100, 100 lies
  // inside it.
  window.CreateEx(0, AfxRegisterWndClass(0), "drops", WS_POPUP | WS_VISIBLE, 40, 40, 200, 150, nullptr, nullptr);
  ASSERT_TRUE(target.Register(&window));
  tomelo::test::pumpMessages();
  struct Case {
    const char* type;
    std::string bytes;
    std::string url, text;
  } cases[] = {
      {"text/uri-list", "https://example.org/dropped.html\r\n", "https://example.org/dropped.html",
       "https://example.org/dropped.html"},
      {"text/x-moz-url", [] {
         // This type is UTF-16 with the address, a newline and the title: 29 units, so 58 bytes
         // without a terminator. Only the address is expected to arrive.
         const std::u16string w = u"https://example.org/moz\nTitle";
         return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
       }(),
       "https://example.org/moz", "https://example.org/moz"},
      {"UTF8_STRING", "a dragged \xc3\xa9 text", "<none>", "a dragged \xc3\xa9 text"},
  };
  for (const Case& c : cases) {
    const int before = target.drops;
    std::atomic<bool> taken{false}, done{false};
    // The source waits for the target's answers, which need this thread's message loop, so run on
    // this thread it would wait for itself.
    std::thread source([&] {
      taken = dragAndDrop(screen_.display(), 100, 100, c.type, c.bytes);
      done = true;
    });
    // Waits for both ends, the source's result and the recorded drop. The 6 seconds exceed the
    // source's own limit of 5, so a drag without an answer ends by itself first.
    for (auto waited = 0ms; (!done || target.drops == before) && waited < 6000ms; waited += 10ms) {
      tomelo::test::pumpMessages();
      std::this_thread::sleep_for(10ms);
    }
    source.join();
    EXPECT_TRUE(taken) << c.type;
    ASSERT_EQ(target.drops, before + 1) << c.type;
    EXPECT_EQ(target.url, c.url) << c.type;
    EXPECT_EQ(target.text, c.text) << c.type;
  }
  target.Revoke();
  window.DestroyWindow();
}

}  // namespace
