// The export list against a real library: a row a book with its protection box, the books whose box differs from
// their own protection kept for the export, and a book protected already that keeps its box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Collections/TLockedArray.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Wizard/PropertyDlg/CPropPageCompletion.h"
#include "Interface/Wizard/PropertyDlg/CPropPageExportList.h"
#include "tests/Interface/Wizard/WizardSession.h"

namespace {

using wizard::test::WizardSession;
using List = CPropPageExportList;

// The list page runs in a real sheet, and these helpers act on it as a user would: they find a
// row's box, click it with mouse messages, and turn a row into one string so that box and texts
// are compared together.
class ExportList : public WizardSession {
 protected:
  // Where a click on the row's box lands: the box stands at the left end of the row, centred on it.
  static CPoint boxOf(CListCtrl& list, int row) {
    CRect bounds;
    list.GetItemRect(row, &bounds, LVIR_BOUNDS);
    return CPoint(bounds.left + 8, (bounds.top + bounds.bottom) / 2);
  }
  static void clickAt(CListCtrl& list, CPoint at) {
    // List coordinates, as GetItemRect gives them; the messages go straight to the list and the
    // cursor itself does not move.
    const LPARAM where = MAKELPARAM(at.x, at.y);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
    list.SendMessage(WM_LBUTTONUP, 0, where);
  }
  static std::string row(CListCtrl& list, int i) {
    std::string out = list.GetCheck(i) == 1 ? "[x]" : "[ ]";
    // Column 0 belongs to the box, so the texts start at 1. An empty column still adds its space:
    // a book without an author reads "[x] Locked  1", with two spaces.
    for (int column = 1; column < 4; ++column) out += " " + std::string(list.GetItemText(i, column));
    return out;
  }
};

TEST_F(ExportList, KeepsTheBooksWhoseBoxDiffersAndLetsNoProtectedBookGo) {
  TModelPtr<TBookModel> open = newBook("Open"), locked = newBook("Locked");
  // This is the protection the page compares with: the row of a book that is not writable starts
  // checked.
  locked->setWritable(false);
  {
    TModelPtr<TPropertyObjectModel> author;
    TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &author, true);
    author->putString("Name", "Ann");
    open->putProperty("Author Properties", author);
  }
  // The array holds plain pointers; the model pointers above keep the books alive until the sheet
  // is done.
  TPtrArray books;
  books.add(static_cast<TBookModel*>(open));
  books.add(static_cast<TBookModel*>(locked));
  CPropSheetTavu sheet;
  // The sheet is set up by hand in place of TCreateBookWizard, so what the pages read from it has
  // to be set before it runs.
  sheet.m_pBooks = &books;
  sheet.m_nExportFormat = 0;
  sheet.m_nWizardKind = CPropSheetTavu::KIND_EXPORT;
  List page(&sheet);
  CPropPageCompletion done(&sheet);
  sheet.AddWizardPage(&page);
  sheet.AddWizardPage(&done);
  sheet.SetWizardMode();
  std::vector<std::string> rows;
  DWORD style = 0, hover = 0;
  int columns = 0;
  std::string summary;
  HCURSOR overLockedBox = nullptr;
  int kept = -1;
  BYTE keptState = 0;
  TBookModel* keptBook = nullptr;
  run(sheet, [&](HWND dialog) {
    CListCtrl& list = page.m_list;
    ASSERT_TRUE(list.GetSafeHwnd());
    EXPECT_EQ(list.GetDlgCtrlID(), List::IDC_LIST);
    style = list.GetExtendedStyle();
    hover = list.GetHoverTime();
    columns = list.GetHeaderCtrl() ? list.GetHeaderCtrl()->GetItemCount() : 0;
    // The first two entries of rows are the state at the start; the same loop adds two more after
    // the clicks.
    for (int i = 0; i < list.GetItemCount(); ++i) rows.push_back(row(list, i));
    clickAt(list, boxOf(list, 1));
    clickAt(list, boxOf(list, 0));
    // The second way to empty the protected book's box, by program instead of by mouse.
    ListView_SetCheckState(list.m_hWnd, 1, FALSE);
    for (int i = 0; i < list.GetItemCount(); ++i) rows.push_back(row(list, i));
    // WM_SETCURSOR carries no position, so the cursor must first be placed over the box, and
    // SetCursorPos wants screen coordinates.
    CPoint screen = boxOf(list, 1);
    list.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    list.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(list.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    overLockedBox = ::GetCursor();
    press(dialog, ID_WIZNEXT);
    // Next fills the records and the end of the page drops them, so they are copied into locals
    // between Next and Cancel.
    if (CPtrArray* options = sheet.m_pExportBookOptions) {
      kept = static_cast<int>(options->GetSize());
      if (kept == 1) {
        auto* option = static_cast<TExportListOption*>(options->GetAt(0));
        keptBook = option->m_pBook;
        keptState = option->m_bModifyProtected;
      }
    }
    summary = text(done.m_hWnd, 1067);
    press(dialog, IDCANCEL);
  });
  // Masked, because the list may have further styles that do not matter here.
  EXPECT_EQ(style & (LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT), DWORD(LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT));
  EXPECT_EQ(hover, DWORD(List::HOVER_TIME));
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(rows, (std::vector<std::string>{"[ ] Open Ann 1", "[x] Locked  1", "[x] Open Ann 1", "[x] Locked  1"}))
      << "a click checks the open book's box; neither a click nor the program empties the protected one's";
  EXPECT_EQ(overLockedBox, ::LoadCursor(nullptr, IDC_NO));
  EXPECT_EQ(kept, 1) << "only the book whose box differs from its protection";
  EXPECT_EQ(keptBook, static_cast<TBookModel*>(open));
  EXPECT_EQ(keptState, 1);
  EXPECT_NE(summary.find("1 of 2"), std::string::npos) << summary;
  EXPECT_EQ(sheet.m_pExportBookOptions, nullptr) << "the page's end takes its records along";
}

}  // namespace
