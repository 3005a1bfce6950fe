// The wizard page base: navigation by the pages' own answers, Finish applying the defaults of the pages still
// ahead, the page and kind pictures, context help and the palette.
#include "Interface/Wizard/CPropPageIndirect.h"

#include "Interface/Utils/CHtmlHelpHook.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Os/UserInterface/TCustomPalette.h"
#include "Os/Utils/TErr.h"

// Moves a wizard from page to page by asking the pages themselves which of them can be shown. Next
// and Finish both read the controls, validate and store before anything looks ahead, so later
// pages can decide from the stored data. The sheet holds the shared state: the page array, the
// wizard kind and the navigation overrides, which win over the search for a willing page. Finish
// then walks the remaining route for its defaults and hands over to a closing progress page if
// there is one. The hooks and pictures are set up when the dialog is initialised, and the hooks
// are released when its window is destroyed.
IMPLEMENT_DYNAMIC(CPropPageIndirect, CPropertyPage)

BEGIN_MESSAGE_MAP(CPropPageIndirect, CPropertyPage)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

DWORD CPropPageIndirect::s_noHelpIds[2] = {0, 0};

CPropPageIndirect::CPropPageIndirect(UINT templateId, CPropSheetTavu* sheet)
    : CPropertyPage(templateId), m_pSheet(sheet) {
  m_psp.dwFlags |= PSP_HASHELP;
}

CPropPageIndirect::~CPropPageIndirect() = default;

// The rectangle has to be read before the control is destroyed, and is converted from screen to
// client coordinates for the window that will replace it.
bool CPropPageIndirect::TakePlaceholder(UINT id, CRect& place) {
  CWnd* placeholder = GetDlgItem(int(id));
  if (!placeholder) return false;
  placeholder->GetWindowRect(&place);
  ScreenToClient(&place);
  placeholder->DestroyWindow();
  return true;
}

UINT CPropPageIndirect::KindPictureId(int wizardKind) {
  switch (wizardKind) {
    case CPropSheetTavu::KIND_IMPORT: return 21374;
    case CPropSheetTavu::KIND_EXPORT: return 21373;
    case CPropSheetTavu::KIND_PROPERTIES: return 21372;
    case CPropSheetTavu::KIND_SEND: return 21386;
    case CPropSheetTavu::KIND_PUBLISH: return 21387;
    default: return 0;
  }
}

bool CPropPageIndirect::IsArchiveImport() const {
  return m_pSheet->m_nWizardKind == CPropSheetTavu::KIND_IMPORT && m_pSheet->m_nImportMode == CPropSheetTavu::IMPORT_ARCHIVE;
}

void CPropPageIndirect::AppendNumberedStep(UINT lineId, int& number, CString& list) const {
  enum { IDS_STEP_IMPORT = 534 };
  AppendStepWithNote(lineId, IDS_STEP_IMPORT, number, list);
}

// Gives -1 for a page without a sheet or not in its array. A forward search from -1 starts at page
// 0, and a backward one ends at once.
int CPropPageIndirect::GetSheetIndex() const {
  if (!m_pSheet) return -1;
  for (int i = 0; i < m_pSheet->m_arrPages.GetSize(); ++i)
    if (m_pSheet->GetPageAt(i) == this) return i;
  return -1;
}

namespace {
// Null for a page that does not derive from this base; the searches pass over such pages.
CPropPageIndirect* wizardPageAt(CPropSheetTavu* sheet, int index) {
  return dynamic_cast<CPropPageIndirect*>(sheet->GetPageAt(index));
}
}  // namespace

// With five pages, called on page 1 while page 2 refuses, this gives the template id of page 3; it
// gives -1 when no later page accepts. Asking has a side effect: the base CanActivate clears the
// asked page's m_bFirstVisit, even if that page is not shown afterwards.
int CPropPageIndirect::NextActivatablePageId() {
  const int count = static_cast<int>(m_pSheet->m_arrPages.GetSize());
  for (int i = GetSheetIndex() + 1; i < count; ++i) {
    CPropPageIndirect* page = wizardPageAt(m_pSheet, i);
    if (page && page->CanActivate()) return static_cast<int>(page->GetTemplateId());
  }
  return -1;
}

