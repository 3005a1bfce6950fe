// Document completion of the web-browser pagelet: the frame tree, the stored copy's BASE, the trash background, the annotations put back, the no-cache mark, stretching, the page following the URL shown and the resources it uses; the helper objects it hands out.
#include <vector>

#include "Data/Models/TContentModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelIterator.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Data/Models/TPropertyObjectModel.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TTrash.h"
#include "Data/TDBManager.h"
#include "Data/Utils/TGlobalsDB.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Interface/System/Pagelet/TDomContinueCallback.h"
#include "Interface/System/Pagelet/TWBAnnotation.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Os/Utils/CacheAccess.h"
#include "Os/Utils/TGlobalResource.h"
#include "Os/Utils/TLookAndFeel.h"
#include "Os/Utils/TPelinorUrl.h"
#include "Platform/Com/ComText.h"
#include "Platform/Mfc/WinApp.h"

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

namespace {

// OnNavigateComplete2 gives the frame tree URLs canonicalized with these flags and
// OnDocumentComplete looks frames up with the same ones; if they differed, FindByUrl could miss a
// frame.
constexpr DWORD kBrowserCanonical = 0x32000000;
constexpr int kTrashBackground = 23003;
// String resource shown as the default text of a sticker whose own text is empty.
constexpr UINT kDefaultStickerText = 912;

// A transaction of the library for the length of a scope.
class LibraryTransaction {
 public:
  // Without a library manager both the begin and the commit are skipped, and the scope runs
  // without a transaction.
  explicit LibraryTransaction(int mode) : m_db(TGlobalsDB::getLibraryDBManager()) {
    if (m_db) m_db->beginTransaction(mode);
  }
  // Leaving the scope commits in every case, early returns included; there is no rollback.
  ~LibraryTransaction() {
    if (m_db) m_db->commitTransaction();
  }
  // A copy would commit the same transaction a second time.
  LibraryTransaction(const LibraryTransaction&) = delete;
  LibraryTransaction& operator=(const LibraryTransaction&) = delete;

 private:
  TDBManager* m_db;
};

// Every failure comes back as a null pointer, so callers need to test just the result and not an
// HRESULT.
CComPtr<IHTMLElementCollection> tagsOf(IHTMLDocument2* document, const char16_t* tag) {
  CComPtr<IHTMLElementCollection> all;
  if (FAILED(document->get_all(&all)) || !all) return nullptr;
  CComPtr<IDispatch> found;
  if (all->tags(CComVariant(tag), &found) != S_OK || !found) return nullptr;
  return CComQIPtr<IHTMLElementCollection>(found.p);
}

CComPtr<IDispatch> itemOf(IHTMLElementCollection* collection, long index) {
  CComPtr<IDispatch> item;
  // The index goes in as both the name and the index argument. The HRESULT is dropped: a failed
  // lookup shows as a null item.
  CComVariant at(int(index), VT_I4);
  collection->item(at, at, &item);
  return item;
}

CString attributeOf(IHTMLElement* element, const char16_t* name) {
  CComVariant value;
  // Flag 0 makes the attribute search ignore case, so "NAME" also finds name. A missing attribute,
  // or a value that is not a string, reads as empty.
  if (FAILED(element->getAttribute(CComBSTR(name), 0, &value)) || value.vt != VT_BSTR) return CString();
  return textOf(value.bstrVal);
}

}  // namespace

// ---- navigate-complete and document-complete ----

