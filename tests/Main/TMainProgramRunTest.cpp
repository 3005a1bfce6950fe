// The program run headless twice in one fresh home: a new library, then the check and refresh of it, read back field by field.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fstream>
#include <sstream>

#include "Os/Utils/TRegKey.h"
#include "tests/Main/MainLibrarySupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/XServer.h"

// Xlib last: its macros would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace tomelo::test;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Runs work in a child process whose registry is the one of that folder; the text work answered.
template <class Work>
std::string inRegistryOf(const std::string& folder, Work work) {
  return answerOfChild({"TOMELO_HOME=" + folder}, work);
}

// The names of the values of a key, one a line.
std::string valuesOf(HKEY root, const char* path) {
  std::string names;
  TRegKey key;
  if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS) return names;
  CString name, data;
  for (DWORD i = 0; key.EnumValue(i, name, data) == ERROR_SUCCESS; ++i) names += std::string(name) + "=" + std::string(data) + "\n";
  return names;
}

// The icons the display's top-level windows named "... Tomelo ..." show (_NET_WM_ICON): width, height and
// whether any of their pixels is opaque, one line a window.
std::string windowIcons(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return "no display";
  std::string icons;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    const bool ours = XFetchName(d, children[i], &name) && name && std::string(name).find("Tomelo") != std::string::npos;
    if (name) XFree(name);
    if (!ours) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, children[i], XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 16, False, XA_CARDINAL, &type,
                       &format, &items, &after, &data);
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    if (values && items > 2 && items >= 2 + values[0] * values[1]) {
      int opaque = 0;
      for (unsigned long p = 0; p < values[0] * values[1]; ++p) opaque += ((values[2 + p] >> 24) & 0xFF) == 0xFF;
      icons += std::to_string(values[0]) + "x" + std::to_string(values[1]) + (opaque > 0 ? " opaque" : " clear") + "\n";
    } else {
      icons += "no icon\n";
    }
    if (data) XFree(data);
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return icons;
}

