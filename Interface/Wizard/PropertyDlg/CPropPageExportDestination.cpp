// The export's destination page: the default file, the browse dialog, and the checks of the typed path in the order
// a user meets them, each refusal naming its cause and keeping the user on the page.
#include "Interface/Wizard/PropertyDlg/CPropPageExportDestination.h"

#include "Interface/Wizard/CFileDialogEx.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/TExportWork.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Platform/Com/ComText.h"
#include "Platform/Win32/ShellFolders.h"
#include "Platform/Win32/DriveType.h"
#include "Platform/Win32/ShellPath.h"

// Proposes, corrects and checks the path of the export file. The sheet's path is shown in the
// edit, which from then on holds the working text: OnBrowse and ValidateData write their results
// there, and StoreData copies it back to the sheet. StoreData therefore has to follow ValidateData
// to receive the corrected path. The wanted extension is derived from the file filter of the
// chosen format.
IMPLEMENT_DYNAMIC(CPropPageExportDestination, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageExportDestination, CPropPageIndirect)
ON_BN_CLICKED(CPropPageExportDestination::IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

namespace {
using Page = CPropPageExportDestination;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
DWORD gDestinationHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                               Page::IDC_BROWSE,               help(Page::IDC_BROWSE),
                               Page::IDC_PATH,                 help(Page::IDC_PATH),
                               0,                              0};

// The extension includes its dot and is empty when there is none, so "a/b.zip" gives ".zip" and
// withoutExtension gives "a/b".
CString extensionOf(const CString& path) { return CString(PathFindExtensionA(path)); }
CString withoutExtension(const CString& path) { return path.Left(path.GetLength() - extensionOf(path).GetLength()); }
CString fileNameOf(const CString& path) {
  const int slash = path.ReverseFind('/');
  return slash < 0 ? path : path.Mid(slash + 1);
}
// A file directly under the root keeps "/" as its folder, where cutting at the slash would leave
// nothing: "/x" gives "/", "a/b" gives "a", and "x" an empty string.
CString folderOf(const CString& path) {
  const int slash = path.ReverseFind('/');
  if (slash < 0) return CString();
  return slash == 0 ? CString("/") : path.Left(slash);
}
CString joined(const CString& folder, const CString& name) {
  if (folder.IsEmpty()) return name;
  return folder[folder.GetLength() - 1] == '/' ? folder + name : folder + "/" + name;
}
CString rootOf(const CString& path) {
  CString copy = path, root;
  return TPath::FindPathRoot(copy, root) ? root : CString();
}
bool exists(const CString& path) { return PathFileExistsA(path) != FALSE; }
bool isFolder(const CString& path) { return PathIsDirectoryA(path) != FALSE; }
int askYesNo(UINT id, const CString& argument) {
  CString question;
  question.FormatMessage(id, static_cast<LPCSTR>(argument));
  return AfxMessageBox(question, MB_YESNO | MB_ICONWARNING);
}
// Empty on failure, in which case joined returns the bare file name. The text is copied out before
// the BSTR is freed.
CString desktopFolder() {
  BSTR folder = nullptr;
  if (TPath::GetSpecialFolderLocation(CSIDL_DESKTOPDIRECTORY, &folder) != 0 || !folder) return CString();
  const CString out(tomelo::com::toUtf8(folder).c_str());
  SysFreeString(folder);
  return out;
}
}  // namespace

CPropPageExportDestination::CPropPageExportDestination(CPropSheetTavu* sheet, UINT templateId)
    : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_exportdestination.htm";
  m_pHelpIds = gDestinationHelpIds;
}

// Takes what stands between the first "*" pattern's star and the next bar: in "Archive|*.zip||"
// the first bar is at 7, start is 9 and end 13, giving ".zip". A filter without a closing bar, or
// with a bar right after the star, gives an empty string.
CString CPropPageExportDestination::ExtensionOfFilter(const CString& filter) {
  const int bar = filter.Find('|');
  if (bar < 0 || bar + 1 >= filter.GetLength() || filter[bar + 1] != '*') return CString();
  const int start = bar + 2, end = filter.Find('|', start);
  if (end <= start) return CString();
  return filter.Mid(start, end - start);
}

// An unknown format gives an empty filter and so an empty extension, which callers take as a sign
// to leave the path's extension alone.
CString CPropPageExportDestination::FilterOf(int format) {
  CString filter;
  if (format == TExportWork::FORMAT_ARCHIVE) filter.LoadString(IDS_FILTER_ARCHIVE);
  else if (format == TExportWork::FORMAT_WEB_BOOK) filter.LoadString(IDS_FILTER_WEB_BOOK);
  return filter;
}

