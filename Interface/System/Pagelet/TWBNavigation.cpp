// Navigation filtering of the web-browser pagelet: every document kept in the internal form of the page's version, links followed from a page turned into pages of the book, the offline question, progress, status and title.
#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TContextModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Dom/TLDom.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Interface/System/Pagelet/TNewHtmlWindow.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Net/Protocol/NetLib.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/MfcWin/AfxDialog.h"

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

namespace {

// Decides for each navigation whether the browser carries it out, whether it is posted again in
// another form, or whether it becomes a page of the book. OnBeforeNavigate2 first sends plain
// addresses back in their internal form, then asks filterNavigation, which also handles the
// offline case. A result of 1 leads to navigateInBook, which looks for an existing page before
// adding one. The first browser seen is kept in m_topBrowser, and m_ownNavigation keeps its
// navigation out of the book.
constexpr DWORD kBrowserCanonical = 0x32000000;  // no encoding, decoding, browser mode
constexpr UINT kOfflineDialog = 170;
constexpr unsigned kNewWindowLimit = 3;
constexpr const char kOfflinePage[] = "pelinor:internal://language/10022";

// The content's stored body of the request that made it.
bool samePostData(TContentModel* content, const CString& post) {
  TModelPtr<TPropertyObjectModel> network;
  network.Attach(content->getProperty("Network Properties"));
  CString stored;
  return network && network->getString("Post-Data", stored) && stored == post;
}

}  // namespace

namespace tomelo::pagelet {

// Gives the body as text and the array's dimension count in dims. The count lets callers tell a
// request without a body (0) from one whose body is empty.
CString postDataText(const VARIANT* post, UINT* dims) {
  *dims = 0;
  // The browser may wrap the body in a variant that refers to another variant; one such level is
  // taken off before the array test.
  if (post && post->vt == (VT_BYREF | VT_VARIANT)) post = post->pvarVal;
  if (!post || !(post->vt & VT_ARRAY)) return CString();
  SAFEARRAY* array = (post->vt & VT_BYREF) ? (post->pparray ? *post->pparray : nullptr) : post->parray;
  if (!array) return CString();
  *dims = SafeArrayGetDim(array);
  if (*dims == 0) return CString();
  void* data = nullptr;
  // dims is already set here, so a body that cannot be read comes back as empty text with a
  // nonzero count.
  if (FAILED(SafeArrayAccessData(array, &data)) || !data) return CString();
  // The array has no terminating zero, so the length comes from its first dimension: 7 elements
  // holding a=1&b=2 give 7 characters.
  CString text(static_cast<const char*>(data), int(array->rgsabound[0].cElements));
  SafeArrayUnaccessData(array);
  return text;
}

// Stores the body under the name samePostData reads, so that a later request to the same address
// can be compared with it. The property object is made on first use.
void keepPostData(TPageModel* page, const CString& post, const CString& headers) {
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return;
  TModelPtr<TPropertyObjectModel> network;
  network.Attach(content->getProperty("Network Properties"));
  if (!network && TMetaManager::createModelInstance(T_PROPERTY_OBJECT_MODEL_NAME, &network, true) && network)
    content->putProperty("Network Properties", network);
  if (!network) return;
  network->putString("Post-Data", post);
  network->putString("Headers", headers);
}

}  // namespace tomelo::pagelet

bool isPlainScheme(const CString& scheme) {
  for (const char* listed : {"res", "about", "mk", "its", "mailto", "internal"})
    if (scheme == listed) return false;
  // The substring test catches the script schemes together: "javascript" has it at index 4,
  // "vbscript" at 2. An empty scheme passes as plain.
  return scheme.Find("script") < 0;
}

void TBaseWebBrowserPageletCtrl::OnProgressChange(long progress, long maximum) {
  if (progress == 0) CreateLoadTab();
  ReportProgress(progress, maximum);
}

void TBaseWebBrowserPageletCtrl::OnStatusTextChange(LPCSTR text) {
  SetStatus(tomelo::com::toUtf16(text ? text : "").c_str());
}

// At most three new windows between two loads, each hidden until its listener decides.
void TBaseWebBrowserPageletCtrl::OnNewWindow2(IDispatch** browser, VARIANT_BOOL* cancel) {
  if (m_newWindowCount < kNewWindowLimit && browser) {
    auto* window = new TNewHtmlWindow(m_pageModel, m_bookNavigation);
    // A window whose control failed has deleted itself.
    if (window->Create(this, WS_CHILD) && window->getBrowser()) {
      // Counted only once the window and its browser exist, so a failed attempt does not use up
      // the limit. The caller receives the browser with a reference of its own.
      ++m_newWindowCount;
      *browser = window->getBrowser();
      (*browser)->AddRef();
      if (cancel) *cancel = VARIANT_FALSE;
      return;
    }
  }
  if (cancel) *cancel = VARIANT_TRUE;
}

