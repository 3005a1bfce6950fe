// Drops onto the browser pagelet: stickers from the tool panel, URLs and files made into pages of the book, the rest passed to the browser's own target; and the sticker command.
#include "Data/Models/LibraryTransaction.h"
#include "Data/Models/TAnnotationModel.h"
#include "Data/Models/TBookModel.h"
#include "Data/Models/TMetaManager.h"
#include "Data/Models/TModelNames.h"
#include "Data/Models/TPageModel.h"
#include "Control/TLControl.h"
#include "Dom/TLDom.h"
#include "Interface/Main/TDragAndDropAnnotationData.h"
#include "Interface/System/Pagelet/BookProtection.h"
#include "Interface/System/Pagelet/CTlIndexToc.h"
#include "Interface/System/Pagelet/CTlTreeTocWnd.h"
#include "Interface/System/Pagelet/TBaseWebBrowserPageletCtrl.h"
#include "Interface/System/Pagelet/TWebBrowser.h"
#include "Interface/Utils/TBookUtils.h"
#include "Interface/Utils/TBrowseDir.h"
#include "Interface/Wizard/TCreateBookWizard.h"
#include "Os/Utils/TErr.h"
#include "Os/Utils/TSound.h"
#include "Os/Utils/TUrl.h"
#include "Platform/Win32/Files.h"
#include "Platform/Win32/GlobalMemory.h"

using tomelo::pagelet::bstrOf;
using tomelo::pagelet::textOf;

namespace {
constexpr UINT kFirstDragImage = 21392;  // + the hue, 0 to 3
constexpr UINT kDragImageMask = 21396;
constexpr UINT kStickerDropSound = 107;
constexpr int kNotComplete = 1135;
constexpr int kStickerWidth = 200;
constexpr int kStickerHeight = 150;

CLIPFORMAT urlFormat() {
  // Registered once and then kept. Every program that registers this name gets the same number; 0
  // means the registration failed, and offers() treats it as not available.
  static const auto format = CLIPFORMAT(::RegisterClipboardFormat("UniformResourceLocator"));
  return format;
}

CLIPFORMAT bookmarkFormat() {
  static const auto format = CLIPFORMAT(::RegisterClipboardFormat("Netscape Bookmark"));
  return format;
}

bool offers(COleDataObject& data, CLIPFORMAT format) { return format && data.IsDataAvailable(format); }
bool offersUrl(COleDataObject& data) { return offers(data, urlFormat()) || offers(data, bookmarkFormat()); }
bool offersAnnotation(COleDataObject& data) {
  return offers(data, TDragAndDropAnnotationData::gStickerFormat) || offers(data, TDragAndDropAnnotationData::gKeywordFormat);
}

TDragAndDropAnnotationData* annotationOf(COleDataObject& data) {
  // A sticker is preferred when both formats are present; null means that neither could be read.
  if (auto* sticker = TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(&data, TDragAndDropAnnotationData::gStickerFormat))
    return sticker;
  return TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(&data, TDragAndDropAnnotationData::gKeywordFormat);
}

// The caller keeps its data object: the wrapper only borrows it.
struct BorrowedData {
  explicit BorrowedData(IDataObject* data) { wrapper.Attach(data, FALSE); }
  ~BorrowedData() { wrapper.Detach(); }
  COleDataObject wrapper;
};

CComPtr<IBookControler> bookControler() {
  CComPtr<IBookControler> controler;
  // The pointer is null if the controller cannot be created, so callers test it.
  controler.CoCreateInstance(CLSID_TBookControler, nullptr,
                             CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER);
  return controler;
}

CComVariant pageArgument(TPageModel* page) {
  CComVariant argument;
  argument.vt = VT_I8;
  // The page travels as a plain integer and no reference is added: the caller has to keep the page
  // alive during the call.
  argument.llVal = reinterpret_cast<LONG_PTR>(page);
  return argument;
}
}  // namespace

// ---- the drop target ----

