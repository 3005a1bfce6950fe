// Property sheets of the class library: tabbed sheets and wizards with Back, Next and Finish, their pages made as child dialogs when first shown.
#include <algorithm>
#include <cstring>

#include "Platform/MfcWin/AfxDlgs.h"
#include "Platform/Win32/Resources.h"

// Builds the sheet's dialog template in memory from the sizes of its pages, then lays out the tabs
// and shows the starting page when WM_INITDIALOG arrives. DoModal and Create both start from
// BuildTemplate. A page comes into view through ShowPage, which creates its window on first need;
// SetActivePage, Navigate and OnTabChanging ask the page being left for its OnKillActive
// beforehand. The buttons call the pages' virtual methods, whose answers can hold the sheet open.
// m_pages holds plain pointers and m_nActive an index into it, -1 for none, so the two must change
// together.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(ID_WIZBACK, OnBack)
ON_COMMAND(ID_WIZNEXT, OnNext)
ON_COMMAND(ID_WIZFINISH, OnFinishButton)
ON_COMMAND(IDOK, OnOKButton)
ON_COMMAND(IDCANCEL, OnCancelButton)
ON_COMMAND(ID_APPLY_NOW, OnApplyButton)
ON_COMMAND(IDHELP, OnHelpButton)
ON_NOTIFY(TCN_SELCHANGING, AFX_IDC_TAB_CONTROL, OnTabChanging)
ON_NOTIFY(TCN_SELCHANGE, AFX_IDC_TAB_CONTROL, OnTabChanged)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// ---- page ----

