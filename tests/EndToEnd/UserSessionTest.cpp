// The program as a user meets it: started on a private display in a fresh home and driven by mouse and keys.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMediaLibraryModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/TLDataStart.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Engine/Mfc/VLTFrame.h"
#include "Engine/vltcorepr.h"
#include "Main/TGlobalsLibrary.h"
#include "Main/TMainApp.h"
#include "Os/Utils/PelinorCache.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"
#include "tests/EndToEnd/Desktop.h"
#include "tests/EndToEnd/WindowTree.h"
#include "tests/support/CaptureSite.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestHome.h"
#include "tests/support/XServer.h"

using namespace tomelo::test;
namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True once `ready` holds, polled every 50 ms for at most `ms`.
bool waitFor(const std::function<bool()>& ready, int ms) {
  for (int waited = 0; waited <= ms; waited += 50) {
    if (ready()) return true;
    pause(50);
  }
  return false;
}

constexpr int kBookcaseShelf = 22030;
constexpr int kSystemShelf = 22010;
constexpr int kFirstSystemBook = 22015;
// Where the panel's "Shelves" tab lies on its tab strip.
constexpr struct {
  int x, y;
} kShelvesTab{145, 12}, kPageToolsTab{85, 12};
constexpr int kStickerTool = 40039;
constexpr int kNextPageTool = 40026;

// How far the mean colour of a window's area lies from the mean colour of an empty stretch of the same size
// that starts at emptyLeft.
double regionContrast(const Shot& s, const TreeWindow& w, int emptyLeft) {
  auto mean = [&](int left, int channel) {
    double sum = 0;
    for (int y = w.top; y < w.top + w.height; ++y)
      for (int x = left; x < left + w.width; ++x) sum += (s.at(x, y) >> channel) & 0xFF;
    return sum / double(w.width * w.height);
  };
  double most = 0;
  for (int channel : {0, 8, 16}) most = std::max(most, std::abs(mean(w.left, channel) - mean(emptyLeft, channel)));
  return most;
}

