// The export wizard against a real library: the default file names, the extension and path rules, the request's
// option bits, the form and destination pages driven in a headless sheet, and the work that writes a book archive
// which imports as the same book.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TExportManager.h"
#include "Data/Exchange/TImportManager.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TChapterModel.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TSummaryModel.h"
#include "Data/Models/TContentModel.h"
#include "Interface/Main/TGuiApplication.h"
#include "Net/Protocol/NetLib.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Interface/Wizard/TExportWork.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportDestination.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportFormatInfo.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Mfc/WinApp.h"
#include "tests/Data/Exchange/LibraryDump.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

namespace fs = std::filesystem;
using wizard::test::WizardSession;
using Format = CPropPageExportFormatInfo;
using Destination = CPropPageExportDestination;

// Expected texts are taken from the program's resources, so the tests hold whatever the wording
// is. Callers that search for such a text first make sure it is not empty, since an empty string
// is found in anything.
std::string loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return static_cast<LPCSTR>(text);
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is on disk when the call returns. Folders are not created: the caller makes them
// first.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program's application as far as the export asks it: its two start switches.
class SwitchApp : public CWinApp, public TGuiApplication {
 public:
  SwitchApp(bool noBranding, bool noPhoto) : CWinApp("Tomelo"), noBranding_(noBranding), noPhoto_(noPhoto) {}
  void CloseMainWindow() override {}
  CString GetHelpFilePath() override { return CString(); }
  CString GetSecondHelpFilePath() override { return CString(); }
  CString GetPopupHelpPath() override { return CString(); }
  bool IsShiftF1() override { return false; }
  void ClearShiftF1() override {}
  bool IsExportNoBranding() override { return noBranding_; }
  bool IsExportNoAuthorPhoto() override { return noPhoto_; }

 private:
  bool noBranding_, noPhoto_;
};

// Every report of a work, as "kind" or "kind:text" for the texts.
struct Reports {
  // Static, because the callback is a plain function pointer; the object comes back through the
  // user argument. A report of kind 2 with the text "abc" is kept as "2:abc", and one with a null
  // or empty text as "2".
  static int record(unsigned kind, int, int, const char* text, const char*, void* user) {
    auto* self = static_cast<Reports*>(user);
    self->seen.push_back(std::to_string(kind) + (text && *text ? std::string(":") + text : std::string()));
    return 1;
  }
  // The callback data points at this object, which therefore has to outlive the work that reports
  // to it.
  TProgressOutputCallbackData callback() { return TProgressOutputCallbackData(&Reports::record, this); }
  bool has(const std::string& report) const { return std::find(seen.begin(), seen.end(), report) != seen.end(); }
  std::vector<std::string> seen;
};

// Each test exports into a temporary folder of its own, set as the session's export path, so
// default names and relative paths resolve there and not in a user's folder. The destructor drops
// that setting and the message box answerer, which may refer to locals of the finished test. Tests
// of the pages go through runExport and its driver; tests of the work call TExportWork with a
// sheet that is never shown and serves only as the set of options.
class Export : public WizardSession {
 protected:
  Export() {
    folder_ = tomelo::test::makeTempDir("export");
    TAppInfo().SetSessionExportPath(folder_.c_str());
  }
  ~Export() override {
    TAppInfo::Forget();
    tomelo::headless::SetAnswerer(nullptr);
  }