void TBaseWebBrowserPageletCtrl::XDropTarget::showDragImage(BYTE hue) {
  // The bitmaps are resources of this module, so its state must be active before they are loaded.
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  CBitmap image, mask;
  // The hue is cut to its two low bits: 6 becomes 2 and loads image 21394. If the bitmap cannot be
  // loaded the drag goes on without a picture.
  if (!image.LoadBitmap(kFirstDragImage + (hue & 3))) return;
  mask.LoadBitmap(kDragImageMask);
  BITMAP info{};
  image.GetBitmap(&info);
  // The image list of the previous drag is kept until here and freed before a new one is made.
  delete std::exchange(m_pDragImages, nullptr);
  m_pDragImages = new CImageList;
  if (!m_pDragImages->Create(info.bmWidth, info.bmHeight, ILC_MASK, 1, 1)) return;
  m_pDragImages->Add(&image, &mask);
  m_pDragImages->BeginDrag(0, CPoint(0, 0));
  // Set only once BeginDrag was called; DragOver and endDragImage do nothing to the image while it
  // is 0.
  m_dragImage = 1;
  CImageList::DragShowNolock(TRUE);
}

void TBaseWebBrowserPageletCtrl::XDropTarget::endDragImage() {
  // May be called at any time: entering, leaving and dropping all call it without knowing whether
  // a picture is shown.
  if (!m_dragImage) return;
  CImageList::EndDrag();
  m_dragImage = 0;
}

// A URL naming a script or a mail address, a protected book and a page before the summary refuse URL and file drops.
bool TBaseWebBrowserPageletCtrl::refusesDrop(COleDataObject* data, bool atEnter) {
  const CString text = TocDropText(data, CF_TEXT);
  if (text.Find("script:") >= 0 || text.Find("mailto:") >= 0) return true;
  // Without a page or a book there is nowhere to add anything, so the drop is refused.
  if (!m_pageModel) return true;
  tldata::LibraryTransaction transaction(TDBManager::READ_MODE);
  TModelPtr<TBookModel> book;
  book.Attach(m_pageModel->getBook());
  if (!book) return true;
  // atEnter changes only the order of the two tests: a protected book and a page before the
  // summary are refused in both cases.
  if (atEnter && isModifyProtected(book)) return true;
  return book->isPageBeforeSummary(m_pageModel) || (!atEnter && isModifyProtected(book));
}

STDMETHODIMP TBaseWebBrowserPageletCtrl::XDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                                               DWORD* effect) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, DropTarget)
  if (!effect) return E_INVALIDARG;
  // Sorts the drag into three kinds: annotations, URLs or files, and the rest. The first two are
  // answered here and set m_handled; the rest goes to the browser's own target, and m_handled,
  // still false, sends DragOver, DragLeave and Drop there too.
  BorrowedData borrowed(data);
  COleDataObject& wrapped = borrowed.wrapper;
  // The state of an earlier drag is cleared first, since Drop leaves m_handled and m_lastEffect as
  // they were.
  m_lastEffect = 0;
  m_handled = false;
  endDragImage();
  if (offersAnnotation(wrapped)) {
    // A sticker and a keyword both get a picture, coloured by the hue of the dragged data.
    if (TDragAndDropAnnotationData* dragged = annotationOf(wrapped)) showDragImage(dragged->getHue());
    *effect = pThis->IsLoadedState() ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
  } else if (offers(wrapped, CF_HDROP) || offersUrl(wrapped)) {
    if (pThis->refusesDrop(&wrapped, true)) {
      *effect = DROPEFFECT_NONE;
    } else {
      *effect = DROPEFFECT_LINK;
      if (CComPtr<IBookControler> controler = bookControler())
        controler->Execute(IBookControler::GIVEN_PAGE, 3, pageArgument(pThis->m_pageModel));
    }
  } else {
    if (!pThis->m_browserDropTarget) return (*effect = DROPEFFECT_NONE, S_OK);
    const HRESULT passed = pThis->m_browserDropTarget->DragEnter(data, keys, point, effect);
    if (SUCCEEDED(passed)) m_lastEffect = *effect;
    return passed;
  }
  // Set for a refused drag as well: the browser must not get it, and Drop recognises the refusal
  // by the effect DROPEFFECT_NONE.
  m_handled = true;
  m_lastEffect = *effect;
  return S_OK;
}

STDMETHODIMP TBaseWebBrowserPageletCtrl::XDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, DropTarget)
  if (!effect) return E_INVALIDARG;
  if (m_dragImage) CImageList::DragMove(CPoint(point.x, point.y));
  // The decision made on entering is repeated for every move, without looking at the data again.
  if (m_handled) return (*effect = m_lastEffect, S_OK);
  if (!pThis->m_browserDropTarget) return (*effect = DROPEFFECT_NONE, S_OK);
  return pThis->m_browserDropTarget->DragOver(keys, point, effect);
}