// The distinct strong colours of a window's area that cover a picture's worth of pixels each: the site's
// pictures are each of their own saturated colour.
int pictureColours(const Shot& s, const TreeWindow& w) {
  std::map<uint32_t, int> counts;
  for (int y = std::max(0, w.top); y < std::min(s.height, w.top + w.height); ++y)
    for (int x = std::max(0, w.left); x < std::min(s.width, w.left + w.width); ++x) {
      const uint32_t p = s.at(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (std::max({r, g, b}) - std::min({r, g, b}) > 120) ++counts[p];
    }
  int pictures = 0;
  for (auto& [colour, n] : counts) pictures += n >= 100 ? 1 : 0;
  return pictures;
}

// The pixels of a rectangle in the pale yellow of highlights and stickers.
int yellowPixels(const Shot& s, int left, int top, int width, int height) {
  int n = 0;
  for (int y = std::max(0, top); y < std::min(s.height, top + height); ++y)
    for (int x = std::max(0, left); x < std::min(s.width, left + width); ++x) {
      const uint32_t p = s.at(x, y);
      n += ((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) > 220 && (p & 0xFF) < 200 ? 1 : 0;
    }
  return n;
}

LONG versionOf(const CString& address) {
  TUrl url(address);
  auto* info = dynamic_cast<TPelinorUrlInfo*>(url.getExtendedInfo());
  return info ? info->getId() : 0;
}

// What the library and the network cache hold of the surf book once the program has ended: a line
// "page <version> <address>" for each of the book's pages, then for each page of the site's address how
// many of the site's resources the cache holds under exactly that page's version ("held <n>").
std::string storedSurfBook(const std::string& pageAddress) {
  vltcorepr_start();
  VLMFC_start();
  TLCommonStart();
  TLDataStart();
  CoInitialize(nullptr);
  // The program's application object names the registry key its preferences live under.
  TMainApp app;
  app.SetRegistryKey("Tomelo");
  std::string out;
  std::vector<LONG> captured;
  const E_GLOBALS_INIT_DB_RESULT opened = TGlobalsDB::initDB();
  if (opened != E_INIT_DB_OPENED) return "library not opened: " + std::to_string(int(opened));
  {
    tldata::ReadTransaction level;
    TModelPtr<TMediaLibraryModel> library = tomelo::main::libraryModel();
    TModelPtr<TBookModel> book;
    if (library) book = tomelo::main::systemBook(library, TMediaLibraryModel::SURF_BOOK);
    for (int i = 1; book && i <= book->getPageCount(); ++i) {
      TModelPtr<TPageModel> page;
      page.Attach(book->getPageAt(i));
      TModelPtr<TContentModel> content;
      if (page) content.Attach(page->getContent());
      const CString address = content ? content->getUrl() : CString();
      const std::string simple(static_cast<LPCSTR>(TUrl(address).simpleUrlString()));
      out += "page " + std::to_string(versionOf(address)) + " " + simple + "\n";
      if (simple == pageAddress) captured.push_back(versionOf(address));
    }
    if (!book) out += "no surf book\n";
    level.commit();
  }
  // The library closed as the program closes it, so that the next start finds it as the program left it.
  TGlobalsDB::deinitDB();
  CComPtr<IPelinorCacheFactory> factory;
  CComPtr<IUnknown> unknown;
  if (FAILED(factory.CoCreateInstance(u"Tomelo.Net.CacheFactory")) || FAILED(factory->GetCache(CComBSTR(u"Network"), &unknown)))
    return out + "no network cache\n";
  CComQIPtr<IPelinorCache> cache(unknown);
  const std::string site = pageAddress.substr(0, pageAddress.size() - CaptureSite::pagePath().size());
  for (const LONG version : captured) {
    int held = 0;
    for (const std::string& path : CaptureSite::paths()) {
      const CString url = TPelinorUrl((site + path).c_str(), DWORD(version)).extendedUrlString(true);
      CComPtr<IPelinorCacheEntry> entry;
      // Flag 1: the version of exactly that id, never another of the same address.
      if (SUCCEEDED(cache->GetEntry(CComBSTR(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str()), &entry, 1)) && entry)
        ++held;
    }
    out += "held " + std::to_string(held) + "\n";
  }
  return out;
}

class UserSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it)";
    ASSERT_TRUE(server_.start("1024x768x24")) << "Xvfb would not start";
    desktop_ = std::make_unique<Desktop>(server_.display());
    ASSERT_EQ(desktop_->error(), "");
    startWindowManager();
    fs::remove_all(artifacts_);
    fs::create_directories(artifacts_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
    // What a failure leaves for a look: the screenshots, the window trees and the program's log.
    if (HasFailure() || std::getenv("TOMELO_KEEP_SHOTS")) {
      std::error_code ignored;
      fs::copy_file(logFile(), artifacts_ + "/Tomelo.log", fs::copy_options::overwrite_existing, ignored);
      std::printf("screenshots and window trees kept in %s\n", artifacts_.c_str());
    } else {
      fs::remove_all(artifacts_);
    }
  }

  // A desktop has a window manager: openbox, as tools/deps.sh installs it, placing, moving and sizing windows.
  void startWindowManager() {
    if (!inPath("openbox")) {
      std::printf("openbox is not installed (tools/deps.sh installs it): no window manager\n");
      return;
    }
    wm_ = fork();
    if (wm_ == 0) {
      setenv("DISPLAY", server_.display().c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    pause(1000);
  }
  // The processor time the program used, in clock ticks.
  long cpuTicks() const {
    std::istringstream fields(readFile("/proc/" + std::to_string(pid_) + "/stat"));
    std::string field;
    long ticks = 0;
    for (int i = 1; fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stol(field);
    return ticks;
  }
  // The X window that shows the program's window of that title.
  unsigned long screenWindow(const std::string& title) {
    for (const ScreenWindow& w : desktop_->windows())
      if (w.mapped && w.name == title) return w.id;
    return 0;
  }
  // The top of the main window's client area: below its caption and its menu bar.
  static int clientTop(const WindowTree& tree, const TreeWindow& frame) {
    int top = frame.top + frame.height;
    for (const TreeWindow& w : tree.windows())
      if (w.parent >= 0 && &tree.windows()[size_t(w.parent)] == &frame && tree.isShown(w)) top = std::min(top, w.top);
    return top;
  }
  void placements();
  void followsTheWindowManager();
  void pagesFillTheirPages(const std::string& size);
  void restsIdle();

  std::string logFile() const { return home_ + "/data/Tomelo/Tomelo.log"; }
  std::string log() const { return readFile(logFile()); }

  // build/bin/tomelo started in the home on the private display.
  void start() {
    std::vector<std::string> env = programEnvironment(home_);
    for (const std::string& more : {"TOMELO_WINDOW_TREE=" + treeFile(), "DISPLAY=" + server_.display(),
                                    std::string("SDL_VIDEODRIVER=x11")})
      env.push_back(more);
    pid_ = spawnProgram(env);
    ASSERT_GT(pid_, 0);
  }
  // True once the program has ended by itself within ms; its status in `status`.
  bool ended(int ms, int* status) {
    return waitFor([&] {
      if (waitpid(pid_, status, WNOHANG) != pid_) return false;
      pid_ = -1;
      return true;
    }, ms);
  }
  std::string treeFile() const { return home_ + "/window-tree.txt"; }
  // The program's window tree now, kept as an artifact under that name.
  std::string tree(const std::string& name) {
    fs::remove(treeFile());
    kill(pid_, SIGUSR1);
    if (!waitFor([&] { return fs::exists(treeFile()); }, 10000)) return "";
    const std::string text = readFile(treeFile());
    std::ofstream(artifacts_ + "/" + name + ".tree.txt") << text;
    return text;
  }
  void firstStart();
  void capture(Shot& shown);
  void annotate(Shot& shown);
  void readOffline(const Shot& before);
  void contentsList();
  void storedCapture();
  void end(const std::string& name);
  void preferencesAndHelp();
  // The keyboard given to the main window by a click near its bottom (the window tree kept under that name);
  // false when no main window is shown.
  bool focusMain(const std::string& name) {
    const TreeWindow* frame = WindowTree(tree(name)).shown("TomeloAppClassName");
    if (frame) desktop_->click(frame->left + frame->width / 2, frame->top + frame->height - 30);
    return frame != nullptr;
  }
  // A menu's command chosen by its keys, as a user does: Alt and the menu's letter, then the item's letter.
  bool chooseFromMenu(const std::string& name, const std::string& menu, const std::string& item) {
    if (!focusMain(name)) return false;
    desktop_->press(menu, {"Alt_L"});
    desktop_->press(item);
    return true;
  }
  std::string libraryFile() const {
    for (const auto& e : fs::recursive_directory_iterator(home_ + "/data"))
      if (e.path().filename() == "Library.db") return e.path().string();
    return home_ + "/data/no-library";
  }
  // The processes whose environment names the home: the program and whatever it started.
  int processesOfHome() const {
    const std::string mark = "TOMELO_HOME=" + home_ + "/registry";
    int found = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string environ = readFile(e.path().string() + "/environ");
      for (size_t at = 0; at < environ.size(); at = environ.find('\0', at) + 1) {
        if (environ.compare(at, mark.size() + 1, mark + '\0') == 0) ++found;
        if (environ.find('\0', at) == std::string::npos) break;
      }
    }
    return found;
  }
  // The screen once it has stopped changing (a second after the last input, then two pictures 400 ms apart
  // the same, at most 15 s), kept.
  Shot settledShot(const std::string& name) {
    pause(1000);
    Shot last = desktop_->shot();
    for (int waited = 0; waited < 15000; waited += 400) {
      pause(400);
      Shot next = desktop_->shot();
      const bool same = next.pixels == last.pixels;
      last = std::move(next);
      if (same) break;
    }
    last.save(artifacts_ + "/" + name + ".ppm");
    return last;
  }
  Shot shot(const std::string& name) {
    Shot s = desktop_->shot();
    s.save(artifacts_ + "/" + name + ".ppm");
    return s;
  }

  CaptureSite site_;
  TreeWindow capturedPage_;
  Shot untypedSticker_;  // the page with its sticker before its text was typed
  PrivateXServer server_;
  std::unique_ptr<Desktop> desktop_;
  // A folder a test case, so that cases run side by side keep their own pictures and trees.
  std::string artifacts_ =
      testsDir() + "/end-to-end/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  pid_t pid_ = -1;
  pid_t wm_ = -1;
  std::string home_ = makeProgramHome();
};

// The first start: the main window in book-stand mode (what a new library's first content sets) with the
// library's cases and shelves, and the panel's system shelf with the system books of the library.
void UserSession::firstStart() {
  start();
  ASSERT_TRUE(waitFor([&] { return log().find("Main window shown") != std::string::npos; }, 90000)) << log();
  const Shot screen = settledShot("first-start");
  const WindowTree windows(tree("first-start"));
  const TreeWindow* frame = windows.shown("TomeloAppClassName");
  ASSERT_TRUE(frame) << "no main window in the tree";
  EXPECT_EQ(frame->text.rfind("Book stand - Tomelo", 0), 0u) << frame->text;
  EXPECT_EQ(frame->width, 640) << "the placement's size for a new home";
  EXPECT_EQ(frame->height, 480);
  bool onScreen = false;
  for (const ScreenWindow& w : desktop_->windows())
    if (w.mapped && w.name == frame->text)
      onScreen = w.left == frame->left && w.top == frame->top && w.width == frame->width && w.height == frame->height;
  EXPECT_TRUE(onScreen) << "the window system shows the main window where the program placed it";
  const TreeWindow* cases = windows.shown("AfxWnd", "TCaseView");
  ASSERT_TRUE(cases);
  EXPECT_EQ(windows.shownUnder(*cases, kBookcaseShelf).size(), 5u) << "the bookcase's shelves";
  EXPECT_GT(screen.busyness(cases->left, cases->top, cases->width, cases->height), 0.05) << "the shelves are drawn";
  // The system shelf lies on the panel's third page.
  const TreeWindow* tabs = windows.shown("SysTabControl32");
  ASSERT_TRUE(tabs);
  desktop_->click(tabs->left + kShelvesTab.x, tabs->top + kShelvesTab.y);
  const Shot shelves = settledShot("system-shelf");
  const WindowTree afterTab(tree("system-shelf"));
  const TreeWindow* shelf = nullptr;
  for (const TreeWindow& w : afterTab.windows())
    if (w.id == kSystemShelf && w.text == "TShelfView" && afterTab.isShown(w)) shelf = &w;
  ASSERT_TRUE(shelf) << "the system shelf is shown";
  std::vector<const TreeWindow*> books;
  for (int id = kFirstSystemBook; id < kFirstSystemBook + 4; ++id)
    for (const TreeWindow* b : afterTab.shownUnder(*shelf, id)) books.push_back(b);
  ASSERT_EQ(books.size(), 3u) << "the surf book, the catalog and the preferences (a new library has no help book)";
  // Each book's icon stands where the tree says: its area differs from the empty shelf beside the last one.
  const TreeWindow* last = books.back();
  const int emptyLeft = last->left + last->width + 8;
  for (const TreeWindow* b : books)
    EXPECT_GT(regionContrast(shelves, *b, emptyLeft), 20.0) << "book " << b->id << " at " << b->left << "," << b->top;
}

// The capture: the page's address typed into "Add a page" (File, "Insert a page from an address"), for the
// surf book, as a user adds one.
void UserSession::capture(Shot& shown) {
  ASSERT_TRUE(site_.start());
  ASSERT_TRUE(chooseFromMenu("before-capture", "f", "a"));
  std::string text;
  ASSERT_TRUE(waitFor([&] { return WindowTree(text = tree("add-a-page")).shown("#32770", "Add a page"); }, 10000));
  const TreeWindow* address = WindowTree(text).shown("Edit");
  ASSERT_TRUE(address);
  desktop_->click(address->left + 20, address->top + address->height / 2);
  desktop_->type(site_.url());
  shot("typed");
  tree("typed");
  desktop_->press("Return");
  ASSERT_TRUE(waitFor([&] { return site_.picturesRequested() == CaptureSite::kPictures; }, 60000))
      << site_.picturesRequested() << " pictures asked for";
  for (const std::string& path : CaptureSite::paths()) EXPECT_GE(site_.requests(path), 1) << path;
  shown = settledShot("captured");
  const WindowTree windows(tree("captured"));
  const TreeWindow* main = windows.shown("TomeloAppClassName");
  ASSERT_TRUE(main);
  EXPECT_NE(main->text.find("Surfing"), std::string::npos) << "the surf book is open: " << main->text;
  // The new page is the last of the book, on the right of the open book, in the web browser's view.
  const TreeWindow* page = nullptr;
  for (const TreeWindow& w : windows.windows())
    if (w.text == "web_browser_control" && windows.isShown(w) && (!page || w.left > page->left)) page = &w;
  ASSERT_TRUE(page) << "no web page shown";
  EXPECT_GE(pictureColours(shown, *page), CaptureSite::kPictures) << "the page shows its pictures";
  capturedPage_ = *page;
}

// The end: "Exit" from the File menu, the way a user leaves; the program ends by itself, in good order, with
// the library's backup written and nothing of it left running.
void UserSession::end(const std::string& name) {
  const WindowTree windows(tree(name));
  const TreeWindow* frame = windows.shown("TomeloAppClassName");
  ASSERT_TRUE(frame);
  fs::remove(libraryFile() + ".bak");
  desktop_->click(frame->left + frame->width / 2, frame->top + frame->height - 30);
  desktop_->press("f", {"Alt_L"});
  shot(name + "-menu");
  tree(name + "-menu");
  desktop_->press("x");
  int status = 0;
  if (!ended(60000, &status)) {
    settledShot(name + "-not-ended");
    tree(name + "-not-ended");
    FAIL() << "the program did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << log();
  EXPECT_TRUE(fs::exists(libraryFile() + ".bak")) << "the library's backup";
  EXPECT_EQ(log().find("<FATAL>"), std::string::npos) << log();
  EXPECT_EQ(processesOfHome(), 0) << "a process of the program is left";
}

// The capture as the program left it: the surf book holds one page of the site's address, whose internal
// address carries a version id of its own, and the network cache holds the page and every resource it
// fetched under exactly that id.
void UserSession::storedCapture() {
  std::vector<std::string> environment = programEnvironment(home_);
  environment.push_back("TOMELO_PROGRAM_DIR=" + binDir());
  const std::string text = answerOfChild(environment, [&] { return storedSurfBook(site_.url()); });
  std::ofstream(artifacts_ + "/stored-surf-book.txt") << text;
  std::istringstream lines(text);
  std::vector<std::pair<long, std::string>> pages;
  std::vector<int> held;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "page") {
      long version = 0;
      std::string address;
      fields >> version >> address;
      pages.emplace_back(version, address);
    } else if (kind == "held") {
      int n = 0;
      fields >> n;
      held.push_back(n);
    } else {
      ADD_FAILURE() << text;
      return;
    }
  }
  long captured = 0;
  int ofSite = 0;
  for (const auto& [version, address] : pages)
    if (address == site_.url()) ++ofSite, captured = version;
  ASSERT_EQ(ofSite, 1) << "one page of the site's address in the surf book:\n" << text;
  EXPECT_NE(captured, 0) << "the captured page has a version id of its own";
  for (const auto& [version, address] : pages) {
    if (address == site_.url()) continue;
    EXPECT_NE(version, captured) << "another page shares the captured version: " << address;
  }
  ASSERT_EQ(held.size(), 1u) << text;
  EXPECT_EQ(held[0], int(CaptureSite::paths().size())) << "the site's resources cached under version " << captured;
}

// Where the page is compared before and after the offline start, in the web view's own coordinates.
constexpr struct {
  const char* name;
  int left, top, width, height;
  const char* reason;
} kPageRegions[] = {
    {"title", 4, 6, 170, 32, "the page's heading in the style sheet's font and size"},
    {"script", 4, 46, 170, 44, "the paragraph that the page's script rewrote"},
    {"pictures", 4, 102, 150, 170, "the twenty pictures, from the cache once offline"},
    {"sticker", 90, 160, 70, 100, "the sticker where it was placed"},
};

// The user goes offline (View, Offline), ends the program, the site goes away; a new start opens the same
// library in the same mode, and the surf book's page reads as it did.
void UserSession::readOffline(const Shot& before) {
  const WindowTree windows(tree("going-offline"));
  const TreeWindow* frame = windows.shown("TomeloAppClassName");
  ASSERT_TRUE(frame);
  desktop_->click(frame->left + frame->width / 2, frame->top + frame->height - 30);
  desktop_->press("v", {"Alt_L"});
  desktop_->press("f");
  end("offline-end");
  if (HasFatalFailure()) return;
  storedCapture();
  site_.stop();
  start();
  // The log of the last run is still there: the main window on the display says this one is up.
  ASSERT_TRUE(waitFor([&] {
    for (const ScreenWindow& w : desktop_->windows())
      if (w.mapped && w.name.find("Tomelo") != std::string::npos) return true;
    return false;
  }, 90000)) << log();
  Shot after = settledShot("offline-start");
  WindowTree again(tree("offline-start"));
  const TreeWindow* main = again.shown("TomeloAppClassName");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->text.rfind("Book stand - Tomelo", 0), 0u) << "the same mode: " << main->text;
  if (main->text.find("Surfing") == std::string::npos) {
    // The surf book from the Books menu, as a user opens it again.
    desktop_->click(main->left + main->width / 2, main->top + main->height - 30);
    desktop_->press("b", {"Alt_L"});
    desktop_->press("s");
    after = settledShot("offline-surf-book");
  }
  for (const auto& r : kPageRegions)
    EXPECT_LT(after.difference(before, capturedPage_.left + r.left, capturedPage_.top + r.top, r.width, r.height), 8.0)
        << r.name << ": " << r.reason;
  const auto& note = kPageRegions[3];
  EXPECT_GT(after.difference(untypedSticker_, capturedPage_.left + note.left, capturedPage_.top + note.top, note.width,
                             note.height),
            0.5)
      << "the sticker keeps the text typed into it";
  contentsList();
  end("last-end");
}

