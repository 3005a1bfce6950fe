// The program started on a private display, timed to its main window shown, a new library and then the same
// one again, beside a bare SDL window program started the same way.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

namespace {

tomelo::test::PrivateXServer gServer;
Display* gDisplay = nullptr;

pid_t start(const std::string& program, const std::string& home) {
  std::vector<std::string> env = tomelo::test::programEnvironment(home);
  env.insert(env.end(), {"TomeloNoLog=1", "DISPLAY=" + gServer.display(), "SDL_VIDEODRIVER=x11"});
  return tomelo::test::spawnFile(program, env);
}

// Windows come and go while the tree is read: a query of one just gone is no failure.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// True once a viewable top-level window whose title holds `title` is on the display.
bool shown(const char* title) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(gDisplay, DefaultRootWindow(gDisplay), &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(gDisplay, children[i], &a) || a.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(gDisplay, children[i], &name) && name) {  // the frame's title holds the program's name
      found = std::strstr(name, title) != nullptr;
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

void end(pid_t pid) {
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

// One start of the program until its window shows; false when it did not within a minute.
bool timedStart(const std::string& program, const std::string& home, const char* title) {
  const pid_t pid = start(program, home);
  if (pid < 0) return false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ok = false;
  while (!(ok = shown(title)) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  end(pid);
  return ok;
}

const std::string kTomelo = std::string(TOMELO_BIN_DIR) + "/tomelo";
const std::string kBare = std::string(TOMELO_BENCH_DIR) + "/bench_bare_window";

void BM_FirstStartToTheWindowShown(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string home = tomelo::test::makeProgramHome();
    state.ResumeTiming();
    if (!timedStart(kTomelo, home, "Tomelo")) state.SkipWithError("no main window");
  }
}
BENCHMARK(BM_FirstStartToTheWindowShown)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SecondStartToTheWindowShown(benchmark::State& state) {
  const std::string home = tomelo::test::makeProgramHome();
  if (!timedStart(kTomelo, home, "Tomelo")) state.SkipWithError("the first start failed");
  for (auto _ : state)
    if (!timedStart(kTomelo, home, "Tomelo")) state.SkipWithError("no main window");
}
BENCHMARK(BM_SecondStartToTheWindowShown)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BareWindowShown(benchmark::State& state) {
  const std::string home = tomelo::test::makeProgramHome();
  for (auto _ : state)
    if (!timedStart(kBare, home, "Bare window")) state.SkipWithError("no window");
}
BENCHMARK(BM_BareWindowShown)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tomelo::test::isolateHome();
  XSetErrorHandler(ignoreXError);
  if (!gServer.start("1024x768x24") || !(gDisplay = XOpenDisplay(gServer.display().c_str()))) {
    fprintf(stderr, "window_start_bench: no private Xvfb display (tools/deps.sh installs Xvfb)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XCloseDisplay(gDisplay);
  gServer.stop();
  tomelo::test::removeTree(tomelo::test::homeRoot());
  return 0;
}
