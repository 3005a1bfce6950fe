// DDE: string handles, one owner per service, conversations and execute commands, windows of another process.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Gui/Dde.h"
#include "tests/Platform/Win32/ResTestPaths.h"
#include "tests/support/MessageLog.h"

// Runs a DDE server and its clients against each other and checks what each side sees. The fixture
// registers a service on the test's thread, and its callback copies every transaction into a
// vector that the tests read afterwards. Clients run on a second thread or in a spawned process,
// while the test's thread keeps pumping messages so that the server can answer. Because the
// callback carries no context pointer of its own, the fixture and the callback share state through
// globals, which are set in SetUp and reset in TearDown. Some tests go below the API and work on
// the service's socket file directly.
extern char** environ;

namespace {

// One call of the server callback. The data member is filled for execute transactions only and
// stays empty for the others.
struct Seen {
  UINT type;
  std::string topic, service, data;
};
// Points at the fixture's vector while a test runs and is null otherwise, which is why the
// callback checks it before logging.
std::vector<Seen>* gSeen = nullptr;
HSZ gTopic = nullptr;
// How many bytes the callback asks DdeGetData for. A test may change it, and TearDown puts 4096
// back.
DWORD gReadLimit = 4096;

std::string text(DWORD inst, HSZ hsz) {
  char buffer[256] = "";
  DdeQueryString(inst, hsz, buffer, sizeof buffer, CP_WINANSI);
  return buffer;
}

DWORD gServer = 0;
// Logs first and decides afterwards, so refused connects show up in the log too. For a connect,
// hsz1 is the topic and hsz2 the service.
HDDEDATA CALLBACK serverCallback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  Seen s{type, text(gServer, hsz1), text(gServer, hsz2), {}};
  if (type == XTYP_EXECUTE) {
    // Sixteen guard bytes of 'X' follow the part that DdeGetData may fill. A copy that runs past
    // the limit changes the first of them, and the check below then replaces the logged data with
    // a text no test expects.
    std::vector<BYTE> buffer(gReadLimit + 16, 'X');
    DWORD n = DdeGetData(data, buffer.data(), gReadLimit, 0);
    s.data.assign(reinterpret_cast<char*>(buffer.data()), n);
    if (buffer[gReadLimit] != 'X') s.data = "WROTE PAST THE LIMIT";
  }
  if (gSeen) gSeen->push_back(s);
  // A nonzero result accepts the conversation. The handles are compared without case, so "system"
  // matches the topic "System".
  if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(DdeCmpStringHandles(hsz1, gTopic) == 0 ? 1 : 0);
  if (type == XTYP_EXECUTE) return reinterpret_cast<HDDEDATA>(DDE_FACK);
  return nullptr;
}
HDDEDATA CALLBACK quietCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// Pumps this thread's messages until done() or the time is up.
bool pumpUntil(const std::function<bool()>& done, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the deadline, so one that already holds returns true without
  // pumping a message.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    tomelo::test::pumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A server of "Tomelo" with the topic "System" on the test's thread.
class DdeServer : public testing::Test {
 protected:
  // The order matters: handles need the instance, and gTopic must exist before the service is
  // registered, since the callback compares against it on the first connect.
  void SetUp() override {
    gSeen = &seen;
    ASSERT_EQ(DdeInitialize(&gServer, serverCallback, APPCMD_FILTERINITS, 0), DMLERR_NO_ERROR);
    service = DdeCreateStringHandle(gServer, "Tomelo", CP_WINANSI);
    gTopic = DdeCreateStringHandle(gServer, "System", CP_WINANSI);
    ASSERT_TRUE(DdeNameService(gServer, service, nullptr, DNS_REGISTER));
  }
  void TearDown() override {
    DdeFreeStringHandle(gServer, service);
    DdeFreeStringHandle(gServer, gTopic);
    DdeUninitialize(gServer);
    gServer = 0;
    gSeen = nullptr;
    gReadLimit = 4096;
  }

  // Runs a client on another thread while this one serves; the client's result.
  int client(const std::function<int(DWORD inst)>& body) {
    std::atomic<bool> finished{false};
    int result = -1;
    // The client's instance is created, used and uninitialised on this one thread, because a DDE
    // instance belongs to the thread that made it. The result stays -1 when initialising fails.
    std::thread t([&] {
      DWORD inst = 0;
      if (DdeInitialize(&inst, quietCallback, APPCMD_CLIENTONLY, 0) == DMLERR_NO_ERROR) {
        result = body(inst);
        DdeUninitialize(inst);
      }
      finished = true;
    });
    // Pumping has to come before the join. A join at this point would block the thread that
    // serves, and the client would wait for an answer until its transaction timed out.
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    t.join();
    pumpUntil([] { return false; }, 20);  // the disconnect notification
    return result;
  }

  // Connects to service/topic and sends the command; 1 acknowledged, 0 refused connection, 2 not acknowledged.
  static int send(DWORD inst, const char* svc, const char* topic, const std::string& command) {
    HSZ s = DdeCreateStringHandle(inst, svc, CP_WINANSI), t = DdeCreateStringHandle(inst, topic, CP_WINANSI);
    HCONV conv = DdeConnect(inst, s, t, nullptr);
    int r = 0;
    if (conv) {
      DWORD status = 0;
      // The size leaves out the terminating zero, so the server receives exactly the characters of
      // the command.
      r = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(command.data())),
                               static_cast<DWORD>(command.size()), conv, nullptr, 1, XTYP_EXECUTE, 5000, &status)
              ? 1
              : 2;
      DdeDisconnect(conv);
    }
    DdeFreeStringHandle(inst, s);
    DdeFreeStringHandle(inst, t);
    return r;
  }

  std::vector<Seen> seen;
  HSZ service = nullptr;
};