// The book's table of contents, on its summary (a click on the summary's tab at the top of the left tab
// column), lists the captured page beside the one page a new surf book holds. The contents draw their labels
// themselves, so the rows are counted, not read.
void UserSession::contentsList() {
  const WindowTree windows(tree("before-summary"));
  const TreeWindow* left = nullptr;
  for (const TreeWindow& w : windows.windows())
    if (w.text == "TTabsViewer" && windows.isShown(w) && (!left || w.left < left->left)) left = &w;
  ASSERT_TRUE(left) << "no tab column";
  desktop_->click(left->left + left->width / 2, left->top + 30);
  size_t rows = 0;
  waitFor([&] {
    const WindowTree now(tree("summary"));
    for (const TreeWindow& w : now.windows())
      if (w.kind == "SysTreeView32" && now.isShown(w)) rows = w.items.size();
    return rows == 2;
  }, 15000);
  settledShot("summary");
  EXPECT_EQ(rows, 2u) << "the surf book's contents: its first page and the captured one";
}

// Annotating: a word of the script's paragraph selected by dragging over it, then Edit, Highlight; then Edit,
// Sticker. Both show on the page.
void UserSession::annotate(Shot& shown) {
  const auto& word = kPageRegions[1];
  const int y = capturedPage_.top + word.top + 10, left = capturedPage_.left + 8;
  desktop_->drag(left, y, left + 60, y);
  const Shot selected = settledShot("selected");
  EXPECT_GT(selected.difference(shown, left, y - 8, 60, 16), 20.0) << "the word is selected";
  desktop_->press("e", {"Alt_L"});
  desktop_->press("h");
  const Shot highlighted = settledShot("highlighted");
  EXPECT_GT(yellowPixels(highlighted, left, y - 8, 60, 16), 200) << "the word is highlighted";
  // The sticker from the panel's page tools: it comes onto the page.
  const WindowTree windows(tree("highlighted"));
  const TreeWindow* tabs = windows.shown("SysTabControl32");
  ASSERT_TRUE(tabs);
  desktop_->click(tabs->left + kPageToolsTab.x, tabs->top + kPageToolsTab.y);
  const WindowTree tools(tree("page-tools"));
  const TreeWindow* sticker = nullptr;
  for (const TreeWindow& w : tools.windows())
    if (w.id == kStickerTool && tools.isShown(w)) sticker = &w;
  ASSERT_TRUE(sticker) << "no sticker tool on the panel";
  desktop_->click(sticker->left + sticker->width / 2, sticker->top + sticker->height / 2);
  shown = settledShot("sticker");
  const auto& note = kPageRegions[3];
  EXPECT_GT(yellowPixels(shown, capturedPage_.left + note.left, capturedPage_.top + note.top, note.width, note.height),
            note.width * note.height / 2)
      << "the sticker is on the page";
  // A double click opens the sticker's text for typing; a click beside it keeps what was typed. The offline
  // start shows the same text there.
  const int noteX = capturedPage_.left + note.left + note.width / 2, noteY = capturedPage_.top + note.top + note.height / 2;
  // The panel's tool had the main window's activation: a click on the page takes it back first (a double click
  // on an inactive window opens nothing yet).
  desktop_->click(capturedPage_.left + capturedPage_.width - 20, capturedPage_.top + 20);
  desktop_->doubleClick(noteX, noteY);
  settledShot("sticker-editing");
  desktop_->type("Milk");
  desktop_->click(capturedPage_.left + capturedPage_.width - 20, capturedPage_.top + 20);
  untypedSticker_ = std::move(shown);
  shown = settledShot("sticker-typed");
}