CString CPropPageExportDestination::ExtensionOf(int format) { return ExtensionOfFilter(FilterOf(format)); }

// Returns whether the path was changed; case does not count. For ".zip", "a.ZIP" stays, "a" and
// "a.txt" become "a.zip", and "a.zip.txt" becomes "a.zip" rather than "a.zip.zip". An empty
// extension would strip the one present, so callers test for that first.
bool CPropPageExportDestination::FixExtension(CString& path, LPCSTR extension) {
  const CString wanted(extension ? extension : "");
  if (extensionOf(path).CompareNoCase(wanted) == 0) return false;
  const CString rest = withoutExtension(path);
  const CString restExtension = extensionOf(rest);
  if (restExtension.IsEmpty() || restExtension.CompareNoCase(wanted) != 0) path = rest + wanted;
  else path = rest;
  return true;
}

void CPropPageExportDestination::MakeUnique(CString& path) {
  const CString extension = extensionOf(path), rest = withoutExtension(path);
  // Each number is put on the original name, not on the last attempt: with "b.zip" and "b (1).zip"
  // present the result is "b (2).zip". A free path is left as it is.
  for (int n = 1; exists(path); ++n) {
    CString numbered;
    numbered.Format("%s (%d)%s", static_cast<LPCSTR>(rest), n, static_cast<LPCSTR>(extension));
    path = numbered;
  }
}

CString CPropPageExportDestination::MakeDefaultPath() {
  const CString folder = TAppInfo().GetSessionExportPath();
  CString path = joined(folder, TExportWork::DefaultBaseName(m_pSheet->m_pBooks) + ExtensionOf(m_pSheet->m_nExportFormat));
  MakeUnique(path);
  return path;
}

void CPropPageExportDestination::ApplyDefaults() {
  m_pSheet->m_strExportPath = MakeDefaultPath();
  const CString root = rootOf(m_pSheet->m_strExportPath);
  // The drive types below DRIVE_REMOVABLE are the unknown one and the one without a valid root.
  if (!root.IsEmpty() && GetDriveTypeA(root) >= DRIVE_REMOVABLE) return;
  // A remembered folder that is no place on this machine: the desktop instead.
  const CString name = fileNameOf(m_pSheet->m_strExportPath);
  CString path = joined(desktopFolder(), name);
  // The name was unique in the other folder only, so it is tested again on the desktop.
  MakeUnique(path);
  m_pSheet->m_strExportPath = path;
  TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_INF, IDM_ON_DESKTOP, __FILE__, __LINE__, static_cast<LPCSTR>(name));
}

BOOL CPropPageExportDestination::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  showPath(m_pSheet->m_strExportPath);
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageExportDestination::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  // A reference: the corrections below go straight into the sheet. An existing file under the new
  // extension is not looked for here, since ValidateData asks before one is overwritten.
  CString& path = m_pSheet->m_strExportPath;
  if (path.IsEmpty()) {
    path = MakeDefaultPath();
  } else if (const CString extension = ExtensionOf(m_pSheet->m_nExportFormat); !extension.IsEmpty()) {
    // The form may have changed on the page before: the path follows it.
    if (extensionOf(path).CompareNoCase(extension) != 0) FixExtension(path, extension);
  }
  showPath(path);
  return TRUE;
}

CString CPropPageExportDestination::editText() {
  CString text;
  if (CWnd* edit = GetDlgItem(IDC_PATH)) edit->GetWindowText(text);
  return text;
}

void CPropPageExportDestination::showPath(const CString& path) {
  if (CWnd* edit = GetDlgItem(IDC_PATH)) edit->SetWindowText(path);
}

// Always FALSE, so that a check can return it directly. The whole text is selected for retyping. A
// path made absolute counts as a warning, the other causes as errors.
BOOL CPropPageExportDestination::refuse(int id, LPCSTR argument) {
  const int gravity = id == IDM_MADE_ABSOLUTE ? TErr::G_WAR : TErr::G_FAT;
  if (argument) TErr::trace(TErr::D_BOX | TErr::D_LOG, gravity, id, __FILE__, __LINE__, argument);
  else TErr::trace(TErr::D_BOX | TErr::D_LOG, gravity, id, __FILE__, __LINE__);
  if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_PATH))) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return FALSE;
}