void TBaseWebBrowserPageletCtrl::OnNavigateComplete2(IDispatch* dispatch, VARIANT* url) {
  const CString text = textOf(url);
  if (text.IsEmpty()) return;
  CComQIPtr<IWebBrowser2> browser(dispatch);
  TUrl u(text);
  u.canonicalize(kBrowserCanonical);
  TUrl root(m_rootUrl);
  // A plain address that lost its extended info takes over that of the root URL. m_currentUrl
  // changes in this case alone; collectPageResources later resolves the page's resources against
  // it.
  if (isPlainScheme(u.getScheme(false)) && !u.getExtendedInfo() && root.getExtendedInfo()) {
    u.setExtendedInfo(root.getExtendedInfo());
    m_currentUrl = u.extendedUrlString(true);
  }
  // The tree is created at the first navigation and kept for later ones. If that fails m_treeRoot
  // stays null, which the other methods test before they use it.
  if (!m_treeRoot &&
      FAILED(m_treeRoot.CoCreateInstance(CLSID_TWebBrowserTreeRoot, nullptr,
                                         CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
    return;
  m_treeRoot->DocumentComplete(browser, bstrOf(u.extendedUrlString(true)));
}

void TBaseWebBrowserPageletCtrl::OnDocumentComplete(IDispatch* dispatch, VARIANT* url) {
  // The browser raises this event for each frame as well as for the top document. BASE repair,
  // trash background and annotations are done per document; the no-cache mark, stretching, page
  // resources and the loaded report wait for the top one.
  m_completing = 1;
  --m_pendingNavigations;
  CComQIPtr<IWebBrowser2> browser(dispatch);
  CComPtr<IDispatch> documentObject;
  if (browser) browser->get_Document(&documentObject);
  const CString text = textOf(url);
  TUrl u(text);
  // The first completion of a bitmap just starts the navigation again; the completion of that
  // second navigation does the rest of the work.
  if (u.getExtension().CompareNoCase(".bmp") == 0 && renavigateBitmap(browser, text)) return;
  bool plain = isPlainScheme(u.getScheme(false));
  TUrl root(m_rootUrl);
  if (plain && !u.getExtendedInfo() && root.getExtendedInfo()) u.setExtendedInfo(root.getExtendedInfo());
  u.canonicalize(kBrowserCanonical);
  const CString documentUrl = u.extendedUrlString(true);
  CComQIPtr<IHTMLDocument2> document(documentObject);
  // Content that is not an HTML document ends here, before any step that needs the document object
  // model.
  if (!document || documentUrl.IsEmpty()) {
    m_completing = 0;
    return;
  }
  int handled = 0;
  fixBaseElement(document, documentUrl, &handled);
  // Must follow fixBaseElement, which may save the document to its cached file: set earlier, the
  // trash picture would be written into the stored copy.
  if (m_pageModel && TTrash::isPageInTrash(m_pageModel)) showTrashBackground(document);
  // For a navigation not marked as the pagelet's own, the BASE and the trash background are still
  // handled, but annotations, stretching and the loaded report are left out.
  if (m_ownNavigation == 0) {
    m_completing = 0;
    return;
  }
  // Done before the test for the top browser, so that annotations inside frames are put back when
  // their own document completes.
  restoreAnnotations(bstrOf(documentUrl));
  // IsEqualObject compares COM identity: two interface pointers to one browser may differ in
  // value.
  if (m_topBrowser.IsEqualObject(dispatch)) {
    // NewSticker refuses to make a sticker until this is set.
    m_topDocumentComplete = 1;
    checkNoCacheMeta();
    m_stretched = isStretchWanted() ? 1 : 0;
    if (m_stretched != 0) {
      // A stretch pumps messages: the pagelet is held, and its window kept, across it.
      ExternalAddRef();
      ++m_pumping;
      const HRESULT stretchedOk = stretch();
      --m_pumping;
      ExternalRelease();
      // After a failed stretch the page neither follows the URL nor has its resources collected,
      // but it is still reported as loaded.
      if (FAILED(stretchedOk)) plain = false;
    }
    // The page's resources were committed together: the page counts as loaded once they are on the disk.
    CacheFlush(u"Network");
    // followDocumentUrl comes first because collectPageResources starts from whatever content the
    // page has by then.
    if (plain) {
      followDocumentUrl(documentUrl);
      collectPageResources(browser);
    }
    SetLoaded(1);
    ReportResult(0);
  }
  m_completing = 0;
}

bool TBaseWebBrowserPageletCtrl::renavigateBitmap(IWebBrowser2* browser, const CString& url) {
  // The flag stops a loop: without it, every completion of the bitmap would post one more
  // navigation.
  if (m_bitmapRenavigated) return false;
  postNavigation(browser, url);
  m_bitmapRenavigated = 1;
  return true;
}

// Rewrites the href of the document's BASE to a full URL with the document's own address applied,
// then saves the document over its cached file. S_OK with handled at 0 means there was nothing to
// rewrite or a needed object was not to be had; handled becomes 1 after the rewrite.
HRESULT TBaseWebBrowserPageletCtrl::fixBaseElement(IHTMLDocument2* document, const CString& url, int* handled) {
  if (!handled) return E_INVALIDARG;
  *handled = 0;
  if (!document) return E_INVALIDARG;
  CComPtr<IHTMLElementCollection> bases = tagsOf(document, u"BASE");
  if (!bases) return S_OK;
  // Just the first BASE is looked at.
  CComQIPtr<IHTMLBaseElement> base(itemOf(bases, 0).p);
  if (!base) return S_OK;
  CComBSTR href;
  base->get_href(&href);
  const CString reference = textOf(href.m_str);
  if (reference.IsEmpty()) return S_OK;
  // A BASE that already carries extended info is left alone, so a copy rewritten earlier is not
  // processed again.
  if (TUrl(reference).getExtendedInfo()) return S_OK;
  CComPtr<IPelinorCacheEntry> entry;
  // The cache entry names the file to be overwritten; without an entry there is no stored copy to
  // correct.
  if (FAILED(CacheGetEntry(tomelo::com::toUtf16(static_cast<LPCSTR>(url)).c_str(), u"Network", &entry, 1)) || !entry)
    return S_OK;
  CComBSTR file;
  entry->GetLocalFile(&file);
  CComPtr<IDomUtils> utils;
  // Created before the href is changed, so that the shown document is not altered when the helper
  // needed for saving is missing.
  if (FAILED(utils.CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER))) return S_OK;
  TPelinorUrl resolved(url, 0);
  resolved.CombineUrl(reference);
  base->put_href(bstrOf(resolved.extendedUrlString(true)));
  utils->SaveAsHtml(document, file, nullptr, CComVariant());
  *handled = 1;
  return S_OK;
}

void TBaseWebBrowserPageletCtrl::showTrashBackground(IHTMLDocument2* document) {
  CComPtr<IHTMLElement> body;
  // Any missing piece leaves the page with its normal background; the trash picture is decoration
  // and reports no error.
  if (!document || FAILED(document->get_body(&body)) || !body) return;
  CComQIPtr<IHTMLBodyElement> element(body.p);
  CString look;
  if (!element || !TLookAndFeel::GetCurrentLookAndFeelDllPath(look)) return;
  CString picture;
  picture.Format("res://%s/%d", static_cast<LPCSTR>(look), kTrashBackground);
  element->put_background(bstrOf(picture));
}

CComPtr<IWebBrowserTreeRoot> TBaseWebBrowserPageletCtrl::frameFor(BSTR url) {
  if (!m_treeRoot) return nullptr;
  CComPtr<IWebBrowserTreeRoot> frame;
  // An unknown URL falls back to the root of the tree, so null comes back only when there is no
  // tree at all.
  if (FAILED(m_treeRoot->FindByUrl(url, &frame)) || !frame) return m_treeRoot;
  return frame;
}

void TBaseWebBrowserPageletCtrl::restoreAnnotations(BSTR url) {
  TUrl document(url);
  if (!m_treeRoot || !m_pageModel) return;
  CComPtr<IWebBrowserTreeRoot> frame = frameFor(url);
  // Held until the method returns, so that the whole walk over the page's annotations runs inside
  // one transaction.
  LibraryTransaction transaction(TDBManager::READ_MODE);
  // Without a stored setting the annotations are shown.
  bool visible = true;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  if (defaults) {
    bool stored = true;
    if (defaults->getBool("Annotation_Visibility", stored)) visible = stored;
  }
  const CString shown = document.simpleUrlString(true);
  TModelIterator* annotations = m_pageModel->getAnnotations();
  // Counts the entries already passed and kept. After a removal the iterator no longer fits the
  // list, so a new one is made and moved on by this count: with A, B, C and B removed at position
  // 1, the new iterator skips A and goes on with C.
  int position = 0;
  while (annotations && annotations->hasMoreElements()) {
    TModelPtr<TObjectModel> entry;
    entry.Attach(annotations->nextElement());
    auto* annotation = dynamic_cast<TAnnotationModel*>(static_cast<TObjectModel*>(entry));
    // Entries that are no annotations are counted too, since skip() steps over every entry.
    if (!annotation) {
      ++position;
      continue;
    }
    HRESULT status = S_OK;
    TUrl own(annotation->getContentUrl());
    const CString ownText = own.simpleUrlString(true);
    // An annotation of another document keeps S_OK and is passed over; its own frame's completion
    // puts it back.
    if (shown == ownText) status = restoreAnnotation(frame, annotation, visible);
    else if (ownText.IsEmpty()) status = E_FAIL;
    // A highlight that cannot be put back, or has no address, is removed from the page. A sticker
    // that fails stays.
    if (FAILED(status) && annotation->isKindOf(T_HIGHLIGHTER_MODEL_NAME)) {
      m_pageModel->removeAnnotation(annotation);
      delete annotations;
      annotations = m_pageModel->getAnnotations();
      if (annotations) annotations->skip(position);
      continue;
    }
    ++position;
  }
  delete annotations;
}

// Looks through the top document for a META named Tomelo with the content no-cache, ignoring case,
// and gives the sink a callback that rebinds the page's content when OnDestroyBook is called.
HRESULT TBaseWebBrowserPageletCtrl::checkNoCacheMeta() {
  if (!m_treeRoot) return E_FAIL;
  CComPtr<IHTMLDocument2> document;
  if (FAILED(m_treeRoot->GetDocument(&document)) || !document) return E_FAIL;
  CComPtr<IHTMLElementCollection> all;
  if (FAILED(document->get_all(&all)) || !all) return E_FAIL;
  CComPtr<IDispatch> found;
  all->tags(CComVariant(u"META"), &found);
  CComQIPtr<IHTMLElementCollection> metas(found.p);
  // If the length cannot be read, the count falls back to 1 and the first META is still examined.
  long count = 1;
  if (!metas || FAILED(metas->get_length(&count))) count = 1;
  if (!metas) return S_OK;
  for (long k = 0; k < count; ++k) {
    CComPtr<IDispatch> item;
    CComVariant index(int(k), VT_I4);
    metas->item(index, CComVariant(), &item);
    CComQIPtr<IHTMLElement> meta(item.p);
    if (!meta) continue;
    if (attributeOf(meta, u"NAME").CompareNoCase("Tomelo") != 0) continue;
    if (attributeOf(meta, u"CONTENT").CompareNoCase("no-cache") != 0) continue;
    CComPtr<IPageletSink> sink;
    // Assigned to p directly, so no reference is added here: the pointer's destructor gives back
    // the one that getSink() must have handed out.
    sink.p = getSink();
    if (!sink || !m_pageModel) continue;
    auto* callback = new TNoCacheDestroyCallback(m_pageModel);
    sink->SetDestroyCallback(callback);
    // Gives up the local reference; the callback lives on by the one the sink holds.
    callback->Release();
  }
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::stretch() {
  if (!m_treeRoot) return E_FAIL;
  CComPtr<IHTMLDocument2> document;
  if (FAILED(m_treeRoot->GetDocument(&document)) || !document) return E_FAIL;
  CComPtr<IDomUtils> utils;
  if (const HRESULT made = utils.CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER); FAILED(made))
    return made;
  auto* pump = new TDomContinueCallback(document, this);
  // Makes the running pump reachable through the control while Stretch is dispatching messages.
  m_stretchPump = pump;
  HRESULT result = utils->Stretch(m_treeRoot, 0, pump);
  // After a cancel the window is on its way to being closed, so the document is left alone.
  if (!pump->isCancelled()) {
    if (CComQIPtr<IOleCommandTarget> commands{document.p}) {
      CComVariant zoom;
      if (commands->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &zoom) == S_OK &&
          SUCCEEDED(VariantChangeType(&zoom, &zoom, 0, VT_I4)) && zoom.lVal != 0) {
        // One zoom step down: 2 becomes 1, and 0, the smallest, was excluded above.
        CComVariant smaller(int(zoom.lVal - 1), VT_I4);
        result = commands->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &smaller, nullptr);
      }
    }
  }
  // Should anything still hold the pump, ShouldContinue now dispatches no messages and answers
  // that the work is to stop.
  pump->cancel();
  // Messages dispatched during the stretch may have led to another one with its own pump; that
  // newer pointer must not be cleared.
  if (m_stretchPump == pump) m_stretchPump = nullptr;
  pump->Release();
  return result;
}