int CPropPageIndirect::BackActivatablePageId() {
  for (int i = GetSheetIndex() - 1; i >= 0; --i) {
    CPropPageIndirect* page = wizardPageAt(m_pSheet, i);
    if (page && page->CanActivate()) return static_cast<int>(page->GetTemplateId());
  }
  return -1;
}

// The field must be an edit control, as the cast is unchecked. A ValidateData override can return
// the result directly.
BOOL CPropPageIndirect::RefuseField(int messageId, int field) {
  TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_WAR, messageId, __FILE__, __LINE__);
  if (auto* edit = static_cast<CEdit*>(GetDlgItem(field))) {
    edit->SetFocus();
    edit->SetSel(0, -1);
  }
  return FALSE;
}

// An override of -1 means there is none. Zero is passed on, and stands for the page that follows
// in the array.
int CPropPageIndirect::GetNextPageId() {
  const int overridden = m_pSheet->GetNextPageOverride(GetSheetIndex());
  return overridden != -1 ? overridden : NextActivatablePageId();
}

void CPropPageIndirect::UpdateWizardButtons() {
  if (!m_pSheet || !m_pSheet->GetSafeHwnd()) return;
  const int index = GetSheetIndex();
  const int count = static_cast<int>(m_pSheet->m_arrPages.GetSize());
  // On the last page this asks for an index past the end, hence the null test in the next line.
  CPropertyPage* following = m_pSheet->GetPageAt(index + 1);
  const bool beforeProgress = following && following->GetTemplateId() == CPropSheetTavu::IDD_PROGRESS;
  // With five pages and the progress page at index 4, page 3 gets Back and Finish but no Next, so
  // the work can be started only through Finish.
  const bool next = index < count - 1 && !beforeProgress;
  DWORD flags = m_pSheet->m_bFinishEnabled ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH;
  if (index > 0) flags |= PSWIZB_BACK;
  if (next) flags |= PSWIZB_NEXT;
  m_pSheet->SetWizardButtons(flags);
  // The sheet gives the page's first control the focus once the page is shown; Finish takes it after that.
  if (!next)
    if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH))
      m_pSheet->PostMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(finish->m_hWnd), TRUE);
}

BOOL CPropPageIndirect::OnSetActive() {
  UpdateWizardButtons();
  return CPropertyPage::OnSetActive();
}

LRESULT CPropPageIndirect::OnWizardNext() {
  if (!UpdateData(TRUE) || !ValidateData()) return -1;
  StoreData();
  // The id is asked for after StoreData, because the answer may depend on what this page has just
  // stored. A negative id keeps the user here.
  const int id = GetNextPageId();
  return id < 0 ? -1 : id;
}

// Going back neither validates nor stores, so a half-filled page can be left. Zero stays on the
// page here, unlike in OnWizardNext.
LRESULT CPropPageIndirect::OnWizardBack() {
  const int overridden = m_pSheet->GetBackPageOverride(GetSheetIndex());
  const int id = overridden != -1 ? overridden : BackActivatablePageId();
  return id <= 0 ? -1 : id;
}

void CPropPageIndirect::ApplyDefaultsToEnd() {
  const int count = static_cast<int>(m_pSheet->m_arrPages.GetSize());
  CPropPageIndirect* reached = this;
  // At most one step a page: a navigation override that leads back cannot make the walk go round.
  for (int steps = 0; steps < count && reached->GetSheetIndex() < count - 1; ++steps) {
    // The call is virtual and made on the page reached, so each page's own branching shapes the
    // route. From page 1 of five, with none refusing, pages 2, 3 and 4 get their defaults and the
    // walk stops at the last index.
    const int id = reached->GetNextPageId();
    CPropPageIndirect* following = nullptr;
    // Zero takes the neighbour in the array without asking whether it can be activated.
    if (id == 0) {
      following = wizardPageAt(m_pSheet, reached->GetSheetIndex() + 1);
    } else {
      for (int i = 0; i < count && !following; ++i) {
        CPropPageIndirect* page = wizardPageAt(m_pSheet, i);
        if (page && static_cast<int>(page->GetTemplateId()) == id) following = page;
      }
    }
    // An id of -1 matches no page, so the walk also ends here when nobody ahead accepts.
    if (!following) return;
    following->ApplyDefaults();
    reached = following;
  }
}

