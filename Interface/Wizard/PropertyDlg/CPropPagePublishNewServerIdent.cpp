// The new site's identification: the password typed twice, then the site created on a worker thread while the
// sheet's buttons, its system menu and the page's edits are frozen and the user-interface thread keeps dispatching.
#include "Interface/Wizard/PropertyDlg/CPropPagePublishNewServerIdent.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "Interface/Main/ISimplePublisher.h"
#include "Interface/Wizard/CPropSheetTavu.h"
#include "Interface/Wizard/PropertyDlg/TNewSiteRequest.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TWebPublisherHelpers.h"
#include "Platform/Com/AtlBase.h"
#include "Platform/Com/ComApi.h"
#include "Platform/Com/ComText.h"

// Creates the new site from what the sheet has gathered. StoreData puts copies of the fields and a
// counted publisher reference into a TNewSiteRequest, starts CreateSite on a worker thread and
// dispatches messages in waitFor until m_bDone is set. The worker leaves its result in the
// request, which is read and deleted only after the join. OnWizardNext then makes the created site
// the chosen one and clears the sheet's new site fields.
IMPLEMENT_DYNAMIC(CPropPagePublishNewServerIdent, CPropPageIndirect)

namespace {
using Page = CPropPagePublishNewServerIdent;
constexpr DWORD help(UINT control) { return CPropPageIndirect::HelpId(Page::IDD, control); }
DWORD gIdentHelpIds[] = {CPropPageIndirect::IDC_PICTURE, CPropPageIndirect::HELP_ID_PICTURE,
                         Page::IDC_USER,                 help(Page::IDC_USER),
                         Page::IDC_PASSWORD,             help(Page::IDC_PASSWORD),
                         Page::IDC_CONFIRM,              help(Page::IDC_CONFIRM),
                         0,                              0};

// Overwrites the characters with zeros before the length drops to 0, so the string ends up empty.
// Copies held by other strings are not touched.
void wipe(CString& secret) {
  if (secret.IsEmpty()) return;
  LPSTR bytes = secret.GetBuffer(secret.GetLength());
  std::fill(bytes, bytes + secret.GetLength(), '\0');
  secret.ReleaseBuffer(0);
}

CString textOf(const CComBSTR& text) { return CString(text.ToUtf8().c_str()); }

// The text that explains the publisher's last failure: the program's own for its own codes, else the publisher's.
CString failureText(ISimplePublisher* publisher) {
  CString text;
  LONG own = 0, code = 0;
  publisher->get_IsTomeloCode(&own);
  publisher->get_LastErrorCode(&code);
  UINT stringId = 0;
  if (own && TWebPublisherHelpers::getStringResIdFromTomeloErrorCode(static_cast<DWORD>(code), stringId) == S_OK) {
    text.LoadString(stringId);
  } else {
    CComBSTR said;
    if (SUCCEEDED(publisher->get_LastErrorString(&said)) && said) text = textOf(said);
  }
  // Reached with no text when neither source gave one; the message then still has something to
  // show.
  if (text.IsEmpty()) text.LoadString(CPropPagePublishNewServerIdent::IDS_NO_REASON);
  return text;
}
}  // namespace

// Balances the AddRef made in StoreData and clears the request's own copy of the password.
TNewSiteRequest::~TNewSiteRequest() {
  wipe(m_strNewSitePassword);
  if (m_pPublisher) m_pPublisher->Release();
}

CPropPagePublishNewServerIdent::CPropPagePublishNewServerIdent(CPropSheetTavu* sheet) : CPropPageIndirect(IDD, sheet) {
  m_pszHelpTopic = "help_proppage_publishnewserverident.htm";
  m_pHelpIds = gIdentHelpIds;
}

void CPropPagePublishNewServerIdent::showData() {
  SetDlgItemText(IDC_USER, m_pSheet->m_strNewSiteUser);
  SetDlgItemText(IDC_PASSWORD, m_pSheet->m_strNewSitePassword);
  // Left blank even when the password is filled in from the sheet, so a password must be confirmed
  // again on each visit.
  SetDlgItemText(IDC_CONFIRM, "");
}

BOOL CPropPagePublishNewServerIdent::OnInitDialog() {
  CPropPageIndirect::OnInitDialog();
  ApplyDefaults();
  showData();
  return TRUE;
}

BOOL CPropPagePublishNewServerIdent::OnSetActive() {
  if (!CPropPageIndirect::OnSetActive()) return FALSE;
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(FALSE);
  showData();
  return TRUE;
}

BOOL CPropPagePublishNewServerIdent::ValidateData() {
  CString password, confirm;
  GetDlgItemText(IDC_PASSWORD, password);
  GetDlgItemText(IDC_CONFIRM, confirm);
  // Compared before the wiping, which empties both strings and would make them match. Two empty
  // fields pass.
  const bool same = password == confirm;
  wipe(password);
  wipe(confirm);
  return same ? TRUE : RefuseField(IDM_CONFIRMATION, IDC_CONFIRM);
}

void CPropPagePublishNewServerIdent::freeze() {
  m_frozen.Freeze(m_pSheet);
  for (int i = 0; i < 3; ++i) {
    CWnd* edit = GetDlgItem(kEdits[i]);
    // Remembered so that thaw restores each edit's former state instead of enabling them all; a
    // missing edit counts as disabled.
    m_abEditEnabled[i] = edit && edit->IsWindowEnabled();
    if (edit) edit->EnableWindow(FALSE);
  }
}

void CPropPagePublishNewServerIdent::thaw() {
  for (int i = 0; i < 3; ++i)
    if (CWnd* edit = GetDlgItem(kEdits[i])) edit->EnableWindow(m_abEditEnabled[i]);
  m_frozen.Thaw();
}

