// The author's photo window: its picture viewer, the default photo, picture files dropped or chosen in a dialog.
#include "Interface/Wizard/PropertyDlg/TAuthorPhotoWnd.h"

#include <vector>

#include "Interface/Modes/TMultiFormatBitmapViewer.h"
#include "Interface/Wizard/CFileDialogEx.h"
#include "Os/Utils/TAppInfo.h"
#include "Os/Utils/TPath.h"
#include "Platform/Win32/GlobalMemory.h"

IMPLEMENT_DYNAMIC(TAuthorPhotoWnd, TWnd)

BEGIN_MESSAGE_MAP(TAuthorPhotoWnd, TWnd)
ON_WM_CREATE()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

namespace {
// The viewer's look on the page: the picture fitted with its proportions, centred, in a one-pixel frame.
constexpr long kFitted = 3, kCentred = 2, kFramed = 2;
}  // namespace

TAuthorPhotoWnd::TAuthorPhotoWnd() = default;

TAuthorPhotoWnd::~TAuthorPhotoWnd() = default;

void TAuthorPhotoWnd::GetFilter(CString* out) {
  if (!out) return;
  out->LoadString(IDS_FILTER);
}

// The whole name: a name cut to a fixed length could be that of another file.
CString TAuthorPhotoWnd::FirstDroppedFile(HDROP drop) {
  if (!drop || DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) == 0) return CString();
  const UINT length = DragQueryFile(drop, 0, nullptr, 0);
  std::vector<char> name(length + 1, '\0');
  DragQueryFile(drop, 0, name.data(), length + 1);
  return CString(name.data());
}

int TAuthorPhotoWnd::OnCreate(LPCREATESTRUCT cs) {
  if (TWnd::OnCreate(cs) == -1) return -1;
  if (!m_pViewer && !makeViewer()) return -1;
  m_dropTarget.Register(this);
  return 0;
}

// The viewer is disabled, so that clicks and drops reach the photo window.
bool TAuthorPhotoWnd::makeViewer() {
  if (m_pViewer) {
    if (::IsWindow(m_pViewer->m_hWnd)) m_pViewer->DestroyWindow();
    else delete m_pViewer;
    m_pViewer = nullptr;
  }
  CRect client;
  GetClientRect(&client);
  auto* viewer = new TMultiFormatBitmapViewer;
  viewer->setLogicalSpace(client.Width(), client.Height());
  viewer->setLogicalPoint(client.TopLeft());
  viewer->setLogicalSize(client.Size());
  // A viewer whose window cannot be made has deleted itself.
  if (!viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, this, 0)) return false;
  viewer->EnableWindow(FALSE);
  viewer->SetPictureSizeMode(kFitted);
  viewer->SetPictureAlignment(kCentred);
  viewer->SetBorderStyle(kFramed);
  m_pViewer = viewer;
  return true;
}

bool TAuthorPhotoWnd::LoadDefault() {
  m_strPhoto.Empty();
  if (!m_pViewer && !makeViewer()) return false;
  const CString url = TAppInfo().GetDefaultAppPhotoUrl();
  if (url.IsEmpty() || !m_pViewer->SetPictureFromResourceUrl(url)) return false;
  m_strPhoto = url;
  return true;
}

bool TAuthorPhotoWnd::Load(LPCSTR path) {
  if (!path) return false;
  CString given = path, extension;
  if (!TPath::FindExtension(given, extension) || extension.IsEmpty() ||
      !TMultiFormatBitmapViewer::isSupportedImageFileExtension(extension))
    return false;
  if (!m_pViewer && !makeViewer()) return false;
  if (!m_pViewer->SetPictureFromFile(path)) return false;
  m_strPhoto = path;
  return true;
}

bool TAuthorPhotoWnd::ChoosePhoto() {
  CString filter;
  GetFilter(&filter);
  CFileDialogEx dialog(TRUE, nullptr, nullptr,
                       OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER, filter,
                       nullptr);
  const CString folder = TAppInfo().GetSessionPhotoPath();
  dialog.m_ofn.lpstrInitialDir = folder;
  if (dialog.DoModal() != IDOK) return false;
  const CString chosen = dialog.GetPathName();
  if (!Load(chosen)) LoadDefault();
  CString chosenFolder = chosen;
  TPath::RemoveFileSpec(chosenFolder);
  TAppInfo().SetSessionPhotoPath(chosenFolder);
  return true;
}

void TAuthorPhotoWnd::OnLButtonDblClk(UINT, CPoint) {
  if (!ChoosePhoto()) return;
  if (CWnd* page = GetParent()) page->UpdateData(TRUE);
}

DROPEFFECT TAuthorPhotoWnd::OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) {
  return OnDragOver(data, keyState, point);
}

DROPEFFECT TAuthorPhotoWnd::OnDragOver(COleDataObject* data, DWORD, CPoint) {
  return data && data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// The first file of the drop, when it is a picture; anything else leaves the photo as it was.
BOOL TAuthorPhotoWnd::OnDrop(COleDataObject* data, DROPEFFECT, CPoint) {
  if (!data || !data->IsDataAvailable(CF_HDROP)) return FALSE;
  HGLOBAL files = data->GetGlobalData(CF_HDROP);
  if (!files) return FALSE;
  ::GlobalLock(files);
  const CString first = FirstDroppedFile(static_cast<HDROP>(files));
  if (!first.IsEmpty()) Load(first);
  ::GlobalUnlock(files);
  ::GlobalFree(files);
  return TRUE;
}
