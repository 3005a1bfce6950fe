// DDE on Unix-domain sockets: one socket per service in the user's private folder, answered on the server's UI thread.
//
// Wire format, both ways: a frame is a 32-bit kind, a 32-bit payload length and the payload.
// Requests: Connect (service NUL topic NUL), Execute (the command's bytes, only after an accepted
// Connect), FindWindow (class NUL name NUL, a leading flag byte telling whether a name is given),
// WindowCall (64-bit handle, 32-bit call, 32-bit argument). Every request gets one Answer frame
// holding a 64-bit result. Either side closes the socket to end the conversation.
//
// Invariants:
// 1. A service has one owner: the process holding the exclusive lock of "<name>.lock" beside the
//    socket. A socket left by a dead owner is replaced by the next process that takes the lock.
// 2. Both ends check the peer's user id before reading anything from it.
// 3. Every wait is bounded: socket I/O by deadlines, the hand-over to the UI thread by a timeout
//    and by the service's stop.
#include "Platform/Gui/Dde.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/Threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Numbers from kConnect to kAnswer travel in frame headers. kDisconnectJob exists only inside the
// process: serveConnection makes it itself, and its switch has no case for it, so a peer sending
// 0x100 just loses the connection.
enum Kind : uint32_t { kConnect = 1, kExecute = 2, kFindWindow = 3, kWindowCall = 4, kAnswer = 0x80, kDisconnectJob = 0x100 };

// Payload limit of 1,048,576 bytes. DdeClientTransaction refuses longer commands up front, and
// readFrame refuses them on arrival before allocating, so a change here affects both ends.
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr int kConnectMs = 2000;
constexpr int kServeMs = 10000;     // how long a request may wait for the UI thread
constexpr int kIdleMs = 30000;      // a silent conversation is ended after this
constexpr size_t kMaxServices = 64;  // sockets a window search asks at most
constexpr UINT kJobMessage = WM_APP + 0x3DE;
const char kWindowClass[] = "TomeloDdeWindow";
// Marks a handle that stands for a window in another process. The bits below the tag hold a table
// index: entry 0 becomes 0x7EE0000000000004, from (0 + 1) << 2.
constexpr uintptr_t kRemoteTag = 0x7EE0000000000000ull;

// ---- string handles: one entry per text, case folded ----

struct Atom {
  std::string text;
  int refs = 0;
};

// Guards the atom table, including the text and reference count of each entry. The functions that
// take it call nothing that locks again, so it is held only briefly.
std::mutex& atomMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, Atom*>& atoms() {
  static std::map<std::string, Atom*> table;
  return table;
}
std::string folded(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}
// The address of the table entry is the handle, so equal texts share one handle whatever their
// case. The first spelling stays: adding "Excel" and then "EXCEL" gives the same handle twice,
// text "Excel", two references. Each call must be matched by one releaseAtom.
HSZ addAtom(const std::string& text) {
  std::lock_guard<std::mutex> lock(atomMutex());
  Atom*& a = atoms()[folded(text)];
  if (!a) a = new Atom{text, 0};
  a->refs++;
  return reinterpret_cast<HSZ>(a);
}
bool releaseAtom(HSZ hsz) {
  std::lock_guard<std::mutex> lock(atomMutex());
  // The table is searched by address and the handle is not dereferenced until it is found, so an
  // unknown or already freed handle gives false instead of touching freed memory.
  for (auto it = atoms().begin(); it != atoms().end(); ++it) {
    if (reinterpret_cast<HSZ>(it->second) != hsz) continue;
    if (--it->second->refs == 0) {
      delete it->second;
      atoms().erase(it);
    }
    return true;
  }
  return false;
}
bool atomText(HSZ hsz, std::string* text) {
  std::lock_guard<std::mutex> lock(atomMutex());
  for (const auto& [key, a] : atoms())
    if (reinterpret_cast<HSZ>(a) == hsz) return *text = a->text, true;
  return false;
}
// A handle the DDE layer makes for a text that came from a peer, freed after the callback.
struct TempAtom {
  explicit TempAtom(const std::string& text) : hsz(addAtom(text)) {}
  ~TempAtom() { releaseAtom(hsz); }
  TempAtom(const TempAtom&) = delete;
  TempAtom& operator=(const TempAtom&) = delete;
  HSZ hsz;
};

// ---- data handles ----

struct Data {
  // The address of this object is the data handle passed to the callback. It is valid only while
  // it is in liveData, which runJob ensures for the duration of one XTYP_EXECUTE callback.
  std::vector<BYTE> bytes;
};
std::mutex& dataMutex() {
  static std::mutex m;
  return m;
}
std::set<Data*>& liveData() {
  static std::set<Data*> s;
  return s;
}

// ---- sockets ----

