// The display's clipboard and other programs' drops through Xlib: a connection and a hidden window of our own, served by a thread.
//
// Invariants:
// 1. Only the bridge's thread touches its display connection; other threads hand it work through a queue
//    and wake it through a pipe.
// 2. The bridge owns CLIPBOARD exactly while the process's clipboard holds what the process copied last;
//    when another program takes the selection, its content replaces the process's.
// 3. Every length read from another program (properties, INCR chunks, type lists) is bounded before it is
//    kept: at most kMaxBytes of a transfer, at most kMaxTypes types.
#include "Platform/Gui/SystemClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Gui/Controls.h"
#include "Platform/Gui/Input.h"
#include "Platform/Win32/GlobalMemory.h"
#include "Platform/Win32/Text.h"

namespace tomelo::gui {
namespace {

// Each wait gets the full two seconds, so a value sent in many chunks may take longer in total.
constexpr int kAnswerMs = 2000;               // another program's answer to a request
constexpr size_t kMaxBytes = 64u << 20;       // one transfer
constexpr unsigned long kMaxTypes = 256;      // types a drag offers
// Declared as a long because Xlib takes format 32 property data as an array of longs, even where a
// long has 64 bits.
constexpr long kXdndVersion = 5;

// What the process offers on CLIPBOARD, in the display's forms.
struct Offer {
  // UTF-8 text, bare markup without the CF_HTML header, and addresses each ended by CR LF. An
  // empty string means the form is not offered.
  std::string text, html, uris;
};

// Without a zero byte, find gives npos and substr keeps everything.
std::string upTo0(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// The units are copied with memcpy because the bytes need not be aligned for char16_t. An odd last
// byte is dropped: 5 bytes give 2 units.
std::u16string wideUpTo0(const std::string& bytes) {
  std::u16string wide(bytes.size() / 2, u'\0');
  if (!wide.empty()) memcpy(wide.data(), bytes.data(), wide.size() * 2);
  return wide.substr(0, wide.find(u'\0'));
}

// A number after "Name:" in a CF_HTML header; -1 when absent.
long headerNumber(const std::string& block, const char* name) {
  const size_t at = block.find(name);
  // A name found further in than 512 bytes counts as absent, so markup that merely mentions it is
  // not read as the header.
  if (at == std::string::npos || at > 512) return -1;
  return std::strtol(block.c_str() + at + strlen(name), nullptr, 10);
}

// The HTML of a CF_HTML block: the document its header points at, else the fragment, else the block itself
// when it is plain markup.
std::string htmlOf(const std::string& block) {
  const std::string text = upTo0(block);
  // The offsets count bytes from the start of the block. A StartHTML of -1 fails the range check
  // and the fragment pair is tried next; offsets past the end are refused in the same way.
  for (auto [start, end] : {std::pair{"StartHTML:", "EndHTML:"}, std::pair{"StartFragment:", "EndFragment:"}}) {
    const long from = headerNumber(text, start), to = headerNumber(text, end);
    if (from >= 0 && to > from && size_t(to) <= text.size()) return text.substr(size_t(from), size_t(to - from));
  }
  // A block that begins like a CF_HTML header but has no usable offsets gives an empty string, so
  // no HTML is offered instead of header lines posing as markup.
  return text.rfind("Version:", 0) == 0 ? std::string() : text;
}

// A CF_HTML block around another program's markup.
std::string htmlBlockOf(const std::string& html) {
  // Markup that already has an html element is not wrapped again; its fragment then spans the
  // whole document.
  const bool whole = html.find("<html") != std::string::npos || html.find("<HTML") != std::string::npos;
  const std::string before = whole ? "" : "<html><body><!--StartFragment-->";
  const std::string after = whole ? "" : "<!--EndFragment--></body></html>";
  // Pads to ten digits, 105 becoming 0000000105, so that filling in the offsets does not change
  // the header's length.
  auto number = [](size_t n) {
    std::string s = std::to_string(n);
    return std::string(10 - std::min<size_t>(10, s.size()), '0') + s;
  };
  // Measured on a header with zeros in place of the numbers: 105 bytes. It must match the header
  // built below field by field, or every offset is off.
  const size_t header = std::string("Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                    "StartFragment:0000000000\r\nEndFragment:0000000000\r\n").size();
  // For the 8 bytes of <b>x</b> the wrapper adds 32 before and 32 after: the fragment runs from
  // 105 + 32 = 137 to 145, and the HTML ends at 177.
  const size_t startFragment = header + before.size(), endFragment = startFragment + html.size();
  const size_t endHtml = endFragment + after.size();
  // The closing zero byte is part of the block but lies beyond EndHTML.
  return "Version:0.9\r\nStartHTML:" + number(header) + "\r\nEndHTML:" + number(endHtml) + "\r\nStartFragment:" +
         number(startFragment) + "\r\nEndFragment:" + number(endFragment) + "\r\n" + before + html + after + '\0';
}

std::string fileUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Works byte by byte, so a UTF-8 character becomes several escapes: é (C3 A9) gives %C3%A9. The
  // unsigned type keeps bytes from 0x80 up valid for isalnum and for indexing the hex digits.
  for (unsigned char c : path) {
    if (std::isalnum(c) || strchr("/-._~!$&'()*+,;=:@", c)) uri += char(c);
    else uri += {'%', hex[c >> 4], hex[c & 15]};
  }
  return uri;
}

// The paths of a CF_HDROP block (narrow or wide names).
std::vector<std::string> pathsOfDrop(const std::string& block) {
  std::vector<std::string> paths;
  if (block.size() < sizeof(DROPFILES)) return paths;
  DROPFILES head;
  memcpy(&head, block.data(), sizeof head);
  // pFiles is the offset of the names; it must lie behind the header and inside the block before
  // anything is read through it.
  if (head.pFiles < sizeof head || head.pFiles >= block.size()) return paths;
  const std::string names = block.substr(head.pFiles);
  if (head.fWide) {
    const std::u16string wide = [&] {
      std::u16string w(names.size() / 2, u'\0');
      if (!w.empty()) memcpy(w.data(), names.data(), w.size() * 2);
      return w;
    }();
    // Names end with a zero and an empty name ends the list: in a, 0, b, 0, 0 the loop reads at 0
    // and 2 and stops at 4. A last name without its zero ends with the block.
    for (size_t at = 0; at < wide.size() && wide[at];) {
      const size_t end = std::min(wide.find(u'\0', at), wide.size());
      paths.push_back(Utf16ToUtf8(wide.substr(at, end - at)));
      at = end + 1;
    }
  } else {
    for (size_t at = 0; at < names.size() && names[at];) {
      const size_t end = std::min(names.find('\0', at), names.size());
      paths.push_back(names.substr(at, end - at));
      at = end + 1;
    }
  }
  return paths;
}

// Where two forms carry the same thing the richer one wins: Unicode text before CF_TEXT, whose
// bytes are passed on as UTF-8, and a URL before a file list. A URL format that is present but
// empty still keeps the files out.
Offer offerOf(const ClipboardContents& contents) {
  Offer offer;
  const UINT htmlFormat = RegisterClipboardFormat("HTML Format");
  const UINT urlFormat = RegisterClipboardFormat("UniformResourceLocator");
  if (auto it = contents.find(CF_UNICODETEXT); it != contents.end()) offer.text = Utf16ToUtf8(wideUpTo0(it->second));
  else if (auto t = contents.find(CF_TEXT); t != contents.end()) offer.text = upTo0(t->second);
  if (auto it = contents.find(htmlFormat); it != contents.end()) offer.html = htmlOf(it->second);
  if (auto it = contents.find(urlFormat); it != contents.end()) {
    const std::string url = upTo0(it->second);
    if (!url.empty()) offer.uris = url + "\r\n";
  } else if (auto d = contents.find(CF_HDROP); d != contents.end()) {
    for (const std::string& path : pathsOfDrop(d->second)) offer.uris += fileUri(path) + "\r\n";
  }
  return offer;
}

// The lines of a text/uri-list that are addresses (comments and blank lines left out).
std::vector<std::string> urisOf(const std::string& list) {
  std::vector<std::string> uris;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0' || line.back() == ' ')) line.pop_back();
    // A line starting with # is a comment in this format.
    if (!line.empty() && line[0] != '#') uris.push_back(line);
  }
  return uris;
}

// The local path of a file: URI ("file:///p" or "file://localhost/p"), or empty.
std::string pathOfUri(const std::string& uri) {
  std::string rest;
  if (uri.rfind("file:///", 0) == 0) rest = uri.substr(7);
  else if (uri.rfind("file://localhost/", 0) == 0) rest = uri.substr(16);
  else return {};
  const std::string path = PercentDecoded(rest);
  // An escaped zero (%00) would cut the name short wherever it is used as a C string, so such a
  // path is refused.
  return path.find('\0') == std::string::npos ? path : std::string();
}

// Latin-1 codes equal the Unicode code points, so two bytes always suffice: 0xE9 becomes C3 A9.
std::string latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) out += char(c);
    else out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
  }
  return out;
}

