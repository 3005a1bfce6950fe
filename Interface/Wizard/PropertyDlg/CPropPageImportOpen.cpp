// The import-open page: the source of the import and, for a book archive, its path, read once to check it holds books.
#include "Interface/Wizard/PropertyDlg/CPropPageImportOpen.h"

#include <filesystem>
#include <memory>

#include "Collections/TLockedArray.h"
#include "Data/Exchange/TImportManager.h"
#include "Interface/Wizard/CFileDialogEx.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TBrowserPresence.h"
#include "Os/Utils/TErr.h"

// Lets the user pick the import source and, for an archive, the file, then loads the archive's
// book records into the sheet. ValidateData tests the path and may make a trial read into a
// temporary list; StoreData then empties the sheet's list and reads the books into it. The sheet
// carries the mode, path, record list and loop index that the later import pages use. If the list
// already holds books at the first activation test, the page is skipped for the whole run.
IMPLEMENT_DYNAMIC(CPropPageImportOpen, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageImportOpen, CPropPageIndirect)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_ARCHIVE, OnSourceClicked)
ON_BN_CLICKED(IDC_FAVORITES, OnSourceClicked)
ON_BN_CLICKED(IDC_BOOKMARKS, OnSourceClicked)
END_MESSAGE_MAP()

namespace {
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(CPropPageImportOpen::IDD, control); }
DWORD gOpenHelpIds[] = {CPropPageIndirect::IDC_PICTURE,         CPropPageIndirect::HELP_ID_PICTURE,
                        CPropPageImportOpen::IDC_ARCHIVE,       help(1098),
                        CPropPageImportOpen::IDC_FAVORITES,     help(1096),
                        CPropPageImportOpen::IDC_BOOKMARKS,     help(1097),
                        CPropPageImportOpen::IDC_BROWSE,        help(CPropPageImportOpen::IDC_BROWSE),
                        CPropPageImportOpen::IDC_PATH,          help(CPropPageImportOpen::IDC_PATH),
                        0,                                      0};

void deleteRecords(TPtrArray& records) {
  // The array holds untyped pointers and its records are deleted here, so it must be emptied
  // afterwards or it would keep dangling entries.
  for (int i = 0; i < records.getSize(); ++i) delete static_cast<TImportWizardData*>(records.getAt(i));
  records.removeAll();
}

// The archive's books into records; false when the archive cannot be opened or described.
bool readBooks(const CString& path, TPtrArray& records) {
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(path));
  return importer && importer->getBooksInfoForWizard(&records);
}
}  // namespace

CPropPageImportOpen::CPropPageImportOpen(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_importopen.htm";
  m_pHelpIds = gOpenHelpIds;
}

void CPropPageImportOpen::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  // The control members are attached to their windows by this exchange, so code that uses them
  // must run after it or test the handle first.
  DDX_Control(dx, IDC_PATH, m_editPath);
  DDX_Text(dx, IDC_PATH, m_strPath);
  DDX_Control(dx, IDC_BROWSE, m_btnBrowse);
  DDX_Control(dx, IDC_ARCHIVE, m_btnArchive);
  DDX_Control(dx, IDC_FAVORITES, m_btnFavorites);
  DDX_Control(dx, IDC_BOOKMARKS, m_btnBookmarks);
}

// A remembered archive that opens is only checked: the field starts empty. One that does not open is reported and
// stays, so the user sees what failed.
void CPropPageImportOpen::ApplyDefaults() {
  // A mode of 0 means that no source is set yet, the same value CheckedMode returns when no button
  // is checked.
  if (m_pSheet->m_nImportMode == 0) m_pSheet->m_nImportMode = CPropSheetTavu::IMPORT_ARCHIVE;
  if (m_pSheet->m_nImportMode != CPropSheetTavu::IMPORT_ARCHIVE || m_pSheet->m_strImportPath.IsEmpty()) return;
  std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(m_pSheet->m_strImportPath));
  if (!importer) {
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_BAD_ARCHIVE, __FILE__, __LINE__);
    return;
  }
  m_pSheet->m_strImportPath.Empty();
}