std::string socketName(const std::string& service) {
  // Turns a service name into a file name. Folding first makes names that differ only in case meet
  // at one socket; escaping '/' keeps the name inside the folder, and escaping '%' keeps different
  // names apart. "My App" becomes "my%20app".
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : folded(service)) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Never negative, because poll takes a negative timeout as "wait forever". A deadline already
// passed gives 0, so poll still checks once without blocking.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// True means only that poll reported something, which may be an error or a hang-up; the send or
// recv that follows finds out which. The time left is worked out again after a signal, so
// interruptions don't extend the deadline.
bool waitFd(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, remainingMs(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool writeAll(int fd, const void* data, size_t size, Clock::time_point deadline) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (!waitFd(fd, POLLOUT, deadline)) return false;
    // The socket may take only part of the data, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would end the
    // process by default.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, void* data, size_t size, Clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    if (!waitFd(fd, POLLIN, deadline)) return false;
    ssize_t n = recv(fd, p, size, 0);
    // End of stream before the full size counts as failure, so a frame cut short is never handed
    // on. A size of 0 succeeds without touching the socket, which is how empty payloads pass.
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool sendFrame(int fd, uint32_t kind, const std::string& payload, Clock::time_point deadline) {
  // Numbers go out in the machine's own byte order, which is enough because a Unix-domain socket
  // joins processes on one machine.
  uint32_t header[2] = {kind, static_cast<uint32_t>(payload.size())};
  return writeAll(fd, header, sizeof header, deadline) && writeAll(fd, payload.data(), payload.size(), deadline);
}

bool readFrame(int fd, uint32_t* kind, std::string* payload, Clock::time_point deadline) {
  uint32_t header[2];
  if (!readAll(fd, header, sizeof header, deadline)) return false;
  // The length comes from the peer, so it is checked before the buffer is allocated.
  if (header[1] > kMaxPayload) return false;
  payload->assign(header[1], '\0');
  if (!readAll(fd, payload->data(), header[1], deadline)) return false;
  *kind = header[0];
  return true;
}

std::string u64Payload(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }
bool readAnswer(int fd, uint64_t* result, Clock::time_point deadline) {
  uint32_t kind;
  std::string payload;
  // Anything but an Answer of exactly eight bytes is a failure, and *result is then left
  // untouched. Callers set it to 0 beforehand.
  if (!readFrame(fd, &kind, &payload, deadline) || kind != kAnswer || payload.size() != sizeof(uint64_t)) return false;
  memcpy(result, payload.data(), sizeof *result);
  return true;
}

bool peerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies these credentials, so the peer cannot choose them by what it sends. The
  // comparison uses effective user ids.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
}

bool socketAddress(const std::string& path, sockaddr_un* addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must leave room for its terminating NUL. With the 108-byte sun_path of Linux, 107
  // characters fit and 108 are refused rather than cut, since a cut path would name another file.
  if (path.size() >= sizeof addr->sun_path) return false;
  memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A connected socket to a service's socket file whose owner is this user, else -1.
int connectSocket(const std::string& path, int timeoutMs) {
  sockaddr_un addr;
  if (!socketAddress(path, &addr)) return -1;
  // Non-blocking, so that waiting happens in waitFd under a deadline and not inside connect, send
  // or recv.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (r != 0 && (errno == EINPROGRESS || errno == EAGAIN)) {
    int err = 0;
    socklen_t len = sizeof err;
    r = waitFd(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
  }
  if (r != 0 || !peerIsUs(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// One request on a new connection, for the calls that need no conversation.
bool oneRequest(const std::string& path, uint32_t kind, const std::string& payload, uint64_t* result) {
  int fd = connectSocket(path, kConnectMs);
  if (fd < 0) return false;
  // The server gives a queued job 10000 ms, so the client waits 12000 ms in total. That leaves
  // time for the server's own "no answer" result of 0 to arrive.
  auto deadline = Clock::now() + std::chrono::milliseconds(kServeMs + kConnectMs);
  bool ok = sendFrame(fd, kind, payload, deadline) && readAnswer(fd, result, deadline);
  close(fd);
  return ok;
}

// ---- instances and services ----

struct Instance;

// A request handed from a service's thread to the instance's UI thread.
struct Job {
  // Shared by the service's thread and the UI thread. The request fields are filled in before the
  // job is posted and not changed by the service's thread afterwards; mutex guards the three flags
  // and the result.
  uint32_t kind = 0;
  std::string payload;
  HCONV conv = nullptr;
  std::string topic;
  std::mutex mutex;
  std::condition_variable done;
  // Under the mutex a job becomes either started or abandoned, never both. That is what lets the
  // service's thread free the conversation after giving up on a job.
  bool started = false;
  bool finished = false;
  bool abandoned = false;
  uint64_t result = 0;
};

struct Service {
  std::string name;
  std::string socketPath;
  // Holds the service's lock for as long as it is open. It is closed last in stopService.
  int lockFd = -1;
  int listenFd = -1;
  // A pipe that wakes the service's thread out of poll. The byte written on stop is never read, so
  // the pipe stays readable and both nextFrame and serve notice it.
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::thread thread;
  Instance* owner = nullptr;
};

struct Instance {
  DWORD id = 0;
  PFNCALLBACK callback = nullptr;
  DWORD commands = 0;
  HWND window = nullptr;
  DWORD thread = 0;  // the thread whose message loop runs the callback
  UINT lastError = DMLERR_NO_ERROR;
  std::vector<std::unique_ptr<Service>> services;
};

// The server side of a conversation, the handle the callback sees.
struct ServerConv {
  // Lives in serveConnection for one conversation. Its address is the HCONV given to the callback,
  // so it must not move or be freed while a job may still use it.
  std::string service;
  std::string topic;
};

// The client side of a conversation.
struct ClientConv {
  // Becomes -1 once a transaction has failed on the socket. The handle itself stays valid until
  // DdeDisconnect or DdeUninitialize frees it.
  int fd = -1;
  DWORD instance = 0;
};

// Guards the instance table, the instances' errors and the client conversations. It has to be
// recursive because some callers already hold it when they call setError, as DdeClientTransaction
// does after a failed exchange.
std::recursive_mutex& instanceMutex() {
  static std::recursive_mutex m;
  return m;
}
std::map<DWORD, Instance*>& instances() {
  static std::map<DWORD, Instance*> table;
  return table;
}
Instance* findInstance(DWORD id) {
  auto it = instances().find(id);
  return it == instances().end() ? nullptr : it->second;
}
std::set<ClientConv*>& clientConvs() {
  static std::set<ClientConv*> s;
  return s;
}

void setError(DWORD id, UINT error) {
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  // An instance that has gone in the meantime is skipped, so callers may report an error after a
  // long wait without looking it up again.
  if (Instance* inst = findInstance(id)) inst->lastError = error;
}

bool serviceRegistered(Instance* inst, const std::string& name) {
  for (const auto& s : inst->services)
    if (strcasecmp(s->name.c_str(), name.c_str()) == 0) return true;
  return false;
}

// Runs on the UI thread: the callback's answer to one request.
uint64_t runJob(Instance* inst, Job& job) {
  switch (job.kind) {
    case kConnect: {
      const std::string service = job.payload.substr(0, job.payload.find('\0'));
      // With APPCMD_FILTERINITS the callback is asked only about services this instance has
      // registered; others are refused here with 0.
      if ((inst->commands & APPCMD_FILTERINITS) && !serviceRegistered(inst, service)) return 0;
      TempAtom hszService(service), hszTopic(job.topic);
      if (!inst->callback(XTYP_CONNECT, 0, nullptr, hszTopic.hsz, hszService.hsz, nullptr, 0, 0)) return 0;
      // The confirmation follows only an accepted connect and is the first call that carries the
      // conversation handle. The XTYP_CONNECT call before it passes null.
      inst->callback(XTYP_CONNECT_CONFIRM, 0, job.conv, hszTopic.hsz, hszService.hsz, nullptr, 0, 0);
      return 1;
    }
    case kExecute: {
      // The handle must be in liveData before the callback runs, or DdeGetData would not recognize
      // it. It is withdrawn before the bytes are deleted, so a callback that keeps the handle
      // later gets 0 from DdeGetData.
      auto* data = new Data{std::vector<BYTE>(job.payload.begin(), job.payload.end())};
      {
        std::lock_guard<std::mutex> lock(dataMutex());
        liveData().insert(data);
      }
      TempAtom hszTopic(job.topic);
      HDDEDATA answer = inst->callback(XTYP_EXECUTE, 1 /* CF_TEXT */, job.conv, hszTopic.hsz, nullptr,
                                       reinterpret_cast<HDDEDATA>(data), 0, 0);
      {
        std::lock_guard<std::mutex> lock(dataMutex());
        liveData().erase(data);
      }
      delete data;
      return reinterpret_cast<uintptr_t>(answer);
    }
    case kDisconnectJob:
      inst->callback(XTYP_DISCONNECT, 0, job.conv, nullptr, nullptr, nullptr, 0, 0);
      return 0;
    case kFindWindow: {
      if (job.payload.empty()) return 0;
      const bool hasName = job.payload[0] != 0;
      const std::string rest = job.payload.substr(1);
      const size_t nul = rest.find('\0');
      if (nul == std::string::npos) return 0;
      const std::string cls = rest.substr(0, nul);
      // If the second NUL is absent, the computed length is huge and substr stops at the end of
      // the text. A NUL as the last character gives an empty name, not an error.
      const std::string name = rest.substr(nul + 1, rest.find('\0', nul + 1) - nul - 1);
      return reinterpret_cast<uintptr_t>(FindWindowEx(nullptr, nullptr, cls.c_str(), hasName ? name.c_str() : nullptr));
    }
    case kWindowCall: {
      // Eight bytes of handle, four of call and four of argument, the layout CallRemoteWindow
      // writes. memcpy is used because the payload has no guaranteed alignment for these types.
      if (job.payload.size() != 16) return 0;
      uint64_t handle;
      int32_t call, argument;
      memcpy(&handle, job.payload.data(), 8);
      memcpy(&call, job.payload.data() + 8, 4);
      memcpy(&argument, job.payload.data() + 12, 4);
      HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
      // Only top-level windows are offered to other processes.
      if (!IsWindow(hwnd) || GetParent(hwnd) != nullptr) return 0;
      switch (static_cast<tomelo::gui::RemoteCall>(call)) {
        case tomelo::gui::RemoteCall::IsWindow: return 1;
        case tomelo::gui::RemoteCall::IsIconic: return IsIconic(hwnd) ? 1 : 0;
        case tomelo::gui::RemoteCall::ShowWindow:
          // The argument comes from another process, so values outside SW_HIDE to 11 return 0
          // without reaching ShowWindow.
          if (argument < SW_HIDE || argument > 11) return 0;
          return ShowWindow(hwnd, argument) ? 1 : 0;
      }
      return 0;
    }
  }
  return 0;
}

LRESULT CALLBACK ddeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kJobMessage) return DefWindowProc(hwnd, message, wParam, lParam);
  // Takes over the holder that dispatchJob allocated, so it is freed on every return below. The
  // shared pointer in it keeps the job alive even if the service's thread has stopped waiting.
  std::unique_ptr<std::shared_ptr<Job>> holder(reinterpret_cast<std::shared_ptr<Job>*>(lParam));
  Job& job = **holder;
  Instance* inst;
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    inst = findInstance(static_cast<DWORD>(wParam));
  }
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    // An abandoned job must not run, because its conversation may already be freed. Without an
    // instance the job is left unfinished, and dispatchJob gives up on it at its deadline or at
    // the service's stop.
    if (job.abandoned || !inst) return 0;
    job.started = true;
  }
  uint64_t result = runJob(inst, job);
  std::lock_guard<std::mutex> lock(job.mutex);
  job.result = result;
  job.finished = true;
  job.done.notify_all();
  return 0;
}

// Hands the job to the UI thread and waits for its answer, a bounded time; 0 when none came.
uint64_t dispatchJob(Service* svc, HWND window, DWORD id, const std::shared_ptr<Job>& job) {
  // Once PostMessage succeeds, the holder belongs to the message and ddeWindowProc deletes it;
  // only a failed post leaves it to be deleted here.
  auto* holder = new std::shared_ptr<Job>(job);
  if (!PostMessage(window, kJobMessage, id, reinterpret_cast<LPARAM>(holder))) {
    delete holder;
    return 0;
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(kServeMs);
  std::unique_lock<std::mutex> lock(job->mutex);
  while (!job->finished) {
    // A job the UI thread has begun is waited for: its conversation must outlive it.
    if (!job->started && (svc->stopping || Clock::now() >= deadline)) {
      job->abandoned = true;
      return 0;
    }
    // Stopping the service does not signal this condition, so the wait wakes every 50 ms to look
    // at the stop flag and the deadline again.
    job->done.wait_for(lock, std::chrono::milliseconds(50));
  }
  return job->result;
}

// Waits for a frame or for the service's stop; false on stop, silence or a broken peer.
bool nextFrame(Service* svc, int fd, uint32_t* kind, std::string* payload) {
  pollfd p[2] = {{fd, POLLIN, 0}, {svc->wake[0], POLLIN, 0}};
  for (;;) {
    int r = poll(p, 2, kIdleMs);
    if (r < 0 && errno == EINTR) continue;
    // The stop is checked before the request is read, so a frame that arrives together with it is
    // dropped. A hang-up also makes poll return; readFrame then fails at the end of the stream.
    if (r <= 0 || (p[1].revents & POLLIN) || svc->stopping) return false;
    break;
  }
  // The idle limit covers only the wait for the first byte. Once something has arrived, the whole
  // frame must follow within 10000 ms.
  return readFrame(fd, kind, payload, Clock::now() + std::chrono::milliseconds(kServeMs));
}

void serveConnection(Service* svc, HWND window, DWORD id, int fd) {
  std::unique_ptr<ServerConv> conv;
  uint32_t kind;
  std::string payload;
  while (nextFrame(svc, fd, &kind, &payload)) {
    auto job = std::make_shared<Job>();
    job->kind = kind;
    job->payload = payload;
    uint64_t result = 0;
    switch (kind) {
      case kConnect: {
        const size_t first = payload.find('\0');
        const size_t second = first == std::string::npos ? first : payload.find('\0', first + 1);
        // Both NULs must be present, and a connection carries at most one conversation. For
        // "excel", NUL, "sheet1", NUL the positions are 5 and 12, so the topic has 12 - 5 - 1 = 6
        // characters. A malformed or repeated Connect is answered with 0 and the connection stays
        // open.
        if (conv || second == std::string::npos) break;
        const std::string service = payload.substr(0, first);
        if (strcasecmp(service.c_str(), svc->name.c_str()) != 0) break;
        auto made = std::make_unique<ServerConv>(ServerConv{service, payload.substr(first + 1, second - first - 1)});
        job->topic = made->topic;
        job->conv = reinterpret_cast<HCONV>(made.get());
        result = dispatchJob(svc, window, id, job);
        // Kept only when accepted. Otherwise it is freed here, which is possible because
        // dispatchJob returns only when the job has finished or can no longer start.
        if (result) conv = std::move(made);
        break;
      }
      case kExecute:
        // Execute without an accepted Connect is answered with 0 and never reaches the callback.
        if (!conv) break;
        job->topic = conv->topic;
        job->conv = reinterpret_cast<HCONV>(conv.get());
        result = dispatchJob(svc, window, id, job);
        break;
      case kFindWindow:
      case kWindowCall:
        result = dispatchJob(svc, window, id, job);
        break;
      default:
        // An unknown kind ends the connection without an Answer. Setting fd to -1 prevents a
        // second close below.
        close(fd);
        fd = -1;
        break;
    }
    if (fd < 0 || !sendFrame(fd, kAnswer, u64Payload(result), Clock::now() + std::chrono::milliseconds(kServeMs)))
      break;
  }
  // Reached on every way out of the loop, whether the peer left, fell silent or the service is
  // stopping. The conversation is freed only after dispatchJob has returned, so the callback never
  // sees a dead handle.
  if (conv) {
    auto job = std::make_shared<Job>();
    job->kind = kDisconnectJob;
    job->conv = reinterpret_cast<HCONV>(conv.get());
    dispatchJob(svc, window, id, job);
  }
  if (fd >= 0) close(fd);
}

void serve(Service* svc, HWND window, DWORD id) {
  while (!svc->stopping) {
    pollfd p[2] = {{svc->listenFd, POLLIN, 0}, {svc->wake[0], POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (p[1].revents & POLLIN) || svc->stopping) break;
    // The accepted socket is made non-blocking explicitly, since Linux does not pass that flag on
    // from the listening socket.
    int fd = accept4(svc->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Nothing is read from a peer of another user.
    if (!peerIsUs(fd)) {
      close(fd);
      continue;
    }
    // Connections are served one after another on this thread. While one is open, further clients
    // wait in the listen queue.
    serveConnection(svc, window, id, fd);
  }
}

void stopService(Service* svc) {
  // The flag is set before the pipe is written, so a thread woken by the pipe finds it set. The
  // join must come before the descriptors are closed, because the thread still polls them.
  svc->stopping = true;
  if (svc->wake[1] >= 0) {
    ssize_t ignored = write(svc->wake[1], "x", 1);
    (void)ignored;
  }
  if (svc->thread.joinable()) svc->thread.join();
  // The socket file is removed while the lock is still held. After the lock is released a new
  // owner could already have bound the same path, and the unlink would remove its socket.
  if (svc->listenFd >= 0) {
    close(svc->listenFd);
    unlink(svc->socketPath.c_str());
  }
  for (int& fd : svc->wake)
    if (fd >= 0) close(fd), fd = -1;
  // The lock file stays: removing it could let two processes each lock a file of that name.
  if (svc->lockFd >= 0) close(svc->lockFd);
}

std::unique_ptr<Service> startService(Instance* inst, const std::string& name) {
  const std::string folder = tomelo::gui::DdeSocketFolder();
  if (folder.empty() || name.empty()) return nullptr;
  auto svc = std::make_unique<Service>();
  svc->name = name;
  svc->owner = inst;
  const std::string base = folder + "/" + socketName(name);
  svc->socketPath = base + ".dde";
  sockaddr_un addr;
  if (!socketAddress(svc->socketPath, &addr)) return nullptr;
  // O_CLOEXEC matters for ownership: a program started by this process would otherwise inherit the
  // descriptor and keep the lock after this process has ended.
  svc->lockFd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (svc->lockFd < 0) return nullptr;
  // Does not wait: if another process owns the service, registration fails at once and
  // DdeNameService reports DMLERR_DLL_USAGE.
  if (flock(svc->lockFd, LOCK_EX | LOCK_NB) != 0) {
    close(svc->lockFd);
    return nullptr;
  }
  // The lock is ours, so a socket still there belongs to an owner that died.
  struct stat st;
  // lstat looks at the entry itself, not at what a symbolic link points to. Only a socket
  // belonging to this user is removed; anything else at that path makes the start fail and is left
  // alone.
  if (lstat(svc->socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || unlink(svc->socketPath.c_str()) != 0) {
      close(svc->lockFd);
      return nullptr;
    }
  }
  svc->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The mode is set between bind and listen. Until listen is called no connection is accepted, so
  // no client gets in under the mode that bind left. stopService copes with a start that failed
  // halfway, because unset descriptors are -1 and the thread is not joinable.
  if (svc->listenFd < 0 || bind(svc->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(svc->socketPath.c_str(), 0600) != 0 || listen(svc->listenFd, 16) != 0 ||
      pipe2(svc->wake, O_CLOEXEC) != 0) {
    stopService(svc.get());
    return nullptr;
  }
  // Window and id are copied for the thread, so it needs neither the instance nor its lock. The
  // raw Service pointer stays good because the unique_ptr only changes hands, and stopService
  // joins the thread.
  HWND window = inst->window;
  DWORD id = inst->id;
  Service* raw = svc.get();
  svc->thread = std::thread([raw, window, id] { serve(raw, window, id); });
  return svc;
}

// A service served on the calling thread: asking it would wait for the thread's own message loop.
bool servedHere(const std::string& socketPath) {
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  const DWORD self = GetCurrentThreadId();
  for (const auto& [id, inst] : instances())
    for (const auto& s : inst->services)
      if (s->socketPath == socketPath && inst->thread == self) return true;
  return false;
}

// ---- windows of other processes ----

std::mutex& remoteMutex() {
  static std::mutex m;
  return m;
}
// Entries are added and never removed or reordered, so the index inside a remote handle keeps its
// meaning for the life of the process.
std::vector<std::pair<std::string, uint64_t>>& remoteWindows() {
  static std::vector<std::pair<std::string, uint64_t>> table;
  return table;
}

}  // namespace

UINT DdeInitialize(LPDWORD instance, PFNCALLBACK callback, DWORD commands, DWORD) {
  if (!instance || !callback) return DMLERR_INVALIDPARAMETER;
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  if (*instance) {
    Instance* existing = findInstance(*instance);
    if (!existing) return DMLERR_INVALIDPARAMETER;
    // APPCMD_CLIENTONLY cannot be taken off later, because such an instance was made without the
    // window that services need.
    existing->commands = commands | (existing->commands & APPCMD_CLIENTONLY);
    return DMLERR_NO_ERROR;
  }
  static DWORD nextId = 0;
  auto inst = std::make_unique<Instance>();
  inst->callback = callback;
  inst->commands = commands;
  if (!(commands & APPCMD_CLIENTONLY)) {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ddeWindowProc;
      wc.lpszClassName = kWindowClass;
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    // Jobs are posted to the window created next, so the callback runs on this thread, and only
    // while it dispatches messages.
    inst->thread = GetCurrentThreadId();
    inst->window = CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!inst->window) return DMLERR_SYS_ERROR;
  }
  // Ids start at 1, which leaves 0 free to mean "no instance yet" in the caller's variable.
  inst->id = ++nextId;
  *instance = inst->id;
  const DWORD id = inst->id;
  instances()[id] = inst.release();
  return DMLERR_NO_ERROR;
}

BOOL DdeUninitialize(DWORD instance) {
  Instance* inst;
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    inst = findInstance(instance);
    if (!inst) return FALSE;
    // The instance leaves the table first, so a job message handled from now on finds none and
    // does not call the callback. The services are then stopped without the lock held.
    instances().erase(instance);
  }
  for (auto& s : inst->services) stopService(s.get());
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    for (auto it = clientConvs().begin(); it != clientConvs().end();) {
      if ((*it)->instance != instance) {
        ++it;
        continue;
      }
      if ((*it)->fd >= 0) close((*it)->fd);
      delete *it;
      it = clientConvs().erase(it);
    }
  }
  if (inst->window) DestroyWindow(inst->window);
  delete inst;
  return TRUE;
}

UINT DdeGetLastError(DWORD instance) {
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  Instance* inst = findInstance(instance);
  if (!inst) return DMLERR_INVALIDPARAMETER;
  UINT e = inst->lastError;
  // Reading the error clears it, so a second call returns DMLERR_NO_ERROR unless something has
  // failed in between.
  inst->lastError = DMLERR_NO_ERROR;
  return e;
}

HSZ DdeCreateStringHandle(DWORD instance, LPCSTR text, int codePage) {
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    if (!findInstance(instance)) return nullptr;
  }
  if (!text || (codePage != 0 && codePage != CP_WINANSI) || strlen(text) > 255) {
    setError(instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  return addAtom(text);
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz) {
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    if (!findInstance(instance)) return FALSE;
  }
  return hsz && releaseAtom(hsz) ? TRUE : FALSE;
}

int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
  if (hsz1 == hsz2) return 0;
  std::string a, b;
  bool hasA = hsz1 && atomText(hsz1, &a), hasB = hsz2 && atomText(hsz2, &b);
  // A null or unknown handle sorts before a known one, and two such handles compare as equal.
  if (!hasA || !hasB) return hasA ? 1 : (hasB ? -1 : 0);
  int c = strcasecmp(a.c_str(), b.c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

DWORD DdeQueryString(DWORD, HSZ hsz, LPSTR buffer, DWORD capacity, int) {
  std::string text;
  if (!hsz || !atomText(hsz, &text)) return 0;
  if (!buffer) return static_cast<DWORD>(text.size());
  if (capacity == 0) return 0;
  // Returns the number of characters copied, without the NUL. "Excel" with a capacity of 4 gives
  // "Exc" and 3; a null buffer gives the full length, 5.
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ, UINT command) {
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  Instance* inst = findInstance(instance);
  if (!inst) return nullptr;
  if (inst->commands & APPCMD_CLIENTONLY) {
    inst->lastError = DMLERR_DLL_USAGE;
    return nullptr;
  }
  std::string name;
  if (service && !atomText(service, &name)) {
    inst->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  if (command & DNS_UNREGISTER) {
    // A null service unregisters every service of the instance; otherwise only the one with that
    // name goes. Success is returned even when nothing matched.
    for (auto it = inst->services.begin(); it != inst->services.end();) {
      if (service && strcasecmp((*it)->name.c_str(), name.c_str()) != 0) {
        ++it;
        continue;
      }
      stopService(it->get());
      it = inst->services.erase(it);
    }
    return reinterpret_cast<HDDEDATA>(1);
  }
  if (!(command & DNS_REGISTER) || !service) {
    inst->lastError = DMLERR_INVALIDPARAMETER;
    return nullptr;
  }
  // Registering the same name again succeeds without a second start, which would fail on the lock
  // this process already holds.
  if (serviceRegistered(inst, name)) return reinterpret_cast<HDDEDATA>(1);
  auto svc = startService(inst, name);
  if (!svc) {
    inst->lastError = DMLERR_DLL_USAGE;
    return nullptr;
  }
  inst->services.push_back(std::move(svc));
  return reinterpret_cast<HDDEDATA>(1);
}

DWORD DdeGetData(HDDEDATA handle, LPBYTE destination, DWORD capacity, DWORD offset) {
  std::lock_guard<std::mutex> lock(dataMutex());
  Data* data = reinterpret_cast<Data*>(handle);
  // Membership is tested before the object is read, so a stale handle gives 0. An offset equal to
  // the size is allowed and leaves 0 bytes available.
  if (!data || !liveData().count(data) || offset > data->bytes.size()) return 0;
  const size_t available = data->bytes.size() - offset;
  if (!destination) return static_cast<DWORD>(available);
  const size_t n = std::min<size_t>(available, capacity);
  memcpy(destination, data->bytes.data() + offset, n);
  return static_cast<DWORD>(n);
}

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT) {
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    if (!findInstance(instance)) return nullptr;
  }
  std::string serviceName, topicName;
  if (!service || !topic || !atomText(service, &serviceName) || !atomText(topic, &topicName)) {
    setError(instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  const std::string folder = tomelo::gui::DdeSocketFolder();
  const std::string path = folder + "/" + socketName(serviceName) + ".dde";
  // A service on the calling thread is refused at once: that thread would block here and could not
  // run the job, so the request could only time out.
  int fd = folder.empty() || servedHere(path) ? -1 : connectSocket(path, kConnectMs);
  uint64_t accepted = 0;
  if (fd >= 0) {
    // No lock is held during the exchange, so other threads can use their instances while this one
    // waits for up to 12 seconds.
    auto deadline = Clock::now() + std::chrono::milliseconds(kServeMs + kConnectMs);
    std::string payload = serviceName + '\0' + topicName + '\0';
    if (!sendFrame(fd, kConnect, payload, deadline) || !readAnswer(fd, &accepted, deadline)) accepted = 0;
  }
  if (!accepted) {
    if (fd >= 0) close(fd);
    setError(instance, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  auto* conv = new ClientConv{fd, instance};
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  clientConvs().insert(conv);
  return reinterpret_cast<HCONV>(conv);
}

BOOL DdeDisconnect(HCONV handle) {
  std::lock_guard<std::recursive_mutex> lock(instanceMutex());
  auto* conv = reinterpret_cast<ClientConv*>(handle);
  // Erasing from the set is also the validity check, so a second call with the same handle returns
  // FALSE without touching freed memory. Closing the socket is what tells the server that the
  // conversation is over.
  if (!clientConvs().erase(conv)) return FALSE;
  if (conv->fd >= 0) close(conv->fd);
  delete conv;
  return TRUE;
}

HDDEDATA DdeClientTransaction(LPBYTE data, DWORD bytes, HCONV handle, HSZ, UINT, UINT type, DWORD timeout,
                              LPDWORD result) {
  int fd;
  DWORD instance;
  {
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    auto* conv = reinterpret_cast<ClientConv*>(handle);
    if (!clientConvs().count(conv)) return nullptr;
    fd = conv->fd;
    instance = conv->instance;
  }
  if (result) *result = 0;
  // Only synchronous execute is supported. A bytes value of 0xFFFFFFFF, which in DDEML means that
  // data is a handle and not a pointer, is refused too.
  if (type != XTYP_EXECUTE || timeout == TIMEOUT_ASYNC || bytes == 0xFFFFFFFF || (!data && bytes) ||
      bytes > kMaxPayload) {
    setError(instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  uint64_t answer = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
  if (fd < 0 || !sendFrame(fd, kExecute, std::string(reinterpret_cast<const char*>(data), bytes), deadline) ||
      !readAnswer(fd, &answer, deadline)) {
    // A late answer would be taken for the next command's: the conversation ends here.
    std::lock_guard<std::recursive_mutex> lock(instanceMutex());
    auto* conv = reinterpret_cast<ClientConv*>(handle);
    // The conversation is looked up again because it may have been freed during the wait. With fd
    // at -1, later transactions on this handle fail at once with DMLERR_EXECACKTIMEOUT.
    if (clientConvs().count(conv) && conv->fd >= 0) close(conv->fd), conv->fd = -1;
    setError(instance, DMLERR_EXECACKTIMEOUT);
    return nullptr;
  }
  // The low 16 bits are the status from the callback and are stored even when the command was not
  // processed. Success needs DDE_FACK in them: 0x8000 passes, 0 gives DMLERR_NOTPROCESSED.
  if (result) *result = static_cast<DWORD>(answer & 0xFFFF);
  if (!(answer & DDE_FACK)) {
    setError(instance, DMLERR_NOTPROCESSED);
    return nullptr;
  }
  return reinterpret_cast<HDDEDATA>(1);
}

namespace tomelo::gui {

std::string DdeSocketFolder() {
  std::string base;
  if (!tomelo::win32::PrivateTempFolder(&base)) return {};
  const std::string folder = base + "/DDE";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Ownership and mode are checked on the open descriptor, so the check and the fchmod act on the
  // same directory, and O_NOFOLLOW refuses a symbolic link. A mode such as 0750 leaves 050 under
  // the mask and is tightened to 0700.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid() && ((st.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
  close(fd);
  return ok ? folder : std::string();
}

HWND FindRemoteWindow(LPCSTR className, LPCSTR windowName) {
  if (!className || IS_INTRESOURCE(className)) return nullptr;
  const std::string folder = DdeSocketFolder();
  if (folder.empty()) return nullptr;
  std::vector<std::string> sockets;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      // The suffix test skips the ".lock" files that share the folder.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dde") == 0) sockets.push_back(folder + "/" + name);
      if (sockets.size() >= kMaxServices) break;
    }
    closedir(dir);
  }
  std::string payload(1, windowName ? 1 : 0);
  // The flag byte keeps "no name given" apart from an empty name, since both put an empty string
  // here. Without a name, the other side passes null to FindWindowEx.
  payload += std::string(className) + '\0' + (windowName ? windowName : "") + '\0';
  for (const std::string& path : sockets) {
    uint64_t handle = 0;
    // Sockets that don't answer, left by dead owners for example, are skipped, and the first
    // service that returns a window ends the search.
    if (servedHere(path) || !oneRequest(path, kFindWindow, payload, &handle) || !handle) continue;
    std::lock_guard<std::mutex> lock(remoteMutex());
    auto& table = remoteWindows();
    size_t index = 0;
    while (index < table.size() && table[index] != std::make_pair(path, handle)) index++;
    // A window found before keeps its entry, so repeated searches return the same handle for it.
    if (index == table.size()) table.emplace_back(path, handle);
    return reinterpret_cast<HWND>(kRemoteTag | ((index + 1) << 2));
  }
  return nullptr;
}

bool IsRemoteWindow(HWND hwnd) {
  return (reinterpret_cast<uintptr_t>(hwnd) & 0xFFF0000000000000ull) == kRemoteTag;
}

BOOL CallRemoteWindow(HWND hwnd, RemoteCall call, int argument) {
  std::pair<std::string, uint64_t> target;
  {
    std::lock_guard<std::mutex> lock(remoteMutex());
    // Undoes the packing: 0x7EE0000000000004 without the tag is 4, shifted 1, minus one gives
    // index 0. A tag with no index wraps round to the largest size_t and fails the range check.
    const size_t index = ((reinterpret_cast<uintptr_t>(hwnd) & ~kRemoteTag) >> 2) - 1;
    if (!IsRemoteWindow(hwnd) || index >= remoteWindows().size()) return FALSE;
    target = remoteWindows()[index];
  }
  std::string payload = u64Payload(target.second);
  const int32_t values[2] = {static_cast<int32_t>(call), argument};
  payload.append(reinterpret_cast<const char*>(values), sizeof values);
  uint64_t result = 0;
  // FALSE stands both for a failed request and for a call that returned 0, so a ShowWindow on a
  // window that was hidden before also gives FALSE.
  return oneRequest(target.first, kWindowCall, payload, &result) && result ? TRUE : FALSE;
}

}  // namespace tomelo::gui