void TBaseWebBrowserPageletCtrl::OnTitleChange(LPCSTR title) {
  // A title given by the user is never overwritten by the document's.
  if (!m_pageModel || hasUserTitle(m_pageModel)) return;
  CString t = title ? title : "";
  const int colon = t.Find(':');
  // Only text with a colon after its first character is tried as an address. If getScheme(true)
  // then yields a scheme, the text is emptied and the page keeps the title it had.
  if (colon > 0) {
    TUrl u(t);
    if (u.getScheme(true).IsEmpty()) {
      t = u.simpleUrlString(true);
      // A single space, because an empty title would be skipped below and the former one would
      // stay.
      if (t.Find("internal:") == 0) t = " ";
    } else {
      t.Empty();
    }
  }
  if (!t.IsEmpty()) m_pageModel->setTitle(t);
}

void TBaseWebBrowserPageletCtrl::OnBeforeNavigate2(IDispatch* dispatch, VARIANT* url, VARIANT* flags,
                                                   VARIANT* targetFrame, VARIANT* postData, VARIANT* headers,
                                                   VARIANT_BOOL* cancel) {
  // Counted before any exit, so navigations cancelled further down are included.
  ++m_pendingNavigations;
  CComQIPtr<IWebBrowser2> browser(dispatch);
  const CString text = textOf(url);
  TUrl u(text);
  u.canonicalize(kBrowserCanonical);
  const bool plain = isPlainScheme(u.getScheme(false));

  // An address without extended info is cancelled and posted again with the id of the current
  // document, or 0 if that has none. The posted form carries the info, so it passes this test when
  // it comes back through the event.
  if (plain && !u.getExtendedInfo()) {
    LONG id = 0;
    TUrl current(m_currentUrl);
    if (auto* info = dynamic_cast<TPelinorUrlInfo*>(current.getExtendedInfo())) id = info->getId();
    TPelinorUrl internal(text, DWORD(id));
    postNavigation(browser, internal.extendedUrlString(true));
    if (cancel) *cancel = VARIANT_TRUE;
    return;
  }

  // The first browser to get this far is the top one; later events from frames are told apart by
  // comparing with it. Setting m_ownNavigation makes filterNavigation return 0, so this first
  // document loads in the browser instead of becoming a new page.
  if (!m_topBrowser) {
    m_topBrowser = dispatch;
    m_ownNavigation = 1;
    if (!m_internetStatus)
      m_internetStatus.CoCreateInstance(CLSID_TInternetStatus, nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
  }

  VARIANT flagsValue;
  VariantInit(&flagsValue);
  long flagBits = 0;
  // Flags that are missing or cannot be converted count as 0.
  if (flags && SUCCEEDED(VariantChangeType(&flagsValue, flags, 0, VT_I4))) flagBits = flagsValue.lVal;
  const CString target = textOf(targetFrame), headerText = textOf(headers);
  const int r = filterNavigation(browser, text, flagBits, target, postData, headerText, cancel);

  if (r == 1) {
    const CString extra = u.getExtra();
    // Cuts the anchor only where the extra part begins with it: "page#two" with extra "#two" gives
    // 8 - 4 = 4 characters, "page". An extra such as "?q#two" has its # at index 2, so the whole
    // text is compared.
    auto anchorless = [](const CString& whole, const CString& extraPart) {
      return extraPart.Find('#') == 0 ? whole.Left(whole.GetLength() - extraPart.GetLength()) : whole;
    };
    TUrl shown(m_currentUrl);
    // A jump within the shown document: returning without cancelling leaves the scrolling to the
    // browser.
    if (anchorless(text, extra) == anchorless(m_currentUrl, shown.getExtra())) return;
    navigateInBook(browser, text, flagBits, target, postData, headerText);
    if (cancel) *cancel = VARIANT_TRUE;
    return;
  }

  // Frames raise this event too, but only the top browser's navigation resets the loaded state.
  if (m_topBrowser.IsEqualObject(dispatch)) SetLoaded(0);
  OnBrowserNavigate(dispatch, url, flags, targetFrame, postData, headers, cancel);
  // A top-level browser names itself as its parent here: that is no parent either.
  if (browser) {
    CComPtr<IDispatch> parent;
    // Navigation inside a frame keeps the tree root; navigation without a parent drops it. Until a
    // root is set again, highlightSelection returns E_FAIL.
    if (FAILED(browser->get_Parent(&parent)) || !parent || parent.IsEqualObject(browser)) m_treeRoot.Release();
  }
}

// Returns 1 when the caller should open the address as a page of the book. 0 leaves it to the
// browser, unless cancel was set because the offline question was declined.
int TBaseWebBrowserPageletCtrl::filterNavigation(IWebBrowser2* browser, const CString& url, long, const CString&,
                                                 VARIANT*, const CString&, VARIANT_BOOL* cancel) {
  TUrl u(url);
  const bool plain = isPlainScheme(u.getScheme(false));
  if (m_internetStatus && (plain || hasNetworkFlag(m_pageModel, 1))) {
    LONG online = 0;
    m_internetStatus->IsOnline(&online, nullptr);
    if (!online) {
      DWORD access = 0;
      CheckDocumentLocalAccessibility(tomelo::com::toUtf16(static_cast<LPCSTR>(u.extendedUrlString(true))).c_str(),
                                      &access);
      INT_PTR choice = 0;
      // A document that can be reached locally leaves choice at 0, which is neither answer, so it
      // loads without a question.
      if (!(access & kDocAccessible)) {
        LONG asked = 0;
        m_internetStatus->IsOnline(&online, &asked);
        // Only the value 1 brings up the dialog; with any other the navigation is treated as
        // declined.
        if (asked == 1) {
          // The dialog pumps messages: the pagelet is held, and its window kept, until it returns.
          ExternalAddRef();
          ++m_pumping;
          {
            // The inner block switches the module state back before the reference is released,
            // which may be the last one.
            AFX_MANAGE_STATE(AfxGetAppModuleState());
            CDialog question(kOfflineDialog);
            choice = question.DoModal();
          }
          --m_pumping;
          ExternalRelease();
        } else {
          choice = IDCANCEL;
        }
      }
      // A dialog that could not be opened returns -1, which matches neither branch, and the
      // navigation goes on.
      if (choice == IDOK) {
        m_internetStatus->SetOnline(1, nullptr);
        TModelPtr<TContextModel> context;
        if (TMetaManager::createModelInstance(T_CONTEXT_MODEL_NAME, &context, false) && context)
          context->setOnline(true, false);
      } else if (choice == IDCANCEL) {
        if (m_bookNavigation == 0) postNavigation(browser, kOfflinePage);
        if (cancel) *cancel = VARIANT_TRUE;
        return 0;
      }
    }
  }
  return m_ownNavigation == 0 && plain ? 1 : 0;
}

// Looks the address up among the known contents and shows the page of the book that holds it. If
// there is no such content or no page for it, a new page is added through the controler.
void TBaseWebBrowserPageletCtrl::navigateInBook(IWebBrowser2*, CString url, long, const CString& target,
                                                VARIANT* postData, const CString& headers) {
  if (!m_pageModel) return;
  UINT dims = 0;
  const CString post = tomelo::pagelet::postDataText(postData, &dims);
  bool throughFrame = false;
  if (m_bookNavigation && !target.IsEmpty()) {
    CComPtr<IDomUtils> utils;
    if (SUCCEEDED(utils.CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER))) {
      CComBSTR resolved;
      // Only S_OK counts as a resolved frame; any other result leaves the address as it was and
      // the page without the frame behaviour.
      if (utils->ResolveFrameTargets(m_treeRoot, bstrOf(m_currentUrl), bstrOf(url), bstrOf(target), &resolved) ==
          S_OK) {
        url = textOf(resolved.m_str);
        throughFrame = true;
      }
    }
  }
  TModelPtr<TBookModel> book;
  book.Attach(m_pageModel->getBook());
  TModelPtr<TContentsBagModel> bag;
  TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
  TUrl u(url);
  TModelPtr<TContentModel> content;
  if (bag) content.Attach(bag->findContent(u.extendedUrlString(true)));
  // The same address with another body is another document. If "q=1" is stored and "q=2" is sent,
  // the found content is dropped and the address gets a new id, so the two answers do not share
  // one content.
  if (content && dims != 0 && !samePostData(content, post)) {
    content.Release();
    if (auto* info = dynamic_cast<TPelinorUrlInfo*>(u.getExtendedInfo())) info->newId();
    url = u.extendedUrlString(true);
  }
  TModelPtr<TPageModel> page;
  long side = 1;
  if (content) {
    if (book) page.Attach(book->getPageForContent(content));
    // Known content goes to side 0 while the lowest state bit is set, otherwise to side 1. A page
    // added below is put on side 1 in either case.
    side = (getState() & 1) ? 0 : 1;
  }
  CComPtr<IBookControler> controler;
  if (FAILED(controler.CoCreateInstance(CLSID_TBookControler, nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
    return;
  if (!page) {
    side = 1;
    CComVariant item(bstrOf(url));
    LONG_PTR added = 0;
    if (FAILED(controler->Add(item, -1, &added)) || !added) return;
    // Add hands the page back as an integer; Attach takes over its reference without adding one.
    page.Attach(reinterpret_cast<TPageModel*>(added));
    addPageBehaviour(page, throughFrame ? 0x41 : 0x1);
    if (dims != 0) tomelo::pagelet::keepPostData(page, post, headers);
  }
  CComVariant shown;
  // The controler takes the page as a 64-bit integer, which holds no reference; the local pointer
  // keeps the page alive during the call.
  shown.vt = VT_I8;
  shown.llVal = reinterpret_cast<LONG_PTR>(static_cast<TPageModel*>(page));
  controler->Execute(15, LONG(side), shown);
}