// The first start's windows: the panel covers neither the main window's caption nor its menu bar, and both lie
// on the screen.
void UserSession::placements() {
  const WindowTree windows(tree("placements"));
  const TreeWindow* frame = windows.shown("TomeloAppClassName");
  const TreeWindow* panel = windows.shown("TomeloPopClassName", "Panel");
  ASSERT_TRUE(frame && panel);
  const int header = clientTop(windows, *frame);
  EXPECT_GT(header, frame->top + 20) << "a caption and a menu bar";
  const bool apart = panel->left >= frame->left + frame->width || panel->left + panel->width <= frame->left ||
                     panel->top >= header || panel->top + panel->height <= frame->top;
  EXPECT_TRUE(apart) << "the panel at " << panel->left << "," << panel->top << " covers the main window's top";
  for (const TreeWindow* w : {frame, panel})
    EXPECT_TRUE(w->left >= 0 && w->top >= 0 && w->left + w->width <= 1024 && w->top + w->height <= 768)
        << w->text << " at " << w->left << "," << w->top << " " << w->width << "x" << w->height;
}

// The window manager moves and sizes the main window: the program follows, its menus open under the pointer, its
// view fills the new size, and a click into it gives it the keyboard.
void UserSession::followsTheWindowManager() {
  const WindowTree before(tree("before-move"));
  const TreeWindow* frame = before.shown("TomeloAppClassName");
  ASSERT_TRUE(frame);
  const std::string title = frame->text;
  const unsigned long shown = screenWindow(title);
  ASSERT_NE(shown, 0u) << "the main window is not on the screen";
  desktop_->moveWindow(shown, 180, 120);
  WindowTree moved("");
  EXPECT_TRUE(waitFor([&] {
    moved = WindowTree(tree("moved"));
    const TreeWindow* f = moved.shown("TomeloAppClassName");
    return f && f->left == 180 && f->top == 120;
  }, 10000)) << "the window core keeps the old place";
  const TreeWindow* now = moved.shown("TomeloAppClassName");
  ASSERT_TRUE(now);
  const int menuY = clientTop(moved, *now) - 9;
  desktop_->click(now->left + 16, menuY);
  WindowTree menu("");
  const TreeWindow* popup = nullptr;
  EXPECT_TRUE(waitFor([&] {
    menu = WindowTree(tree("file-menu"));
    return (popup = menu.shown("#32768")) != nullptr;
  }, 5000)) << "a click on File opens no menu";
  if (popup) {
    EXPECT_LT(std::abs(popup->left - now->left), 60) << "the menu opens at " << popup->left << "," << popup->top;
    EXPECT_LT(std::abs(popup->top - (menuY + 9)), 30) << "the menu opens at " << popup->left << "," << popup->top;
  }
  desktop_->press("Escape");
  desktop_->press("Escape");

  desktop_->resizeWindow(shown, 900, 640);
  WindowTree sized("");
  EXPECT_TRUE(waitFor([&] {
    sized = WindowTree(tree("sized"));
    const TreeWindow* f = sized.shown("TomeloAppClassName");
    return f && f->width == 900 && f->height == 640;
  }, 10000)) << "the main window keeps its size";
  if (const TreeWindow* f = sized.shown("TomeloAppClassName")) {
    int right = 0, bottom = 0;
    for (const TreeWindow& w : sized.windows())
      if (w.parent >= 0 && &sized.windows()[size_t(w.parent)] == f && sized.isShown(w)) {
        right = std::max(right, w.left + w.width);
        bottom = std::max(bottom, w.top + w.height);
      }
    EXPECT_GT(right, f->left + f->width - 12) << "the view follows the frame's width";
    EXPECT_GT(bottom, f->top + f->height - 12) << "the view follows the frame's height";
    // A click into the client area gives the main window the keyboard: Ctrl+1 then shows the library.
    desktop_->click(f->left + f->width / 2, f->top + f->height - 30);
    desktop_->press("1", {"Control_L"});
    EXPECT_TRUE(waitFor([&] {
      const TreeWindow* main = WindowTree(tree("library-mode")).shown("TomeloAppClassName");
      return main && main->text != title;
    }, 10000)) << "Ctrl+1 after a click did not change the mode";
    desktop_->press("2", {"Control_L"});
  }
}