// Gives the page the content that belongs to url. The result is 1 when the page or scheme is not
// to be rebound or no contents bag can be made, 0 when the content already fits or the lookup was
// done, and an error code without a page or content. Since 1 equals S_FALSE, SUCCEEDED() does not
// tell 1 from 0.
HRESULT rebindPageContent(TPageModel* page, const CString& url) {
  if (!page) return E_INVALIDARG;
  if (hasSpecialPageBehaviour(page) || hasNetworkFlag(page, 2)) return 1;
  TModelPtr<TContentModel> content;
  content.Attach(page->getContent());
  if (!content) return E_FAIL;
  TUrl current(content->getUrl()), shown(url);
  if (current.getScheme(false) == "internal") return 1;
  if (shown.equals(current, false)) {
    auto* a = dynamic_cast<TPelinorUrlInfo*>(shown.getExtendedInfo());
    auto* b = dynamic_cast<TPelinorUrlInfo*>(current.getExtendedInfo());
    // The same address may still mean different content: with ids 5 and 5 nothing is done, with 5
    // and 7 the rebinding goes on. If either side has no id, the equal address is enough.
    if (!a || !b || a->getId() == b->getId()) return 0;
  }
  if (!isPlainScheme(shown.getScheme(false))) return 1;
  TModelPtr<TContentsBagModel> bag;
  if (!TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false) || !bag) return 1;
  TModelPtr<TContentModel> replacement;
  replacement.Attach(bag->getContentForUrl(url));
  // When the bag has no content for the URL the page keeps its old one, and the result is still 0.
  if (replacement) page->setContent(replacement, false);
  return 0;
}