class WholeRuns : public LibraryStart {
 protected:
  // Runs build/bin/tomelo without a display in the home; its exit status, or a negative value when it
  // did not end in time.
  int runTomelo() const {
    const pid_t pid = startTomelo("");
    if (pid < 0) return -1;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) != pid; waited += 50) {
      if (waited > 55000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
  }
  // Starts build/bin/tomelo in the home, on that display or, without one, headless; its process, or -1.
  pid_t startTomelo(const std::string& display) const {
    std::vector<std::string> env = programEnvironment(home);
    if (display.empty()) {
      env.push_back("TOMELO_HEADLESS=1");
    } else {
      env.push_back("DISPLAY=" + display);
      env.push_back("SDL_VIDEODRIVER=x11");
    }
    return spawnProgram(env);
  }
  std::string libraryFile() const {
    for (const auto& e : fs::recursive_directory_iterator(home + "/data"))
      if (e.path().filename() == "Library.db") return e.path().string();
    return "";
  }
  std::string childLog() const {
    std::ifstream in(home + "/data/Tomelo/Tomelo.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string home = makeProgramHome();
};

TEST_F(WholeRuns, AFirstRunMakesTheLibraryAndTheSecondChecksAndRefreshesIt) {
  const std::string registry = home + "/registry";
  // Scripts an installer and the user left for the first start.
  inRegistryOf(registry, [] {
    TRegKey key;
    key.Create(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo\\Script\\RunPopulate");
    key.SetValue("var populated = 1;", "populate");
    TRegKey once;
    once.Create(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Script\\RunOnce");
    once.SetValue("var once = 1;", "once");
    return std::string();
  });
  ASSERT_EQ(runTomelo(), 0) << childLog();
  const std::string file = libraryFile();
  ASSERT_FALSE(file.empty()) << childLog();
  EXPECT_TRUE(fs::exists(file + ".bak"));
  EXPECT_NE(childLog().find("TGlobals::initGlobalListeners"), std::string::npos) << childLog();
  // The main window opened, and closed by itself without a display: the exit then ran in full.
  EXPECT_NE(childLog().find("Main window shown; without a display it closes"), std::string::npos) << childLog();
  EXPECT_EQ(childLog().find("ID:11"), std::string::npos) << "no fatal message: " << childLog();
  const std::string after = inRegistryOf(registry, [] {
    return "populate machine:" + valuesOf(HKEY_LOCAL_MACHINE, "Software\\Tomelo\\Tomelo\\Script\\RunPopulate") +
           "populate user:" + valuesOf(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Script\\RunPopulate") +
           "once:" + valuesOf(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Script\\RunOnce") +
           "servers:" + valuesOf(HKEY_CURRENT_USER, "Software\\Tomelo\\Tomelo\\Register\\COM Dll");
  });
  EXPECT_NE(after.find("populate machine:populate=var populated = 1;\npopulate user:once:servers:"), std::string::npos)
      << "the scripts ran, the user's copies went: " << after;
  for (const char* server : {"TLCache.so", "TLControl.so", "TLNet.so"})
    EXPECT_NE(after.find(std::string(server) + "=" + binDir() + "/" + server), std::string::npos) << after;

  ASSERT_EQ(runTomelo(), 0) << childLog();
  EXPECT_EQ(childLog().find("<FATAL>"), std::string::npos) << childLog();
  EXPECT_FALSE(fs::exists(file + ".bad")) << "the library passed its check";

  // The library as the two runs left it.
  TPreferences("Databases").SetString("AbsolutePath", CString(fs::path(file).parent_path().c_str()));
  ASSERT_EQ(TGlobalsDB::initDB(), E_INIT_DB_OPENED);
  ASSERT_EQ(TGlobalsDB::checkDB(), E_CHECK_DB_OK);
  EXPECT_TRUE(TGlobals::checkLibraryRoot());
  TModelPtr<TGenericContainerModel> work, clients;
  work.Attach(library()->getContainerAt(1));
  ASSERT_TRUE(work);
  clients.Attach(work->getContainerAt(1));
  ASSERT_TRUE(clients);
  EXPECT_EQ(std::string(work->getName()), "Work");
  EXPECT_EQ(std::string(clients->getName()), "Clients");
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::PREFERENCE_BOOK),
            (Texts{"Author/authorPref", "Document folders/documentPathPref", "Page size/stretchPref", "Sounds/soundPref",
                   "Look/lookPref", "Language/languagePref"}));
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::SURF_BOOK), (Texts{"Search the Web/searchWeb"}));
  EXPECT_EQ(summaryEntries(TMediaLibraryModel::CATALOG_BOOK).back(), "Trash/trashChapter");
  EXPECT_EQ(urlOf(page(TMediaLibraryModel::PREFERENCE_BOOK, "authorPref")), "pelinor:internal://neutral/10015")
      << "pointed once by the second run";
  EXPECT_NE(urlOf(page(TMediaLibraryModel::PREFERENCE_BOOK, "lookPref")), "pelinor:internal://neutral/10015");
  EXPECT_EQ(behaviourOf(page(TMediaLibraryModel::PREFERENCE_BOOK, "languagePref")), 0x103C);
  EXPECT_EQ(stringField(book(TMediaLibraryModel::CATALOG_BOOK), "Author Properties", "Name"), "Tomelo");
  TModelPtr<TContextModel> context;
  ASSERT_TRUE(TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &context, false));
  EXPECT_EQ(context->getViewMode(), TContextModel::kBookStandMode);
}

// A session that ends, or a Ctrl-C in the terminal that started it, ends the program on a display through its
// own exit.
TEST_F(WholeRuns, OnADisplayTheProgramEndsWhenItIsToldTo) {
  PrivateXServer server;
  if (!inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
  ASSERT_TRUE(server.start("800x600x24"));
  for (int signal : {SIGTERM, SIGINT}) {
    fs::remove(home + "/data/Tomelo/Tomelo.log");  // the run before said it had shown its window
    const pid_t pid = startTomelo(server.display());
    ASSERT_GT(pid, 0);
    int status = 0;
    bool shown = false, ended = false;
    for (int waited = 0; waited < 60000 && !shown && !ended; waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = childLog().find("Main window shown") != std::string::npos;
      ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_TRUE(shown && !ended) << childLog();
    // The main window shows the program's icon.
    if (signal == SIGTERM) {
      EXPECT_EQ(windowIcons(server.display()), "32x32 opaque\n");
    }
    kill(pid, signal);
    for (int waited = 0; waited < 10000 && !ended; waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "signal " << signal;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
    // It ended through its own exit: the library's backup was written.
    const std::string file = libraryFile();
    ASSERT_FALSE(file.empty()) << childLog();
    EXPECT_TRUE(fs::exists(file + ".bak")) << "signal " << signal << "\n" << childLog();
    fs::remove(file + ".bak");
  }
}

}  // namespace