  // The array stores plain pointers, so held_ keeps a reference to each book. The array returned
  // is the fixture's own: a second call in one test would add to it.
  TPtrArray& books(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      held_.push_back(newBook(name));
      list_.add(static_cast<TBookModel*>(held_.back()));
    }
    return list_;
  }

  // A book of two pages in a chapter; the second page with a highlight and a sticker.
  TModelPtr<TBookModel> fixtureBook() {
    TModelPtr<TBookModel> book = newBook("Journeys");
    TModelPtr<TSummaryModel> summary;
    summary.Attach(book->getSummary());
    auto chapter = made<TChapterModel>(T_CHAPTER_MODEL_NAME);
    chapter->setTitle("Italy");
    // The chapter hangs in the book's summary and the pages hang in the chapter, so the book has
    // three entries, of which two are pages with documents.
    summary->addPage(chapter, true);
    for (const char* title : {"Rome", "Venice"}) {
      auto page = made<TPageModel>(T_PAGE_MODEL_NAME);
      page->setTitle(title);
      chapter->addPage(page, true);
      // Only Venice gets annotations. Their values are looked for later: "from 3 to 9" and the
      // sticker's text in the dump of the book, the sticker's text also in the installed Web book.
      if (std::string(title) != "Venice") continue;
      auto highlighter = made<THighlighterModel>(T_HIGHLIGHTER_MODEL_NAME);
      highlighter->setIndexBegin(3);
      highlighter->setIndexEnd(9);
      highlighter->setColor(0xFFFF00);
      auto sticker = made<TStickerModel>(T_STICKER_MODEL_NAME);
      sticker->setPosition(10, 20);
      sticker->setSize(300, 400);
      sticker->setTextContent("gondolas at dawn");
      page->addAnnotation(highlighter);
      page->addAnnotation(sticker);
    }
    return book;
  }

  template <class Model>
  TModelPtr<Model> made(const char* name) {
    TModelPtr<Model> model;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(TMetaManager::createModelInstance(name, &model, true));
    return model;
  }

  // The identifiers, among those given, of the boxes shown since the last call: a box shows its third text, what
  // to do, which none of these formats.
  static std::vector<int> boxes(std::initializer_list<int> known) {
    std::vector<int> out;
    // The records are the outer loop, so the identifiers come in the order the boxes were shown. A
    // box with identifier 1033 is recognised by the text 1035. The records are cleared at the end,
    // so whatever else a test wants from them must be read before this call.
    for (const auto& record : tomelo::headless::Recorded())
      for (int id : known)
        if (record.text.find(loaded(UINT(id + 2))) != std::string::npos) out.push_back(id);
    tomelo::headless::ClearRecorded();
    return out;
  }

  // Null for a dialog that is not the wizard's sheet, which runExport uses to pass such dialogs
  // by.
  static CPropSheetTavu* sheetOf(HWND dialog) { return dynamic_cast<CPropSheetTavu*>(CWnd::FromHandlePermanent(dialog)); }
  // Hides the function of the same name in WizardSession, which takes a window handle; the tests
  // of this class pass the sheet object.
  static HWND activePage(CPropSheetTavu* sheet) {
    CPropertyPage* page = sheet->GetActivePage();
    return page ? page->m_hWnd : nullptr;
  }
  static bool checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
  static bool enabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE; }
  // BM_CLICK behaves as a press of the button: the state changes and the page is notified, and a
  // disabled button ignores it. The test of the form page relies on that refusal.
  static void click(HWND page, int id) { ::SendMessage(::GetDlgItem(page, id), BM_CLICK, 0, 0); }

  // Runs the export wizard on the books with the driver, which sees only the wizard's sheet.
  static bool runExport(TPtrArray& books, const std::function<void(CPropSheetTavu*)>& drive) {
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      if (CPropSheetTavu* sheet = sheetOf(dialog)) drive(sheet);
    });
    const bool finished = TCreateBookWizard().exportBookFromBook(&books);
    // The driver refers to the argument of this call, so it is taken away before the function
    // returns.
    tomelo::gui::SetDialogDriver(nullptr);
    return finished;
  }

  std::string folder_;
  // Declared before list_ so that it is destroyed after it: the books outlive the plain pointers
  // in the array.
  std::vector<TModelPtr<TBookModel>> held_;
  TPtrArray list_;
};

TEST_F(Export, TheDefaultNameComesFromTheFirstNamedBook) {
  const std::string books = loaded(TExportWork::IDS_BOOKS);
  ASSERT_FALSE(books.empty());
  // The accented letter takes two bytes in UTF-8. Sixty of them are 120 bytes, and the limit of
  // fifty characters must leave 100 bytes; a limit counted in bytes would leave half as many
  // letters.
  const std::string sixty(60, 'n'), accents = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "\xC3\xA9";
    return s;
  }();
  // A single named book gives its own name, trimmed, without its extension, with each character a
  // file name may not hold turned into an underscore, and cut to fifty characters. If the first
  // book has no name, the general word is used with the first name found after it, cleaned the
  // same way: "", "x/y", "z" gives 'x_y'. With no name at all, or no books, the general word
  // stands alone.
  struct Case {
    std::vector<const char*> names;
    std::string expected;
  } cases[] = {
      {{"Trip"}, "Trip"},
      {{"a/b:c?d*e\"f<g>h|i\\j"}, "a_b_c_d_e_f_g_h_i_j"},
      {{sixty.c_str()}, std::string(50, 'n')},
      {{accents.c_str()}, accents.substr(0, 100)},  // fifty characters, none cut in two
      {{"  Report.doc  "}, "Report"},
      {{"", "B"}, books + " ('B',etc)"},
      {{"", "x/y", "z"}, books + " ('x_y',etc)"},
      {{"", ""}, books},
      {{}, books},
  };
  for (const Case& c : cases) {
    TPtrArray list;
    std::vector<TModelPtr<TBookModel>> held;
    for (const char* name : c.names) {
      held.push_back(newBook(name));
      list.add(static_cast<TBookModel*>(held.back()));
    }
    EXPECT_EQ(std::string(TExportWork::DefaultBaseName(&list)), c.expected) << c.names.size();
  }
  // A null array counts as an empty one.
  EXPECT_EQ(std::string(TExportWork::DefaultBaseName(nullptr)), books);
}