void TBaseWebBrowserPageletCtrl::collectPageResources(IWebBrowser2* browser) {
  if (!m_treeRoot || !m_pageModel) return;
  m_treeRoot->DocumentComplete(browser, nullptr);
  LibraryTransaction transaction(TDBManager::READ_MODE);
  // Used as a stack during the walk: the page's content lies at the bottom, and VisitFrame pushes
  // a frame's content on entering and pops it on leaving. Each pointer in it stands for one
  // reference.
  std::vector<TContentModel*> list;
  TContentModel* top = m_pageModel->getContent();
  if (!top) return;
  list.push_back(top);
  CComPtr<IDomUtils> utils;
  if (SUCCEEDED(utils.CoCreateInstance(CLSID_TDomUtils, nullptr, CLSCTX_INPROC_SERVER))) {
    auto* visitor = new TPageResourceVisitor(m_currentUrl);
    CComVariant argument;
    argument.vt = VT_I8;
    // The visitor receives the address of this local vector as a plain integer, so the walk must
    // be over before the method returns.
    argument.llVal = reinterpret_cast<LONG_PTR>(&list);
    utils->WalkFrameTree(m_treeRoot, visitor, argument);
    visitor->Release();
  }
  // Releases the page's content and whatever frames an interrupted walk left on the stack.
  for (TContentModel* held : list) held->release();
}

