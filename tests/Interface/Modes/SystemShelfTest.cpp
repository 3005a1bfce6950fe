// The system shelf: which system books it shows, in which order, under which names, and what a click does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Data/Models/TBookModel.h"
#include "Interface/Modes/TSystemShelfView.h"
#include "Interface/Utils/TBookStyles.h"
#include "Interface/Utils/TBookUtils.h"
#include "Os/Utils/TErr.h"
#include "tests/Interface/Modes/LibrarySession.h"

namespace modes::test {
namespace {

// A shelf drawn at half its logical size in a host that maps one unit to the pixel, as the panel's holder does.
class SystemShelf : public LibrarySession {
 protected:
  // The shelf's logical size. Its window is half of that, 120 by 54 pixels, so a length in shelf
  // units is halved once on its way to the screen.
  static constexpr int kWidth = 240, kHeight = 108;

  // Sends the program's log to a file of its own, so that the tests can read the warnings, and
  // sets the environment before the log file name is reset. It also notes each system book's name
  // and style, because filling a shelf changes them. A library may lack one of the four kinds,
  // hence the null check.
  SystemShelf() {
    log_ = tomelo::test::makeTempDir("shelf") + "/Tomelo.log";
    if (const char* off = getenv("TomeloNoLog")) noLog_ = off;
    unsetenv("TomeloNoLog");
    setenv("TomeloLog", log_.c_str(), 1);
    TErr::setLogFilename("");
    TModelPtr<TMediaShelfModel> system;
    system.Attach(library_->getSystemShelf());
    for (int kind = 0; kind < 4; ++kind) {
      systemBooks_[kind].Attach(static_cast<TBookModel*>(library_->getSystemBook(kind)));
      if (systemBooks_[kind]) saved_[kind] = {systemBooks_[kind]->getName(), systemBooks_[kind]->getBookStyle()};
    }
    // The logical space equals the size of the window created next, which gives one unit to the
    // pixel.
    host_.setLogicalSpace(kWidth / 2, kHeight / 2);
    host_.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, kWidth / 2, kHeight / 2, nullptr,
                   nullptr);
  }
  // Windows go first, so no book window is left when the names and styles are put back. The
  // current book, the view mode and the log variables are reset as well, so that the next test
  // does not inherit them.
  ~SystemShelf() override {
    host_.DestroyWindow();
    for (int kind = 0; kind < 4; ++kind) {
      if (!systemBooks_[kind]) continue;
      systemBooks_[kind]->setName(saved_[kind].first);
      systemBooks_[kind]->setBookStyle(saved_[kind].second, false);
    }
    TContextModel::gContext->setBook(nullptr, false);
    TContextModel::gContext->setViewMode(TContextModel::kLibraryMode, false);
    unsetenv("TomeloLog");
    if (!noLog_.empty()) setenv("TomeloNoLog", noLog_.c_str(), 1);
    TErr::setLogFilename("");
  }
  // Builds the shelf in the order it needs: its logical geometry, then the window, then the
  // placing, and the books last. The shelf's point and size are in the host's units, so the device
  // context for placing it is prepared by the host. The shelf goes with the host's window unless a
  // test destroys it earlier.
  TSystemShelf* makeShelf() {
    auto* shelf = new TSystemShelf;
    host_.addChild(shelf);
    shelf->setLogicalSpace(kWidth, kHeight);
    shelf->setLogicalPoint(CPoint(0, 0));
    shelf->setLogicalSize(CSize(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(shelf->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth / 2, kHeight / 2), &host_,
                              22010));
    CClientDC dc(&host_);
    host_.OnPrepareDC(&dc);
    shelf->logicalResizeAndPos(&dc);
    shelf->fill();
    return shelf;
  }
  // Reads the whole file anew on each call. If nothing has been logged and there is no file, the
  // result is empty.
  std::string log() {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static CRect rectIn(CWnd* window, CWnd* parent) {
    CRect rect;
    window->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    return rect;
  }

  std::string log_, noLog_;
  // Indexed by kind: 0 is the preferences book, 1 the catalog and 2 the surf book. Holding them
  // here lets a test take a book off the system shelf and put the same one back.
  TModelPtr<TBookModel> systemBooks_[4];
  std::pair<CString, int> saved_[4];
  TWnd& host_ = *new TWnd;  // deletes itself with its window
};

// These texts are searched for literally in the log, so they must match the program's wording to
// the letter.
constexpr const char* kSurfWarning = "The IDS_SURF_BOOK_TITLE string resource couldn't be loaded, using default title";
constexpr const char* kCatalogWarning =
    "The IDS_CATALOG_BOOK_TITLE string resource couldn't be loaded, using default title";
constexpr const char* kPreferenceWarning =
    "The IDS_PREFERENCE_BOOK_TITLE string resource couldn't be loaded, using default title";

TEST_F(SystemShelf, TheSystemBooksStandInTheirOrderPackedFromTheLeftOnTheBottomStyledAndNamedInTheLanguage) {
  // The test library has no help book: it is skipped, as is the catalog book once it leaves the system shelf.
  struct Window {
    // The control id belongs to the kind of book and not to its place: without the catalog, the
    // preferences book moves up to second place and still has 22017.
    UINT id;
    int kind, style;
    const char* name;
  };
  struct Case {
    const char* name;
    bool english, withoutCatalog;
    std::vector<Window> windows;
    // Texts that must appear in the log and texts that must not. The last case leaves both empty
    // and checks only the windows.
    std::vector<const char*> warnings, silent;
  } cases[] = {
      {"no titles in the language: the defaults, each warned of",
       false,
       false,
       {{22015, 2, -4, "Surf book"}, {22016, 1, -1, "Catalog book"}, {22017, 0, -3, "Preferences book"}},
       {kSurfWarning, kCatalogWarning, kPreferenceWarning},
       {}},
      {"the English titles, no warning",
       true,
       false,
       {{22015, 2, -4, "Surfing"}, {22016, 1, -1, "Catalog"}, {22017, 0, -3, "Preferences"}},
       {},
       {kSurfWarning, kCatalogWarning, kPreferenceWarning}},
      {"a system book the library lacks: the next moves left",
       true,
       true,
       {{22015, 2, -4, "Surfing"}, {22017, 0, -3, "Preferences"}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    HMODULE english = nullptr;
    long englishIndex = -1;
    if (c.english) {
      english = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE);
      ASSERT_NE(english, nullptr);
      // The count before adding is the index the new library gets, and it is needed to remove it
      // again at the end of the round.
      englishIndex = TGlobalResource().GetLibraryCount();
      TGlobalResource().AddLibrary(english);
    }
    TModelPtr<TMediaShelfModel> system;
    system.Attach(library_->getSystemShelf());
    if (c.withoutCatalog) system->removeMedium(systemBooks_[1], true);
    // Overwrites the names left by the round before, so an expected title can only come from
    // filling the shelf.
    for (auto& book : systemBooks_)
      if (book) book->setName("old");
    // Empties the log, so that warnings from an earlier case cannot count for this one.
    std::ofstream(log_, std::ios::trunc).close();

    TSystemShelf* shelf = makeShelf();
    const auto& windows = shelf->getBookWindows();
    // Fatal on a mismatch, because the loop indexes the expected list by the number of real
    // windows.
    ASSERT_EQ(windows.size(), c.windows.size()) << c.name;
    // Two running left edges, one in screen pixels and one in shelf units. Each book adds its own
    // width to both, so every window must start right where the one before it ends.
    int left = 0, logicalLeft = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
      const Window& expected = c.windows[i];
      TBookModel* book = systemBooks_[expected.kind];
      EXPECT_EQ(windows[i]->GetDlgCtrlID(), int(expected.id)) << c.name << " #" << i;
      EXPECT_EQ(windows[i]->getModel(), book) << c.name << " #" << i;
      EXPECT_EQ(book->getBookStyle(), expected.style) << c.name << " #" << i;
      EXPECT_EQ(std::string(book->getName()), expected.name) << c.name << " #" << i;
      TBookStyle* style = TBookStyles::getBookStyle(expected.style);
      // Half the style's size on the shelf, half of that again on the screen.
      const CSize device(style->getHalfWidth() / 2, style->getHalfHeight() / 2);
      // The shelf is 54 pixels high on the screen, and a book's top is 54 less its height, which
      // puts every book on the bottom edge.
      EXPECT_EQ(rectIn(windows[i], shelf), CRect(CPoint(left, kHeight / 2 - device.cy), device)) << c.name << " #" << i;
      EXPECT_EQ(windows[i]->getLogicalPoint(), CPoint(logicalLeft, kHeight - style->getHalfHeight()))
          << c.name << " #" << i;
      left += device.cx;
      logicalLeft += style->getHalfWidth();
    }
    // What is left of the 240 units after the widths of all the books shown.
    EXPECT_EQ(shelf->getRoom(), kWidth - logicalLeft) << c.name;
    EXPECT_EQ(shelf->getBooks().getSize(), int(windows.size())) << c.name;
    const std::string logged = log();
    for (const char* warning : c.warnings) EXPECT_NE(logged.find(warning), std::string::npos) << c.name << ": " << logged;
    for (const char* warning : c.silent) EXPECT_EQ(logged.find(warning), std::string::npos) << c.name;
    EXPECT_EQ(logged.find("IDS_HELP_BOOK_TITLE"), std::string::npos) << c.name << ": a skipped book is not named";

    // The shelf goes before the catalog book returns and before the titles are unloaded. The next
    // round builds a new one in the same host.
    shelf->DestroyWindow();
    if (c.withoutCatalog) {
      // Puts the catalog book back on the library's system shelf, so that later tests find it
      // there.
      systemBooks_[1]->setLocation(0.5f);
      system->addMedium(systemBooks_[1]);
    }
    if (english) {
      // The resource list must let go of the library before it is freed, or later string lookups
      // would reach an unloaded module.
      TGlobalResource().RemoveLibrary(englishIndex);
      FreeLibrary(english);
    }
  }
}

// Works on the three books in their shelf order, surf first and catalog second. Messages are sent
// straight to the book windows, so each effect can be checked on return.
TEST_F(SystemShelf, AClickMakesTheBookCurrentAndTheOldOneClosesADoubleClickGoesFromTheLibraryToTheBookStandOnly) {
  TSystemShelf* shelf = makeShelf();
  const auto& windows = shelf->getBookWindows();
  ASSERT_EQ(windows.size(), 3u);
  TSystemBookIcon* surf = windows[0];
  TSystemBookIcon* catalog = windows[1];
  surf->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  surf->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  EXPECT_TRUE(TBookUtils::isBookCurrent(systemBooks_[2]));
  EXPECT_EQ(surf->getOpened(), 1);
  // Only the press is sent this time, without a release: the book must become current on the
  // button going down.
  catalog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_TRUE(TBookUtils::isBookCurrent(systemBooks_[1]));
  EXPECT_EQ(catalog->getOpened(), 1);
  EXPECT_EQ(surf->getOpened(), 0) << "the book current before is drawn closed again";

  // Only the library mode gives way to the book stand. From the book stand or an open book, a
  // double click leaves the mode as it was.
  struct {
    int from, to;
  } modes[] = {{TContextModel::kLibraryMode, TContextModel::kBookStandMode},
               {TContextModel::kBookStandMode, TContextModel::kBookStandMode},
               {TContextModel::kBookMode, TContextModel::kBookMode}};
  for (const auto& m : modes) {
    TContextModel::gContext->setViewMode(m.from, false);
    catalog->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
    EXPECT_EQ(TContextModel::gContext->getViewMode(), m.to) << m.from;
  }

  // A data object with nothing attached is turned down at each stage: entering and moving over
  // answer with no effect, and the drop itself reports false.
  COleDataObject nothing;
  EXPECT_EQ(shelf->OnDragEnter(&nothing, 0, CPoint(5, 5)), DROPEFFECT_NONE);
  EXPECT_EQ(shelf->OnDragOver(&nothing, 0, CPoint(5, 5)), DROPEFFECT_NONE);
  EXPECT_FALSE(shelf->OnDrop(&nothing, DROPEFFECT_COPY, CPoint(5, 5)));
}

}  // namespace
}  // namespace modes::test
