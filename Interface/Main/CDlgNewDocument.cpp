// The new-document dialog: the applications with a template, the book's folder, the unique name and the file made from the template.
#include "Interface/Main/CDlgNewDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TModelPtr.h"
#include "Interface/Utils/CWindowPlacement.h"
#include "Os/UserInterface/TExtensionToShellNewHelper.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPath.h"
#include "Os/Utils/TPreferences.h"
#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/Win32/ShellFileOperation.h"

namespace {

// Lets the user pick an application and a name, and turns them into a path, a title and a file on
// disk. OnInitDialog fills the list from the shell-new items, whose pointers the rows carry;
// selectedItem reads them back for the handlers. OnBrowse may fix the path beforehand, otherwise
// OnOK joins the folder from initFolder with a name not yet in use, and then createFile copies the
// template or makes an empty file. An installed answerer replaces the whole dialog, file creation
// included.
constexpr char kSection[] = "Interface\\DlgNewDoc";
constexpr char kLastAppId[] = "LastAppId";
constexpr int kLongestName = 253;

CDlgNewDocument::Answerer& answerer() {
  // A local static is built on first use, so an answerer can be installed even during static
  // initialisation.
  static CDlgNewDocument::Answerer installed;
  return installed;
}

bool exists(const CString& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as a taken name. A
  // failing call counts as free.
  return ::lstat(path, &st) == 0;
}

// The first `bytes` bytes of a UTF-8 text, never cutting a character in two.
CString leftOfText(const CString& text, int bytes) {
  if (text.GetLength() <= bytes) return text;
  if (bytes <= 0) return CString();
  // UTF-8 continuation bytes have the form 10xxxxxx. Cutting "aé" (61 C3 A9) at 2 would split the
  // é; s[2] is A9, so the cut moves back to 1 and leaves "a".
  const char* s = text;
  while (bytes > 0 && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) --bytes;
  return text.Left(bytes);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgNewDocument, CDialog)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_APPS, OnItemChanged)
  ON_NOTIFY(NM_DBLCLK, IDC_APPS, OnDoubleClick)
  ON_COMMAND(IDC_BROWSE, OnBrowse)
  ON_WM_DESTROY()
  ON_WM_CREATE()
END_MESSAGE_MAP()

CDlgNewDocument::CDlgNewDocument(CWnd* parent) : CDialog(IDD, parent), m_nHelpId(0x20000 + IDD) {}

CDlgNewDocument::~CDlgNewDocument() {
  // OnDestroy normally deletes both and sets them to null; this covers a dialog whose window was
  // never created.
  delete m_pPreferences;
  delete m_pPlacement;
}

void CDlgNewDocument::setAnswerer(Answerer answer) { answerer() = std::move(answer); }

INT_PTR CDlgNewDocument::DoModal() {
  // The answerer is copied before the call, so it may be replaced while it runs. An empty one
  // leads to the real dialog.
  if (Answerer answer = answerer()) return answer(m_strFullPath, m_strTitle);
  return CDialog::DoModal();
}

void CDlgNewDocument::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_APPS, m_list);
  DDX_Text(dx, IDC_NAME, m_strDocumentName);
}

int CDlgNewDocument::OnCreate(LPCREATESTRUCT cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  m_help.attach(this, m_nHelpId);
  m_pPlacement = new CWindowPlacement("DlgNewDocument");
  m_pPlacement->HookWindow(this);
  return 0;
}

void CDlgNewDocument::OnDestroy() {
  if (m_pPlacement) {
    // The hook must let go of the window before the placement object is deleted.
    if (m_pPlacement->IsHooked()) m_pPlacement->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pPlacement;
    m_pPlacement = nullptr;
  }
  m_help.detach();
  // The selection is read before the base class call and before the preferences are deleted. It is
  // stored after Cancel as well as after OK.
  if (CShellNewItem* item = selectedItem(); item && m_pPreferences) m_pPreferences->SetString(kLastAppId, item->m_szProgID);
  CDialog::OnDestroy();
  delete m_pPreferences;
  m_pPreferences = nullptr;
}

void CDlgNewDocument::initFolder() {
  // The path is rebuilt from the session folder on each call, so repeated calls do not nest the
  // book's name. Without a book the session folder itself is used.
  m_strFolder = TAppInfo().GetSessionNewDocumentPath();
  TModelPtr<TBookModel> book;
  if (TContextModel::gContext) TContextModel::gContext->getBook(&book);
  if (book) {
    CString name = book->getName();
    TPath::ReplaceForbiddenCharsInFileName(name, "_");
    // A name of dots alone would climb out of the folder of new documents.
    if (!name.IsEmpty() && name.SpanIncluding(".") == name) name = CString('_', name.GetLength());
    TPath::AddPath(m_strFolder, name);
  }
  TPath::CreateDirectoryA(m_strFolder);
}