// ---- annotations in the document ----

HRESULT TBaseWebBrowserPageletCtrl::createAnnotationObject(TAnnotationModel* model, IAnnotationProperties** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!model) return E_FAIL;
  // A new object starts with one reference, which passes to the caller through out without a
  // further AddRef.
  TWBAnnotation* made = nullptr;
  if (model->isKindOf(T_STICKER_MODEL_NAME)) {
    made = new TWBStickerAnnotation;
    CString text = model->getTextContent();
    // The default text goes to the object alone; the model's text stays empty.
    if (text.IsEmpty()) TLLoadString(kDefaultStickerText, text);
    made->SetString(CComBSTR(u"defaultText"), bstrOf(text));
  } else if (model->isKindOf(T_HIGHLIGHTER_MODEL_NAME)) {
    made = new TWBHighlighterAnnotation;
  } else {
    return E_FAIL;
  }
  made->SetModel(model);
  *out = made;
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::restoreAnnotation(IWebBrowserTreeRoot* frame, TAnnotationModel* model,
                                                      BOOL visible) {
  CComPtr<IAnnotationProperties> object;
  // Asks the object for its manager's id, has the frame create the manager of that type and passes
  // the object to it. A failure returned from here makes restoreAnnotations remove a highlight
  // from the page.
  if (const HRESULT made = createAnnotationObject(model, &object); FAILED(made)) return made;
  GUID kind{};
  object->GetManagerId(&kind);
  const char16_t* type = kind == IID_IStickerManager ? u"Sticker" : kind == IID_IHighlighterManager ? u"Highlighter"
                                                                                                      : nullptr;
  if (!type || !frame) return E_FAIL;
  CComPtr<IAnnotationManager> manager;
  frame->CreateManagerForType(CComBSTR(type), &manager);
  if (!manager) return E_FAIL;
  if (kind == IID_IStickerManager) {
    CComQIPtr<IStickerManager> stickers(manager.p);
    return stickers ? stickers->CreateSticker(object, visible) : E_FAIL;
  }
  CComQIPtr<IHighlighterManager> highlights(manager.p);
  return highlights ? highlights->RestoreHighlight(object, visible) : E_FAIL;
}