BOOL CPropPageImportOpen::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  // This must come before the path is copied, because it may empty the sheet's path.
  ApplyDefaults();
  m_strPath = m_pSheet->m_strImportPath;
  UpdateData(FALSE);
  m_btnFavorites.EnableWindow(TBrowserPresence::IsPresent(TBrowserPresence::kInternetExplorer));
  m_btnBookmarks.EnableWindow(TBrowserPresence::IsPresent(TBrowserPresence::kNetscapeNavigator));
  // SetCheck does not clear the other radio buttons of a group, so all three are cleared before
  // the one for the sheet's mode is set.
  m_btnArchive.SetCheck(BST_UNCHECKED);
  m_btnFavorites.SetCheck(BST_UNCHECKED);
  m_btnBookmarks.SetCheck(BST_UNCHECKED);
  switch (m_pSheet->m_nImportMode) {
    case CPropSheetTavu::IMPORT_ARCHIVE: m_btnArchive.SetCheck(BST_CHECKED); break;
    case CPropSheetTavu::IMPORT_FAVORITES: m_btnFavorites.SetCheck(BST_CHECKED); break;
    case CPropSheetTavu::IMPORT_BOOKMARKS: m_btnBookmarks.SetCheck(BST_CHECKED); break;
    default: break;
  }
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageImportOpen::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // Finish is available from this page on; the flag on the sheet and the button's state are
  // changed together, and OnWizardBack reverses both.
  m_pSheet->m_bFinishEnabled = 1;
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(TRUE);
  return TRUE;
}

LRESULT CPropPageImportOpen::OnWizardBack() {
  const LRESULT target = CPropPageIndirect::OnWizardBack();
  // A refused move (-1) keeps the user here, so Finish must stay enabled.
  if (target != -1) {
    m_pSheet->m_bFinishEnabled = 0;
    if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(FALSE);
  }
  return target;
}

void CPropPageImportOpen::OnSourceClicked() {
  // All three radio buttons share this handler; it reads the archive button's state, so it works
  // whichever one was clicked.
  const bool archive = m_btnArchive.GetCheck() == BST_CHECKED;
  m_editPath.EnableWindow(archive);
  m_btnBrowse.EnableWindow(archive);
}

void CPropPageImportOpen::OnBrowse() {
  CString filter, title;
  filter.LoadString(IDS_FILTER);
  title.LoadString(IDS_BROWSE_TITLE);
  CFileDialogEx dialog(TRUE, "*.plX", nullptr,
                       OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER, filter, this);
  TAppInfo info;
  const CString folder = info.GetSessionImportPath();
  // The dialog structure stores bare pointers to these two strings, so both must outlive DoModal.
  dialog.m_ofn.lpstrTitle = title;
  dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK) return;
  m_strPath = dialog.GetPathName();
  m_editPath.SetWindowText(m_strPath);
  // The folder is remembered only after OK; a cancelled dialog changes neither the path nor the
  // remembered folder.
  info.SetSessionImportPath(dialog.GetFolderPath());
}

int CPropPageImportOpen::CheckedMode() {
  // The handle tests let this run before the page has a window. It then returns 0, and StoreData
  // keeps the mode the sheet already has.
  if (m_btnArchive.GetSafeHwnd() && m_btnArchive.GetCheck() == BST_CHECKED) return CPropSheetTavu::IMPORT_ARCHIVE;
  if (m_btnFavorites.GetSafeHwnd() && m_btnFavorites.GetCheck() == BST_CHECKED) return CPropSheetTavu::IMPORT_FAVORITES;
  if (m_btnBookmarks.GetSafeHwnd() && m_btnBookmarks.GetCheck() == BST_CHECKED) return CPropSheetTavu::IMPORT_BOOKMARKS;
  return 0;
}

BOOL CPropPageImportOpen::refuse(int box) {
  TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, box, __FILE__, __LINE__);
  if (m_editPath.GetSafeHwnd()) {
    GotoDlgCtrl(&m_editPath);
    m_editPath.SetSel(0, -1);
  }
  return FALSE;
}

