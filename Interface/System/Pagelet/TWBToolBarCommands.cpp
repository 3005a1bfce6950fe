// The browser pagelet's tool-bar commands that act on the page: open its file, change its book's properties, refresh it from the network.
#include <sys/stat.h>

#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Interface/Main/COlePageDoc.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/System/Pagelet/TWebBrowserPageletCtrl.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"

using tomelo::pagelet::textOf;

namespace {
// Carries out the pagelet's commands on the current page and asks the user first where local
// changes or highlighters are involved. The open and refresh commands measure the page's URL
// against the cache through one helper, and a changed local file leads to a question. A cancelled
// question ends the command with E_FAIL before anything is opened or reloaded. Model pointers are
// taken over with Attach, and dialogs run under the application's module state so that their
// templates are found there.
constexpr UINT kChangedFileDialog = 172;
constexpr UINT kHighlighterDialog = 174;
constexpr UINT kChangedRefreshDialog = 175;
constexpr UINT kBehaviourRefreshDialog = 176;
constexpr int kNoContentWarning = 1186;
constexpr UINT kGetPageDocument = WM_USER + 483;
constexpr LONG kLocalFileChanged = 4;
constexpr LONG kAskBeforeRefresh = 0x40;

// The result of the check is ignored, so start is what comes back when the check writes nothing.
// The callers pass 2 and 5, both different from kLocalFileChanged (4), so a check that writes
// nothing raises no question.
LONG freshnessOf(const CString& url, LONG start) {
  LONG freshness = start;
  CacheCheckUrlFreshness(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str(), &freshness);
  return freshness;
}

bool hasHighlighter(TPageModel* page) {
  if (!page || page->getAnnotationCount() == 0) return false;
  TModelIterator* annotations = page->getAnnotations();
  bool found = false;
  while (!found && annotations && annotations->hasMoreElements()) {
    // Declared inside the loop so that each element's pointer is gone before the next one is
    // fetched.
    TModelPtr<TObjectModel> entry;
    entry.Attach(annotations->nextElement());
    found = entry && entry->isKindOf(T_HIGHLIGHTER_MODEL_NAME);
  }
  // The iterator belongs to the caller, also when the loop stops early at the first highlighter.
  delete annotations;
  return found;
}
}  // namespace

// Yes (6) and no (7) end the dialog with their ids, cancel with IDCANCEL.
class TThreeChoiceDialog : public CDialog {
 public:
  explicit TThreeChoiceDialog(UINT templateId) : CDialog(templateId) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam);
    // CDialog closes by itself only for IDOK and IDCANCEL; without this branch the yes and no
    // buttons would leave the dialog open.
    if (id == IDYES || id == IDNO) {
      EndDialog(int(id));
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }
};

HRESULT TWebBrowserPageletCtrl::openPageFile() {
  if (!m_browserWnd) return E_FAIL;
  IWebBrowser2* browser = m_browserWnd->getBrowser();
  CComBSTR location;
  if (!browser || FAILED(browser->get_LocationURL(&location)) || !location || SysStringLen(location) == 0) return E_FAIL;
  TUrl u(textOf(location));
  if (freshnessOf(u.extendedUrlString(true), 2) == kLocalFileChanged) {
    // Lasts until the end of this block, so the rest of the method runs under the caller's module
    // state again.
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    CDialog question(kChangedFileDialog);
    if (question.DoModal() != IDOK) return E_FAIL;
  }
  u.canonicalize(TUrl::kCanonicalFlags);
  const CString path = u.getFile();
  struct stat status;
  // Only a path that exists on disk goes on to the document; a URL without a file part ends here.
  if (path.IsEmpty() || ::stat(static_cast<LPCSTR>(path), &status) != 0) return E_FAIL;
  CWnd* main = AfxGetMainWnd();
  // SendMessage waits for the main window's answer, which is a document pointer carried in the
  // LRESULT; 0 means there is no document.
  auto* document = main ? reinterpret_cast<COlePageDoc*>(main->SendMessage(kGetPageDocument)) : nullptr;
  if (!document) return E_FAIL;
  if (document->LinkFromFile(path, nullptr)) document->GetPage(m_pageModel);
  return S_OK;
}

// The wizard's answer does not matter: the page is shown again with what the book now says.
HRESULT TWebBrowserPageletCtrl::editBookProperties() {
  if (!m_pageModel) return E_FAIL;
  TModelPtr<TBookModel> book;
  book.Attach(m_pageModel->getBook());
  if (!book || isSystemBook(book) || isModifyProtected(book)) return E_FAIL;
  {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TCreateBookWizard wizard;
    wizard.changeBookProperties(book);
  }
  // Fetched after the wizard has closed and set again on the same page, which makes the page show
  // itself anew.
  TModelPtr<TContentModel> content;
  content.Attach(m_pageModel->getContent());
  m_pageModel->setContent(content, true);
  return S_OK;
}

HRESULT TWebBrowserPageletCtrl::refreshFromNetwork() {
  if (!m_browserWnd) return E_FAIL;
  if (!isContentAvailable()) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    TErr::trace(TErr::D_BOX | TErr::D_LOG, TErr::G_WAR, kNoContentWarning,
                "Interface/System/Pagelet/WebBrowser/TWebBrowserPageletCtl", 1297, m_currentUrl);
    return E_FAIL;
  }
  CString url = m_currentUrl;
  UINT dialog = 0;
  // The behaviour flag wins and saves the cache check: a behaviour of 0x41 has bit 0x40 set, so
  // dialog 176 is shown whatever the freshness.
  if (getPageBehaviour(m_pageModel) & kAskBeforeRefresh) dialog = kBehaviourRefreshDialog;
  else if (freshnessOf(url, 5) == kLocalFileChanged) dialog = kChangedRefreshDialog;
  if (dialog) {
    int answer = IDCANCEL;
    {
      AFX_MANAGE_STATE(AfxGetAppModuleState());
      TThreeChoiceDialog question(dialog);
      answer = int(question.DoModal());
    }
    if (answer == IDNO) {
      TUrl u(url);
      // A URL without this extended info is navigated to unchanged.
      if (auto* info = dynamic_cast<TPelinorUrlInfo*>(u.getExtendedInfo())) info->newId();
      navigateInBook(nullptr, u.extendedUrlString(true), 0, CString(), nullptr, CString());
      // The page is being navigated to, not refreshed, so the caller gets E_FAIL here as well.
      return E_FAIL;
    }
    // Besides cancel this catches the -1 that DoModal returns when the dialog can't be created.
    if (answer != IDYES) return E_FAIL;
  }
  if (hasHighlighter(m_pageModel)) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    CDialog question(kHighlighterDialog);
    if (question.DoModal() == IDCANCEL) return E_FAIL;
  }
  // Loading still in progress is stopped before the reload starts.
  m_browserWnd->stop();
  Reload(3);
  return S_OK;
}