BOOL CPropPageIndirect::OnWizardFinish() {
  if (!UpdateData(TRUE) || !ValidateData()) return FALSE;
  StoreData();
  ApplyDefaultsToEnd();
  const int count = static_cast<int>(m_pSheet->m_arrPages.GetSize());
  CPropertyPage* last = m_pSheet->GetPageAt(count - 1);
  const bool lastIsProgress = last && last->GetTemplateId() == CPropSheetTavu::IDD_PROGRESS;
  // TRUE lets the sheet close. That is right on the progress page itself, or when the wizard does
  // not end in one; otherwise the sheet must stay open for the work.
  if (GetTemplateId() == CPropSheetTavu::IDD_PROGRESS || !lastIsProgress) return TRUE;
  // The progress page runs the work and ends the sheet itself.
  m_pSheet->SetActivePage(last);
  return FALSE;
}

BOOL CPropPageIndirect::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  ModifyStyleEx(0, WS_EX_CONTEXTHELP);
  m_dibBackground[0].Load(IDB_PAGE_PICTURE);
  if (const UINT kind = KindPictureId(m_pSheet->m_nWizardKind)) m_dibBackground[1].Load(kind);
  // The template's picture control only supplies the corner, in client coordinates, at which
  // OnPaint draws.
  if (CWnd* picture = GetDlgItem(IDC_PICTURE)) {
    CPoint corner(0, 0);
    picture->ClientToScreen(&corner);
    ScreenToClient(&corner);
    m_ptPicture = corner;
  }
  // A page without help ids gets the empty zero pair, so the hook has a terminated table in either
  // case. Both hooks belong to the page until OnDestroy.
  m_pHelpHook = new CHtmlHelpHook(m_pHelpIds ? m_pHelpIds : s_noHelpIds);
  m_pHelpHook->HookWindow(this);
  m_pPaletteHook = new CColorPaletteHook;
  m_pPaletteHook->HookWindow(this);
  UpdateData(FALSE);
  return TRUE;
}

void CPropPageIndirect::OnPaint() {
  CPaintDC dc(this);
  // Both pictures share one corner, so the kind's picture is painted over the page's. An unloaded
  // one, as in the create wizard, is skipped.
  for (CDib& picture : m_dibBackground) {
    if (!picture.GetSafeHandle()) continue;
    const CRect at(m_ptPicture, picture.GetSize());
    picture.GdiDraw(&dc, &at);
  }
}

void CPropPageIndirect::OnDestroy() {
  if (m_pHelpHook) {
    // Each hook is detached before it is deleted, while the window still exists; otherwise
    // messages could still reach a freed object.
    m_pHelpHook->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pHelpHook;
    m_pHelpHook = nullptr;
  }
  if (m_pPaletteHook) {
    m_pPaletteHook->HookWindow(static_cast<CWnd*>(nullptr));
    delete m_pPaletteHook;
    m_pPaletteHook = nullptr;
  }
  CPropertyPage::OnDestroy();
}

bool CPropPageIndirect::AppendStepWithNote(UINT lineId, UINT importNote, int& number, CString& list) const {
  CString line;
  // The line gets the number before it grows: 2 prints as 2 and leaves 3 for the next page that
  // adds a step.
  line.FormatMessage(lineId, number++);
  list += line;
  if (importNote && m_pSheet->m_nWizardKind == CPropSheetTavu::KIND_IMPORT) {
    CString more;
    more.LoadString(importNote);
    list += more;
  }
  return true;
}