void CPropPagePublishNewServerIdent::waitFor(const std::atomic<bool>& done) {
  CWinApp* app = AfxGetApp();
  while (!done.load()) {
    MSG msg;
    // Peeks instead of blocking in GetMessage, so the flag is tested again after each message.
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The worker posts to the page when it is done, which ends this wait.
      ::WaitMessage();
      continue;
    }
    // This loop has taken the quit message out of the queue, so it is posted again for the outer
    // loop. The worker may still be running; the join in StoreData waits for it.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (app && app->PreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

void CPropPagePublishNewServerIdent::CreateSite(TNewSiteRequest* request) {
  // COM is set up per thread, so the worker needs its own call.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  ISimplePublisher* publisher = request->m_pPublisher;
  // Stays in place without a publisher, which leads into the failure branch below.
  HRESULT created = E_POINTER;
  if (publisher)
    created = publisher->CreateFullSite(CComBSTR(static_cast<LPCSTR>(request->m_strNewSiteName)),
                                        CComBSTR(static_cast<LPCSTR>(request->m_strNewSiteUrl)),
                                        CComBSTR(static_cast<LPCSTR>(request->m_strNewSiteUser)),
                                        CComBSTR(static_cast<LPCSTR>(request->m_strNewSitePassword)));
  // Only S_OK counts as created; another success code such as S_FALSE is treated as a failure.
  if (created != S_OK) {
    CString text;
    if (publisher) text = failureText(publisher);
    else text.LoadString(IDS_NO_REASON);
    TErr::trace(TErr::D_LOG | TErr::D_BOX, TErr::G_FAT, IDM_CREATION_FAILED, __FILE__, __LINE__,
                static_cast<LPCSTR>(text));
    request->m_nResult = 0;
  } else {
    // Kept under the site's name, and only once the site has been created.
    if (!request->m_strNewSiteBrowsingUrl.IsEmpty())
      TWebPublisherProfileExtension(request->m_strNewSiteName).SetBrowsingBaseUrl(request->m_strNewSiteBrowsingUrl);
    request->m_nResult = 1;
  }
  if (com) CoUninitialize();
  HWND page = request->m_pPage ? request->m_pPage->GetSafeHwnd() : nullptr;
  request->m_pDone->store(true);
  // WM_NULL does nothing but wake WaitMessage. It follows the flag: posted earlier, it could be
  // consumed while the flag was still false, and the wait would go back to sleep.
  if (page) ::PostMessage(page, WM_NULL, 0, 0);
}

void CPropPagePublishNewServerIdent::StoreData() {
  GetDlgItemText(IDC_USER, m_pSheet->m_strNewSiteUser);
  GetDlgItemText(IDC_PASSWORD, m_pSheet->m_strNewSitePassword);
  freeze();
  auto* request = new TNewSiteRequest;
  request->m_pPage = this;
  request->m_pPublisher = m_pSheet->m_pPublisher;
  // The request releases this reference in its destructor. A null publisher is let through;
  // CreateSite reports it.
  if (request->m_pPublisher) request->m_pPublisher->AddRef();
  // Copies, so the worker does not read the sheet's strings while this thread goes on dispatching
  // messages.
  request->m_strNewSiteName = m_pSheet->m_strNewSiteName;
  request->m_strNewSiteUrl = m_pSheet->m_strNewSiteUrl;
  request->m_strNewSiteBrowsingUrl = m_pSheet->m_strNewSiteBrowsingUrl;
  request->m_strNewSiteUser = m_pSheet->m_strNewSiteUser;
  request->m_strNewSitePassword = m_pSheet->m_strNewSitePassword;
  // Cleared before the thread starts: after an earlier attempt it is still true, and waitFor would
  // return at once without dispatching.
  m_bDone.store(false);
  request->m_pDone = &m_bDone;
  try {
    // Throws std::system_error when no thread can be started; the handler then records a failed
    // creation.
    std::thread worker(&CPropPagePublishNewServerIdent::CreateSite, request);
    waitFor(m_bDone);
    // A quit may end the wait early: the request lives until the worker has let it go.
    worker.join();
  } catch (const std::system_error&) {
    TL_TRACE(TErr::D_LOG, TErr::G_FAT, TErr::NO_ID, "CPropPagePublishNewServerIdent::StoreData: no worker thread");
    request->m_nResult = 0;
  }
  // Read after the join, when the worker can no longer write it, and before the request is
  // deleted.
  m_bCreated = request->m_nResult == 1;
  delete request;
  thaw();
}

LRESULT CPropPagePublishNewServerIdent::OnWizardNext() {
  const LRESULT id = CPropPageIndirect::OnWizardNext();
  // The page is not left, so the fields stay for another try.
  if (id == -1) return id;
  if (CWnd* finish = m_pSheet->GetDlgItem(ID_WIZFINISH)) finish->EnableWindow(TRUE);
  m_pSheet->m_bNewSite = 0;
  // Copied before the new name is emptied below. A failed creation leaves no site chosen.
  if (m_bCreated) m_pSheet->m_strSiteName = m_pSheet->m_strNewSiteName;
  else m_pSheet->m_strSiteName.Empty();
  m_pSheet->m_strNewSiteName.Empty();
  m_pSheet->m_strNewSiteUrl.Empty();
  m_pSheet->m_strNewSiteBrowsingUrl.Empty();
  m_pSheet->m_strNewSiteUser.Empty();
  wipe(m_pSheet->m_strNewSitePassword);
  return id;
}