TEST_F(Export, TheExtensionIsFixedAndTheNameMadeUnique) {
  // Only the last extension is looked at, and its case does not matter. "a.txt.zip" has it
  // replaced and becomes "a.txt.abc", but "a.abc.zip" just loses it, since the wanted extension is
  // already there underneath. A dot in a folder's name, as in "/d.x/a", is not taken for an
  // extension. The result tells whether the path was changed.
  struct Case {
    const char* path;
    const char* fixed;
    bool changed;
  } cases[] = {
      {"a.txt", "a.abc", true},       {"a.abc.zip", "a.abc", true}, {"a.txt.zip", "a.txt.abc", true},
      {"a.ABC", "a.ABC", false},      {"a", "a.abc", true},         {"/d.x/a", "/d.x/a.abc", true},
      {"/d/my file.abc", "/d/my file.abc", false},
  };
  for (const Case& c : cases) {
    CString path(c.path);
    EXPECT_EQ(Destination::FixExtension(path, ".abc"), c.changed) << c.path;
    EXPECT_EQ(std::string(path), c.fixed) << c.path;
  }
  // The extension is read from the pattern between two bars, in the form "*.abc". Without the star
  // and dot, or without the closing bar, there is none.
  for (auto [filter, extension] : {std::pair{"Files|*.abc|", ".abc"}, std::pair{"Files (*.plx)|*.plx|", ".plx"},
                                   std::pair{"Files|abc|", ""}, std::pair{"Files", ""}, std::pair{"Files|*.abc", ""}})
    EXPECT_EQ(std::string(Destination::ExtensionOfFilter(filter)), extension) << filter;
  EXPECT_EQ(std::string(Destination::ExtensionOf(0)), ".plx");
  EXPECT_EQ(std::string(Destination::ExtensionOf(1)), ".exe");
  // A form the page does not know has no extension.
  EXPECT_EQ(std::string(Destination::ExtensionOf(2)), "");

  const std::string base = folder_ + "/x";
  CString path((base + ".e").c_str());
  Destination::MakeUnique(path);
  EXPECT_EQ(std::string(path), base + ".e") << "a free path stays";
  // The number goes before the extension. With the file "x.e" and the folder "x (1).e" in the way,
  // the first free name is "x (2).e".
  writeFile(base + ".e", "");
  fs::create_directory(base + " (1).e");
  Destination::MakeUnique(path);
  EXPECT_EQ(std::string(path), base + " (2).e") << "files and folders are both taken";
}

TEST_F(Export, TheRequestTakesTheOptionBitsAndTheSwitchesOnlyForArchives) {
  // In the options 1 stands for contents, 8 for stickers, 16 for highlights and 32 for the
  // reserved option, so 25 asks for the first three. A Web book has its contents whatever the bits
  // say: 2 | 32 still gives contents, and neither the reserved option nor the two switches reach
  // it. Form 2 is refused, yet the fields compared before the skip have definite values for it as
  // well.
  struct Case {
    int format, options;
    bool noBranding, noPhoto;
    bool filled, contents, stickers, highlights, reserved, branding, photos;
    int outputFormat;
  } cases[] = {
      {0, 1 | 8 | 16, false, false, true, true, true, true, false, true, true, 3},
      {0, 2, false, false, true, false, false, false, false, true, true, 3},
      {0, 32 | 8, true, false, true, false, true, false, true, false, true, 3},
      {0, 16, false, true, true, false, false, true, false, true, false, 3},
      {1, 2 | 32, true, true, true, true, false, false, false, true, true, 1},
      {1, 8 | 16, false, false, true, true, true, true, false, true, true, 1},
      {2, 25, false, false, false, false, true, true, false, true, true, 4},
  };
  TPtrArray list;
  TBooksMessageBridge bridge;
  for (const Case& c : cases) {
    // FillRequest is not handed the application, so the object only has to exist while the call is
    // made; a new one for each row brings that row's switches.
    SwitchApp app(c.noBranding, c.noPhoto);
    TExportData request;
    const std::string label = std::to_string(c.format) + "/" + std::to_string(c.options);
    EXPECT_EQ(TExportWork::FillRequest(request, c.format, c.options, &list, &bridge), c.filled) << label;
    EXPECT_EQ(request.includeContents, c.contents) << label;
    EXPECT_EQ(request.includeStickers, c.stickers) << label;
    EXPECT_EQ(request.includeHighlighters, c.highlights) << label;
    EXPECT_EQ(request.reservedOption, c.reserved) << label;
    EXPECT_EQ(request.includeBranding, c.branding) << label;
    EXPECT_EQ(request.includePhotos, c.photos) << label;
    EXPECT_EQ(request.outputFormat, c.outputFormat) << label;
    // For a refused form the remaining fields are not compared.
    if (!c.filled) continue;
    EXPECT_EQ(request.exportType, 1) << label;
    EXPECT_EQ(request.models, &list) << label;
    EXPECT_EQ(request.userData, &bridge) << label;
    EXPECT_EQ(request.callback, &BooksExport_MessageCallback) << label;
  }
}