// Two creates of the same text, differing in case, count as two holds on one string: after b is
// freed, a still reads "System", the second free releases it, and a third one fails.
TEST(DdeStrings, HandlesCompareWithoutCaseAndLiveUntilFreed) {
  DWORD inst = 0;
  ASSERT_EQ(DdeInitialize(&inst, quietCallback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  HSZ a = DdeCreateStringHandle(inst, "System", CP_WINANSI);
  HSZ b = DdeCreateStringHandle(inst, "system", CP_WINANSI);
  HSZ c = DdeCreateStringHandle(inst, "Topics", CP_WINANSI);
  EXPECT_EQ(DdeCmpStringHandles(a, b), 0);
  EXPECT_EQ(DdeCmpStringHandles(a, c), -1);
  EXPECT_EQ(DdeCmpStringHandles(c, a), 1);
  EXPECT_EQ(DdeCreateStringHandle(inst, "x", CP_WINUNICODE), nullptr);
  EXPECT_TRUE(DdeFreeStringHandle(inst, b));
  EXPECT_EQ(text(inst, a), "System");  // still held once
  EXPECT_TRUE(DdeFreeStringHandle(inst, a));
  EXPECT_FALSE(DdeFreeStringHandle(inst, a));
  EXPECT_TRUE(DdeFreeStringHandle(inst, c));
  EXPECT_EQ(DdeNameService(inst, nullptr, nullptr, DNS_REGISTER), nullptr);  // a client serves nothing
  EXPECT_TRUE(DdeUninitialize(inst));
  EXPECT_FALSE(DdeUninitialize(inst));
}

TEST_F(DdeServer, ConnectsOnItsServiceAndTopicOnlyAndPassesExecuteCommands) {
  struct Case {
    const char* service;
    const char* topic;
    int expected;
  } cases[] = {{"TOMELO", "system", 1}, {"Tomelo", "Topics", 0}, {"Other", "System", 0}};
  for (const Case& c : cases) {
    // Clearing before each case means that the check after the loop sees just the calls of the
    // last case, the unknown service.
    seen.clear();
    EXPECT_EQ(client([&](DWORD inst) { return send(inst, c.service, c.topic, "[open(\"/a b.plx\")]"); }), c.expected)
        << c.service << "/" << c.topic;
    if (c.expected == 1) {
      // Four calls in a fixed order: connect, confirm, execute, disconnect. The last arrives after
      // the client has finished, which is why client() pumps for another 20 ms.
      ASSERT_EQ(seen.size(), 4u);
      EXPECT_EQ(seen[0].type, UINT(XTYP_CONNECT));
      // The peer's texts reach the callback as the server's own handles, spelled as the server made them.
      EXPECT_EQ(seen[0].topic, "System");
      EXPECT_EQ(seen[0].service, "Tomelo");
      EXPECT_EQ(seen[1].type, UINT(XTYP_CONNECT_CONFIRM));
      EXPECT_EQ(seen[2].type, UINT(XTYP_EXECUTE));
      EXPECT_EQ(seen[2].data, "[open(\"/a b.plx\")]");
      EXPECT_EQ(seen[3].type, UINT(XTYP_DISCONNECT));
    }
  }
  // Another service never reaches the callback: it has no socket.
  EXPECT_EQ(seen.size(), 0u);
}

TEST_F(DdeServer, GetDataNeverCopiesMoreThanAsked) {
  gReadLimit = 4096;
  // 904 bytes more than the limit. The command is still acknowledged, as the callback's answer
  // does not depend on how much it read.
  const std::string big(5000, 'a');
  EXPECT_EQ(client([&](DWORD inst) { return send(inst, "Tomelo", "System", big); }), 1);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[2].data, std::string(4096, 'a'));
}

TEST_F(DdeServer, AServiceHasOneOwnerAndADeadOwnersSocketIsTakenOver) {
  DWORD other = 0;
  ASSERT_EQ(DdeInitialize(&other, quietCallback, 0, 0), DMLERR_NO_ERROR);
  // Differs from the fixture's "Tomelo" in case only and must still count as the same service.
  HSZ name = DdeCreateStringHandle(other, "tomelo", CP_WINANSI);
  EXPECT_EQ(DdeNameService(other, name, nullptr, DNS_REGISTER), nullptr);
  EXPECT_EQ(DdeGetLastError(other), UINT(DMLERR_DLL_USAGE));
  ASSERT_TRUE(DdeNameService(gServer, service, nullptr, DNS_UNREGISTER));
  EXPECT_TRUE(DdeNameService(other, name, nullptr, DNS_REGISTER));

  // A socket file whose owner is gone (nobody listens, nobody holds the lock).
  HSZ stale = DdeCreateStringHandle(other, "Stale", CP_WINANSI);
  const std::string path = tomelo::gui::DdeSocketFolder() + "/stale.dde";
  // Binding creates the socket file and closing the descriptor leaves it on disk, which is the
  // state a crashed owner would leave behind.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  EXPECT_TRUE(DdeNameService(other, stale, nullptr, DNS_REGISTER));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(tomelo::gui::DdeSocketFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  DdeFreeStringHandle(other, stale);
  DdeFreeStringHandle(other, name);
  EXPECT_TRUE(DdeUninitialize(other));
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // the socket left with its owner
}

TEST_F(DdeServer, AnExecuteWithoutConversationIsNotServed) {
  // A peer that skips the connect gets no answer of the callback.
  EXPECT_EQ(client([&](DWORD) {
              const std::string path = tomelo::gui::DdeSocketFolder() + "/tomelo.dde";
              int fd = socket(AF_UNIX, SOCK_STREAM, 0);
              sockaddr_un addr{};
              addr.sun_family = AF_UNIX;
              strcpy(addr.sun_path, path.c_str());
              if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -2;
              // The second word equals the three bytes of payload sent after the header.
              uint32_t header[2] = {2, 3};
              write(fd, header, sizeof header);
              write(fd, "abc", 3);
              uint32_t answer[4] = {};
              // Waits for all four words, so a partial answer cannot be mistaken for a whole one.
              // Failures return -2 or -3, distinct from the expected 0.
              ssize_t n = recv(fd, answer, sizeof answer, MSG_WAITALL);
              close(fd);
              return n == 16 ? static_cast<int>(answer[2]) : -3;
            }),
            0);
  EXPECT_TRUE(seen.empty());
}

// The window of this process found, minimised and restored from another process.
TEST_F(DdeServer, AnotherProcessFindsAndRestoresATopLevelWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "DdeTestFrame";
  RegisterClass(&wc);
  HWND frame = CreateWindowEx(0, "DdeTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(frame);
  // Returns the peer's exit code, or a negative number when there is none: -1 not started, -2
  // killed after 30 seconds, -3 ended by a signal.
  auto run = [](std::vector<std::string> args) {
    const std::string peer = tomelo::test::testProgramFolder() + "/dde_peer";
    args.insert(args.begin(), peer);
    // Collected after the insert above, which may move the strings that these pointers refer to.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, peer.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Polls without blocking, because the peer needs this thread to handle its window changes and
    // its execute command.
    bool ended = pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
      kill(pid, SIGKILL);
      // Collects the killed child so that it does not remain as a zombie.
      waitpid(pid, &status, 0);
      return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
  };
  EXPECT_EQ(run({"find", "DdeTestFrame"}), 0);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_EQ(run({"find", "NoSuchClass"}), 2);
  EXPECT_EQ(run({"exec", "Tomelo", "System", "[print(\"x\")]"}), 0);
  ASSERT_GE(seen.size(), 3u);
  // The peer sends strlen + 1 bytes, so here the terminating zero is part of the data.
  EXPECT_EQ(seen[2].data, std::string("[print(\"x\")]") + '\0');
  DestroyWindow(frame);
  UnregisterClass("DdeTestFrame", nullptr);
}

}  // namespace