// One thread runs the loop in run(): it takes queued work, handles display events, then sleeps
// until the connection or the pipe has something. Public methods only queue closures and wake it,
// so the state those closures change needs no lock. start() and stop() use the connection
// themselves, but before the thread exists and after it has been joined.
class Bridge {
 public:
  // Returns true at once if already started. Each failure leaves display_ null, so a later call
  // can try again.
  bool start(const char* name) {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (display_) return true;
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    int errorBase = 0;
    if (!XFixesQueryExtension(d, &fixesEvent_, &errorBase)) {
      XCloseDisplay(d);
      return false;
    }
    // Non-blocking at both ends: the loop that empties the pipe must stop when nothing is left,
    // and a full pipe must not hold up a thread that calls wake().
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      XCloseDisplay(d);
      return false;
    }
    // Set before internAtoms(), which works through the member.
    display_ = d;
    internAtoms();
    XSetWindowAttributes attributes{};
    // Property events are what serverTime() and chunked transfers wait for; without this mask both
    // would wait in vain.
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                            CWEventMask, &attributes);
    // Drags reach this window in place of the program's windows (they name it as their proxy).
    const long version = kXdndVersion;
    // These properties are on our own window as well, since a drag source checks that a proxy
    // names itself as proxy before using it.
    XChangeProperty(d, window_, a_.xdndAware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(d, window_, a_.xdndProxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window_), 1);
    // SelectionClear reaches only the owner that loses the selection. XFixes also reports changes
    // between two other programs.
    XFixesSelectSelectionInput(d, window_, a_.clipboard, XFixesSetSelectionOwnerNotifyMask);
    XFlush(d);
    stopping_ = false;
    // Started once the window, atoms and pipe are ready, since run() uses them without a lock.
    thread_ = std::thread([this] { run(); });
    setClipboardPublisher([](const ClipboardContents& contents) { bridge().publish(contents); });
    return true;
  }

  void stop() {
    std::lock_guard<std::mutex> lock(startMutex_);
    if (!display_) return;
    // The publisher goes first, so the clipboard no longer calls into a bridge that is being taken
    // down.
    setClipboardPublisher(nullptr);
    {
      std::lock_guard<std::mutex> g(mutex_);
      stopping_ = true;
    }
    wake();
    // A broken connection ends the process from this thread (Xlib's exit): the static destructors that
    // stop the bridge then run on it, and the connection is past use.
    if (std::this_thread::get_id() == thread_.get_id()) {
      // A thread cannot join itself, so it is let go and the display, window and pipe are left as
      // they are.
      thread_.detach();
      return;
    }
    // The window, connection and pipe may be released only after this. If the thread is waiting
    // for another program's answer, the join lasts until that wait ends.
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    display_ = nullptr;
    close(wake_[0]);
    close(wake_[1]);
    owning_ = false;
    dropWindows_.clear();
  }

  void publish(const ClipboardContents& contents) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      // offerOf runs here on the caller's thread, so the closure carries its own copy and does not
      // depend on the contents after the call.
      work_.push_back([this, offer = offerOf(contents)] { own(offer); });
    }
    wake();
  }

  void addDropWindow(HWND hwnd, Window xWindow) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Queued because dropWindows_ and the connection belong to the bridge's thread. The two
      // properties send a source's drag messages to window_, while the messages still name xWindow
      // as their target.
      work_.push_back([this, hwnd, xWindow] {
        dropWindows_[xWindow] = hwnd;
        const long version = kXdndVersion;
        XChangeProperty(display_, xWindow, a_.xdndAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XChangeProperty(display_, xWindow, a_.xdndProxy, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window_), 1);
      });
    }
    wake();
  }

  void removeDropWindow(Window xWindow) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      // Once the entry is gone, a drag still over this window is answered with a refusal, and a
      // drop on it is not delivered.
      work_.push_back([this, xWindow] { dropWindows_.erase(xWindow); });
    }
    wake();
  }

  bool running() {
    std::lock_guard<std::mutex> lock(startMutex_);
    return display_ != nullptr;
  }

  static Bridge& bridge() {
    static auto* b = new Bridge;  // never destroyed: its thread may outlive static destruction
    return *b;
  }

 private:
  // The one drag in progress: who drags, over which of the program's windows, the type picked from
  // those offered, the last point reported and whether it was last answered with yes.
  struct Drag {
    Window source = 0, target = 0;
    Atom type = None;
    int rootX = 0, rootY = 0;
    bool accepted = false;
  };

  struct AtomSet {
    Atom clipboard, targets, timestamp, incr, utf8, text, plain, plainUtf8, html, uriList, mozUrl, transfer, stamp,
        xdndAware, xdndProxy, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection,
        xdndTypeList, xdndActionCopy;
  };

  void internAtoms() {
    // Each name stands beside the member it fills, so a new atom needs a member and a row here. A
    // member without a row stays 0, which is None.
    static constexpr std::pair<const char*, Atom AtomSet::*> names[] = {
        {"CLIPBOARD", &AtomSet::clipboard}, {"TARGETS", &AtomSet::targets}, {"TIMESTAMP", &AtomSet::timestamp},
        {"INCR", &AtomSet::incr}, {"UTF8_STRING", &AtomSet::utf8}, {"TEXT", &AtomSet::text},
        {"text/plain", &AtomSet::plain}, {"text/plain;charset=utf-8", &AtomSet::plainUtf8},
        {"text/html", &AtomSet::html}, {"text/uri-list", &AtomSet::uriList}, {"text/x-moz-url", &AtomSet::mozUrl},
        {"TOMELO_TRANSFER", &AtomSet::transfer}, {"TOMELO_STAMP", &AtomSet::stamp}, {"XdndAware", &AtomSet::xdndAware},
        {"XdndProxy", &AtomSet::xdndProxy}, {"XdndEnter", &AtomSet::xdndEnter}, {"XdndPosition", &AtomSet::xdndPosition},
        {"XdndStatus", &AtomSet::xdndStatus}, {"XdndLeave", &AtomSet::xdndLeave}, {"XdndDrop", &AtomSet::xdndDrop},
        {"XdndFinished", &AtomSet::xdndFinished}, {"XdndSelection", &AtomSet::xdndSelection},
        {"XdndTypeList", &AtomSet::xdndTypeList}, {"XdndActionCopy", &AtomSet::xdndActionCopy}};
    for (const auto& [name, member] : names) a_.*member = XInternAtom(display_, name, False);
  }

  void wake() {
    const char byte = 1;
    // The result may be ignored: if the pipe is full, the bytes already in it will wake the
    // thread.
    [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
  }

  void run() {
    for (;;) {
      std::vector<std::function<void()>> work;
      {
        std::lock_guard<std::mutex> g(mutex_);
        // Work still queued when stopping is not run.
        if (stopping_) return;
        // Taken out under the lock but run without it, so other threads can queue more while a
        // closure waits on the server.
        work.swap(work_);
      }
      for (auto& w : work) w();
      // Xlib may already have read events into its own queue, where poll cannot see them. The
      // queue must be empty before sleeping. XPending also flushes pending output.
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        handle(e);
      }
      // Set when the selection changed hands during a conversion. The continue goes back for work
      // and events that arrived during this import, instead of sleeping on them.
      if (importAgain_) {
        importAgain_ = false;
        importClipboard();
        continue;
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, -1);
      char drain[64];
      // Many wakes may collapse into one pass. Nothing is lost, since work is queued before its
      // byte is written and the queue is read again after this draining.
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
  }

  // A time of the server's, from a change of our own window's property.
  Time serverTime() {
    // Appending nothing leaves the property as it is but still raises a PropertyNotify, which
    // carries the server's time.
    XChangeProperty(display_, window_, a_.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    // XIfEvent blocks until a match and leaves other events queued in order for the main loop.
    XIfEvent(display_, &e,
             [](Display*, XEvent* ev, XPointer arg) -> Bool {
               return ev->type == PropertyNotify && ev->xproperty.window == *reinterpret_cast<Window*>(arg);
             },
             reinterpret_cast<XPointer>(&window_));
    return e.xproperty.time;
  }

  void own(const Offer& offer) {
    offer_ = offer;
    ownedAt_ = serverTime();
    XSetSelectionOwner(display_, a_.clipboard, window_, ownedAt_);
    // XSetSelectionOwner reports no result, and the server ignores a claim older than the present
    // owner's. Asking back shows whether it took effect.
    owning_ = XGetSelectionOwner(display_, a_.clipboard) == window_;
    XFlush(display_);
  }

  void handle(XEvent& e) {
    // Extension events are numbered from a base known only at run time, so they cannot be cases of
    // the switch below.
    if (e.type == fixesEvent_ + XFixesSelectionNotify) {
      auto& n = reinterpret_cast<XFixesSelectionNotifyEvent&>(e);
      // Our own claim is reported too; importing it would make the process ask itself for its own
      // clipboard.
      if (n.selection == a_.clipboard && n.owner != window_) {
        owning_ = false;
        // A running conversion already uses the single transfer property, so a new import is put
        // off until run() is back in its loop.
        if (converting_) importAgain_ = true;
        else importClipboard();
      }
      return;
    }
    switch (e.type) {
      case SelectionRequest: answer(e.xselectionrequest); break;
      case SelectionClear:
        if (e.xselectionclear.selection == a_.clipboard) owning_ = false;
        break;
      case ClientMessage: dragMessage(e.xclient); break;
      default: break;
    }
  }

  // ---- serving the process's clipboard ----

  void answer(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    // The reply goes into this property; None in the notification tells the requestor it was
    // refused.
    Atom property = r.property == None ? r.target : r.property;  // an old client names no property
    const std::string* bytes = nullptr;
    const bool textTarget = r.target == a_.utf8 || r.target == a_.plainUtf8 || r.target == a_.plain ||
                            r.target == XA_STRING || r.target == a_.text;
    // A request stamped before we took the selection was meant for an earlier owner. CurrentTime
    // is 0 and would always compare as older, so it is let through explicitly.
    if (r.selection != a_.clipboard || !owning_ || (r.time != CurrentTime && r.time < ownedAt_)) {
      property = None;
    } else if (r.target == a_.targets) {
      // The list must agree with the branches below: a form is named only when its string is not
      // empty, the same condition under which it is served.
      std::vector<Atom> targets{a_.targets, a_.timestamp};
      if (!offer_.text.empty()) targets.insert(targets.end(), {a_.utf8, a_.plainUtf8, a_.plain, XA_STRING, a_.text});
      if (!offer_.html.empty()) targets.push_back(a_.html);
      if (!offer_.uris.empty()) targets.push_back(a_.uriList);
      XChangeProperty(display_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
    } else if (r.target == a_.timestamp) {
      const long stamp = long(ownedAt_);
      XChangeProperty(display_, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&stamp), 1);
    } else if (textTarget && !offer_.text.empty()) {
      bytes = &offer_.text;
    } else if (r.target == a_.html && !offer_.html.empty()) {
      bytes = &offer_.html;
    } else if (r.target == a_.uriList && !offer_.uris.empty()) {
      bytes = &offer_.uris;
    } else {
      property = None;
    }
    if (bytes) {
      // Beyond one request's size a transfer would need INCR: refused rather than cut.
      const size_t limit = size_t(std::max(XExtendedMaxRequestSize(display_), XMaxRequestSize(display_))) * 4 - 1024;
      // TEXT leaves the encoding to the owner, so the answer names the real type, UTF8_STRING.
      const Atom type = r.target == a_.text ? a_.utf8 : r.target;
      if (bytes->size() > limit) property = None;
      else
        XChangeProperty(display_, r.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes->data()), int(bytes->size()));
    }
    reply.property = property;
    // Sent after the property is written, because the requestor reads it on this event. An event
    // mask of 0 delivers to the client that created the window.
    XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  // ---- reading another program's selection ----

  // The whole value of our transfer property (deleted as read); false when it is too large.
  bool readProperty(std::string& out, Atom& type, int& format) {
    out.clear();
    long offset = 0;
    for (;;) {
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // Asks for up to 1 << 20 units of 4 bytes, 4 MiB, at a time. The property is not deleted
      // here, so the following pieces can still be read.
      if (XGetWindowProperty(display_, window_, a_.transfer, offset, 1 << 20, False, AnyPropertyType, &type, &format,
                             &items, &after, &data) != Success)
        return false;
      // Xlib hands over format 32 items as longs, 8 bytes each on 64-bit Linux, not as 4 bytes.
      const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
      if (data) {
        out.append(reinterpret_cast<const char*>(data), items * unit);
        XFree(data);
      }
      // Checked after each piece, so at most one piece beyond the limit is ever held.
      if (out.size() > kMaxBytes) return false;
      if (after == 0) break;
      offset += long(items * unit / 4);
    }
    // In a chunked transfer this deletion is the signal for the owner to write the next chunk, so
    // it comes only once the value is completely read.
    XDeleteProperty(display_, window_, a_.transfer);
    return true;
  }

  // Waits (handling other events) for an event `wanted` accepts, up to the answer time; false on time out.
  bool waitFor(const std::function<bool(const XEvent&)>& wanted, XEvent& found) {
    // A fixed deadline on the steady clock: neither unrelated events nor a change of the system
    // time lengthens the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    converting_ = true;
    for (;;) {
      while (XPending(display_)) {
        XNextEvent(display_, &found);
        if (wanted(found)) {
          converting_ = false;
          return true;
        }
        // Other programs' requests are still answered during the wait. A change of clipboard owner
        // only sets importAgain_, because converting_ is true.
        handle(found);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      // The wake pipe is not watched here, so queued work and a stop request wait until this
      // function returns.
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, int(left.count()));
    }
    converting_ = false;
    return false;
  }

  // The selection converted to the target; false when its owner refused, did not answer or sent too much.
  bool convert(Atom selection, Atom target, Time time, std::string& out, Atom& type) {
    // Clears what an abandoned transfer may have left, so it cannot be taken for the new answer.
    XDeleteProperty(display_, window_, a_.transfer);
    XConvertSelection(display_, selection, target, a_.transfer, window_, time);
    XFlush(display_);
    XEvent e;
    const bool answered = waitFor(
        [&](const XEvent& ev) {
          return ev.type == SelectionNotify && ev.xselection.requestor == window_ && ev.xselection.selection == selection;
        },
        e);
    // A property of None is the owner's refusal, or the server's answer when nobody owns the
    // selection.
    if (!answered || e.xselection.property == None) return false;
    int format = 0;
    if (!readProperty(out, type, format)) return false;
    // With INCR the value just read is only an announcement, and deleting it in readProperty()
    // started the transfer. The event for that first value came before SelectionNotify and was
    // passed over in waitFor(), so it is not mistaken for a chunk.
    if (type != a_.incr) return true;
    // A large value comes in chunks, each announced by a new value of the property; an empty one ends it.
    std::string all;
    for (;;) {
      XEvent chunk;
      // Our own deletions raise PropertyNotify as well; only the state PropertyNewValue marks a
      // chunk.
      if (!waitFor(
              [&](const XEvent& ev) {
                return ev.type == PropertyNotify && ev.xproperty.window == window_ && ev.xproperty.atom == a_.transfer &&
                       ev.xproperty.state == PropertyNewValue;
              },
              chunk))
        return false;
      std::string part;
      if (!readProperty(part, type, format)) return false;
      if (part.empty()) break;
      all += part;
      // readProperty() bounds each chunk alone; this bounds their sum.
      if (all.size() > kMaxBytes) return false;
    }
    out = std::move(all);
    return true;
  }

  std::vector<Atom> atomsOf(const std::string& bytes) {
    // Counts in longs, matching how readProperty() stores format 32 items; with 8-byte longs, 20
    // bytes give 2 atoms and the rest is ignored.
    std::vector<Atom> atoms(std::min<size_t>(bytes.size() / sizeof(long), kMaxTypes));
    for (size_t i = 0; i < atoms.size(); ++i) {
      long value;
      memcpy(&value, bytes.data() + i * sizeof(long), sizeof value);
      atoms[i] = Atom(value);
    }
    return atoms;
  }

  void importClipboard() {
    const Time now = serverTime();
    // The notification may be out of date: a queued publish can have claimed the selection again
    // before the event was handled.
    if (XGetSelectionOwner(display_, a_.clipboard) == window_) return;
    ClipboardContents contents;
    std::string bytes;
    Atom type = None;
    if (convert(a_.clipboard, a_.targets, now, bytes, type)) {
      const std::vector<Atom> offered = atomsOf(bytes);
      auto has = [&](Atom a) { return std::find(offered.begin(), offered.end(), a) != offered.end(); };
      std::string text;
      // Ordered from UTF-8 to Latin-1, so the form that can lose characters comes last. A type
      // that is offered but fails to convert moves on to the next.
      for (Atom t : {a_.utf8, a_.plainUtf8, a_.plain, XA_STRING}) {
        if (!has(t) || !convert(a_.clipboard, t, now, text, type)) continue;
        if (t == XA_STRING) text = latin1ToUtf8(text);
        break;
      }
      std::string html, uris;
      if (has(a_.html) && convert(a_.clipboard, a_.html, now, html, type) && !html.empty())
        contents[RegisterClipboardFormat("HTML Format")] = htmlBlockOf(html);
      if (has(a_.uriList) && convert(a_.clipboard, a_.uriList, now, uris, type)) addUris(contents, urisOf(uris), text.empty());
      text = upTo0(text);
      if (!text.empty()) {
        const std::u16string wide = Utf8ToUtf16(text);
        contents[CF_TEXT] = text + '\0';
        // One unit more than the text has, to include the closing zero: two characters take (2 +
        // 1) * 2 = 6 bytes.
        contents[CF_UNICODETEXT].assign(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * 2);
      }
    }
    // Also reached with empty contents, as when the owner did not answer or the selection has no
    // owner, so the process's old content does not outlive its ownership.
    takeSystemClipboard(contents);
  }

  // Files as CF_HDROP, else the first address as the shell's URL (and as the text when there is none).
  static void addUris(ClipboardContents& contents, const std::vector<std::string>& uris, bool asText) {
    std::vector<std::string> paths;
    for (const std::string& uri : uris)
      if (const std::string path = pathOfUri(uri); !path.empty()) paths.push_back(path);
    // Equal counts mean every address is a local file. One file and one web address give 1 path
    // for 2 addresses, and the web address is taken instead.
    if (!paths.empty() && paths.size() == uris.size()) {
      if (HGLOBAL block = makeDropFiles(paths, POINT{0, 0})) {
        // The contents get a copy of the bytes, so the block is still ours to free.
        contents[CF_HDROP].assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
        GlobalUnlock(block);
        GlobalFree(block);
      }
      return;
    }
    for (const std::string& uri : uris) {
      if (!pathOfUri(uri).empty()) continue;
      contents[RegisterClipboardFormat("UniformResourceLocator")] = uri + '\0';
      if (asText) contents[CF_TEXT] = uri + '\0';
      return;
    }
  }

  // ---- other programs' drags (XDND, as the proxy of the program's windows) ----

  void send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.display = display_;
    m.window = to;
    m.message_type = type;
    m.format = 32;
    m.data.l[0] = l0;
    m.data.l[1] = l1;
    m.data.l[2] = l2;
    m.data.l[3] = l3;
    m.data.l[4] = l4;
    XSendEvent(display_, to, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
    XFlush(display_);
  }

  Atom pickType(const std::vector<Atom>& types) {
    // The order is our preference, not the source's: addresses first, then UTF-8 text, then
    // STRING. None makes the drag refused.
    for (Atom wanted : {a_.uriList, a_.mozUrl, a_.utf8, a_.plainUtf8, a_.plain, XA_STRING})
      if (std::find(types.begin(), types.end(), wanted) != types.end()) return wanted;
    return None;
  }

  void dragMessage(const XClientMessageEvent& m) {
    // The fields are read as longs below, which holds only for format 32.
    if (m.format != 32) return;
    if (m.message_type == a_.xdndEnter) {
      drag_ = Drag{};
      drag_.source = Window(m.data.l[0]);
      // The message arrives at the proxy, but its window field still names the window under the
      // pointer, the key used in dropWindows_.
      drag_.target = m.window;
      std::vector<Atom> types;
      // Bit 0 says that the source offers more than three types and lists them in a property on
      // its window; otherwise up to three stand in the message, with 0 for an unused place.
      if (m.data.l[1] & 1) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, drag_.source, a_.xdndTypeList, 0, long(kMaxTypes), False, XA_ATOM, &type, &format,
                               &items, &after, &data) == Success && data) {
          if (format == 32)
            for (unsigned long i = 0; i < items; ++i) types.push_back(reinterpret_cast<Atom*>(data)[i]);
          XFree(data);
        }
      } else {
        for (int i = 2; i < 5; ++i)
          if (m.data.l[i]) types.push_back(Atom(m.data.l[i]));
      }
      drag_.type = pickType(types);
    } else if (m.message_type == a_.xdndPosition) {
      if (Window(m.data.l[0]) != drag_.source) return;
      // The point is packed as x in the high and y in the low 16 bits: 0x01F40064 is x 500, y 100.
      drag_.rootX = int((m.data.l[2] >> 16) & 0xFFFF);
      drag_.rootY = int(m.data.l[2] & 0xFFFF);
      drag_.accepted = drag_.type != None && dropWindows_.count(drag_.target);
      // In the flags, 1 accepts the drop and 2 asks for position messages on every move, so 3 is
      // yes and 2 is no but keep reporting. The empty rectangle goes with that.
      send(drag_.source, a_.xdndStatus, long(drag_.target), drag_.accepted ? 3 : 2, 0, 0,
           drag_.accepted ? long(a_.xdndActionCopy) : 0);
    } else if (m.message_type == a_.xdndLeave) {
      drag_ = Drag{};
    } else if (m.message_type == a_.xdndDrop) {
      if (Window(m.data.l[0]) != drag_.source) return;
      // Copied and reset first, because convert() handles other events while it waits and a new
      // XdndEnter would overwrite drag_.
      const Drag drag = drag_;
      drag_ = Drag{};
      bool taken = false;
      std::string bytes;
      Atom type = None;
      // The conversion uses the time from the drop message, which ties the request to this drag.
      if (drag.accepted && convert(a_.xdndSelection, drag.type, Time(m.data.l[2]), bytes, type))
        taken = deliver(drag, bytes);
      // Sent after a refusal or a failure as well, since the source waits for this message to end
      // the drag.
      send(drag.source, a_.xdndFinished, long(drag.target), taken ? 1 : 0, taken ? long(a_.xdndActionCopy) : 0, 0, 0);
    }
  }

  // The dropped data handed to the window under the point, in the window core's screen coordinates.
  bool deliver(const Drag& drag, const std::string& bytes);

  // startMutex_ guards starting, stopping and the check for running; mutex_ guards the work queue
  // and the stop flag shared with the thread.
  std::mutex startMutex_, mutex_;
  Display* display_ = nullptr;
  Window window_ = 0;
  AtomSet a_{};
  int fixesEvent_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  bool stopping_ = false;
  std::vector<std::function<void()>> work_;
  // The bridge thread's own state.
  Offer offer_;
  bool owning_ = false, converting_ = false, importAgain_ = false;
  // Server time of our last claim; answer() refuses older requests by it and reports it for
  // TIMESTAMP.
  Time ownedAt_ = CurrentTime;
  std::map<Window, HWND> dropWindows_;
  Drag drag_;
};