// The form page: a Web book with contents, stickers and highlights at first; the "addresses only" answer is not
// offered for a Web book, turns the highlights off, and is undone when the page shows again as a Web book.
TEST_F(Export, TheFormPageOffersTheAnswersOfItsForm) {
  TPtrArray& list = books({"Trip"});
  std::vector<UINT> ids;
  std::vector<std::string> seen;
  const bool finished = runExport(list, [&](CPropSheetTavu* sheet) {
    for (int i = 0; i < sheet->GetPageCount(); ++i) ids.push_back(sheet->GetPageAt(i)->GetTemplateId());
    HWND dialog = sheet->m_hWnd;
    press(dialog, ID_WIZNEXT);
    HWND page = activePage(sheet);
    // One string holds the sheet's two values and the six boxes in the order of the list below: x
    // for checked, - for not checked, and ! after a box that is disabled.
    auto state = [&](const char* step) {
      std::string s = std::string(step) + " format " + std::to_string(sheet->m_nExportFormat) + " options " +
                      std::to_string(sheet->m_nExportOptions) + " ";
      for (int id : {Format::IDC_ARCHIVE, Format::IDC_WEB_BOOK, Format::IDC_CONTENTS, Format::IDC_NO_CONTENTS,
                     Format::IDC_STICKERS, Format::IDC_HIGHLIGHTS})
        s += std::string(checked(page, id) ? "x" : "-") + (enabled(page, id) ? "" : "!");
      seen.push_back(s);
    };
    // Each state is taken right after a click, so the strings also show that the page writes its
    // answers to the sheet at once and does not wait for Next.
    state("start");
    click(page, Format::IDC_NO_CONTENTS);
    state("web book, no contents refused");
    click(page, Format::IDC_ARCHIVE);
    click(page, Format::IDC_NO_CONTENTS);
    state("archive, no contents");
    click(page, Format::IDC_STICKERS);
    state("no stickers");
    click(page, Format::IDC_WEB_BOOK);
    state("web book again");
    // Next and Back make the page store its answers and then show itself again, which is what
    // brings the contents back for a Web book.
    press(dialog, ID_WIZNEXT);
    press(dialog, ID_WIZBACK);
    state("shown again");
    press(dialog, IDCANCEL);
  });
  EXPECT_FALSE(finished);
  // The five pages of MODE_EXPORT in order; 179 is the form page and 137 the destination page.
  EXPECT_EQ(ids, (std::vector<UINT>{145, 179, 137, 146, 138}));
  // Worked through: 25 is contents, stickers and highlights. Choosing no contents swaps 1 for 2
  // and gives 26; the highlights box is disabled but stays checked, so its 16 remains. Without
  // stickers 18 is left, and going to the Web book alone does not change it. After Next and Back
  // the 16 is gone and the 2 has become 1, with both lower boxes empty.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "start format 1 options 25 -xx-!xx",
                      "web book, no contents refused format 1 options 25 -xx-!xx",
                      "archive, no contents format 0 options 26 x--xxx!",
                      "no stickers format 0 options 18 x--x-x!",
                      "web book again format 1 options 18 -x-x!-x!",
                      // Next keeps only what is enabled: the highlights' choice went with the contents.
                      "shown again format 1 options 1 -xx-!--",
                  }));
}