void TBaseWebBrowserPageletCtrl::showAnnotations(BOOL force) {
  if (!m_pageModel) return;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  bool visible = false;
  if (defaults) defaults->getBool("Annotation_Visibility", visible);
  // With force, the document is told again even when the stored setting already says visible; the
  // setting itself is written only when it changes.
  if (visible && !force) return;
  if (!m_treeRoot) return;
  m_treeRoot->SetAnnotationsVisible(TRUE);
  if (!visible && defaults) defaults->putBool("Annotation_Visibility", true);
}

void TBaseWebBrowserPageletCtrl::hideAnnotations(BOOL force) {
  if (!m_pageModel) return;
  TModelPtr<TPropertyObjectModel> defaults;
  defaults.Attach(m_pageModel->getDefaultProperty(true));
  bool visible = false;
  if (defaults) defaults->getBool("Annotation_Visibility", visible);
  // The mirror of showAnnotations: force hides the annotations in the document again although the
  // setting already says hidden.
  if (!visible && !force) return;
  if (!m_treeRoot) return;
  m_treeRoot->SetAnnotationsVisible(FALSE);
  if (visible && defaults) defaults->putBool("Annotation_Visibility", false);
}

// ---- the helper objects ----

STDMETHODIMP TDomContinueCallback::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDomContinueCallback) return E_NOINTERFACE;
  *ppv = static_cast<IDomContinueCallback*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TDomContinueCallback::Release() {
  const ULONG left = --m_refs;
  if (!left) delete this;
  return left;
}

