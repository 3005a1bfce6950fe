// The whole run of the program: the libraries' start and stop around the application object, and its end when the session or the terminal asks.
#include "Main/MainProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "Data/Models/TContextModel.h"
#include "Data/TLDataStart.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/process_support.h"
#include "Interface/Main/TLGui.h"
#include "Main/TMainApp.h"
#include "Os/Utils/TLCommonStart.h"

namespace {

volatile sig_atomic_t gEndSignal = 0;
int gSignalPipe = -1;

void onEndSignal(int signal) {
  gEndSignal = signal;
  // A second signal while the program ends ends it at once.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigaction(signal, &standard, nullptr);
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(gSignalPipe, &byte, 1);
}

// SIGTERM (the session ends) and SIGINT (Ctrl-C in the terminal) close the main window as File, Exit does:
// the window's own close, then the application's exit with the library's backup and the engine's close.
// The handler only writes a byte; a thread of its own posts the close, once the main window exists.
class EndSignals {
 public:
  EndSignals() {
    if (pipe2(pipe_, O_CLOEXEC) != 0) return;
    gSignalPipe = pipe_[1];
    watcher_ = std::thread([this] { watch(); });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT}) sigaction(signal, &action, &previous_[signal == SIGINT]);
  }
  ~EndSignals() {
    if (!watcher_.joinable()) return;
    for (int signal : {SIGTERM, SIGINT}) sigaction(signal, &previous_[signal == SIGINT], nullptr);
    const char stop = 0;
    [[maybe_unused]] const ssize_t n = write(pipe_[1], &stop, 1);
    watcher_.join();
    gSignalPipe = -1;
    close(pipe_[0]);
    close(pipe_[1]);
  }

 private:
  void watch() {
    bool ending = false;
    for (;;) {
      pollfd p{pipe_[0], POLLIN, 0};
      if (poll(&p, 1, ending ? 50 : -1) > 0) {
        char byte = 0;
        if (read(pipe_[0], &byte, 1) == 1 && byte == 0) return;
        ending = true;
      }
      // During the start-up there is no main window yet: the close waits for it.
      if (ending)
        if (HWND main = FindWindow(GetAppClassName(), nullptr)) {
          PostMessage(main, WM_CLOSE, 0, 0);
          ending = false;
        }
    }
  }

  int pipe_[2] = {-1, -1};
  std::thread watcher_;
  struct sigaction previous_[2] {};
};

}  // namespace

int RunMainProgram(TMainApp& app, int argc, char** argv) {
  CWinApp::SetCommandLineArguments(argc, argv);
  int status = 0;
  {
    EndSignals signals;
    vltcorepr_start();
    VLMFC_start();
    TLCommonStart();
    TLDataStart();
    // The main window's library joins the class library before the application starts.
    status = TLGuiStart() ? app.runProgram() : 1;
    // The context holds models of the library: they go before the data library stops, on every path.
    TContextModel::exitGlobalContext();
    TLGuiStop();
    TLDataStop();
    TLCommonStop();
    VLMFC_stop();
    vltcorepr_stop();
  }
  // Ended by a signal, after its own end: the parent sees the signal, as from any program it ends.
  if (const int signal = gEndSignal) {
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
  return status;
}