// The destination page: the default path in the remembered folder, then each typed path against the checks in
// their order, with the boxes it shows and where the wizard stands afterwards.
TEST_F(Export, TheDestinationPageRefusesWhatCannotBeWrittenAndAsksBeforeItReplaces) {
  TPtrArray& list = books({"Trip: Rome?"});
  // Takes the default name, so the page has to offer the next free one, and later serves as the
  // file whose replacement is asked about.
  writeFile(folder_ + "/Trip_ Rome_.exe", "old");
  fs::create_directory(folder_ + "/folder.exe");
  // Three hundred letters are more than the 255 bytes usual file systems allow for one name.
  const std::string tooLong = folder_ + "/" + std::string(300, 'l') + ".exe";
  // The answerer reads this variable by reference, so each case sets its answer just before it
  // presses Next.
  int answer = IDYES;
  tomelo::headless::SetAnswerer([&](const tomelo::headless::ModalRecord& record) {
    return record.kind == "MessageBox" && (record.style & MB_YESNO) ? answer : IDOK;
  });
  const std::initializer_list<int> known = {Destination::IDM_EMPTY,      Destination::IDM_BAD_PATH,
                                            Destination::IDM_MADE_ABSOLUTE, Destination::IDM_NO_FILE_NAME,
                                            Destination::IDM_EXTENSION_FIXED, Destination::IDM_NO_DRIVE};
  // The numbers are identifiers from the list above. A relative path is refused once even though
  // it could be used: the page puts the absolute path in the edit so that the user sees it first.
  // A wrong extension is corrected with a box but accepted. Missing folders and an existing file
  // each lead to a yes/no question, and No keeps the wizard on the page.
  struct Case {
    std::string typed;
    int answer;
    std::vector<int> boxes;
    bool questioned;  // a yes/no question was asked
    bool accepted;
    std::string shown;  // the edit afterwards ("" when as typed)
  } cases[] = {
      {"", IDYES, {1033}, false, false, ""},
      {folder_ + "/a*b.exe", IDYES, {1087}, false, false, ""},
      {folder_ + "//a.exe", IDYES, {1087}, false, false, ""},
      {"Relative.exe", IDYES, {1090}, false, false, folder_ + "/Relative.exe"},
      {"sub/", IDYES, {1084}, false, false, folder_ + "/sub/"},
      {folder_ + "/folder.exe", IDYES, {1084}, false, false, ""},
      {folder_ + "/end/", IDYES, {1084}, false, false, ""},
      {tooLong, IDYES, {1087}, false, false, ""},
      {folder_ + "/.exe", IDYES, {1087}, false, false, ""},
      {"C:\\Books\\Trip.exe", IDYES, {1087}, false, false, ""},
      {folder_ + "/Trip.plx", IDYES, {1117}, false, true, folder_ + "/Trip.exe"},
      {folder_ + "/new/deeper/Trip.exe", IDNO, {}, true, false, ""},
      {folder_ + "/new/deeper/Trip.exe", IDYES, {}, true, true, ""},
      {folder_ + "/Trip_ Rome_.exe", IDNO, {}, true, false, ""},
      {folder_ + "/Trip_ Rome_.exe", IDYES, {}, true, true, ""},
  };
  std::string defaultPath;
  const bool finished = runExport(list, [&](CPropSheetTavu* sheet) {
    HWND dialog = sheet->m_hWnd;
    press(dialog, ID_WIZNEXT);
    press(dialog, ID_WIZNEXT);
    HWND page = activePage(sheet);
    defaultPath = text(page, Destination::IDC_PATH);
    // Called only to throw away what was recorded while the wizard came this far.
    boxes(known);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed + " answered " + std::to_string(c.answer));
      answer = c.answer;
      ::SetDlgItemText(page, Destination::IDC_PATH, c.typed.c_str());
      tomelo::headless::ClearRecorded();
      press(dialog, ID_WIZNEXT);
      bool questioned = false;
      // Looked for before boxes() is called, as that clears the records.
      for (const auto& record : tomelo::headless::Recorded()) questioned |= (record.style & MB_YESNO) != 0;
      EXPECT_EQ(boxes(known), c.boxes);
      EXPECT_EQ(questioned, c.questioned);
      // Page 146 follows the destination page, 137; where the wizard stands tells whether the path
      // was accepted.
      EXPECT_EQ(activeId(*sheet), c.accepted ? 146u : 137u);
      const std::string shown = c.shown.empty() ? c.typed : c.shown;
      if (!c.accepted) {
        EXPECT_EQ(text(page, Destination::IDC_PATH), shown);
        // After a refusal the destination page is still showing, so the next path can be typed at
        // once; only an accepted path needs the Back below.
        continue;
      }
      EXPECT_EQ(std::string(sheet->m_strExportPath), shown);
      press(dialog, ID_WIZBACK);
      page = activePage(sheet);
    }
    // A relative path confirmed: the second Next goes on.
    ::SetDlgItemText(page, Destination::IDC_PATH, "Confirmed.exe");
    // The first Next only replaces the edit's text with the absolute path and stays; the second
    // finds an absolute path and moves on.
    press(dialog, ID_WIZNEXT);
    EXPECT_EQ(activeId(*sheet), 137u);
    press(dialog, ID_WIZNEXT);
    EXPECT_EQ(activeId(*sheet), 146u);
    EXPECT_EQ(std::string(sheet->m_strExportPath), folder_ + "/Confirmed.exe");
    press(dialog, IDCANCEL);
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(defaultPath, folder_ + "/Trip_ Rome_ (1).exe") << "the default name is free and of the Web book";
  EXPECT_EQ(readFile(folder_ + "/Trip_ Rome_.exe"), "old") << "the pages only ask: nothing is written before Finish";
}