CString CDlgNewDocument::makeUniqueFileName(const CString& folder, CString name, const CString& extension) {
  if (name.IsEmpty()) name.LoadString(IDS_DEFAULT_NAME);
  TPath::ReplaceForbiddenCharsInFileName(name, "_");
  // The limit is in bytes and includes the extension: ".docx" leaves 253 - 5 = 248 for the name.
  name = leftOfText(name, kLongestName - extension.GetLength());
  CString candidate = name + extension;
  for (int n = 1;; ++n) {
    // Joined here: a long name must not be refused by the path helpers' length limit.
    if (!exists(folder + "/" + candidate)) return candidate;
    // The number is added to the base name, not to the last candidate: "Report.docx" is followed
    // by "Report (1).docx" and "Report (2).docx". The name is checked but not reserved.
    candidate.Format("%s (%d)", static_cast<LPCSTR>(name), n);
    candidate += extension;
  }
}

bool CDlgNewDocument::InsertAppItem(CShellNewItem* item) {
  if (!item->m_hIcon) {
    TL_TRACE(TErr::D_OUT | TErr::D_LOG, TErr::G_INF, TErr::NO_ID, "CDlgNewDocument::InsertAppItem HIcon is NULL");
    return false;
  }
  // Both image lists are filled in the same order, because the row has a single image index for
  // the two of them.
  const int image = m_largeImages.Add(item->m_hIcon);
  m_smallImages.Add(item->m_hIcon);
  // The row keeps a bare pointer to the item, which is read until OnDestroy. The item must
  // therefore outlive the iterator and the helper in OnInitDialog.
  const int row = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, m_list.GetItemCount(), item->m_szDisplayName, 0,
                                    0, image, reinterpret_cast<LPARAM>(item));
  return row >= 0;
}

BOOL CDlgNewDocument::OnInitDialog() {
  m_nSelected = -1;
  // The base call runs the data exchange that attaches m_list, so the list cannot be used before
  // it.
  CDialog::OnInitDialog();
  CenterWindow();
  m_pPreferences = new TPreferences(kSection);
  m_strDocumentName.LoadString(IDS_DEFAULT_NAME);
  initFolder();
  m_largeImages.Create(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), ILC_MASK | ILC_COLOR32, 16, 8);
  m_smallImages.Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_MASK | ILC_COLOR32, 16, 8);
  CRect client;
  m_list.GetClientRect(&client);
  // Leaving room for the vertical scroll bar keeps its appearance from forcing a horizontal one.
  m_list.InsertColumn(0, "App", LVCFMT_LEFT, client.Width() - GetSystemMetrics(SM_CXVSCROLL));
  m_list.SetImageList(&m_largeImages, LVSIL_NORMAL);
  m_list.SetImageList(&m_smallImages, LVSIL_SMALL);

  TExtensionToShellNewHelper helper;
  TPtrIterator* items = helper.GetItems();
  // With no template there is nothing to choose, so the dialog ends as cancelled.
  if (!items || !items->hasMoreElements()) {
    delete items;
    TL_TRACE(TErr::D_BOX | TErr::D_LOG, TErr::G_FAT, IDM_NO_TEMPLATE);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  while (items->hasMoreElements()) InsertAppItem(static_cast<CShellNewItem*>(items->nextElement()));
  delete items;

  // The first row is the default when the remembered application is missing from the list. If
  // several rows share its id, the last of them wins.
  m_nSelected = 0;
  CString last;
  if (m_pPreferences->GetString(kLastAppId, last) == 0 && !last.IsEmpty()) {
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
      auto* item = reinterpret_cast<CShellNewItem*>(m_list.GetItemData(row));
      if (item && item->m_szProgID == last) m_nSelected = row;
    }
  }
  if (m_list.GetItemCount() > 0) {
    m_list.SetItemState(m_nSelected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(m_nSelected, FALSE);
    showIcon(m_nSelected);
  } else {
    m_nSelected = -1;
  }
  m_list.SetFocus();
  UpdateData(FALSE);
  // FALSE tells the dialog manager to leave the focus on the list, where it was just set.
  return FALSE;
}

CShellNewItem* CDlgNewDocument::selectedItem() {
  // The list's own selection is the user's last word, whatever notifications came before.
  if (m_list.GetSafeHwnd()) {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    // When no row is selected, the last remembered one stays in force.
    if (row >= 0) m_nSelected = row;
  }
  if (m_nSelected < 0 || !m_list.GetSafeHwnd() || m_nSelected >= m_list.GetItemCount()) return nullptr;
  return reinterpret_cast<CShellNewItem*>(m_list.GetItemData(m_nSelected));
}

void CDlgNewDocument::showIcon(int row) {
  auto* item = reinterpret_cast<CShellNewItem*>(m_list.GetItemData(row));
  if (item) ::SendMessage(::GetDlgItem(m_hWnd, IDC_APP_ICON), STM_SETICON, reinterpret_cast<WPARAM>(item->m_hIcon), 0);
}

