// The client item as a link to a file opened in the desktop's program: the path in the item's storage, the start, and the folder watch on inotify.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/Com/ComText.h"
#include "Platform/Gui/Clock.h"
#include "Platform/MfcWin/AfxOleDoc.h"
#include "Platform/Win32/ShellExecute.h"
#include "Platform/Win32/Threads.h"

// Keeps a link to a file as a path in the item's own storage, opens that file in another program
// and reports saves and closing through OnChange. CreateLinkFromFile writes the path; DoVerb reads
// it back, starts the program and sets up a Watch. A timer on a message-only window then calls
// CheckLinkedFile, which drains the folder's events, so the thread that called DoVerb must keep
// pumping messages. Close flushes a waiting change before it ends the watch.
IMPLEMENT_DYNAMIC(COleClientItem, CCmdTarget)

namespace {

constexpr DWORD kStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr char16_t kLinkStream[] = u"Link";
constexpr UINT kWatchPeriod = 100;     // ms between two looks at the folder's events
constexpr DWORD kOneSave = 500;        // changes closer than this are one save
constexpr char kWatchClass[] = "TomeloLinkWatch";

// Compared to tell a real change from a mere event. The inode is included so that a new file
// renamed over the old one counts even with equal size and time; a missing file leaves the
// defaults.
struct FileState {
  bool exists = false;
  off_t size = 0;
  timespec modified{};
  ino_t inode = 0;
  bool operator==(const FileState& o) const {
    return exists == o.exists && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && inode == o.inode;
  }
};

FileState stateOf(const std::string& path) {
  FileState state;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.size = st.st_size;
  state.modified = st.st_mtim;
  state.inode = st.st_ino;
  return state;
}

LRESULT CALLBACK watchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    if (auto* item = reinterpret_cast<COleClientItem*>(GetWindowLongPtr(hwnd, GWLP_USERDATA))) item->CheckLinkedFile();
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND makeWatchWindow(COleClientItem* item) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = watchProc;
    wc.lpszClassName = kWatchClass;
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  HWND hwnd = CreateWindowEx(0, kWatchClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd) return nullptr;
  // The window holds a bare pointer to the item, so it must go before the item does; the
  // destructor sees to that through endWatch.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(item));
  SetTimer(hwnd, 1, kWatchPeriod, nullptr);
  return hwnd;
}

}  // namespace

struct COleClientItem::Watch {
  int fd = -1;
  std::string path, name;
  FileState last;
  bool pending = false;
  DWORD changedAt = 0;
  HWND window = nullptr;
};

COleClientItem::COleClientItem(COleDocument* document) : m_pDocument(document) {}

COleClientItem::~COleClientItem() {
  endWatch();
  if (m_lpStorage) m_lpStorage->Release();
}

BOOL COleClientItem::CreateLinkFromFile(LPCSTR fileName, REFCLSID, OLERENDER, CLIPFORMAT, void*) {
  // An item takes one link only: while it has a storage, a second call is refused.
  if (!fileName || !m_pDocument || m_lpStorage) return FALSE;
  const int probe = ::open(fileName, O_RDONLY | O_CLOEXEC);
  if (probe < 0) return FALSE;
  struct stat st;
  // Opening for reading also succeeds on a folder, so the type is checked as well.
  const bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
  ::close(probe);
  if (!regular) return FALSE;
  // A document without a file of its own keeps its items in a compound file of the temporary folder.
  if (!m_pDocument->m_lpRootStg &&
      FAILED(StgCreateDocfile(nullptr, kStorageMode | STGM_CREATE, 0, &m_pDocument->m_lpRootStg)))
    return FALSE;
  static long counter = 0;
  // The counter starts anew with each process while the root storage may already hold items: if
  // Embedding 1 is taken, the loop goes on to Embedding 2.
  for (long n = ++counter;; n = ++counter) {
    m_strStorageName.Format("Embedding %ld", n);
    const std::u16string name = tomelo::com::toUtf16(static_cast<LPCSTR>(m_strStorageName));
    HRESULT hr = m_pDocument->m_lpRootStg->CreateStorage(name.c_str(), kStorageMode | STGM_FAILIFTHERE, 0, 0, &m_lpStorage);
    if (hr == STG_E_FILEALREADYEXISTS) continue;
    if (FAILED(hr)) return FALSE;
    break;
  }
  IStream* stream = nullptr;
  HRESULT hr = m_lpStorage->CreateStream(kLinkStream, kStorageMode | STGM_CREATE, 0, 0, &stream);
  if (SUCCEEDED(hr)) {
    ULONG written = 0;
    hr = stream->Write(fileName, ULONG(strlen(fileName)), &written);
    stream->Release();
  }
  // Inner storage first, then the root: a commit of the child reaches no further than its parent.
  if (SUCCEEDED(hr)) hr = m_lpStorage->Commit(STGC_DEFAULT);
  if (SUCCEEDED(hr)) hr = m_pDocument->m_lpRootStg->Commit(STGC_DEFAULT);
  if (FAILED(hr)) {
    Delete(FALSE);
    return FALSE;
  }
  return TRUE;
}