// Going back to the archive form changes the extension of the path the destination page shows.
TEST_F(Export, TheDestinationFollowsTheForm) {
  // The first book has no name, so the default is the general word with 'Atlas' in it, and only
  // the extension may differ between the two forms.
  TPtrArray& list = books({"", "Atlas"});
  std::vector<std::string> paths;
  runExport(list, [&](CPropSheetTavu* sheet) {
    HWND dialog = sheet->m_hWnd;
    press(dialog, ID_WIZNEXT);
    click(activePage(sheet), Format::IDC_ARCHIVE);
    press(dialog, ID_WIZNEXT);
    paths.push_back(text(activePage(sheet), Destination::IDC_PATH));
    press(dialog, ID_WIZBACK);
    // The path already on the sheet carries the archive's extension, which the destination page
    // has to exchange when it shows again.
    click(activePage(sheet), Format::IDC_WEB_BOOK);
    press(dialog, ID_WIZNEXT);
    paths.push_back(text(activePage(sheet), Destination::IDC_PATH));
    press(dialog, IDCANCEL);
  });
  const std::string name = folder_ + "/" + loaded(TExportWork::IDS_BOOKS) + " ('Atlas',etc)";
  EXPECT_EQ(paths, (std::vector<std::string>{name + ".plx", name + ".exe"}));
}

// The whole wizard on a book with pages, a highlight and a sticker: a book archive that imports as the same book,
// written through the progress page; a second export replaces it.
TEST_F(Export, AFinishedWizardWritesAnArchiveThatImportsAsTheSameBook) {
  TModelPtr<TBookModel> book = fixtureBook();
  TPtrArray list;
  list.add(static_cast<TBookModel*>(book));
  const std::string target = folder_ + "/made/Journeys.plx";
  writeFile(folder_ + "/made.txt", "");
  fs::create_directory(folder_ + "/made");
  // Overwritten by the export. No answerer is set here, so the question about replacing it gets
  // the headless default, which must let the wizard go on to page 146.
  writeFile(target, "old");
  const bool finished = runExport(list, [&](CPropSheetTavu* sheet) {
    HWND dialog = sheet->m_hWnd;
    press(dialog, ID_WIZNEXT);
    click(activePage(sheet), Format::IDC_ARCHIVE);
    press(dialog, ID_WIZNEXT);
    ::SetDlgItemText(activePage(sheet), Destination::IDC_PATH, target.c_str());
    press(dialog, ID_WIZNEXT);
    ASSERT_EQ(activeId(*sheet), 146u);
    press(dialog, ID_WIZFINISH);
  });
  EXPECT_TRUE(finished);
  ASSERT_NE(readFile(target), "old");
  // Shows that temporary files of the export do not stay in the target's folder.
  for (const auto& entry : fs::directory_iterator(folder_ + "/made"))
    EXPECT_EQ(entry.path().filename(), "Journeys.plx") << "nothing else is left beside the archive";

  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(target.c_str()));
  ASSERT_TRUE(importer);
  TPtrArray imported;
  TImportData job;
  job.importedObjects = &imported;
  ASSERT_TRUE(importer->import(&job));
  ASSERT_EQ(imported.GetSize(), 1);
  auto* copy = static_cast<TBookModel*>(imported.getAt(0));
  // Both books are written out by the same dump and compared as text, so a difference in anything
  // the dump covers shows up with its place.
  tlshare::test::Dump original, read;
  original.book(book);
  read.book(copy);
  EXPECT_EQ(read.str(), original.str());
  // Two dumps that both lacked the annotations would be equal too; these checks make sure the
  // original's dump has them.
  EXPECT_NE(original.str().find("gondolas at dawn"), std::string::npos) << original.str();
  EXPECT_NE(original.str().find("from 3 to 9"), std::string::npos) << original.str();
  EXPECT_EQ(std::string(copy->getName()), "Journeys");
  // The import leaves the caller a reference to each object, and the array holds plain pointers,
  // so they are released by hand.
  for (int i = 0; i < imported.GetSize(); ++i) static_cast<TObjectModel*>(imported.getAt(i))->release();
}

