// The program's DDE server: which commands reach the active view and how, and the program started again with a document.
#include "tests/Main/MainTestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/Com/Bstr.h"
#include "Platform/MfcWin/AfxFrame.h"
#include "tests/support/MessageLog.h"

extern char** environ;

using namespace tomelo::test;

namespace {

// A view that keeps the paths it is given and frees their BSTRs, as the main window's view does.
class PathView : public CView {
 public:
  void OnDraw(CDC*) override {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_OPEN_DOCUMENT_PATH) {
      BSTR path = reinterpret_cast<BSTR>(lParam);
      paths.push_back(std::u16string(path, SysStringLen(path)));
      SysFreeString(path);
      return 0;
    }
    return CView::WindowProc(message, wParam, lParam);
  }
  std::vector<std::u16string> paths;
};

bool pumpUntil(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The running program as the server sees it: a frame of the main window class with an active view.
class DdeOpen : public MainStart {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = GetAppClassName();
    RegisterClass(&wc);
    frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(GetAppClassName(), "Tomelo"));
    view = new PathView;
    ASSERT_TRUE(view->Create(nullptr, "view", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, AFX_IDW_PANE_FIRST));
    frame->SetActiveView(view);
    app.m_pMainWnd = frame;
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    frame->DestroyWindow();
    UnregisterClass(GetAppClassName(), nullptr);
  }
  CFrameWnd* frame = nullptr;
  PathView* view = nullptr;
};

TEST_F(DdeOpen, CommandsAreParsedExactly) {
  struct Case {
    std::string command;
    std::vector<std::u16string> paths;
  } cases[] = {
      {"[open(\"/home/ann/My Book.plx\")]", {u"/home/ann/My Book.plx"}},
      {"[open(\"/b.plx\") and more]", {u"/b.plx"}},
      {"[open(\"/été.plx\")]", {u"/été.plx"}},
      {"[open(/c.plx)]", {}},
      {"[OPEN(\"/d.plx\")]", {}},
      {"[open(\"/unclosed.plx)]", {}},
      {"[print(\"/e.plx\")]", {}},
      {"[printto(\"/e.plx\",\"printer\",\"driver\",\"port\")]", {}},
      {"[printto(\"/e.plx\")]", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    view->paths.clear();
    app.onDdeExecute(c.command.c_str());
    EXPECT_EQ(view->paths, c.paths) << c.command;
  }
}

TEST_F(DdeOpen, AnOpenRestoresAMinimisedWindowBeforeTheViewGetsThePath) {
  frame->ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(frame->IsIconic());
  app.onDdeExecute("[open(\"/x.plx\")]");
  EXPECT_FALSE(frame->IsIconic());
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(view->paths.size(), 1u);
  EXPECT_EQ(app.m_nCmdShow, -1);
}

// Through the real server: another thread is the shell.
TEST_F(DdeOpen, TheServerAnswersItsServiceAndTopicOnlyAndCutsLongCommands) {
  ASSERT_TRUE(app.initDdeServer());
  auto send = [](const char* service, const char* topic, const std::string& command) {
    std::atomic<bool> done{false};
    bool connected = false;
    std::thread shell([&] {
      DWORD inst = 0;
      DdeInitialize(&inst, [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA { return nullptr; },
                    APPCMD_CLIENTONLY, 0);
      HSZ s = DdeCreateStringHandle(inst, service, CP_WINANSI), t = DdeCreateStringHandle(inst, topic, CP_WINANSI);
      if (HCONV conv = DdeConnect(inst, s, t, nullptr)) {
        connected = true;
        DWORD result;
        DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(command.data())),
                             static_cast<DWORD>(command.size()), conv, nullptr, 1, XTYP_EXECUTE, 5000, &result);
        DdeDisconnect(conv);
      }
      DdeUninitialize(inst);
      done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }));
    shell.join();
    return connected;
  };
  EXPECT_TRUE(send("tomelo", "system", "[open(\"/y.plx\")]"));
  EXPECT_FALSE(send("Tomelo", "Topics", "[open(\"/z.plx\")]"));
  EXPECT_FALSE(send("Other", "System", "[open(\"/z.plx\")]"));
  // 5000 bytes without a zero: the path is what fits before byte 4095, and the command is then
  // unclosed, so nothing opens; a shorter path with the same tail opens.
  const std::string tail(5000 - 8, 'p');
  EXPECT_TRUE(send("Tomelo", "System", "[open(\"" + tail + "\""));
  std::string fits = "[open(\"" + std::string(4000, 'q') + "\")]";
  fits += std::string(5000 - fits.size(), 'r');
  EXPECT_TRUE(send("Tomelo", "System", fits));
  ASSERT_EQ(view->paths.size(), 2u);
  EXPECT_EQ(view->paths[0], u"/y.plx");
  EXPECT_EQ(view->paths[1], std::u16string(4000, u'q'));
  EXPECT_TRUE(app.exitDdeServer());
  EXPECT_EQ(app.ddeInstance, 0u);
}

// The real program started while this process is the first instance.
class SecondInstance : public DdeOpen {
 protected:
  int runTomelo(std::vector<std::string> args) {
    const std::string program = binDir() + "/tomelo";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (!pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 40000)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
  }
};

TEST_F(SecondInstance, HandsItsDocumentToTheRunningWindowAndEnds) {
  ASSERT_TRUE(app.initDdeServer());
  frame->ShowWindow(SW_MINIMIZE);
  const std::string dataFolder = std::string(getenv("XDG_DATA_HOME")) + "/Tomelo";
  std::filesystem::remove_all(dataFolder);
  const std::string cwd = makeTempDir("cwd");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(runTomelo({"Book One.plx"}), 0);
  ASSERT_EQ(view->paths.size(), 1u);
  const std::string expected = cwd + "/Book One.plx";
  EXPECT_EQ(view->paths[0], std::u16string(expected.begin(), expected.end()));
  EXPECT_FALSE(frame->IsIconic());
  // A path the command cannot carry is not sent; the program still ends quietly.
  EXPECT_EQ(runTomelo({"/tmp/a\"b.plx"}), 0);
  EXPECT_EQ(view->paths.size(), 1u);
  // Nothing of a start ran in the second process: no library folder, no log.
  EXPECT_FALSE(std::filesystem::exists(dataFolder + "/Users"));
  app.exitDdeServer();
}

}  // namespace