bool COleClientItem::readLinkPath(CString& path) const {
  if (!m_lpStorage) return false;
  IStream* stream = nullptr;
  if (FAILED(m_lpStorage->OpenStream(kLinkStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) return false;
  std::string text;
  char chunk[4096];
  // The path is stored without a terminating null, so its length comes from reading to the end.
  for (;;) {
    ULONG read = 0;
    if (FAILED(stream->Read(chunk, sizeof chunk, &read)) || read == 0) break;
    text.append(chunk, read);
  }
  stream->Release();
  path = text.c_str();
  return !text.empty();
}

BOOL COleClientItem::DoVerb(LONG verb, CView*, MSG*) {
  if (verb != OLEIVERB_OPEN && verb != OLEIVERB_PRIMARY && verb != OLEIVERB_SHOW) return FALSE;
  CString path;
  if (!readLinkPath(path)) return FALSE;
  // The item holds a single watch and process handle, so those of an earlier open are dropped
  // before new ones are set.
  endWatch();
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = path;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&info)) return FALSE;
  m_hProcess = info.hProcess;

  auto* watch = new Watch;
  watch->path = static_cast<LPCSTR>(path);
  const size_t slash = watch->path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : watch->path.substr(0, slash));
  watch->name = slash == std::string::npos ? watch->path : watch->path.substr(slash + 1);
  watch->last = stateOf(watch->path);
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Editors that save by writing a new file and renaming it over the old one are seen by the folder's
  // events, which a watch of the file itself would lose with its inode.
  if (watch->fd >= 0 && inotify_add_watch(watch->fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
    ::close(watch->fd);
    watch->fd = -1;
  }
  m_pWatch = watch;
  watch->window = makeWatchWindow(this);
  return TRUE;
}

void COleClientItem::CheckLinkedFile() { look(false); }

void COleClientItem::look(bool flush) {
  Watch* watch = m_pWatch;
  if (!watch) return;
  bool touched = false;
  if (watch->fd >= 0) {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(watch->fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len && watch->name == event->name) touched = true;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
  }
  if (touched) {
    const FileState now = stateOf(watch->path);
    // An event for the name is not enough: the state must differ, and a file that is gone for the
    // moment is not reported, as a rename may yet bring it back.
    if (!(now == watch->last) && now.exists) {
      watch->last = now;
      watch->pending = true;
      watch->changedAt = tomelo::gui::tickCount();
    }
  }
  // Each further change restarts the wait: changes seen at 0, 200 and 400 ms give one notice, at
  // the first look from 900 ms on. Close passes flush to skip the wait.
  if (watch->pending && (flush || tomelo::gui::tickCount() - watch->changedAt >= kOneSave)) {
    watch->pending = false;
    // This comes last because a handler may call Close, which deletes watch.
    OnChange(OLE_SAVED, 0);
  }
}

BOOL COleClientItem::IsRunning() const {
  DWORD code = 0;
  return m_hProcess && GetExitCodeProcess(m_hProcess, &code) && code == STILL_ACTIVE;
}

void COleClientItem::endWatch() {
  Watch* watch = m_pWatch;
  // The member is cleared before the window goes, so a look during the teardown finds no watch.
  m_pWatch = nullptr;
  if (watch) {
    if (watch->window) DestroyWindow(watch->window);
    if (watch->fd >= 0) ::close(watch->fd);
    delete watch;
  }
  if (m_hProcess) {
    CloseHandle(m_hProcess);
    m_hProcess = nullptr;
  }
}

void COleClientItem::Close(DWORD) {
  look(true);  // what was seen is not lost with the watch
  endWatch();
  OnChange(OLE_CLOSED, 0);
}

// With autoDelete the stored link is removed from the document and the object deletes itself, so
// it must come from new and not be used afterwards; without it the item only lets go of its watch
// and storage.
void COleClientItem::Delete(BOOL autoDelete) {
  endWatch();
  if (m_lpStorage) {
    m_lpStorage->Release();
    m_lpStorage = nullptr;
    if (autoDelete && m_pDocument && m_pDocument->m_lpRootStg && !m_strStorageName.IsEmpty()) {
      const std::u16string name = tomelo::com::toUtf16(static_cast<LPCSTR>(m_strStorageName));
      m_pDocument->m_lpRootStg->DestroyElement(name.c_str());
      m_pDocument->m_lpRootStg->Commit(STGC_DEFAULT);
    }
  }
  if (autoDelete) delete this;
}

void COleClientItem::OnChange(OLE_NOTIFICATION, DWORD) {}