bool Bridge::deliver(const Drag& drag, const std::string& bytes) {
  auto it = dropWindows_.find(drag.target);
  if (it == dropWindows_.end()) return false;
  // Where the window is on the display, the window core may not know (a window manager places it).
  int x = 0, y = 0;
  Window child = 0;
  // The server turns the root point into one relative to the window. If the window stands at (480,
  // 60) on the display, a drop at (500, 100) becomes (20, 40), which is then added to the corner
  // the window core knows.
  XTranslateCoordinates(display_, DefaultRootWindow(display_), drag.target, drag.rootX, drag.rootY, &x, &y, &child);
  RECT r{};
  if (!GetWindowRect(it->second, &r)) return false;
  const POINT at{r.left + x, r.top + y};
  if (drag.type == a_.uriList) {
    const std::vector<std::string> uris = urisOf(bytes);
    std::vector<std::string> paths;
    for (const std::string& uri : uris)
      if (const std::string path = pathOfUri(uri); !path.empty()) paths.push_back(path);
    // The same rule as for the clipboard: a file drop only if every address is a local file, else
    // the first that is not.
    if (!paths.empty() && paths.size() == uris.size()) return injectDroppedFiles(at, paths);
    for (const std::string& uri : uris)
      if (pathOfUri(uri).empty()) return injectDroppedData(at, uri, "");
    return false;
  }
  if (drag.type == a_.mozUrl) {  // UTF-16: the address, a line break, the title
    const std::string text = Utf16ToUtf8(wideUpTo0(bytes));
    return injectDroppedData(at, text.substr(0, text.find('\n')), "");
  }
  // STRING data is Latin-1 and is converted; the other text types are passed on as UTF-8 up to the
  // first zero.
  const std::string text = drag.type == XA_STRING ? latin1ToUtf8(upTo0(bytes)) : upTo0(bytes);
  return injectDroppedData(at, "", text);
}

}  // namespace

bool startSystemClipboard(const char* display) { return Bridge::bridge().start(display); }
void stopSystemClipboard() { Bridge::bridge().stop(); }

void systemDropWindow(HWND hwnd, unsigned long xWindow) {
  // Without a running bridge the window is not remembered, and stop() forgets those registered, so
  // windows must be registered after each start.
  if (Bridge::bridge().running()) Bridge::bridge().addDropWindow(hwnd, Window(xWindow));
}

void systemDropWindowGone(unsigned long xWindow) {
  if (Bridge::bridge().running()) Bridge::bridge().removeDropWindow(Window(xWindow));
}

}  // namespace tomelo::gui
