// The new-document dialog: unique names, the book's folder, no template, the last application chosen and the file made from its template.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Interface/Main/CDlgNewDocument.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TLCommonStart.h"
#include "Os/Utils/TPreferences.h"
#include "Os/Utils/TRegKey.h"
#include "Platform/Gui/CommonDialogs.h"
#include "Platform/Win32/Resources.h"
#include "tests/Interface/Utils/Library/UtilsSession.h"
#include "tests/support/TestHome.h"

namespace {

using tlgui::test::UtilsSession;

// Checks the new-document dialog from file naming to the finished file, on temporary folders and a
// hand-filled list of applications. The fixture points the session's new-document path at its own
// folder, and offerTemplates() registers two applications when a test needs them. DoModal blocks,
// so a dialog driver installed beforehand works the controls, and the test then reads paths,
// preferences and file contents. Session path, registry key and last choice are process-wide or
// stored, which is why the destructor puts them back or removes them.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class NewDocument : public UtilsSession {
 protected:
  NewDocument() : folder_(tomelo::test::makeTempDir("newdocs")) {
    // The old path has to be read before the next line replaces it, since the destructor gives it
    // back.
    previous_ = TAppInfo().GetSessionNewDocumentPath();
    TAppInfo().SetSessionNewDocumentPath(folder_.c_str());
  }
  ~NewDocument() override {
    // Only a test that called offerTemplates() has this state to undo; the others never started
    // the common part or wrote the registry key.
    if (offered_) {
      TExtensionToShellNewHelper::s_bScanned = false;
      TLCommonStop();
      ::RegDeleteKey(HKEY_CURRENT_USER, kShellFolders);
      CShellNewItem::ForgetTemplatesFolder();
    }
    TAppInfo().SetSessionNewDocumentPath(previous_);
    TPreferences("Interface\\DlgNewDoc").Remove("LastAppId");
  }
  // Two applications with their templates: a text template in the user's Templates folder, a note
  // type made empty; the helper's scan is taken as done.
  void offerTemplates() {
    // Set before anything else, so the destructor cleans up even when a later step here fails.
    offered_ = true;
    TLCommonStart();
    using Helper = TExtensionToShellNewHelper;
    const std::string templates = tomelo::test::makeTempDir("templates");
    std::ofstream(templates + "/letter.txt") << "Dear";
    auto item = [&](const char* progId, const char* name, const char* extension, const std::string& file) {
      auto* made = new CShellNewItem;
      made->m_szProgID = progId;
      made->m_szDisplayName = name;
      made->m_szExtension = extension;
      made->m_szFileName = file.c_str();
      // An empty file name marks a type whose new file starts with no content, so there is no
      // template to copy.
      made->m_bNullFile = file.empty();
      ExtractIconEx((tomelo::test::sourceDir() + "/Resources/Languages/Document.ico").c_str(), 0, &made->m_hIcon,
                    nullptr, 1);
      Helper::s_pMapExtToShellNew->put(extension, made);
    };
    // The template named relative to the user's Templates folder.
    TRegKey key;
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, kShellFolders), ERROR_SUCCESS);
    key.SetValue(templates.c_str(), "Templates");
    // Comes after the registry value is written, so that a folder looked up earlier is not used in
    // place of the new one.
    CShellNewItem::ForgetTemplatesFolder();
    item("txtfile", "Text", ".txt", "letter.txt");
    item("notefile", "Note", ".note", "");
    // With the flag set, the two entries put in above stand as the whole scan result, and the test
    // does not depend on what the machine has registered.
    Helper::s_bScanned = true;
  }

  static constexpr char kShellFolders[] = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  std::string folder_;
  CString previous_;
  bool offered_ = false;
};

