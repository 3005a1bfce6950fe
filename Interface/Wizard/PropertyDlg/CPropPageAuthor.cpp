// The author page: the author of the book the wizard makes or changes, and the photo window in place of its
// placeholder control.
#include "Interface/Wizard/PropertyDlg/CPropPageAuthor.h"

#include "Data/Models/TBookModel.h"
#include "Data/Models/TModelPtr.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/TAuthorPhotoWnd.h"
#include "Os/Utils/TPreferences.h"

IMPLEMENT_DYNAMIC(CPropPageAuthor, CPropPageIndirect)

BEGIN_MESSAGE_MAP(CPropPageAuthor, CPropPageIndirect)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

namespace {
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(CPropPageAuthor::IDD, control); }
DWORD gAuthorHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                          CPropPageAuthor::IDC_BROWSE,    help(CPropPageAuthor::IDC_BROWSE),
                          CPropPageAuthor::IDC_EMAIL,     help(CPropPageAuthor::IDC_EMAIL),
                          CPropPageAuthor::IDC_NAME,      help(CPropPageAuthor::IDC_NAME),
                          CPropPageAuthor::IDC_PHOTO,     help(CPropPageAuthor::IDC_PHOTO),
                          0,                              0};

constexpr char kAuthorProperties[] = "Author Properties";
constexpr char kProfile[] = "Profile";

CString stringField(TPropertyObjectModel* properties, const char* name) {
  CString value;
  properties->getString(name, value);
  return value;
}

// A value of the user's profile fills the field only while it is empty.
void fillFromProfile(TPreferences& profile, const char* name, CString& field) {
  if (!field.IsEmpty()) return;
  CString value;
  if (profile.GetString(name, value) == 0) field = value;
}
}  // namespace

CPropPageAuthor::CPropPageAuthor(CPropSheetTavu* sheet, UINT templateId) : CPropPageIndirect(templateId, sheet) {
  m_pszHelpTopic = "help_proppage_author.htm";
  m_pHelpIds = gAuthorHelpIds;
}

void CPropPageAuthor::DoDataExchange(CDataExchange* dx) {
  CPropPageIndirect::DoDataExchange(dx);
  DDX_Text(dx, IDC_NAME, m_strName);
  DDX_Text(dx, IDC_EMAIL, m_strEMail);
}

// Finish applies the defaults of the pages ahead; a page already shown keeps what the user made of it.
void CPropPageAuthor::ApplyDefaults() {
  if (GetSafeHwnd()) return;
  applyStoredAuthor();
}

// A book's stored author replaces the sheet's; only the create wizard then fills what is still empty from the
// user's profile.
void CPropPageAuthor::applyStoredAuthor() {
  if (TBookModel* book = m_pSheet->m_pBook) {
    TModelPtr<TPropertyObjectModel> author;
    author.Attach(book->getProperty(kAuthorProperties));
    if (author) {
      m_pSheet->m_strAuthorName = stringField(author, "Name");
      m_pSheet->m_strAuthorEMail = stringField(author, "EMail");
      m_pSheet->m_strAuthorPhoto = stringField(author, "Photo");
    }
  }
  if (m_pSheet->m_nWizardKind != CPropSheetTavu::KIND_CREATE) return;
  TPreferences profile(kProfile, true);
  fillFromProfile(profile, "UserName", m_pSheet->m_strAuthorName);
  fillFromProfile(profile, "UserEmail", m_pSheet->m_strAuthorEMail);
  fillFromProfile(profile, "UserPhotoFileName", m_pSheet->m_strAuthorPhoto);
}

BOOL CPropPageAuthor::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  applyStoredAuthor();
  m_strName = m_pSheet->m_strAuthorName;
  m_strEMail = m_pSheet->m_strAuthorEMail;
  m_strPhoto = m_pSheet->m_strAuthorPhoto;
  if (CRect place; TakePlaceholder(IDC_PHOTO, place)) {
    if (!m_pPhotoWnd) {
      auto* photo = new TAuthorPhotoWnd;
      photo->setLogicalSpace(place.Width(), place.Height());
      photo->setLogicalPoint(place.TopLeft());
      photo->setLogicalSize(place.Size());
      // A photo window whose window cannot be made has deleted itself.
      if (photo->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, this, IDC_PHOTO)) m_pPhotoWnd = photo;
    }
  }
  if (m_pPhotoWnd) {
    if (m_strPhoto.IsEmpty() || !m_pPhotoWnd->Load(m_strPhoto)) m_pPhotoWnd->LoadDefault();
  }
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropPageAuthor::OnSetActive() { return CPropPageIndirect::OnSetActive(); }

void CPropPageAuthor::OnBrowse() {
  if (m_pPhotoWnd) m_pPhotoWnd->ChoosePhoto();
}

void CPropPageAuthor::StoreData() {
  m_pSheet->m_strAuthorName = m_strName;
  m_pSheet->m_strAuthorPhoto = m_pPhotoWnd ? m_pPhotoWnd->GetPhoto() : m_strPhoto;
  m_pSheet->m_strAuthorEMail = m_strEMail;
}

void CPropPageAuthor::AppendSummary(CString& summary) {
  if (IsArchiveImport()) return;
  CString title, name, email;
  title.LoadString(IDS_SUMMARY_TITLE);
  name.FormatMessage(IDS_SUMMARY_NAME, static_cast<LPCSTR>(m_strName));
  email.FormatMessage(IDS_SUMMARY_EMAIL, static_cast<LPCSTR>(m_strEMail));
  summary += title + "\r\n" + name + "\r\n" + email + "\r\n" + "\r\n\r\n";
}

bool CPropPageAuthor::AppendStepLine(int& number, CString& list) {
  AppendNumberedStep(IDS_STEP, number, list);
  return true;
}

BOOL CPropPageAuthor::CanActivate() {
  CPropPageIndirect::CanActivate();
  return !IsArchiveImport();
}