// In each mode that shows pages, every page's pagelet fills its page below the title band (the window tree against
// the page rectangles).
void UserSession::pagesFillTheirPages(const std::string& size) {
  const WindowTree before(tree("pages-" + size));
  const TreeWindow* frame = before.shown("TomeloAppClassName");
  ASSERT_TRUE(frame);
  desktop_->click(frame->left + frame->width / 2, frame->top + frame->height - 30);
  if (frame->text.find("Surfing") == std::string::npos) {
    desktop_->press("b", {"Alt_L"});
    desktop_->press("s");
    pause(3000);
  }
  for (const char* mode : {"2", "3", "4"}) {
    desktop_->press(mode, {"Control_L"});
    pause(3000);
    const WindowTree windows(tree("pages-" + size + "-mode-" + mode));
    int pages = 0;
    for (const TreeWindow& editor : windows.windows()) {
      if (editor.text != "TPageEditor" || !windows.isShown(editor)) continue;
      for (const TreeWindow& w : windows.windows()) {
        if (w.text != "Page Container" || w.parent < 0 || &windows.windows()[size_t(w.parent)] != &editor) continue;
        ++pages;
        EXPECT_GE(w.width, editor.width - 24) << "mode " << mode << " at " << size << ": the pagelet is " << w.width
                                              << " wide in a page of " << editor.width;
        EXPECT_EQ(w.top + w.height, editor.top + editor.height) << "mode " << mode << " at " << size;
      }
    }
    EXPECT_GT(pages, 0) << "mode " << mode << " shows no page";
  }
}