STDMETHODIMP TDomContinueCallback::ShouldContinue(IUnknown*, BOOL* goOn) {
  if (!goOn) return E_INVALIDARG;
  // The call comes in through COM, so the module state has to be set before AfxGetApp() can find
  // this module's application object.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  MSG msg;
  // Empties the queue of all the thread's windows, which keeps the interface alive during a long
  // stretch. Once cancelled, later calls dispatch nothing.
  while (!m_cancelled && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A destroy request addressed to the pagelet's own window ends the stretch too: handled now, it would
    // destroy the browser whose event is still running below the stretch.
    const bool ends = msg.message == WM_CLOSE || msg.message == WM_USER + 240 ||
                      (msg.message == WM_USER + 450 && m_owner &&
                       (msg.wParam == reinterpret_cast<WPARAM>(static_cast<CWnd*>(m_owner)) ||
                        msg.hwnd == m_owner->m_hWnd));
    if (ends) {
      // The message is posted back to be handled after the stretch has unwound. The loop has to
      // end at once, or it would fetch the same message again.
      m_cancelled = true;
      ::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
      break;
    }
    CWinApp* app = AfxGetApp();
    // A message the application has handled itself, such as an accelerator key, must not be
    // dispatched a second time.
    if (app && app->PreTranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  *goOn = m_cancelled ? FALSE : TRUE;
  return m_cancelled ? S_FALSE : S_OK;
}

STDMETHODIMP TNoCacheDestroyCallback::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IPageletDestroyCallback) return E_NOINTERFACE;
  *ppv = static_cast<IPageletDestroyCallback*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TNoCacheDestroyCallback::Release() {
  const ULONG left = --m_refs;
  if (!left) delete this;
  return left;
}

STDMETHODIMP TNoCacheDestroyCallback::OnDestroyBook() {
  if (!m_page) return E_INVALIDARG;
  TModelPtr<TContentModel> content;
  content.Attach(m_page->getContent());
  if (!content) return E_FAIL;
  TUrl address(content->getUrl());
  // The address is rebuilt from its simple form, without the extended info of the current content,
  // and rebindPageContent then decides whether the page moves to it.
  TPelinorUrl fresh(address.simpleUrlString(true), 0);
  return rebindPageContent(m_page, fresh.extendedUrlString(true));
}

STDMETHODIMP TPageResourceVisitor::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDomElementVisitor) return E_NOINTERFACE;
  *ppv = static_cast<IDomElementVisitor*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) TPageResourceVisitor::Release() {
  const ULONG left = --m_refs;
  if (!left) delete this;
  return left;
}

namespace {

// Turns the integer made by collectPageResources back into the stack. Any other variant type gives
// null, which both visitor methods refuse with E_INVALIDARG.
std::vector<TContentModel*>* contentStack(const VARIANT& param) {
  if (param.vt == VT_I8) return reinterpret_cast<std::vector<TContentModel*>*>(param.llVal);
  if (param.vt == VT_I4) return reinterpret_cast<std::vector<TContentModel*>*>(LONG_PTR(param.lVal));
  return nullptr;
}

void gatherSources(IHTMLElementCollection* collection, std::vector<CString>& sources, bool images) {
  long count = 0;
  if (!collection || FAILED(collection->get_length(&count))) return;
  for (long k = 0; k < count; ++k) {
    CComPtr<IDispatch> item = itemOf(collection, k);
    // A missing item ends the gathering; the sources found so far are kept.
    if (!item) break;
    CString src;
    if (images) {
      CComQIPtr<IHTMLImgElement> image(item.p);
      if (!image) break;
      CComBSTR value;
      image->get_src(&value);
      src = textOf(value.m_str);
    } else if (CComQIPtr<IHTMLElement> element{item.p}) {
      src = attributeOf(element, u"src");
    }
    // The vector is shared by the calls for images and embeds, so a source used by both is listed
    // once, in the order first met.
    if (!src.IsEmpty() && std::find(sources.begin(), sources.end(), src) == sources.end()) sources.push_back(src);
  }
}

bool collectionIsEmpty(IHTMLElementCollection* collection) {
  long count = 0;
  // A collection whose length cannot be read counts as empty, so that VisitDocument goes on to its
  // next way of finding embeds.
  return !collection || FAILED(collection->get_length(&count)) || count == 0;
}

}  // namespace