TEST_F(NewDocument, UniqueNamesAsATable) {
  const std::string longName(300, 'x');
  std::ofstream(folder_ + "/Letter.doc") << "1";
  std::ofstream(folder_ + "/Taken (1).doc") << "1";
  std::ofstream(folder_ + "/Taken.doc") << "1";
  // Occupies the name that the 300-character title is cut to, which forces the numbered form in
  // the last row.
  std::ofstream(folder_ + "/" + std::string(248, 'x') + ".docx") << "1";
  // The number goes up until a name is free: Taken.doc and Taken (1).doc exist, so the result is
  // Taken (2).doc. Each forbidden character becomes one underscore, so the seven after the c give
  // seven. A long title is cut to 248 characters first and " (1)" is added after the cut, so the
  // number is never lost.
  struct Case {
    std::string name, extension, expected;
  } cases[] = {
      {"Report", ".doc", "Report.doc"},
      {"Letter", ".doc", "Letter (1).doc"},
      {"Taken", ".doc", "Taken (2).doc"},
      {"a/b:c*?\"<>|\\", ".doc", "a_b_c_______.doc"},
      {"///", ".txt", "___.txt"},
      {"", ".txt", "New document.txt"},
      {longName, ".docx", std::string(248, 'x') + " (1).docx"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(CDlgNewDocument::makeUniqueFileName(folder_.c_str(), c.name.c_str(), c.extension.c_str())),
              c.expected)
        << c.name;
}

TEST_F(NewDocument, TheBooksFolderIsNamedSafelyUnderTheRunsFolder) {
  // A book title must stay one folder directly under the session's folder. The slash in "2001/02"
  // would otherwise make two levels, and ".." would climb to the parent, so such characters turn
  // into underscores.
  struct Case {
    const char* book;
    std::string folder;
  } cases[] = {
      {nullptr, folder_},
      {"Trip: 2001/02", folder_ + "/Trip_ 2001_02"},
      {"..", folder_ + "/__"},
      {"...", folder_ + "/___"},
  };
  for (const Case& c : cases) {
    // A null title gives an empty pointer, the case of no current book, where the session's folder
    // itself is used.
    TModelPtr<TBookModel> book = c.book ? newBook(c.book) : TModelPtr<TBookModel>();
    makeCurrent(book, nullptr);
    CDlgNewDocument dialog;
    dialog.initFolder();
    EXPECT_EQ(std::string(dialog.getFolder()), c.folder) << (c.book ? c.book : "no book");
    // initFolder() has to create the folder as well as name it.
    EXPECT_TRUE(isFolder(c.folder)) << c.folder;
  }
}

TEST_F(NewDocument, WithoutATemplateTheDialogSaysSoAndCancels) {
  // Empties the record so that the count below covers this dialog's messages alone.
  tomelo::headless::ClearRecorded();
  CDlgNewDocument dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_EQ(tomelo::headless::Recorded().size(), 1u);
  EXPECT_NE(tomelo::headless::Recorded()[0].text.find("blank document"), std::string::npos)
      << tomelo::headless::Recorded()[0].text;
}

// Two applications: the one chosen last is offered again; a template is copied, an empty type made
// empty; the choice is kept for the next time.
TEST_F(NewDocument, TheLastApplicationIsOfferedAndTheFileIsMadeFromItsTemplate) {
  offerTemplates();
  TPreferences("Interface\\DlgNewDoc").SetString("LastAppId", "notefile");

  // The rows depend on their order, because each run leaves its choice and its file to the next.
  // The second row picks Text although Note is offered, so the third is offered Text; Letter.txt
  // exists by then, so the third file becomes Letter (1).txt.
  struct Case {
    const char* typed;
    const char* choose;  // null: the one offered
    std::string offered, path, content, kept;
  } cases[] = {
      {"Memo", nullptr, "Note", folder_ + "/Memo.note", "", "notefile"},
      {"Letter", "Text", "Note", folder_ + "/Letter.txt", "Dear", "txtfile"},
      {"Letter", nullptr, "Text", folder_ + "/Letter (1).txt", "Dear", "txtfile"},
  };
  for (const Case& c : cases) {
    std::string offered;
    // The driver runs inside DoModal() and captures by reference, so it reads this row's case and
    // reports the offered name through the local string.
    tomelo::gui::SetDialogDriver([&](HWND dialog) {
      HWND list = ::GetDlgItem(dialog, CDlgNewDocument::IDC_APPS);
      // Starting at -1 makes the search include the first row.
      const int selected = int(::SendMessage(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
      char text[128] = "";
      LVITEM row{};
      row.iSubItem = 0;
      // The row structure keeps pointing at this buffer, so every later text request through it
      // overwrites the buffer. The offered name is therefore copied out before the loop reads
      // other rows.
      row.pszText = text;
      row.cchTextMax = sizeof text;
      ::SendMessage(list, LVM_GETITEMTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(&row));
      offered = text;
      const int count = int(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
      // With a null choice the loop does not run and the offered selection stays.
      for (int i = 0; c.choose && i < count; ++i) {
        ::SendMessage(list, LVM_GETITEMTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&row));
        LVITEM state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        // Rows that do not match have both bits cleared, so the offered row loses its selection
        // when another is chosen.
        state.state = std::string(text) == c.choose ? LVIS_SELECTED | LVIS_FOCUSED : 0;
        ::SendMessage(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
      }
      ::SetDlgItemText(dialog, CDlgNewDocument::IDC_NAME, c.typed);
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    CDlgNewDocument dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK) << c.typed;
    EXPECT_EQ(offered, c.offered) << c.typed;
    EXPECT_EQ(std::string(dialog.getFullPath()), c.path);
    EXPECT_EQ(std::string(dialog.getTitle()), c.typed);
    EXPECT_EQ(readAll(c.path), c.content) << c.path;
    CString kept;
    TPreferences("Interface\\DlgNewDoc").GetString("LastAppId", kept, false);
    EXPECT_EQ(std::string(kept), c.kept);
  }
  // The installed driver refers to locals of the loop that are gone now, so it must not stay in
  // place for another dialog.
  tomelo::gui::SetDialogDriver(nullptr);
}

// Browsing: the file goes where it was chosen, and the next new document is offered beside that folder.
TEST_F(NewDocument, BrowsingMovesTheRunsFolderToTheChosenFoldersParent) {
  offerTemplates();
  TPreferences("Interface\\DlgNewDoc").SetString("LastAppId", "txtfile");
  const std::string elsewhere = tomelo::test::makeTempDir("elsewhere");
  ASSERT_EQ(mkdir((elsewhere + "/Books").c_str(), 0700), 0);
  makeCurrent(book_, nullptr);
  tomelo::gui::SetDialogDriver([&](HWND dialog) {
    // The same driver is called for both dialogs, and the application list tells them apart.
    // Browse is sent, not posted, so the file dialog opens, is filled in and closes before OK is
    // pressed on the outer one.
    if (::GetDlgItem(dialog, CDlgNewDocument::IDC_APPS)) {
      ::SendMessage(dialog, WM_COMMAND, CDlgNewDocument::IDC_BROWSE, 0);
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
      return;
    }
    ::SetDlgItemText(dialog, edt1, (elsewhere + "/Books/Chosen").c_str());  // the file dialog
    ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  CDlgNewDocument dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  tomelo::gui::SetDialogDriver(nullptr);
  // The name was typed without an extension; .txt comes from the application offered.
  EXPECT_EQ(std::string(dialog.getFullPath()), elsewhere + "/Books/Chosen.txt");
  EXPECT_EQ(readAll(elsewhere + "/Books/Chosen.txt"), "Dear");
  // The session keeps the parent of the chosen folder, not Books itself, so the next book's folder
  // lands beside Books.
  EXPECT_EQ(std::string(TAppInfo().GetSessionNewDocumentPath()), elsewhere);
  CDlgNewDocument next;
  next.initFolder();
  EXPECT_EQ(std::string(next.getFolder()), elsewhere + "/Two chapters");
}

// A file that cannot be made is only traced; the caller finds it missing.
TEST_F(NewDocument, AFileThatCannotBeMadeIsTracedAndNotMade) {
  const std::string log = folder_ + "/Tomelo.log";
  unsetenv("TomeloNoLog");
  // The log goes to the test's own folder, where the traces can be read back; this has to be set
  // before createFile() runs.
  setenv("TomeloLog", log.c_str(), 1);
  TErr::setLogFilename("");
  offerTemplates();  // the user's Templates folder is known
  // The file already holds text, so making a blank one over it would destroy it. The check at the
  // end proves the content survives.
  std::ofstream(folder_ + "/taken.note") << "mine";
  CShellNewItem missing, blank;
  missing.m_szFileName = (folder_ + "/no-such-template.txt").c_str();
  blank.m_bNullFile = true;
  // One row for each way of making a file: copying a template that does not exist, and creating an
  // empty file where one is present.
  struct Case {
    CShellNewItem* item;
    std::string path, trace;
  } cases[] = {
      {&missing, folder_ + "/a.txt", "Missing a file From (" + folder_ + "/no-such-template.txt) or To (" + folder_ + "/a.txt)"},
      {&blank, folder_ + "/taken.note", "Unable to create a blank file (" + folder_ + "/taken.note)"},
  };
  for (const Case& c : cases) {
    CDlgNewDocument::createFile(c.item, c.path.c_str());
    EXPECT_NE(readAll(log).find(c.trace), std::string::npos) << c.trace << "\n" << readAll(log);
  }
  struct stat st;
  EXPECT_NE(::stat((folder_ + "/a.txt").c_str(), &st), 0) << "no file without its template";
  EXPECT_EQ(readAll(folder_ + "/taken.note"), "mine");
  unsetenv("TomeloLog");
  TErr::setLogFilename("");
}

}  // namespace