BOOL CPropPageImportOpen::ValidateData() {
  // Brings a typed path into m_strPath; without it the checks below would see the old text.
  UpdateData(TRUE);
  // A browser source needs no path, so whatever the field holds is ignored.
  if (CheckedMode() != CPropSheetTavu::IMPORT_ARCHIVE) return TRUE;
  if (m_strPath.IsEmpty()) return refuse(IDM_NO_PATH);
  std::error_code error;
  // The error_code overload reports failure instead of throwing, so a path that cannot be queried
  // ends in the same message as one that does not exist.
  const std::filesystem::file_status status = std::filesystem::status(static_cast<LPCSTR>(m_strPath), error);
  if (error || !std::filesystem::exists(status)) return refuse(IDM_NO_FILE);
  if (std::filesystem::is_directory(status)) return refuse(IDM_FOLDER);
  if (m_pSheet->m_nImportMode == CPropSheetTavu::IMPORT_ARCHIVE) {
    // The trial read uses its own list, so the sheet's records stay untouched if the archive is
    // refused. The list is freed whether or not the read worked, because a failed read may have
    // added some records.
    TPtrArray books;
    const bool read = readBooks(m_strPath, books);
    deleteRecords(books);
    if (!read) {
      TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_BAD_ARCHIVE, __FILE__, __LINE__);
      return FALSE;
    }
  }
  return TRUE;
}

void CPropPageImportOpen::StoreData() {
  TPtrArray* records = m_pSheet->m_pImportBooks;
  // The old records go first whatever the source, so a browser import leaves the list empty and a
  // new archive does not add to the books of the last one.
  if (records) deleteRecords(*records);
  // With no button checked the sheet's mode is kept, for instance when an archive was preset and
  // this page was never shown.
  if (const int mode = CheckedMode()) m_pSheet->m_nImportMode = mode;
  const CString path = m_strPath;
  if (m_pSheet->m_nImportMode == CPropSheetTavu::IMPORT_ARCHIVE) {
    if (!records) return;
    std::unique_ptr<TImportManager> importer(TImportManager::createImportManager(path));
    if (!importer) return;
    if (!importer->getBooksInfoForWizard(records)) {
      // A read that fails part way must not leave half a list for the pages that follow.
      deleteRecords(*records);
      return;
    }
    importer.reset();
    // The comparison has to precede the assignment of the new path below; afterwards the two would
    // be equal and the list page would not be told to refill.
    if (path != m_pSheet->m_strImportPath) m_pSheet->m_bRefillImportList = TRUE;
    // The index counts from 1, as ChosenRecord expects, and 0 stands for no book.
    m_pSheet->m_nImportIndex = records->getSize() > 0 ? 1 : 0;
    m_pSheet->m_strImportPath = path;
    return;
  }
  // A browser import has no archive to supply titles, so the book gets a default name from the
  // resources, and index 0 marks that there are no records to walk.
  m_pSheet->m_strBookName.LoadString(m_pSheet->m_nImportMode == CPropSheetTavu::IMPORT_FAVORITES ? IDS_NAME_FAVORITES
                                                                                                 : IDS_NAME_BOOKMARKS);
  m_pSheet->m_nImportIndex = 0;
}

BOOL CPropPageImportOpen::CanActivate() {
  // The decision is made once and kept. StoreData fills the same list later, so testing it on each
  // call would hide the page from a user who goes back to it.
  if (m_bFirstVisit) {
    m_bFirstVisit = FALSE;
    TPtrArray* records = m_pSheet->m_pImportBooks;
    m_bSkipped = records && records->getSize() > 0;
    if (m_bSkipped) {
      // A skipped page does not get its values from the user, so the index and mode that it would
      // have set are supplied here.
      m_pSheet->m_nImportIndex = 1;
      m_pSheet->m_nImportMode = CPropSheetTavu::IMPORT_ARCHIVE;
    }
  }
  return !m_bSkipped;
}

void CPropPageImportOpen::AppendSummary(CString& summary) {
  CString title, line;
  title.LoadString(IDS_SUMMARY_TITLE);
  const int mode = m_pSheet->m_nImportMode;
  // Any mode other than the two browser sources, 0 included, gets the archive line.
  line.LoadString(mode == CPropSheetTavu::IMPORT_FAVORITES   ? IDS_SUMMARY_FAVORITES
                  : mode == CPropSheetTavu::IMPORT_BOOKMARKS ? IDS_SUMMARY_BOOKMARKS
                                                             : IDS_SUMMARY_ARCHIVE);
  summary += title + "\r\n" + line + "\r\n\r\n";
}

bool CPropPageImportOpen::AppendStepLine(int& number, CString& list) {
  // With books already in the list the step is left out and the number is not advanced, so the
  // following steps stay numbered without a gap.
  if (m_pSheet->m_pImportBooks && m_pSheet->m_pImportBooks->getSize() > 0) return false;
  return AppendStepWithNote(IDS_STEP, 0, number, list);
}