STDMETHODIMP TPageResourceVisitor::VisitDocument(IHTMLDocument2* document, VARIANT param) {
  auto* list = contentStack(param);
  if (!document || !list || list->empty() || !list->back()) return E_INVALIDARG;
  std::vector<CString> sources;
  CComPtr<IHTMLElementCollection> images, embeds;
  document->get_images(&images);
  gatherSources(images, sources, true);
  document->get_embeds(&embeds);
  if (collectionIsEmpty(embeds)) {
    // The pointer must be null before its address is passed again, or the old collection would
    // leak.
    embeds.Release();
    document->get_plugins(&embeds);
  }
  if (collectionIsEmpty(embeds)) embeds = tagsOf(document, u"EMBED");
  gatherSources(embeds, sources, false);
  // The content on top of the stack belongs to the document being visited; the images and embeds
  // found become its sub-contents.
  TContentModel* current = list->back();
  TModelPtr<TContentsBagModel> bag;
  TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false);
  TUrl base(m_url);
  for (const CString& src : sources) {
    TUrl resolved(base, src);
    const CString address = resolved.extendedUrlString(true);
    TContentModel* present = nullptr;
    // A resource already recorded is not added twice; the lookup returned a reference, which is
    // given back.
    if (current->findContentPtr(address, &present) == 0 && present) {
      present->release();
      continue;
    }
    if (!bag) continue;
    TModelPtr<TContentModel> content;
    content.Attach(bag->getContentForUrl(address));
    // A document that names its own address as a source must not become its own sub-content.
    if (content && static_cast<TContentModel*>(content) != current) current->addSubContent(content);
  }
  return S_OK;
}

STDMETHODIMP TPageResourceVisitor::VisitFrame(IHTMLWindow2* frame, long phase, VARIANT param) {
  auto* list = contentStack(param);
  if (!frame || !list || list->empty() || !list->back()) return E_INVALIDARG;
  // Bit 1 is entering a frame and bit 2 leaving it. From the stack [top], entering A gives [top,
  // A] and entering B inside it [top, A, B]; leaving takes B and then A off again.
  if (phase & 1) {
    CComPtr<IHTMLDocument2> document;
    CComPtr<IHTMLLocation> location;
    CComBSTR href;
    if (FAILED(frame->get_document(&document)) || !document || FAILED(document->get_location(&location)) ||
        !location || FAILED(location->get_href(&href)) || !href)
      return S_FALSE;
    TUrl resolved(TUrl(m_url), textOf(href.m_str));
    TModelPtr<TContentsBagModel> bag;
    if (!TMetaManager::createModelInstance(T_CONTENTS_BAG_MODEL_NAME, &bag, false) || !bag) return S_FALSE;
    TContentModel* content = bag->getContentForUrl(resolved.extendedUrlString(true));
    if (!content) return S_FALSE;
    // A frame showing the same content as its parent is not nested in itself; nothing is pushed,
    // so the reference is released here.
    if (content == list->back()) {
      content->release();
      return S_FALSE;
    }
    // Must come before the push, while the parent is still on top of the stack.
    list->back()->addSubContent(content);
    list->push_back(content);  // the list's reference
    return S_OK;
  }
  if (phase & 2) {
    // The lowest entry is the page's own content, which collectPageResources releases itself.
    if (list->size() > 1) {
      list->back()->release();
      list->pop_back();
    }
    return S_OK;
  }
  return E_NOTIMPL;
}