// The order matters: the empty test comes first because later steps index the last character, and
// the questions come last so that they concern the corrected path. Nothing is created here,
// neither folder nor file.
BOOL CPropPageExportDestination::ValidateData() {
  CString path = editText();
  if (path.IsEmpty()) return refuse(IDM_EMPTY);
  if (!TPath::IsPathSyntaxCorrect(path)) return refuse(IDM_BAD_PATH);
  if (PathIsRelativeA(path)) {
    // A relative path is taken in the remembered export folder; the user sees the whole path and confirms it.
    const CString absolute = joined(TAppInfo().GetSessionExportPath(), path);
    // With no export folder, joined returns the typed path unchanged, still relative, and it is
    // refused here.
    if (absolute.GetLength() > MAX_PATH || PathIsRelativeA(absolute)) return refuse(IDM_BAD_PATH);
    showPath(absolute);
    if (absolute[absolute.GetLength() - 1] == '/') return refuse(IDM_NO_FILE_NAME);
    // Refused although it could be completed: with "/out" as folder, "b.zip" is now shown as
    // "/out/b.zip", and the next attempt gets past this branch.
    return refuse(IDM_MADE_ABSOLUTE);
  }
  if (isFolder(path) || path[path.GetLength() - 1] == '/') return refuse(IDM_NO_FILE_NAME);
  // Paths keep their "/": nothing is rewritten to another separator. A path is never cut to a limit; one past it
  // is refused.
  if (!TPath::IsPathSyntaxCorrect(path) || path.GetLength() > MAX_PATH) return refuse(IDM_BAD_PATH);
  const CString root = rootOf(path);
  if (root.IsEmpty()) return refuse(IDM_BAD_PATH);
  if (GetDriveTypeA(root) < DRIVE_REMOVABLE) return refuse(IDM_NO_DRIVE);
  // A name such as ".zip" is all extension and leaves nothing to name the file.
  if (withoutExtension(fileNameOf(path)).IsEmpty()) return refuse(IDM_BAD_PATH);
  if (const CString extension = ExtensionOf(m_pSheet->m_nExportFormat);
      !extension.IsEmpty() && FixExtension(path, extension)) {
    // The edit has to show the corrected path, because StoreData reads it from there.
    showPath(path);
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_WAR, IDM_EXTENSION_FIXED, __FILE__, __LINE__,
                static_cast<LPCSTR>(extension));
  }
  showPath(path);
  const CString folder = folderOf(path);
  if (!isFolder(folder) && askYesNo(IDS_ASK_MAKE_FOLDER, folder) != IDYES) return FALSE;
  if (exists(path) && askYesNo(IDS_ASK_OVERWRITE, path) != IDYES) return FALSE;
  return TRUE;
}

void CPropPageExportDestination::StoreData() { m_pSheet->m_strExportPath = editText(); }

void CPropPageExportDestination::OnBrowse() {
  const int format = m_pSheet->m_nExportFormat;
  const CString filter = FilterOf(format), extension = ExtensionOf(format);
  const CString typed = editText();
  const CString name = fileNameOf(typed), folder = folderOf(typed);
  CString title;
  title.LoadString(IDS_BROWSE_TITLE);
  // The default extension is passed without its dot, hence the + 1. The dialog gets pointers into
  // these local strings, which must live until DoModal returns. No overwrite prompt is requested,
  // as ValidateData asks that question.
  CFileDialogEx dialog(FALSE, extension.IsEmpty() ? nullptr : static_cast<LPCSTR>(extension) + 1, name,
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_EXPLORER,
                       filter.IsEmpty() ? nullptr : static_cast<LPCSTR>(filter), this);
  dialog.m_ofn.lpstrTitle = title;
  if (!folder.IsEmpty()) dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK) return;
  const CString chosen = dialog.GetPathName();
  showPath(chosen);
  // The chosen folder becomes the base for later default paths and for relative ones; Cancel
  // leaves it unchanged.
  TAppInfo().SetSessionExportPath(folderOf(chosen));
}

void CPropPageExportDestination::AppendSummary(CString& summary) {
  CString line;
  // Reads the sheet, not the edit, so it shows the path last stored there, without its folder.
  line.FormatMessage(IDS_SUMMARY, static_cast<LPCSTR>(fileNameOf(m_pSheet->m_strExportPath)));
  summary += line + "\r\n\r\n";
}

bool CPropPageExportDestination::AppendStepLine(int& number, CString& list) {
  CString line;
  // The line takes the current number and the caller's count moves on: 3 is printed and the next
  // step gets 4.
  line.FormatMessage(IDS_STEP, number++);
  list += line;
  return true;
}