void CDlgNewDocument::OnItemChanged(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  *result = 0;
  // Rows losing their selection are ignored, so m_nSelected and the icon keep the last choice.
  if (change->iItem < 0 || !(change->uNewState & LVIS_SELECTED)) return;
  m_nSelected = change->iItem;
  showIcon(m_nSelected);
}

void CDlgNewDocument::OnDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  OnOK();
}

void CDlgNewDocument::OnBrowse() {
  // The typed name must be fetched from the control before a file name is made from it.
  UpdateData(TRUE);
  CShellNewItem* item = selectedItem();
  if (!item) return;
  const CString pattern = "*" + item->m_szExtension;
  m_strFileName = makeUniqueFileName(m_strDocumentName, item->m_szExtension);
  // This also creates the folder, so that the file dialog has an existing directory to open in.
  initFolder();
  CString filter;
  filter.Format("%s (%s)|%s||", static_cast<LPCSTR>(item->m_szDisplayName), static_cast<LPCSTR>(pattern),
                static_cast<LPCSTR>(pattern));
  // The default extension is the extension itself: a pattern there would be appended to a typed name.
  const CString defaultExtension = item->m_szExtension.Mid(item->m_szExtension.Left(1) == "." ? 1 : 0);
  CFileDialog dialog(FALSE, defaultExtension, m_strFileName, OFN_EXPLORER | OFN_OVERWRITEPROMPT, filter, this);
  dialog.m_ofn.lpstrInitialDir = m_strFolder;
  // Cancelling leaves m_strFullPath as it was. After OK this dialog stays open, and the file is
  // made later in OnOK.
  if (dialog.DoModal() != IDOK) return;
  // The next new document of this run is offered beside the folder chosen, under its book's name.
  CString parent = dialog.GetFolderPath() + "/..";
  char resolved[PATH_MAX];
  // A file chosen in /docs/Book gives /docs/Book/.., resolved to /docs, to which initFolder adds
  // the book's name again. If resolving fails, the unresolved form is kept.
  if (::realpath(parent, resolved)) parent = resolved;
  TAppInfo().SetSessionNewDocumentPath(parent);
  m_strFullPath = dialog.GetPathName();
  m_strFileName = dialog.GetFileName();
}

void CDlgNewDocument::OnOK() {
  UpdateData(TRUE);
  CShellNewItem* item = selectedItem();
  // Without an item the dialog stays open.
  if (!item) return;
  // The title keeps the name as typed; the replacement of forbidden characters affects the file
  // name alone.
  m_strTitle = m_strDocumentName;
  if (m_strFileName.IsEmpty()) m_strFileName = makeUniqueFileName(m_strDocumentName, item->m_szExtension);
  CDialog::OnOK();
  // A path chosen in OnBrowse takes precedence over the default folder.
  if (m_strFullPath.IsEmpty()) {
    m_strFullPath = m_strFolder;
    TPath::AddPath(m_strFullPath, m_strFileName);
  }
  // createFile returns nothing: a failure is traced, and the dialog still ends with IDOK.
  createFile(item, m_strFullPath);
}

void CDlgNewDocument::createFile(CShellNewItem* item, const CString& fullPath) {
  // RemoveFileSpec changes its argument, so it works on a copy of the path.
  CString folder = fullPath;
  TPath::RemoveFileSpec(folder);
  TPath::CreateDirectoryA(folder);
  if (!item->m_szFileName.IsEmpty()) {
    LPCSTR source = item->GetFullFileName();
    if (!source || !exists(source) || fullPath.IsEmpty()) {
      TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID, "Missing a file From (%1) or To (%2)",
               source ? source : "", static_cast<LPCSTR>(fullPath));
      return;
    }
    // SHFileOperation takes lists of names closed by an empty one. The added null and the one from
    // c_str give the two nulls needed.
    const std::string from = std::string(source) + '\0', to = std::string(static_cast<LPCSTR>(fullPath)) + '\0';
    SHFILEOPSTRUCT operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_COPY;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    // No confirmation is asked here, so an existing target is replaced; the question belongs to
    // the file dialog of OnBrowse.
    operation.fFlags = FOF_NOERRORUI | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
    if (SHFileOperation(&operation) != 0)
      TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID, "Unable to copy a file (%1) into (%2)", source,
               static_cast<LPCSTR>(fullPath));
    return;
  }
  // An item with neither a template nor the null-file flag gets its folder but no file.
  if (!item->m_bNullFile) return;
  // O_EXCL makes the call fail on an existing file instead of opening it, and mode 0600 limits the
  // new file to its owner.
  const int fd = ::open(fullPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    TL_TRACE(TErr::D_LOG | TErr::D_OUT, TErr::G_FAT, TErr::NO_ID, "Unable to create a blank file (%1)",
             static_cast<LPCSTR>(fullPath));
    return;
  }
  ::close(fd);
}
