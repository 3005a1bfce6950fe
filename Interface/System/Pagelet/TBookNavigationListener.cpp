// TBookNavigationListener: a navigation found among the book's pages or added as a new one, with its post data kept.
#include "Interface/System/Pagelet/TBookNavigationListener.h"

#include "Control/TLControl.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Os/Utils/TPelinorUrl.h"

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

TBookNavigationListener::TBookNavigationListener(TPageModel* page, long value) : m_page(page), m_value(value) {}

TBookNavigationListener::~TBookNavigationListener() = default;

// Remembers the browser of the first navigation and leaves m_firstBrowser alone after that,
// however many other windows report here. The navigation itself is neither cancelled nor
// redirected, since the cancel argument is not used.
void TBookNavigationListener::OnBeforeNavigate2(IDispatch* dispatch, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                                VARIANT_BOOL*) {
  CComQIPtr<IWebBrowser2> browser(dispatch);
  if (!m_firstBrowser) m_firstBrowser = CComQIPtr<IWebBrowser2>(dispatch);
  if (!browser) return;
  CComPtr<IDispatch> parent;
  // A browser that gives no parent, or gives itself as its parent, counts as standing alone, so
  // the held parent is let go. IsEqualObject compares COM identity, because two interface pointers
  // to one object can differ in value.
  if (FAILED(browser->get_Parent(&parent)) || !parent || parent.IsEqualObject(browser)) m_parentHolder.Release();
}

HRESULT TBookNavigationListener::navigateInBook(IDispatch*, BSTR url, long, BSTR targetFrame, VARIANT* postData,
                                                BSTR headers, TPageModel** page, int* added) {
  if (!added || !page) return E_INVALIDARG;
  if (!m_page) return E_FAIL;
  *added = 0;
  *page = nullptr;
  CString address = textOf(url);
  const CString headerText = textOf(headers), target = textOf(targetFrame);
  UINT dims = 0;
  const CString post = tomelo::pagelet::postDataText(postData, &dims);
  TModelPtr<TBookModel> book;
  book.Attach(m_page->getBook());
  TModelPtr<TContentsBagModel> bag;
  TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
  TUrl u(address);
  TModelPtr<TContentModel> content;
  if (bag) content.Attach(bag->findContent(u.extendedUrlString(true)));
  // Only a request with post data needs the comparison; a plain navigation accepts whatever
  // content is found for its address.
  if (content && !post.IsEmpty()) {
    TModelPtr<TPropertyObjectModel> network;
    network.Attach(content->getProperty("Network Properties"));
    CString stored;
    // Missing network properties or a missing "Post-Data" entry count as different data, just as
    // an unequal text does.
    if (!network || !network->getString("Post-Data", stored) || stored != post) {
      content.Release();
      if (auto* info = dynamic_cast<TPelinorUrlInfo*>(u.getExtendedInfo())) {
        // A new id changes the extended address, so the page added below does not share the
        // address of the content just rejected.
        info->newId();
        address = u.extendedUrlString(true);
      }
    }
  }
  // Content can be known without having a page in this book; *page then stays null and a page is
  // added.
  if (content && book) *page = book->getPageForContent(content);
  CComPtr<IBookControler> controler;
  if (FAILED(controler.CoCreateInstance(CLSID_TBookControler, nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
    return E_FAIL;
  if (*page) return S_OK;
  CComVariant item(bstrOf(address));
  LONG_PTR made = 0;
  // A success code with a zero result is still treated as a failure, so *added becomes 1 only with
  // a real page.
  if (FAILED(controler->Add(item, -1, &made)) || !made) return E_FAIL;
  *page = reinterpret_cast<TPageModel*>(made);
  *added = 1;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach((*page)->getDefaultProperty(true));
  // Set only on a page added here; a page that was found returned earlier and keeps its own
  // setting.
  if (defaults) defaults->putLong("Behaviour", 1);
  if (!post.IsEmpty()) tomelo::pagelet::keepPostData(*page, post, headerText);
  return S_OK;
}