STDMETHODIMP TBaseWebBrowserPageletCtrl::XDropTarget::DragLeave() {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, DropTarget)
  endDragImage();
  // The browser's target hears of the leaving only if it was the one that received the entering.
  if (std::exchange(m_handled, false)) {
    m_lastEffect = 0;
    return S_OK;
  }
  return pThis->m_browserDropTarget ? pThis->m_browserDropTarget->DragLeave() : S_OK;
}

STDMETHODIMP TBaseWebBrowserPageletCtrl::XDropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, DropTarget)
  if (!effect) return E_INVALIDARG;
  BorrowedData borrowed(data);
  COleDataObject& wrapped = borrowed.wrapper;
  // The picture is taken off the screen before the drop changes the page or opens anything.
  endDragImage();
  if (!m_handled) {
    if (!pThis->m_browserDropTarget) return (*effect = DROPEFFECT_NONE, S_OK);
    return pThis->m_browserDropTarget->Drop(data, keys, point, effect);
  }
  // A refused drag, and a keyword annotation (only stickers are made by a drop), end here.
  if (m_lastEffect == DROPEFFECT_NONE) return (*effect = DROPEFFECT_NONE, S_OK);
  // Must stand before the test for annotations in general, which would also match a sticker and
  // refuse it.
  if (offers(wrapped, TDragAndDropAnnotationData::gStickerFormat)) return pThis->dropSticker(&wrapped, point, effect);
  if (offersAnnotation(wrapped)) return (*effect = DROPEFFECT_NONE, S_OK);
  // Tested again, because the data or the state of the book may have changed since the drag
  // entered.
  if (pThis->refusesDrop(&wrapped, false)) return (*effect = DROPEFFECT_NONE, S_OK);
  // Data that offers both a URL and files is taken as a URL.
  if (offersUrl(wrapped)) return pThis->dropUrl(&wrapped, effect);
  if (offers(wrapped, CF_HDROP)) return pThis->dropFiles(&wrapped, effect);
  return (*effect = DROPEFFECT_NONE, S_OK);
}