// At rest (no input, nothing due) the program sleeps: under half a percent of a processor over 30 s.
void UserSession::restsIdle() {
  settledShot("at-rest");
  const long before = cpuTicks();
  const auto start = std::chrono::steady_clock::now();
  pause(30000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double share = double(cpuTicks() - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
  EXPECT_LT(share, 0.005) << "the program at rest uses " << share * 100 << " % of a processor";
}

// The preferences book (Books, Preferences) read page by page with the panel's "Next page", which moves the open
// book on by one page: each view shows its pages drawn and differs from the one before, until the last of the
// author's page and the six preference pages; then F1 shows the help, a window of its own with its page,
// and Escape closes it.
void UserSession::preferencesAndHelp() {
  ASSERT_TRUE(chooseFromMenu("before-preferences", "b", "p"));
  std::string text;
  ASSERT_TRUE(waitFor([&] {
    const TreeWindow* main = WindowTree(text = tree("preferences")).shown("TomeloAppClassName");
    return main && main->text.find("Preferences") != std::string::npos;
  }, 20000)) << "the preferences book is not open";
  Shot last;
  constexpr int kViews = 7;
  for (int spread = 0; spread < kViews; ++spread) {
    const Shot shown = settledShot("preferences-" + std::to_string(spread));
    const WindowTree windows(tree("preferences-" + std::to_string(spread)));
    std::vector<const TreeWindow*> pages;
    for (const TreeWindow& w : windows.windows())
      if (w.text == "web_browser_control" && windows.isShown(w)) pages.push_back(&w);
    ASSERT_FALSE(pages.empty()) << "spread " << spread;
    for (const TreeWindow* page : pages) {
      EXPECT_GT(shown.busyness(page->left, page->top, page->width, page->height), 0.05) << "spread " << spread;
      if (spread > 0)
        EXPECT_GT(shown.difference(last, page->left, page->top, page->width, page->height), 1.0) << "spread " << spread;
    }
    last = shown;
    const TreeWindow* next = nullptr;
    for (const TreeWindow& w : windows.windows())
      if (w.id == kNextPageTool && windows.isShown(w)) next = &w;
    ASSERT_TRUE(next) << "no Next page on the panel";
    if (spread < kViews - 1) desktop_->click(next->left + next->width / 2, next->top + next->height / 2);
  }
  ASSERT_TRUE(focusMain("before-help"));
  desktop_->press("F1");
  ScreenWindow help;
  ASSERT_TRUE(waitFor([&] {
    for (const ScreenWindow& w : desktop_->windows())
      if (w.mapped && w.name == "Help") help = w;
    return help.mapped;
  }, 15000)) << "no help window";
  const Shot shown = settledShot("help");
  EXPECT_GT(shown.busyness(help.left, help.top, help.width, help.height), 0.05) << "the help shows its page";
  desktop_->press("Escape");
  EXPECT_TRUE(waitFor([&] {
    for (const ScreenWindow& w : desktop_->windows())
      if (w.mapped && w.name == "Help") return false;
    return true;
  }, 10000)) << "Escape closes the help";
}

TEST_F(UserSession, OpensEachPreferencePageAndTheHelp) {
  start();
  ASSERT_TRUE(waitFor([&] { return log().find("Main window shown") != std::string::npos; }, 90000)) << log();
  settledShot("start");
  preferencesAndHelp();
}

TEST_F(UserSession, PlacesItsWindowsFollowsTheWindowManagerAndRestsIdle) {
  start();
  ASSERT_TRUE(waitFor([&] { return log().find("Main window shown") != std::string::npos; }, 90000)) << log();
  settledShot("start");
  placements();
  restsIdle();
  pagesFillTheirPages("640x480");
  followsTheWindowManager();
  pagesFillTheirPages("900x640");
  end("end");
}

TEST_F(UserSession, StartsCapturesAnnotatesReadsOfflineAndEnds) {
  firstStart();
  if (HasFatalFailure()) return;
  Shot captured;
  capture(captured);
  if (HasFatalFailure()) return;
  annotate(captured);
  if (HasFatalFailure()) return;
  readOffline(captured);
}


// File, New book, as a user makes one: the wizard's sheet, Next to its book page, a name typed there, Finish; the
// book stands on a shelf of the bookcase, and the library keeps it after the program has ended.
TEST_F(UserSession, FileNewBookMakesABookThatStandsOnAShelf) {
  firstStart();
  if (HasFatalFailure()) return;
  constexpr int kNext = 12324, kFinish = 12325, kBookName = 1061;
  const auto shownWithId = [](const WindowTree& windows, int id) -> const TreeWindow* {
    for (const TreeWindow& w : windows.windows())
      if (w.id == id && windows.isShown(w)) return &w;
    return nullptr;
  };
  // The windows below the bookcase view: its shelves and the books standing on them.
  const auto belowCases = [](const WindowTree& windows) {
    const TreeWindow* cases = windows.shown("AfxWnd", "TCaseView");
    int count = 0;
    for (const TreeWindow& w : windows.windows()) {
      for (int up = w.parent; up >= 0; up = windows.windows()[size_t(up)].parent)
        if (&windows.windows()[size_t(up)] == cases) {
          ++count;
          break;
        }
    }
    return count;
  };
  const WindowTree before(tree("before-new-book"));
  const TreeWindow* frame = before.shown("TomeloAppClassName");
  ASSERT_TRUE(frame);
  const int standingBefore = belowCases(before);
  desktop_->click(frame->left + frame->width / 2, frame->top + frame->height - 30);
  desktop_->press("f", {"Alt_L"});
  desktop_->press("n");
  std::string text;
  ASSERT_TRUE(waitFor([&] { return shownWithId(WindowTree(text = tree("new-book-welcome")), kNext) != nullptr; }, 15000))
      << "no wizard sheet:\n" << text;
  settledShot("new-book-welcome");
  EXPECT_TRUE(WindowTree(text).shown("#32770", "New book")) << "the sheet's title names its wizard:\n" << text;
  const TreeWindow* next = shownWithId(WindowTree(text), kNext);
  desktop_->click(next->left + next->width / 2, next->top + next->height / 2);
  ASSERT_TRUE(waitFor([&] { return shownWithId(WindowTree(text = tree("new-book-page")), kBookName) != nullptr; }, 10000))
      << "no book page:\n" << text;
  const WindowTree page(text);
  const TreeWindow* name = shownWithId(page, kBookName);
  desktop_->click(name->left + name->width / 2, name->top + name->height / 2);
  desktop_->press("End");
  for (int i = 0; i < 30; ++i) desktop_->press("BackSpace");
  desktop_->type("Atlas");
  settledShot("new-book-page");
  const TreeWindow* finish = shownWithId(page, kFinish);
  ASSERT_TRUE(finish) << text;
  desktop_->click(finish->left + finish->width / 2, finish->top + finish->height / 2);
  ASSERT_TRUE(waitFor([&] { return shownWithId(WindowTree(text = tree("new-book-closing")), kFinish) == nullptr; }, 30000))
      << "the sheet stays open:\n" << text;
  settledShot("new-book-made");
  const WindowTree after(tree("new-book-made"));
  EXPECT_EQ(belowCases(after), standingBefore + 1) << "one book more stands on the bookcase's shelves";
  end("after-new-book");
  if (HasFatalFailure()) return;
  EXPECT_NE(readFile(libraryFile()).find("Atlas"), std::string::npos) << "the library keeps the book's name";
}

}  // namespace