// The same book as a Web book: a program that installs the book on a reader's machine without a display, the page
// with its sticker among the installed files.
TEST_F(Export, AWebBookIsAProgramThatInstallsTheBookWithItsSticker) {
  const std::string bin = tomelo::test::binDir();
  // Registered from the build's own folder before any of the COM objects below are created.
  for (const char* module : {"TLCache.so", "TLNet.so", "TLDom.so"})
    ASSERT_EQ(tomelo::com::registerServerModule(bin + "/" + module, true), S_OK) << module;
  // The Web book takes its language's and its look's files from the packs the preferences name, relative to the
  // running program's folder, with the language's pack in the resource chain.
  struct Packs {
    static CString relative(const char* folder) {
      // The path of the running program with links resolved, since the relative path must start
      // from the folder where the program really is.
      const fs::path program = fs::canonical("/proc/self/exe").parent_path();
      return CString(fs::relative(tomelo::test::binDir() + folder, program).c_str());
    }
    // The member initialisers below run before this body: the library is loaded and the length of
    // the chain noted first, so chain is the place the added library takes.
    Packs() {
      TPreferences("Interface\\Language").SetString("RelativePath", relative("/Languages"));
      TPreferences("Interface\\Language").SetInt("LangId", 0x0409);
      TPreferences("Interface\\Skin").SetString("RelativePath", relative("/Skins"));
      TPreferences("Interface\\Skin").SetString("Name", CString("HiTech"));
      TGlobalResource().AddLibrary(english);
    }
    ~Packs() {
      // Taken out of the chain before it is unloaded, so the chain does not hold a handle that is
      // no longer valid.
      TGlobalResource().RemoveLibrary(chain);
      FreeLibrary(english);
      TPreferences::Purge();
    }
    HMODULE english = LoadLibraryEx((tomelo::test::binDir() + "/Languages/English.plr").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    long chain = TGlobalResource().GetLibraryCount();
  } packs;
  // The pages load through the library's own protocol, which the network library registers for the process.
  CComPtr<INetworkInit> network;
  ASSERT_EQ(network.CoCreateInstance(CLSID_TNetworkInit), S_OK);
  ASSERT_EQ(network->Init(), S_OK);
  // Declared after the pointer and therefore destroyed before it, so Uninit still has a live
  // object. The book, the cache and the sheet come later in the test and are gone by then.
  struct Uninit {
    INetworkInit* network;
    ~Uninit() { network->Uninit(); }
  } uninit{network};
  TModelPtr<TBookModel> book = fixtureBook();
  // Each page shows a captured document of its own.
  CComPtr<IPelinorCache> cache;
  ASSERT_TRUE(SUCCEEDED(GetCache(u"Network", &cache)) && cache);
  // Positions start at 1 and count chapters too. Chapters and pages without a title are passed
  // over, which leaves Rome and Venice.
  for (int position = 1; position <= book->getPageCount(); ++position) {
    TModelPtr<TPageModel> page;
    page.Attach(book->getPageAt(position));
    if (!page || page->isKindOf(T_CHAPTER_MODEL_NAME) || page->getTitle().IsEmpty()) continue;
    const std::string title = static_cast<LPCSTR>(page->getTitle());
    // The same extended form goes into the cache entry and into the page's content, so that the
    // export finds the document under the address the page names.
    const CString url = TPelinorUrl(("http://export.test/" + title + ".htm").c_str(), 0).extendedUrlString(true);
    CComPtr<IPelinorCacheEntry> entry;
    cache->CreateEntry(CComBSTR(static_cast<LPCSTR>(url)), &entry);
    ASSERT_TRUE(entry);
    CComBSTR file;
    // The cache chooses the file; the document is written there, then its type is set, and the
    // entry is committed last, when both are in place.
    entry->GetLocalFile(&file);
    writeFile(file.ToUtf8(), "<html><head><title>" + title + "</title></head><body><p>" + title + " seen</p></body></html>");
    entry->SetHeader(CComBSTR("Content-Type"), CComBSTR("text/html"));
    entry->Commit();
    auto content = made<TContentModel>(T_CONTENT_MODEL_NAME);
    content->setUrl(url);
    content->setMime("text/html");
    page->setContent(content, true);
  }
  TPtrArray list;
  list.add(static_cast<TBookModel*>(book));
  // Never shown: it only carries the books, the form, the options and the path to the work.
  CPropSheetTavu sheet;
  sheet.m_pBooks = &list;
  sheet.m_nExportFormat = TExportWork::FORMAT_WEB_BOOK;
  sheet.m_nExportOptions = 25;
  const std::string program = folder_ + "/Journeys.exe";
  sheet.m_strExportPath = program.c_str();
  Reports reports;
  TProgressOutputCallbackData progress = reports.callback();
  ASSERT_EQ(TExportWork::ExportBookFromBook(&progress, &sheet, nullptr), 1) << ::testing::PrintToString(reports.seen);
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The program runs as a separate process without a display, with its home, desktop and install
  // folders all below the test's folder, so nothing is written to the real user's. Its output is
  // discarded and only the exit code is checked.
  const std::string install = folder_ + "/reader/Journeys";
  const std::string command = "env -u DISPLAY TOMELO_HOME='" + folder_ + "/reader/home' XDG_DESKTOP_DIR='" + folder_ +
                              "/reader/Desktop' '" + program + "' --install-dir '" + install + "' >/dev/null 2>&1";
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_TRUE(fs::exists(install + "/index.htm"));
  // Which page holds the sticker is not fixed, so all installed files are searched; the name kept
  // is that of the last match, and only its presence matters.
  std::string withSticker;
  for (const auto& entry : fs::recursive_directory_iterator(install))
    if (entry.is_regular_file() && readFile(entry.path()).find("gondolas at dawn") != std::string::npos)
      withSticker = entry.path().filename();
  EXPECT_FALSE(withSticker.empty()) << "the sticker's text is in an installed page";
}

// The work by itself: its reports, a form it does not know, and a failed export, which keeps the file there was.
TEST_F(Export, TheWorkReportsWritesOnlyItsFormsAndKeepsTheOldFileWhenItFails) {
  TModelPtr<TBookModel> book = fixtureBook();
  TPtrArray list;
  list.add(static_cast<TBookModel*>(book));
  // The same sheet serves three runs; between them only the form, the path and the books change.
  CPropSheetTavu sheet;
  sheet.m_pBooks = &list;
  sheet.m_nExportOptions = 25;
  const std::string exporting = loaded(TExportWork::IDS_EXPORTING);
  ASSERT_FALSE(exporting.empty());

  sheet.m_nExportFormat = 0;
  // Neither "a" nor "b" exists yet.
  sheet.m_strExportPath = (folder_ + "/a/b/Book.plx").c_str();
  Reports reports;
  TProgressOutputCallbackData progress = reports.callback();
  EXPECT_EQ(TExportWork::ExportBookFromBook(&progress, &sheet, nullptr), 1);
  ASSERT_FALSE(reports.seen.empty());
  EXPECT_EQ(reports.seen.front(), "5");
  // On failure the message lists the reports without the kinds 0 and 9.
  EXPECT_TRUE(reports.has("2:" + exporting)) << [&] { std::string all; for (const auto& r : reports.seen) if (r != "0" && r != "9") all += r + " | "; return all; }();
  EXPECT_TRUE(reports.has("3") && reports.has("4")) << "the exporter's reports reach the progress callback";
  EXPECT_TRUE(fs::is_regular_file(folder_ + "/a/b/Book.plx")) << "the missing folders are made";

  sheet.m_nExportFormat = 2;
  sheet.m_strExportPath = (folder_ + "/Other.xyz").c_str();
  reports.seen.clear();
  EXPECT_EQ(TExportWork::ExportBookFromBook(&progress, &sheet, nullptr), 0);
  EXPECT_FALSE(fs::exists(folder_ + "/Other.xyz"));
  // The work reports its start and then gives up, before any text or file.
  EXPECT_EQ(reports.seen, (std::vector<std::string>{"5"}));

  // A model that no exporter takes: the export fails, says so, and the file there was stays whole.
  class NotABook : public TObjectModel {
   public:
    NotABook() : TObjectModel(nullptr) {}
    CString getModelName() override { return CString(T_CONTEXT_MODEL_NAME); }
  } notABook;
  TPtrArray wrong;
  wrong.add(&notABook);
  sheet.m_pBooks = &wrong;
  sheet.m_nExportFormat = 0;
  sheet.m_strExportPath = (folder_ + "/Kept.plx").c_str();
  // An existing file at the target, whose text must be the same after the failed run.
  writeFile(folder_ + "/Kept.plx", "the old archive");
  // Leaves only this run's boxes for the check of the failure message.
  tomelo::headless::ClearRecorded();
  EXPECT_EQ(TExportWork::ExportBookFromBook(&progress, &sheet, nullptr), 0);
  EXPECT_EQ(readFile(folder_ + "/Kept.plx"), "the old archive");
  EXPECT_EQ(boxes({TExportWork::IDM_EXPORT_FAILED}), (std::vector<int>{TExportWork::IDM_EXPORT_FAILED}));
  // The work folder would stand beside the target under this prefix. With position 0, rfind tests
  // just the start of each name.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().rfind(".tomelo-export-", 0), std::string::npos)
        << "no work folder is left: " << entry.path();
}

}  // namespace