CPropertyPage::CPropertyPage() { m_psp.dwSize = sizeof m_psp; }

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
  m_psp.dwSize = sizeof m_psp;
  m_psp.pszTemplate = MAKEINTRESOURCE(templateId);
  if (captionId) {
    m_strCaption.LoadString(captionId);
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

CPropertyPage::CPropertyPage(LPCSTR templateName, UINT captionId) : CDialog(templateName) {
  m_psp.dwSize = sizeof m_psp;
  m_psp.pszTemplate = templateName;
  if (captionId) {
    m_strCaption.LoadString(captionId);
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

CPropertyPage::~CPropertyPage() = default;

// A template given by name yields 0. Navigate compares this id with a page's answer, so such a
// page cannot be the target of a jump.
UINT CPropertyPage::GetTemplateId() const {
  return IS_INTRESOURCE(m_lpszTemplateName) ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_lpszTemplateName)) : 0;
}

// An override that returns FALSE makes ShowPage refuse this page or pass over it, depending on how
// it was asked.
BOOL CPropertyPage::OnSetActive() {
  // The first activation follows OnInitDialog, which already filled the controls.
  if (m_bFirstSetActive) m_bFirstSetActive = FALSE;
  else UpdateData(FALSE);
  return TRUE;
}

// Moves the controls' contents into the members; FALSE, when validation fails, keeps the user on
// this page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
void CPropertyPage::OnOK() { m_bModified = FALSE; }
void CPropertyPage::OnCancel() {}

void CPropertyPage::SetModified(BOOL changed) {
  m_bModified = changed;
  // Without a sheet window only the flag is kept. The button itself is missing in wizards and
  // under PSH_NOAPPLYNOW, hence the second test.
  if (m_pSheet && m_pSheet->GetSafeHwnd()) {
    if (CWnd* apply = m_pSheet->GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(changed);
  }
}

void CPropertyPage::CancelToClose() {
  if (!m_pSheet || !m_pSheet->GetSafeHwnd()) return;
  m_pSheet->SetDlgItemText(IDOK, "Close");
  if (CWnd* cancel = m_pSheet->GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
}

// ---- sheet ----

CPropertySheet::CPropertySheet() { m_psh.dwSize = sizeof m_psh; }

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : m_pParentWnd(parent) {
  m_psh.dwSize = sizeof m_psh;
  m_strCaption.LoadString(captionId);
  m_nStart = static_cast<int>(selectPage);
}

CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : m_strCaption(caption ? caption : ""), m_pParentWnd(parent) {
  m_psh.dwSize = sizeof m_psh;
  m_nStart = static_cast<int>(selectPage);
}

CPropertySheet::~CPropertySheet() {
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
}

// The sheet keeps the pointer without owning the page, so the page must outlive its use here.
// Before the window exists no tab is added, since LayOut makes one for each page in the list.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page) return;
  page->m_pSheet = this;
  m_pages.push_back(page);
  if (m_hWnd && !IsWizard()) m_tab.InsertItem(GetPageCount() - 1, page->m_strCaption);
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(index)];
  if (page->GetSafeHwnd()) page->DestroyWindow();
  m_pages.erase(m_pages.begin() + index);
  if (m_hWnd && !IsWizard()) m_tab.DeleteItem(index);
  // Indexes above the removed page move down by one: with page 3 active, removing page 1 makes it
  // 2. If the active page itself goes, m_nActive is cleared first so that ShowPage finds no old
  // page to hide, and the page now at that place, or the last one, is shown.
  if (m_nActive == index) {
    m_nActive = -1;
    if (m_hWnd && !m_pages.empty()) ShowPage(std::min(index, GetPageCount() - 1), +1);
  } else if (m_nActive > index) {
    --m_nActive;
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

// The -1 for an unknown page is turned away by the range check in RemovePage(int).
int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CTabCtrl* CPropertySheet::GetTabControl() const {
  return const_cast<CTabCtrl*>(m_tab.GetSafeHwnd() ? &m_tab : nullptr);
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  // Before the window exists the index is only remembered; HandleInitDialog uses it as the
  // starting page.
  if (!m_hWnd) {
    m_nStart = index;
    return TRUE;
  }
  if (index == m_nActive) return TRUE;
  CPropertyPage* old = GetActivePage();
  if (old && !old->OnKillActive()) return FALSE;
  return ShowPage(index, 0);
}

void CPropertySheet::SetTitle(LPCSTR title, UINT style) {
  m_strCaption = title ? title : "";
  // The style can turn the "Properties for" prefix on but not off: a later call without the flag
  // leaves it set.
  if (style & PSH_PROPTITLE) m_psh.dwFlags |= PSH_PROPTITLE;
  if (m_hWnd) {
    CString text = (m_psh.dwFlags & PSH_PROPTITLE) ? CString("Properties for ") + m_strCaption : m_strCaption;
    SetWindowText(text);
  }
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  if (!m_hWnd) return;
  CWnd* back = GetDlgItem(ID_WIZBACK);
  CWnd* next = GetDlgItem(ID_WIZNEXT);
  CWnd* finish = GetDlgItem(ID_WIZFINISH);
  if (!back || !next || !finish) return;
  back->EnableWindow((flags & PSWIZB_BACK) != 0);
  // Next and Finish share a place unless the sheet shows both (its own choice, or the caller's).
  const bool both = (m_psh.dwFlags & PSH_WIZARDHASFINISH) || (next->IsWindowVisible() && finish->IsWindowVisible());
  // A disabled Finish counts as finishing too. Where the buttons share a place, PSWIZB_BACK with
  // PSWIZB_DISABLEDFINISH therefore hides Next and shows Finish greyed.
  const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  if (both) {
    next->EnableWindow((flags & PSWIZB_NEXT) != 0);
    finish->EnableWindow(!(flags & PSWIZB_DISABLEDFINISH));
  } else {
    next->ShowWindow(finishing ? SW_HIDE : SW_SHOW);
    finish->ShowWindow(finishing ? SW_SHOW : SW_HIDE);
    next->EnableWindow((flags & PSWIZB_NEXT) != 0);
    finish->EnableWindow((flags & PSWIZB_FINISH) != 0);
  }
  // The default button follows what the user can press to go on: Finish when it has taken Next's
  // place or Next is disabled, otherwise Next. OnOKButton reads this id when Enter is pressed.
  const UINT def = (finishing && !both) || !(flags & PSWIZB_NEXT) ? ID_WIZFINISH : ID_WIZNEXT;
  ::SendMessage(m_hWnd, DM_SETDEFID, def, 0);
}

// Leaves Finish as the only way forward, with Back and Next hidden, for a last page whose work
// cannot be undone by going back.
void CPropertySheet::SetFinishText(LPCSTR text) {
  if (!m_hWnd) return;
  SetDlgItemText(ID_WIZFINISH, text);
  if (CWnd* finish = GetDlgItem(ID_WIZFINISH)) finish->ShowWindow(SW_SHOW);
  if (CWnd* next = GetDlgItem(ID_WIZNEXT)) next->ShowWindow(SW_HIDE);
  if (CWnd* back = GetDlgItem(ID_WIZBACK)) back->ShowWindow(SW_HIDE);
}

BOOL CPropertySheet::PressButton(int button) {
  // The order must match the PSBTN_ constants, which index this table from Back at 0 to Help at 6.
  static const UINT ids[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
  if (!m_hWnd || button < 0 || button > PSBTN_HELP) return FALSE;
  // Posting rather than sending lets the calling page handler return before the button's command
  // runs.
  return PostMessage(WM_COMMAND, MAKEWPARAM(ids[button], BN_CLICKED), 0);
}

void CPropertySheet::EndDialog(int result) {
  if (!m_hWnd) return;
  // ::EndDialog only ends a modal loop, so a modeless sheet has to be destroyed instead, and its
  // result is dropped.
  if (m_bModeless) DestroyWindow();
  else ::EndDialog(m_hWnd, result);
}

// The page area in dialog units: the largest page, with room for the buttons below it.
const void* CPropertySheet::BuildTemplate() {
  // These are the least page sizes; a page whose template cannot be found or measured does not
  // enlarge them.
  m_pageUnits = SIZE{IsWizard() ? 212 : 188, 120};
  for (CPropertyPage* page : m_pages) {
    HINSTANCE module = AfxFindResourceHandle(page->m_lpszTemplateName, RT_DIALOG);
    const void* tmpl = page->m_lpDialogTemplate;
    if (!tmpl && page->m_lpszTemplateName) {
      HRSRC res = ::FindResource(module, page->m_lpszTemplateName, RT_DIALOG);
      tmpl = res ? ::LockResource(::LoadResource(module, res)) : nullptr;
    }
    SIZE units{};
    if (tomelo::gui::DialogTemplateSize(tmpl, &units)) {
      m_pageUnits.cx = std::max(m_pageUnits.cx, units.cx);
      m_pageUnits.cy = std::max(m_pageUnits.cy, units.cy);
    }
  }
  const bool wizard = IsWizard();
  // A tabbed sheet adds 7 units on each side, and 7 above plus 21 for the tab strip, the same
  // figures LayOut uses. A page of 188 by 120 gives a width of 202, a page bottom of 148, buttons
  // at 154 and a height of 175, which leaves 7 units under the 14-unit buttons.
  const int width = static_cast<int>(m_pageUnits.cx) + (wizard ? 0 : 14);
  const int pageBottom = static_cast<int>(m_pageUnits.cy) + (wizard ? 0 : 28);
  const int buttonsTop = pageBottom + (wizard ? 10 : 6);
  const int height = buttonsTop + 21;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN |
                      ((m_psh.dwFlags & PSH_MODELESS) || m_bModeless ? 0 : 0);
  CString title = (m_psh.dwFlags & PSH_PROPTITLE) ? CString("Properties for ") + m_strCaption : m_strCaption;
  if (m_psh.pszCaption && m_strCaption.IsEmpty()) title = m_psh.pszCaption;
  // The builder is a member because the pointer returned below belongs to it and must stay valid
  // until the dialog has been created.
  m_builder = std::make_unique<tomelo::gui::DialogTemplateBuilder>(style, WS_EX_CONTROLPARENT, RECT{0, 0, width, height},
                                                                   static_cast<LPCSTR>(title));
  const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  int right = width - 7;
  // Places buttons from right to left, each 50 units wide with a gap of 4. At width 202 without
  // Help, Apply spans 145 to 195, Cancel 91 to 141 and OK 37 to 87, so the call order is the
  // reverse of what the user reads.
  auto place = [&](const char* text, WORD id, DWORD extra, bool visible = true) {
    m_builder->add("Button", text, id, (visible ? button : button & ~WS_VISIBLE) | extra,
                   RECT{right - 50, buttonsTop, right, buttonsTop + 14});
    right -= 54;
  };
  const bool help = (m_psh.dwFlags & PSH_HASHELP) != 0;
  if (wizard) {
    m_builder->add("Static", "", 0xFFFF, WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, RECT{0, pageBottom + 4, width, pageBottom + 6});
    if (help) place("Help", IDHELP, 0);
    place("Cancel", IDCANCEL, 0);
    const bool both = (m_psh.dwFlags & PSH_WIZARDHASFINISH) != 0;
    if (both) {
      place("Finish", ID_WIZFINISH, 0);
    } else {
      // Added without place() so that right does not move: Next gets the same rectangle, and
      // SetWizardButtons decides which of the two is seen.
      m_builder->add("Button", "Finish", ID_WIZFINISH, button & ~WS_VISIBLE, RECT{right - 50, buttonsTop, right, buttonsTop + 14});
    }
    m_builder->add("Button", "&Next >", ID_WIZNEXT, button | BS_DEFPUSHBUTTON, RECT{right - 50, buttonsTop, right, buttonsTop + 14});
    m_builder->add("Button", "< &Back", ID_WIZBACK, button, RECT{right - 100, buttonsTop, right - 50, buttonsTop + 14});
  } else {
    if (help) place("Help", IDHELP, 0);
    if (!(m_psh.dwFlags & PSH_NOAPPLYNOW)) place("&Apply", ID_APPLY_NOW, WS_DISABLED);
    place("Cancel", IDCANCEL, 0);
    place("OK", IDOK, BS_DEFPUSHBUTTON);
  }
  return m_builder->data();
}

// Gives the page area in the sheet's client pixels. With tabs it is what the tab control leaves
// inside its frame and strip, so LayOut must have run; a wizard maps the template units from its
// top left corner.
RECT CPropertySheet::PageRect() const {
  if (!IsWizard() && m_tab.GetSafeHwnd()) {
    CRect r;
    m_tab.GetWindowRect(&r);
    ScreenToClient(&r);
    const_cast<CTabCtrl&>(m_tab).AdjustRect(FALSE, &r);
    return r;
  }
  RECT r{0, 0, m_pageUnits.cx, m_pageUnits.cy};
  ::MapDialogRect(m_hWnd, &r);
  return r;
}

void CPropertySheet::LayOut() {
  if (IsWizard()) return;
  RECT r{7, 7, 7 + m_pageUnits.cx, 7 + m_pageUnits.cy + 21};
  ::MapDialogRect(m_hWnd, &r);
  m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, r, this, AFX_IDC_TAB_CONTROL);
  m_tab.SetFont(GetFont());
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = m_pages[static_cast<size_t>(i)];
    CString caption = page->m_strCaption;
    // Tabs are numbered from one for the user: the page at index 1 without a caption becomes "Page
    // 2".
    if (caption.IsEmpty()) caption.Format("Page %d", i + 1);
    m_tab.InsertItem(i, caption);
  }
}

// Returns a changed copy of a dialog resource, which itself must not be written to, so that a
// template drawn as a popup can serve as a child. An empty vector means that it was not found or
// is too short.
std::vector<BYTE> tomelo::mfc::childTemplate(LPCSTR name, DWORD keepStyle, HINSTANCE* moduleOut) {
  std::vector<BYTE> copy;
  HINSTANCE module = AfxFindResourceHandle(name, RT_DIALOG);
  if (moduleOut) *moduleOut = module;
  HRSRC res = name ? ::FindResource(module, name, RT_DIALOG) : nullptr;
  const void* data = res ? ::LockResource(::LoadResource(module, res)) : nullptr;
  const DWORD size = res ? ::SizeofResource(module, res) : 0;
  // A plain template header takes 18 bytes; the size check also covers the style field of the
  // extended form, which ends at byte 16.
  if (!data || size < 18) return copy;
  copy.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  WORD version = 0, signature = 0;
  memcpy(&version, copy.data(), 2);
  memcpy(&signature, copy.data() + 2, 2);
  // The extended form puts version, signature, help id and extended style before the style,
  // 2+2+4+4 = 12 bytes; the plain form begins with it.
  const size_t at = (version == 1 && signature == 0xFFFF) ? 12 : 0;
  DWORD style = 0;
  memcpy(&style, copy.data() + at, 4);
  // Frame and popup styles would conflict with being a child, and without WS_VISIBLE the page
  // stays hidden until it is shown on purpose. keepStyle is added afterwards, so a caller can
  // bring back a bit removed here.
  style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE | WS_DISABLED);
  style |= WS_CHILD | DS_CONTROL | keepStyle;
  memcpy(copy.data() + at, &style, 4);
  return copy;
}

// Shows the page at index, or with direction +1 or -1 the first one from there that can be created
// and accepts activation. It does not ask the old page whether it may be left; callers do that
// first. On FALSE the earlier page remains active.
BOOL CPropertySheet::ShowPage(int index, int direction) {
  // With direction 0 the index never advances, so each failure inside the loop has to return
  // rather than continue.
  for (int i = index; i >= 0 && i < GetPageCount(); i += direction) {
    CPropertyPage* page = m_pages[static_cast<size_t>(i)];
    if (!page->GetSafeHwnd()) {
      // Declared outside the inner block because tmpl may point into it until CreateIndirect is
      // done.
      std::vector<BYTE> copy;
      const void* tmpl = page->m_lpDialogTemplate;
      if (!tmpl) {
        copy = tomelo::mfc::childTemplate(page->m_lpszTemplateName, 0, nullptr);
        tmpl = copy.empty() ? nullptr : copy.data();
      }
      // A page that cannot be made is skipped in the direction asked; asked for itself, it is refused.
      if (!tmpl || !page->CreateIndirect(tmpl, this)) {
        if (direction == 0) return FALSE;
        continue;
      }
      const RECT r = PageRect();
      page->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CPropertyPage* old = GetActivePage();
    const int oldIndex = m_nActive;
    // Set before OnSetActive so that the page already counts as the active one while its handler
    // runs; a refusal puts the old index back.
    m_nActive = i;
    if (!page->OnSetActive()) {
      m_nActive = oldIndex;
      if (direction == 0) return FALSE;
      continue;
    }
    if (old && old != page) old->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    if (!IsWizard() && m_tab.GetSafeHwnd()) m_tab.SetCurSel(i);
    FocusActivePage();
    return TRUE;
  }
  return FALSE;
}

// The keyboard goes to the active page's first control; a wizard's page without one leaves it on the sheet's
// default button (Next or Finish), so that Enter goes on as the user expects.
// The windows' own styles are read, not whether they are seen: the sheet is still hidden when it starts.
void CPropertySheet::FocusActivePage() {
  CPropertyPage* page = GetActivePage();
  if (!page || !page->GetSafeHwnd()) return;
  // Passes a window that is visible by its own style, not disabled, and has the extra bits asked
  // for. Page controls must be tab stops; the default button below need not be.
  const auto takesKeys = [](HWND hwnd, LONG more) {
    const LONG style = ::GetWindowLong(hwnd, GWL_STYLE);
    return (style & (WS_VISIBLE | WS_DISABLED | more)) == (WS_VISIBLE | more);
  };
  for (HWND c = ::GetWindow(page->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (takesKeys(c, WS_TABSTOP)) {
      ::SendMessage(page->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
      return;
    }
  if (!IsWizard()) return;
  const LRESULT def = ::SendMessage(m_hWnd, DM_GETDEFID, 0, 0);
  // The dialog's answer carries DC_HASDEFID in its high word only if it has a default button;
  // otherwise Next is tried.
  HWND button = HIWORD(def) == DC_HASDEFID ? ::GetDlgItem(m_hWnd, LOWORD(def)) : nullptr;
  if (!button) button = ::GetDlgItem(m_hWnd, ID_WIZNEXT);
  if (button && takesKeys(button, 0)) ::SetFocus(button);
}

void CPropertySheet::Navigate(int direction) {
  CPropertyPage* page = GetActivePage();
  if (!page) return;
  // The page's answer picks the target: 0 means the neighbour, -1 means stay, and another value is
  // the template id of the page to go to.
  const LRESULT answer = direction > 0 ? page->OnWizardNext() : page->OnWizardBack();
  if (answer == -1) return;
  int target = m_nActive + direction;
  if (answer != 0) {
    target = -1;
    // The search runs through the whole list, so if pages share a template id the last one is
    // taken.
    for (int i = 0; i < GetPageCount(); ++i)
      if (m_pages[static_cast<size_t>(i)]->GetTemplateId() == static_cast<UINT>(answer)) target = i;
    if (target < 0) return;  // no page with that id: the wizard stays where it is
  }
  if (target < 0 || target >= GetPageCount()) return;
  // Asked only once a target is known, so the page is not told to close for a move that cannot
  // happen. Back validates as well as Next.
  if (!page->OnKillActive()) return;
  // After a jump the direction still matters: it tells ShowPage which way to look if the target
  // cannot be shown.
  ShowPage(target, direction);
}

void CPropertySheet::OnFinishButton() {
  CPropertyPage* page = GetActivePage();
  // This answer is the page's one chance to hold the wizard open; no OnKillActive or OnApply is
  // called from here.
  if (page && !page->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

void CPropertySheet::OnOKButton() {
  if (IsWizard()) {
    // Enter in a wizard presses its default button.
    const UINT def = LOWORD(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0));
    CWnd* button = GetDlgItem(def == ID_WIZFINISH ? ID_WIZFINISH : ID_WIZNEXT);
    // A hidden or disabled button means that Enter does nothing, just as a click could not reach
    // it.
    if (button && button->IsWindowVisible() && button->IsWindowEnabled())
      SendMessage(WM_COMMAND, MAKEWPARAM(button->GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    return;
  }
  CPropertyPage* active = GetActivePage();
  // The active page's controls are read before any page applies. Pages never shown have no window
  // and are left out; when one refuses, the sheet stays open, but pages before it in the list have
  // already applied.
  if (active && !active->OnKillActive()) return;
  for (CPropertyPage* page : m_pages)
    if (page->GetSafeHwnd() && !page->OnApply()) return;
  EndDialog(IDOK);
}

void CPropertySheet::OnApplyButton() {
  CPropertyPage* active = GetActivePage();
  if (active && !active->OnKillActive()) return;
  for (CPropertyPage* page : m_pages)
    if (page->GetSafeHwnd()) page->OnApply();
  // Apply stays grey until a page reports a new change through SetModified.
  if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(FALSE);
}

void CPropertySheet::OnCancelButton() {
  CPropertyPage* active = GetActivePage();
  // Only the active page can object to cancelling; after that each page that was created is told
  // to reset.
  if (active && !active->OnQueryCancel()) return;
  for (CPropertyPage* page : m_pages)
    if (page->GetSafeHwnd()) {
      page->OnReset();
      page->OnCancel();
    }
  EndDialog(IDCANCEL);
}

void CPropertySheet::OnClose() { OnCancelButton(); }

void CPropertySheet::OnHelpButton() {
  // Help is passed on as a command to the active page, which knows its own topic.
  if (CPropertyPage* page = GetActivePage()) page->SendMessage(WM_COMMAND, IDHELP);
}

void CPropertySheet::OnTabChanging(NMHDR*, LRESULT* result) {
  CPropertyPage* page = GetActivePage();
  *result = page && !page->OnKillActive();  // a page that does not validate keeps its tab
}

void CPropertySheet::OnTabChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // The tab control has already moved and OnTabChanging has validated the old page, so only
  // showing is left. If the new page refuses, the selection goes back to the page still on view.
  const int index = m_tab.GetCurSel();
  if (!ShowPage(index, 0) && m_nActive >= 0) m_tab.SetCurSel(m_nActive);
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM) {
  Default();
  // The tabs must exist before the first page is shown, since PageRect measures them to place it.
  LayOut();
  // An index out of range is brought to the nearest page: 9 with three pages becomes 2. If no page
  // from there onward can be shown, the search starts again from the first.
  if (!ShowPage(std::clamp(m_nStart, 0, std::max(0, GetPageCount() - 1)), +1)) ShowPage(0, +1);
  if (IsWizard()) {
    const int n = GetPageCount();
    DWORD buttons = 0;
    if (m_nActive > 0) buttons |= PSWIZB_BACK;
    // With three pages the first gets Next alone, the second Back and Next, the third Back and
    // Finish.
    buttons |= m_nActive < n - 1 ? PSWIZB_NEXT : PSWIZB_FINISH;
    // A page that chose its buttons in OnSetActive keeps them; these apply to pages that did not.
    if (!GetDlgItem(ID_WIZBACK)->IsWindowEnabled() || !GetDlgItem(ID_WIZNEXT)->IsWindowEnabled()) buttons = 0;
    // BuildTemplate leaves Back and Next enabled, so one found disabled above is taken as a page's
    // own choice, and zero means leave the buttons alone.
    if (buttons) SetWizardButtons(buttons);
  }
  if (!IsWizard()) return OnInitDialog();
  // A wizard places the keyboard itself: the dialog's first tab stop would be one of its own buttons (Help).
  if (OnInitDialog()) FocusActivePage();
  // FALSE keeps the dialog manager from moving the focus. If an override of OnInitDialog returned
  // FALSE, it has placed the focus itself and that is left as it is.
  return FALSE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  // Only keyboard messages are offered to the dialog manager, which gives Tab, Enter, Escape and
  // the mnemonics their meaning in the sheet.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) return ::IsDialogMessage(m_hWnd, msg);
  return FALSE;
}

INT_PTR CPropertySheet::DoModal() {
  if (m_pages.empty()) return -1;
  const void* tmpl = BuildTemplate();
  HWND owner = nullptr;
  CWnd::GetSafeOwner(m_pParentWnd, &owner);
  // Set before the dialog starts, because EndDialog chooses by this flag how to close it.
  m_bModeless = FALSE;
  m_nActive = -1;
  HookCreate(this);
  const INT_PTR result = ::DialogBoxIndirectParam(AfxGetResourceHandle(), tmpl, owner, nullptr, 0);
  UnhookCreate(this);
  // The windows are gone when the modal call returns, but the objects still hold their handles.
  // Detaching clears them, so that another DoModal creates the pages and tabs afresh.
  for (CPropertyPage* page : m_pages)
    if (page->m_hWnd) page->Detach();
  if (m_tab.m_hWnd) m_tab.Detach();
  if (m_hWnd) Detach();
  m_nActive = -1;
  return result;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
  if (m_pages.empty()) return FALSE;
  // Set before creation, so that a page closing the sheet during its first activation already
  // takes the modeless way out.
  m_bModeless = TRUE;
  m_pParentWnd = parent;
  const void* tmpl = BuildTemplate();
  HookCreate(this);
  HWND hwnd = ::CreateDialogIndirectParam(AfxGetResourceHandle(), tmpl, parent ? parent->GetSafeHwnd() : nullptr, nullptr, 0);
  UnhookCreate(this);
  if (!hwnd) return FALSE;
  // A style of -1 keeps the one from BuildTemplate; any other value replaces it entirely. The
  // sheet object must outlive this call, as the window goes on using it.
  if (style != static_cast<DWORD>(-1)) ::SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(style));
  if (exStyle) ::SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
  ShowWindow(SW_SHOW);
  return TRUE;
}