HRESULT TBaseWebBrowserPageletCtrl::dropSticker(COleDataObject* data, POINTL point, DWORD* effect) {
  *effect = DROPEFFECT_MOVE;
  TDragAndDropAnnotationData* dragged =
      TDragAndDropAnnotationData::getSafeDragAndDropAnnotationData(data, TDragAndDropAnnotationData::gStickerFormat);
  CPoint at(point.x, point.y);
  // OLE gives the point in screen coordinates, while the sticker is placed relative to the browser
  // window.
  if (m_browserWnd) m_browserWnd->ScreenToClient(&at);
  // Without readable drag data the sticker gets colour 0.
  createSticker(at.x, at.y, dragged ? dragged->getHue() : 0);
  AFX_MANAGE_STATE(AfxGetAppModuleState());
  TSoundManager::PlayFromResource(kStickerDropSound);
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::dropUrl(COleDataObject* data, DWORD* effect) {
  *effect = DROPEFFECT_MOVE;
  // The URL formats just mark the drag as a link; the address itself is taken from the plain text.
  const CString text = TocDropText(data, CF_TEXT);
  CComPtr<IBookControler> controler = bookControler();
  if (!controler) return S_OK;
  tldata::UpdateTransaction transaction;
  LONG_PTR added = 0;
  CComVariant item(bstrOf(text));
  if (SUCCEEDED(controler->Add(item, IBookControler::AFTER_PRIMARY, &added)) && added) {
    TModelPtr<TPageModel> page;
    // The controller returns the new page as an integer; Attach takes over its reference, which is
    // released at the end of the block.
    page.Attach(reinterpret_cast<TPageModel*>(added));
    TUrl u(text);
    // The address serves as the title and is set before the controller is told to go to the page.
    page->setTitle(u.simpleUrlString(true));
    controler->Execute(IBookControler::GIVEN_PAGE, IBookControler::AUTOMATIC, pageArgument(page));
  }
  transaction.commit();
  return S_OK;
}

HRESULT TBaseWebBrowserPageletCtrl::dropFiles(COleDataObject* data, DWORD* effect) {
  *effect = DROPEFFECT_MOVE;
  // The block returned belongs to this method and is freed at its end.
  HGLOBAL block = data->GetGlobalData(CF_HDROP);
  if (!block) return S_OK;
  auto drop = static_cast<HDROP>(block);
  HGLOBAL expanded = nullptr;
  // Where this hands back a new block, its list is imported in place of the dropped one, and both
  // blocks have to be freed.
  TCreateBookWizard::ExpandDroppedDirLink(drop, &expanded);
  HDROP files = expanded ? static_cast<HDROP>(expanded) : drop;
  BeginWaitCursor();
  {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    // Covers the whole import and the page turn, so that all the dropped files are committed
    // together.
    tldata::UpdateTransaction transaction;
    TBookUtils::importUnderProgress(TBookUtils::droppedPaths(files), [](const CString& path) {
      TBrowseDir browse;
      browse.SetCallback(nullptr);
      browse.Reset();
      browse.Run(path, nullptr, 1, IBookControler::AFTER_SELECTED);
    });
    // The shown page on the left moves the spread on to the page after it.
    TModelPtr<TBookModel> book;
    if (m_pageModel) book.Attach(m_pageModel->getBook());
    TModelPtr<TPageModel> primary;
    if (book) book->getPrimaryPage(&primary);
    CComPtr<IBookControler> controler;
    // The spread moves only when the page shown here is the book's primary page.
    if (primary && primary == m_pageModel && (controler = bookControler())) {
      TModelPtr<TPageModel> next;
      next.Attach(book->getPageAt(book->getPagePosition(m_pageModel) + 1));
      // From position 4 this goes to the page at 5; at the end of the book, where there is no next
      // page, the shown page is used instead.
      controler->Execute(IBookControler::GIVEN_PAGE, IBookControler::LEFT, pageArgument(next ? next : m_pageModel));
    }
    transaction.commit();
  }
  EndWaitCursor();
  // Freed only after the import, which reads its paths from this block.
  if (expanded) ::GlobalFree(expanded);
  ::GlobalFree(block);
  return S_OK;
}

// ---- stickers ----

STDMETHODIMP TBaseWebBrowserPageletCtrl::XPageletSticker::NewSticker(LONG color) {
  METHOD_PROLOGUE_EX(TBaseWebBrowserPageletCtrl, PageletSticker)
  if (!pThis->m_topDocumentComplete) {
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    // The user is told that the page is not complete yet.
    TErr::trace(TErr::D_BOX, TErr::G_INF, kNotComplete, "Interface/System/Pagelet/WebBrowser/TWBPageletCtl_Sticker", 58);
    return E_FAIL;
  }
  if (!pThis->m_browserWnd) return E_FAIL;
  CRect client;
  pThis->m_browserWnd->GetClientRect(&client);
  // The command brings no position, so the sticker goes to the middle of the visible area.
  const CPoint centre = client.CenterPoint();
  return pThis->createSticker(centre.x, centre.y, color);
}

// A sticker the manager refuses is destroyed: it belongs to no page.
HRESULT TBaseWebBrowserPageletCtrl::createSticker(long x, long y, long color) {
  // The drop and the sticker command both end here, with x and y in the browser window's
  // coordinates. The model is filled first, then shown through the manager, and joins the page
  // only after the manager has accepted it.
  if (!m_pageModel || !m_treeRoot) return E_FAIL;
  tldata::UpdateTransaction transaction;
  TModelPtr<TStickerModel> sticker;
  if (!TMetaManager::createModelInstance(T_STICKER_MODEL_NAME, &sticker, true) || !sticker) return E_FAIL;
  sticker->setColor(DWORD(color));
  // The empty text makes createAnnotationObject supply the default text.
  sticker->setTextContent(CString());
  sticker->setPosition(int(x), int(y));
  sticker->setSize(kStickerWidth, kStickerHeight);
  CComPtr<IAnnotationProperties> object;
  HRESULT result = createAnnotationObject(sticker, &object);
  CComPtr<IAnnotationManager> manager;
  if (SUCCEEDED(result)) m_treeRoot->CreateManagerForType(CComBSTR(u"Sticker"), &manager);
  CComQIPtr<IStickerManager> stickers(manager.p);
  if (SUCCEEDED(result)) result = stickers ? stickers->CreateStickerAtPoint(object, TRUE) : E_FAIL;
  if (FAILED(result)) {
    // The destruction is committed too, so the library keeps no sticker without a page.
    sticker->destroy();
    transaction.commit();
    return result;
  }
  CComBSTR url;
  // Read after the manager has placed the sticker. GetString returns the canonical form, and
  // storing it gives restoreAnnotations the address to compare with the document's when the page
  // is loaded again.
  result = object->GetString(CComBSTR(u"url"), &url);
  sticker->setContentUrl(textOf(url));
  m_pageModel->addAnnotation(sticker);
  transaction.commit();
  return result;
}
